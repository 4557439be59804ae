#include "smsg/wallethooks.h"

#include "smsg/smsglifecycle.h"
#include "smsg/smsgprotocol.h"
#include "smsg/smsgscan.h"

int CSecureMsgWalletHooks::WalletKeyChanged(const std::string& strAddress, const std::string& strLabel,
                                            ChangeType mode) {
    return SecureMsgApplyWalletKeyChange(strAddress, strLabel, mode);
}

void CSecureMsgWalletHooks::WalletUnlocked() { SecureMsgScanLockedMessages(); }

void RegisterSecureMsgHooks() {
    static CSecureMsgWalletHooks hooks;
    SetSecureMsgHooks(&hooks);
    RegisterSecureMsgPeerHooks();
}

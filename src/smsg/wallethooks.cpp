#include "smsg/wallethooks.h"

#include "smsg/smsgprotocol.h"
#include "smsg/smsgscan.h"

int CSecureMsgWalletHooks::WalletKeyChanged(const std::string&, const std::string&, ChangeType) { return 0; }

void CSecureMsgWalletHooks::WalletUnlocked() { SecureMsgScanLockedMessages(); }

void RegisterSecureMsgHooks() {
    static CSecureMsgWalletHooks hooks;
    SetSecureMsgHooks(&hooks);
    RegisterSecureMsgPeerHooks();
}

#include "smsg/wallethooks.h"

int CSecureMsgWalletHooks::WalletKeyChanged(const std::string&, const std::string&, ChangeType) { return 0; }

void CSecureMsgWalletHooks::WalletUnlocked() {}

void RegisterSecureMsgHooks() {
    static CSecureMsgWalletHooks hooks;
    SetSecureMsgHooks(&hooks);
}

#include "net/smsghooks.h"

#include <atomic>

namespace {

std::atomic<CSecureMsgHooks*> pSecureMsgHooks{nullptr};

} // namespace

CSecureMsgHooks* SetSecureMsgHooks(CSecureMsgHooks* pHooks) { return pSecureMsgHooks.exchange(pHooks); }

int SecureMsgWalletKeyChanged(const std::string& strAddress, const std::string& strLabel, ChangeType mode) {
    CSecureMsgHooks* pHooks = pSecureMsgHooks.load();
    return pHooks != nullptr ? pHooks->WalletKeyChanged(strAddress, strLabel, mode) : 0;
}

void SecureMsgWalletUnlocked() {
    CSecureMsgHooks* pHooks = pSecureMsgHooks.load();
    if (pHooks != nullptr) pHooks->WalletUnlocked();
}

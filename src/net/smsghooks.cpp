/*
 * Holds one process-wide handler pointer for the wallet's calls and one for the peer calls, and
 * passes each call on to the handler installed at that moment. The two are installed
 * independently, so either may be null while the other is set.
 */
#include "net/smsghooks.h"

#include <atomic>

namespace {

// Neither pointer owns its handler: the setters hand back the old one undeleted, and whoever
// installs a handler must keep it alive while calls can still reach it.
std::atomic<CSecureMsgHooks*> pSecureMsgHooks{nullptr};
std::atomic<CSecureMsgPeerHooks*> pSecureMsgPeerHooks{nullptr};

} // namespace

CSecureMsgHooks* SetSecureMsgHooks(CSecureMsgHooks* pHooks) { return pSecureMsgHooks.exchange(pHooks); }

int SecureMsgWalletKeyChanged(const std::string& strAddress, const std::string& strLabel, ChangeType mode) {
    // Loaded once, so the null test and the call see the same pointer even if another thread swaps
    // the handler in between.
    CSecureMsgHooks* pHooks = pSecureMsgHooks.load();
    return pHooks != nullptr ? pHooks->WalletKeyChanged(strAddress, strLabel, mode) : 0;
}

void SecureMsgWalletUnlocked() {
    CSecureMsgHooks* pHooks = pSecureMsgHooks.load();
    if (pHooks != nullptr) pHooks->WalletUnlocked();
}

CSecureMsgPeerHooks* SetSecureMsgPeerHooks(CSecureMsgPeerHooks* pHooks) { return pSecureMsgPeerHooks.exchange(pHooks); }

int SecureMsgHookReceiveData(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv) {
    CSecureMsgPeerHooks* pHooks = pSecureMsgPeerHooks.load();
    return pHooks != nullptr ? pHooks->ReceiveData(pfrom, strCommand, vRecv) : 0;
}

void SecureMsgHookSendData(CNetNode* pto) {
    CSecureMsgPeerHooks* pHooks = pSecureMsgPeerHooks.load();
    if (pHooks != nullptr) pHooks->SendData(pto);
}

void SecureMsgHookScanBlock(const CBlock& block, const BlockSpentScripts* pvSpentScripts) {
    CSecureMsgPeerHooks* pHooks = pSecureMsgPeerHooks.load();
    if (pHooks != nullptr) pHooks->ScanBlock(block, pvSpentScripts);
}

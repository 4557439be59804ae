#include "chain/notifications.h"

#include <cstdint>
#include <limits>

std::set<CWalletInterface*> registeredWallets;
CRecursiveMutex cs_registeredWallets;

void AddWalletListener(CWalletInterface* pwallet) {
    LOCK(cs_registeredWallets);
    registeredWallets.insert(pwallet);
}

void RemoveWalletListener(CWalletInterface* pwallet) {
    LOCK(cs_registeredWallets);
    registeredWallets.erase(pwallet);
}

void NotifyWalletsOfInventory(const uint256& hash) {
    for (CWalletInterface* pwallet : registeredWallets) {
        LOCK(pwallet->cs_wallet);
        auto it = pwallet->mapPeerRequests.find(hash);
        // Peers decide how often this runs: the count stops at its largest value rather than overflow.
        if (it != pwallet->mapPeerRequests.end() && it->second < std::numeric_limits<int32_t>::max()) it->second++;
    }
}

void ResendAllWalletTransactions(bool fForce) {
    for (CWalletInterface* pwallet : registeredWallets)
        pwallet->ResendWalletTransactions(fForce);
}

/*
 * Holds the set of registered wallets and passes chain events on to them. Each broadcast takes a
 * copy of the set first and then calls or locks one wallet at a time.
 */
#include "chain/notifications.h"

#include <cstdint>
#include <limits>

CRecursiveMutex cs_registeredWallets;
std::set<CWalletInterface*> registeredWallets;

std::vector<CWalletInterface*> RegisteredWallets() {
    LOCK(cs_registeredWallets);
    // The copy holds bare pointers and keeps no wallet alive; callers rely on wallets outliving
    // the walk.
    return std::vector<CWalletInterface*>(registeredWallets.begin(), registeredWallets.end());
}

void AddWalletListener(CWalletInterface* pwallet) {
    LOCK(cs_registeredWallets);
    registeredWallets.insert(pwallet);
}

void RemoveWalletListener(CWalletInterface* pwallet) {
    LOCK(cs_registeredWallets);
    registeredWallets.erase(pwallet);
}

void NotifyWalletsOfInventory(const uint256& hash) {
    AssertLockHeld(cs_main);
    for (CWalletInterface* pwallet : RegisteredWallets()) {
        LOCK(pwallet->cs_wallet);
        // Uses find rather than operator[], so hashes announced by peers never add entries to a
        // wallet's map.
        auto it = pwallet->mapPeerRequests.find(hash);
        // Peers decide how often this runs: the count stops at its largest value rather than overflow.
        if (it != pwallet->mapPeerRequests.end() && it->second < std::numeric_limits<int32_t>::max()) it->second++;
    }
}

void ResendAllWalletTransactions(bool fForce) {
    for (CWalletInterface* pwallet : RegisteredWallets())
        pwallet->ResendWalletTransactions(fForce);
}

#include "chain/orphantx.h"

#include "chain/chainstate.h"
#include "util/logging.h"
#include "util/random.h"

#include <string>

bool StoreOrphanTx(const CTransaction& tx) {
    AssertLockHeld(cs_main);
    const uint256 hashTx = tx.GetHash();
    if (mapOrphanTxs.count(hashTx) != 0) return false;

    // The size cap keeps a full store of MAX_ORPHAN_TXS near 50 MB: a peer pays nothing for an orphan, since
    // its inputs cannot be checked.
    const size_t nSize = TxSerializedSize(tx);
    if (nSize > MAX_ORPHAN_TX_BYTES) {
        DebugLogPrintf("ignoring large orphan tx (size: %u, hash: %s)\n", static_cast<unsigned int>(nSize),
                       HexPrefix(hashTx).c_str());
        return false;
    }

    mapOrphanTxs.emplace(hashTx, tx);
    for (const CTxIn& txin : tx.vin)
        mapOrphanTxsBySpentTx[txin.prevout.hash].insert(hashTx);

    DebugLogPrintf("stored orphan tx %s (mapsz %u)\n", HexPrefix(hashTx).c_str(),
                   static_cast<unsigned int>(mapOrphanTxs.size()));
    return true;
}

void DropOrphanTx(const uint256& hashTx) {
    AssertLockHeld(cs_main);
    const auto it = mapOrphanTxs.find(hashTx);
    if (it == mapOrphanTxs.end()) return;
    for (const CTxIn& txin : it->second.vin) {
        const auto itSpent = mapOrphanTxsBySpentTx.find(txin.prevout.hash);
        if (itSpent == mapOrphanTxsBySpentTx.end()) continue;
        itSpent->second.erase(hashTx);
        if (itSpent->second.empty()) mapOrphanTxsBySpentTx.erase(itSpent);
    }
    mapOrphanTxs.erase(it);
}

unsigned int TrimOrphanTxs(unsigned int nLimit) {
    AssertLockHeld(cs_main);
    unsigned int nEvicted = 0;
    while (mapOrphanTxs.size() > nLimit) {
        // The first id at or above a random hash: a choice a peer cannot steer towards its rivals' orphans.
        auto it = mapOrphanTxs.lower_bound(GetRandomHash256());
        if (it == mapOrphanTxs.end()) it = mapOrphanTxs.begin();
        DropOrphanTx(it->first);
        nEvicted++;
    }
    return nEvicted;
}

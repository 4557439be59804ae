/*
 * Keeps the pooled transactions in two maps that must change together: mapPooledTxs owns the
 * copies, and mapSpenders leads from each spent outpoint to the copy that spends it. Insertion
 * fills both, and removal clears the spender entries before it frees the copy they point at.
 * Conflict eviction is built on recursive removal. Each change also raises nTxUpdateCounter.
 */
#include "chain/mempool.h"

#include "chain/chainstate.h"

CTxMemPool txMemPool;

namespace {
// All fields that make up the transaction (the score is no part of it).
bool SameTransaction(const CTransaction& a, const CTransaction& b) {
    return a.nVersion == b.nVersion && a.nTime == b.nTime && a.vin == b.vin && a.vout == b.vout &&
           a.nLockTime == b.nLockTime;
}
} // namespace

bool CTxMemPool::insertValidated(const uint256& hash, const CTransaction& tx) {
    AssertLockHeld(cs_main);
    AssertLockHeld(cs);
    // The reference and the pointers stored below stay valid while other transactions come and go,
    // because a std::map never moves its elements. The caller must have ruled out conflicts: an
    // outpoint already in mapSpenders would be taken over silently.
    CTransaction& pooled = mapPooledTxs[hash];
    pooled = tx;
    for (uint32_t i = 0; i < pooled.vin.size(); i++)
        mapSpenders[pooled.vin[i].prevout] = CSpendPoint{&pooled, i};
    nTxUpdateCounter++;
    return true;
}

bool CTxMemPool::removeTx(const CTransaction& tx, bool fRecursive) {
    AssertLockHeld(cs_main);
    LOCK(cs);
    const uint256 hash = tx.GetHash();
    const auto it = mapPooledTxs.find(hash);
    if (it == mapPooledTxs.end()) return true;
    if (fRecursive) {
        for (uint32_t i = 0; i < tx.vout.size(); i++) {
            // Looked up afresh for each output, since removing one spender can also remove the
            // spender of a later output. The iterator to this transaction survives the recursion,
            // as erasing from a std::map invalidates only the erased element.
            const auto itSpender = mapSpenders.find(COutPoint(hash, i));
            // Copied: the removal below frees the spender that the entry points at.
            if (itSpender != mapSpenders.end()) removeTx(CTransaction(*itSpender->second.pPooledTx), true);
        }
    }
    // The pooled copy, not the caller's: only its inputs are in the spender map.
    for (const CTxIn& txin : it->second.vin)
        mapSpenders.erase(txin.prevout);
    mapPooledTxs.erase(it);
    nTxUpdateCounter++;
    return true;
}

bool CTxMemPool::evictConflicts(const CTransaction& tx) {
    AssertLockHeld(cs_main);
    LOCK(cs);
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapSpenders.find(txin.prevout);
        if (it == mapSpenders.end()) continue;
        // A pooled copy of tx itself is also found as the spender of its inputs; the comparison
        // keeps it in the pool.
        if (!SameTransaction(*it->second.pPooledTx, tx)) removeTx(CTransaction(*it->second.pPooledTx), true);
    }
    return true;
}

void CTxMemPool::listHashes(std::vector<uint256>& vHashes) const {
    vHashes.clear();
    LOCK(cs);
    vHashes.reserve(mapPooledTxs.size());
    for (const auto& entry : mapPooledTxs)
        vHashes.push_back(entry.first);
}

bool CTxMemPool::findTx(const uint256& hash, CTransaction& txOut) const {
    LOCK(cs);
    const auto it = mapPooledTxs.find(hash);
    if (it == mapPooledTxs.end()) return false;
    txOut = it->second;
    return true;
}

bool CTxMemPool::exists(const uint256& hash) const {
    LOCK(cs);
    return mapPooledTxs.count(hash) != 0;
}

size_t CTxMemPool::size() const {
    LOCK(cs);
    return mapPooledTxs.size();
}

void CTxMemPool::clear() {
    AssertLockHeld(cs_main);
    LOCK(cs);
    mapPooledTxs.clear();
    mapSpenders.clear();
    nTxUpdateCounter++;
}

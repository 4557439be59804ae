// The memory pool: valid transactions that no block holds yet, each spending outputs that no other pooled
// transaction spends. CTxMemPool::accept is the only way in for outside transactions; it runs the input checks of
// block connection, which read this store, so it is defined above them (chain/mempoolaccept.h). The best-chain
// switch takes out what blocks confirm or contradict (chain/bestchain.h).
//
// Lock order: callers hold cs_main; the pool's own cs is taken inside it, for each lookup and change only, so
// that fetching inputs and checking signatures run without it. Changes need cs_main (they raise nTxUpdateCounter);
// lookups need only the pool's cs, which they take themselves.
#pragma once

#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "script/txtypes.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <vector>

// Where a pooled transaction spends an outpoint.
class CSpendPoint {
public:
    const CTransaction* pPooledTx = nullptr; // inside mapPooledTxs
    uint32_t nInput = 0;
};

class CTxMemPool {
public:
    mutable CRecursiveMutex cs;
    std::map<uint256, CTransaction> mapPooledTxs GUARDED_BY(cs);
    // One entry per input of every pooled transaction.
    std::map<COutPoint, CSpendPoint> mapSpenders GUARDED_BY(cs);

    // Checks a loose transaction against the chain and the pool and pools it. A refusal returns false: with a
    // message and the score of the failed check, or silently when the transaction is already pooled or indexed,
    // spends an output a pooled transaction spends, or spends a transaction not known yet (the only case that
    // sets *pfMissingInputs). The caller holds cs_main.
    [[nodiscard]] bool accept(CTxDB& txdb, const CTransaction& tx, bool* pfMissingInputs)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Adds without checking; the caller holds cs_main and cs.
    bool insertValidated(const uint256& hash, const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs);
    // Removes the transaction; with fRecursive first every pooled transaction that spends its outputs, deepest
    // first. A transaction that is not pooled is no error. Under cs_main.
    bool removeTx(const CTransaction& tx, bool fRecursive) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Removes, with their descendants, the pooled transactions that spend an input of tx and differ from it. Under
    // cs_main.
    bool evictConflicts(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Every pooled id, in id order.
    void listHashes(std::vector<uint256>& vHashes) const;
    // A copy of a pooled transaction; false (txOut untouched) when the id is not pooled.
    bool findTx(const uint256& hash, CTransaction& txOut) const;
    bool exists(const uint256& hash) const;
    size_t size() const;
    // Empties the pool; the node itself never calls it. Under cs_main.
    void clear() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
};

extern CTxMemPool txMemPool;

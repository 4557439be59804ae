// Orphan transactions: relayed transactions that spend outputs of transactions this node has not seen yet, kept
// in memory (mapOrphanTxs and mapOrphanTxsBySpentTx, chain/chainstate.h) until a transaction they spend arrives
// or the store is trimmed. The store is never saved.
//
// The caller holds cs_main for every operation.
#pragma once

#include "chain/chainstate.h"
#include "script/txtypes.h"
#include "util/uint256.h"

#include <cstddef>

// Largest serialized size of an orphan; with MAX_ORPHAN_TXS it bounds the store near 50,000,000 bytes.
inline constexpr size_t MAX_ORPHAN_TX_BYTES = 5000;
// Number of orphans the handler of received transactions trims the store to after every store.
inline constexpr unsigned int MAX_ORPHAN_TXS = 10000;

// Stores a copy of tx (its score included) and lists it under every transaction it spends. False, and nothing
// stored, for an id already held (silently) or a transaction above MAX_ORPHAN_TX_BYTES (logged).
[[nodiscard]] bool StoreOrphanTx(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Removes the orphan and its listings; an entry of mapOrphanTxsBySpentTx goes with its last orphan. Nothing
// happens for an id that is not stored.
void DropOrphanTx(const uint256& hashTx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Drops randomly chosen orphans (from GetRandomHash256, so tests can seed the choice) until at most nLimit
// remain; returns how many were dropped.
unsigned int TrimOrphanTxs(unsigned int nLimit) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

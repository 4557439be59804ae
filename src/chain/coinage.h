// Coin age: the value of spent outputs times the time they were held, in coin-days. A stake block's reward log
// shows the coin age its coinstake consumes.
//
// Only outputs whose block is at least nStakeAgeFloor older than the spending transaction count. Each counted
// input adds value * (spending time - spent transaction's time) / CENT_UNITS cent-seconds, truncated per input;
// the sum becomes coin-days as sum * CENT_UNITS / COIN_UNITS / COIN_DAY_SECONDS, each division truncating.
#pragma once

#include "chain/block.h"
#include "chain/txdb.h"
#include "script/txtypes.h"

#include <cstdint>

inline constexpr int64_t COIN_DAY_SECONDS = 24 * 60 * 60;

// The transaction that holds the outpoint's output, with its index record: false when the transaction is not
// indexed, cannot be read, or has no output at the outpoint's index (LoadByOutpointWithIndex of
// chain/outpointlookup.h, in the argument order of the stake checks).
[[nodiscard]] bool ReadSpentTxAndIndex(CTxDB& txdb, const COutPoint& prevout, CTransaction& txPrev,
                                       CTxIndexEntry& txindex);

// The coin age the transaction's inputs consume, read through the handle; 0 for a coinbase. Inputs whose spent
// transaction cannot be loaded count nothing. False when the transaction is stamped earlier than a transaction it
// spends, or when the block of a spent transaction cannot be read.
[[nodiscard]] bool CoinAgeConsumed(const CTransaction& tx, CTxDB& txdb, uint64_t& nCoinAge);

// The coin age of all the block's transactions, at least 1. False at the first transaction that fails.
[[nodiscard]] bool TotalCoinAge(const CBlock& block, uint64_t& nCoinAge);

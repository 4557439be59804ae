// The commands that rebuild the main wallet's history from the chain or clear it: scanforalltxns rescans the best
// chain from a height, clearwallettransactions deletes every wallet-transaction record from the wallet file and
// from memory. Both take cs_main and then the main wallet's cs_wallet themselves as well.
#pragma once

#include "chain/chainstate.h"
#include "rpc/jsonvalue.h"
#include "util/threadsafety.h"

#include <cstddef>

class CBlockIndexEntry;

// The buffers through which clearwallettransactions reads each record start this large and grow to the size the
// database asks for.
inline constexpr size_t CLEAR_WALLET_INITIAL_BUFFER_SIZE = 100;

// Where a rescan with the optional height parameter params[nIndex] starts: the genesis block; for a height above
// 0 the best-chain block of that height, or the best block when the height is above it. Plain error "Genesis
// Block is not set." when there is no such block; a parameter that is no integer is the type error.
CBlockIndexEntry* RescanStartParam(const JsonArray& params, size_t nIndex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcScanForAllTxns(const JsonArray& params, bool fHelp);
JsonValue RpcClearWalletTransactions(const JsonArray& params, bool fHelp);

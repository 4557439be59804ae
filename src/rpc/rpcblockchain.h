// The chain commands (block count and hashes, blocks, difficulty, the synchronised checkpoint, the memory pool,
// the user's fee) with the block object and the three chain figures that the mining and staking reports and the
// main window's staking indicator show too.
//
// The figures and BlockJson read the block index and the tip: the caller holds cs_main (the dispatcher takes it
// for every command here).
#pragma once

#include "chain/chainstate.h"
#include "rpc/jsonvalue.h"

class CBlock;
class CBlockIndexEntry;

// The format of the checkpoint's time stamp in getcheckpoint.
inline constexpr const char checkpointTimeFormat[] = "%Y-%m-%d %H:%M:%S UTC";

// How many times easier than the easiest compact target (0x1d00ffff, difficulty 1) the entry's target is, in
// floating point. Without an entry: the newest work entry at or below the tip, and 1.0 while there is no tip.
double DifficultyOf(const CBlockIndexEntry* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Millions of hashes per second of the network's proof of work, from a moving average of the spacing of the work
// blocks over the whole best chain (never below 30 seconds).
double EstimatePowHashRate() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The network's stake weight: the difficulties of the last 72 stake blocks (times 2^32) over the seconds between
// them; 0 with fewer than two stake blocks.
double EstimateNetStakeWeight() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The block object of a block read from the block files and its index entry; with fTxInfo each transaction as
// an object ("txid" and the members of TransactionJson), else as its id.
JsonObject BlockJson(const CBlock& block, const CBlockIndexEntry* pindex, bool fTxInfo)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetBlockCount(const JsonArray& params, bool fHelp);
JsonValue RpcGetBestBlockHash(const JsonArray& params, bool fHelp);
JsonValue RpcGetBlockHash(const JsonArray& params, bool fHelp);
JsonValue RpcGetDifficulty(const JsonArray& params, bool fHelp);
JsonValue RpcGetCheckpoint(const JsonArray& params, bool fHelp);
JsonValue RpcGetRawMempool(const JsonArray& params, bool fHelp);
JsonValue RpcGetBlock(const JsonArray& params, bool fHelp);
JsonValue RpcGetBlockByNumber(const JsonArray& params, bool fHelp);
JsonValue RpcSetTxFee(const JsonArray& params, bool fHelp);

// The chain commands (block count and hashes, blocks, difficulty, the synchronised checkpoint, the memory pool,
// the user's fee) with the block object and the three chain figures that the mining and staking reports and the
// main window's staking indicator show too.
//
// The figures and BlockJson read the block index and the tip: the caller holds cs_main (the dispatcher takes it
// for every command here).
#pragma once

#include "chain/chainstate.h"
#include "rpc/jsonvalue.h"
#include "util/uint256.h"

#include <cstdint>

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

// What the reports need of the best chain below its tip, kept for the tip they were computed for: the newest
// entry of each kind (LastBlockOfKind), the stake entries the two stake difficulties are read from, the work
// spacing average and the network's stake weight. A new tip that extends the kept one costs the entries it
// added; any other (a reorganisation, a first call) a walk of the chain. Empty without a tip.
class CTipFacts {
public:
    const CBlockIndexEntry* pindexTip = nullptr; // compared only: the entry may be gone since
    uint256 hashTip;
    int32_t nTipHeight = -1;
    const CBlockIndexEntry* pindexLastWork = nullptr;       // LastBlockOfKind(tip, false)
    const CBlockIndexEntry* pindexLastStake = nullptr;      // LastBlockOfKind(tip, true)
    const CBlockIndexEntry* pindexLastPlainStake = nullptr; // LastStakeBlockOfFlashState(pindexLastStake, false)
    const CBlockIndexEntry* pindexLastFlashStake = nullptr; // LastStakeBlockOfFlashState(tip, true)
    int64_t nWorkSpacing = 0;                               // seconds, as EstimatePowHashRate averages them
    double dNetStakeWeight = 0.0;                           // EstimateNetStakeWeight
};
const CTipFacts& TipFacts() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The proof-of-stake difficulty outside and inside the flash hours, as the reports give them.
double StakeDifficulty() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
double FlashStakeDifficulty() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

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

/*
 * Answers the block chain queries and computes the difficulty, hash rate and stake weight figures
 * behind them. These figures rest on tipFacts, a cache under cs_main: TipFacts compares it with
 * the current tip and replays the new entries through ApplyEntry, or the whole chain when the kept
 * tip is no longer an ancestor. DifficultyOf reads an entry's own bits, and goes to the cache only
 * when it is called without an entry. Both block commands find an index entry, read the block from
 * disk and let BlockJson combine the two. The mempool listing and the fee setting take no lock
 * here.
 */
#include "rpc/rpcblockchain.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/checkpoints.h"
#include "chain/difficulty.h"
#include "chain/mempool.h"
#include "chain/reward.h"
#include "chain/transaction.h"
#include "mining/miner.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcrawtransaction.h"
#include "rpc/rpcvalues.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/serialize.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "util/time.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The compact exponent at which a mantissa of 0x00ffff is difficulty 1.
constexpr int DIFFICULTY_ONE_EXPONENT = 29;
constexpr double DIFFICULTY_ONE_MANTISSA = 65535.0;

// The spacing average of EstimatePowHashRate starts at, and never falls below, this many seconds.
constexpr int64_t HASH_RATE_MIN_SPACING = 30;
// Weights of the spacing average: (71 * average + 2 * new spacing) / 73.
constexpr int64_t HASH_RATE_OLD_WEIGHT = 71;
constexpr int64_t HASH_RATE_NEW_WEIGHT = 2;
// Must stay the sum of the two weights (71 + 2); otherwise the average would drift even when the
// spacing is constant.
constexpr int64_t HASH_RATE_WEIGHT_SUM = 73;
// 2^32 hashes per difficulty unit, in millions.
constexpr double MEGAHASHES_PER_DIFFICULTY = 4294.967296;

// Stake blocks that EstimateNetStakeWeight looks back over.
constexpr int NET_STAKE_WEIGHT_BLOCKS = 72;
// The same 2^32 as above, but in single hashes: the stake weight is not scaled to millions.
constexpr double HASHES_PER_DIFFICULTY = 4294967296.0;

// The smallest fee settxfee takes, in base units (0.0001 coin); the fee set is rounded down to whole cents.
constexpr int64_t SETTXFEE_MINIMUM = MIN_TX_FEE_UNITS;

// A height parameter outside 0..nBestHeight.
constexpr const char BLOCK_NUMBER_OUT_OF_RANGE[] = "Block number out of range.";

// "00ab" becomes "ab"; a text of zeros only becomes empty, not "0".
std::string StripLeadingZeros(const std::string& str) {
    const size_t nFirst = str.find_first_not_of('0');
    return nFirst == std::string::npos ? std::string() : str.substr(nFirst);
}

// The best-chain entry at a height parameter, or RpcMiscError BLOCK_NUMBER_OUT_OF_RANGE.
int32_t HeightParam(const JsonValue& value) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const int64_t nHeight = value.getInt64();
    // Compared while still 64 bits wide, so 4294967296 is refused instead of being narrowed to
    // height 0.
    if (nHeight < 0 || nHeight > nBestHeight) throw MakeRpcError(RpcMiscError, BLOCK_NUMBER_OUT_OF_RANGE);
    return static_cast<int32_t>(nHeight);
}

// The block of an entry read whole from the block files. A failed read answers an error rather than an object
// built from whatever the read left behind.
CBlock ReadIndexedBlock(const CBlockIndexEntry* pindex) {
    CBlock block;
    if (!block.ReadFromDisk(pindex, true)) throw MakeRpcError(RpcMiscError, "Can't read block from disk");
    return block;
}

bool TxInfoParam(const JsonArray& params) { return params.size() > 1 && params[1].getBool(); }

// Sums difficulty times 2^32 over the latest 72 stake entries at or below the tip (fewer on a
// short chain) and divides by the seconds between the newest and the oldest of them. Three stake
// blocks of difficulty 1 at times 1000, 900 and 700 span 100 + 200 = 300 seconds and give 3 *
// 4294967296 / 300 = 42949672.96.
double NetStakeWeightBelow(const CBlockIndexEntry* pindexTip) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    double dSum = 0.0;
    // A 32-bit total, as the figure has always been computed; summed unsigned so that a wrap is defined.
    uint32_t nSpan = 0;
    int nStakes = 0;
    const CBlockIndexEntry* pindexPrevStake = nullptr;
    for (const CBlockIndexEntry* pindex = pindexTip; pindex != nullptr && nStakes < NET_STAKE_WEIGHT_BLOCKS;
         pindex = pindex->pprev) {
        if (!pindex->IsStakeEntry()) continue;
        // DifficultyOf gets a real entry here and so does not call TipFacts, which is itself the
        // caller of this function.
        dSum += DifficultyOf(pindex) * HASHES_PER_DIFFICULTY;
        // The walk goes back in time, so pindexPrevStake is the newer block. The differences
        // cancel out to newest minus oldest, even when a timestamp in between is out of order and
        // one step wraps.
        if (pindexPrevStake != nullptr) nSpan += pindexPrevStake->nTime - pindex->nTime;
        pindexPrevStake = pindex;
        nStakes++;
    }
    const int32_t nSeconds = static_cast<int32_t>(nSpan);
    // The span is zero without stake blocks, with a single one or with equal times; the answer is
    // then 0 instead of a division by zero.
    return nSeconds == 0 ? 0.0 : dSum / static_cast<double>(nSeconds);
}

// Applies the next entry of the best chain (its pprev is the tip the facts were kept for, or it is the first
// entry). Each fact follows from the previous tip's and the entry alone, as the walks from the tip define them.
void ApplyEntry(CTipFacts& facts, const CBlockIndexEntry* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (facts.pindexTip == nullptr) {
        // The first entry ends every walk and is every "last block"; the spacing average starts from it.
        facts.pindexLastWork = facts.pindexLastStake = facts.pindexLastFlashStake = pindex;
        facts.pindexLastPlainStake = pindex;
        facts.nWorkSpacing = HASH_RATE_MIN_SPACING;
    } else if (!pindex->IsStakeEntry()) {
        // Measured from the previous work block, so pindexLastWork may only move on afterwards.
        // From an average of 30, a gap of 176 seconds gives (71 * 30 + 2 * 176) / 73 = 34; a gap
        // of 10 gives 29, which the floor lifts back to 30.
        const int64_t nActual = pindex->BlockTime() - facts.pindexLastWork->BlockTime();
        facts.nWorkSpacing = std::max(
            HASH_RATE_MIN_SPACING,
            (HASH_RATE_OLD_WEIGHT * facts.nWorkSpacing + HASH_RATE_NEW_WEIGHT * nActual) / HASH_RATE_WEIGHT_SUM);
        facts.pindexLastWork = pindex;
    } else {
        facts.pindexLastStake = pindex;
        // Back to the last entry outside a flash hour: at most a flash hour's blocks.
        facts.pindexLastPlainStake = LastStakeBlockOfFlashState(pindex, false);
    }
    // Comes after the branches because it needs pindexLastStake with this entry already counted.
    // The test looks at the entry's time whatever its kind, so a work block inside a flash hour
    // also moves this fact to the latest stake block.
    if (facts.pindexTip != nullptr && IsFlashHour(pindex->nTime)) facts.pindexLastFlashStake = facts.pindexLastStake;
    // Set last: the tests above tell the first entry by the tip still being null.
    facts.pindexTip = pindex;
    // The hash is kept beside the pointer because a pointer alone could match a different entry
    // later placed at the same address.
    facts.hashTip = pindex->BlockHash();
}

// Holds pointers into the block index, so it is meaningful only together with the tip check in
// TipFacts.
CTipFacts tipFacts GUARDED_BY(cs_main);

} // namespace

// Returns the facts for the current tip, updating them first if the tip has moved. The reference
// is to the shared cache: use it only while cs_main is held, and expect a later call to change
// what it shows.
const CTipFacts& TipFacts() {
    AssertLockHeld(cs_main);
    const CBlockIndexEntry* pindexTip = pindexChainTip;
    if (pindexTip == nullptr) {
        tipFacts = CTipFacts();
        return tipFacts;
    }
    if (tipFacts.pindexTip == pindexTip && tipFacts.hashTip == pindexTip->BlockHash()) return tipFacts;

    // The entries from the kept tip up to the new one when the new tip extends it; after a reorganisation (or a
    // first call) the whole chain. The kept tip itself is only compared, never read: it may be gone.
    std::vector<const CBlockIndexEntry*> vPath;
    const CBlockIndexEntry* pindex = pindexTip;
    // With nothing kept, -1 lets the loop below collect the chain down to height 0.
    const int32_t nKeptHeight = tipFacts.pindexTip != nullptr ? tipFacts.nTipHeight : -1;
    // Collects newest first. With a kept tip at height 100 and a new one at 103 it takes 103, 102
    // and 101 and stops at 100, the entry to compare with the kept tip. A new tip at or below the
    // kept height collects nothing.
    while (pindex != nullptr && pindex->nBlockHeight > nKeptHeight) {
        vPath.push_back(pindex);
        pindex = pindex->pprev;
    }
    // The hash is read from the entry reached on the current chain, not through the kept pointer.
    const bool fExtends = pindex != nullptr && pindex == tipFacts.pindexTip && pindex->BlockHash() == tipFacts.hashTip;
    if (!fExtends) {
        tipFacts = CTipFacts();
        // Continues where the first loop stopped, so the path reaches the first entry without a
        // gap or a repeat.
        for (; pindex != nullptr; pindex = pindex->pprev)
            vPath.push_back(pindex);
    }
    // The stake weight depends on stake entries alone, so its walk is repeated only after a
    // rebuild or when a stake entry was added.
    bool fStakeAdded = !fExtends;
    // In reverse, oldest first, because ApplyEntry builds each step on the facts of the entry
    // before.
    for (auto it = vPath.rbegin(); it != vPath.rend(); ++it) {
        fStakeAdded = fStakeAdded || (*it)->IsStakeEntry();
        ApplyEntry(tipFacts, *it);
    }
    tipFacts.nTipHeight = pindexTip->nBlockHeight;
    if (fStakeAdded) tipFacts.dNetStakeWeight = NetStakeWeightBelow(pindexTip);
    return tipFacts;
}

// Difficulty from the compact bits of an entry: the top byte is the exponent, the low 24 bits the
// mantissa. Null stands for the last work block, or 1.0 while there is no chain. Bits 0x1d00ffff
// give 65535 / 65535 = 1 at exponent 29; 0x1c00ffff, one exponent lower, is a target 256 times
// smaller and gives 256.
double DifficultyOf(const CBlockIndexEntry* pindex) {
    AssertLockHeld(cs_main);
    if (pindex == nullptr) {
        if (pindexChainTip == nullptr) return 1.0;
        pindex = TipFacts().pindexLastWork;
    }
    int nShift = static_cast<int>((pindex->nBits >> 24) & 0xff);
    double dDiff = DIFFICULTY_ONE_MANTISSA / static_cast<double>(pindex->nBits & 0x00ffffff);
    while (nShift < DIFFICULTY_ONE_EXPONENT) {
        dDiff *= 256.0;
        nShift++;
    }
    while (nShift > DIFFICULTY_ONE_EXPONENT) {
        // 0.00390625 is 1/256, the exact opposite of the step above.
        dDiff *= 0.00390625;
        nShift--;
    }
    return dDiff;
}

// Estimated network rate in millions of hashes per second: difficulty 1 at the minimum spacing of
// 30 seconds gives 4294.967296 / 30, about 143.17. The floor on the spacing also keeps the divisor
// above zero.
double EstimatePowHashRate() {
    AssertLockHeld(cs_main);
    const int64_t nSpacing = pindexChainTip != nullptr ? TipFacts().nWorkSpacing : HASH_RATE_MIN_SPACING;
    return DifficultyOf(nullptr) * MEGAHASHES_PER_DIFFICULTY / static_cast<double>(nSpacing);
}

double EstimateNetStakeWeight() {
    AssertLockHeld(cs_main);
    return pindexChainTip != nullptr ? TipFacts().dNetStakeWeight : 0.0;
}

double StakeDifficulty() {
    AssertLockHeld(cs_main);
    // Without a chain the null entry makes DifficultyOf answer 1.0. On a chain with no stake block
    // yet, the fact still points to the first entry.
    return DifficultyOf(pindexChainTip != nullptr ? TipFacts().pindexLastPlainStake : nullptr);
}

double FlashStakeDifficulty() {
    AssertLockHeld(cs_main);
    return DifficultyOf(pindexChainTip != nullptr ? TipFacts().pindexLastFlashStake : nullptr);
}

// Builds the reply from two sources: the block as read, and its index entry for what depends on
// the chain, such as height, trust and neighbours. The entry must be the one for this block and
// not null. Clients see the members in the order they are added.
JsonObject BlockJson(const CBlock& block, const CBlockIndexEntry* pindex, bool fTxInfo) {
    AssertLockHeld(cs_main);
    JsonObject result;
    result.push_back("hash", block.GetHash().ToHex());
    // The tip itself counts as one confirmation: with the best height 100, a block at 98 has 3. A
    // block off the best chain has -1.
    result.push_back("confirmations", pindex->IsOnBestChain() ? nBestHeight - pindex->nBlockHeight + 1 : -1);
    result.push_back("size", block.SerializedSize(STREAM_NETWORK));
    result.push_back("height", pindex->nBlockHeight);
    result.push_back("version", block.nVersion);
    result.push_back("merkleroot", block.hashMerkleRoot.ToHex());
    result.push_back("mint", AmountToJson(pindex->nMinted));
    result.push_back("time", block.nTime);
    result.push_back("nonce", block.nNonce);
    result.push_back("bits", CompactBitsHex(block.nBits));
    result.push_back("difficulty", DifficultyOf(pindex));
    result.push_back("blocktrust", StripLeadingZeros(pindex->BlockTrust().ToHex()));
    result.push_back("chaintrust", StripLeadingZeros(pindex->nTrustSum.ToHex()));
    // The first block has no previous hash and the tip no next one; the member is then left out,
    // not written as null.
    if (pindex->pprev != nullptr) result.push_back("previousblockhash", pindex->pprev->BlockHash().ToHex());
    if (pindex->pnextBest != nullptr) result.push_back("nextblockhash", pindex->pnextBest->BlockHash().ToHex());
    result.push_back("flags", std::string(pindex->IsStakeEntry() ? "proof-of-stake" : "proof-of-work") +
                                  (pindex->ModifierGenerated() ? " stake-modifier" : ""));
    result.push_back("proofhash", pindex->hashProof.ToHex());
    result.push_back("entropybit", pindex->EntropyBit());
    // Sixteen digits with leading zeros kept, unlike the trust values above.
    result.push_back("modifier", FormatString("%016llx", static_cast<unsigned long long>(pindex->nModifier)));
    JsonArray txs;
    txs.reserve(block.vtx.size());
    for (const CTransaction& tx : block.vtx) {
        if (!fTxInfo) {
            txs.emplace_back(tx.GetHash().ToHex());
            continue;
        }
        JsonObject entry;
        // The id goes in before TransactionJson appends the remaining members to the same object.
        entry.push_back("txid", tx.GetHash().ToHex());
        TransactionJson(tx, uint256(), entry);
        txs.emplace_back(std::move(entry));
    }
    result.push_back("tx", std::move(txs));
    // Only a stake block's reply has this member.
    if (block.IsStakeBlock()) result.push_back("signature", ToHexString(block.vchBlockSig));
    return result;
}

JsonValue RpcGetBlockCount(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getblockcount\nReturns the number of blocks in the longest block chain.");
    LOCK(cs_main);
    return nBestHeight;
}

JsonValue RpcGetBestBlockHash(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getbestblockhash\nReturns the hash of the best block in the longest block chain.");
    LOCK(cs_main);
    return hashBestChain.ToHex();
}

JsonValue RpcGetBlockHash(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("getblockhash <index>\nReturns hash of block in best-block-chain at <index>.");
    // Locked before the height is checked, so the best height cannot change between the check and
    // the lookup.
    LOCK(cs_main);
    return BlockIndexAtHeight(HeightParam(params[0]))->BlockHash().ToHex();
}

JsonValue RpcGetDifficulty(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getdifficulty\nReturns the difficulty as a multiple of the minimum difficulty.");
    LOCK(cs_main);
    JsonObject result;
    result.push_back("proof-of-work", DifficultyOf(nullptr));
    result.push_back("proof-of-stake", StakeDifficulty());
    result.push_back("proof-of-stake (flash)", FlashStakeDifficulty());
    // An atomic set elsewhere, read once and narrowed to 32 bits for the reply.
    result.push_back("search-interval", static_cast<int32_t>(nLastStakeSearchSpan.load()));
    return result;
}

JsonValue RpcGetCheckpoint(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty()) throw std::runtime_error("getcheckpoint\nShow info of synchronized checkpoint.\n");
    LOCK(cs_main);
    uint256 hashCheckpoint;
    {
        // The checkpoint has a lock of its own, taken inside cs_main and held just long enough to
        // copy the hash.
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        hashCheckpoint = Checkpoints::hashSyncCheckpoint;
    }
    JsonObject result;
    result.push_back("synccheckpoint", hashCheckpoint.ToHex());
    // The chain keeps the checkpoint's block indexed once the index is loaded; before that there is none.
    const auto it = mapBlockIndex.find(hashCheckpoint);
    if (it == mapBlockIndex.end()) throw MakeRpcError(RpcInvalidAddressOrKey, "Block not found");
    result.push_back("height", it->second->nBlockHeight);
    result.push_back("timestamp", FormatUtcDateTime(checkpointTimeFormat, it->second->BlockTime()));
    switch (Checkpoints::syncCheckpointPolicy) {
    case Checkpoints::CPPOLICY_STRICT:
        result.push_back("policy", "strict");
        break;
    case Checkpoints::CPPOLICY_ADVISORY:
        result.push_back("policy", "advisory");
        break;
    case Checkpoints::CPPOLICY_PERMISSIVE:
        result.push_back("policy", "permissive");
        break;
    // A value other than the three leaves "policy" out of the reply.
    default:
        break;
    }
    // Tests only that the option is present, not what it holds.
    if (mapOptions.count("-checkpointkey") != 0) result.push_back("checkpointmaster", true);
    return result;
}

JsonValue RpcGetRawMempool(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getrawmempool\nReturns all transaction ids in memory pool.");
    std::vector<uint256> vHashes;
    // Copies the ids into a local list first; the JSON is then built from that snapshot.
    txMemPool.listHashes(vHashes);
    JsonArray result;
    result.reserve(vHashes.size());
    for (const uint256& hash : vHashes)
        result.emplace_back(hash.ToHex());
    return result;
}

JsonValue RpcGetBlock(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("getblock <hash> [txinfo]\ntxinfo optional to print more detailed tx info\nReturns "
                                 "details of a block with given block-hash.");
    const uint256 hash(params[0].getStr());
    LOCK(cs_main);
    // Searches the whole index, so a block off the best chain is found too and reports -1
    // confirmations.
    const auto it = mapBlockIndex.find(hash);
    if (it == mapBlockIndex.end()) throw MakeRpcError(RpcInvalidAddressOrKey, "Block not found");
    const CBlock block = ReadIndexedBlock(it->second);
    return BlockJson(block, it->second, TxInfoParam(params));
}

JsonValue RpcGetBlockByNumber(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("getblockbynumber <number> [txinfo]\ntxinfo optional to print more detailed tx "
                                 "info\nReturns details of a block with given block-number.");
    LOCK(cs_main);
    const int32_t nHeight = HeightParam(params[0]);
    const CBlockIndexEntry* pindex = pindexChainTip;
    // HeightParam has limited the height to 0..nBestHeight, so the walk back from the tip stops at
    // an entry before pprev runs out. It takes one step per block, so low heights cost the most.
    while (pindex->nBlockHeight > nHeight)
        pindex = pindex->pprev;
    const CBlock block = ReadIndexedBlock(pindex);
    return BlockJson(block, pindex, TxInfoParam(params));
}

JsonValue RpcSetTxFee(const JsonArray& params, bool fHelp) {
    static const char* const pszUsage = "settxfee <amount>\n<amount> is a real and is rounded to the nearest 0.01";
    if (fHelp || params.size() != 1) throw std::runtime_error(pszUsage);
    const int64_t nAmount = AmountFromJson(params[0]);
    // An amount below the minimum gets the usage text, and the fee in force stays as it was.
    if (nAmount < SETTXFEE_MINIMUM) throw std::runtime_error(pszUsage);
    // The integer division drops the part below a cent: 0.019 becomes 0.01.
    nUserTxFee = nAmount / CENT_UNITS * CENT_UNITS;
    return true;
}

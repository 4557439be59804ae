// Block templates and the blocks this node makes of them: the candidate block on the tip with pooled
// transactions chosen by priority and fee, the extra nonce of work templates, the coinstake and block signature
// of stake templates, and the submission of found blocks.
#pragma once

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/txdbrecords.h"
#include "chain/minerwallet.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Template size limits, in serialized bytes.
inline constexpr int64_t DEFAULT_BLOCK_MAX_SIZE = 250000;
inline constexpr int64_t BLOCK_MAX_SIZE_FLOOR = 1000;
inline constexpr int64_t BLOCK_MAX_SIZE_CEILING = 999000;
inline constexpr int64_t DEFAULT_BLOCK_PRIORITY_SIZE = 27000;
inline constexpr int64_t DEFAULT_BLOCK_MIN_SIZE = 0;
// Bytes counted for the header and the coinbase before any pooled transaction.
inline constexpr uint64_t TEMPLATE_RESERVED_SIZE = 1000;
// Signature operations counted for the coinbase before any pooled transaction, and the ceiling of a template.
inline constexpr unsigned int TEMPLATE_RESERVED_SIGOPS = 100;
inline constexpr unsigned int TEMPLATE_MAX_SIGOPS = 20000;
// The priority below which a transaction no longer earns a place for free: one coin a day old in a
// 250-byte transaction (COIN * 144 / 250).
inline constexpr double FREE_PRIORITY_THRESHOLD = 57600000.0;
// A coinbase input script may hold at most this many bytes.
inline constexpr size_t COINBASE_SCRIPT_MAX_SIZE = 100;
// Stake templates may not be stamped earlier than this before the tip.
inline constexpr int64_t TEMPLATE_MAX_TIME_BEFORE_TIP = 600;

// Serialized size counted for the last template (with the reserved 1000 bytes) and the pooled transactions it
// took; read by the mining information commands.
extern std::atomic<uint64_t> nLastTemplateSize;
extern std::atomic<uint64_t> nLastTemplateTxCount;
// Seconds covered by the last coinstake search that found nothing; 0 while staking waits.
extern std::atomic<int64_t> nLastStakeSearchSpan;
// The time up to which coinstakes have been searched; only the staking thread writes it.
extern int64_t nStakeSearchedUntil;

// The template limits from the options: -blockmaxsize clamped to 1,000..999,000, -blockprioritysize and
// -blockminsize cut to the maximum, and -mintxfee per 1000 bytes.
struct CTemplateLimits {
    uint32_t nMaxSize;
    uint32_t nPrioritySize;
    uint32_t nMinSize;
    int64_t nMinTxFeePerKb;
};
CTemplateLimits TemplateLimitsFromOptions();

// A candidate block on the tip: a coinbase, then pooled transactions by priority and fee, parents before
// children, and a filled header without merkle root. Null when a work template gets no key from the wallet's
// key pool. The total fees go to *pnFees when given.
std::unique_ptr<CBlock> CreateNewBlock(CMinerWallet& wallet, bool fProofOfStake, int64_t* pnFees = nullptr);

// Advances the caller's extra nonce (restarting at 1 on a new parent), rewrites the coinbase input script and
// the merkle root.
void BumpExtraNonce(CBlock& block, const CBlockIndexEntry* pindexPrev, uint32_t& nExtraNonce);
// Forgets the parent BumpExtraNonce counts for, as at process start. For tests.
void ResetExtraNonceParent();

// Completes a stake template with a coinstake from the wallet and signs it; true when the block now carries a
// coinstake and a valid block signature.
bool StakeAndSign(CBlock& block, CMinerWallet& wallet, int64_t nFees);
// Checks a stake block made here and hands it to block acceptance; true when it was accepted.
bool CheckStake(const CBlock& block, CMinerWallet& wallet);
// Whether the hash, as a number, is at most the expanded compact target (equal passes).
bool WorkMeetsTarget(const uint256& hash, uint32_t nBits);
// Checks a solved work block and hands it to block acceptance, keeping the reserved key its coinbase pays.
bool CheckWork(const CBlock& block, CMinerWallet& wallet, CKeyReservation& reservekey);

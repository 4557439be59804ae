/*
 * Decides whether a coinstake's first input may stake. CheckProofOfStake loads the spent
 * transaction and its block, verifies the signature and calls CheckStakeKernelHash, which checks
 * times and output index, weights the target, finds the stake modifier along the best chain and
 * compares the kernel hash with the target. CStakeKernelCoin takes the same steps for a search
 * over many time stamps, but keeps the modifier and the weighted target between calls. Both paths
 * share the helpers below, so that they give the same verdict. The walk over mapBlockIndex and
 * pnextBest needs cs_main throughout.
 */
#include "chain/kernel.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/coinage.h"
#include "chain/stakemodifier.h"
#include "chain/txdb.h"
#include "crypto/hash.h"
#include "script/interpreter.h"
#include "util/bignum.h"
#include "util/logging.h"
#include "util/serialize.h"
#include "util/time.h"

#include <algorithm>
#include <cinttypes>
#include <span>
#include <string>

namespace {

std::string TimeText(int64_t nTime) { return FormatUtcDateTime(UTC_TIMESTAMP_FORMAT, nTime); }

// Fills a fixed buffer in order, as a hashing stream of version 0; the record's layout is the order of the writes.
class CRecordWriter {
public:
    explicit CRecordWriter(unsigned char* pchIn) : pch(pchIn) {}
    void write(const char* p, size_t n) {
        for (size_t i = 0; i < n; i++)
            pch[nPos++] = static_cast<unsigned char>(p[i]);
    }
    int GetKind() const { return STREAM_HASHING; }
    int GetVersion() const { return 0; }

private:
    // Not owned, and its end is not checked: the buffer must have room for everything written.
    unsigned char* pch;
    size_t nPos = 0;
};

void LogKernel(const char* pszVerb, uint64_t nStakeModifier, int32_t nStakeModifierHeight, int64_t nStakeModifierTime,
               const uint256& hashBlockFrom, uint32_t nTimeBlockFrom, uint32_t nTxPrevOffset, uint32_t nTimeTxPrev,
               uint32_t nPrevout, uint32_t nTimeTx, const uint256& hashProofOfStake) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const auto it = mapBlockIndex.find(hashBlockFrom);
    // A height of -1 in the log means that the staked block is not indexed.
    const int32_t nHeightBlockFrom = it != mapBlockIndex.end() ? it->second->nBlockHeight : -1;
    DebugLogPrintf("CheckStakeKernelHash() : using modifier 0x%016" PRIx64
                   " at height=%d timestamp=%s for block from height=%d timestamp=%s\n",
                   nStakeModifier, nStakeModifierHeight, TimeText(nStakeModifierTime).c_str(), nHeightBlockFrom,
                   TimeText(nTimeBlockFrom).c_str());
    DebugLogPrintf("CheckStakeKernelHash() : %s modifier=0x%016" PRIx64
                   " nTimeBlockFrom=%u nTxPrevOffset=%u nTimeTxPrev=%u nPrevout=%u nTimeTx=%u hashProof=%s\n",
                   pszVerb, nStakeModifier, nTimeBlockFrom, nTxPrevOffset, nTimeTxPrev, nPrevout, nTimeTx,
                   hashProofOfStake.ToString().c_str());
}

// The modifier search of GetKernelStakeModifier from the staked block's entry. fQuiet reports nothing.
bool KernelStakeModifierFrom(const CBlockIndexEntry* pindexFrom, uint64_t& nStakeModifier,
                             int32_t& nStakeModifierHeight, int64_t& nStakeModifierTime, bool fPrint,
                             bool fQuiet = false) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    // The search starts from the staked block's own time, so with a positive interval the loop
    // runs at least once and the block's own modifier is never the one used.
    nStakeModifierHeight = pindexFrom->nBlockHeight;
    nStakeModifierTime = pindexFrom->BlockTime();
    const int64_t nSelectionInterval = StakeModifierSelectionInterval();
    const CBlockIndexEntry* pindex = pindexFrom;
    // The condition looks at the time of the last generated modifier, not at the entry reached.
    // With an interval of 7,753 s and a block at 1,000,000, a modifier generated at 1,005,000 is
    // passed over and one generated at 1,008,000 ends the search, since it is not below 1,007,753.
    // Entries that generated nothing are stepped over without changing the time.
    while (nStakeModifierTime < pindexFrom->BlockTime() + nSelectionInterval) {
        if (pindex->pnextBest == nullptr) {
            // The quiet caller is the constructor of CStakeKernelCoin; its Check later repeats the
            // search with messages.
            if (fQuiet) return false;
            // Normal while the chain has not yet grown far enough; worth a line only when asked for, or when the
            // entry reached is well ahead of the clock.
            if (fPrint || pindex->BlockTime() + static_cast<int64_t>(nStakeAgeFloor) - nSelectionInterval >
                              GetNetworkAdjustedTime())
                return ReportError("GetKernelStakeModifier() : reached best block %s at height %d from block %s",
                                   pindex->BlockHash().ToString().c_str(), pindex->nBlockHeight,
                                   pindexFrom->BlockHash().ToString().c_str());
            return false;
        }
        pindex = pindex->pnextBest;
        if (pindex->ModifierGenerated()) {
            nStakeModifierHeight = pindex->nBlockHeight;
            nStakeModifierTime = pindex->BlockTime();
        }
    }
    // The loop can end only after a step that moved the time, so with a positive interval pindex
    // is the very entry whose height and time are returned.
    nStakeModifier = pindex->nModifier;
    return true;
}

// The entry was indexed under the hash of exactly this header: the same fields and the same previous block.
bool EntryHoldsHeader(const CBlockIndexEntry& entry, const CBlock& header) {
    // An entry without predecessor is compared with the zero hash, which is what the genesis block
    // carries as its previous hash. Comparing the fields ties the hash to the header without
    // computing a scrypt hash again.
    const uint256 hashPrev = entry.pprev != nullptr ? entry.pprev->BlockHash() : uint256();
    return entry.nVersion == header.nVersion && hashPrev == header.hashPrevBlock &&
           entry.hashMerkleRoot == header.hashMerkleRoot && entry.nTime == header.nTime &&
           entry.nBits == header.nBits && entry.nNonce == header.nNonce;
}

// The checks of a kernel that come before its target: the coinstake's time against the staked transaction's and
// the staked block's, and the output index.
bool KernelTimeAndOutputValid(const CBlock& blockFrom, const CTransaction& txPrev, const COutPoint& prevout,
                              uint32_t nTimeTx) {
    if (nTimeTx < txPrev.nTime) return ReportError("CheckStakeKernelHash() : nTime violation");
    // The minimum age counts from the staked block's time, whereas the weight counts from the
    // staked transaction's time. A coinstake exactly nStakeAgeFloor after the block passes.
    if (blockFrom.nTime + nStakeAgeFloor > nTimeTx) return ReportError("CheckStakeKernelHash() : min age violation");
    // Callers pass an outpoint of txPrev; an index beyond its outputs has no value to stake.
    if (prevout.n >= txPrev.vout.size()) return ReportError("CheckStakeKernelHash() : prevout.n out of range");
    return true;
}

// The output's weight at nTimeTx: whole coins only, then the coin-days of the span.
int64_t KernelWeight(const CTransaction& txPrev, const COutPoint& prevout, uint32_t nTimeTx) {
    // The index is used unchecked, so KernelTimeAndOutputValid must have passed before this is
    // called.
    const int64_t nValueIn = txPrev.vout[prevout.n].nValue;
    // The order of the operations is consensus. With a coin-day of 86,400 s, 10.9 coins that count
    // for 129,600 s weigh 10 * 129,600 / 86,400 = 15; dividing the seconds first would give 10,
    // and keeping the fraction of a coin would give 16.
    return nValueIn / COIN_UNITS * CoinAgeWeight(txPrev.nTime, nTimeTx) / COIN_DAY_SECONDS;
}

// Keeps the kind beside the low bits because the low bits alone would mislead. A target of 2^250
// with weight 100 is beyond 2^256, so every hash meets it, yet its low 256 bits are only 36 *
// 2^250. A weight of zero gives the target 0, which only a zero hash meets.
CKernelTarget WeightedKernelTarget(const CBigNum& bnTarget, int64_t nWeight) {
    const CBigNum bnWeightedTarget = CBigNum().AssignInt64(nWeight) * bnTarget;
    CKernelTarget target;
    // Kept so that CStakeKernelCoin::Check can tell whether this target still fits.
    target.nWeight = nWeight;
    target.low = bnWeightedTarget.ToUint256();
    // A hash is a number from 0 to 2^256 - 1: a negative target (a negative weight) is met by none, one of 2^256
    // or more by all, and any other is its low 256 bits.
    if (bnWeightedTarget < CBigNum(0))
        target.kind = CKernelTarget::NONE_MEET;
    else if (bnWeightedTarget > CBigNum().AssignUint256(~uint256(0)))
        target.kind = CKernelTarget::ALL_MEET;
    else
        target.kind = CKernelTarget::LOW_BITS;
    return target;
}

// The kernel's hash from its modifier, compared with the weighted target.
bool KernelMeetsTarget(const CKernelTarget& target, uint64_t nStakeModifier, int32_t nStakeModifierHeight,
                       int64_t nStakeModifierTime, const CBlock& blockFrom, const uint256& hashBlockFrom,
                       uint32_t nTxPrevOffset, const CTransaction& txPrev, const COutPoint& prevout, uint32_t nTimeTx,
                       uint256& hashProofOfStake, bool fPrint) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const uint32_t nTimeBlockFrom = blockFrom.nTime;
    const auto record =
        KernelRecordBytes(nStakeModifier, nTimeBlockFrom, nTxPrevOffset, txPrev.nTime, prevout.n, nTimeTx);
    // Written before the comparison, so the caller gets the hash of a kernel that misses its
    // target too.
    hashProofOfStake = DoubleSha256(std::span<const unsigned char>(record));

    // With fPrint the kernel is logged before the verdict, so misses show up as well.
    if (fPrint)
        LogKernel("check", nStakeModifier, nStakeModifierHeight, nStakeModifierTime, hashBlockFrom, nTimeBlockFrom,
                  nTxPrevOffset, txPrev.nTime, prevout.n, nTimeTx, hashProofOfStake);

    // A hash equal to the target meets it.
    if (target.kind == CKernelTarget::NONE_MEET ||
        (target.kind == CKernelTarget::LOW_BITS && hashProofOfStake > target.low))
        return false;

    // Without fPrint only kernels that pass are logged; the test for fPrint keeps one kernel from
    // being logged twice.
    if (fVerboseLog && !fPrint)
        LogKernel("pass", nStakeModifier, nStakeModifierHeight, nStakeModifierTime, hashBlockFrom, nTimeBlockFrom,
                  nTxPrevOffset, txPrev.nTime, prevout.n, nTimeTx, hashProofOfStake);
    return true;
}

} // namespace

std::array<unsigned char, KERNEL_RECORD_SIZE> KernelRecordBytes(uint64_t nStakeModifier, uint32_t nTimeBlockFrom,
                                                                uint32_t nTxPrevOffset, uint32_t nTimeTxPrev,
                                                                uint32_t nPrevout, uint32_t nTimeTx) {
    std::array<unsigned char, KERNEL_RECORD_SIZE> record{};
    CRecordWriter writer(record.data());
    // The writes are 8 + 5 * 4 = 28 bytes and fill the record exactly. Their order and widths are
    // hashed, so a change to either changes every kernel hash, and KERNEL_RECORD_SIZE must follow
    // the writes.
    WriteLE(writer, nStakeModifier);
    WriteLE(writer, nTimeBlockFrom);
    WriteLE(writer, nTxPrevOffset);
    WriteLE(writer, nTimeTxPrev);
    WriteLE(writer, nPrevout);
    WriteLE(writer, nTimeTx);
    return record;
}

int64_t CoinAgeWeight(int64_t nIntervalBeginning, int64_t nIntervalEnd) {
    // Computed in signed 64 bits, so a short span goes below zero instead of wrapping. With a
    // floor of 100 and a cap of 1,000, spans of 50, 600 and 5,000 give -50, 500 and 1,000. The
    // floor is taken off before the cap applies, so the full weight is reached at floor plus cap.
    return std::min<int64_t>(nIntervalEnd - nIntervalBeginning - nStakeAgeFloor, nStakeAgeCap);
}

bool CoinstakeTimeMatchesBlock(int64_t nTimeBlock, int64_t nTimeTx) { return nTimeBlock == nTimeTx; }

bool GetKernelStakeModifier(const uint256& hashBlockFrom, uint64_t& nStakeModifier, int32_t& nStakeModifierHeight,
                            int64_t& nStakeModifierTime, bool fPrint) {
    AssertLockHeld(cs_main);
    // Cleared first, so a failed search leaves 0 here. The height and time are left alone if the
    // block is not indexed, but may already have moved if the chain ends too early.
    nStakeModifier = 0;
    const auto it = mapBlockIndex.find(hashBlockFrom);
    if (it == mapBlockIndex.end()) return ReportError("GetKernelStakeModifier() : block not indexed");
    return KernelStakeModifierFrom(it->second, nStakeModifier, nStakeModifierHeight, nStakeModifierTime, fPrint);
}

bool CheckStakeKernelHash(uint32_t nBits, const CBlock& blockFrom, const uint256& hashBlockFrom, uint32_t nTxPrevOffset,
                          const CTransaction& txPrev, const COutPoint& prevout, uint32_t nTimeTx,
                          uint256& hashProofOfStake, uint256& targetProofOfStake, bool fPrint) {
    AssertLockHeld(cs_main);
    // Comes first because KernelWeight indexes the outputs with prevout.n.
    if (!KernelTimeAndOutputValid(blockFrom, txPrev, prevout, nTimeTx)) return false;
    const CKernelTarget target =
        WeightedKernelTarget(CBigNum().AssignCompact(nBits), KernelWeight(txPrev, prevout, nTimeTx));
    // Set before the modifier is looked up, so the target is reported even if the search fails.
    // hashProofOfStake is written only in KernelMeetsTarget; an earlier refusal leaves it as the
    // caller passed it.
    targetProofOfStake = target.low;

    uint64_t nStakeModifier = 0;
    int32_t nStakeModifierHeight = 0;
    int64_t nStakeModifierTime = 0;
    const auto itFrom = mapBlockIndex.find(hashBlockFrom);
    if (itFrom == mapBlockIndex.end()) return ReportError("GetKernelStakeModifier() : block not indexed");
    // A hash that is not the header's would take another block's modifier: refused, never used.
    if (!EntryHoldsHeader(*itFrom->second, blockFrom))
        return ReportError("CheckStakeKernelHash() : %s is not the hash of the staked output's block",
                           hashBlockFrom.ToString().c_str());
    if (!KernelStakeModifierFrom(itFrom->second, nStakeModifier, nStakeModifierHeight, nStakeModifierTime, fPrint))
        return false;
    return KernelMeetsTarget(target, nStakeModifier, nStakeModifierHeight, nStakeModifierTime, blockFrom, hashBlockFrom,
                             nTxPrevOffset, txPrev, prevout, nTimeTx, hashProofOfStake, fPrint);
}

CStakeKernelCoin::CStakeKernelCoin(uint32_t nBitsIn, const CBlock& blockFromIn, const uint256& hashBlockFromIn,
                                   uint32_t nTxPrevOffsetIn, const CTransaction& txPrevIn, const COutPoint& prevoutIn)
    : nBits(nBitsIn), blockFrom(blockFromIn), hashBlockFrom(hashBlockFromIn), nTxPrevOffset(nTxPrevOffsetIn),
      txPrev(txPrevIn), prevout(prevoutIn), bnTarget(CBigNum().AssignCompact(nBitsIn)) {
    AssertLockHeld(cs_main);
    const auto itFrom = mapBlockIndex.find(hashBlockFrom);
    // The order matters: the iterator is followed only once it is known to be valid, and the walk
    // along the chain starts only from an entry that holds this header. A failure here is silent
    // and just leaves fModifierKnown false.
    fModifierKnown =
        itFrom != mapBlockIndex.end() && EntryHoldsHeader(*itFrom->second, blockFrom) &&
        KernelStakeModifierFrom(itFrom->second, nStakeModifier, nStakeModifierHeight, nStakeModifierTime, false, true);
}

bool CStakeKernelCoin::Check(uint32_t nTimeTx, uint256& hashProofOfStake, uint256& targetProofOfStake, bool fPrint) {
    AssertLockHeld(cs_main);
    // Without a modifier the whole check runs, for its messages.
    if (!fModifierKnown)
        return CheckStakeKernelHash(nBits, blockFrom, hashBlockFrom, nTxPrevOffset, txPrev, prevout, nTimeTx,
                                    hashProofOfStake, targetProofOfStake, fPrint);
    // Depends on the time stamp, so it is repeated for each one, and again before the output is
    // indexed.
    if (!KernelTimeAndOutputValid(blockFrom, txPrev, prevout, nTimeTx)) return false;
    // The weight changes only once a whole coin-day more has passed, or never once it reached its cap.
    const int64_t nWeight = KernelWeight(txPrev, prevout, nTimeTx);
    // Ten coins gain one unit of weight every 8,640 s if a coin-day has 86,400 s, so a search
    // through neighbouring seconds mostly reuses the stored product.
    if (!target || target->nWeight != nWeight) target = WeightedKernelTarget(bnTarget, nWeight);
    targetProofOfStake = target->low;
    return KernelMeetsTarget(*target, nStakeModifier, nStakeModifierHeight, nStakeModifierTime, blockFrom,
                             hashBlockFrom, nTxPrevOffset, txPrev, prevout, nTimeTx, hashProofOfStake, fPrint);
}

// Goes from the outpoint to the spent transaction, then to the block that holds it, and from there
// to the kernel. The two proof outputs are filled by CheckStakeKernelHash alone, so the failures
// before it leave them untouched.
bool CheckProofOfStake(const CTransaction& tx, uint32_t nBits, uint256& hashProofOfStake, uint256& targetProofOfStake) {
    AssertLockHeld(cs_main);
    if (!tx.IsCoinstakeTx())
        return ReportError("CheckProofOfStake() : called on non-coinstake %s", tx.GetHash().ToString().c_str());

    // Input 0 exists because the coinstake test has passed; it is the input that stakes, and the
    // only one whose signature is verified here.
    const CTxIn& txin = tx.vin[0];
    CTxDB txdb("r");
    CTransaction txPrev;
    CTxIndexEntry txindex;
    if (!ReadSpentTxAndIndex(txdb, txin.prevout, txPrev, txindex)) {
        tx.nDoSScore += 1; // the spent transaction may simply not have reached us yet
        return ReportError("CheckProofOfStake() : INFO: read txPrev failed");
    }

    if (!VerifySignature(txPrev, tx, 0, 0)) {
        tx.nDoSScore += 100;
        return ReportError("CheckProofOfStake() : VerifySignature failed on coinstake %s",
                           tx.GetHash().ToString().c_str());
    }

    CBlock block;
    // The kernel needs only header fields of this block: its time and those that EntryHoldsHeader
    // compares. A failed read is a local matter and leaves tx.nDoSScore as it is.
    if (!block.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, false)) {
        if (fVerboseLog) return ReportError("CheckProofOfStake() : read block failed");
        return false;
    }

    // The difference is the transaction's offset from the start of its block: a block at 5,000
    // with the transaction at 5,081 gives 81. It goes into the kernel record, so both positions
    // must refer to the same file.
    if (!CheckStakeKernelHash(nBits, block, block.GetHash(), txindex.pos.nTxPos - txindex.pos.nBlockPos, txPrev,
                              txin.prevout, tx.nTime, hashProofOfStake, targetProofOfStake, fVerboseLog)) {
        // Raised by 1 only, whatever the cause: the kernel may miss its target, but the best chain
        // may also not yet reach the modifier it needs.
        tx.nDoSScore += 1;
        return ReportError("CheckProofOfStake() : INFO: check kernel failed on coinstake %s, hashProof=%s",
                           tx.GetHash().ToString().c_str(), hashProofOfStake.ToString().c_str());
    }
    return true;
}

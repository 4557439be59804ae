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
    unsigned char* pch;
    size_t nPos = 0;
};

void LogKernel(const char* pszVerb, uint64_t nStakeModifier, int32_t nStakeModifierHeight, int64_t nStakeModifierTime,
               const uint256& hashBlockFrom, uint32_t nTimeBlockFrom, uint32_t nTxPrevOffset, uint32_t nTimeTxPrev,
               uint32_t nPrevout, uint32_t nTimeTx, const uint256& hashProofOfStake) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const auto it = mapBlockIndex.find(hashBlockFrom);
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

// The modifier search of GetKernelStakeModifier from the staked block's entry.
bool KernelStakeModifierFrom(const CBlockIndexEntry* pindexFrom, uint64_t& nStakeModifier,
                             int32_t& nStakeModifierHeight, int64_t& nStakeModifierTime, bool fPrint)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    nStakeModifierHeight = pindexFrom->nBlockHeight;
    nStakeModifierTime = pindexFrom->BlockTime();
    const int64_t nSelectionInterval = StakeModifierSelectionInterval();
    const CBlockIndexEntry* pindex = pindexFrom;
    while (nStakeModifierTime < pindexFrom->BlockTime() + nSelectionInterval) {
        if (pindex->pnextBest == nullptr) {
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
    nStakeModifier = pindex->nModifier;
    return true;
}

// The entry was indexed under the hash of exactly this header: the same fields and the same previous block.
bool EntryHoldsHeader(const CBlockIndexEntry& entry, const CBlock& header) {
    const uint256 hashPrev = entry.pprev != nullptr ? entry.pprev->BlockHash() : uint256();
    return entry.nVersion == header.nVersion && hashPrev == header.hashPrevBlock &&
           entry.hashMerkleRoot == header.hashMerkleRoot && entry.nTime == header.nTime &&
           entry.nBits == header.nBits && entry.nNonce == header.nNonce;
}

} // namespace

std::array<unsigned char, KERNEL_RECORD_SIZE> KernelRecordBytes(uint64_t nStakeModifier, uint32_t nTimeBlockFrom,
                                                                uint32_t nTxPrevOffset, uint32_t nTimeTxPrev,
                                                                uint32_t nPrevout, uint32_t nTimeTx) {
    std::array<unsigned char, KERNEL_RECORD_SIZE> record{};
    CRecordWriter writer(record.data());
    WriteLE(writer, nStakeModifier);
    WriteLE(writer, nTimeBlockFrom);
    WriteLE(writer, nTxPrevOffset);
    WriteLE(writer, nTimeTxPrev);
    WriteLE(writer, nPrevout);
    WriteLE(writer, nTimeTx);
    return record;
}

int64_t CoinAgeWeight(int64_t nIntervalBeginning, int64_t nIntervalEnd) {
    return std::min<int64_t>(nIntervalEnd - nIntervalBeginning - nStakeAgeFloor, nStakeAgeCap);
}

bool CoinstakeTimeMatchesBlock(int64_t nTimeBlock, int64_t nTimeTx) { return nTimeBlock == nTimeTx; }

bool GetKernelStakeModifier(const uint256& hashBlockFrom, uint64_t& nStakeModifier, int32_t& nStakeModifierHeight,
                            int64_t& nStakeModifierTime, bool fPrint) {
    AssertLockHeld(cs_main);
    nStakeModifier = 0;
    const auto it = mapBlockIndex.find(hashBlockFrom);
    if (it == mapBlockIndex.end()) return ReportError("GetKernelStakeModifier() : block not indexed");
    return KernelStakeModifierFrom(it->second, nStakeModifier, nStakeModifierHeight, nStakeModifierTime, fPrint);
}

bool CheckStakeKernelHash(uint32_t nBits, const CBlock& blockFrom, const uint256& hashBlockFrom, uint32_t nTxPrevOffset,
                          const CTransaction& txPrev, const COutPoint& prevout, uint32_t nTimeTx,
                          uint256& hashProofOfStake, uint256& targetProofOfStake, bool fPrint) {
    AssertLockHeld(cs_main);
    if (nTimeTx < txPrev.nTime) return ReportError("CheckStakeKernelHash() : nTime violation");
    const uint32_t nTimeBlockFrom = blockFrom.nTime;
    if (nTimeBlockFrom + nStakeAgeFloor > nTimeTx) return ReportError("CheckStakeKernelHash() : min age violation");
    // Callers pass an outpoint of txPrev; an index beyond its outputs has no value to stake.
    if (prevout.n >= txPrev.vout.size()) return ReportError("CheckStakeKernelHash() : prevout.n out of range");

    const CBigNum bnTarget = CBigNum().AssignCompact(nBits);
    const int64_t nValueIn = txPrev.vout[prevout.n].nValue;

    // Whole coins only, then the coin-days of the span.
    const int64_t nWeight = nValueIn / COIN_UNITS * CoinAgeWeight(txPrev.nTime, nTimeTx) / COIN_DAY_SECONDS;
    const CBigNum bnWeightedTarget = CBigNum().AssignInt64(nWeight) * bnTarget;
    targetProofOfStake = bnWeightedTarget.ToUint256();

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

    const auto record =
        KernelRecordBytes(nStakeModifier, nTimeBlockFrom, nTxPrevOffset, txPrev.nTime, prevout.n, nTimeTx);
    hashProofOfStake = DoubleSha256(std::span<const unsigned char>(record));

    if (fPrint)
        LogKernel("check", nStakeModifier, nStakeModifierHeight, nStakeModifierTime, hashBlockFrom, nTimeBlockFrom,
                  nTxPrevOffset, txPrev.nTime, prevout.n, nTimeTx, hashProofOfStake);

    // A negative weight gives a negative target that no hash meets.
    if (CBigNum().AssignUint256(hashProofOfStake) > bnWeightedTarget) return false;

    if (fVerboseLog && !fPrint)
        LogKernel("pass", nStakeModifier, nStakeModifierHeight, nStakeModifierTime, hashBlockFrom, nTimeBlockFrom,
                  nTxPrevOffset, txPrev.nTime, prevout.n, nTimeTx, hashProofOfStake);
    return true;
}

bool CheckProofOfStake(const CTransaction& tx, uint32_t nBits, uint256& hashProofOfStake, uint256& targetProofOfStake) {
    AssertLockHeld(cs_main);
    if (!tx.IsCoinstakeTx())
        return ReportError("CheckProofOfStake() : called on non-coinstake %s", tx.GetHash().ToString().c_str());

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
    if (!block.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, false)) {
        if (fVerboseLog) return ReportError("CheckProofOfStake() : read block failed");
        return false;
    }

    if (!CheckStakeKernelHash(nBits, block, block.GetHash(), txindex.pos.nTxPos - txindex.pos.nBlockPos, txPrev,
                              txin.prevout, tx.nTime, hashProofOfStake, targetProofOfStake, fVerboseLog)) {
        tx.nDoSScore += 1;
        return ReportError("CheckProofOfStake() : INFO: check kernel failed on coinstake %s, hashProof=%s",
                           tx.GetHash().ToString().c_str(), hashProofOfStake.ToString().c_str());
    }
    return true;
}

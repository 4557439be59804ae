/*
 * Derives the compact target for the next work or stake block from recent block times, and tests a
 * hash against a work target. The retarget follows pprev links to the two latest blocks of the
 * wanted kind, so work and stake adjust separately; stake also switches limit, spacing and window
 * with IsFlashHour. Two further functions bound how easy a target may get after a time span.
 * Computed targets are capped at the limit of their kind.
 */
#include "chain/difficulty.h"

#include "chain/chainparams.h"
#include "chain/reward.h"
#include "util/logging.h"

namespace {

CBigNum BigInt64(int64_t n) { return CBigNum().AssignInt64(n); }

CBigNum DecodeCompact(uint32_t nBits) { return CBigNum().AssignCompact(nBits); }

} // namespace

const CBlockIndexEntry* LastBlockOfKind(const CBlockIndexEntry* pindex, bool fProofOfStake) {
    // Stops at the first entry of the chain whatever its kind, so callers must test pprev before
    // trusting the result. Null comes back only for null.
    while (pindex != nullptr && pindex->pprev != nullptr && pindex->IsStakeEntry() != fProofOfStake)
        pindex = pindex->pprev;
    return pindex;
}

const CBlockIndexEntry* LastStakeBlockOfFlashState(const CBlockIndexEntry* pindex, bool fFlash) {
    while (pindex != nullptr && pindex->pprev != nullptr) {
        // The time test covers blocks of both kinds; the stake block returned may lie further back
        // than the match.
        if (IsFlashHour(pindex->nTime) == fFlash) return LastBlockOfKind(pindex, true);
        pindex = pindex->pprev;
    }
    return pindex;
}

uint32_t NextTargetBits(const CBlockIndexEntry* pindexLast, bool fProofOfStake, uint32_t nTime) {
    const bool fFlash = fProofOfStake && IsFlashHour(nTime);
    const CBigNum& bnLimit =
        !fProofOfStake ? bnWorkTargetLimit : (fFlash ? bnFlashStakeTargetLimit : bnStakeTargetLimit);
    if (pindexLast == nullptr) return bnLimit.ToCompact();

    // The last two blocks of the kind; the first entry of the chain never counts as one.
    const CBlockIndexEntry* pindexPrev = LastBlockOfKind(pindexLast, fProofOfStake);
    if (pindexPrev->pprev == nullptr) return bnLimit.ToCompact();
    const CBlockIndexEntry* pindexPrevPrev = LastBlockOfKind(pindexPrev->pprev, fProofOfStake);
    if (pindexPrevPrev->pprev == nullptr) return bnLimit.ToCompact();

    int64_t nSpacing = nWorkSpacing;
    int64_t nWindow = WORK_RETARGET_WINDOW;
    bool fStateChange = false;
    if (fProofOfStake) {
        const bool fPrevFlash = IsFlashHour(pindexPrev->nTime);
        nSpacing = fFlash ? nFlashStakeSpacing : nStakeSpacing;
        nWindow = fFlash ? FLASH_STAKE_RETARGET_WINDOW : STAKE_RETARGET_WINDOW;
        fStateChange = fPrevFlash != fFlash;
    }

    CBigNum bnNew;
    int64_t nActualSpacing = 0;
    if (fStateChange) {
        // Resume from the last stake block of the new state's previous period. The spacing is measured from
        // that block to the newest stake block at or before it, which is the block itself: the change always
        // scales by (N - 1) / (N + 1).
        const CBlockIndexEntry* pindexBase = LastStakeBlockOfFlashState(pindexPrev, fFlash);
        bnNew = DecodeCompact(pindexBase->nBits);
        nActualSpacing = pindexBase->BlockTime() - LastBlockOfKind(pindexBase, true)->BlockTime();
    } else {
        bnNew = DecodeCompact(pindexPrev->nBits);
        nActualSpacing = pindexPrev->BlockTime() - pindexPrevPrev->BlockTime();
    }
    // Block times can run backwards. Substituting the wanted spacing makes the factor below
    // exactly 1, leaving the target unchanged.
    if (nActualSpacing < 0) nActualSpacing = nSpacing;

    const int64_t nInterval = nWindow / nSpacing;
    // Multiplying before dividing keeps precision. With N = 10 and a wanted spacing of 60, an
    // actual spacing of 120 gives (540 + 240) / 660, about 1.18 times the old target, thus easier;
    // 0 gives 540 / 660, harder.
    bnNew *= BigInt64((nInterval - 1) * nSpacing + nActualSpacing + nActualSpacing);
    bnNew = bnNew / BigInt64((nInterval + 1) * nSpacing);

    if (bnNew <= CBigNum(0) || bnNew > bnLimit) bnNew = bnLimit;
    return bnNew.ToCompact();
}

uint32_t EasiestTargetAfter(const CBigNum& bnLimit, uint32_t nBase, int64_t nSpan) {
    CBigNum bnResult = DecodeCompact(nBase);
    bnResult *= CBigNum(2);
    // One doubling is already applied, and each started step adds another: a span of 0 gives 2
    // times the base, one full step 4 times, a second more 8 times. Reaching the limit ends the
    // loop early.
    while (nSpan > 0 && bnResult < bnLimit) {
        bnResult *= CBigNum(2);
        nSpan -= TARGET_DOUBLING_STEP;
    }
    if (bnResult > bnLimit) bnResult = bnLimit;
    return bnResult.ToCompact();
}

uint32_t MinimumWorkAfter(uint32_t nBase, int64_t nSpan) { return EasiestTargetAfter(bnWorkTargetLimit, nBase, nSpan); }

uint32_t MinimumStakeAfter(uint32_t nBase, int64_t nSpan, uint32_t nBlockTime) {
    return EasiestTargetAfter(IsFlashHour(nBlockTime) ? bnFlashStakeTargetLimit : bnStakeTargetLimit, nBase, nSpan);
}

bool CheckProofOfWork(const uint256& hash, uint32_t nBits) {
    const CBigNum bnTarget = DecodeCompact(nBits);
    // A negative zero compares below zero and is refused with the negative targets.
    if (bnTarget <= CBigNum(0) || bnTarget > bnWorkTargetLimit)
        return ReportError("CheckProofOfWork() : nBits below minimum work");
    // A hash equal to the target passes.
    if (hash > bnTarget.ToUint256()) return ReportError("CheckProofOfWork() : hash doesn't match nBits");
    return true;
}

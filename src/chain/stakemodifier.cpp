#include "chain/stakemodifier.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/reward.h"
#include "crypto/hash.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/streams.h"
#include "util/time.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <string>

namespace {

std::string TimeText(int64_t nTime) { return FormatUtcDateTime(UTC_TIMESTAMP_FORMAT, nTime); }

bool LogSelection() { return fVerboseLog && GetOptionBool("-printstakemodifier", false); }

// The selection hash of a candidate entry under the previous modifier.
uint256 SelectionHash(const CBlockIndexEntry& entry, uint64_t nStakeModifierPrev) {
    CSha256Writer ss(STREAM_HASHING, 0);
    ss << entry.hashProof << nStakeModifierPrev;
    uint256 hashSelection = ss.GetHash();
    // Stake blocks are favoured: their hash is compared as if 32 bits smaller.
    if (entry.IsStakeEntry()) hashSelection >>= 32;
    return hashSelection;
}

// One character per height from nFirstHeight to pindexPrev's: "-" work, "=" stake, "W"/"S" selected.
std::string SelectionMap(const CBlockIndexEntry* pindexPrev, int32_t nFirstHeight,
                         const std::map<uint256, const CBlockIndexEntry*>& mapSelectedBlocks) {
    std::string strMap(static_cast<size_t>(pindexPrev->nBlockHeight - nFirstHeight + 1), '-');
    for (const CBlockIndexEntry* pindex = pindexPrev; pindex != nullptr && pindex->nBlockHeight >= nFirstHeight;
         pindex = pindex->pprev)
        if (pindex->IsStakeEntry()) strMap[pindex->nBlockHeight - nFirstHeight] = '=';
    for (const auto& [hash, pindex] : mapSelectedBlocks)
        if (pindex->nBlockHeight >= nFirstHeight && pindex->nBlockHeight <= pindexPrev->nBlockHeight)
            strMap[pindex->nBlockHeight - nFirstHeight] = pindex->IsStakeEntry() ? 'S' : 'W';
    return strMap;
}

// A candidate as the rounds of one generation see it: looked up once, and hashed once, since the previous modifier
// that the selection hash mixes in stays the same through every round.
struct CResolvedCandidate {
    int64_t nTime;
    uint256 hashSelection;
    const CBlockIndexEntry* pindex;
    bool fSelected;
};

// SelectBlockFromCandidates over candidates that were all found in mapBlockIndex: the same pick, logged alike.
// fDistinct: no two candidates were found as the same entry.
bool SelectResolvedCandidate(std::vector<CResolvedCandidate>& vCandidates, bool fDistinct,
                             int64_t nSelectionIntervalStop, const CBlockIndexEntry*& pindexSelected) {
    CResolvedCandidate* pbest = nullptr;
    for (CResolvedCandidate& candidate : vCandidates) {
        if (pbest != nullptr && candidate.nTime > nSelectionIntervalStop) break;
        if (candidate.fSelected) continue;
        if (pbest == nullptr || candidate.hashSelection < pbest->hashSelection) pbest = &candidate;
    }
    pindexSelected = pbest != nullptr ? pbest->pindex : nullptr;
    if (LogSelection())
        DebugLogPrintf("SelectBlockFromCandidates: selection hash=%s\n",
                       (pbest != nullptr ? pbest->hashSelection : uint256(0)).ToString().c_str());
    if (pbest == nullptr) return false;
    // The map of selected blocks holds it by its hash; an entry found in mapBlockIndex under its hash is the one
    // entry of that hash, so every candidate found as this entry counts as selected.
    if (fDistinct)
        pbest->fSelected = true;
    else
        for (CResolvedCandidate& candidate : vCandidates)
            if (candidate.pindex == pindexSelected) candidate.fSelected = true;
    return true;
}

// Whether no entry occurs twice among the candidates (it can only when an entry's hash is not the key it is held
// under).
bool AllDistinct(const std::vector<CResolvedCandidate>& vCandidates) {
    std::vector<const CBlockIndexEntry*> vEntries;
    vEntries.reserve(vCandidates.size());
    for (const CResolvedCandidate& candidate : vCandidates)
        vEntries.push_back(candidate.pindex);
    std::sort(vEntries.begin(), vEntries.end());
    return std::adjacent_find(vEntries.begin(), vEntries.end()) == vEntries.end();
}

} // namespace

int64_t StakeModifierSectionLength(int nSection) {
    assert(nSection >= 0 && nSection < 64);
    const uint32_t nSectionFromEnd = static_cast<uint32_t>(63 - nSection);
    return nStakeModifierPeriod * 63u / (63u + nSectionFromEnd * 4u);
}

int64_t StakeModifierSelectionInterval() {
    // Every kernel check asks for it, and 64 divisions cost as much as the kernel's own hash; the sum changes only
    // with the period.
    thread_local uint32_t nPeriodSummed = 0;
    thread_local int64_t nIntervalSummed = 0;
    if (nPeriodSummed != nStakeModifierPeriod || nPeriodSummed == 0) {
        int64_t nInterval = 0;
        for (int nSection = 0; nSection < STAKE_MODIFIER_ROUNDS; nSection++)
            nInterval += StakeModifierSectionLength(nSection);
        nPeriodSummed = nStakeModifierPeriod;
        nIntervalSummed = nInterval;
    }
    return nIntervalSummed;
}

bool GetLastStakeModifier(const CBlockIndexEntry* pindex, uint64_t& nModifier, int64_t& nModifierTime) {
    if (pindex == nullptr) return false; // ComputeNextStakeModifier handles the genesis case before
    while (pindex->pprev != nullptr && !pindex->ModifierGenerated())
        pindex = pindex->pprev;
    if (!pindex->ModifierGenerated()) return ReportError("GetLastStakeModifier: no generation at genesis block");
    nModifier = pindex->nModifier;
    nModifierTime = pindex->BlockTime();
    return true;
}

bool SelectBlockFromCandidates(const std::vector<StakeModifierCandidate>& vSortedByTimestamp,
                               const std::map<uint256, const CBlockIndexEntry*>& mapSelectedBlocks,
                               int64_t nSelectionIntervalStop, uint64_t nStakeModifierPrev,
                               const CBlockIndexEntry*& pindexSelected) {
    AssertLockHeld(cs_main);
    bool fSelected = false;
    uint256 hashBest = 0;
    pindexSelected = nullptr;
    for (const StakeModifierCandidate& candidate : vSortedByTimestamp) {
        const auto it = mapBlockIndex.find(candidate.second);
        if (it == mapBlockIndex.end())
            return ReportError("SelectBlockFromCandidates: failed to find block index for candidate block %s",
                               candidate.second.ToString().c_str());
        const CBlockIndexEntry* pindex = it->second;
        if (fSelected && pindex->BlockTime() > nSelectionIntervalStop) break;
        if (mapSelectedBlocks.count(pindex->BlockHash()) > 0) continue;
        const uint256 hashSelection = SelectionHash(*pindex, nStakeModifierPrev);
        if (!fSelected || hashSelection < hashBest) {
            hashBest = hashSelection;
            pindexSelected = pindex;
        }
        fSelected = true;
    }
    if (LogSelection()) DebugLogPrintf("SelectBlockFromCandidates: selection hash=%s\n", hashBest.ToString().c_str());
    return fSelected;
}

bool ComputeNextStakeModifier(const CBlockIndexEntry* pindexPrev, uint64_t& nStakeModifier,
                              bool& fGeneratedStakeModifier) {
    AssertLockHeld(cs_main);
    nStakeModifier = 0;
    fGeneratedStakeModifier = false;
    if (pindexPrev == nullptr) {
        fGeneratedStakeModifier = true; // the genesis block's modifier is 0
        return true;
    }

    int64_t nModifierTime = 0;
    if (!GetLastStakeModifier(pindexPrev, nStakeModifier, nModifierTime))
        return ReportError("ComputeNextStakeModifier: unable to get last modifier");
    if (fVerboseLog)
        DebugLogPrintf("ComputeNextStakeModifier: prev modifier=0x%016" PRIx64 " time=%s\n", nStakeModifier,
                       TimeText(nModifierTime).c_str());
    // One generation per slot: a block whose predecessor lies in the slot of the last generation keeps it.
    if (static_cast<uint32_t>(nModifierTime) / nStakeModifierPeriod >= pindexPrev->nTime / nStakeModifierPeriod)
        return true;

    // The candidates: every entry back from pindexPrev stamped within the selection interval before the slot.
    std::vector<StakeModifierCandidate> vSortedByTimestamp;
    const int64_t nSpacing = IsFlashHour(static_cast<uint32_t>(GetUnixTime())) ? nFlashStakeSpacing : nStakeSpacing;
    vSortedByTimestamp.reserve(static_cast<size_t>(STAKE_MODIFIER_ROUNDS * nStakeModifierPeriod / nSpacing));
    const int64_t nSelectionInterval = StakeModifierSelectionInterval();
    const int64_t nSelectionIntervalStart =
        static_cast<int64_t>(pindexPrev->nTime / nStakeModifierPeriod) * nStakeModifierPeriod - nSelectionInterval;
    const CBlockIndexEntry* pindex = pindexPrev;
    while (pindex != nullptr && pindex->BlockTime() >= nSelectionIntervalStart) {
        vSortedByTimestamp.emplace_back(pindex->BlockTime(), pindex->BlockHash());
        pindex = pindex->pprev;
    }
    const int32_t nFirstHeight = pindex != nullptr ? pindex->nBlockHeight + 1 : 0;
    // Oldest first; equal times in hash order, so that the walk's order does not matter.
    std::reverse(vSortedByTimestamp.begin(), vSortedByTimestamp.end());
    std::sort(vSortedByTimestamp.begin(), vSortedByTimestamp.end());

    uint64_t nStakeModifierNew = 0;
    int64_t nSelectionIntervalStop = nSelectionIntervalStart;
    std::map<uint256, const CBlockIndexEntry*> mapSelectedBlocks;
    const int nRounds = static_cast<int>(std::min<size_t>(STAKE_MODIFIER_ROUNDS, vSortedByTimestamp.size()));
    // Every round scans the same candidates under the same previous modifier: each is looked up and hashed once.
    // A candidate missing from the index takes the round-by-round scan, which reports it where it is reached.
    std::vector<CResolvedCandidate> vResolved;
    vResolved.reserve(vSortedByTimestamp.size());
    for (const StakeModifierCandidate& candidate : vSortedByTimestamp) {
        const auto it = mapBlockIndex.find(candidate.second);
        if (it == mapBlockIndex.end()) {
            vResolved.clear();
            break;
        }
        vResolved.push_back(
            CResolvedCandidate{it->second->BlockTime(), SelectionHash(*it->second, nStakeModifier), it->second, false});
    }
    const bool fResolved = vResolved.size() == vSortedByTimestamp.size();
    const bool fDistinct = fResolved && AllDistinct(vResolved);
    // The resolved rounds keep the selection in vResolved; the map then serves only the verbose log.
    const bool fMapSelected = !fResolved || fVerboseLog;
    for (int nRound = 0; nRound < nRounds; nRound++) {
        nSelectionIntervalStop += StakeModifierSectionLength(nRound);
        const CBlockIndexEntry* pindexSelected = nullptr;
        if (fResolved ? !SelectResolvedCandidate(vResolved, fDistinct, nSelectionIntervalStop, pindexSelected)
                      : !SelectBlockFromCandidates(vSortedByTimestamp, mapSelectedBlocks, nSelectionIntervalStop,
                                                   nStakeModifier, pindexSelected))
            return ReportError("ComputeNextStakeModifier: unable to select block at round %d", nRound);
        nStakeModifierNew |= static_cast<uint64_t>(pindexSelected->EntropyBit()) << nRound;
        if (fMapSelected) mapSelectedBlocks.emplace(pindexSelected->BlockHash(), pindexSelected);
        if (LogSelection())
            DebugLogPrintf("ComputeNextStakeModifier: selected round %d stop=%s height=%d bit=%u\n", nRound,
                           TimeText(nSelectionIntervalStop).c_str(), pindexSelected->nBlockHeight,
                           pindexSelected->EntropyBit());
    }

    if (LogSelection())
        DebugLogPrintf("ComputeNextStakeModifier: selection height [%d, %d] map %s\n", nFirstHeight,
                       pindexPrev->nBlockHeight, SelectionMap(pindexPrev, nFirstHeight, mapSelectedBlocks).c_str());
    if (fVerboseLog)
        DebugLogPrintf("ComputeNextStakeModifier: new modifier=0x%016" PRIx64 " time=%s\n", nStakeModifierNew,
                       TimeText(pindexPrev->BlockTime()).c_str());

    nStakeModifier = nStakeModifierNew;
    fGeneratedStakeModifier = true;
    return true;
}

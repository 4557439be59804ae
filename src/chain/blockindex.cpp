#include "chain/blockindex.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "util/bignum.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

bool CBlockIndexEntry::IsOnBestChain() const {
    AssertLockHeld(cs_main);
    return pnextBest != nullptr || this == pindexChainTip;
}

uint256 CBlockIndexEntry::BlockTrust() const {
    // A 257-bit division for every indexed block, while runs of blocks share their target: the last answer is kept.
    thread_local bool fKnown = false;
    thread_local uint32_t nBitsKnown = 0;
    thread_local uint256 trustKnown;
    if (fKnown && nBitsKnown == nBits) return trustKnown;
    CBigNum bnTarget;
    bnTarget.AssignCompact(nBits);
    const uint256 trust =
        bnTarget <= CBigNum(0) ? uint256() : ((CBigNum(1) << 256) / (bnTarget + CBigNum(1))).ToUint256();
    nBitsKnown = nBits;
    trustKnown = trust;
    fKnown = true;
    return trust;
}

int64_t CBlockIndexEntry::MedianTimePast() const {
    std::vector<int64_t> vTimes;
    vTimes.reserve(MEDIAN_TIME_SPAN);
    for (const CBlockIndexEntry* pindex = this; pindex != nullptr && vTimes.size() < MEDIAN_TIME_SPAN;
         pindex = pindex->pprev)
        vTimes.push_back(pindex->BlockTime());
    std::sort(vTimes.begin(), vTimes.end());
    return vTimes[vTimes.size() / 2];
}

bool VersionMajorityReached(int32_t nMinVersion, const CBlockIndexEntry* pstart, unsigned int nRequired,
                            unsigned int nToCheck) {
    unsigned int nFound = 0;
    for (unsigned int nChecked = 0; pstart != nullptr && nChecked < nToCheck && nFound < nRequired; nChecked++) {
        if (pstart->nVersion >= nMinVersion) nFound++;
        pstart = pstart->pprev;
    }
    return nFound >= nRequired;
}

namespace {

int64_t HeightDistance(const CBlockIndexEntry* pindex, int32_t nHeight) {
    return std::llabs(static_cast<int64_t>(pindex->nBlockHeight) - nHeight);
}

} // namespace

CBlockIndexEntry* BlockIndexAtHeight(int32_t nHeight) {
    AssertLockHeld(cs_main);
    if (nHeight < 0 || nHeight > nBestHeight || pindexGenesisBlock == nullptr || pindexChainTip == nullptr)
        return nullptr;
    CBlockIndexEntry* pindex = nHeight < nBestHeight / 2 ? pindexGenesisBlock : pindexChainTip;
    // The remembered result is cleared on every tip change; an entry that has left the best chain since would
    // lead the walk off it, so it is only a shortcut while it is still on it.
    if (pindexLastHeightLookup != nullptr && pindexLastHeightLookup->IsOnBestChain() &&
        HeightDistance(pindexLastHeightLookup, nHeight) < HeightDistance(pindex, nHeight))
        pindex = pindexLastHeightLookup;
    while (pindex != nullptr && pindex->nBlockHeight > nHeight)
        pindex = pindex->pprev;
    while (pindex != nullptr && pindex->nBlockHeight < nHeight)
        pindex = pindex->pnextBest;
    pindexLastHeightLookup = pindex;
    return pindex;
}

void ReleaseBlockIndex() {
    LOCK(cs_main);
    for (auto& entry : mapBlockIndex)
        delete entry.second;
    mapBlockIndex.clear();
    pindexGenesisBlock = nullptr;
    pindexChainTip = nullptr;
    pindexLastHeightLookup = nullptr;
    setIndexedStakes.clear();
}

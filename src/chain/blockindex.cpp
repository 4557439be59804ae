#include "chain/blockindex.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "util/bignum.h"

#include <algorithm>
#include <vector>

bool CBlockIndexEntry::IsOnBestChain() const { return pnextBest != nullptr || this == pindexChainTip; }

uint256 CBlockIndexEntry::BlockTrust() const {
    CBigNum bnTarget;
    bnTarget.AssignCompact(nBits);
    if (bnTarget <= CBigNum(0)) return uint256();
    return ((CBigNum(1) << 256) / (bnTarget + CBigNum(1))).ToUint256();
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

#include "chain/chainstate.h"

#include <cstdlib>

CRecursiveMutex cs_main;

std::map<uint256, CBlockIndexEntry*> mapBlockIndex;
CBlockIndexEntry* pindexGenesisBlock = nullptr;
CBlockIndexEntry* pindexChainTip = nullptr;
int nBestHeight = -1;
uint256 hashBestChain;
uint256 nTipChainTrust;
uint256 nHighestInvalidTrust;
uint32_t nTxUpdateCounter = 0;
int64_t nTipReceivedTime = 0;
CBlockIndexEntry* pindexLastHeightLookup = nullptr;
std::set<StakePair> setIndexedStakes;

std::map<uint256, CTransaction> mapOrphanTxs;
std::map<uint256, std::set<uint256>> mapOrphanTxsBySpentTx;

CRollingMedian<int32_t> peerStartHeights(PEER_START_HEIGHT_SAMPLES, 0);

namespace {

int64_t HeightDistance(const CBlockIndexEntry* pindex, int32_t nHeight) {
    return std::llabs(static_cast<int64_t>(pindex->nBlockHeight) - nHeight);
}

} // namespace

CBlockIndexEntry* BlockIndexAtHeight(int32_t nHeight) {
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

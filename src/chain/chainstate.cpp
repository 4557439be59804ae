/*
 * Gives the shared chain state its storage and its empty starting values: no tip, height -1 (one
 * below the genesis block's 0), zero trust and a single zero start-height sample.
 */
#include "chain/chainstate.h"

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

// The shared state of the chain: the block index, the best tip, the indexed stakes and the orphan-transaction
// store (the orphan-block store is chain/orphanblocks.h).
//
// cs_main guards every variable here (and the mutable fields of every index entry) unless its comment says
// otherwise; readers and writers hold it. The tip variables pindexChainTip, hashBestChain, nBestHeight and
// nTipChainTrust always describe one entry and change together, only after the database batch that records a
// change has been committed.
#pragma once

#include "script/txtypes.h"
#include "util/rollingmedian.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>

class CBlockIndexEntry;

// (stake outpoint, coinstake time) of a proof-of-stake block.
typedef std::pair<COutPoint, uint32_t> StakePair;

extern CRecursiveMutex cs_main;

// Every indexed block by hash. Owns its entries for the whole run; nothing is removed once the index is loaded
// (the load forgets the blocks that a cut block file lost before anything else sees them).
extern std::map<uint256, CBlockIndexEntry*> mapBlockIndex;
extern CBlockIndexEntry* pindexGenesisBlock;
extern CBlockIndexEntry* pindexChainTip;
// Height of the best tip; -1 until the genesis block is connected.
extern int nBestHeight;
extern uint256 hashBestChain;
extern uint256 nTipChainTrust;
// Highest chain trust of a chain that failed to connect.
extern uint256 nHighestInvalidTrust;
// Raised (wrapping) on every pool insertion and removal and every new tip; block templates compare it.
extern uint32_t nTxUpdateCounter;
// Wall time when the tip last changed.
extern int64_t nTipReceivedTime;
// Last result of BlockIndexAtHeight (chain/blockindex.h); reset to null whenever the tip changes.
extern CBlockIndexEntry* pindexLastHeightLookup;
extern std::set<StakePair> setIndexedStakes;

// Orphan transactions by id (owning), and the orphans that spend outputs of a given transaction.
extern std::map<uint256, CTransaction> mapOrphanTxs;
extern std::map<uint256, std::set<uint256>> mapOrphanTxsBySpentTx;

// Start heights that peers report; starts with one sample of 0.
inline constexpr unsigned int PEER_START_HEIGHT_SAMPLES = 8;
extern CRollingMedian<int32_t> peerStartHeights;

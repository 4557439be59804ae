// The shared state of the chain: the block index, the best tip, the indexed stakes and the orphan-transaction
// store (the orphan-block store is chain/orphanblocks.h).
//
// cs_main guards every variable here (and the mutable fields of every index entry) unless its comment says
// otherwise; readers and writers hold it. The variables are declared GUARDED_BY(cs_main) and the functions that
// need the lock EXCLUSIVE_LOCKS_REQUIRED(cs_main), so that clang's lock analysis checks each access; those
// functions also state it with AssertLockHeld, which catches at run time a caller the analysis does not see. The tip
// variables pindexChainTip, hashBestChain, nBestHeight and nTipChainTrust always describe one entry and change
// together, only after the database batch that records a change has been committed.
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
// (the load forgets the blocks that a cut block file lost before anything else sees them) until the shutdown
// releases them all (ReleaseBlockIndex, chain/blockindex.h).
extern std::map<uint256, CBlockIndexEntry*> mapBlockIndex GUARDED_BY(cs_main);
extern CBlockIndexEntry* pindexGenesisBlock GUARDED_BY(cs_main);
extern CBlockIndexEntry* pindexChainTip GUARDED_BY(cs_main);
// Height of the best tip; -1 until the genesis block is connected.
extern int nBestHeight GUARDED_BY(cs_main);
extern uint256 hashBestChain GUARDED_BY(cs_main);
extern uint256 nTipChainTrust GUARDED_BY(cs_main);
// Highest chain trust of a chain that failed to connect.
extern uint256 nHighestInvalidTrust GUARDED_BY(cs_main);
// Raised (wrapping) on every pool insertion and removal and every new tip; block templates compare it. Pool
// changes therefore run under cs_main too.
extern uint32_t nTxUpdateCounter GUARDED_BY(cs_main);
// Wall time when the tip last changed.
extern int64_t nTipReceivedTime GUARDED_BY(cs_main);
// Last result of BlockIndexAtHeight (chain/blockindex.h); reset to null whenever the tip changes.
extern CBlockIndexEntry* pindexLastHeightLookup GUARDED_BY(cs_main);
extern std::set<StakePair> setIndexedStakes GUARDED_BY(cs_main);

// Orphan transactions by id (owning), and the orphans that spend outputs of a given transaction.
extern std::map<uint256, CTransaction> mapOrphanTxs GUARDED_BY(cs_main);
extern std::map<uint256, std::set<uint256>> mapOrphanTxsBySpentTx GUARDED_BY(cs_main);

// Start heights that peers report; starts with one sample of 0.
inline constexpr unsigned int PEER_START_HEIGHT_SAMPLES = 8;
extern CRollingMedian<int32_t> peerStartHeights GUARDED_BY(cs_main);

// Fixed checkpoints: a built-in table of (height, block hash) pairs per network that every block must respect,
// and the lookups on it that no checkpoint policy changes. Block acceptance, connection, the best-chain switch,
// the catching-up test and the staking loop read it; the synchronised checkpoint (chain/checkpoints.h) falls back
// to it.
#pragma once

#include "chain/chainstate.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>

class CBlockIndexEntry;

namespace Checkpoints {

typedef std::map<int32_t, uint256> CheckpointTable;

// The fixed tables of the main and the test network (height 0: the network's genesis block).
const CheckpointTable& FixedCheckpoints();
const CheckpointTable& FixedCheckpointsTestNet();

// ---- Lookups in the table of the network in use (no lock) ----

// False only when the table has an entry at that height with another hash.
bool MatchesFixedCheckpoint(int32_t nHeight, const uint256& hash);
int32_t LastFixedCheckpointHeight();
// Walking the table from the highest height down, the entry of the first hash that is indexed; none otherwise.
// The caller holds cs_main.
CBlockIndexEntry* LastIndexedFixedCheckpoint() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

} // namespace Checkpoints

/*
 * Chooses the checkpoint table of the network in use and answers lookups on it.
 * CurrentFixedCheckpoints reads the network flags at every call, so the lookups follow them, while
 * a table is built once and then stays as it is. Only the lookup that goes through mapBlockIndex
 * needs cs_main.
 */
#include "chain/fixedcheckpoints.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "util/testnet.h"

namespace Checkpoints {

namespace {

const CheckpointTable& FixedCheckpointsDevNet() {
    static const CheckpointTable table = {{0, hashGenesisBlockDevNet}};
    return table;
}

const CheckpointTable& CurrentFixedCheckpoints() {
    // The devnet flag is tested first and wins if both flags are set.
    return fDevNet ? FixedCheckpointsDevNet() : fTestNet ? FixedCheckpointsTestNet() : FixedCheckpoints();
}

} // namespace

// Built on first use: the genesis hashes are themselves globals of another unit.
const CheckpointTable& FixedCheckpoints() {
    static const CheckpointTable table = {{0, hashGenesisBlock}};
    return table;
}

const CheckpointTable& FixedCheckpointsTestNet() {
    static const CheckpointTable table = {{0, hashGenesisBlockTestNet}};
    return table;
}

bool MatchesFixedCheckpoint(int32_t nHeight, const uint256& hash) {
    const CheckpointTable& table = CurrentFixedCheckpoints();
    auto it = table.find(nHeight);
    // A height without an entry passes with whatever hash.
    return it == table.end() || it->second == hash;
}

int32_t LastFixedCheckpointHeight() {
    const CheckpointTable& table = CurrentFixedCheckpoints();
    // The map is ordered by height, so its last entry is the highest.
    return table.empty() ? 0 : table.rbegin()->first;
}

CBlockIndexEntry* LastIndexedFixedCheckpoint() {
    AssertLockHeld(cs_main);
    const CheckpointTable& table = CurrentFixedCheckpoints();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const auto itIndexed = mapBlockIndex.find(it->second);
        if (itIndexed != mapBlockIndex.end()) return itIndexed->second;
    }
    return nullptr;
}

} // namespace Checkpoints

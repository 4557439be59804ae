// What a process exit forgets of the chain, for tests and benchmarks that start a chain again in one process:
// the in-memory index and tip, the stake and orphan stores, the pool, the synchronised checkpoint and the
// catching-up state. The index database itself is left to the caller.
#pragma once

#include "chain/accept.h"
#include "chain/blockindex.h"
#include "chain/catchingup.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/mempool.h"
#include "chain/orphanblocks.h"
#include "testutil/besttip.h"
#include "util/sync.h"

inline void ForgetChainState() {
    LOCK(cs_main);
    ReleaseBlockIndex();
    ForgetBestTip();
    nHighestInvalidTrust = 0;
    ClearOrphanBlocks();
    txMemPool.clear();
    hashLastTipCoinbase = 0;
    {
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        Checkpoints::hashSyncCheckpoint = 0;
        Checkpoints::hashSyncCheckpointPending = 0;
    }
    ResetCatchingUpState();
}

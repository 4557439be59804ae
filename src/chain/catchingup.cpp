#include "chain/catchingup.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/fixedcheckpoints.h"
#include "util/sync.h"
#include "util/time.h"

namespace {

// The tip that the previous IsCatchingUp call saw, and the wall time when a call first saw it.
const CBlockIndexEntry* pindexLastSeenTip GUARDED_BY(cs_main) = nullptr;
int64_t nLastSeenTipTime GUARDED_BY(cs_main) = 0;

} // namespace

bool IsCatchingUp() {
    LOCK(cs_main);
    if (pindexChainTip == nullptr) return true;
    if (nBestHeight < Checkpoints::LastFixedCheckpointHeight()) return true;
    const int64_t nNow = GetUnixTime();
    if (pindexChainTip != pindexLastSeenTip) {
        pindexLastSeenTip = pindexChainTip;
        nLastSeenTipTime = nNow;
    }
    return nNow - nLastSeenTipTime < CATCHING_UP_SETTLE_SECONDS &&
           pindexChainTip->BlockTime() < nNow - CATCHING_UP_TIP_AGE_SECONDS;
}

void ResetCatchingUpState() {
    LOCK(cs_main);
    pindexLastSeenTip = nullptr;
    nLastSeenTipTime = 0;
}

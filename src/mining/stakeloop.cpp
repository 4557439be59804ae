#include "mining/stakeloop.h"

#include "chain/catchingup.h"
#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "mining/miner.h"
#include "net/chainsend.h"
#include "net/netthreads.h"
#include "platform/threads.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/testnet.h"
#include "util/threads.h"

std::atomic<uint32_t> nMinerSleep{DEFAULT_MINER_SLEEP};

namespace {

std::atomic<MillisecondSleeper> sleeper{nullptr};

} // namespace

void SleepMilliseconds(int64_t nMilliseconds) {
    if (nMilliseconds <= 0) return;
    const MillisecondSleeper pfn = sleeper.load();
    if (pfn != nullptr)
        pfn(nMilliseconds);
    else
        (void)SleepUnlessShutdown(nMilliseconds); // the loop reads the flag itself
}

MillisecondSleeper SetMillisecondSleeper(MillisecondSleeper sleeperIn) { return sleeper.exchange(sleeperIn); }

int ConnectedPeerCount() {
    int n = 0;
    ForEachChainPeer([&n](CChainPeer&) { n++; });
    return n;
}

void StakeMintingLoop(CMinerWallet& wallet) {
    platform::SetCurrentThreadIdlePriority();
    NameCurrentThread("tovalint-miner");
    bool fTryToSync = true;

    while (true) {
        if (fNodeShutdown) return;

        while (wallet.IsLocked()) {
            nLastStakeSearchSpan = 0;
            SleepMilliseconds(STAKE_WAIT_STEP);
            if (fNodeShutdown) return;
        }
        while (ConnectedPeerCount() == 0 || IsCatchingUp()) {
            nLastStakeSearchSpan = 0;
            SleepMilliseconds(STAKE_WAIT_STEP);
            fTryToSync = true;
            if (fNodeShutdown) return;
        }
        if (fTryToSync) {
            int32_t nBest = 0;
            int32_t nPeers = 0;
            {
                LOCK(cs_main);
                nBest = nBestHeight;
                nPeers = PeersChainHeight();
            }
            if ((!fTestNet && ConnectedPeerCount() < STAKE_MIN_PEERS_MAIN) || nBest < nPeers) {
                SleepMilliseconds(STAKE_CATCH_UP_WAIT);
                continue;
            }
        }

        int64_t nFees = 0;
        std::unique_ptr<CBlock> pblock = CreateNewBlock(wallet, true, &nFees);
        if (pblock == nullptr) return;

        if (StakeAndSign(*pblock, wallet, nFees)) {
            platform::SetCurrentThreadNormalPriority();
            CheckStake(*pblock, wallet);
            platform::SetCurrentThreadIdlePriority();
            SleepMilliseconds(STAKE_FOUND_PAUSE);
        } else {
            SleepMilliseconds(nMinerSleep);
        }
        fTryToSync = false;
    }
}

void ThreadStakeMiner(void* pwallet) {
    CMinerWallet& wallet = *static_cast<CMinerWallet*>(pwallet);
    DebugLogPrintf("ThreadStakeMiner started\n");
    std::atomic<int32_t>& nRunning = nThreadsRunning[THREAD_MINER];
    nRunning++;
    try {
        StakeMintingLoop(wallet);
    } catch (const std::exception& e) {
        nRunning--;
        LogExceptionAndRethrow(&e, "ThreadStakeMiner()");
    } catch (...) {
        nRunning--;
        LogExceptionAndRethrow(nullptr, "ThreadStakeMiner()");
    }
    const int nRemaining = --nRunning;
    DebugLogPrintf("ThreadStakeMiner exiting, %d threads remaining\n", nRemaining);
}

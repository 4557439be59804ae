#include "node/nodeshutdown.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/notifications.h"
#include "net/netthreads.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcwalletlock.h"
#include "smsg/smsglifecycle.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/threads.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto WAITER_POLL = std::chrono::milliseconds(500);
constexpr auto WAITER_GRACE = std::chrono::milliseconds(100);
constexpr auto WATCHDOG_START_PAUSE = std::chrono::milliseconds(50);

// Made on first use and kept for the life of the process: callers may arrive while statics are torn down.
std::recursive_mutex& ShutdownDecisionMutex() {
    static std::recursive_mutex* pMutex = new std::recursive_mutex();
    return *pMutex;
}
std::atomic<bool> fShutdownTaken{false};
std::atomic<bool> fShutdownDone{false};
// Set while the network's start-up thread runs, and once it was launched.
std::atomic<bool> fNetworkStarting{false};
std::atomic<bool> fNetworkLaunched{false};
constexpr auto NETWORK_WAIT_STEP = std::chrono::milliseconds(20);

void RunNetworkStart(void*) {
    StartNetwork(nullptr);
    fNetworkStarting = false;
}

// Polls until done() or the network's stop wait has passed.
template <typename Done> void WaitForNetwork(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(STOP_WAIT_SECONDS);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(NETWORK_WAIT_STEP);
}

// One step of the stop. Whatever it throws is reported and the stop goes on: an early failure must not keep
// the wallets and the database environment from being closed.
template <typename Step> void RunShutdownStep(const char* pszPlace, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        LogExceptionAndContinue(&e, pszPlace);
    } catch (...) {
        LogExceptionAndContinue(nullptr, pszPlace);
    }
}

void StopSecureMessagingStep() { (void)StopSecureMessaging(); }

// The network's threads and "peers.dat", then the RPC listener and its connections. A network still being
// started is let finish first, and the threads it started are waited for until they have ended, so that none
// outlives the stop. A network that never started (the stop after a -loadblock import) has not read "peers.dat"
// either: saving its empty address manager would overwrite the file, so it is left alone.
void StopNetworkStep() {
    if (fNetworkLaunched) {
        WaitForNetwork([] { return !fNetworkStarting; });
        (void)StopNode();
        WaitForNetwork([] { return NetThreadsAlive() == 0; });
    }
    StopRpcServer();
}

} // namespace

bool StartNetworkInBackground() {
    fNetworkStarting = true;
    if (StartDetachedThread(RunNetworkStart, nullptr)) {
        fNetworkLaunched = true;
        return true;
    }
    fNetworkStarting = false;
    return false;
}

void UnregisterAndDeleteWallets() {
    SetRpcMainWallet(nullptr);
    if (pwalletMain != nullptr) RemoveWalletListener(pwalletMain);
    if (pStakeWallet != nullptr) RemoveWalletListener(pStakeWallet);
    delete pwalletMain;
    pwalletMain = nullptr;
    delete pStakeWallet;
    pStakeWallet = nullptr;
}

void ShutdownNode() {
    NameCurrentThread("tovalint-shutoff");
    bool fRunIt = false;
    {
        std::unique_lock<std::recursive_mutex> lock(ShutdownDecisionMutex(), std::try_to_lock);
        if (lock.owns_lock()) {
            fRunIt = !fShutdownTaken.exchange(true);
        }
    }
    if (!fRunIt) {
        while (!fShutdownDone)
            std::this_thread::sleep_for(WAITER_POLL);
        std::this_thread::sleep_for(WAITER_GRACE);
        pthread_exit(nullptr);
    }

    SetNodeShutdown();
    RunShutdownStep("ShutdownNode() stopping secure messaging", StopSecureMessagingStep);
    RunShutdownStep("ShutdownNode() raising the update counter", [] {
        LOCK(cs_main);
        nTxUpdateCounter++;
    });
    RunShutdownStep("ShutdownNode() flushing the database environment", [] { dbEnvironment.Flush(false); });
    RunShutdownStep("ShutdownNode() stopping the network", StopNetworkStep);
    RunShutdownStep("ShutdownNode() stopping the wallet lock threads", StopWalletLockThreads);
    RunShutdownStep("ShutdownNode() closing the database environment", [] { dbEnvironment.Flush(true); });
    RunShutdownStep("ShutdownNode() removing the pid file", [] { boost::filesystem::remove(GetPidFilePath()); });
    RunShutdownStep("ShutdownNode() closing the wallets", UnregisterAndDeleteWallets);
    RunShutdownStep("ShutdownNode() releasing the block index", ReleaseBlockIndex);
    RunShutdownStep("ShutdownNode() starting the exit watchdog", [] {
        if (!StartDetachedThread(ExitWatchdog, nullptr)) DebugLogPrintf("ShutdownNode() : no exit watchdog\n");
    });
    std::this_thread::sleep_for(WATCHDOG_START_PAUSE);
    DebugLogPrintf("Tovalint exited\n\n");
    fShutdownDone = true;
}

void ShutdownWatcher(boost::thread_group* pThreadGroup) {
    try {
        while (!fShutdownRequested)
            boost::this_thread::sleep(boost::posix_time::milliseconds(SHUTDOWN_WATCHER_POLL_MS));
        pThreadGroup->interrupt_all();
    } catch (const boost::thread_interrupted&) {
        // The group is being joined: the watcher's work is over.
    }
}

void ExitWatchdog(void*) {
    NameCurrentThread("tovalint-exit");
    std::this_thread::sleep_for(std::chrono::milliseconds(EXIT_WATCHDOG_MS));
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

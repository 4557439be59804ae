/*
 * Starts and stops the node's network threads inside the test process and checks what they log,
 * count and leave behind, along with the bind, sleep and poll calls they rest on. Most tests go
 * through the fixture: Start runs StartNetwork and raises fStarted, and Stop runs only while that
 * flag is up, ending in ResetStoppedNetwork. A test that calls StopNode or StartNetwork itself
 * must therefore keep fStarted in step, and one that never starts the network resets it by hand.
 * The state checked is process-wide, so whatever a test leaves behind would reach the next one.
 */
#include "net/netthreads.h"

#include "networkfixture.h"
#include "util/threads.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using NetThreadsTest = NetworkTest;

bool Contains(const std::string& strText, const std::string& strPart) {
    return strText.find(strPart) != std::string::npos;
}

TEST_F(NetThreadsTest, StartsTheThreadsAndStopsWithEveryThreadEnded) {
    mapOptions["-maxconnections"] = "10";
    Listen();
    Start();
    CThreadSemaphore* sem = semOutbound.load();
    ASSERT_NE(sem, nullptr);
    // Every thread has started its loop once the socket and message loops report a pass.
    EXPECT_TRUE(WaitFor([] { return NetThreadsAlive() == 5; }));
    // Stop waits, within its time limit, until NetThreadsAlive is 0, so the "exited" lines are
    // already written when the log is read next.
    Stop();
    const std::string strLog = dataDir.ReadLog();
    for (const char* pszLine :
         {"Bound to 127.0.0.1:", "DNS seeding disabled\n", "Staking disabled\n", "ThreadSocketHandler started\n",
          "ThreadOpenAddedConnections started\n", "ThreadOpenConnections started\n", "ThreadMessageHandler started\n",
          "StopNode()\n", "ThreadSocketHandler exited\n", "ThreadOpenConnections exited\n",
          "ThreadMessageHandler exited\n", "ThreadOpenAddedConnections exited\n", "ThreadDumpAddress exited\n",
          " addresses to peers.dat  "})
        EXPECT_TRUE(Contains(strLog, pszLine)) << pszLine;
    EXPECT_FALSE(Contains(strLog, "still running"));
    EXPECT_TRUE(std::filesystem::exists(dataDir.Path() / "peers.dat"));
}

TEST_F(NetThreadsTest, StopNodeDeletesThePeersOnceTheThreadsHaveEnded) {
    const unsigned short nPort = Listen();
    Start();
    const int hClient = ConnectClient(nPort);
    ASSERT_GE(hClient, 0);
    // The kernel completes a connect before the listening side accepts it, so the connected client
    // alone does not prove that a peer exists yet.
    ASSERT_TRUE(WaitFor([] { return CountPeers(true) == 1; }));
    // Called directly because the fixture's Stop would also reset the network, and the peer lists
    // could no longer be checked as StopNode left them.
    EXPECT_TRUE(StopNode());
    // Makes the Stop in TearDown return at once; the reset it would have done is the last step of
    // this test.
    fStarted = false;
    EXPECT_EQ(NetThreadsAlive(), 0);
    {
        LOCK(cs_vNodes);
        EXPECT_TRUE(vNodes.empty());
    }
    EXPECT_EQ(PendingDeletionCount(), 0u);
    EXPECT_TRUE(ClientSeesEnd(hClient)); // the deleted peer closed its socket
    close(hClient);
    ResetStoppedNetwork();
}

TEST_F(NetThreadsTest, AThreadThatWakesAsTheWaitEndsIsNotReportedAsStillRunning) {
    // A thread idle when the counters reach 0 raises its counter again as it wakes to see the flag and end. This
    // one does that over and over, so that each stop's wait ends between two of its wake-ups and the counter is
    // up again right after.
    std::atomic<bool> fDone{false};
    std::thread waker([&] {
        while (!fDone) {
            // No network is started in this test, so nothing but this loop moves the slot's
            // counter.
            nThreadsRunning[THREAD_UPNP]++;
            nThreadsRunning[THREAD_UPNP]--;
        }
    });
    constexpr int STOPS = 50;
    for (int i = 0; i < STOPS; i++) {
        EXPECT_TRUE(StopNode());
        ResetStoppedNetwork();
    }
    // Must come before the join, since the waker loops until it sees the flag.
    fDone = true;
    waker.join();
    const std::string strLog = dataDir.ReadLog();
    size_t nStops = 0;
    for (size_t pos = strLog.find("StopNode()\n"); pos != std::string::npos; pos = strLog.find("StopNode()\n", pos + 1))
        nStops++;
    // Shows that each stop reached the log; without it the missing "still running" line could just
    // mean that nothing was logged.
    EXPECT_EQ(nStops, static_cast<size_t>(STOPS));
    EXPECT_FALSE(Contains(strLog, "ThreadMapPort still running\n"));
}

// Refuses every thread, as a system out of resources would.
bool RefusingLauncher(void (*)(void*), void*, std::string& strError) {
    strError = "refused";
    return false;
}
// Kept at file level because the starter is a plain function and cannot capture a local counter.
int nStakeStarts = 0;
bool FailingStakeStarter() {
    nStakeStarts++;
    return false;
}

TEST_F(NetThreadsTest, ThreadsThatCannotStartAreLoggedAndTheRestGoesOn) {
    // Overrides the "0" set by the fixture; otherwise the failing starter would not be reached.
    mapOptions["-staking"] = "1";
    nStakeStarts = 0; // counted per run: a repeated test runs in the same process
    const StakeMinerStarter prevStarter = SetStakeMinerStarter(FailingStakeStarter);
    const ThreadLauncher prevLauncher = SetThreadLauncher(RefusingLauncher);
    StartNetwork(nullptr);
    SetThreadLauncher(prevLauncher);
    SetStakeMinerStarter(prevStarter);
    // StartNetwork was called without the fixture's Start, so the flag is raised here for Stop to
    // do its work.
    fStarted = true;
    EXPECT_EQ(NetThreadsAlive(), 0);
    Stop(); // nothing to wait for
    const std::string strLog = dataDir.ReadLog();
    for (const char* pszLine :
         {"Error: NewThread(ThreadSocketHandler) failed\n", "Error: NewThread(ThreadOpenAddedConnections) failed\n",
          "Error: NewThread(ThreadOpenConnections) failed\n", "Error: NewThread(ThreadMessageHandler) failed\n",
          "Error; NewThread(ThreadDumpAddress) failed\n", "Error: NewThread(ThreadStakeMiner) failed\n"})
        EXPECT_TRUE(Contains(strLog, pszLine)) << pszLine;
    EXPECT_EQ(nStakeStarts, 1);
    EXPECT_FALSE(Contains(strLog, "Staking disabled"));
    EXPECT_FALSE(Contains(strLog, "still running"));
    EXPECT_TRUE(Contains(strLog, "StopNode()\n"));
    EXPECT_TRUE(std::filesystem::exists(dataDir.Path() / "peers.dat")); // saved at once
}

TEST_F(NetThreadsTest, OutboundSemaphoreFollowsMaxConnections) {
    for (const auto& [strMax, nExpected] : std::vector<std::pair<std::string, int>>{{"10", 10}, {"125", 64}}) {
        mapOptions["-maxconnections"] = strMax;
        CreateOutboundSemaphore();
        CThreadSemaphore* sem = semOutbound.load();
        ASSERT_NE(sem, nullptr);
        int nUnits = 0;
        // The bound allows one unit more than MAX_OUTBOUND_CONNECTIONS, so a semaphore that is too
        // large yields a count above the limit, yet the loop still ends.
        while (nUnits <= MAX_OUTBOUND_CONNECTIONS && sem->try_wait())
            nUnits++;
        EXPECT_EQ(nUnits, nExpected) << strMax;
        CreateOutboundSemaphore(); // an existing semaphore stays
        EXPECT_EQ(semOutbound.load(), sem);
        // An existing semaphore is kept, so without this reset the "125" round would go on with
        // the drained one of the "10" round.
        ResetStoppedNetwork();
    }
}

TEST_F(NetThreadsTest, BindFailuresReportTheirTextAndCloseTheSocket) {
    const unsigned short nPort = Listen();
    // The directory iterator holds a descriptor of its own while it counts. It is included in both
    // counts and so cancels out.
    const auto countDescriptors = [] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            (void)entry;
            n++;
        }
        return n;
    };
    const int nBefore = countDescriptors();
    std::string strError;
    EXPECT_FALSE(BindListener(CService("127.0.0.1", nPort), strError));
    EXPECT_EQ(strError, "Unable to bind to 127.0.0.1:" + std::to_string(nPort) +
                            " on this computer. Tovalint is probably already running.");
    EXPECT_FALSE(BindListener(CService("192.0.2.1", nPort), strError)); // not an address of this host
    // A search from position 0 that must return 0 is a prefix test: the system's own error text
    // follows the comma and is left out. On Linux 99 is EADDRNOTAVAIL.
    EXPECT_EQ(strError.rfind("Unable to bind to 192.0.2.1:" + std::to_string(nPort) +
                                 " on this computer (bind returned error 99, ",
                             0),
              0u)
        << strError;
    CNetAddr tor;
    ASSERT_TRUE(tor.SetOverlayName("expyuzz4wqqyqhjn.onion"));
    EXPECT_FALSE(BindListener(CService(tor, 9134), strError));
    EXPECT_EQ(strError, "Error: bind address family for expyuzz4wqqyqhjn.onion:9134 not supported");
    EXPECT_EQ(countDescriptors(), nBefore);
    EXPECT_EQ(vhListenSocket.size(), 1u);
    // fStarted was never raised, so TearDown would not reset the network and the listener would
    // stay for the next test.
    ResetStoppedNetwork();
}

TEST(NetSleepTest, ASleepEndsAtTheShutdown) {
    std::atomic<bool> fWoke{false};
    std::thread sleeper([&] {
        EXPECT_TRUE(SleepUnlessShutdown(3600 * 1000)); // would hang the test if the wake-up were lost
        fWoke = true;
    });
    // May run before or after the sleeper begins to wait; the sleep has to return true in either
    // order.
    SetNodeShutdown();
    sleeper.join();
    EXPECT_TRUE(fWoke);
    EXPECT_TRUE(SleepUnlessShutdown(3600 * 1000)); // with the flag set a sleep returns at once
    fNodeShutdown = false;
    EXPECT_FALSE(SleepUnlessShutdown(0));
}

// An empty handler rather than SIG_IGN: an ignored signal is discarded and would not interrupt
// poll.
void IgnoreSignal(int) {}

TEST(PollSocketsTest, AnInterruptedWaitIsAnEmptyWait) {
    struct sigaction action {};
    struct sigaction saved {};
    action.sa_handler = IgnoreSignal; // without SA_RESTART: poll fails with EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);

    std::mutex m;
    std::condition_variable cv;
    bool fDone = false;
    // nRet and nRevents start at values other than the expected 0, so the checks pass only if the
    // waiter has stored its results.
    int nRet = -2, nError = 0;
    short nRevents = -1;
    std::thread waiter([&] {
        std::vector<pollfd> vFds{{fds[0], POLLIN, 0}};
        int nErr = 0;
        // The limit of 60 s is far above the roughly 10 s of signalling below (1000 rounds of 10
        // ms), so a result of 0 within those rounds comes from the signal and not from a timeout.
        const int n = platform::PollSockets(vFds, 60000, nErr);
        std::lock_guard<std::mutex> lock(m);
        nRet = n;
        nError = nErr;
        nRevents = vFds[0].revents;
        fDone = true;
        cv.notify_all();
    });
    // A signal that arrives before the wait begins only runs the handler; the next one interrupts the wait.
    bool fFinished = false;
    for (int i = 0; i < 1000 && !fFinished; i++) {
        pthread_kill(waiter.native_handle(), SIGUSR1);
        std::unique_lock<std::mutex> lock(m);
        fFinished = cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return fDone; });
    }
    if (!fFinished) { // ends the wait, and the test fails below
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    }
    // After the join the results can be read without the mutex.
    waiter.join();
    EXPECT_TRUE(fFinished);
    EXPECT_EQ(nRet, 0);
    EXPECT_EQ(nError, 0);
    EXPECT_EQ(nRevents, 0);
    close(fds[0]);
    close(fds[1]);
    sigaction(SIGUSR1, &saved, nullptr);
}

} // namespace

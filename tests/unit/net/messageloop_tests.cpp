#include "net/messageloop.h"

#include "net/netwake.h"

#include "networkfixture.h"
#include "util/coreuisignals.h"
#include "util/random.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> nSleeps{0};
std::atomic<int> nStopAfter{0};
// The length of each sleep the loop asked for (the loop and its sleeper run on the test's thread).
std::vector<int64_t> vSleepMs;
void CountingSleeper(int64_t nMilliseconds) {
    vSleepMs.push_back(nMilliseconds);
    if (++nSleeps == nStopAfter) SetNodeShutdown();
}

// Records each visit; the peers named in setRefuse are reported for disconnection.
class CRecordingHandler : public CNetMessageHandler {
public:
    bool ProcessMessages(CNetNode* pnode) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg) {
        mapProcessed[pnode]++;
        return setRefuse.count(pnode) == 0;
    }
    void SendPeerMessages(CNetNode* pnode, bool fTrickle) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vSend) {
        mapSent[pnode]++;
        if (fTrickle) mapTrickle[pnode]++;
        if (nRetryPasses > 0) {
            --nRetryPasses;
            RequestMessageHandlerRetry();
        }
    }
    int nRetryPasses = 0; // the next send passes that ask for a retry, as one that found cs_main taken does
    std::map<CNetNode*, int> mapProcessed, mapSent, mapTrickle;
    std::set<CNetNode*> setRefuse;
};

class MessageLoopTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        nSleeps = 0;
        vSleepMs.clear();
        (void)TakeMessageHandlerRetry();
        pPrevHandler = SetNetMessageHandler(&handler);
        pPrevRandom = SetRandomSource(&random);
        SetNetSleeper(CountingSleeper);
    }
    void TearDown() override {
        SetNetSleeper(nullptr);
        SetRandomSource(pPrevRandom);
        SetNetMessageHandler(pPrevHandler);
        {
            LOCK(cs_vNodes);
            vNodes.clear();
        }
        fNodeShutdown = false;
        fShutdownRequested = false;
        PeerTest::TearDown();
    }
    // Runs the loop on this thread for nPasses passes.
    void RunPasses(int nPasses) {
        fNodeShutdown = false; // the sleeper of an earlier run stopped the node
        nStopAfter = nSleeps + nPasses;
        MessageHandlerLoop();
    }

    CRecordingHandler handler;
    CNetMessageHandler* pPrevHandler = nullptr;
    CSeededRandomSource random{7};
    CRandomSource* pPrevRandom = nullptr;
};

TEST_F(MessageLoopTest, VisitsEachPeerOncePerPassTryingItsLocks) {
    CNetNode a(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1));
    CNetNode flagged(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(2));
    CNetNode busy(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(3));
    CNetNode refused(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(4));
    flagged.fDisconnect = true;
    handler.setRefuse.insert(&refused);
    {
        LOCK(cs_vNodes);
        vNodes = {&a, &flagged, &busy, &refused};
    }

    // Another thread holds busy's receive lock for the whole run, as the socket loop would while it reads.
    std::mutex m;
    std::condition_variable cv;
    bool fHeld = false, fRelease = false;
    std::thread holder([&] {
        LOCK(busy.cs_vRecvMsg);
        std::unique_lock<std::mutex> lock(m);
        fHeld = true;
        cv.notify_all();
        cv.wait(lock, [&] { return fRelease; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return fHeld; });
    }
    constexpr int PASSES = 40;
    RunPasses(PASSES);
    {
        std::lock_guard<std::mutex> lock(m);
        fRelease = true;
    }
    cv.notify_all();
    holder.join();

    EXPECT_EQ(handler.mapProcessed, (std::map<CNetNode*, int>{{&a, PASSES}, {&refused, 1}}));
    EXPECT_EQ(handler.mapSent, (std::map<CNetNode*, int>{{&a, PASSES}, {&busy, PASSES}, {&refused, 1}}));
    EXPECT_TRUE(refused.fDisconnect);
    // One trickle peer per pass, drawn from all four: the flagged one is never visited.
    int nTrickles = 0;
    for (const auto& [pnode, n] : handler.mapTrickle)
        nTrickles += n;
    EXPECT_LE(nTrickles, PASSES);
    EXPECT_GT(handler.mapTrickle[&a], 0);
    EXPECT_GT(handler.mapTrickle[&busy], 0);
    for (CNetNode* pnode : {&a, &flagged, &busy, &refused})
        EXPECT_EQ(pnode->GetRefCount(), 0); // every pass gave its references back
    EXPECT_EQ(nThreadsRunning[THREAD_MESSAGEHANDLER], 0);
}

// A pass that left a peer's step undone because its lock was taken, or whose send pass asked for a retry, is
// followed by the short retry pause: the holder of the lock wakes nobody, and the step would otherwise wait for the
// whole pause. Every other pass sleeps the whole pause (a wake ends it earlier).
TEST_F(MessageLoopTest, APassThatLeftWorkToALockHolderSleepsOnlyTheRetryPause) {
    CNetNode peer(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1));
    {
        LOCK(cs_vNodes);
        vNodes = {&peer};
    }
    RunPasses(2);
    EXPECT_EQ(vSleepMs, (std::vector<int64_t>{MESSAGE_LOOP_PAUSE_MS, MESSAGE_LOOP_PAUSE_MS}));

    // The send pass finds cs_main taken in its first pass only.
    vSleepMs.clear();
    handler.nRetryPasses = 1;
    RunPasses(2);
    EXPECT_EQ(vSleepMs, (std::vector<int64_t>{MESSAGE_LOOP_RETRY_MS, MESSAGE_LOOP_PAUSE_MS}));

    // Another thread holds the peer's receive lock, then its send lock, as the socket loop does while it reads or
    // writes: each pass that skipped the peer's step retries soon.
    for (CRecursiveMutex* pcs : {&peer.cs_vRecvMsg, &peer.cs_vSend}) {
        vSleepMs.clear();
        CLockHolder holder(*pcs);
        RunPasses(2);
        EXPECT_EQ(vSleepMs, (std::vector<int64_t>{MESSAGE_LOOP_RETRY_MS, MESSAGE_LOOP_RETRY_MS}));
    }
    vSleepMs.clear();
    RunPasses(1);
    EXPECT_EQ(vSleepMs, (std::vector<int64_t>{MESSAGE_LOOP_PAUSE_MS}));
    EXPECT_EQ(handler.mapProcessed[&peer], 9 - 2); // nine passes, two while the receive lock was held
    EXPECT_EQ(handler.mapSent[&peer], 9 - 2);
}

TEST_F(MessageLoopTest, APendingShutdownRequestIsPassedOnEveryPass) {
    int nQuits = 0;
    const boost::signals2::scoped_connection conn = coreUiSignals.RequestQuit.connect([&] { nQuits++; });
    fShutdownRequested = true;
    RunPasses(3);
    EXPECT_EQ(nQuits, 3);
    EXPECT_TRUE(fShutdownRequested); // the loop never clears it

    // Already shut down: the loop returns before its first pass.
    nSleeps = 0;
    MessageHandlerLoop();
    EXPECT_EQ(nSleeps, 0);
}

} // namespace

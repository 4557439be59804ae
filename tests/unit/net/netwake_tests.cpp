#include "net/netwake.h"

#include "net/messageloop.h"
#include "net/netthreads.h"
#include "net/peerlist.h"
#include "net/socketloop.h"
#include "peerfixture.h"
#include "util/shutdown.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class NetWakeTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        (void)WaitForMessageHandlerWake(0);
        (void)DrainSocketLoopWake();
    }
    void TearDown() override {
        {
            LOCK(cs_vNodes);
            vNodes.clear();
        }
        SetNetSleeper(nullptr);
        fNodeShutdown = false;
        PeerTest::TearDown();
    }
};

// Notes, as the socket loop shows it each read's new messages under the peer's receive lock, whether the message
// handler had been woken already.
class CWakeAtArrival : public CNetMessageHandler {
public:
    bool ProcessMessages(CNetNode* pnode) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg) {
        (void)pnode;
        return true;
    }
    void SendPeerMessages(CNetNode* pnode, bool) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vSend) { (void)pnode; }
    void MessagesArrived(CNetNode* pnode) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg) {
        (void)pnode;
        nArrivals++;
        if (IsMessageHandlerWakePending()) nWokenUnderLock++;
    }
    int nArrivals = 0;
    int nWokenUnderLock = 0;
};

TEST_F(NetWakeTest, ACompleteMessageWakesTheMessageHandlerOnceTheReceiveLockIsFree) {
    CSocketPair pair;
    CNetNode node(pair.hLocal, RoutablePeerAddress(), "", true);
    CWakeAtArrival recorder;
    CNetMessageHandler* pPrevious = SetNetMessageHandler(&recorder);
    const auto Send = [&](const std::string& strBytes) {
        ASSERT_EQ(write(pair.hRemote, strBytes.data(), strBytes.size()), static_cast<ssize_t>(strBytes.size()));
    };
    const std::string strFrame = MessageFrame("ping", "12345678");
    // A header, then all but the last payload byte: nothing for the handler yet.
    Send(strFrame.substr(0, MESSAGE_HEADER_SIZE));
    ReceiveFromPeer(&node);
    Send(strFrame.substr(MESSAGE_HEADER_SIZE, 7));
    ReceiveFromPeer(&node);
    EXPECT_FALSE(IsMessageHandlerWakePending());
    // The last byte, and two messages more in the same read, one without a payload: the handler is woken once
    // the read is framed and the lock let go, not while the socket loop still holds it, where it would find the
    // lock busy and sleep out its retry pause.
    Send(strFrame.substr(MESSAGE_HEADER_SIZE + 7) + MessageFrame("verack", "") + strFrame);
    ReceiveFromPeer(&node);
    EXPECT_EQ(recorder.nArrivals, 3);
    EXPECT_EQ(recorder.nWokenUnderLock, 0);
    EXPECT_TRUE(IsMessageHandlerWakePending());
    {
        LOCK(node.cs_vRecvMsg);
        EXPECT_EQ(node.vRecvMsg.size(), 3u);
    }
    // The wake is kept for the handler's next sleep, which it ends at once, and is used up there.
    EXPECT_TRUE(WaitForMessageHandlerWake(3600 * 1000));
    EXPECT_FALSE(WaitForMessageHandlerWake(0));
    // A read that completes nothing wakes nobody.
    Send(strFrame.substr(0, 5));
    ReceiveFromPeer(&node);
    EXPECT_FALSE(IsMessageHandlerWakePending());
    (void)SetNetMessageHandler(pPrevious);
}

TEST_F(NetWakeTest, WorkForTheSendPassWakesTheMessageHandler) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
    const CInv inv(MSG_TX, uint256(7));
    struct Case {
        const char* pszWhat;
        std::function<void()> queue;
        bool fWakes;
    };
    const Case cases[] = {
        {"inventory", [&] { node.QueueInventory(inv); }, true},
        {"inventory the peer has",
         [&] {
             node.NoteInventoryKnown(inv);
             node.QueueInventory(inv);
         },
         false},
        {"a request",
         [&] {
             LOCK(cs_main);
             node.RequestInventory(CInv(MSG_BLOCK, uint256(9)));
         },
         true},
        {"an address", [&] { node.QueueAddress(CPeerAddress(CService("198.51.100.9", 9134))); }, true},
        {"an unusable address", [&] { node.QueueAddress(CPeerAddress(CService("0.0.0.0", 9134))); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        c.queue();
        EXPECT_EQ(WaitForMessageHandlerWake(0), c.fWakes);
    }
}

short PolledFor(const std::vector<pollfd>& vFds, int fd) {
    const auto it = std::find_if(vFds.begin(), vFds.end(), [fd](const pollfd& p) { return p.fd == fd; });
    return it == vFds.end() ? -1 : it->events;
}

void StopAfterOnePass(int64_t) { SetNodeShutdown(); }

TEST_F(NetWakeTest, APeerWhoseReceiveLockIsBusyIsLeftOutOfThePollUntilTheHandlerLetsGo) {
    CSocketPair pair;
    CNetNode node(pair.hLocal, RoutablePeerAddress(), "", true);
    {
        LOCK(cs_vNodes);
        vNodes = {&node};
    }
    // Bytes wait on the socket: polled for reading, it would report them at once, pass after pass.
    ASSERT_EQ(write(pair.hRemote, "x", 1), 1);
    EXPECT_EQ(PolledFor(SocketLoopPollSet(), pair.hLocal), POLLIN);
    EXPECT_EQ(PolledFor(SocketLoopPollSet(), SocketLoopWakeHandle()), POLLIN);
    EXPECT_FALSE(node.fReceiveDeferred);

    CLockHolder holder(node.cs_vRecvMsg);
    EXPECT_EQ(PolledFor(SocketLoopPollSet(), pair.hLocal), -1);
    EXPECT_TRUE(node.fReceiveDeferred);
    EXPECT_FALSE(DrainSocketLoopWake());
    holder.Release();

    // A message handler pass over the peer lets go of the lock and wakes the socket loop, once.
    SetNetSleeper(StopAfterOnePass);
    MessageHandlerLoop();
    EXPECT_FALSE(node.fReceiveDeferred);
    EXPECT_TRUE(DrainSocketLoopWake());
    EXPECT_FALSE(DrainSocketLoopWake());
    EXPECT_EQ(PolledFor(SocketLoopPollSet(), pair.hLocal), POLLIN);
    fNodeShutdown = false;
    MessageHandlerLoop();
    EXPECT_FALSE(DrainSocketLoopWake());
}

TEST_F(NetWakeTest, APeerWhoseSendLockIsBusyIsStillPolledForReading) {
    CSocketPair pair;
    CNetNode node(pair.hLocal, RoutablePeerAddress(), "", true);
    {
        LOCK(cs_vNodes);
        vNodes = {&node};
    }
    // The message handler pushing an answer to this peer: what the peer sends meanwhile must end the poll, not
    // wait for its time limit.
    CLockHolder holder(node.cs_vSend);
    EXPECT_EQ(PolledFor(SocketLoopPollSet(), pair.hLocal), POLLIN);
    EXPECT_FALSE(node.fReceiveDeferred);
    holder.Release();
    // Both locks busy: left out until the receive lock's holder lets go, as above.
    CLockHolder sendHolder(node.cs_vSend);
    CLockHolder receiveHolder(node.cs_vRecvMsg);
    EXPECT_EQ(PolledFor(SocketLoopPollSet(), pair.hLocal), -1);
    EXPECT_TRUE(node.fReceiveDeferred);
}

TEST_F(NetWakeTest, AMessageLeftQueuedWakesTheSocketLoopToWatchForWriting) {
    CSocketPair pair;
    pair.ShrinkBuffers(4096);
    CNetNode node(pair.hLocal, RoutablePeerAddress(), "", true);
    {
        LOCK(cs_vNodes);
        vNodes = {&node};
    }
    // Written at once in full: nothing is left for the socket loop.
    node.QueueMessage("ping", uint64_t{1});
    EXPECT_FALSE(DrainSocketLoopWake());
    // Larger than the socket takes: the rest waits, and the socket loop is told to watch for writing.
    node.QueueMessage("block", std::vector<unsigned char>(1 << 20, 'b'));
    EXPECT_TRUE(DrainSocketLoopWake());
    EXPECT_EQ(PolledFor(SocketLoopPollSet(), pair.hLocal), POLLOUT);
}

} // namespace

/*
 * Builds CNetNode objects directly, either without a socket or on one end of a CSocketPair, and
 * checks their starting values, reference count, statistics and above all the life of their
 * socket. Disconnect flags the peer and shuts the connection down but leaves the descriptor open;
 * only the destructor gives the number back, together with the outbound slot. The tests follow
 * that split from a plain disconnect, through one made while the receive queue is locked, to one
 * that lands in the middle of a write. LoggedText captures what a call logs, so a repeated or
 * unwanted line shows up.
 */
#include "net/node.h"

#include "net/sendqueue.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "util/options.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using NodeTest = PeerTest;

TEST_F(NodeTest, InitialValues) {
    // Has to be set before the node is built: the 7 comes back below as the capacity of
    // setInventoryKnown.
    mapOptions["-maxsendbuffer"] = "7";
    const CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(9999));
    // With no name given, the peer is called by its address and port; the second node below shows
    // that a given name takes their place.
    EXPECT_EQ(node.addrName, "198.51.100.7:9999");
    EXPECT_EQ(node.hSocket, platform::INVALID_SOCKET_HANDLE);
    EXPECT_FALSE(node.IsSocketOpen());
    EXPECT_EQ(node.nServices, 0u);
    EXPECT_EQ(node.nSendSize, 0u);
    EXPECT_EQ(node.nTimeConnected, PEER_TEST_TIME);
    EXPECT_EQ(node.nLastSend, 0);
    EXPECT_EQ(node.nLastRecv, 0);
    EXPECT_EQ(node.nSendBytes, 0u);
    EXPECT_EQ(node.nRecvBytes, 0u);
    EXPECT_EQ(node.nVersion, 0);
    EXPECT_EQ(node.nStartHeight, -1);
    EXPECT_EQ(node.hashKnownCheckpoint, uint256());
    // Construction takes no reference; whoever keeps the pointer has to call AddRef.
    EXPECT_EQ(node.GetRefCount(), 0);
    EXPECT_EQ(node.nMisbehavior, 0);
    EXPECT_FALSE(node.fInbound || node.fOneShot || node.fClient || node.fNetworkNode || node.fSuccessfullyConnected ||
                 node.fDisconnect || node.fGetAddr || node.fPingQueued);
    EXPECT_FALSE(node.grantOutbound);
    EXPECT_EQ(node.pindexLastGetBlocksBegin, nullptr);
    EXPECT_EQ(node.addrLocal, CService());
    EXPECT_EQ(node.nPingNonceSent, 0u);
    EXPECT_EQ(node.nPingUsecStart, 0);
    EXPECT_EQ(node.nPingUsecTime, 0);
    EXPECT_EQ(node.smsgData.nLastSeen, 0);
    EXPECT_FALSE(node.smsgData.fEnabled);
    EXPECT_EQ(node.setInventoryKnown.GetCapacity(), 7u);
    EXPECT_EQ(node.setAddrKnown.GetCapacity(), MAX_ADDR_KNOWN);
    EXPECT_EQ(node.ssSend.GetVersion(), INIT_PROTO_VERSION);
    EXPECT_EQ(node.ssSend.GetKind(), STREAM_NETWORK);
    EXPECT_TRUE(node.ssSend.empty());

    const CNetNode named(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "seed.example:9134", true);
    EXPECT_EQ(named.addrName, "seed.example:9134");
    EXPECT_TRUE(named.fInbound);
}

// The option counts thousands of bytes and the product is kept modulo 2^32, so 4294968000 -
// 4294967296 leaves 704.
TEST_F(NodeTest, SendBufferSizeWrapsIn32Bits) {
    EXPECT_EQ(SendBufferSize(), 1000000u);
    mapOptions["-maxsendbuffer"] = "4294968"; // × 1000 is 2^32 + 704
    EXPECT_EQ(SendBufferSize(), 704u);
}

TEST_F(NodeTest, ReferenceCount) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    EXPECT_EQ(node.AddRef(), &node);
    node.AddRef();
    EXPECT_EQ(node.GetRefCount(), 2);
    node.Release();
    node.Release();
    EXPECT_EQ(node.GetRefCount(), 0);
    // The count must not fall below zero. The death test runs the call in a child process, so the
    // node here still has a count of 0 when it is destroyed.
    EXPECT_DEATH(node.Release(), "nRefCount >= 0");
}

TEST_F(NodeTest, PingFiguresInTheStatistics) {
    struct Case {
        uint64_t nNonce;
        int64_t nStart;
        int64_t nTime;
        double dPingTime;
        double dPingWait;
    };
    // The pinned clock in microseconds, the unit of nPingUsecStart and nPingUsecTime; the
    // statistics report seconds.
    const int64_t nNow = PEER_TEST_TIME * 1000000;
    // A wait is reported only when both a nonce and a start time are set: in the last case 1500000
    // microseconds have passed since the start, giving 1.5. The second case has a start time but
    // no nonce and gives 0, while its measured 250000 still shows as 0.25.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0, nNow - 3000000, 250000, 0.25, 0}, // no ping outstanding, an earlier one measured
        {7, 0, 250000, 0.25, 0},              // a nonce without a start time waits for nothing
        {7, nNow - 1500000, 0, 0, 1.5},
    };
    for (const Case& c : cases) {
        CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
        node.nPingNonceSent = c.nNonce;
        node.nPingUsecStart = c.nStart;
        node.nPingUsecTime = c.nTime;
        // The values from here on all differ from one another, so a figure copied into the wrong
        // field is noticed.
        node.nServices = 1;
        node.nVersion = 60013;
        node.strSubVer = "/Tovalint:2.1.0.2/";
        node.nStartHeight = 1234;
        node.nMisbehavior = 5;
        node.nSendBytes = 11;
        node.nRecvBytes = 22;
        node.nLastSend = 33;
        node.nLastRecv = 44;
        CPeerStats stats;
        node.CopyPeerStats(stats);
        EXPECT_DOUBLE_EQ(stats.dPingTime, c.dPingTime);
        EXPECT_DOUBLE_EQ(stats.dPingWait, c.dPingWait);
        EXPECT_EQ(stats.addrName, "198.51.100.7:9134");
        EXPECT_EQ(stats.strSubVer, "/Tovalint:2.1.0.2/");
        EXPECT_TRUE(stats.nServices == 1 && stats.nVersion == 60013 && stats.fInbound &&
                    stats.nStartingHeight == 1234 && stats.nMisbehavior == 5 && stats.nSendBytes == 11 &&
                    stats.nRecvBytes == 22 && stats.nLastSend == 33 && stats.nLastRecv == 44 &&
                    stats.nTimeConnected == PEER_TEST_TIME);
    }
}

TEST_F(NodeTest, DisconnectShutsTheConnectionOnceAndKeepsTheDescriptor) {
    CSocketPair sockets;
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    EXPECT_TRUE(node.IsSocketOpen());
    std::string strLog = LoggedText([&] { node.Disconnect(); });
    EXPECT_EQ(strLog, "disconnecting node 198.51.100.7:9134\n");
    EXPECT_TRUE(node.fDisconnect);
    EXPECT_FALSE(node.IsSocketOpen());
    // The other end sees the close although the descriptor is still open here, since a shutdown
    // acts on the connection and not on the number.
    EXPECT_TRUE(sockets.RemoteSeesEnd());
    // The number stays the peer's: no new socket can be given it while threads may still hold it.
    EXPECT_EQ(node.hSocket, sockets.hLocal);
    EXPECT_TRUE(IsOpenDescriptor(sockets.hLocal));
    strLog = LoggedText([&] {
        node.Disconnect();
        node.CloseAndDisconnect();
    });
    EXPECT_EQ(strLog, "");

    // A peer without a socket is only flagged.
    CNetNode none(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    EXPECT_EQ(LoggedText([&] { none.Disconnect(); }), "");
    EXPECT_TRUE(none.fDisconnect);
}

// Disconnect may be called while some thread walks the receive queue, so it neither waits for
// cs_vRecvMsg nor clears the queue under its holder. Of the two messages fed in, none is left when
// the lock is free, and both are left when it is held, even by the calling thread itself.
TEST_F(NodeTest, DisconnectEmptiesTheReceiveQueueOnlyWhenNobodyHoldsIt) {
    enum Holder { NOBODY, OTHER_THREAD, THIS_THREAD };
    for (Holder holder : {NOBODY, OTHER_THREAD, THIS_THREAD}) {
        SCOPED_TRACE(holder);
        CSocketPair sockets;
        CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
        ASSERT_TRUE(Feed(node, MessageFrame("ping", "12345678") + MessageFrame("pong", "1234")));

        std::mutex m;
        std::condition_variable cv;
        bool fHeld = false;
        bool fRelease = false;
        std::thread other;
        if (holder == OTHER_THREAD) {
            other = std::thread([&] {
                LOCK(node.cs_vRecvMsg);
                std::unique_lock<std::mutex> lock(m);
                fHeld = true;
                cv.notify_all();
                // The wait lets go of m only; cs_vRecvMsg stays locked until fRelease is set.
                cv.wait(lock, [&] { return fRelease; });
            });
            std::unique_lock<std::mutex> lock(m);
            // Without this wait Disconnect could run before the other thread has the lock, and the
            // case would turn into NOBODY.
            cv.wait(lock, [&] { return fHeld; });
        }
        {
            // A message handler that drops its peer while the message loop walks the queue.
            std::unique_ptr<CScopedMutexLock> lockHere;
            // Held through a pointer because a lock declared inside the if would end with it; this
            // one lasts until the enclosing block closes, after Disconnect.
            if (holder == THIS_THREAD)
                lockHere = std::make_unique<CScopedMutexLock>(node.cs_vRecvMsg, "cs_vRecvMsg", __FILE__, __LINE__);
            LoggedText([&] { node.Disconnect(); });
        }
        if (other.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m);
                fRelease = true;
            }
            cv.notify_all();
            // The other thread has to be gone before the lock below is taken for the final count.
            other.join();
        }
        LOCK(node.cs_vRecvMsg);
        EXPECT_EQ(node.vRecvMsg.size(), holder == NOBODY ? 0u : 2u);
    }
}

TEST_F(NodeTest, DeletionReleasesTheDescriptorAndTheOutboundSlot) {
    // Declared before the peer so that it outlives it: the peer's destructor hands its slot back
    // to this semaphore.
    CThreadSemaphore sem(1);
    CSocketPair sockets;
    auto pnode = std::make_unique<CNetNode>(sockets.hLocal, RoutablePeerAddress());
    CThreadSemaphoreSlot grant(sem);
    ASSERT_TRUE(grant);
    grant.MoveTo(pnode->grantOutbound);
    // The single unit now belongs to the peer, so moving the grant has not released it.
    EXPECT_FALSE(sem.try_wait());
    LoggedText([&] { pnode->Disconnect(); });
    EXPECT_TRUE(IsOpenDescriptor(sockets.hLocal));
    pnode.reset();
    EXPECT_FALSE(IsOpenDescriptor(sockets.hLocal));
    EXPECT_TRUE(sem.try_wait());
}

// The write of a flush, with another thread disconnecting the peer and opening a socket between the flush's
// check of the socket and its send: the moment at which a descriptor closed by Disconnect would have been handed
// to the new socket and the queued bytes sent there.
struct CInterleavedDisconnect {
    CNetNode* pnode = nullptr;
    int hNewLocal = -1;
    int hNewRemote = -1;
    int nWrites = 0;
};
// The writer is a plain function without captures and finds its test through this pointer. It is
// set only around the one QueueMessage call, and the writer uses it unchecked.
CInterleavedDisconnect* pInterleaved = nullptr;

ssize_t DisconnectingWriter(platform::SocketHandle hSocket, const char* pch, size_t nLen, int& nError) {
    // Only the first write is interleaved; a later one would go straight to the socket.
    if (pInterleaved->nWrites++ == 0) {
        std::thread other([] {
            // Disconnect comes before the new pair is made because the system hands out the lowest
            // free descriptor: a number closed here would be taken up by the pair.
            pInterleaved->pnode->Disconnect();
            int fds[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
                pInterleaved->hNewLocal = fds[0];
                pInterleaved->hNewRemote = fds[1];
                EXPECT_TRUE(platform::SetSocketBlocking(fds[1], false));
            }
        });
        // Joining before the send fixes the order, so the test does not depend on timing.
        other.join();
    }
    // Sends to the number the flush picked before the disconnect, which is what makes a reused
    // descriptor visible.
    return platform::SendSomeBytes(hSocket, pch, nLen, nError);
}

TEST_F(NodeTest, APeerDisconnectedDuringAFlushNeverWritesIntoAReusedDescriptor) {
    CSocketPair sockets;
    auto pnode = std::make_unique<CNetNode>(sockets.hLocal, RoutablePeerAddress(), "", true);
    CInterleavedDisconnect interleaved;
    interleaved.pnode = pnode.get();
    pInterleaved = &interleaved;
    PeerSocketWriter prev = SetPeerSocketWriter(DisconnectingWriter);
    const std::string strLog = LoggedText([&] { pnode->QueueMessage("ping", uint64_t{0x4141414141414141}); });
    SetPeerSocketWriter(prev);
    pInterleaved = nullptr;

    // A single call also shows that the flush does not try again after the failed send.
    ASSERT_EQ(interleaved.nWrites, 1);
    ASSERT_GE(interleaved.hNewLocal, 0);
    EXPECT_NE(interleaved.hNewLocal, sockets.hLocal);
    EXPECT_NE(interleaved.hNewRemote, sockets.hLocal);
    char buf[64];
    // A result of -1 with EAGAIN means open but empty; a closed connection would give 0 and stray
    // bytes a positive count.
    EXPECT_EQ(recv(interleaved.hNewRemote, buf, sizeof(buf), MSG_DONTWAIT), -1); // nothing arrived there
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(sockets.ReadAvailable(), "");
    EXPECT_TRUE(sockets.RemoteSeesEnd());
    // The failed write on the socket shut down under it is no send error of the connection.
    EXPECT_EQ(strLog, "disconnecting node 198.51.100.7:9134\n");
    EXPECT_TRUE(pnode->fDisconnect);
    {
        LOCK(pnode->cs_vSend);
        // The unsent message stays queued, and nSendBytes counts only what the socket took.
        EXPECT_EQ(pnode->vSendQueue.size(), 1u);
        EXPECT_EQ(pnode->nSendBytes, 0u);
    }
    pnode.reset();
    EXPECT_FALSE(IsOpenDescriptor(sockets.hLocal));
    // No peer owns the new pair, so the test closes both ends itself.
    close(interleaved.hNewLocal);
    close(interleaved.hNewRemote);
}

} // namespace

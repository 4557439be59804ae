/*
 * Runs the network threads against loopback clients, socket pairs and a second node in a child
 * process, and checks which peers are accepted, served, dropped and deleted. Options, bans and
 * hand-listed peers are set before Start, because from then on the threads work on the same peer
 * list. Results are awaited with a time limit, and vNodes is read under cs_vNodes. The debug log
 * is a second witness: its lines tell why a peer went.
 */
#include "net/socketloop.h"

#include "net/bans.h"
#include "net/outbound.h"
#include "networkfixture.h"
#include "util/coreuisignals.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

using SocketLoopTest = NetworkTest;

bool Contains(const std::string& strText, const std::string& strPart) {
    return strText.find(strPart) != std::string::npos;
}

size_t Occurrences(const std::string& strText, const std::string& strPart) {
    size_t n = 0;
    for (size_t pos = strText.find(strPart); pos != std::string::npos; pos = strText.find(strPart, pos + 1))
        n++;
    return n;
}

// One poll and one read: a timeout, an error, a closed pipe or fewer than nLen bytes at once all
// give false. Both processes keep copies of the write ends, so a child that dies without a word
// shows as a timeout and not as end of file.
bool ReadPipe(int fd, void* p, size_t nLen, int nTimeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, nTimeoutMs) != 1) return false;
    return read(fd, p, nLen) == static_cast<ssize_t>(nLen);
}

// The other network runs in a child process, which has the process-wide state of a node to itself: it listens,
// answers the handshake and the pings, and stops when the parent says so. It reports through the pipe whether
// it saw a ping and a pong and stopped without a thread left running.
[[noreturn]] void RunOtherNetwork(CTestMessageHandler& handler, const std::filesystem::path& dir, int fdToParent,
                                  int fdFromParent) {
    std::filesystem::create_directories(dir);
    mapOptions["-datadir"] = dir.string();
    CTempDataDir::Reset();
    const unsigned short nPort = ListenOnLoopback();
    // The parent waits for this port before it starts its own node, so the child must be listening
    // by now. _exit skips the exit handlers and static destructors the child copied from the
    // parent's test run.
    if (write(fdToParent, &nPort, sizeof(nPort)) != sizeof(nPort)) _exit(2);
    StartNetwork(nullptr);
    bool fOk = WaitForNetLoops([&] { return handler.nPings >= 1 && handler.nPongs >= 1; }, NETWORK_WAIT_MS);
    char c;
    // The byte from the parent means it has seen its own pings; stopping earlier could close the
    // connection under it. The call stands left of && here and below so that it runs even after a
    // failure, and the node is still stopped and reported on.
    fOk = ReadPipe(fdFromParent, &c, 1, 2 * NETWORK_WAIT_MS) && fOk;
    fOk = StopNode() && fOk;
    fOk = WaitForNetLoops([] { return NetThreadsAlive() == 0; }, NETWORK_WAIT_MS) && fOk;
    std::ifstream in(dir / "debug.log");
    const std::string strLog((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fOk = fOk && Contains(strLog, "accepted connection 127.0.0.1:") && !Contains(strLog, "still running");
    // The parent sees only the verdict; what led to it goes to the shared standard error.
    if (!fOk)
        fprintf(stderr, "other network: %d pings, %d pongs, %d threads alive; its log:\n%s\n", handler.nPings.load(),
                handler.nPongs.load(), NetThreadsAlive(), strLog.c_str());
    const char cResult = fOk ? 'y' : 'n';
    if (write(fdToParent, &cResult, 1) != 1) _exit(2);
    _exit(0);
}

using TwoNetworksTest = NetworkTest;

TEST_F(TwoNetworksTest, ShakeHandsExchangePingsAndStop) {
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(pipe2(toParent, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    // Forks before this process listens or starts its node, because a fork copies only the calling
    // thread: a node already running would leave the child with its state but without its threads.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) RunOtherNetwork(handler, dataDir.Path() / "other", toParent[1], toChild[0]);

    unsigned short nOtherPort = 0;
    ASSERT_TRUE(ReadPipe(toParent[0], &nOtherPort, sizeof(nOtherPort), NETWORK_WAIT_MS));
    const std::string strOther = "127.0.0.1:" + std::to_string(nOtherPort);
    mapOptions["-connect"] = strOther;
    mapMultiOptions["-connect"] = {strOther};
    const unsigned short nOwnPort = Listen();
    EXPECT_NE(nOwnPort, nOtherPort);
    Start();
    EXPECT_TRUE(WaitFor([&] { return handler.nPings >= 1 && handler.nPongs >= 1; }));
    {
        LOCK(cs_vNodes);
        ASSERT_EQ(vNodes.size(), 1u);
        EXPECT_EQ(vNodes[0]->addrName, strOther);
        EXPECT_FALSE(vNodes[0]->fInbound);
        EXPECT_TRUE(vNodes[0]->fNetworkNode);
        EXPECT_TRUE(vNodes[0]->fSuccessfullyConnected);
    }
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    char cResult = 0;
    const bool fReported = ReadPipe(toParent[0], &cResult, 1, 3 * NETWORK_WAIT_MS);
    // Without the kill, waitpid below could block for good on a child that hangs.
    if (!fReported) kill(pid, SIGKILL);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    EXPECT_TRUE(fReported);
    EXPECT_EQ(cResult, 'y');
    // A child that reports 'n' still exits with 0, so the status adds something else: 2 for a
    // failed write, or death by a signal.
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
    Stop();
    EXPECT_FALSE(Contains(dataDir.ReadLog(), "still running"));
}

// With -maxconnections at 125 the node keeps 61 inbound peers; the 62nd connection is closed
// without a log line and without costing an earlier peer its place.
TEST_F(SocketLoopTest, TheSixtySecondInboundConnectionIsTheLast) {
    mapOptions["-maxconnections"] = "125";
    std::atomic<int> nSignalled{-1};
    const boost::signals2::scoped_connection conn =
        coreUiSignals.NotifyConnectionCount.connect([&](int n) { nSignalled = n; });
    const unsigned short nPort = Listen();
    Start();
    std::vector<int> vClients;
    for (int i = 0; i < 61; i++) {
        vClients.push_back(ConnectClient(nPort));
        ASSERT_GE(vClients.back(), 0);
    }
    EXPECT_TRUE(WaitFor([] { return CountPeers(true) == 61; }));
    EXPECT_TRUE(WaitFor([&] { return nSignalled == 61; }));
    {
        // Accepted sockets are non-blocking and not inherited by the commands the node runs.
        LOCK(cs_vNodes);
        for (const CNetNode* pnode : vNodes) {
            EXPECT_TRUE(fcntl(pnode->hSocket, F_GETFD) & FD_CLOEXEC);
            EXPECT_TRUE(fcntl(pnode->hSocket, F_GETFL) & O_NONBLOCK);
        }
        EXPECT_TRUE(fcntl(vhListenSocket.back(), F_GETFD) & FD_CLOEXEC);
    }
    const size_t nLogBefore = dataDir.ReadLog().size();
    const int hRefused = ConnectClient(nPort);
    ASSERT_GE(hRefused, 0);
    // The refused client still sees its connect succeed, as the kernel completes it before the
    // node accepts; the refusal shows as the end of the stream.
    EXPECT_TRUE(ClientSeesEnd(hRefused));
    EXPECT_EQ(CountPeers(true), 61);
    EXPECT_EQ(Occurrences(dataDir.ReadLog(nLogBefore), "connection"), 0u); // refused without a line
    for (int h : vClients)
        EXPECT_FALSE(ClientSeesEnd(h, 0));
    close(hRefused);
    for (int h : vClients)
        close(h);
    EXPECT_EQ(Occurrences(dataDir.ReadLog(), "accepted connection 127.0.0.1:"), 61u);
}

TEST_F(SocketLoopTest, SilentPeersAreDroppedAfterSixtySeconds) {
    const unsigned short nPort = Listen();
    const int hListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(hListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(hListen, 4), 0);
    Start();

    // Inbound: nothing either way. Outbound: our version message went out.
    const int hClient = ConnectClient(nPort);
    ASSERT_GE(hClient, 0);
    EXPECT_TRUE(WaitFor([] { return CountPeers(true) == 1; }));
    // By name: the inbound peer has the same address bytes, which an address connection would refuse.
    const std::string strDest = "127.0.0.1:" + std::to_string(BoundPort(hListen));
    ASSERT_TRUE(OpenOutboundConnection(CPeerAddress(), nullptr, strDest.c_str(), false));
    // The kernel completed the connect from the listen backlog, so the outbound call could return
    // before this accept and no second thread is needed.
    const int hAccepted = accept(hListen, nullptr, nullptr);
    ASSERT_GE(hAccepted, 0);
    // The version message must be out before time moves; otherwise the outbound peer would be
    // logged as 0 0 like the inbound one.
    EXPECT_TRUE(WaitFor([] {
        LOCK(cs_vNodes);
        for (const CNetNode* pnode : vNodes)
            if (!pnode->fInbound) return pnode->nLastSend != 0;
        return false;
    }));

    SetMockTime(PEER_TEST_TIME + 60);
    SetMockTime(PEER_TEST_TIME + 61);
    EXPECT_TRUE(WaitFor([] { return CountPeers(true) + CountPeers(false) == 0 && PendingDeletionCount() == 0; }));
    EXPECT_TRUE(ClientSeesEnd(hClient));
    EXPECT_TRUE(ClientSeesEnd(hAccepted));
    const std::string strLog = dataDir.ReadLog();
    // The two figures say whether anything was received and sent: 0 0 for the inbound peer, 0 1
    // for the outbound one that was sent our version message.
    EXPECT_EQ(Occurrences(strLog, "socket no message in first 60 seconds, 0 0\n"), 1u);
    EXPECT_EQ(Occurrences(strLog, "socket no message in first 60 seconds, 0 1\n"), 1u);
    for (int h : {hClient, hAccepted, hListen})
        close(h);
}

TEST_F(SocketLoopTest, EachMessageIsShownToTheHandlerAsItArrives) {
    const unsigned short nPort = Listen();
    Start();
    const int hClient = ConnectClient(nPort);
    ASSERT_GE(hClient, 0);
    // Two pings in one write, then a third in two writes: three arrivals, each seen once, none before it is whole.
    const std::string strPing = MessageFrame("ping", std::string(8, '\x05'));
    // A frame is 24 header bytes and 8 of payload, so this write is 32 + 32 + 10 = 74 bytes and
    // cuts the third ping inside its header.
    const std::string strTwo = strPing + strPing + strPing.substr(0, 10);
    ASSERT_EQ(send(hClient, strTwo.data(), strTwo.size(), 0), static_cast<ssize_t>(strTwo.size()));
    EXPECT_TRUE(WaitFor([&] { return handler.nArrived == 2; }));
    const std::string strRest = strPing.substr(10);
    ASSERT_EQ(send(hClient, strRest.data(), strRest.size(), 0), static_cast<ssize_t>(strRest.size()));
    EXPECT_TRUE(WaitFor([&] { return handler.nPings == 3; }));
    EXPECT_EQ(handler.nArrived, 3);
    Stop();
    close(hClient);
}

TEST_F(SocketLoopTest, StopsWhileAPeerIsMidMessage) {
    const unsigned short nPort = Listen();
    Start();
    const int hClient = ConnectClient(nPort);
    ASSERT_GE(hClient, 0);
    const std::string strPart = HeaderAnnouncing(1000) + std::string(10, 'x');
    ASSERT_EQ(send(hClient, strPart.data(), strPart.size(), 0), static_cast<ssize_t>(strPart.size()));
    EXPECT_TRUE(WaitFor([] {
        LOCK(cs_vNodes);
        if (vNodes.empty()) return false;
        // Only tries the lock, so the test doesn't wait for the receive lock while holding
        // cs_vNodes; a failed try counts as not yet and WaitFor asks again.
        TRY_LOCK(vNodes[0]->cs_vRecvMsg, lockRecv);
        if (!lockRecv) return false;
        AssertLockHeld(vNodes[0]->cs_vRecvMsg);
        return vNodes[0]->vRecvMsg.size() == 1 && vNodes[0]->vRecvMsg[0].nDataPos == 10;
    }));
    Stop();
    EXPECT_FALSE(Contains(dataDir.ReadLog(), "still running"));
    close(hClient);
}

// select can't take descriptors from FD_SETSIZE up, 1024 on Linux. The test fills the lower
// numbers with open files so that the listening socket, the client and the accepted peer all land
// above, then expects a ping to be answered as usual.
TEST_F(SocketLoopTest, ServesAPeerWhoseDescriptorIsAboveTheSelectLimit) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    if (limit.rlim_cur < 1400) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1400);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    if (limit.rlim_cur < 1400) GTEST_SKIP() << "the descriptor limit is " << limit.rlim_cur;
    // open returns the lowest free number, so once it hands out 1100 or more, the lower ones are
    // taken and later sockets come out above them. A limit of 1400 leaves about 300 for the node.
    std::vector<int> vFiller;
    while (vFiller.empty() || vFiller.back() < 1100) {
        vFiller.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_GE(vFiller.back(), 0);
    }

    const unsigned short nPort = Listen();
    ASSERT_GE(vhListenSocket.back(), 1024);
    Start();
    const int hClient = ConnectClient(nPort);
    ASSERT_GE(hClient, 1024);
    const std::string strPing = MessageFrame("ping", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    ASSERT_EQ(send(hClient, strPing.data(), strPing.size(), 0), static_cast<ssize_t>(strPing.size()));
    char reply[MESSAGE_HEADER_SIZE + 8];
    ASSERT_EQ(platform::ReceiveAllWithin(hClient, reply, sizeof(reply), NETWORK_WAIT_MS),
              platform::SocketTransfer::DONE);
    EXPECT_EQ(std::string(reply, sizeof(reply)),
              MessageFrame("pong", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)));
    {
        LOCK(cs_vNodes);
        ASSERT_EQ(vNodes.size(), 1u);
        EXPECT_GE(vNodes[0]->hSocket, 1024);
    }
    Stop();
    close(hClient);
    for (int fd : vFiller)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

// Lists a peer on the local end of a socket pair as the accept step would.
CNetNode* ListInboundPeer(CSocketPair& sockets, unsigned short nPort) {
    CNetNode* pnode = new CNetNode(sockets.hLocal, RoutablePeerAddress(nPort), "", true);
    // This reference stands for the place in the list, and the loop gives it up when it drops the
    // peer. It is taken before the peer is listed, so a running loop can't find it unreferenced.
    pnode->AddRef();
    LOCK(cs_vNodes);
    vNodes.push_back(pnode);
    return pnode;
}

bool PeerListed(unsigned short nPort) {
    LOCK(cs_vNodes);
    for (const CNetNode* pnode : vNodes)
        if (pnode->addr.Port() == nPort) return true;
    return false;
}

// Waits until the socket loop has finished n more passes.
bool WaitForSocketPasses(uint64_t n) {
    // A pass already under way counts as the first to finish, so asking for 3 guarantees two that
    // began after the call.
    const uint64_t nTarget = SocketLoopPasses() + n;
    return WaitForNetLoops([nTarget] { return SocketLoopPasses() >= nTarget; }, NETWORK_WAIT_MS);
}

TEST_F(SocketLoopTest, SilenceAndPingLimits) {
    struct Case {
        int32_t nVersion;
        int64_t nRecvAgo, nSendAgo, nPingAgo; // seconds; no ping outstanding for 0
        const char* pszLine;                  // the line of the drop; nullptr: the peer stays
    };
    const std::vector<Case> cases = {
        {60001, 1201, 0, 0, "socket receive timeout: 1201s\n"},
        {60000, 1201, 0, 0, nullptr}, // an old peer gets the longer limit
        {60000, 5401, 0, 0, "socket receive timeout: 5401s\n"},
        {60001, 0, 1201, 0, "socket sending timeout: 1201s\n"},
        {60001, 0, 0, 1201, "ping timeout: 1201.000000s\n"},
        {60001, 1200, 1200, 1200, nullptr}, // at the limits, not beyond
    };
    // Far enough after the connection for the longest silence: 5401 seconds ago is still
    // PEER_TEST_TIME + 4599.
    const int64_t nNow = PEER_TEST_TIME + 10000;
    SetMockTime(nNow);
    std::vector<std::unique_ptr<CSocketPair>> vSockets;
    for (size_t i = 0; i < cases.size(); i++) {
        vSockets.push_back(std::make_unique<CSocketPair>());
        CNetNode* pnode = ListInboundPeer(*vSockets.back(), static_cast<unsigned short>(1000 + i));
        pnode->nTimeConnected = PEER_TEST_TIME;
        pnode->nVersion = cases[i].nVersion;
        pnode->nLastRecv = nNow - cases[i].nRecvAgo;
        pnode->nLastSend = nNow - cases[i].nSendAgo;
        if (cases[i].nPingAgo != 0) {
            // A nonce other than 0 marks a ping as outstanding. The start is in microseconds, so
            // 1201 seconds ago is 1,201,000,000 before now.
            pnode->nPingNonceSent = 1;
            pnode->nPingUsecStart = (nNow - cases[i].nPingAgo) * 1000000;
        }
    }
    Start();
    EXPECT_TRUE(WaitFor([] { return CountPeers(true) == 2; }));
    EXPECT_TRUE(WaitForSocketPasses(3));
    const std::string strLog = dataDir.ReadLog();
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(PeerListed(static_cast<unsigned short>(1000 + i)), cases[i].pszLine == nullptr) << i;
        if (cases[i].pszLine != nullptr) {
            // The 60000 peer silent for 1201 seconds must add no line, or the first text would be
            // counted twice.
            EXPECT_EQ(Occurrences(strLog, cases[i].pszLine), 1u) << i;
        }
    }
}

TEST_F(SocketLoopTest, FloodBannedAndStillReferencedPeers) {
    mapOptions["-maxreceivebuffer"] = "1"; // 1,000 bytes
    const unsigned short nPort = Listen();
    CSocketPair flooding;
    ListInboundPeer(flooding, 2001);
    CSocketPair held;
    CNetNode* pHeld = ListInboundPeer(held, 2002);
    pHeld->AddRef(); // as the message loop holds it during its pass
    pHeld->fDisconnect = true;
    {
        LOCK(cs_setBanned);
        setBanned[CNetAddr("127.0.0.1")] = PEER_TEST_TIME + 100;
    }
    Start();

    // The banned address is turned away with a line.
    const int hBanned = ConnectClient(nPort);
    ASSERT_GE(hBanned, 0);
    EXPECT_TRUE(ClientSeesEnd(hBanned));
    close(hBanned);
    {
        LOCK(cs_setBanned);
        setBanned.clear();
    }

    // Announced payloads count: 24 + 2,000 bytes pending are over the limit at the next read.
    const std::string strPart = HeaderAnnouncing(2000) + std::string(1100, 'x');
    ASSERT_EQ(send(flooding.hRemote, strPart.data(), strPart.size(), 0), static_cast<ssize_t>(strPart.size()));
    // The whole part must have been read before the next byte goes out, so that this byte arrives
    // in a read of its own and meets the full count.
    EXPECT_TRUE(WaitFor([] {
        LOCK(cs_vNodes);
        for (CNetNode* pnode : vNodes) {
            if (pnode->addr.Port() != 2001) continue;
            TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
            if (!lockRecv) return false;
            AssertLockHeld(pnode->cs_vRecvMsg);
            return !pnode->vRecvMsg.empty() && pnode->vRecvMsg[0].nDataPos == 1100;
        }
        return false;
    }));
    ASSERT_EQ(send(flooding.hRemote, "x", 1, 0), 1);
    EXPECT_TRUE(WaitFor([] { return !PeerListed(2001); }));

    // The flagged peer left the list but waits for its last reference before it is deleted.
    EXPECT_TRUE(WaitFor([] { return !PeerListed(2002); }));
    EXPECT_TRUE(WaitForSocketPasses(3));
    // The one left is the held peer; the flooding one, with no extra reference, has been deleted
    // by now.
    EXPECT_EQ(PendingDeletionCount(), 1u);
    // After this the loop may delete the node at any moment, so pHeld must not be used again.
    pHeld->Release();
    EXPECT_TRUE(WaitFor([] { return PendingDeletionCount() == 0; }));

    const std::string strLog = dataDir.ReadLog();
    EXPECT_EQ(Occurrences(strLog, " dropped (banned)\n"), 1u);
    EXPECT_EQ(Occurrences(strLog, "connection from 127.0.0.1:"), 1u);
    // 2024 is the 24 header bytes plus the 2,000 announced, although only 1,100 of them had come.
    EXPECT_EQ(Occurrences(strLog, "socket recv flood control disconnect (2024 bytes)\n"), 1u);
}

} // namespace

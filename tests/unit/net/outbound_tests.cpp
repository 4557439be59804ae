/*
 * Tests how outbound connections are opened, against listening sockets and closed ports on
 * loopback addresses. The connection loops run on the test's own thread: a sleeper put in place of
 * the real pause logs each one and raises the shutdown flag at a set count, which makes the loop
 * return. What a loop did is then read from the part of the log written since it started. The
 * one-shot queue, the refusals and the address choice are called directly, without a loop. The
 * sleeper counters, options, bans and peer list are global, so the order of setup, run and checks
 * matters.
 */
#include "net/outbound.h"

#include "net/bans.h"
#include "net/netwake.h"
#include "networkfixture.h"
#include "testutil/loopbacksocket.h"
#include "util/logging.h"

#include <arpa/inet.h>
#include <string>
#include <vector>

namespace {

// Sleeps nothing: logs each pause, so that the log shows it between the connection attempts, and sets the
// shutdown flag at the nStopAfter-th one.
std::atomic<int> nSleeps{0};
std::atomic<int> nStopAfter{0};
void RecordingSleeper(int64_t nMilliseconds) {
    DebugLogPrintf("pause %d\n", static_cast<int>(nMilliseconds));
    // The count is raised before the comparison, so the first pause is number 1 and an nStopAfter
    // of 0 stands for no stop.
    if (++nSleeps == nStopAfter) SetNodeShutdown();
}

class OutboundTest : public NetworkTest {
protected:
    // The counters are process-wide and keep the values of the test before, so they start from
    // zero here; a test that runs a loop sets nStopAfter itself.
    void SetUp() override {
        NetworkTest::SetUp();
        nSleeps = 0;
        nStopAfter = 0;
        fWasVerbose = fVerboseLog;
        fVerboseLog = true; // the connection attempts are logged
    }
    // The sleeper and the verbose flag are global as well and would reach into later tests; the
    // base fixture goes last, as it came first.
    void TearDown() override {
        SetNetSleeper(nullptr);
        fVerboseLog = fWasVerbose;
        ResetStoppedNetwork();
        NetworkTest::TearDown();
    }
    // A socket listening on 127.0.0.1 that the test itself owns.
    struct CTestListener {
        // The port stays 0 in the zeroed address, so the kernel picks a free one at bind and
        // BoundPort reads it back. The checks are EXPECT because the fatal ASSERT forms return
        // from the function and do not compile in a constructor.
        explicit CTestListener(const char* pszIp = "127.0.0.1") : strIp(pszIp) {
            h = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            EXPECT_EQ(inet_pton(AF_INET, pszIp, &addr.sin_addr), 1);
            EXPECT_EQ(bind(h, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
            // From here on the kernel completes connections into the backlog by itself, so a
            // connect on the same thread succeeds before any accept.
            EXPECT_EQ(listen(h, 8), 0);
            nPort = BoundPort(h);
        }
        ~CTestListener() { close(h); }
        std::string Text() const { return strIp + ":" + std::to_string(nPort); }
        std::string strIp;
        int h;
        unsigned short nPort;
    };
    bool fWasVerbose = false;
};

// The search resumes one character after the start of a match, so overlapping matches count: "aa"
// is found twice in "aaa".
size_t Occurrences(const std::string& strText, const std::string& strPart) {
    size_t n = 0;
    for (size_t pos = strText.find(strPart); pos != std::string::npos; pos = strText.find(strPart, pos + 1))
        n++;
    return n;
}

// Builds the whole expected log first, then runs the loop once and compares. A pause is 500 ms, so
// ten of them after a host make the five seconds; passes 10, 11 and 12 all have ten, which shows
// that the wait stops growing.
TEST_F(OutboundTest, ConnectHostsPauseLongerEachPassUpToFiveSeconds) {
    const CClosedPort closedA;
    const CClosedPort closedB;
    const std::string strA = closedA.Text();
    const std::string strB = closedB.Text();
    mapMultiOptions["-connect"] = {strA, strB};
    // An address the manager would offer: with -connect it is never picked.
    (void)addrman.AddOne(CPeerAddress(CService("203.0.113.9", 9134)), CNetAddr("203.0.113.1")); // once per process
    // With an empty manager, the address missing from the log at the end would prove nothing.
    ASSERT_GE(addrman.Size(), 1u);
    CreateOutboundSemaphore();

    // Pass p: host A, min(p, 10) pauses, host B, as many pauses, then one pause.
    constexpr int PASSES = 13;
    std::string strExpected = "ThreadOpenConnections started\n";
    int nTotal = 0;
    for (int nPass = 0; nPass < PASSES; nPass++) {
        for (const std::string& strHost : {strA, strB}) {
            strExpected += "trying connection " + strHost + " lastseen=0.0hrs\n";
            for (int i = 0; i < std::min(nPass, 10); i++, nTotal++)
                strExpected += "pause 500\n";
        }
        strExpected += "pause 500\n";
        nTotal++;
    }
    // One host gets 0+1+...+10+10+10 = 75 pauses over the passes, so two hosts and the 13 closing
    // pauses make 163. A smaller count would cut the log short, a larger one would let a further
    // pass begin.
    nStopAfter = nTotal;
    SetNetSleeper(RecordingSleeper);
    const size_t nLogStart = dataDir.ReadLog().size();
    OutboundConnectionLoop(); // returns at the shutdown the last pause sets
    std::string strLog = dataDir.ReadLog(nLogStart);
    // Only the attempts and the pauses: the connect functions' own lines are not the loop's.
    std::string strFiltered;
    for (size_t pos = 0; pos < strLog.size();) {
        const size_t nEnd = strLog.find('\n', pos);
        // The length takes in the newline, since the expected lines end in one.
        const std::string strLine = strLog.substr(pos, nEnd - pos + 1);
        // rfind from position 0 can match only at the start of the line, so this is a prefix test.
        if (strLine.rfind("pause", 0) == 0 || strLine.rfind("trying", 0) == 0 || strLine.rfind("Thread", 0) == 0)
            strFiltered += strLine;
        pos = nEnd + 1;
    }
    EXPECT_EQ(strFiltered, strExpected);
    EXPECT_EQ(Occurrences(strLog, "203.0.113.9"), 0u);
}

TEST_F(OutboundTest, AnExistingPeerIsReturnedWithoutAnExtraReference) {
    CTestListener listener;
    CreateOutboundSemaphore();
    const CPeerAddress addr(CService("127.0.0.1", listener.nPort));
    (void)DrainSocketLoopWake();
    CNetNode* pnode = ConnectSocket(addr, nullptr);
    ASSERT_NE(pnode, nullptr);
    // The socket loop's running poll does not know the new socket: it is woken to build its set again.
    EXPECT_TRUE(DrainSocketLoopWake());
    EXPECT_EQ(pnode->GetRefCount(), 1); // the list's
    EXPECT_EQ(ConnectSocket(addr, nullptr), pnode);
    EXPECT_EQ(pnode->GetRefCount(), 1);
    EXPECT_FALSE(pnode->fInbound);
    EXPECT_EQ(pnode->nTimeConnected, PEER_TEST_TIME);
    // The version message went out from the constructor.
    const int hAccepted = accept(listener.h, nullptr, nullptr);
    ASSERT_GE(hAccepted, 0);
    char header[MESSAGE_HEADER_SIZE];
    ASSERT_EQ(platform::ReceiveAllWithin(hAccepted, header, sizeof(header), NETWORK_WAIT_MS),
              platform::SocketTransfer::DONE);
    // The command name follows the first four bytes of the header.
    EXPECT_EQ(std::string(header + 4, 7), "version");
    close(hAccepted);

    // Refused before connecting: the same address, an own address, a banned one.
    EXPECT_FALSE(OpenOutboundConnection(addr, nullptr, nullptr, false));
    // The address is left unset, so only the name can lead to the peer already connected.
    EXPECT_FALSE(OpenOutboundConnection(CPeerAddress(), nullptr, pnode->addrName.c_str(), false));
    fDiscover = true;
    ASSERT_TRUE(AddLocal(CService("198.51.100.20", 9134), LOCAL_MANUAL));
    EXPECT_EQ(ConnectSocket(CPeerAddress(CService("198.51.100.20", 9134)), nullptr), nullptr);
    {
        LOCK(cs_setBanned);
        // The ban ends 100 seconds after the pinned clock, so it is in force for the attempt
        // below.
        setBanned[CNetAddr("198.51.100.21")] = PEER_TEST_TIME + 100;
    }
    EXPECT_FALSE(OpenOutboundConnection(CPeerAddress(CService("198.51.100.21", 9134)), nullptr, nullptr, false));
    {
        LOCK(cs_setBanned);
        setBanned.clear();
    }
    LOCK(cs_vNodes);
    EXPECT_EQ(vNodes.size(), 1u);
}

// Walks the queue through its three outcomes: {closed, listener} becomes {listener, closed} after
// the failure, {closed} after the success, and empty when no slot is left.
TEST_F(OutboundTest, OneShotTextsAreRequeuedOnlyWhenTheConnectionFails) {
    CTestListener listener;
    const CClosedPort closed;
    const std::string strClosed = closed.Text();
    // One outbound slot in all; the option has to be in place before the semaphore is made.
    mapOptions["-maxconnections"] = "1";
    CreateOutboundSemaphore();
    QueueOneShotPeer(strClosed);
    QueueOneShotPeer(listener.Text());
    ConnectOneShotPeer(); // fails: back to the end
    {
        LOCK(cs_vOneShots);
        EXPECT_EQ(vOneShots, (std::deque<std::string>{listener.Text(), strClosed}));
    }
    ConnectOneShotPeer(); // succeeds and takes the one slot
    {
        LOCK(cs_vOneShots);
        EXPECT_EQ(vOneShots, std::deque<std::string>{strClosed});
    }
    CNetNode* pnode = FindPeerByName(listener.Text());
    ASSERT_NE(pnode, nullptr);
    EXPECT_TRUE(pnode->fOneShot && pnode->fNetworkNode);
    // The peer holds the only slot through this grant, which is why the next call finds none.
    EXPECT_TRUE(pnode->grantOutbound);
    ConnectOneShotPeer(); // no slot is free: the text is dropped
    LOCK(cs_vOneShots);
    EXPECT_TRUE(vOneShots.empty());
}

TEST_F(OutboundTest, AddedHostsAlreadyConnectedAreLeftAlone) {
    CTestListener connected;
    CTestListener other("127.0.0.2"); // another address: one peer per address
    mapMultiOptions["-addnode"] = {connected.Text(), other.Text()};
    CreateOutboundSemaphore();
    // A peer without a socket is enough: what counts is that the list holds one with this address
    // and port.
    CNetNode* pnode =
        new CNetNode(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("127.0.0.1", connected.nPort)));
    // The reference that the peer's place in vNodes stands for.
    pnode->AddRef();
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    nStopAfter = 2; // the pause after the connection, then the two-minute wait
    SetNetSleeper(RecordingSleeper);
    const size_t nLogStart = dataDir.ReadLog().size();
    AddedPeersLoop();
    const std::string strLog = dataDir.ReadLog(nLogStart);
    EXPECT_EQ(Occurrences(strLog, "trying connection"), 1u);
    EXPECT_EQ(Occurrences(strLog, "trying connection " + other.Text()), 1u);
    EXPECT_EQ(Occurrences(strLog, "pause 120000\n"), 1u);
    CNetNode* pAdded = FindPeerByService(CService("127.0.0.2", other.nPort));
    ASSERT_NE(pAdded, nullptr);
    EXPECT_TRUE(pAdded->fNetworkNode && pAdded->grantOutbound);
}

// Feeds scripted picks to ChooseOutboundAddress and checks both its verdict and the number of
// picks drawn; the number tells a skipped address from one that ends the attempt.
TEST_F(OutboundTest, AutomaticPicksFollowTheSkipAndStopRules) {
    constexpr int64_t nNow = PEER_TEST_TIME;
    // A negative nAgo makes an address that was never tried, with a last try of 0.
    const auto tried = [](const char* pszIp, int64_t nAgo, unsigned short nPort = 9134) {
        CPeerAddress addr(CService(pszIp, nPort));
        addr.nLastTry = nAgo < 0 ? 0 : nNow - nAgo;
        return addr;
    };
    const CPeerAddress fresh = tried("203.0.113.10", -1);
    const CPeerAddress grouped = tried("198.51.100.30", -1);
    const CPeerAddress own = tried("192.0.2.200", -1);
    const CPeerAddress limited(CService("2001:4860::5", 9134));
    fDiscover = true;
    ASSERT_TRUE(AddLocal(CService("192.0.2.200", 9134), LOCAL_MANUAL));
    SetNetworkLimited(NET_IPV6);

    struct Case {
        const char* pszWhat;
        std::vector<CPeerAddress> vPicks; // the last one repeats
        bool fChosen;
        int nPicks; // picks drawn
    };
    // Where a pick ends the attempt, a usable address follows it, and the count of 1 shows that it
    // was not drawn. The address tried 599 s ago is passed over 29 times and taken at the 30th
    // pick; the one on port 9135 waits for the 50th. In the last case 100 limited picks are
    // skipped and draw 101 ends the search.
    const std::vector<Case> cases = {
        {"a fresh address on the default port", {fresh}, true, 1},
        {"a group with an outbound peer ends the attempt", {grouped, fresh}, false, 1},
        {"an own address ends it", {own, fresh}, false, 1},
        {"an unusable pick ends it", {CPeerAddress(), fresh}, false, 1},
        {"a limited network is skipped", {limited, fresh}, true, 2},
        {"tried 599 s ago: from the 30th pick on", {tried("203.0.113.11", 599)}, true, 30},
        {"tried 600 s ago: at once", {tried("203.0.113.12", 600)}, true, 1},
        {"another port: from the 50th pick on", {tried("203.0.113.13", -1, 9135)}, true, 50},
        {"at most 100 usable picks", {limited}, false, 101},
    };
    const std::set<std::vector<unsigned char>> setGroups{grouped.GroupKey()};
    for (const Case& c : cases) {
        int nPicks = 0;
        const auto pick = [&](int nBias) {
            EXPECT_EQ(nBias, 30);
            // The index stops at the last element: {limited, fresh} gives limited once and fresh
            // from then on, and a single address is repeated without end.
            const size_t i = std::min<size_t>(static_cast<size_t>(nPicks++), c.vPicks.size() - 1);
            return c.vPicks[i];
        };
        CPeerAddress chosen;
        EXPECT_EQ(ChooseOutboundAddress(pick, 30, setGroups, nNow, chosen), c.fChosen) << c.pszWhat;
        EXPECT_EQ(nPicks, c.nPicks) << c.pszWhat;
        if (c.fChosen) {
            // In the cases that choose, the expected address stands last in the list; the cast
            // leaves the times out of the comparison.
            EXPECT_EQ(static_cast<const CService&>(chosen), c.vPicks.back()) << c.pszWhat;
        }
    }
}

} // namespace

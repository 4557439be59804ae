#include "net/discovery.h"

#include "net/addrman.h"
#include "net/connect.h"
#include "net/localaddr.h"
#include "net/netthreads.h"
#include "net/node.h"
#include "net/outbound.h"
#include "net/peerlist.h"
#include "net/proxy.h"
#include "networkfixture.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/version.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The global manager emptied: it reads back the form of a new one.
void EmptyAddressManager() {
    CAddrman empty;
    CDataStream s(STREAM_DISK, NODE_PROTOCOL_VERSION);
    empty.WriteTo(s);
    addrman.ReadFrom(s);
}

std::map<std::string, std::vector<CNetAddr>> mapResolved;
bool ScriptedResolve(const std::string& strName, std::vector<CNetAddr>& vIP, unsigned int nMax, bool) {
    vIP.clear();
    const auto it = mapResolved.find(strName);
    if (it == mapResolved.end()) return false;
    vIP = it->second;
    if (nMax > 0 && vIP.size() > nMax) vIP.resize(nMax);
    return !vIP.empty();
}

std::vector<int64_t> vSleeps;
void RecordSleep(int64_t nMilliseconds) { vSleeps.push_back(nMilliseconds); }

class DiscoveryTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        EmptyAddressManager();
        ResetLocalAddresses();
        fDiscover = true;
        vSleeps.clear();
        mapResolved.clear();
        pPrevResolver = SetSeedResolverForTest(ScriptedResolve);
        pPrevSleeper = SetNetSleeper(RecordSleep);
        SetDnsSeedsForTest({{"seedone", "seed1.example"}, {"seedtwo", "seed2.example"}}, true);
    }
    void TearDown() override {
        SetDnsSeedsForTest({}, false);
        SetSeedResolverForTest(pPrevResolver);
        SetNetSleeper(pPrevSleeper);
        SetExternalIpServiceForTest(CExternalIpService());
        EmptyAddressManager();
        ResetLocalAddresses();
        PeerTest::TearDown();
    }

    SeedResolver pPrevResolver = nullptr;
    NetSleeper pPrevSleeper = nullptr;
};

TEST_F(DiscoveryTest, SeedsFillAnEmptyManagerAtOnce) {
    mapResolved["seed1.example"] = {CNetAddr("198.51.100.30"), CNetAddr("203.0.113.9")};
    mapResolved["seedone"] = {CNetAddr("192.0.2.1")};
    mapResolved["seed2.example"] = {CNetAddr("2001:db8::5")}; // not routable: counted, refused by the manager
    const std::string strLog = LoggedText(SeedFromDns);
    EXPECT_TRUE(vSleeps.empty());
    EXPECT_NE(strLog.find("Loading addresses from DNS seeds (could take a while)\n"), std::string::npos);
    EXPECT_NE(strLog.find("3 addresses found from DNS seeds\n"), std::string::npos);
    EXPECT_EQ(addrman.Size(), 2u);

    // Each seeded address carries the default port, service 1 and a time 3 to 7 days back.
    std::map<CService, CPeerAddress> mapPicked;
    for (int i = 0; i < 200 && mapPicked.size() < 2; i++) {
        const CPeerAddress addr = addrman.PickAddress(50);
        mapPicked.emplace(addr, addr);
    }
    ASSERT_EQ(mapPicked.size(), 2u);
    for (const auto& [service, addr] : mapPicked) {
        EXPECT_EQ(addr.Port(), DefaultPort());
        EXPECT_EQ(addr.nServices, NODE_NETWORK);
        EXPECT_LE(static_cast<int64_t>(addr.nTime), PEER_TEST_TIME - DNS_SEED_AGE_BASE);
        EXPECT_GT(static_cast<int64_t>(addr.nTime),
                  PEER_TEST_TIME - DNS_SEED_AGE_BASE - static_cast<int64_t>(DNS_SEED_AGE_RANDOM));
    }
}

TEST_F(DiscoveryTest, SeedingWaitsAndSkipsWithPeers) {
    mapResolved["seed1.example"] = {CNetAddr("198.51.100.30")};
    ASSERT_TRUE(addrman.AddOne(CPeerAddress(CService("203.0.113.40", 9134)), CNetAddr("203.0.113.1")));
    CNetNode a(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1));
    CNetNode b(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(2));
    {
        LOCK(cs_vNodes);
        vNodes.push_back(&a);
        vNodes.push_back(&b);
    }
    const std::string strSkipped = LoggedText(SeedFromDns);
    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    EXPECT_EQ(vSleeps, std::vector<int64_t>{DNS_SEED_WAIT_MS});
    EXPECT_NE(strSkipped.find("P2P peers available. Skipped DNS seeding.\n"), std::string::npos);
    EXPECT_EQ(addrman.Size(), 1u);

    // With fewer peers it seeds after the wait; -forcednsseed seeds at once.
    vSleeps.clear();
    mapOptions["-forcednsseed"] = "1";
    const std::string strForced = LoggedText(SeedFromDns);
    EXPECT_TRUE(vSleeps.empty());
    EXPECT_NE(strForced.find("1 addresses found from DNS seeds\n"), std::string::npos);
    EXPECT_EQ(addrman.Size(), 2u);
}

TEST_F(DiscoveryTest, NameProxyGetsTheSeedNames) {
    mapResolved["seed1.example"] = {CNetAddr("198.51.100.30")};
    ASSERT_TRUE(ConfigureNameProxy(CService("127.0.0.1", 9050), 5));
    {
        LOCK(cs_vOneShots);
        vOneShots.clear();
    }
    const std::string strLog = LoggedText(SeedFromDns);
    ASSERT_TRUE(ConfigureNameProxy(CService(), 0));
    LOCK(cs_vOneShots);
    EXPECT_EQ(std::vector<std::string>(vOneShots.begin(), vOneShots.end()),
              (std::vector<std::string>{"seed1.example", "seed2.example"}));
    vOneShots.clear();
    EXPECT_NE(strLog.find("0 addresses found from DNS seeds\n"), std::string::npos);
    EXPECT_EQ(addrman.Size(), 0u);
}

// ---- The IP-echo service ----

TEST_F(DiscoveryTest, HttpLines) {
    const int64_t nFar =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count() +
        NETWORK_WAIT_MS;
    CSocketPair sockets;
    const std::string strLong(10000, 'a');
    const std::string strSent = "\nfirst\r\n" + strLong + "\r\ntail";
    ASSERT_EQ(write(sockets.hRemote, strSent.data(), strSent.size()), static_cast<ssize_t>(strSent.size()));
    sockets.CloseRemote();
    std::string strLine;
    ASSERT_TRUE(ReadHttpLine(sockets.hLocal, strLine, nFar));
    EXPECT_EQ(strLine, "first");
    ASSERT_TRUE(ReadHttpLine(sockets.hLocal, strLine, nFar));
    EXPECT_EQ(strLine, std::string(HTTP_LINE_MAX, 'a'));
    ASSERT_TRUE(ReadHttpLine(sockets.hLocal, strLine, nFar));
    EXPECT_EQ(strLine, std::string(10000 - HTTP_LINE_MAX, 'a'));
    ASSERT_TRUE(ReadHttpLine(sockets.hLocal, strLine, nFar));
    EXPECT_EQ(strLine, "tail") << "a closed connection ends a started line";
    std::string strClosed;
    const std::string strLog = LoggedText([&] { EXPECT_FALSE(ReadHttpLine(sockets.hLocal, strLine, nFar)); });
    EXPECT_NE(strLog.find("socket closed\n"), std::string::npos);
    close(sockets.hLocal);
}

TEST_F(DiscoveryTest, StalledServiceTimesOut) {
    CSocketPair sockets;
    const std::string strPart = "HTTP/1.1 200 OK";
    ASSERT_EQ(write(sockets.hRemote, strPart.data(), strPart.size()), static_cast<ssize_t>(strPart.size()));
    const int64_t nSoon =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count() +
        30;
    std::string strLine;
    const std::string strLog = LoggedText([&] { EXPECT_FALSE(ReadHttpLine(sockets.hLocal, strLine, nSoon)); });
    EXPECT_NE(strLog.find("recv timed out\n"), std::string::npos);
    close(sockets.hLocal);
}

// A one-connection HTTP server on loopback that answers with a fixed reply, or accepts and stays silent.
class CEchoServer {
public:
    explicit CEchoServer(std::string strReplyIn, bool fStallIn = false)
        : strReply(std::move(strReplyIn)), fStall(fStallIn) {
        hListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(hListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(listen(hListen, 4), 0);
        nPort = BoundPort(hListen);
        thread = std::thread([this] { Serve(); });
    }
    ~CEchoServer() {
        shutdown(hListen, SHUT_RDWR);
        thread.join();
        close(hListen);
    }
    CEchoServer(const CEchoServer&) = delete;
    CEchoServer& operator=(const CEchoServer&) = delete;

    unsigned short nPort = 0;
    std::string strRequest; // what the client sent; read after the query returned

private:
    void Serve() {
        const int h = accept(hListen, nullptr, nullptr);
        if (h < 0) return;
        char buf[4096];
        while (strRequest.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(h, buf, sizeof(buf), 0);
            if (n <= 0) break;
            strRequest.append(buf, static_cast<size_t>(n));
        }
        if (fStall) {
            // Holds the connection until the client gives up and closes it.
            while (recv(h, buf, sizeof(buf), 0) > 0) {
            }
        } else {
            (void)send(h, strReply.data(), strReply.size(), MSG_NOSIGNAL);
        }
        close(h);
    }

    std::string strReply;
    bool fStall;
    int hListen = -1;
    std::thread thread;
};

const char ECHO_REPLY[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>\r\n"
                          "Current IP Address: 203.0.113.7</body></html>\r\n";

TEST_F(DiscoveryTest, EchoServiceMakesTheAddressKnown) {
    CEchoServer server(ECHO_REPLY);
    SetExternalIpServiceForTest({"127.0.0.1", "echo.example", server.nPort});
    CNetAddr ip;
    const std::string strLog = LoggedText([&] { ExternalIpThread(nullptr); });
    EXPECT_NE(strLog.find("GetMyExternalIP() received [203.0.113.7] 203.0.113.7:0\n"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("GetMyExternalIP() returned 203.0.113.7\n"), std::string::npos);
    EXPECT_EQ(server.strRequest, "GET / HTTP/1.1\r\nHost: echo.example\r\nUser-Agent: Tovalint\r\n"
                                 "Connection: close\r\n\r\n");
    LOCK(cs_mapLocalHost);
    ASSERT_EQ(mapLocalHost.count(CNetAddr("203.0.113.7")), 1u);
    EXPECT_EQ(mapLocalHost.at(CNetAddr("203.0.113.7")).nScore, LOCAL_HTTP);
}

TEST_F(DiscoveryTest, EchoReplyCases) {
    struct Case {
        const char* pszWhat;
        std::string strReply;
        const char* pszKeyword;
        bool fFound;
    } cases[] = {
        {"keyword in a later body line", ECHO_REPLY, "Address:", true},
        {"no keyword: the first body line", "HTTP/1.1 200 OK\r\n\r\n  \t203.0.113.7 \r\n", nullptr, true},
        {"a private address", "HTTP/1.1 200 OK\r\n\r\nAddress: 192.168.1.5\r\n", "Address:", false},
        {"nothing after the keyword", "HTTP/1.1 200 OK\r\n\r\nAddress: </body>\r\n", "Address:", false},
        {"no keyword anywhere", "HTTP/1.1 200 OK\r\n\r\nnothing here\r\n", "Address:", false},
        {"header only", "HTTP/1.1 200 OK\r\n", "Address:", false},
    };
    for (const Case& c : cases) {
        CEchoServer server(c.strReply);
        CNetAddr ip;
        EXPECT_EQ(
            QueryExternalIpService(CService("127.0.0.1", server.nPort), "GET / HTTP/1.1\r\n\r\n", c.pszKeyword, ip),
            c.fFound)
            << c.pszWhat;
        if (c.fFound) {
            EXPECT_EQ(ip, CNetAddr("203.0.113.7")) << c.pszWhat;
        }
    }
}

TEST_F(DiscoveryTest, StalledEchoServiceEndsTheQuery) {
    const int32_t nPrevTimeout = nConnectTimeout;
    nConnectTimeout = 50;
    CEchoServer server("", true);
    CNetAddr ip;
    EXPECT_FALSE(QueryExternalIpService(CService("127.0.0.1", server.nPort), "GET / HTTP/1.1\r\n\r\n", "Address:", ip));
    nConnectTimeout = nPrevTimeout;
}

TEST_F(DiscoveryTest, NoServiceAsksNobody) {
    CNetAddr ip;
    EXPECT_FALSE(GetMyExternalIP(ip));
}

// ---- The address dump ----

std::filesystem::path pathPeersFile;
std::vector<bool> vFileAtSleep;
void DumpSleep(int64_t nMilliseconds) {
    vSleeps.push_back(nMilliseconds);
    vFileAtSleep.push_back(std::filesystem::exists(pathPeersFile));
    std::filesystem::remove(pathPeersFile);
    if (vSleeps.size() == 2) SetNodeShutdown();
}

TEST_F(DiscoveryTest, AddressFileIsWrittenOnTheDumpTimer) {
    pathPeersFile = dataDir.Path() / "peers.dat";
    vFileAtSleep.clear();
    SetNetSleeper(DumpSleep);
    const std::string strLog = LoggedText([] { ThreadDumpAddress(nullptr); });
    ResetStoppedNetwork();
    EXPECT_EQ(vSleeps, (std::vector<int64_t>{ADDRESS_DUMP_INTERVAL_MS, ADDRESS_DUMP_INTERVAL_MS}));
    EXPECT_EQ(vFileAtSleep, (std::vector<bool>{true, true})) << "written at start and after each pause";
    EXPECT_FALSE(std::filesystem::exists(pathPeersFile)) << "nothing written once the shutdown is set";
    EXPECT_NE(strLog.find("Flushed 0 addresses to peers.dat  "), std::string::npos);
    EXPECT_NE(strLog.find("ThreadDumpAddress exited\n"), std::string::npos);
}

// ---- UPnP ----

struct CFakeGateway {
    int nFindResult = 1;
    std::string strExternal = "203.0.113.50";
    std::atomic<int> nAdds{0};
    std::atomic<int> nDeletes{0};
    std::string strLastPort;
    std::string strLastDescription;
    int nWakesBeforeOff = 0; // the sleeper turns UPnP off after this many sleeps
};
CFakeGateway fakeGateway;

class CFakeUpnpClient : public CUpnpClient {
public:
    int FindGateway(std::string& strLanAddr) override {
        strLanAddr = "192.168.1.20";
        return fakeGateway.nFindResult;
    }
    int GetExternalIPAddress(std::string& strAddr) override {
        strAddr = fakeGateway.strExternal;
        return 0;
    }
    int AddPortMapping(const std::string& strPort, const std::string&, const std::string& strDescription) override {
        fakeGateway.nAdds++;
        fakeGateway.strLastPort = strPort;
        fakeGateway.strLastDescription = strDescription;
        NotifyNetLoopPass();
        return fakeGateway.nAdds == 2 ? 718 : 0;
    }
    int DeletePortMapping(const std::string&) override {
        fakeGateway.nDeletes++;
        return 0;
    }
    std::string ErrorText(int) override { return "ConflictInMappingEntry"; }
};
std::unique_ptr<CUpnpClient> MakeFakeClient() { return std::make_unique<CFakeUpnpClient>(); }
void CountingSleep(int64_t nMilliseconds) {
    EXPECT_EQ(nMilliseconds, UPNP_LOOP_WAKE_MS);
    vSleeps.push_back(nMilliseconds);
    if (static_cast<int>(vSleeps.size()) >= fakeGateway.nWakesBeforeOff) fUseUPnP = false;
}

class UpnpTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        fakeGateway.nFindResult = 1;
        fakeGateway.nAdds = 0;
        fakeGateway.nDeletes = 0;
        fakeGateway.nWakesBeforeOff = 0;
        SetUpnpClientFactoryForTest(MakeFakeClient);
        SetNetSleeper(CountingSleep);
        fUseUPnP = true;
    }
    void TearDown() override {
        fUseUPnP = false;
        SetUpnpClientFactoryForTest(nullptr);
        DiscoveryTest::TearDown();
    }
};

TEST_F(UpnpTest, MapsRenewsAndDeletes) {
    fakeGateway.nWakesBeforeOff = 2 * UPNP_RENEW_WAKES + 1;
    const std::string strLog = LoggedText(UpnpMappingLoop);
    EXPECT_EQ(fakeGateway.nAdds, 3) << "at start and on every 600th wake";
    EXPECT_EQ(fakeGateway.nDeletes, 1);
    EXPECT_EQ(fakeGateway.strLastPort, std::to_string(ListenPort()));
    EXPECT_EQ(fakeGateway.strLastDescription, "Tovalint " + FullVersionString());
    EXPECT_NE(strLog.find("UPnP: ExternalIPAddress = 203.0.113.50\n"), std::string::npos);
    EXPECT_NE(strLog.find("UPnP Port Mapping successful.\n"), std::string::npos);
    const std::string strPort = std::to_string(ListenPort());
    EXPECT_NE(strLog.find("AddPortMapping(" + strPort + ", " + strPort +
                          ", 192.168.1.20) failed with code 718 (ConflictInMappingEntry)\n"),
              std::string::npos);
    EXPECT_NE(strLog.find("UPNP_DeletePortMapping() returned : 0\n"), std::string::npos);
    LOCK(cs_mapLocalHost);
    ASSERT_EQ(mapLocalHost.count(CNetAddr("203.0.113.50")), 1u);
    EXPECT_EQ(mapLocalHost.at(CNetAddr("203.0.113.50")).nScore, LOCAL_UPNP);
}

TEST_F(UpnpTest, NoGatewayIdlesUntilTurnedOff) {
    fakeGateway.nFindResult = 0;
    fakeGateway.nWakesBeforeOff = 5;
    const std::string strLog = LoggedText(UpnpMappingLoop);
    EXPECT_NE(strLog.find("No valid UPnP IGDs found\n"), std::string::npos);
    EXPECT_EQ(vSleeps.size(), 5u);
    EXPECT_EQ(fakeGateway.nAdds, 0);
    EXPECT_EQ(fakeGateway.nDeletes, 0);
}

TEST_F(UpnpTest, ShutdownEndsTheThread) {
    SetNetSleeper(nullptr); // the real sleep, which the shutdown wakes
    fakeGateway.nWakesBeforeOff = 1000000;
    StartPortMapping();
    ASSERT_TRUE(WaitForNetLoops([] { return fakeGateway.nAdds == 1; }, NETWORK_WAIT_MS));
    SetNodeShutdown();
    EXPECT_TRUE(WaitForNetLoops([] { return NetThreadsAlive() == 0; }, NETWORK_WAIT_MS));
    EXPECT_EQ(nThreadsRunning[THREAD_UPNP], 0);
    EXPECT_EQ(fakeGateway.nDeletes, 1);
    ResetStoppedNetwork();
}

} // namespace

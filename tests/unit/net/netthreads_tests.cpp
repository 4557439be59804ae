#include "net/netthreads.h"

#include "networkfixture.h"

#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

using NetThreadsTest = NetworkTest;

bool Contains(const std::string& strText, const std::string& strPart) {
    return strText.find(strPart) != std::string::npos;
}

// Reads exactly nLen bytes from a pipe within the time.
bool ReadPipe(int fd, void* p, size_t nLen, int nTimeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, nTimeoutMs) != 1) return false;
    return read(fd, p, nLen) == static_cast<ssize_t>(nLen);
}

TEST_F(NetThreadsTest, StartsTheThreadsAndStopsWithEveryThreadEnded) {
    mapOptions["-maxconnections"] = "10";
    Listen();
    Start();
    CThreadSemaphore* sem = semOutbound.load();
    ASSERT_NE(sem, nullptr);
    // Every thread has started its loop once the socket and message loops report a pass.
    EXPECT_TRUE(WaitFor([] { return NetThreadsAlive() == 5; }));
    Stop();
    const std::string strLog = dataDir.ReadLog();
    for (const char* pszLine :
         {"Bound to 127.0.0.1:", "DNS seeding disabled\n", "Staking disabled\n", "ThreadSocketHandler started\n",
          "ThreadOpenAddedConnections started\n", "ThreadOpenConnections started\n", "ThreadMessageHandler started\n",
          "StopNode()\n", "ThreadSocketHandler exited\n", "ThreadOpenConnections exited\n",
          "ThreadMessageHandler exited\n", "ThreadOpenAddedConnections exited\n", "ThreadDumpAddress exited\n",
          "Flushed 0 addresses to peers.dat  "})
        EXPECT_TRUE(Contains(strLog, pszLine)) << pszLine;
    EXPECT_FALSE(Contains(strLog, "still running"));
    EXPECT_TRUE(std::filesystem::exists(dataDir.Path() / "peers.dat"));
}

TEST_F(NetThreadsTest, OutboundSemaphoreFollowsMaxConnections) {
    for (const auto& [strMax, nExpected] : std::vector<std::pair<std::string, int>>{{"10", 10}, {"125", 64}}) {
        mapOptions["-maxconnections"] = strMax;
        CreateOutboundSemaphore();
        CThreadSemaphore* sem = semOutbound.load();
        ASSERT_NE(sem, nullptr);
        int nUnits = 0;
        while (nUnits <= MAX_OUTBOUND_CONNECTIONS && sem->try_wait())
            nUnits++;
        EXPECT_EQ(nUnits, nExpected) << strMax;
        CreateOutboundSemaphore(); // an existing semaphore stays
        EXPECT_EQ(semOutbound.load(), sem);
        ResetStoppedNetwork();
    }
}

TEST_F(NetThreadsTest, BindFailuresReportTheirTextAndCloseTheSocket) {
    const unsigned short nPort = Listen();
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
    ResetStoppedNetwork();
}

} // namespace

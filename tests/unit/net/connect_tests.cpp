/*
 * Tests opening outgoing connections directly, through the proxy set for the target's network, or
 * by name through the name proxy. Loopback listeners and a closed port stand in for reachable and
 * refusing targets, and a scripted proxy replays fixed replies while recording what the client
 * wrote. Most tests check the returned flag, the socket handle and the out service together,
 * because callers get all three. The proxy tests also compare the exact request bytes, and several
 * failure tests compare the log text.
 */
#include "net/connect.h"

#include "proxyfixture.h"
#include "scriptedproxy.h"
#include "testutil/loggedtext.h"
#include "testutil/loopbacksocket.h"
#include "testutil/tempdatadir.h"
#include "util/strencodings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const char TOR_NAME[] = "aebagbafaydqqcik.onion";
// An upper bound that is not waited out when the other end answers or refuses. The short one below
// is for the test that has to sit through the whole timeout.
const int ANSWERING_TIMEOUT_MS = 10000;
const int SHORT_TIMEOUT_MS = 50;

using ConnectTest = ProxyTableTest;

TEST_F(ConnectTest, DirectConnectHandsOverABlockingSocket) {
    CLoopbackListener listener;
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    ASSERT_TRUE(ConnectDirect(listener.Service(), h, ANSWERING_TIMEOUT_MS));
    ASSERT_NE(h, platform::INVALID_SOCKET_HANDLE);
    // Both flags are read from the descriptor itself: the caller must get a socket whose reads and
    // writes block, and one that a program started with exec does not inherit.
    EXPECT_EQ(fcntl(h, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(h, F_GETFD) & FD_CLOEXEC, 0);

    // Accepting after the connect has returned needs no second thread, since the kernel completes
    // the handshake for a listening socket and queues the connection.
    const int fdPeer = listener.Accept();
    ASSERT_GE(fdPeer, 0);
    ASSERT_EQ(platform::SendAllWithin(h, "ping", 4, ANSWERING_TIMEOUT_MS), platform::SocketTransfer::DONE);
    char buf[4];
    ASSERT_EQ(platform::ReceiveAllWithin(fdPeer, buf, 4, ANSWERING_TIMEOUT_MS), platform::SocketTransfer::DONE);
    EXPECT_EQ(std::string(buf, 4), "ping");
    close(fdPeer);
    platform::CloseSocket(h);
}

TEST_F(ConnectTest, DirectConnectToAClosedPortFails) {
    const CClosedPort closed;
    const CService& addrClosed = closed.Service();
    // Starts as a value other than the invalid handle, so the check below proves that a failed
    // connect overwrites it. The flag starts true for the same reason.
    platform::SocketHandle h = 12345;
    bool fOk = true;
    // Of the two accepted texts, one spells the error out and the other gives its number; 111 is
    // ECONNREFUSED on Linux.
    const std::string strLog = LoggedText([&] { fOk = ConnectDirect(addrClosed, h, ANSWERING_TIMEOUT_MS); });
    EXPECT_FALSE(fOk);
    EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
    // Refused either at once or after the wait, depending on how fast the loopback answers.
    EXPECT_TRUE(strLog == "connect() failed after select(): Connection refused\n" ||
                strLog == "connect() failed: 111\n")
        << strLog;
}

TEST_F(ConnectTest, DirectConnectGivesUpAfterTheTimeout) {
    // A listener whose backlog is full drops further connection requests, so the next connect stays pending.
    CLoopbackListener listener(0);
    // Takes up the listener's queue and is never accepted, so the connects in the loop find it
    // full.
    platform::SocketHandle hFirst = platform::INVALID_SOCKET_HANDLE;
    ASSERT_TRUE(ConnectDirect(listener.Service(), hFirst, ANSWERING_TIMEOUT_MS));

    // The flag is global and has to be put back for later tests. The loop uses only EXPECT checks,
    // which do not leave the function, so the restoring line is reached even when one fails.
    const bool fWasVerbose = fVerboseLog;
    for (bool fVerbose : {false, true}) {
        fVerboseLog = fVerbose;
        platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
        bool fOk = true;
        const std::string strLog = LoggedText([&] { fOk = ConnectDirect(listener.Service(), h, SHORT_TIMEOUT_MS); });
        EXPECT_FALSE(fOk);
        EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
        // A timeout is reported only in verbose mode; otherwise the log must stay empty.
        EXPECT_EQ(strLog, fVerbose ? "connection timeout\n" : "");
    }
    fVerboseLog = fWasVerbose;
    platform::CloseSocket(hFirst);
}

TEST_F(ConnectTest, OverlayAddressWithoutProxyIsAnUnsupportedNetwork) {
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    bool fOk = true;
    const CService addrTor(CNetAddr(TOR_NAME), 9134);
    std::string strLog = LoggedText([&] { fOk = ConnectDirect(addrTor, h, ANSWERING_TIMEOUT_MS); });
    EXPECT_FALSE(fOk);
    EXPECT_EQ(strLog, "Cannot connect to aebagbafaydqqcik.onion:9134: unsupported network\n");
    // With no proxy set for the overlay network, this call ends in the same refusal and the same
    // log line as the direct one.
    strLog = LoggedText([&] { fOk = ConnectToService(addrTor, h, ANSWERING_TIMEOUT_MS); });
    EXPECT_FALSE(fOk);
    EXPECT_EQ(strLog, "Cannot connect to aebagbafaydqqcik.onion:9134: unsupported network\n");
    EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
}

TEST_F(ConnectTest, ServiceWithoutAProxyForItsNetworkConnectsDirectly) {
    CLoopbackListener listener;
    // A proxy for another network is not used.
    ASSERT_TRUE(ConfigureProxy(NET_TOR, CService("127.0.0.1:1"), SOCKS_VERSION_5));
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    ASSERT_TRUE(ConnectToService(listener.Service(), h, ANSWERING_TIMEOUT_MS));
    platform::CloseSocket(h);
    // A proxy that cannot be reached fails the connect.
    const CClosedPort closed;
    ASSERT_TRUE(ConfigureProxy(NET_IPV4, closed.Service(), SOCKS_VERSION_5));
    // The target is an outside address, but the connection attempt goes to the closed loopback
    // port set as the IPv4 proxy. Failure here also shows there is no fallback to a direct
    // connect.
    LoggedText([&] { EXPECT_FALSE(ConnectToService(CService("1.2.3.4:9134"), h, ANSWERING_TIMEOUT_MS)); });
    EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
}

TEST_F(ConnectTest, ByNameThroughTheNameProxy) {
    // The script follows the SOCKS5 exchange: a 3-byte greeting, the method reply, then a request
    // of 5 leading bytes, 20 name bytes and 2 port bytes. The 10-byte success reply is followed at
    // once by payload.
    CScriptedProxy proxy({CProxyStep::Read(3), CProxyStep::Send({0x05, 0x00}), CProxyStep::Read(5 + 20 + 2),
                          CProxyStep::Send({0x05, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0}), CProxyStep::SendText("seed")});
    ASSERT_TRUE(ConfigureNameProxy(proxy.Service(), SOCKS_VERSION_5));
    // Even with lookups on, the name goes to the proxy rather than to the local resolver.
    fNameLookup = true;
    // Preset to a real address so that the check after the connect shows it being cleared: the
    // proxy resolves the name, so the client never learns an address.
    CService addr("1.2.3.4:5");
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    bool fOk = false;
    const std::string strLog =
        LoggedText([&] { fOk = ConnectByName(addr, h, "seed.example.invalid:19134", 9134, ANSWERING_TIMEOUT_MS); });
    ASSERT_TRUE(fOk) << strLog;
    EXPECT_EQ(addr.FormatIpPort(), "0.0.0.0:0");
    EXPECT_TRUE(addr.IsIPv4());
    char buf[4];
    // The payload must still be readable here, so the handshake may consume exactly the 10 reply
    // bytes and nothing beyond them.
    ASSERT_EQ(platform::ReceiveAllWithin(h, buf, 4, ANSWERING_TIMEOUT_MS), platform::SocketTransfer::DONE);
    EXPECT_EQ(std::string(buf, 4), "seed");
    platform::CloseSocket(h);
    // In the request, 03 marks a name and 14 is its length, 20 in hex. The port is 4abe, which is
    // 19134 from the destination string, not the default 9134 passed beside it.
    EXPECT_EQ(ToHexString(proxy.Received()), "050100"
                                             "0501000314" +
                                                 ToHexString(std::string("seed.example.invalid")) + "4abe");
    EXPECT_EQ(strLog, "SOCKS5 connecting seed.example.invalid\nSOCKS5 connected seed.example.invalid\n");
}

TEST_F(ConnectTest, ByNameWithAUsableAddressConnectsToTheService) {
    // A literal address goes through the proxy of its network, and the out service is that address.
    CScriptedProxy proxy({CProxyStep::Read(13), CProxyStep::Send({0x00, 0x5a, 0, 0, 0, 0, 0, 0})});
    ASSERT_TRUE(ConfigureProxy(NET_IPV4, proxy.Service(), SOCKS_VERSION_4));
    CService addr;
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    LoggedText([&] { ASSERT_TRUE(ConnectByName(addr, h, "1.2.3.4", 9134, ANSWERING_TIMEOUT_MS)); });
    EXPECT_EQ(addr.FormatIpPort(), "1.2.3.4:9134");
    platform::CloseSocket(h);
    // The string gives no port, so the default is sent: 23ae is 9134, in network byte order and
    // ahead of the address.
    EXPECT_EQ(ToHexString(proxy.Received()), "040123ae01020304"
                                             "7573657200");

    // And without any proxy, straight to a listener on the loopback.
    CLoopbackListener listener;
    ASSERT_TRUE(ConnectByName(addr, h, listener.Service().FormatIpPort(), 9134, ANSWERING_TIMEOUT_MS));
    EXPECT_EQ(addr, listener.Service());
    platform::CloseSocket(h);
}

TEST_F(ConnectTest, ByNameWithoutANameProxy) {
    // A name that does not resolve (lookups off), or an address that is not usable, has nowhere to go.
    for (const char* pszDest : {"seed.example.invalid", "0.0.0.0:9134", "[2001:db8::1]:9134", ""}) {
        CService addr("1.2.3.4:5");
        platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
        EXPECT_FALSE(ConnectByName(addr, h, pszDest, 9134, ANSWERING_TIMEOUT_MS)) << pszDest;
        // The out service is cleared on failure too, so a caller cannot mistake its earlier value
        // for the destination.
        EXPECT_EQ(addr.FormatIpPort(), "0.0.0.0:0") << pszDest;
        EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
    }
}

TEST_F(ConnectTest, ByNameWithATooLongNameThroughTheNameProxy) {
    CScriptedProxy proxy({CProxyStep::Stall()});
    ASSERT_TRUE(ConfigureNameProxy(proxy.Service(), SOCKS_VERSION_5));
    CService addr;
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    // 252 + 4 = 256 characters, one more than the single length byte of a SOCKS5 request can
    // express.
    const std::string strName = std::string(252, 'a') + ".com";
    bool fOk = true;
    const std::string strLog = LoggedText([&] { fOk = ConnectByName(addr, h, strName, 9134, ANSWERING_TIMEOUT_MS); });
    EXPECT_FALSE(fOk);
    EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
    EXPECT_NE(strLog.find("ERROR: Hostname too long\n"), std::string::npos) << strLog;
    // The length is checked before the greeting is written, so the proxy sees no bytes at all.
    EXPECT_TRUE(proxy.Received().empty());
}

} // namespace

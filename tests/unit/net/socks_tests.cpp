/*
 * Plays the proxy's side of SOCKS4 and SOCKS5 from byte scripts and checks what the client sends,
 * logs and returns. Some tests set the proxy for a network with ConfigureProxy and go through
 * ConnectToService; others connect with ConnectedTo and hand that socket to Socks4Connect or
 * Socks5Connect. On success the socket must stand at the destination's first byte, which
 * ReadGreeting tests; on failure the handle must come back as INVALID_SOCKET_HANDLE. fOk starts
 * out as the opposite of the expected result, so an untouched variable can't pass.
 */
#include "net/socks.h"

#include "net/connect.h"
#include "proxyfixture.h"
#include "scriptedproxy.h"
#include "testutil/loggedtext.h"
#include "testutil/tempdatadir.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const char TOR_NAME[] = "aebagbafaydqqcik.onion";
// Time limit of exchanges with a proxy that answers; it is never waited out.
const int ANSWERING_TIMEOUT_MS = 10000;
// Time limit of exchanges with a proxy that stalls.
const int STALL_TIMEOUT_MS = 50;

const Bytes SOCKS5_METHOD_ACCEPTED = {0x05, 0x00};
// Version, reply code, a reserved byte and address type 1, then four address bytes and two of
// port: 10 bytes the client has to read to the end.
const Bytes SOCKS5_SUCCESS_IPV4 = {0x05, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
const Bytes SOCKS4_GRANTED = {0x00, 0x5a, 0, 0, 0, 0, 0, 0};
// The SOCKS5 request for "example.com" port 9134.
const std::string EXAMPLE_HOST = "example.com";
// Four fixed bytes and the length byte, 11 characters of name, two bytes of port: 18 in all.
const size_t EXAMPLE_REQUEST_SIZE = 5 + 11 + 2;

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes TextBytes(const std::string& str) { return Bytes(str.begin(), str.end()); }

// A socket connected to the proxy, as ConnectToService makes one before the exchange.
platform::SocketHandle ConnectedTo(const CScriptedProxy& proxy) {
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    // EXPECT and not ASSERT, because the fatal checks return without a value and don't compile in
    // a function that returns one.
    EXPECT_TRUE(ConnectDirect(proxy.Service(), h, ANSWERING_TIMEOUT_MS));
    return h;
}

// The bytes the destination sends once the proxy has connected us, read through the handed-over socket.
std::string ReadGreeting(platform::SocketHandle h, size_t n) {
    std::string str(n, '\0');
    // Asks for exactly n bytes, so reply bytes the exchange left unread would come first and spoil
    // the comparison.
    EXPECT_EQ(platform::ReceiveAllWithin(h, str.data(), n, ANSWERING_TIMEOUT_MS), platform::SocketTransfer::DONE);
    return str;
}

using SocksTest = ProxyTableTest;

TEST_F(SocksTest, Socks5ConnectsToATorNameByteForByte) {
    // The name is 22 characters long. The greeting text follows the reply at once, so the exchange
    // must stop reading exactly at the reply's end.
    CScriptedProxy proxy({CProxyStep::Read(3), CProxyStep::Send(SOCKS5_METHOD_ACCEPTED), CProxyStep::Read(5 + 22 + 2),
                          CProxyStep::Send(SOCKS5_SUCCESS_IPV4), CProxyStep::SendText("from the hidden service")});
    // The entry is for Tor names; ConnectToService finds it through the network of the
    // destination.
    ASSERT_TRUE(ConfigureProxy(NET_TOR, proxy.Service(), SOCKS_VERSION_5));
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    bool fOk = false;
    const std::string strLog =
        LoggedText([&] { fOk = ConnectToService(CService(CNetAddr(TOR_NAME), 9134), h, ANSWERING_TIMEOUT_MS); });
    ASSERT_TRUE(fOk) << strLog;
    EXPECT_EQ(ReadGreeting(h, 23), "from the hidden service");
    platform::CloseSocket(h);
    // Three bytes of greeting, then the request: address type 3 for a name, length 0x16 = 22, the
    // name as text, which leaves resolving it to the proxy, and port 0x23ae = 9134, high byte
    // first.
    EXPECT_EQ(ToHexString(proxy.Received()), "050100"
                                             "0501000316" +
                                                 ToHexString(std::string(TOR_NAME)) + "23ae");
    // The SOCKS5 lines name the host without its port; the SOCKS4 ones below give both.
    EXPECT_EQ(strLog, "SOCKS5 connecting aebagbafaydqqcik.onion\nSOCKS5 connected aebagbafaydqqcik.onion\n");
}

TEST_F(SocksTest, Socks5SendsAnIPv6DestinationAsItsText) {
    // The reply comes with address type 4, so 16 address bytes and two of port follow, even though
    // the request used type 3.
    CScriptedProxy proxy({CProxyStep::Read(3), CProxyStep::Send(SOCKS5_METHOD_ACCEPTED), CProxyStep::Read(5 + 11 + 2),
                          CProxyStep::Send({0x05, 0x00, 0x00, 0x04}), CProxyStep::Send(Bytes(16 + 2, 0xab)),
                          CProxyStep::SendText("ok")});
    ASSERT_TRUE(ConfigureProxy(NET_IPV6, proxy.Service(), SOCKS_VERSION_5));
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    ASSERT_TRUE(ConnectToService(CService(CNetAddr("2001:470::1"), 8333), h, ANSWERING_TIMEOUT_MS));
    EXPECT_EQ(ReadGreeting(h, 2), "ok");
    platform::CloseSocket(h);
    // Address type 3 and length 11: the proxy gets the address as a name, not as 16 raw bytes.
    // 0x20 0x8d is port 8333.
    EXPECT_EQ(proxy.Received(),
              Cat({0x05, 0x01, 0x00, 0x05, 0x01, 0x00, 0x03, 11}, Cat(TextBytes("2001:470::1"), {0x20, 0x8d})));
}

TEST_F(SocksTest, Socks4ConnectsToAnIPv4AddressByteForByte) {
    // Eight fixed bytes and a five-byte user id that ends in a zero byte: 13.
    CScriptedProxy proxy({CProxyStep::Read(13), CProxyStep::Send(SOCKS4_GRANTED), CProxyStep::SendText("hello")});
    ASSERT_TRUE(ConfigureProxy(NET_IPV4, proxy.Service(), SOCKS_VERSION_4));
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    bool fOk = false;
    const std::string strLog =
        LoggedText([&] { fOk = ConnectToService(CService("1.2.3.4:9134"), h, ANSWERING_TIMEOUT_MS); });
    ASSERT_TRUE(fOk) << strLog;
    EXPECT_EQ(ReadGreeting(h, 5), "hello");
    platform::CloseSocket(h);
    // SOCKS4 puts the port, 23ae, before the address, 01020304.
    EXPECT_EQ(ToHexString(proxy.Received()), "040123ae01020304"
                                             "7573657200");
    EXPECT_EQ(strLog, "SOCKS4 connecting 1.2.3.4:9134\nSOCKS4 connected 1.2.3.4:9134\n");
}

TEST_F(SocksTest, Socks4Refusals) {
    struct Case {
        Bytes reply;
        const char* pszLog; // after the "connecting" line
    };
    // Code 0x5b, 91, fails without an error line, while 0x5c is logged in decimal as 92. The last
    // reply carries the granted code but is four bytes short of eight, so it counts as a read
    // error.
    const Case cases[] = {
        {{0x00, 0x5b, 0, 0, 0, 0, 0, 0}, ""},
        {{0x00, 0x5c, 0, 0, 0, 0, 0, 0}, "ERROR: Proxy returned error 92\n"},
        {{0x00, 0x00, 0, 0, 0, 0, 0, 0}, "ERROR: Proxy returned error 0\n"},
        {{0x00, 0x5a, 0, 0}, "ERROR: Error reading proxy response\n"}, // closed after half a reply
    };
    for (const Case& c : cases) {
        CScriptedProxy proxy({CProxyStep::Read(13), CProxyStep::Send(c.reply), CProxyStep::Close()});
        platform::SocketHandle h = ConnectedTo(proxy);
        bool fOk = true;
        const std::string strLog =
            LoggedText([&] { fOk = Socks4Connect(CService("1.2.3.4:9134"), h, ANSWERING_TIMEOUT_MS); });
        EXPECT_FALSE(fOk);
        EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
        EXPECT_EQ(strLog, std::string("SOCKS4 connecting 1.2.3.4:9134\n") + c.pszLog);
    }
}

TEST_F(SocksTest, Socks4RefusesADestinationThatIsNotIPv4) {
    // The proxy is reached, but the destination is turned down before a byte goes out. Stall ends
    // when the client closes the socket, so Received() below also depends on that close.
    CScriptedProxy proxy({CProxyStep::Stall()});
    ASSERT_TRUE(ConfigureProxy(NET_IPV6, proxy.Service(), SOCKS_VERSION_4));
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    bool fOk = true;
    const std::string strLog =
        LoggedText([&] { fOk = ConnectToService(CService("[2001:470::1]:9134"), h, ANSWERING_TIMEOUT_MS); });
    EXPECT_FALSE(fOk);
    EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
    EXPECT_EQ(strLog, "SOCKS4 connecting [2001:470::1]:9134\nERROR: Proxy destination is not IPv4\n");
    EXPECT_TRUE(proxy.Received().empty());
}

TEST_F(SocksTest, Socks5ReplyCodesAndTheirTexts) {
    struct Case {
        unsigned char nCode;
        const char* pszText;
    };
    // Codes 1 to 8 have texts of their own; 9 is the first without one and 0xff the highest. 0 is
    // missing because it means success.
    const Case cases[] = {
        {1, "Proxy error: general failure"},
        {2, "Proxy error: connection not allowed"},
        {3, "Proxy error: network unreachable"},
        {4, "Proxy error: host unreachable"},
        {5, "Proxy error: connection refused"},
        {6, "Proxy error: TTL expired"},
        {7, "Proxy error: protocol error"},
        {8, "Proxy error: address type not supported"},
        {9, "Proxy error: unknown"},
        {0xff, "Proxy error: unknown"},
    };
    for (const Case& c : cases) {
        // The proxy stalls after its reply and keeps the connection open, so the failure can come
        // from the code alone.
        CScriptedProxy proxy({CProxyStep::Read(3), CProxyStep::Send(SOCKS5_METHOD_ACCEPTED),
                              CProxyStep::Read(EXAMPLE_REQUEST_SIZE),
                              CProxyStep::Send({0x05, c.nCode, 0x00, 0x01, 0, 0, 0, 0, 0, 0}), CProxyStep::Stall()});
        platform::SocketHandle h = ConnectedTo(proxy);
        bool fOk = true;
        const std::string strLog =
            LoggedText([&] { fOk = Socks5Connect(EXAMPLE_HOST, 9134, h, ANSWERING_TIMEOUT_MS); });
        EXPECT_FALSE(fOk) << int(c.nCode);
        EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
        EXPECT_EQ(strLog, "SOCKS5 connecting example.com\nERROR: " + std::string(c.pszText) + "\n") << int(c.nCode);
        EXPECT_EQ(Socks5ErrorText(c.nCode), std::string(c.pszText));
    }
}

TEST_F(SocksTest, Socks5MalformedAndShortReplies) {
    struct Case {
        const char* pszWhat;
        Bytes greetingReply;
        Bytes reply; // after the request; empty: the proxy closes before answering it
        const char* pszError;
    };
    // The error text tells how far the exchange got: "Error reading proxy response" stands for a
    // cut in the method choice or in the reply's first four bytes, "Error reading from proxy" for
    // one in the bound address or port after them. The short replies miss as little as one byte:
    // 15 of 16 address bytes, one of two port bytes.
    const Case cases[] = {
        {"method refused", {0x05, 0xff}, {}, "Proxy failed to initialize"},
        {"SOCKS4 answer to the greeting", {0x04, 0x00}, {}, "Proxy failed to initialize"},
        {"half a method choice", {0x05}, {}, "Error reading proxy response"},
        {"no answer to the request", SOCKS5_METHOD_ACCEPTED, {}, "Error reading proxy response"},
        {"short reply", SOCKS5_METHOD_ACCEPTED, {0x05, 0x00, 0x00}, "Error reading proxy response"},
        {"reply of another version",
         SOCKS5_METHOD_ACCEPTED,
         {0x04, 0x00, 0x00, 0x01},
         "Proxy failed to accept request"},
        {"reserved byte set", SOCKS5_METHOD_ACCEPTED, {0x05, 0x00, 0x01, 0x01}, "Error: malformed proxy response"},
        {"unknown address type", SOCKS5_METHOD_ACCEPTED, {0x05, 0x00, 0x00, 0x02}, "Error: malformed proxy response"},
        {"short IPv4 address", SOCKS5_METHOD_ACCEPTED, {0x05, 0x00, 0x00, 0x01, 1, 2}, "Error reading from proxy"},
        {"short IPv6 address", SOCKS5_METHOD_ACCEPTED, Cat({0x05, 0x00, 0x00, 0x04}, Bytes(15, 1)),
         "Error reading from proxy"},
        {"no name length", SOCKS5_METHOD_ACCEPTED, {0x05, 0x00, 0x00, 0x03}, "Error reading from proxy"},
        {"short name", SOCKS5_METHOD_ACCEPTED, {0x05, 0x00, 0x00, 0x03, 5, 'a', 'b'}, "Error reading from proxy"},
        {"no port", SOCKS5_METHOD_ACCEPTED, {0x05, 0x00, 0x00, 0x01, 1, 2, 3, 4, 0x23}, "Error reading from proxy"},
    };
    for (const Case& c : cases) {
        std::vector<CProxyStep> vSteps = {CProxyStep::Read(3), CProxyStep::Send(c.greetingReply)};
        // The client sends its request only after an accepted method. With {0x05, 0xff} there is
        // no request to read, so the script goes straight to Close; with an accepted method and an
        // empty reply it reads the 18 bytes first.
        if (!c.reply.empty() || c.greetingReply == SOCKS5_METHOD_ACCEPTED)
            vSteps.push_back(CProxyStep::Read(EXAMPLE_REQUEST_SIZE));
        if (!c.reply.empty()) vSteps.push_back(CProxyStep::Send(c.reply));
        // Closing makes a short reply end at once instead of running into the time limit, which
        // the stall test covers.
        vSteps.push_back(CProxyStep::Close());
        CScriptedProxy proxy(vSteps);
        platform::SocketHandle h = ConnectedTo(proxy);
        bool fOk = true;
        const std::string strLog =
            LoggedText([&] { fOk = Socks5Connect(EXAMPLE_HOST, 9134, h, ANSWERING_TIMEOUT_MS); });
        EXPECT_FALSE(fOk) << c.pszWhat;
        EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE) << c.pszWhat;
        EXPECT_EQ(strLog, "SOCKS5 connecting example.com\nERROR: " + std::string(c.pszError) + "\n") << c.pszWhat;
    }
}

TEST_F(SocksTest, Socks5BoundAddressesOfEveryType) {
    // The success reply must be read to its end whatever the address type, including names of 0
    // and 255 characters, the limits of the length byte. Even the shortest, 7 bytes, can be split
    // after 5. The filler differs from "!", so a byte left unread would be seen; a byte too many
    // would be missing from the greeting.
    const Bytes replies[] = {
        Cat({0x05, 0x00, 0x00, 0x01}, Bytes(4 + 2, 7)),
        Cat({0x05, 0x00, 0x00, 0x04}, Bytes(16 + 2, 7)),
        {0x05, 0x00, 0x00, 0x03, 0, 0x12, 0x34},
        Cat({0x05, 0x00, 0x00, 0x03, 0xff}, Bytes(255 + 2, 'n')),
    };
    for (const Bytes& reply : replies) {
        // The reply comes in two pieces; the exchange reads on until it has all it needs.
        const Bytes first(reply.begin(), reply.begin() + 5), rest(reply.begin() + 5, reply.end());
        CScriptedProxy proxy({CProxyStep::Read(3), CProxyStep::Send(SOCKS5_METHOD_ACCEPTED),
                              CProxyStep::Read(EXAMPLE_REQUEST_SIZE), CProxyStep::Send(first), CProxyStep::Send(rest),
                              CProxyStep::SendText("!")});
        platform::SocketHandle h = ConnectedTo(proxy);
        ASSERT_TRUE(Socks5Connect(EXAMPLE_HOST, 9134, h, ANSWERING_TIMEOUT_MS)) << ToHexString(reply);
        // Nothing of the bound address is left over to be taken for the destination's bytes.
        EXPECT_EQ(ReadGreeting(h, 1), "!");
        platform::CloseSocket(h);
    }
}

TEST_F(SocksTest, Socks5HostNameLength) {
    // 256 characters fail before anything is sent.
    {
        CScriptedProxy proxy({CProxyStep::Stall()});
        platform::SocketHandle h = ConnectedTo(proxy);
        bool fOk = true;
        // Cut down to the one length byte, 256 would become 0, so such a name has to be refused.
        const std::string strHost(256, 'a');
        const std::string strLog = LoggedText([&] { fOk = Socks5Connect(strHost, 9134, h, ANSWERING_TIMEOUT_MS); });
        EXPECT_FALSE(fOk);
        EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
        EXPECT_EQ(strLog, "SOCKS5 connecting " + strHost + "\nERROR: Hostname too long\n");
        EXPECT_TRUE(proxy.Received().empty());
    }
    // 255 characters are the longest name the length byte can carry.
    {
        CScriptedProxy proxy({CProxyStep::Read(3), CProxyStep::Send(SOCKS5_METHOD_ACCEPTED),
                              CProxyStep::Read(5 + 255 + 2), CProxyStep::Send(SOCKS5_SUCCESS_IPV4)});
        platform::SocketHandle h = ConnectedTo(proxy);
        const std::string strHost(255, 'b');
        // Port 1 goes out as 0, 1 and shows the byte order.
        ASSERT_TRUE(Socks5Connect(strHost, 1, h, ANSWERING_TIMEOUT_MS));
        platform::CloseSocket(h);
        EXPECT_EQ(proxy.Received(),
                  Cat({0x05, 0x01, 0x00, 0x05, 0x01, 0x00, 0x03, 0xff}, Cat(TextBytes(strHost), {0, 1})));
    }
}

TEST_F(SocksTest, ProxyThatClosesEarly) {
    // The greeting can still be sent to a closed connection, since the kernel takes the bytes; the
    // failure shows at the read that follows.
    CScriptedProxy proxy({CProxyStep::Close()});
    platform::SocketHandle h = ConnectedTo(proxy);
    bool fOk = true;
    const std::string strLog = LoggedText([&] { fOk = Socks5Connect(EXAMPLE_HOST, 9134, h, ANSWERING_TIMEOUT_MS); });
    EXPECT_FALSE(fOk);
    EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
    EXPECT_EQ(strLog, "SOCKS5 connecting example.com\nERROR: Error reading proxy response\n");
}

// A proxy that accepts the connection and then answers nothing is given up on after the time limit, at each
// step of each exchange. Its script ends only when the client has closed the socket, so the false result
// cannot come from the proxy closing.
TEST_F(SocksTest, ProxyThatStallsIsRefusedAfterTheTimeout) {
    struct Case {
        const char* pszWhat;
        int nVersion;
        std::vector<CProxyStep> vSteps;
        const char* pszError;
    };
    // In the request case the script doesn't read the request; its 18 bytes wait in the socket
    // buffer, so the send succeeds and the time runs out at the reply.
    const Case cases[] = {
        {"SOCKS5 greeting", 5, {CProxyStep::Read(3), CProxyStep::Stall()}, "Error reading proxy response"},
        {"SOCKS5 half a method choice",
         5,
         {CProxyStep::Read(3), CProxyStep::Send({0x05}), CProxyStep::Stall()},
         "Error reading proxy response"},
        {"SOCKS5 request",
         5,
         {CProxyStep::Read(3), CProxyStep::Send(SOCKS5_METHOD_ACCEPTED), CProxyStep::Stall()},
         "Error reading proxy response"},
        {"SOCKS5 bound address",
         5,
         {CProxyStep::Read(3), CProxyStep::Send(SOCKS5_METHOD_ACCEPTED), CProxyStep::Read(EXAMPLE_REQUEST_SIZE),
          CProxyStep::Send({0x05, 0x00, 0x00, 0x01, 1, 2}), CProxyStep::Stall()},
         "Error reading from proxy"},
        {"SOCKS4 reply", 4, {CProxyStep::Read(13), CProxyStep::Stall()}, "Error reading proxy response"},
    };
    for (const Case& c : cases) {
        CScriptedProxy proxy(c.vSteps);
        platform::SocketHandle h = ConnectedTo(proxy);
        bool fOk = true;
        const std::string strLog = LoggedText([&] {
            fOk = c.nVersion == 5 ? Socks5Connect(EXAMPLE_HOST, 9134, h, STALL_TIMEOUT_MS)
                                  : Socks4Connect(CService("1.2.3.4:9134"), h, STALL_TIMEOUT_MS);
        });
        EXPECT_FALSE(fOk) << c.pszWhat;
        EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE) << c.pszWhat;
        // Looks for the error line alone, because the connecting line differs between the two
        // versions.
        EXPECT_NE(strLog.find(std::string("ERROR: ") + c.pszError + "\n"), std::string::npos) << c.pszWhat << strLog;
        proxy.Received(); // returns once the proxy saw the socket close
    }

    // Through the proxy table the connect time limit is the exchange's time limit.
    CScriptedProxy proxy({CProxyStep::Read(3), CProxyStep::Stall()});
    ASSERT_TRUE(ConfigureProxy(NET_TOR, proxy.Service(), SOCKS_VERSION_5));
    platform::SocketHandle h = platform::INVALID_SOCKET_HANDLE;
    EXPECT_FALSE(ConnectToService(CService(CNetAddr(TOR_NAME), 9134), h, STALL_TIMEOUT_MS));
    EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
}

} // namespace

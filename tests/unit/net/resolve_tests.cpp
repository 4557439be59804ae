#include "net/resolve.h"

#include "platform/sockets.h"
#include "testutil/tempdatadir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char TOR_NAME[] = "aebagbafaydqqcik.onion";

TEST(Resolve, ParseHostAndPort) {
    struct Case {
        const char* pszIn;
        const char* pszHost;
        int port;
    };
    const int DEFAULT_PORT = 9134;
    const Case cases[] = {
        {"[::1]:9134", "::1", 9134},
        {"::1", "::1", DEFAULT_PORT},
        {"[::1]", "::1", DEFAULT_PORT},
        {"1.2.3.4", "1.2.3.4", DEFAULT_PORT},
        {"1.2.3.4:", "1.2.3.4", DEFAULT_PORT},
        {"1.2.3.4:0", "1.2.3.4", DEFAULT_PORT},
        {"1.2.3.4:70000", "1.2.3.4", DEFAULT_PORT},
        {"1.2.3.4:1", "1.2.3.4", 1},
        {"1.2.3.4:65535", "1.2.3.4", 65535},
        {"1.2.3.4:65536", "1.2.3.4", DEFAULT_PORT},
        // Far beyond any port, and a value whose low 32 bits are 1: the whole number decides, not a truncation.
        {"1.2.3.4:4294967297", "1.2.3.4", DEFAULT_PORT},
        {"1.2.3.4:99999999999999999999999", "1.2.3.4", DEFAULT_PORT},
        {"1.2.3.4:x9", "1.2.3.4:x9", DEFAULT_PORT},
        {"1.2.3.4:9x", "1.2.3.4:9x", DEFAULT_PORT},
        {"1.2.3.4:-1", "1.2.3.4:-1", DEFAULT_PORT},
        {":80", "", 80},
        {"[::1]:-1", "[::1]:-1", DEFAULT_PORT},
        {"[2001:db8::1]:443", "2001:db8::1", 443},
        {"2001:db8::1:443", "2001:db8::1:443", DEFAULT_PORT},
        {"host.example:8333", "host.example", 8333},
        {"[host.example]", "host.example", DEFAULT_PORT},
        {"", "", DEFAULT_PORT},
        {"[]", "", DEFAULT_PORT},
        {"[", "[", DEFAULT_PORT},
        {"aebagbafaydqqcik.onion:9134", TOR_NAME, 9134},
    };
    for (const Case& c : cases) {
        int port = DEFAULT_PORT;
        std::string strHost = "unchanged";
        ParseHostAndPort(c.pszIn, port, strHost);
        EXPECT_EQ(strHost, c.pszHost) << c.pszIn;
        EXPECT_EQ(port, c.port) << c.pszIn;
    }
    // The port text must be read whole: a NUL inside it is not the end of the text.
    int port = DEFAULT_PORT;
    std::string strHost;
    ParseHostAndPort(std::string("1.2.3.4:80\0"
                                 "1",
                                 12),
                     port, strHost);
    EXPECT_EQ(port, DEFAULT_PORT);
    EXPECT_EQ(strHost, std::string("1.2.3.4:80\0"
                                   "1",
                                   12));
}

// Which texts name a port (by the colon rule of ParseHostAndPort) and whether it is one a start may accept.
TEST(Resolve, PortTextsAndTheirValidity) {
    struct Case {
        const char* pszIn;
        bool fHasPort;
        const char* pszPort;
        bool fValid;
    };
    const Case cases[] = {
        {"1.2.3.4", false, "", false},
        {"::1", false, "", false},
        {"[::1]", false, "", false},
        {"1.2.3.4:1", true, "1", true},
        {"1.2.3.4:65535", true, "65535", true},
        {"[::1]:0080", true, "0080", true},
        {"1.2.3.4:0000000009", true, "0000000009", true},
        {"1.2.3.4:000", true, "000", false},
        {"host:9134", true, "9134", true},
        {"1.2.3.4:", true, "", false},
        {"1.2.3.4:0", true, "0", false},
        {"1.2.3.4:65536", true, "65536", false},
        {"1.2.3.4:4294967297", true, "4294967297", false},
        {"1.2.3.4:x9", true, "x9", false},
        {"1.2.3.4:9x", true, "9x", false},
        {"1.2.3.4:-1", true, "-1", false},
        {"1.2.3.4:+80", true, "+80", false},
        {"1.2.3.4: 80", true, " 80", false},
        {"[::1]:abc", true, "abc", false},
        {":80", true, "80", true},
    };
    for (const Case& c : cases) {
        std::string strPort;
        EXPECT_EQ(FindPortText(c.pszIn, strPort), c.fHasPort) << c.pszIn;
        if (!c.fHasPort) continue;
        EXPECT_EQ(strPort, c.pszPort) << c.pszIn;
        EXPECT_EQ(IsPortText(strPort), c.fValid) << c.pszIn;
    }
    // The whole text is the number: a NUL inside it makes it none.
    EXPECT_FALSE(IsPortText(std::string("80\0"
                                        "1",
                                        4)));
}

TEST(Resolve, LiteralsAndOverlayNamesWithoutLookup) {
    std::vector<CNetAddr> vIP;
    ASSERT_TRUE(ResolveHost("1.2.3.4", vIP, 0, false));
    ASSERT_EQ(vIP.size(), 1u);
    EXPECT_EQ(vIP[0].FormatIp(), "1.2.3.4");
    ASSERT_TRUE(ResolveHost("[::1]", vIP, 0, false));
    EXPECT_EQ(vIP[0].FormatIp(), "::1");
    ASSERT_TRUE(ResolveHost("::1", vIP, 0, false));
    EXPECT_EQ(vIP[0].FormatIp(), "::1");
    // An overlay name needs no resolver, lookups or not.
    ASSERT_TRUE(ResolveHost(TOR_NAME, vIP, 1, false));
    ASSERT_EQ(vIP.size(), 1u);
    EXPECT_TRUE(vIP[0].IsTor());
    EXPECT_EQ(vIP[0].FormatIp(), TOR_NAME);

    // Names do not resolve while lookups are not allowed; nothing else does either.
    const char* failing[] = {"localhost", "", "1.2.3.4:x9", "[1.2.3.4", "256.1.1.1", "::1::", "aebagbaf.onion"};
    for (const char* psz : failing) {
        vIP.assign(1, CNetAddr("1.2.3.4"));
        EXPECT_FALSE(ResolveHost(psz, vIP, 0, false)) << psz;
        EXPECT_TRUE(vIP.empty() || std::string(psz).empty()) << psz;
    }
    // A NUL inside the text is not the end of the host name.
    EXPECT_FALSE(ResolveHost(std::string("1.2.3.4\0"
                                         "junk",
                                         12),
                             vIP, 0, false));

    EXPECT_EQ(CNetAddr("1.2.3.4:x9"), CNetAddr());
    EXPECT_EQ(CNetAddr("localhost", false), CNetAddr());
    EXPECT_FALSE(fNameLookup); // until start-up reads -dns
}

TEST(Resolve, NameLookupThroughTheSystemResolver) {
    // "localhost" comes from the hosts file; no query leaves the machine.
    std::vector<CNetAddr> vIP;
    ASSERT_TRUE(ResolveHost("localhost", vIP, 0, true));
    ASSERT_FALSE(vIP.empty());
    for (const CNetAddr& addr : vIP)
        EXPECT_TRUE(addr.IsLocal()) << addr.FormatIp();
    EXPECT_TRUE(CNetAddr("localhost", true).IsLocal());

    // Maximum 0 keeps every address the resolver gives, 1 only the first.
    std::vector<sockaddr_storage> vRaw;
    ASSERT_TRUE(platform::ResolveHostAddresses("localhost", false, vRaw));
    size_t nInet = 0;
    for (const sockaddr_storage& sa : vRaw)
        nInet += sa.ss_family == AF_INET || sa.ss_family == AF_INET6;
    EXPECT_EQ(vIP.size(), nInet);
    std::vector<CService> vServ;
    ASSERT_TRUE(ResolveServices("localhost:81", vServ, 9134, true, 1));
    ASSERT_EQ(vServ.size(), 1u);
    EXPECT_EQ(static_cast<const CNetAddr&>(vServ[0]), vIP[0]);
    EXPECT_EQ(vServ[0].Port(), 81);
}

TEST(Resolve, Services) {
    std::vector<CService> vServ(2);
    ASSERT_TRUE(ResolveServices("[::1]:9134", vServ, 1, false, 0));
    ASSERT_EQ(vServ.size(), 1u);
    EXPECT_EQ(vServ[0].FormatIpPort(), "[::1]:9134");
    ASSERT_TRUE(ResolveServices("1.2.3.4", vServ, 19134, false, 0));
    EXPECT_EQ(vServ[0].FormatIpPort(), "1.2.3.4:19134");
    // Failures leave the vector as it was.
    EXPECT_FALSE(ResolveServices("", vServ, 1, false, 0));
    EXPECT_FALSE(ResolveServices("1.2.3.4:x9", vServ, 1, false, 0));
    ASSERT_EQ(vServ.size(), 1u);
    EXPECT_EQ(vServ[0].FormatIpPort(), "1.2.3.4:19134");

    CService serv(CNetAddr("5.6.7.8"), 5);
    EXPECT_FALSE(ResolveService("no.such.name", serv, 1, false));
    EXPECT_EQ(serv.FormatIpPort(), "5.6.7.8:5");
    ASSERT_TRUE(ParseLiteralService(std::string(TOR_NAME) + ":9134", serv, 1));
    EXPECT_EQ(serv.FormatIpPort(), std::string(TOR_NAME) + ":9134");
    EXPECT_FALSE(ParseLiteralService("localhost", serv, 1));

    // The text constructors: default port 0 unless given; the zero service when nothing resolves.
    EXPECT_EQ(CService("1.2.3.4").FormatIpPort(), "1.2.3.4:0");
    EXPECT_EQ(CService("1.2.3.4", 9134).FormatIpPort(), "1.2.3.4:9134");
    EXPECT_EQ(CService(std::string("1.2.3.4:80"), 9134).FormatIpPort(), "1.2.3.4:80");
    EXPECT_EQ(CService(std::string("[::1]:80")).FormatIpPort(), "[::1]:80");
    EXPECT_EQ(CService("localhost:80", 9134, false), CService());
    EXPECT_EQ(CService("0.0.0.0:0").FormatIpPort(), "0.0.0.0:0");
}

} // namespace

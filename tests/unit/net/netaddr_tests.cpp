/*
 * Checks the 16-byte network address and the address-with-port type built on it: parsing,
 * classification, overlay names, text output, hashing, grouping, reachability scores, socket
 * addresses and ordering. IPv4 and the overlay networks are stored inside the IPv6 space behind
 * fixed prefixes, and much of what is tested follows from that. Most tests are tables of texts
 * with expected results, turned into addresses by Addr and into comparable bytes by Bytes and Hex.
 * No state is shared between the tests.
 */
#include "net/netaddr.h"

#include "testutil/loggedtext.h"
#include "testutil/tempdatadir.h"
#include "util/strencodings.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/un.h>
#include <vector>

namespace {

// The overlay name whose Base32 part is the bytes 01 .. 0A.
const char TOR_NAME[] = "aebagbafaydqqcik.onion";
// The Base32 part is the same as in TOR_NAME, so the two addresses differ only in their six prefix
// bytes.
const char I2P_NAME[] = "aebagbafaydqqcik.oc.b32.i2p";

// A text that does not parse leaves the default address, so comparing with CNetAddr() catches a
// mistyped table entry. The text "::" is exempt because it stands for that very value.
CNetAddr Addr(const std::string& strText) {
    CNetAddr addr(strText);
    if (strText != "::" && strText != "0.0.0.0") {
        EXPECT_NE(addr, CNetAddr()) << strText << " does not parse";
    }
    return addr;
}

// Reads the address back through in6_addr, which gives all 16 bytes in network order whatever the
// kind of address.
std::vector<unsigned char> Bytes(const CNetAddr& addr) {
    in6_addr a;
    addr.ToIn6Addr(&a);
    return std::vector<unsigned char>(a.s6_addr, a.s6_addr + 16);
}

std::string Hex(const std::vector<unsigned char>& v) { return ToHexString(v); }

// Pairs a name with a pointer to a member function, so that one loop can ask an address every
// question in the table.
struct Predicate {
    const char* pszName;
    bool (CNetAddr::*pf)() const;
};

// In the order of the classification table.
const Predicate PREDICATES[] = {
    {"IPv4", &CNetAddr::IsIPv4},
    {"IPv6", &CNetAddr::IsIPv6},
    {"Tor", &CNetAddr::IsTor},
    {"I2P", &CNetAddr::IsI2P},
    {"PrivateIPv4", &CNetAddr::IsPrivateIPv4},
    {"LinkLocalIPv4", &CNetAddr::IsLinkLocalIPv4},
    {"Documentation", &CNetAddr::IsDocumentation},
    {"6to4", &CNetAddr::Is6to4},
    {"Nat64", &CNetAddr::IsNat64},
    {"Teredo", &CNetAddr::IsTeredo},
    {"LinkLocalIPv6", &CNetAddr::IsLinkLocalIPv6},
    {"UniqueLocal", &CNetAddr::IsUniqueLocal},
    {"TranslatedIPv4", &CNetAddr::IsTranslatedIPv4},
    {"Orchid", &CNetAddr::IsOrchid},
    {"Local", &CNetAddr::IsLocal},
    {"Multicast", &CNetAddr::IsMulticast},
};

// Joins the names of all predicates that hold, in table order and with single spaces. Expected
// strings must keep that order, and a predicate that wrongly holds shows up as an extra word.
std::string TruePredicates(const CNetAddr& addr) {
    std::string str;
    for (const Predicate& p : PREDICATES) {
        if ((addr.*p.pf)()) str += (str.empty() ? "" : " ") + std::string(p.pszName);
    }
    return str;
}

TEST(NetAddr, FormsHoldTheirBytes) {
    EXPECT_EQ(Hex(Bytes(CNetAddr())), std::string(32, '0'));
    // An IPv4 address is kept in its IPv4-mapped form: ten zero bytes, ff ff, then the four
    // address bytes.
    EXPECT_EQ(Hex(Bytes(Addr("1.2.3.4"))), "00000000000000000000ffff01020304");
    // An overlay address is a six-byte prefix naming the network, followed by the ten bytes
    // decoded from the name.
    EXPECT_EQ(Hex(Bytes(Addr(TOR_NAME))), "fd87d87eeb430102030405060708090a");
    EXPECT_EQ(Hex(Bytes(Addr(I2P_NAME))), "fd60db4dddb50102030405060708090a");
    EXPECT_EQ(Hex(Bytes(Addr("2001:db8::ff"))), "20010db80000000000000000000000ff");
    // An IPv4-mapped IPv6 text is the IPv4 form itself.
    EXPECT_EQ(Addr("::ffff:1.2.3.4"), Addr("1.2.3.4"));

    in_addr a4;
    ASSERT_EQ(inet_pton(AF_INET, "1.2.3.4", &a4), 1);
    EXPECT_EQ(CNetAddr(a4), Addr("1.2.3.4"));
    in_addr back;
    EXPECT_TRUE(CNetAddr(a4).ToInAddr(&back));
    EXPECT_EQ(std::memcmp(&back, &a4, 4), 0);
    // Only the IPv4 form can be turned into an in_addr; any other address makes the call return
    // false.
    EXPECT_FALSE(Addr("::1").ToInAddr(&back));

    EXPECT_EQ(Addr("1.2.3.4").ByteFromEnd(0), 4);
    EXPECT_EQ(Addr("1.2.3.4").ByteFromEnd(3), 1);

    CNetAddr addr = Addr("1.2.3.4");
    addr.Clear();
    EXPECT_EQ(addr, CNetAddr());
}

TEST(NetAddr, ClassificationUsabilityAndKind) {
    // Usable and routable are separate answers: a loopback or private address is usable but not
    // routable. In these rows an address that is not routable has the kind NET_UNROUTABLE,
    // whatever its form.
    struct Case {
        const char* pszAddr;
        const char* pszPredicates;
        bool fUsable;
        bool fRoutable;
        NetworkKind kind;
    };
    const Case cases[] = {
        {"1.2.3.4", "IPv4", true, true, NET_IPV4},
        {"0.0.0.0", "IPv4 Local", false, false, NET_UNROUTABLE},
        {"255.255.255.255", "IPv4", false, false, NET_UNROUTABLE},
        {"0.1.2.3", "IPv4 Local", true, false, NET_UNROUTABLE},
        {"127.0.0.1", "IPv4 Local", true, false, NET_UNROUTABLE},
        {"10.0.0.1", "IPv4 PrivateIPv4", true, false, NET_UNROUTABLE},
        {"172.15.255.255", "IPv4", true, true, NET_IPV4},
        {"172.16.0.0", "IPv4 PrivateIPv4", true, false, NET_UNROUTABLE},
        {"172.31.255.255", "IPv4 PrivateIPv4", true, false, NET_UNROUTABLE},
        {"172.32.0.1", "IPv4", true, true, NET_IPV4},
        {"192.168.1.1", "IPv4 PrivateIPv4", true, false, NET_UNROUTABLE},
        {"192.169.1.1", "IPv4", true, true, NET_IPV4},
        {"169.254.1.1", "IPv4 LinkLocalIPv4", true, false, NET_UNROUTABLE},
        {"224.0.0.1", "IPv4 Multicast", true, true, NET_IPV4},
        {"239.255.255.255", "IPv4 Multicast", true, true, NET_IPV4},
        {"240.0.0.1", "IPv4", true, true, NET_IPV4},
        {"fe80::1", "IPv6 LinkLocalIPv6", true, false, NET_UNROUTABLE},
        {"fe80:0:0:1::1", "IPv6", true, true, NET_IPV6},
        {"fc00::1", "IPv6 UniqueLocal", true, false, NET_UNROUTABLE},
        {"fdff::1", "IPv6 UniqueLocal", true, false, NET_UNROUTABLE},
        {"2001:10::1", "IPv6 Orchid", true, false, NET_UNROUTABLE},
        {"2001:1f::1", "IPv6 Orchid", true, false, NET_UNROUTABLE},
        {"2001:20::1", "IPv6", true, true, NET_IPV6},
        {"2001:db8::1", "IPv6 Documentation", false, false, NET_UNROUTABLE},
        {"2002:102:304::", "IPv6 6to4", true, true, NET_IPV6},
        {"64:ff9b::102:304", "IPv6 Nat64", true, true, NET_IPV6},
        {"2001:0:4136:e378:8000:63bf:fefd:fcfb", "IPv6 Teredo", true, true, NET_IPV6},
        {"::ffff:0:1.2.3.4", "IPv6 TranslatedIPv4", true, true, NET_IPV6},
        {"::1", "IPv6 Local", true, false, NET_UNROUTABLE},
        {"ff02::1", "IPv6 Multicast", true, true, NET_IPV6},
        {"::", "IPv6", false, false, NET_UNROUTABLE},
        // The IPv4-mapped prefix moved three bytes forward.
        {"::ff:ff00:0:0:0", "IPv6", false, false, NET_UNROUTABLE},
        {"2001:470::1", "IPv6", true, true, NET_IPV6},
        // The overlay prefixes lie inside fc00::/7 and are routable all the same.
        {TOR_NAME, "Tor UniqueLocal", true, true, NET_TOR},
        {I2P_NAME, "I2P UniqueLocal", true, true, NET_I2P},
        {"fd87:d87e:eb43::1", "Tor UniqueLocal", true, true, NET_TOR},
    };
    for (const Case& c : cases) {
        const CNetAddr addr = Addr(c.pszAddr);
        EXPECT_EQ(TruePredicates(addr), c.pszPredicates) << c.pszAddr;
        EXPECT_EQ(addr.IsUsable(), c.fUsable) << c.pszAddr;
        EXPECT_EQ(addr.IsGloballyRoutable(), c.fRoutable) << c.pszAddr;
        // The tunnelled and translated forms, such as 6to4 and Teredo, count as IPv6 here even
        // though they carry an IPv4 address.
        EXPECT_EQ(addr.NetworkKind(), c.kind) << c.pszAddr;
    }
}

// NET_UNROUTABLE doubles as the answer for an unknown name. The name must match as a whole: a
// trailing space is not trimmed, and "onion" is not accepted for Tor.
TEST(NetAddr, NetworkFromNameIgnoresCase) {
    EXPECT_EQ(NetworkFromName("ipv4"), NET_IPV4);
    EXPECT_EQ(NetworkFromName("IPV4"), NET_IPV4);
    EXPECT_EQ(NetworkFromName("IPv6"), NET_IPV6);
    EXPECT_EQ(NetworkFromName("Tor"), NET_TOR);
    EXPECT_EQ(NetworkFromName("I2P"), NET_I2P);
    EXPECT_EQ(NetworkFromName("onion"), NET_UNROUTABLE);
    EXPECT_EQ(NetworkFromName(""), NET_UNROUTABLE);
    EXPECT_EQ(NetworkFromName("ipv4 "), NET_UNROUTABLE);
}

TEST(NetAddr, OverlayNamesRoundTripThroughBase32) {
    for (const char* pszName : {TOR_NAME, I2P_NAME}) {
        CNetAddr addr;
        ASSERT_TRUE(addr.SetOverlayName(pszName));
        EXPECT_EQ(addr.FormatIp(), pszName);
        // Any ten bytes come back as the name they were read from.
        for (int nFirst : {0x00, 0x7f, 0xff}) {
            // Ten bytes are 80 bits, exactly 16 Base32 characters, so no padding appears in the
            // name. The differing last byte shows that the end of the name is carried over too.
            std::vector<unsigned char> vName(10, static_cast<unsigned char>(nFirst));
            vName[9] = 0x5a;
            // Cuts off the 16 Base32 characters and keeps the suffix, ".onion" or ".oc.b32.i2p".
            const std::string strSuffix = std::string(pszName).substr(16);
            const std::string strName = EncodeBase32String(vName.data(), vName.size()) + strSuffix;
            ASSERT_EQ(strName.size(), 16 + strSuffix.size());
            CNetAddr other;
            ASSERT_TRUE(other.SetOverlayName(strName)) << strName;
            EXPECT_EQ(other.FormatIp(), strName);
            const std::vector<unsigned char> vBytes = Bytes(other);
            // Skips the six prefix bytes; the remaining ten must be the ones that were encoded.
            EXPECT_EQ(std::vector<unsigned char>(vBytes.begin() + 6, vBytes.end()), vName);
        }
    }
    // Letters of either case decode; the name comes back in lower case.
    CNetAddr upper;
    // Only the Base32 part may be in upper case; the suffix has to be in lower case.
    ASSERT_TRUE(upper.SetOverlayName("AEBAGBAFAYDQQCIK.onion"));
    EXPECT_EQ(upper, Addr(TOR_NAME));
}

// A name is accepted only if it has a known suffix and decodes to exactly ten bytes. Eight
// characters give 40 bits or 5 bytes, and 24 give 120 bits or 15 bytes, so both are refused.
TEST(NetAddr, NonOverlayNamesLeaveTheAddressUnchanged) {
    const char* rejected[] = {
        ".onion",                         // no name at all
        "abcdefgh.onion",                 // 5 bytes
        "aebagbafaydqqcikaebagbaf.onion", // 15 bytes
        ".oc.b32.i2p",                    // 11 characters
        "a.oc.b32.i2p",                   // 12 characters, no bytes
        "aebagbafaydqqcik.ONION",         // the suffix is case-sensitive
        "aebagbafaydqqcik.b32.i2p",       // not the overlay suffix
        "aebagbafaydqqcik",               // no suffix
        "1.2.3.4",
    };
    for (const char* psz : rejected) {
        // Starts from a real address, so that a refused name which had already written or cleared
        // some bytes would be noticed.
        CNetAddr addr = Addr("1.2.3.4");
        EXPECT_FALSE(addr.SetOverlayName(psz)) << psz;
        EXPECT_EQ(addr, Addr("1.2.3.4")) << psz;
    }
}

TEST(NetAddr, TextForms) {
    EXPECT_EQ(CService(Addr("1.2.3.4"), 9134).FormatIpPort(), "1.2.3.4:9134");
    // An IPv6 address is put in brackets to keep its colons apart from the one before the port.
    // IPv4 addresses and overlay names need none.
    EXPECT_EQ(CService(Addr("::1"), 9134).FormatIpPort(), "[::1]:9134");
    EXPECT_EQ(CService(Addr("2001:db8::ff"), 1).FormatIpPort(), "[2001:db8::ff]:1");
    EXPECT_EQ(CService(Addr(TOR_NAME), 9134).FormatIpPort(), std::string(TOR_NAME) + ":9134");
    EXPECT_EQ(CService(Addr(I2P_NAME), 0).FormatIpPort(), std::string(I2P_NAME) + ":0");
    EXPECT_EQ(CService(Addr("1.2.3.4"), 65535).FormatPort(), "65535");
    EXPECT_EQ(CService(Addr("1.2.3.4"), 9134).Format(), "1.2.3.4:9134");
    EXPECT_EQ(Addr("::ffff:0:1.2.3.4").FormatIp(), "::ffff:0:102:304");
    EXPECT_EQ(Addr("64:ff9b::102:304").Format(), "64:ff9b::102:304");
    EXPECT_EQ(CNetAddr().FormatIp(), "::");

    EXPECT_EQ(LoggedText([] { Addr("1.2.3.4").Print(); }), "CNetAddr(1.2.3.4)\n");
    EXPECT_EQ(LoggedText([] { CService(Addr("::1"), 80).Print(); }), "CService([::1]:80)\n");
}

TEST(NetAddr, Hash64IsTheLowEightBytesOfTheDoubleSha256) {
    // Values from an independent SHA-256 over the 16 address bytes.
    EXPECT_EQ(Addr("1.2.3.4").Hash64(), 0x3a1dde7d472d5dcfULL);
    EXPECT_EQ(Addr("::1").Hash64(), 0x19a6eb6279b8db2eULL);
}

TEST(NetAddr, GroupKeys) {
    // The expected key is written in hexadecimal, two digits a byte. The first byte is the class:
    // 00 unroutable, 01 IPv4, 02 IPv6, 03 Tor, 04 I2P. The rest is the leading part of the address
    // that members of a group share.
    struct Case {
        const char* pszAddr;
        const char* pszKey;
    };
    const Case cases[] = {
        {"1.2.3.4", "010102"},
        {"1.2.200.200", "010102"},
        {"2002:0102:0304::", "010102"},
        {"2001:0:4136:e378:8000:63bf:fefd:fcfb", "010102"},
        {"64:ff9b::102:304", "010102"},
        {"::ffff:0:1.2.3.4", "010102"},
        {"2001:db8::", "00"},
        {"127.0.0.1", "00"},
        {"10.1.2.3", "00"},
        {"::1", "00"},
        {"2011:470:abcd::", "02201104"
                            "70af"},
        {"2011:470:1234::", "0220110470"
                            "1f"},
        {"2001:470::", "0220010470"},
        {"2001:470:abcd::1", "0220010470"},
        {"2a00:1450:4001::1", "022a001450"},
        {TOR_NAME, "030f"},
        {"fd87:d87e:eb43:f000::", "03ff"},
        {I2P_NAME, "040f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Addr(c.pszAddr).GroupKey()), c.pszKey) << c.pszAddr;
}

TEST(NetAddr, ReachabilityScores) {
    const CNetAddr ipv4 = Addr("1.2.3.4");
    const CNetAddr ipv6 = Addr("2001:470::1");
    const CNetAddr sixToFour = Addr("2002:102:304::1");
    const CNetAddr nat64 = Addr("64:ff9b::102:304");
    const CNetAddr translated = Addr("::ffff:0:1.2.3.4");
    const CNetAddr tor = Addr(TOR_NAME);
    const CNetAddr i2p = Addr(I2P_NAME);
    const CNetAddr teredo = Addr("2001:0:4136:e378:8000:63bf:fefd:fcfb");
    const CNetAddr unroutable = Addr("10.0.0.1");

    // Rows: the partner; columns: our own address (IPv4, IPv6, 6to4, NAT64, translated, Tor, I2P, Teredo).
    const CNetAddr* own[] = {&ipv4, &ipv6, &sixToFour, &nat64, &translated, &tor, &i2p, &teredo};
    // The eight scores follow the order of own[], so a new column has to be added in both places.
    struct Row {
        const CNetAddr* pPartner;
        const char* pszName;
        int scores[8];
    };
    // Higher is better. An IPv6 partner prefers our native IPv6 address (5) to our IPv4 one (4),
    // and an overlay partner prefers an address in its own network (6). An I2P partner gives
    // everything else the lowest score in the table, 1, while a Tor partner still rates IPv4 at 4.
    // A null partner means nothing is known about it, and an unroutable partner is scored the same
    // way.
    const Row rows[] = {
        {&ipv4, "IPv4", {4, 1, 1, 1, 1, 1, 1, 1}},      {&ipv6, "IPv6", {4, 5, 3, 3, 3, 1, 1, 2}},
        {&sixToFour, "6to4", {4, 5, 3, 3, 3, 1, 1, 2}}, {&tor, "Tor", {4, 1, 1, 1, 1, 6, 1, 1}},
        {&i2p, "I2P", {1, 1, 1, 1, 1, 1, 6, 1}},        {&teredo, "Teredo", {4, 3, 3, 3, 3, 1, 1, 2}},
        {nullptr, "unknown", {4, 3, 3, 3, 3, 6, 6, 2}}, {&unroutable, "unroutable", {4, 3, 3, 3, 3, 6, 6, 2}},
    };
    for (const Row& row : rows) {
        for (size_t i = 0; i < 8; i++)
            EXPECT_EQ(own[i]->ReachabilityScore(row.pPartner), row.scores[i]) << row.pszName << " column " << i;
    }
    // An address of ours that is not globally routable is unreachable for everyone.
    for (const CNetAddr* pPartner : {&ipv4, &ipv6, static_cast<const CNetAddr*>(nullptr)}) {
        // Our own address is judged first, so the partner, known or not, makes no difference here.
        EXPECT_EQ(unroutable.ReachabilityScore(pPartner), REACH_UNREACHABLE);
        EXPECT_EQ(Addr("::1").ReachabilityScore(pPartner), REACH_UNREACHABLE);
    }
}

TEST(Service, SocketAddresses) {
    const CService ipv4(Addr("1.2.3.4"), 9134);
    sockaddr_storage storage;
    // The length works in both directions: the caller passes in the room available, and ToSockAddr
    // replaces it with the size it wrote, 16 bytes for IPv4 and 28 for IPv6.
    socklen_t nLen = sizeof(storage);
    ASSERT_TRUE(ipv4.ToSockAddr(reinterpret_cast<sockaddr*>(&storage), &nLen));
    EXPECT_EQ(nLen, 16u);
    const sockaddr_in* p4 = reinterpret_cast<const sockaddr_in*>(&storage);
    EXPECT_EQ(p4->sin_family, AF_INET);
    // Port 9134 is 0x23ae, and the raw bytes are compared to show that it is stored in network
    // order on any host.
    EXPECT_EQ(std::memcmp(&p4->sin_port, "\x23\xae", 2), 0);
    EXPECT_EQ(std::memcmp(&p4->sin_addr, "\x01\x02\x03\x04", 4), 0);
    CService back;
    ASSERT_TRUE(back.FromSockAddr(reinterpret_cast<const sockaddr*>(&storage)));
    EXPECT_EQ(back, ipv4);
    EXPECT_EQ(CService(*p4), ipv4);

    const CService ipv6(Addr("2001:db8::ff"), 443);
    // The IPv4 call left 16 here, which would be too little room for the 28 bytes of an IPv6
    // socket address.
    nLen = sizeof(storage);
    ASSERT_TRUE(ipv6.ToSockAddr(reinterpret_cast<sockaddr*>(&storage), &nLen));
    EXPECT_EQ(nLen, 28u);
    const sockaddr_in6* p6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    EXPECT_EQ(p6->sin6_family, AF_INET6);
    EXPECT_EQ(ntohs(p6->sin6_port), 443);
    EXPECT_EQ(p6->sin6_flowinfo, 0u);
    EXPECT_EQ(p6->sin6_scope_id, 0u);
    ASSERT_TRUE(back.FromSockAddr(reinterpret_cast<const sockaddr*>(&storage)));
    EXPECT_EQ(back, ipv6);
    EXPECT_EQ(CService(*p6), ipv6);

    // Buffers one byte short, and the overlay networks, have no socket address.
    nLen = 15;
    EXPECT_FALSE(ipv4.ToSockAddr(reinterpret_cast<sockaddr*>(&storage), &nLen));
    nLen = 27;
    EXPECT_FALSE(ipv6.ToSockAddr(reinterpret_cast<sockaddr*>(&storage), &nLen));
    for (const char* psz : {TOR_NAME, I2P_NAME}) {
        // Full room is given, so the refusal can only come from the kind of address and not from
        // the size.
        nLen = sizeof(storage);
        EXPECT_FALSE(CService(Addr(psz), 1).ToSockAddr(reinterpret_cast<sockaddr*>(&storage), &nLen)) << psz;
    }

    // A socket address of another family changes nothing.
    sockaddr_un unixAddr{};
    unixAddr.sun_family = AF_UNIX;
    // Starts from a filled service, because a default one could not show whether the failed call
    // had cleared it.
    CService unchanged = ipv4;
    EXPECT_FALSE(unchanged.FromSockAddr(reinterpret_cast<const sockaddr*>(&unixAddr)));
    EXPECT_EQ(unchanged, ipv4);
}

// The constructors take a structure whose type already fixes the family, so a mismatch there ends
// the process, while FromSockAddr only returns false for a family it does not handle.
TEST(ServiceDeathTest, SocketAddressOfTheWrongFamilyIsAFatalFault) {
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sockaddr_in addr{};
    addr.sin_family = AF_INET6;
    // The second argument is a regular expression matched against the child's error output, so the
    // text of the failed condition has to appear there.
    EXPECT_DEATH(CService{addr}, "addr.sin_family == AF_INET");
    sockaddr_in6 addr6{};
    addr6.sin6_family = AF_INET;
    EXPECT_DEATH(CService{addr6}, "addr.sin6_family == AF_INET6");
}

TEST(Service, OrderEqualityAndKeyBytes) {
    const CService a(Addr("1.2.3.4"), 1), b(Addr("1.2.3.4"), 2);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // Seen as plain addresses the two are equal, and neither sorts before the other: the port
    // belongs to the service alone.
    EXPECT_EQ(static_cast<const CNetAddr&>(a), static_cast<const CNetAddr&>(b));
    EXPECT_FALSE(static_cast<const CNetAddr&>(a) < static_cast<const CNetAddr&>(b));
    // The address decides before the port, and bytes compare unsigned.
    EXPECT_TRUE(CService(Addr("1.2.3.4"), 9) < CService(Addr("1.2.3.5"), 1));
    // The deciding bytes are 0x01 and 0xc8. As signed values 0xc8 would be negative and the order
    // would turn round.
    EXPECT_TRUE(Addr("1.2.3.4") < Addr("200.0.0.0"));
    EXPECT_TRUE(Addr("1.2.3.4") < Addr("::ffff:1.2.3.5"));
    // Both begin with ten zero bytes; the eleventh is 00 for ::1 and ff for the mapped IPv4 form.
    EXPECT_TRUE(Addr("::1") < Addr("1.2.3.4"));

    // The key is the 16 address bytes followed by the port with its high byte first, 18 bytes in
    // all.
    EXPECT_EQ(Hex(CService(Addr("1.2.3.4"), 9134).KeyBytes()), "00000000000000000000ffff01020304"
                                                               "23ae");
    EXPECT_EQ(CService(Addr("::1"), 1).KeyBytes().size(), SERVICE_KEY_SIZE);

    CService s(Addr("1.2.3.4"), 5);
    EXPECT_EQ(s.Port(), 5);
    s.AssignPort(9134);
    EXPECT_EQ(s.Port(), 9134);
    // Clears the port along with the address; otherwise the service would still differ from a
    // default one.
    s.Clear();
    EXPECT_EQ(s, CService());
    EXPECT_EQ(CService().Port(), 0);
}

} // namespace

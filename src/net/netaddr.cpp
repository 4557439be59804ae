/*
 * Classifies, formats, compares and scores addresses held as one 16-byte value, and converts them
 * to and from socket addresses. Classification compares leading bytes with fixed prefixes;
 * IsGloballyRoutable builds on it, and NetworkKind, GroupKey and ReachabilityScore ask for
 * routability first. Host text goes through the resolver, while SetOverlayName decodes Tor and I2P
 * names itself. CService adds the port, and its ToSockAddr also serves FormatIp, which lets the
 * system print whatever is not an overlay name.
 */
#include "net/netaddr.h"

#include "crypto/hash.h"
#include "net/netassert.h"
#include "net/resolve.h"
#include "platform/sockets.h"
#include "util/logging.h"
#include "util/strencodings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace net_detail {

// Flushes before aborting, because abort need not write out buffered streams.
void NetAssertFailed(const char* pszText, const char* pszFile, int nLine) {
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", pszFile, nLine, pszText);
    std::fflush(stderr);
    std::abort();
}

} // namespace net_detail

namespace {

// Bytes 0-11 of an IPv4 address in its IPv6 form.
constexpr unsigned char IPV4_IN_IPV6_PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr size_t IPV4_OFFSET = 12;

// The overlay networks: 6 prefix bytes, then the 10 bytes that the name's Base32 text encodes.
constexpr size_t OVERLAY_PREFIX_SIZE = 6;
// 16 - 6 = 10 bytes, or 80 bits, which Base32 writes as 16 characters of 5 bits.
constexpr size_t OVERLAY_NAME_SIZE = NET_ADDR_SIZE - OVERLAY_PREFIX_SIZE;
constexpr unsigned char TOR_PREFIX[OVERLAY_PREFIX_SIZE] = {0xfd, 0x87, 0xd8, 0x7e, 0xeb, 0x43};
constexpr unsigned char I2P_PREFIX[OVERLAY_PREFIX_SIZE] = {0xfd, 0x60, 0xdb, 0x4d, 0xdd, 0xb5};
const std::string TOR_SUFFIX = ".onion";
const std::string I2P_SUFFIX = ".oc.b32.i2p";

// A prefix of 00 x7 FF FF (the IPv4-mapped prefix moved three bytes forward): never a real address.
constexpr unsigned char SHIFTED_IPV4_PREFIX[9] = {0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr unsigned char DOCUMENTATION_PREFIX[4] = {0x20, 0x01, 0x0d, 0xb8};
constexpr unsigned char SIX_TO_FOUR_PREFIX[2] = {0x20, 0x02};
constexpr unsigned char NAT64_PREFIX[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr unsigned char TEREDO_PREFIX[4] = {0x20, 0x01, 0x00, 0x00};
constexpr unsigned char LINK_LOCAL_IPV6_PREFIX[8] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0};
constexpr unsigned char TRANSLATED_IPV4_PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0};
constexpr unsigned char ORCHID_PREFIX[3] = {0x20, 0x01, 0x00};
constexpr unsigned char IPV6_LOOPBACK[NET_ADDR_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
// The one IPv6 block whose group key carries 36 bits rather than 32.
constexpr unsigned char IPV6_LONG_GROUP_PREFIX[4] = {0x20, 0x11, 0x04, 0x70};

// Sizes of the socket addresses ToSockAddr writes.
constexpr socklen_t SOCKADDR_IN_SIZE = sizeof(sockaddr_in);   // 16
constexpr socklen_t SOCKADDR_IN6_SIZE = sizeof(sockaddr_in6); // 28

// N comes from the array's type, so the whole prefix is compared. ip must have at least N readable
// bytes.
template <size_t N> bool HasPrefix(const unsigned char* ip, const unsigned char (&prefix)[N]) {
    return std::memcmp(ip, prefix, N) == 0;
}

// The size test comes first because the unsigned subtraction would wrap around for a text shorter
// than the suffix.
bool EndsWith(const std::string& str, const std::string& suffix) {
    return str.size() >= suffix.size() && str.compare(str.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The network kind of the reachability table: NET_UNKNOWN without a partner, NET_TEREDO for Teredo.
int ExtendedNetworkKind(const CNetAddr* paddr) {
    if (paddr == nullptr) return NET_UNKNOWN;
    // Teredo has to be tested before NetworkKind, which would report a routable Teredo address as
    // NET_IPV6.
    if (paddr->IsTeredo()) return NET_TEREDO;
    return paddr->NetworkKind();
}

// Columns of the reachability table: our own address's network.
enum ReachColumn { OWN_IPV4, OWN_IPV6, OWN_TOR, OWN_I2P, OWN_TEREDO, OWN_COLUMNS };
// Rows: the partner's network; the last row is an unknown or unroutable partner.
enum ReachRow { THEIR_IPV4, THEIR_IPV6, THEIR_TOR, THEIR_I2P, THEIR_TEREDO, THEIR_UNKNOWN, THEIR_ROWS };

// The one cell that depends on more than the two networks: our IPv6 address for an IPv6 partner, weak when it
// is a tunnelled IPv4 address and strong otherwise. The table holds REACH_IPV6_STRONG there.
constexpr int REACH_TABLE[THEIR_ROWS][OWN_COLUMNS] = {
    /* IPv4    */ {REACH_IPV4, REACH_DEFAULT, REACH_DEFAULT, REACH_DEFAULT, REACH_DEFAULT},
    /* IPv6    */ {REACH_IPV4, REACH_IPV6_STRONG, REACH_DEFAULT, REACH_DEFAULT, REACH_TEREDO},
    /* Tor     */ {REACH_IPV4, REACH_DEFAULT, REACH_PRIVATE, REACH_DEFAULT, REACH_DEFAULT},
    /* I2P     */ {REACH_DEFAULT, REACH_DEFAULT, REACH_DEFAULT, REACH_PRIVATE, REACH_DEFAULT},
    /* Teredo  */ {REACH_IPV4, REACH_IPV6_WEAK, REACH_DEFAULT, REACH_DEFAULT, REACH_TEREDO},
    /* unknown */ {REACH_IPV4, REACH_IPV6_WEAK, REACH_PRIVATE, REACH_PRIVATE, REACH_TEREDO},
};

// The default stands for IPv6. An unroutable own address does not reach it, since
// ReachabilityScore returns before looking up the column.
ReachColumn ColumnOf(int nKind) {
    switch (nKind) {
    case NET_IPV4:
        return OWN_IPV4;
    case NET_TOR:
        return OWN_TOR;
    case NET_I2P:
        return OWN_I2P;
    case NET_TEREDO:
        return OWN_TEREDO;
    default:
        return OWN_IPV6;
    }
}

// IPv6 has its own case here, unlike in ColumnOf, because the default means that nothing useful is
// known of the partner: both NET_UNKNOWN and NET_UNROUTABLE end there.
ReachRow RowOf(int nKind) {
    switch (nKind) {
    case NET_IPV4:
        return THEIR_IPV4;
    case NET_IPV6:
        return THEIR_IPV6;
    case NET_TOR:
        return THEIR_TOR;
    case NET_I2P:
        return THEIR_I2P;
    case NET_TEREDO:
        return THEIR_TEREDO;
    default:
        return THEIR_UNKNOWN;
    }
}

} // namespace

NetworkKind NetworkFromName(const std::string& strName) {
    std::string strLower = strName;
    // Only the ASCII letters A to Z are changed, so the result does not depend on the locale.
    std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (strLower == "ipv4") return NET_IPV4;
    if (strLower == "ipv6") return NET_IPV6;
    if (strLower == "tor") return NET_TOR;
    if (strLower == "i2p") return NET_I2P;
    return NET_UNROUTABLE;
}

// ---- CNetAddr ----

CNetAddr::CNetAddr() { Clear(); }

CNetAddr::CNetAddr(const in_addr& ipv4Addr) {
    std::memcpy(ip, IPV4_IN_IPV6_PREFIX, sizeof(IPV4_IN_IPV6_PREFIX));
    std::memcpy(ip + IPV4_OFFSET, &ipv4Addr, 4);
}

CNetAddr::CNetAddr(const in6_addr& ipv6Addr) { std::memcpy(ip, &ipv6Addr, NET_ADDR_SIZE); }

CNetAddr::CNetAddr(const char* pszIp, bool fAllowLookup) : CNetAddr(std::string(pszIp), fAllowLookup) {}

CNetAddr::CNetAddr(const std::string& strIp, bool fAllowLookup) {
    // The byte array has no initializer, so it is cleared first; this zero address is what remains
    // when the text does not resolve.
    Clear();
    std::vector<CNetAddr> vAddrs;
    if (ResolveHost(strIp, vAddrs, 1, fAllowLookup)) *this = vAddrs[0];
}

void CNetAddr::Clear() { std::memset(ip, 0, sizeof(ip)); }

unsigned char CNetAddr::ByteFromEnd(int n) const { return ip[NET_ADDR_SIZE - 1 - n]; }

bool CNetAddr::SetOverlayName(const std::string& strName) {
    const unsigned char* pPrefix = nullptr;
    size_t nSuffix = 0;
    // The suffix comparison is case-sensitive, and at least one character must precede the suffix.
    // The I2P test says the same with 12, as its suffix has 11 characters.
    if (strName.size() > TOR_SUFFIX.size() && EndsWith(strName, TOR_SUFFIX)) {
        pPrefix = TOR_PREFIX;
        nSuffix = TOR_SUFFIX.size();
    } else if (strName.size() >= 12 && EndsWith(strName, I2P_SUFFIX)) {
        pPrefix = I2P_PREFIX;
        nSuffix = I2P_SUFFIX.size();
    } else {
        return false;
    }
    // A 22-character Tor name loses the 6 of its suffix, and the remaining 16 characters carry the
    // 80 bits of a 10-byte name.
    const std::vector<unsigned char> vchName = DecodeBase32String(strName.substr(0, strName.size() - nSuffix).c_str());
    // Checked before anything is written: it keeps the copy below within bounds and leaves the
    // address unchanged on failure.
    if (vchName.size() != OVERLAY_NAME_SIZE) return false;
    std::memcpy(ip, pPrefix, OVERLAY_PREFIX_SIZE);
    std::memcpy(ip + OVERLAY_PREFIX_SIZE, vchName.data(), OVERLAY_NAME_SIZE);
    return true;
}

bool CNetAddr::IsIPv4() const { return HasPrefix(ip, IPV4_IN_IPV6_PREFIX); }

// IPv6 is whatever the other three tests refuse, so the zero address, Teredo and 6to4 addresses
// count as IPv6 too.
bool CNetAddr::IsIPv6() const { return !IsIPv4() && !IsTor() && !IsI2P(); }

bool CNetAddr::IsTor() const { return HasPrefix(ip, TOR_PREFIX); }

bool CNetAddr::IsI2P() const { return HasPrefix(ip, I2P_PREFIX); }

bool CNetAddr::IsPrivateIPv4() const {
    if (!IsIPv4()) return false;
    const unsigned char a = ip[12], b = ip[13];
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool CNetAddr::IsLinkLocalIPv4() const { return IsIPv4() && ip[12] == 169 && ip[13] == 254; }

bool CNetAddr::IsDocumentation() const { return HasPrefix(ip, DOCUMENTATION_PREFIX); }

bool CNetAddr::Is6to4() const { return HasPrefix(ip, SIX_TO_FOUR_PREFIX); }

bool CNetAddr::IsNat64() const { return HasPrefix(ip, NAT64_PREFIX); }

bool CNetAddr::IsTeredo() const { return HasPrefix(ip, TEREDO_PREFIX); }

bool CNetAddr::IsLinkLocalIPv6() const { return HasPrefix(ip, LINK_LOCAL_IPV6_PREFIX); }

// The mask drops the lowest bit of the first byte, so both fc and fd match.
bool CNetAddr::IsUniqueLocal() const { return (ip[0] & 0xfe) == 0xfc; }

bool CNetAddr::IsTranslatedIPv4() const { return HasPrefix(ip, TRANSLATED_IPV4_PREFIX); }

// 28 bits are three whole bytes and the upper half of the fourth, so 2001:10:: up to 2001:1f::
// match whatever the lower half holds.
bool CNetAddr::IsOrchid() const { return HasPrefix(ip, ORCHID_PREFIX) && (ip[3] & 0xf0) == 0x10; }

bool CNetAddr::IsLocal() const {
    if (IsIPv4() && (ip[12] == 0 || ip[12] == 127)) return true;
    return std::memcmp(ip, IPV6_LOOPBACK, NET_ADDR_SIZE) == 0;
}

// The upper four bits 1110 cover first bytes 224 to 239.
bool CNetAddr::IsMulticast() const { return (IsIPv4() && (ip[12] & 0xf0) == 0xe0) || ip[0] == 0xff; }

bool CNetAddr::IsUsable() const {
    if (HasPrefix(ip, SHIFTED_IPV4_PREFIX)) return false;
    static constexpr unsigned char ZERO[NET_ADDR_SIZE] = {};
    if (std::memcmp(ip, ZERO, NET_ADDR_SIZE) == 0) return false;
    if (IsDocumentation()) return false;
    if (IsIPv4()) {
        // Each byte is widened to an unsigned 32-bit value before its shift; as a plain int, a
        // first byte of 128 or more would be shifted into the sign bit.
        const uint32_t nIpv4 = static_cast<uint32_t>(ip[12]) << 24 | static_cast<uint32_t>(ip[13]) << 16 |
                               static_cast<uint32_t>(ip[14]) << 8 | ip[15];
        if (nIpv4 == 0xffffffff || nIpv4 == 0) return false;
    }
    return true;
}

bool CNetAddr::IsGloballyRoutable() const {
    // The overlay prefixes lie inside fc00::/7; they are routable through their networks all the same.
    return IsUsable() && !(IsPrivateIPv4() || IsLinkLocalIPv4() || IsLinkLocalIPv6() ||
                           (IsUniqueLocal() && !IsTor() && !IsI2P()) || IsOrchid() || IsLocal());
}

NetworkKind CNetAddr::NetworkKind() const {
    if (!IsGloballyRoutable()) return NET_UNROUTABLE;
    if (IsIPv4()) return NET_IPV4;
    if (IsTor()) return NET_TOR;
    if (IsI2P()) return NET_I2P;
    return NET_IPV6;
}

// Overlay addresses must be handled first, because ToSockAddr refuses them. The port of the
// temporary service is 0 since only the host part is printed.
std::string CNetAddr::FormatIp() const {
    if (IsTor()) return EncodeBase32String(ip + OVERLAY_PREFIX_SIZE, OVERLAY_NAME_SIZE) + TOR_SUFFIX;
    if (IsI2P()) return EncodeBase32String(ip + OVERLAY_PREFIX_SIZE, OVERLAY_NAME_SIZE) + I2P_SUFFIX;
    CService serv(*this, 0);
    sockaddr_storage sockaddr{};
    socklen_t nLen = sizeof(sockaddr);
    std::string strHost;
    if (serv.ToSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &nLen) &&
        platform::FormatNumericHost(reinterpret_cast<const struct sockaddr*>(&sockaddr), nLen, strHost))
        return strHost;
    // Reached only when the system could not format the address. The IPv6 form below has no "::"
    // shortening: 2001:db8::1 comes out as 2001:db8:0:0:0:0:0:1.
    if (IsIPv4()) return FormatString("%u.%u.%u.%u", ip[12], ip[13], ip[14], ip[15]);
    return FormatString("%x:%x:%x:%x:%x:%x:%x:%x", ip[0] << 8 | ip[1], ip[2] << 8 | ip[3], ip[4] << 8 | ip[5],
                        ip[6] << 8 | ip[7], ip[8] << 8 | ip[9], ip[10] << 8 | ip[11], ip[12] << 8 | ip[13],
                        ip[14] << 8 | ip[15]);
}

void CNetAddr::Print() const { DebugLogPrintf("CNetAddr(%s)\n", FormatIp().c_str()); }

uint64_t CNetAddr::Hash64() const { return DoubleSha256(std::span<const unsigned char>(ip, NET_ADDR_SIZE)).GetLow64(); }

// The order of the tests matters: addresses that embed an IPv4 address are caught before the
// general IPv6 case, so they get the same key as the plain IPv4 address would.
std::vector<unsigned char> CNetAddr::GroupKey() const {
    std::vector<unsigned char> vchRet;
    // All unroutable addresses share this one-byte key, whatever their bytes.
    if (!IsGloballyRoutable()) {
        vchRet.push_back(NET_UNROUTABLE);
    } else if (IsIPv4() || IsTranslatedIPv4() || IsNat64()) {
        // The /16 of the IPv4 address, embedded or plain.
        vchRet = {NET_IPV4, ip[12], ip[13]};
    } else if (Is6to4()) {
        // 6to4 puts the IPv4 address right behind its two prefix bytes: 2002:c000:204:: has c0 00
        // there and gives NET_IPV4, 192, 0, the key of 192.0.2.4.
        vchRet = {NET_IPV4, ip[2], ip[3]};
    } else if (IsTeredo()) {
        // Teredo carries its client's IPv4 address with every bit inverted.
        vchRet = {NET_IPV4, static_cast<unsigned char>(ip[12] ^ 0xff), static_cast<unsigned char>(ip[13] ^ 0xff)};
    } else if (IsTor()) {
        // Setting the lower four bits leaves only the top four bits of the name to tell groups
        // apart: 0x3a and 0x35 both become 0x3f. Each overlay network thus has at most 16 groups.
        vchRet = {NET_TOR, static_cast<unsigned char>(ip[6] | 0x0f)};
    } else if (IsI2P()) {
        vchRet = {NET_I2P, static_cast<unsigned char>(ip[6] | 0x0f)};
    } else if (HasPrefix(ip, IPV6_LONG_GROUP_PREFIX)) {
        // Four bytes and the upper half of the fifth make the 36 bits; the lower half is set to
        // ones, so a fifth byte of 0x12 becomes 0x1f.
        vchRet = {NET_IPV6, ip[0], ip[1], ip[2], ip[3], static_cast<unsigned char>(ip[4] | 0x0f)};
    } else {
        vchRet = {NET_IPV6, ip[0], ip[1], ip[2], ip[3]};
    }
    return vchRet;
}

// Looks up the pair of networks in REACH_TABLE: our IPv4 address scores 4 for a Tor partner, while
// our Tor address scores 1 for an IPv4 partner. An unroutable partner is treated like an unknown
// one.
int CNetAddr::ReachabilityScore(const CNetAddr* paddrPartner) const {
    if (!IsGloballyRoutable()) return REACH_UNREACHABLE;
    const ReachColumn own = ColumnOf(ExtendedNetworkKind(this));
    const ReachRow theirs = RowOf(ExtendedNetworkKind(paddrPartner));
    // These three forms share the OWN_IPV6 column with native IPv6, so the flag has to lower the
    // score for an IPv6 partner from 5 to 3. Teredo is left out because it has a column of its
    // own.
    const bool fTunnelled = Is6to4() || IsNat64() || IsTranslatedIPv4();
    if (theirs == THEIR_IPV6 && own == OWN_IPV6 && fTunnelled) return REACH_IPV6_WEAK;
    return REACH_TABLE[theirs][own];
}

// On false the output is left untouched.
bool CNetAddr::ToInAddr(in_addr* pipv4Addr) const {
    if (!IsIPv4()) return false;
    std::memcpy(pipv4Addr, ip + IPV4_OFFSET, 4);
    return true;
}

// Succeeds for every address: IPv4 comes out in its mapped form and overlay names as their raw
// bytes. A caller that needs real IPv6 must test for it first, as ToSockAddr does.
bool CNetAddr::ToIn6Addr(in6_addr* pipv6Addr) const {
    std::memcpy(pipv6Addr, ip, NET_ADDR_SIZE);
    return true;
}

bool operator==(const CNetAddr& a, const CNetAddr& b) { return std::memcmp(a.ip, b.ip, NET_ADDR_SIZE) == 0; }

bool operator!=(const CNetAddr& a, const CNetAddr& b) { return !(a == b); }

// memcmp compares unsigned bytes from the front, which for network byte order is numeric order. It
// covers the same 16 bytes as ==, so two addresses are equal exactly when neither is less.
bool operator<(const CNetAddr& a, const CNetAddr& b) { return std::memcmp(a.ip, b.ip, NET_ADDR_SIZE) < 0; }

// ---- CService ----

CService::CService() : port(0) {}

// The cast keeps the low 16 bits without a range check, so a port of 65537 would become 1.
CService::CService(const CNetAddr& addr, int portIn) : CNetAddr(addr), port(static_cast<unsigned short>(portIn)) {}

CService::CService(const in_addr& ipv4Addr, int portIn)
    : CNetAddr(ipv4Addr), port(static_cast<unsigned short>(portIn)) {}

CService::CService(const in6_addr& ipv6Addr, int portIn)
    : CNetAddr(ipv6Addr), port(static_cast<unsigned short>(portIn)) {}

// The members are filled before the family is checked, but a failing assertion is fatal, so no
// service built from the wrong family reaches the caller.
CService::CService(const sockaddr_in& addr) : CNetAddr(addr.sin_addr), port(ntohs(addr.sin_port)) {
    NET_ASSERT(addr.sin_family == AF_INET, "addr.sin_family == AF_INET");
}

CService::CService(const sockaddr_in6& addr) : CNetAddr(addr.sin6_addr), port(ntohs(addr.sin6_port)) {
    NET_ASSERT(addr.sin6_family == AF_INET6, "addr.sin6_family == AF_INET6");
}

CService::CService(const char* pszIpPort, bool fAllowLookup) : CService(std::string(pszIpPort), 0, fAllowLookup) {}

CService::CService(const char* pszIpPort, int portDefault, bool fAllowLookup)
    : CService(std::string(pszIpPort), portDefault, fAllowLookup) {}

CService::CService(const std::string& strIpPort, bool fAllowLookup) : CService(strIpPort, 0, fAllowLookup) {}

// The delegated constructor sets the zero address and port 0 first; they stand when resolving
// fails, so portDefault is not kept in that case.
CService::CService(const std::string& strIpPort, int portDefault, bool fAllowLookup) : CService() {
    CService serv;
    if (ResolveService(strIpPort, serv, portDefault, fAllowLookup)) *this = serv;
}

// Hides the base method, which is not virtual: Clear called through a CNetAddr reference would
// leave the port as it was.
void CService::Clear() {
    CNetAddr::Clear();
    port = 0;
}

// No length is passed, so the caller must supply a buffer that holds the whole structure of the
// family it names. Copying into a local avoids reading through a pointer of a possibly wrong
// alignment.
bool CService::FromSockAddr(const sockaddr* pAddr) {
    if (pAddr->sa_family == AF_INET) {
        sockaddr_in addr;
        std::memcpy(&addr, pAddr, sizeof(addr));
        *this = CService(addr);
        return true;
    }
    if (pAddr->sa_family == AF_INET6) {
        sockaddr_in6 addr;
        std::memcpy(&addr, pAddr, sizeof(addr));
        *this = CService(addr);
        return true;
    }
    return false;
}

// *pnAddrLen is the room available on entry and the size written on success. On failure neither
// the buffer nor the length is changed.
bool CService::ToSockAddr(sockaddr* pAddr, socklen_t* pnAddrLen) const {
    if (IsIPv4()) {
        if (*pnAddrLen < SOCKADDR_IN_SIZE) return false;
        // Zero initialization also clears the padding, which is copied out with the rest.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        if (!ToInAddr(&addr.sin_addr)) return false;
        std::memcpy(pAddr, &addr, SOCKADDR_IN_SIZE);
        *pnAddrLen = SOCKADDR_IN_SIZE;
        return true;
    }
    if (IsIPv6()) {
        if (*pnAddrLen < SOCKADDR_IN6_SIZE) return false;
        // Flow information and scope id stay 0, as the 16-byte address has no place for them.
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(port);
        if (!ToIn6Addr(&addr.sin6_addr)) return false;
        std::memcpy(pAddr, &addr, SOCKADDR_IN6_SIZE);
        *pnAddrLen = SOCKADDR_IN6_SIZE;
        return true;
    }
    // Only Tor and I2P addresses get here; no socket address family stands for them.
    return false;
}

// With the high byte first, port 8080 (0x1f90) adds 1f 90. Comparing keys byte by byte therefore
// gives the same order as operator<.
std::vector<unsigned char> CService::KeyBytes() const {
    std::vector<unsigned char> vKey(ip, ip + NET_ADDR_SIZE);
    vKey.push_back(static_cast<unsigned char>(port >> 8));
    vKey.push_back(static_cast<unsigned char>(port & 0xff));
    return vKey;
}

std::string CService::FormatPort() const { return FormatString("%u", static_cast<unsigned>(port)); }

std::string CService::FormatIpPort() const {
    // An IPv6 text contains colons itself, so it needs the brackets to set the port apart.
    if (IsIPv4() || IsTor() || IsI2P()) return FormatIp() + ":" + FormatPort();
    return "[" + FormatIp() + "]:" + FormatPort();
}

void CService::Print() const { DebugLogPrintf("CService(%s)\n", FormatIpPort().c_str()); }

// The casts select the comparison of CNetAddr; without them the expression would call this
// operator again without end.
bool operator==(const CService& a, const CService& b) {
    return static_cast<const CNetAddr&>(a) == static_cast<const CNetAddr&>(b) && a.port == b.port;
}

bool operator!=(const CService& a, const CService& b) { return !(a == b); }

// The base references have the same purpose as the casts in ==. The port decides only between
// equal addresses, so the services of one address sort next to each other.
bool operator<(const CService& a, const CService& b) {
    const CNetAddr& aa = a;
    const CNetAddr& bb = b;
    return aa < bb || (aa == bb && a.port < b.port);
}

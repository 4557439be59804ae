// Network addresses (CNetAddr) and addresses with a TCP port (CService).
//
// Every address is one 16-byte value in network byte order, shaped like an IPv6 address:
//
//   IPv4 a.b.c.d  := 00 x10  FF FF  a b c d                      (the IPv4-mapped IPv6 form, ::ffff:0:0/96)
//   Tor name      := FD 87 D8 7E EB 43  name[10]                 (fd87:d87e:eb43::/48)
//   I2P name      := FD 60 DB 4D DD B5  name[10]                 (fd60:db4d:ddb5::/48)
//   IPv6          := byte[16]                                     (anything else)
//
// name[10] is the Base32 decoding of the overlay name without its ".onion" or ".oc.b32.i2p" suffix. The port of
// a CService is kept in host byte order; it turns into network byte order only in socket addresses and in the
// wire and file records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

// The networks an address can belong to; NET_MAX is the size of every per-network table.
enum NetworkKind {
    NET_UNROUTABLE = 0,
    NET_IPV4 = 1,
    NET_IPV6 = 2,
    NET_TOR = 3,
    NET_I2P = 4,
    NET_MAX = 5,
};

// Two further values that only the reachability score uses: no partner address given, and Teredo.
inline constexpr int NET_UNKNOWN = NET_MAX;
inline constexpr int NET_TEREDO = NET_MAX + 1;

// "ipv4", "ipv6", "tor", "i2p" in any letter case; NET_UNROUTABLE for any other name.
NetworkKind NetworkFromName(const std::string& strName);

// Reachability scores: how well a peer can reach one of our addresses; higher is better.
inline constexpr int REACH_UNREACHABLE = 0;
inline constexpr int REACH_DEFAULT = 1;
inline constexpr int REACH_TEREDO = 2;
inline constexpr int REACH_IPV6_WEAK = 3;
inline constexpr int REACH_IPV4 = 4;
inline constexpr int REACH_IPV6_STRONG = 5;
inline constexpr int REACH_PRIVATE = 6; // both ends on one overlay network, or an overlay address for anyone

// Size of the address bytes, and of CService::KeyBytes (the address bytes and the port).
inline constexpr size_t NET_ADDR_SIZE = 16;
inline constexpr size_t SERVICE_KEY_SIZE = NET_ADDR_SIZE + 2;

class CNetAddr {
public:
    CNetAddr();
    explicit CNetAddr(const in_addr& ipv4Addr);
    explicit CNetAddr(const in6_addr& ipv6Addr);
    // The first address the text resolves to (a literal address, or a name when lookups are allowed), or the
    // zero address.
    explicit CNetAddr(const char* pszIp, bool fAllowLookup = false);
    explicit CNetAddr(const std::string& strIp, bool fAllowLookup = false);

    void Clear();
    // Byte 15 - n of the address.
    unsigned char ByteFromEnd(int n) const;
    // Sets the address from a Tor or I2P name (see the header comment); false, address unchanged, for any other
    // text.
    bool SetOverlayName(const std::string& strName);

    // The classification, in this order of the published ranges.
    bool IsIPv4() const;
    bool IsIPv6() const;
    bool IsTor() const;
    bool IsI2P() const;
    bool IsPrivateIPv4() const;    // 10/8, 172.16/12, 192.168/16 (RFC 1918)
    bool IsLinkLocalIPv4() const;  // 169.254/16 (RFC 3927)
    bool IsDocumentation() const;  // 2001:db8::/32 (RFC 3849)
    bool Is6to4() const;           // 2002::/16 (RFC 3964)
    bool IsNat64() const;          // 64:ff9b::/96 (RFC 6052)
    bool IsTeredo() const;         // 2001::/32 (RFC 4380)
    bool IsLinkLocalIPv6() const;  // fe80::/64 (RFC 4862)
    bool IsUniqueLocal() const;    // fc00::/7 (RFC 4193)
    bool IsTranslatedIPv4() const; // ::ffff:0:0:0/96 (RFC 6145)
    bool IsOrchid() const;         // 2001:10::/28 (RFC 4843)
    bool IsLocal() const;          // 0/8, 127/8, ::1
    bool IsMulticast() const;      // 224/4, ff00::/8
    // Not the zero address, a shifted IPv4-mapped form, a documentation address, 0.0.0.0 or 255.255.255.255.
    bool IsUsable() const;
    bool IsGloballyRoutable() const;
    ::NetworkKind NetworkKind() const;

    // Tor and I2P as their names; everything else as the system prints the address.
    std::string FormatIp() const;
    std::string Format() const { return FormatIp(); }
    void Print() const;

    // The first 8 bytes of the double SHA-256 of the address bytes, read little-endian.
    uint64_t Hash64() const;
    // The group of networks the address belongs to: a class byte, then leading address bits.
    std::vector<unsigned char> GroupKey() const;
    // How well a peer at paddrPartner (nullptr: unknown) can reach this, our own, address.
    int ReachabilityScore(const CNetAddr* paddrPartner) const;

    bool ToInAddr(in_addr* pipv4Addr) const;
    bool ToIn6Addr(in6_addr* pipv6Addr) const;

    friend bool operator==(const CNetAddr& a, const CNetAddr& b);
    friend bool operator!=(const CNetAddr& a, const CNetAddr& b);
    friend bool operator<(const CNetAddr& a, const CNetAddr& b);

protected:
    unsigned char ip[NET_ADDR_SIZE]; // network byte order
};

class CService : public CNetAddr {
public:
    CService();
    CService(const CNetAddr& addr, int portIn);
    CService(const in_addr& ipv4Addr, int portIn);
    CService(const in6_addr& ipv6Addr, int portIn);
    // The family must be AF_INET, respectively AF_INET6 (a fatal assertion otherwise).
    explicit CService(const sockaddr_in& addr);
    explicit CService(const sockaddr_in6& addr);
    // The first service the text resolves to (host, optionally ":port" or "[host]:port"), the port defaulting to
    // portDefault (0 without one); the zero address and port 0 when the text does not resolve.
    explicit CService(const char* pszIpPort, bool fAllowLookup = false);
    CService(const char* pszIpPort, int portDefault, bool fAllowLookup = false);
    explicit CService(const std::string& strIpPort, bool fAllowLookup = false);
    CService(const std::string& strIpPort, int portDefault, bool fAllowLookup = false);

    void Clear();
    unsigned short Port() const { return port; }
    void AssignPort(unsigned short portIn) { port = portIn; }

    // AF_INET and AF_INET6 addresses; false, service unchanged, for any other family.
    bool FromSockAddr(const sockaddr* pAddr);
    // Writes a sockaddr_in (IPv4 form, at least 16 bytes of room) or a sockaddr_in6 (IPv6, at least 28 bytes)
    // and sets *pnAddrLen to its size; false for Tor and I2P addresses and for a buffer that is too short.
    bool ToSockAddr(sockaddr* pAddr, socklen_t* pnAddrLen) const;

    // The 16 address bytes, then the port's high byte and its low byte.
    std::vector<unsigned char> KeyBytes() const;

    std::string FormatPort() const;
    // "ip:port" for IPv4, Tor and I2P, "[ip]:port" for every other address.
    std::string FormatIpPort() const;
    std::string Format() const { return FormatIpPort(); }
    void Print() const;

    friend bool operator==(const CService& a, const CService& b);
    friend bool operator!=(const CService& a, const CService& b);
    friend bool operator<(const CService& a, const CService& b);

protected:
    unsigned short port; // host byte order
};

// Finding addresses: DNS seeding fills an empty or thin address manager from the seed hosts, the external-address
// thread asks an HTTP service that echoes the caller's address for the node's public IPv4 address, and the UPnP
// thread maps the listening port on the Internet gateway and learns the external address from it. What they
// learn goes to the own-address table (net/localaddr.h) or to the address manager. The address dump is
// net/netthreads.h.
//
// The IP-echo request (each line ended by CR LF):
//   "GET / HTTP/1.1"  "Host: " host  "User-Agent: Tovalint"  "Connection: close"  ""
// The reply: header lines up to an empty line, then body lines; the address follows the keyword "Address:" and
// ends at the first "<".
#pragma once

#include "net/netaddr.h"
#include "platform/sockets.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- DNS seeds ----

// DNS seeding waits this long before it looks at the peer count, and skips when this many peers are connected.
inline constexpr int64_t DNS_SEED_WAIT_MS = 11000;
inline constexpr size_t DNS_SEED_SKIP_PEERS = 2;
// Seeded addresses get a time between 3 and 7 days in the past.
inline constexpr int64_t DNS_SEED_AGE_BASE = 259200;
inline constexpr uint64_t DNS_SEED_AGE_RANDOM = 345600;

struct CDnsSeed {
    std::string strName; // the display name: no dot, resolved as the source of what the seed gave
    std::string strHost;
};
// The seed table of the network in force. This chain has no public seed hosts yet: both tables are empty until
// its operators deploy them.
std::vector<CDnsSeed> DnsSeeds();
// Test seam: replaces the seed table (an empty list with fUse false restores the network's own); returns nothing.
void SetDnsSeedsForTest(const std::vector<CDnsSeed>& vSeeds, bool fUse);

// How seed names become addresses: ResolveHost unless a test installed its own.
typedef bool (*SeedResolver)(const std::string& strName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions,
                             bool fAllowLookup);
SeedResolver SetSeedResolverForTest(SeedResolver resolver);

// The DNS seed thread's body and its entry (slot THREAD_DNSSEED, "tovalint-dnsseed").
void SeedFromDns();
void ThreadDNSAddressSeed(void* parg);

// ---- The IP-echo service ----

// A received line is at most this many characters; the rest is read as the next line.
inline constexpr size_t HTTP_LINE_MAX = 9000;
inline constexpr unsigned short EXTERNAL_IP_SERVICE_PORT = 80;

struct CExternalIpService {
    std::string strIp;   // literal IPv4 address
    std::string strHost; // host name, and the "Host:" line of the request
    unsigned short nPort = EXTERNAL_IP_SERVICE_PORT;
};
// The IP-echo service of the network in force; empty (nothing is asked) until the chain's operators deploy one.
CExternalIpService ExternalIpService();
// Test seam: the service to ask instead (one with an empty strIp restores the built-in one).
void SetExternalIpServiceForTest(const CExternalIpService& service);

// Reads one line: LF is skipped, CR ends it, and it ends after HTTP_LINE_MAX characters. Waits for bytes at most
// until nDeadlineMs (milliseconds of std::chrono::steady_clock), so a service that accepts and stalls cannot hold
// the thread.
bool ReadHttpLine(platform::SocketHandle hSocket, std::string& strLine, int64_t nDeadlineMs);
// Connects, sends the request, skips the reply's header and reads the address after pszKeyword (the first
// body line when null). True, with ipRet, for a usable routable address. The whole exchange is bounded by
// nConnectTimeout.
bool QueryExternalIpService(const CService& addrConnect, const std::string& strRequest, const char* pszKeyword,
                            CNetAddr& ipRet);
// Asks the service at its literal address, then once more (at the address its host name resolves to, else the
// literal one again). The result of the last query.
bool GetMyExternalIP(CNetAddr& ipRet);
// The external-address thread ("tovalint-ext-ip", no slot): a found address becomes an own address of score
// LOCAL_HTTP.
void ExternalIpThread(void* parg);

// ---- UPnP ----

// Discovery sends one search for this device type and waits this long for answers.
inline constexpr int UPNP_DISCOVER_WAIT_MS = 2000;
inline constexpr const char UPNP_GATEWAY_DEVICE_TYPE[] = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
// Hops the search may take (the library's default).
inline constexpr unsigned char UPNP_MULTICAST_TTL = 2;
inline constexpr int64_t UPNP_LOOP_WAKE_MS = 2000;
inline constexpr int UPNP_RENEW_WAKES = 600;

// -upnp, and the desktop program's port-mapping option.
extern std::atomic<bool> fUseUPnP;

// The gateway operations the mapping loop uses, so that tests can stand in for the gateway. Results are the
// library's codes (0 success; FindGateway: 1 for a connected Internet gateway).
class CUpnpClient {
public:
    virtual ~CUpnpClient() = default;
    // Discovers gateways (one search, UPNP_DISCOVER_WAIT_MS) and looks for a valid one, filling the LAN address.
    virtual int FindGateway(std::string& strLanAddr) = 0;
    virtual int GetExternalIPAddress(std::string& strAddr) = 0;
    virtual int AddPortMapping(const std::string& strPort, const std::string& strLanAddr,
                               const std::string& strDescription) = 0;
    virtual int DeletePortMapping(const std::string& strPort) = 0;
    virtual std::string ErrorText(int nCode) = 0;
};
// The client over miniupnpc.
std::unique_ptr<CUpnpClient> MakeMiniUpnpClient();
typedef std::unique_ptr<CUpnpClient> (*UpnpClientFactory)();
// Test seam: null restores MakeMiniUpnpClient; returns the factory installed before.
UpnpClientFactory SetUpnpClientFactoryForTest(UpnpClientFactory factory);

// The UPnP thread's body and its entry (slot THREAD_UPNP, "tovalint-UPnP").
void UpnpMappingLoop();
void ThreadMapPort(void* parg);
// Starts ThreadMapPort when fUseUPnP is set and no UPnP thread runs.
void StartPortMapping();

// Starts the discovery threads StartNetwork owns: DNS seeding (unless -dnsseed is off), the port mapping and,
// with discovery on, the external-address query.
void StartAddressDiscovery();

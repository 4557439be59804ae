/*
 * Finds peers and this node's public address with background jobs that StartAddressDiscovery
 * starts. The seed job turns DNS seeds into addrman entries, or queues them as one-shot peers when
 * a name proxy is set. The echo job asks an HTTP service which address it sees, and the UPnP job
 * maps the listening port on a gateway and renews the mapping until told to stop; both report an
 * address through AddLocal. The settings that tests can replace are shared with these threads and
 * kept behind a lock or in atomics.
 */
#include "net/discovery.h"

#include "net/connect.h"
#include "net/localaddr.h"
#include "net/netthreads.h"
#include "net/outbound.h"
#include "net/peerlist.h"
#include "net/proxy.h"
#include "net/resolve.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/testnet.h"
#include "util/threads.h"
#include "util/time.h"
#include "util/version.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

// UpnpWait reads it around each sleep, so clearing it while the mapping thread runs ends the loop
// and has the mapping deleted.
std::atomic<bool> fUseUPnP{false};

namespace {

// A read error that is passed over: the datagram-style "message too long", which says nothing about the stream.
constexpr int SOCKET_ERROR_MSGSIZE = EMSGSIZE;
// How long a read waits before it looks at the shutdown flag and the deadline again.
constexpr int64_t HTTP_READ_WAIT_STEP_MS = 10;

CRecursiveMutex cs_discoverySettings;
bool fTestSeeds = false;
std::vector<CDnsSeed> vTestSeeds;
CExternalIpService testExternalIpService;
// Null means the built-in choice: ResolveHost here, the miniupnpc client for the factory below.
std::atomic<SeedResolver> seedResolver{nullptr};
std::atomic<UpnpClientFactory> upnpClientFactory{nullptr};

// The deployed seed hosts and IP-echo service of each network; none yet.
const std::vector<CDnsSeed> vMainSeeds;
const std::vector<CDnsSeed> vTestNetSeeds;

// The deadline of a query runs on the steady clock: it bounds real waiting, whatever a test pinned the clock to.
int64_t SteadyMillisecs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ResolveSeedName(const std::string& strName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions,
                     bool fAllowLookup) {
    const SeedResolver resolver = seedResolver.load();
    return resolver != nullptr ? resolver(strName, vIP, nMaxSolutions, fAllowLookup)
                               : ResolveHost(strName, vIP, nMaxSolutions, fAllowLookup);
}

std::string ExternalIpRequest(const std::string& strHost) {
    // Asking the server to close after its answer lets ReadHttpLine find the end of the body
    // without a content length.
    return "GET / HTTP/1.1\r\nHost: " + strHost + "\r\nUser-Agent: Tovalint\r\nConnection: close\r\n\r\n";
}

bool SendAll(platform::SocketHandle hSocket, const std::string& str, int64_t nDeadlineMs) {
    // The limit is the time left until the deadline, cut off at 0: when 300 ms overdue it is 0,
    // not -300.
    return platform::SendAllWithin(hSocket, str.data(), str.size(),
                                   std::max<int64_t>(0, nDeadlineMs - SteadyMillisecs())) ==
           platform::SocketTransfer::DONE;
}

// ---- miniupnpc ----

class CMiniUpnpClient : public CUpnpClient {
public:
    // Frees what FindGateway obtained: the URL strings only when a nonzero result says they were
    // filled in, the device list whenever there is one.
    ~CMiniUpnpClient() override {
        if (nGatewayResult != 0) FreeUPNPUrls(&urls);
        if (pDevList != nullptr) freeUPNPDevlist(pDevList);
    }
    int FindGateway(std::string& strLanAddr) override {
        int nError = 0;
        // One search, for the gateway device type alone: upnpDiscover searches four types one after another and
        // waits the whole delay for each when nothing answers, 8 s in all, which a stop then waits out too.
        // Gateways of a later version answer a search for version 1 as well.
        pDevList = upnpDiscoverDevice(UPNP_GATEWAY_DEVICE_TYPE, UPNP_DISCOVER_WAIT_MS, nullptr, nullptr,
                                      UPNP_LOCAL_PORT_ANY, 0, UPNP_MULTICAST_TTL, &nError);
        char lanaddr[64] = "";
        // Fills urls and data, which the mapping and address calls read, so FindGateway must run
        // before them. It may run only once per object, as a second search would overwrite
        // pDevList and lose the first list.
        nGatewayResult = UPNP_GetValidIGD(pDevList, &urls, &data, lanaddr, sizeof(lanaddr));
        lanaddr[sizeof(lanaddr) - 1] = '\0';
        strLanAddr = lanaddr;
        return nGatewayResult;
    }
    int GetExternalIPAddress(std::string& strAddr) override {
        char externalIPAddress[40] = "";
        const int r = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, externalIPAddress);
        externalIPAddress[sizeof(externalIPAddress) - 1] = '\0';
        strAddr = externalIPAddress;
        return r;
    }
    int AddPortMapping(const std::string& strPort, const std::string& strLanAddr,
                       const std::string& strDescription) override {
        // The port is the same outside and inside. The null remote host admits any sender, and the
        // lease of 0 asks for a mapping without an expiry, hence the deletion when the loop ends.
        return UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, strPort.c_str(), strPort.c_str(),
                                   strLanAddr.c_str(), strDescription.c_str(), "TCP", nullptr, "0");
    }
    int DeletePortMapping(const std::string& strPort) override {
        return UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype, strPort.c_str(), "TCP", nullptr);
    }
    std::string ErrorText(int nCode) override {
        const char* psz = strupnperror(nCode);
        return psz != nullptr ? psz : "";
    }

private:
    UPNPDev* pDevList = nullptr;
    UPNPUrls urls{};
    IGDdatas data{};
    int nGatewayResult = 0;
};

void LogPortMapping(CUpnpClient& client, const std::string& strPort, const std::string& strLanAddr,
                    const std::string& strDescription) {
    // A failure is only logged; the caller's loop goes on and tries again at the next renewal.
    const int r = client.AddPortMapping(strPort, strLanAddr, strDescription);
    if (r != 0)
        DebugLogPrintf("AddPortMapping(%s, %s, %s) failed with code %d (%s)\n", strPort.c_str(), strPort.c_str(),
                       strLanAddr.c_str(), r, client.ErrorText(r).c_str());
    else
        DebugLogPrintf("UPnP Port Mapping successful.\n");
}

// Sleeps one loop step; false when the loop is to end.
bool UpnpWait() {
    // Tested before and after the sleep: a stop already requested costs no wait, and one that
    // comes during the sleep ends the loop right after it.
    if (fNodeShutdown || !fUseUPnP) return false;
    NetSleepMilliseconds(UPNP_LOOP_WAKE_MS);
    return !fNodeShutdown && fUseUPnP;
}

} // namespace

// ---- DNS seeds ----

std::vector<CDnsSeed> DnsSeeds() {
    {
        LOCK(cs_discoverySettings);
        if (fTestSeeds) return vTestSeeds;
    }
    return fTestNet ? vTestNetSeeds : vMainSeeds;
}

void SetDnsSeedsForTest(const std::vector<CDnsSeed>& vSeeds, bool fUse) {
    LOCK(cs_discoverySettings);
    vTestSeeds = vSeeds;
    fTestSeeds = fUse;
}

SeedResolver SetSeedResolverForTest(SeedResolver resolver) { return seedResolver.exchange(resolver); }

void SeedFromDns() {
    DebugLogPrintf("ThreadDNSAddressSeed started\n");
    // With addresses at hand the seeds are a fallback: peers get some time to connect, and enough
    // of them make the lookups needless. An empty addrman or -forcednsseed goes straight to the
    // seeds.
    if (addrman.Size() > 0 && !GetOptionBool("-forcednsseed", false)) {
        NetSleepMilliseconds(DNS_SEED_WAIT_MS);
        LOCK(cs_vNodes);
        if (vNodes.size() >= DNS_SEED_SKIP_PEERS) {
            DebugLogPrintf("P2P peers available. Skipped DNS seeding.\n");
            return;
        }
    }
    DebugLogPrintf("Loading addresses from DNS seeds (could take a while)\n");
    int nFound = 0;
    for (const CDnsSeed& seed : DnsSeeds()) {
        if (fNodeShutdown) break;
        // A lookup here would show the seed's name to the local resolver, so the host is queued as
        // a one-shot peer instead. Such seeds add nothing to nFound.
        if (HasNameProxy()) {
            QueueOneShotPeer(seed.strHost);
            continue;
        }
        std::vector<CNetAddr> vIPs;
        std::vector<CPeerAddress> vAdd;
        if (ResolveSeedName(seed.strHost, vIPs, 0, true)) {
            for (const CNetAddr& ip : vIPs) {
                CPeerAddress addr(CService(ip, DefaultPort()), NODE_NETWORK);
                // A lookup gives no last-seen time, so each address is dated back by the base plus
                // its own random part; none looks freshly seen and they do not all share one age.
                addr.nTime = static_cast<uint32_t>(GetUnixTime() - DNS_SEED_AGE_BASE -
                                                   static_cast<int64_t>(GetRandomBelow64(DNS_SEED_AGE_RANDOM)));
                vAdd.push_back(addr);
                nFound++;
            }
        }
        std::vector<CNetAddr> vSource;
        CNetAddr source;
        // The source stored with the addresses is what the seed's name resolves to. If that fails,
        // it stays a default CNetAddr and the list is added all the same.
        if (ResolveSeedName(seed.strName, vSource, 1, true) && !vSource.empty()) source = vSource.front();
        addrman.AddList(vAdd, source);
    }
    DebugLogPrintf("%d addresses found from DNS seeds\n", nFound);
}

void ThreadDNSAddressSeed(void*) {
    RunNetThread("tovalint-dnsseed", THREAD_DNSSEED, SeedFromDns, "ThreadDNSAddressSeed()",
                 "ThreadDNSAddressSeed exited\n", false);
}

// ---- The IP-echo service ----

CExternalIpService ExternalIpService() {
    LOCK(cs_discoverySettings);
    return testExternalIpService;
}

void SetExternalIpServiceForTest(const CExternalIpService& service) {
    LOCK(cs_discoverySettings);
    testExternalIpService = service;
}

// Reads byte by byte up to '\r' and skips '\n', so nothing beyond the line leaves the socket and
// no buffer is carried between calls. "A\r\n\r\nB" followed by a close gives "A", an empty line,
// then "B".
bool ReadHttpLine(platform::SocketHandle hSocket, std::string& strLine, int64_t nDeadlineMs) {
    strLine.clear();
    while (true) {
        char c;
        int nError = 0;
        const ssize_t nBytes = platform::ReceiveSomeBytes(hSocket, &c, 1, nError);
        if (nBytes > 0) {
            if (c == '\n') continue;
            if (c == '\r') return true;
            strLine += c;
            // A line that reaches the limit is returned as it stands, and its rest comes back from
            // the next call, which bounds the memory a server can make this use.
            if (strLine.size() >= HTTP_LINE_MAX) return true;
            continue;
        }
        if (fNodeShutdown) return false;
        if (nBytes < 0) {
            if (nError == SOCKET_ERROR_MSGSIZE) continue;
            if (platform::IsTransientSocketError(nError)) {
                // Bounded by the deadline: a service that accepts and then stalls must not hold the thread.
                const int64_t nLeft = nDeadlineMs - SteadyMillisecs();
                if (nLeft <= 0) {
                    DebugLogPrintf("recv timed out\n");
                    return false;
                }
                int nWaitError = 0;
                (void)platform::WaitForSocket(hSocket, false, std::min(nLeft, HTTP_READ_WAIT_STEP_MS), nWaitError);
                continue;
            }
            // Text read before an error or a close counts as a last line without its ending; only
            // a call that has read nothing fails.
            if (!strLine.empty()) return true;
            DebugLogPrintf("recv failed: %d\n", nError);
            return false;
        }
        if (!strLine.empty()) return true;
        DebugLogPrintf("socket closed\n");
        return false;
    }
}

bool QueryExternalIpService(const CService& addrConnect, const std::string& strRequest, const char* pszKeyword,
                            CNetAddr& ipRet) {
    platform::SocketHandle hSocket = platform::INVALID_SOCKET_HANDLE;
    if (!ConnectToService(addrConnect, hSocket, nConnectTimeout))
        return ReportError("GetMyExternalIP() : connection to %s failed", addrConnect.FormatIpPort().c_str());
    // One deadline covers sending the request and the waits of all reads together. It starts after
    // the connect, which has its own limit.
    const int64_t nDeadlineMs = SteadyMillisecs() + nConnectTimeout;
    if (!SendAll(hSocket, strRequest, nDeadlineMs)) {
        platform::CloseSocket(hSocket);
        return ReportError("GetMyExternalIP() : connection closed");
    }

    std::string strLine;
    // Passes over the status line and the headers: the first empty line marks the start of the
    // body.
    while (true) {
        if (!ReadHttpLine(hSocket, strLine, nDeadlineMs)) {
            platform::CloseSocket(hSocket);
            return ReportError("GetMyExternalIP() : connection closed");
        }
        if (strLine.empty()) break;
    }
    bool fRead = ReadHttpLine(hSocket, strLine, nDeadlineMs);
    // Without a keyword the first body line is the answer. With one, lines are read until one
    // contains it, and the text after its first occurrence is kept.
    if (pszKeyword != nullptr) {
        while (fRead && strLine.find(pszKeyword) == std::string::npos)
            fRead = ReadHttpLine(hSocket, strLine, nDeadlineMs);
        if (fRead) strLine = strLine.substr(strLine.find(pszKeyword) + std::string(pszKeyword).size());
    }
    platform::CloseSocket(hSocket);
    if (!fRead) return false;

    // Cuts off markup and then blanks: "Address: X</b>" arrives here as " X</b>", becomes " X" and
    // then "X".
    const size_t nTag = strLine.find('<');
    if (nTag != std::string::npos) strLine.resize(nTag);
    strLine.erase(0, strLine.find_first_not_of(" \t\r\n"));
    const size_t nLast = strLine.find_last_not_of(" \t\r\n\v\f");
    strLine.resize(nLast == std::string::npos ? 0 : nLast + 1);

    const CService addr(strLine, 0, true);
    DebugLogPrintf("GetMyExternalIP() received [%s] %s\n", strLine.c_str(), addr.FormatIpPort().c_str());
    // An unroutable answer is refused, since peers on the internet could not reach this node by
    // it.
    if (!addr.IsUsable() || !addr.IsGloballyRoutable()) return false;
    ipRet = addr;
    return true;
}

bool GetMyExternalIP(CNetAddr& ipRet) {
    const CExternalIpService service = ExternalIpService();
    if (service.strIp.empty()) return false;
    const std::string strRequest = ExternalIpRequest(service.strHost);
    const CService addrLiteral(CNetAddr(service.strIp), service.nPort);
    // The fixed address comes first because it needs no name lookup. The second try goes to what
    // the host name resolves to, or to the fixed address again when that gives nothing usable.
    if (QueryExternalIpService(addrLiteral, strRequest, "Address:", ipRet)) return true;
    CService addrConnect = addrLiteral;
    const CService addrByName(service.strHost, service.nPort, true);
    if (addrByName.IsUsable()) addrConnect = addrByName;
    return QueryExternalIpService(addrConnect, strRequest, "Address:", ipRet);
}

void ExternalIpThread(void*) {
    NameCurrentThread("tovalint-ext-ip");
    CNetAddr addrLocalHost;
    if (GetMyExternalIP(addrLocalHost)) {
        DebugLogPrintf("GetMyExternalIP() returned %s\n", addrLocalHost.FormatIp().c_str());
        (void)AddLocal(addrLocalHost, LOCAL_HTTP);
    }
}

// ---- UPnP ----

std::unique_ptr<CUpnpClient> MakeMiniUpnpClient() { return std::make_unique<CMiniUpnpClient>(); }

UpnpClientFactory SetUpnpClientFactoryForTest(UpnpClientFactory factory) { return upnpClientFactory.exchange(factory); }

void UpnpMappingLoop() {
    DebugLogPrintf("ThreadMapPort started\n");
    const std::string strPort = FormatString("%u", static_cast<unsigned int>(ListenPort()));
    const UpnpClientFactory factory = upnpClientFactory.load();
    const std::unique_ptr<CUpnpClient> pClient = factory != nullptr ? factory() : MakeMiniUpnpClient();

    std::string strLanAddr;
    // Only result 1, a connected gateway, is accepted. Otherwise the thread just sleeps until
    // UpnpWait reports the end and does not search again.
    if (pClient->FindGateway(strLanAddr) != 1) {
        DebugLogPrintf("No valid UPnP IGDs found\n");
        while (UpnpWait()) {
        }
        return;
    }

    // fDiscover governs only the learning of the external address; the port is mapped either way.
    if (fDiscover) {
        std::string strExternal;
        const int r = pClient->GetExternalIPAddress(strExternal);
        if (r != 0) {
            DebugLogPrintf("UPnP: GetExternalIPAddress() returned %d\n", r);
        } else if (strExternal.empty()) {
            DebugLogPrintf("UPnP: GetExternalIPAddress failed.\n");
        } else {
            DebugLogPrintf("UPnP: ExternalIPAddress = %s\n", strExternal.c_str());
            (void)AddLocal(CNetAddr(strExternal), LOCAL_UPNP);
        }
    }

    const std::string strDescription = "Tovalint " + FullVersionString();
    LogPortMapping(*pClient, strPort, strLanAddr, strDescription);
    int nWakes = 0;
    while (UpnpWait()) {
        // Counted up before the test, so the first renewal waits a full period: were
        // UPNP_RENEW_WAKES 3, wakes 3, 6 and 9 would renew.
        if (++nWakes % UPNP_RENEW_WAKES == 0) LogPortMapping(*pClient, strPort, strLanAddr, strDescription);
    }
    // The deletion itself runs as an argument of this log call, so the line must not be dropped as
    // mere logging.
    DebugLogPrintf("UPNP_DeletePortMapping() returned : %d\n", pClient->DeletePortMapping(strPort));
}

void ThreadMapPort(void*) {
    RunNetThread("tovalint-UPnP", THREAD_UPNP, UpnpMappingLoop, "ThreadMapPort()", "ThreadMapPort exited\n", true);
}

void StartPortMapping() {
    // The thread count keeps a repeated call from starting another thread for the same port while
    // one is running.
    if (!fUseUPnP || nThreadsRunning[THREAD_UPNP] > 0) return;
    if (!StartDetachedThread(ThreadMapPort, nullptr)) DebugLogPrintf("Error: ThreadMapPort(ThreadMapPort) failed\n");
}

void StartAddressDiscovery() {
    // The jobs run detached and independently, so one that cannot start does not hold back the
    // others.
    if (fDiscover && !IsNetworkLimited(NET_IPV4)) (void)StartDetachedThread(ExternalIpThread, nullptr);
    if (!GetOptionBool("-dnsseed", true))
        DebugLogPrintf("DNS seeding disabled\n");
    else if (!StartDetachedThread(ThreadDNSAddressSeed, nullptr))
        DebugLogPrintf("Error: NewThread(ThreadDNSAddressSeed) failed\n");
    if (fUseUPnP) StartPortMapping();
}

/*
 * Keeps the table of the node's own addresses, each with a port and a score, and picks from it the
 * one to show a given peer. A new address or a raised score leads to AdvertiseLocalAddresses,
 * which queues the best choice to connected peers whose last advertised address differs. The
 * per-network limited and reachable flags share the table's lock. Advertising takes cs_vNodes
 * first and cs_mapLocalHost inside it, so callers release the table's lock before they advertise.
 */
#include "net/localaddr.h"

#include "net/node.h"
#include "net/peerlist.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/testnet.h"
#include "util/time.h"

std::atomic<bool> fDiscover{true};
std::atomic<bool> fNoListen{false};
std::atomic<uint64_t> nLocalServices{NODE_NETWORK};

CRecursiveMutex cs_mapLocalHost;
std::map<CNetAddr, CLocalAddressScore> mapLocalHost;
CPeerAddress addrReportedSelf(CService("0.0.0.0", 0), NODE_NETWORK);

namespace {

// Indexed by NetworkKind. At start no network is limited and none is reachable.
bool vfLimited[NET_MAX] GUARDED_BY(cs_mapLocalHost) = {};
bool vfReachable[NET_MAX] GUARDED_BY(cs_mapLocalHost) = {};

} // namespace

unsigned short DefaultPort() { return DefaultPeerPort(); }

unsigned short ListenPort() { return static_cast<unsigned short>(GetOptionInt64("-port", DefaultPort())); }

bool AddLocal(const CService& addr, int nScore) {
    if (!addr.IsGloballyRoutable()) return false;
    // With discovery off, only addresses scored LOCAL_MANUAL or higher are accepted.
    if (!fDiscover && nScore < LOCAL_MANUAL) return false;
    if (IsAddressLimited(addr)) return false;

    DebugLogPrintf("AddLocal(%s,%i)\n", addr.FormatIpPort().c_str(), nScore);
    {
        LOCK(cs_mapLocalHost);
        const bool fAlready = mapLocalHost.count(addr) > 0;
        CLocalAddressScore& info = mapLocalHost[addr];
        // The table is keyed by address without port, so an address has one port, that of the last
        // accepted report. A new address reported with score 4 is stored with 4; a second report
        // of 4 makes it 5; a third changes nothing, since 4 < 5.
        if (!fAlready || nScore >= info.nScore) {
            info.nScore = nScore + (fAlready ? 1 : 0);
            info.nPort = addr.Port();
        }
        // Takes cs_mapLocalHost again, which works because the mutex is recursive.
        SetNetworkReachable(addr.NetworkKind());
    }
    AdvertiseLocalAddresses();
    return true;
}

bool AddLocal(const CNetAddr& addr, int nScore) { return AddLocal(CService(addr, ListenPort()), nScore); }

bool NoteLocalAddressSeen(const CService& addr) {
    {
        LOCK(cs_mapLocalHost);
        const auto it = mapLocalHost.find(addr);
        if (it == mapLocalHost.end()) return false;
        it->second.nScore++;
    }
    AdvertiseLocalAddresses();
    return true;
}

bool IsLocalAddress(const CNetAddr& addr) {
    LOCK(cs_mapLocalHost);
    return mapLocalHost.count(addr) > 0;
}

bool FindBestLocalAddress(CService& addrOut, const CNetAddr* paddrPeer) {
    if (fNoListen) return false;
    int nBestReachability = -1;
    int nBestScore = -1;
    bool fFound = false;
    LOCK(cs_mapLocalHost);
    for (const auto& [addrLocal, info] : mapLocalHost) {
        const int nReachability = addrLocal.ReachabilityScore(paddrPeer);
        // Reachability from the peer decides first and the score only breaks ties: reachability 3
        // with score 1 beats reachability 2 with score 50. On a full tie the earlier map entry
        // stays.
        if (nReachability > nBestReachability || (nReachability == nBestReachability && info.nScore > nBestScore)) {
            addrOut = CService(addrLocal, info.nPort);
            nBestReachability = nReachability;
            nBestScore = info.nScore;
            fFound = true;
        }
    }
    return fFound;
}

CPeerAddress BestLocalAddressFor(const CNetAddr* paddrPeer) {
    CPeerAddress ret(CService("0.0.0.0", 0), 0);
    CService addr;
    if (FindBestLocalAddress(addr, paddrPeer)) {
        ret = CPeerAddress(addr, nLocalServices);
        ret.nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
    }
    return ret;
}

void AdvertiseLocalAddresses() {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes) {
        if (!pnode->fSuccessfullyConnected) continue;
        const CPeerAddress addrLocal = BestLocalAddressFor(&pnode->addr);
        // Compared as address and port only, so a newer time or changed services alone do not
        // cause another announcement.
        if (addrLocal.IsGloballyRoutable() && static_cast<const CService&>(addrLocal) != pnode->addrLocal) {
            pnode->QueueAddress(addrLocal);
            pnode->addrLocal = addrLocal;
        }
    }
}

void SetNetworkLimited(NetworkKind net, bool fLimited) {
    // NET_UNROUTABLE can never be limited; the request is ignored.
    if (net == NET_UNROUTABLE || net < 0 || net >= NET_MAX) return;
    LOCK(cs_mapLocalHost);
    vfLimited[net] = fLimited;
}

bool IsNetworkLimited(NetworkKind net) {
    if (net < 0 || net >= NET_MAX) return false;
    LOCK(cs_mapLocalHost);
    return vfLimited[net];
}

bool IsAddressLimited(const CNetAddr& addr) { return IsNetworkLimited(addr.NetworkKind()); }

void SetNetworkReachable(NetworkKind net, bool fReachable) {
    if (net < 0 || net >= NET_MAX) return;
    LOCK(cs_mapLocalHost);
    vfReachable[net] = fReachable;
    // Marking IPv6 reachable marks IPv4 too, but clearing IPv6 leaves IPv4 as it was.
    if (net == NET_IPV6 && fReachable) vfReachable[NET_IPV4] = true;
}

bool IsAddressReachable(const CNetAddr& addr) {
    const NetworkKind net = addr.NetworkKind();
    LOCK(cs_mapLocalHost);
    return vfReachable[net] && !vfLimited[net];
}

void ResetLocalAddresses() {
    LOCK(cs_mapLocalHost);
    mapLocalHost.clear();
    for (int i = 0; i < NET_MAX; i++)
        vfLimited[i] = vfReachable[i] = false;
    // Takes the services in force now; fDiscover, fNoListen and nLocalServices themselves are not
    // reset.
    addrReportedSelf = CPeerAddress(CService("0.0.0.0", 0), nLocalServices);
}

#include "rpc/rpcnet.h"

#include "net/peerlist.h"
#include "util/logging.h"
#include "util/sync.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// getnodes lists only the peers reached on the default peer-to-peer port, whose lines need no port.
constexpr const char DEFAULT_PORT_SUFFIX[] = ":9134";
constexpr size_t DEFAULT_PORT_SUFFIX_SIZE = sizeof(DEFAULT_PORT_SUFFIX) - 1;

bool EndsWith(const std::string& str, const char* pszSuffix, size_t nSuffix) {
    return str.size() >= nSuffix && str.compare(str.size() - nSuffix, nSuffix, pszSuffix) == 0;
}

} // namespace

void CopyPeerStatsList(std::vector<CPeerStats>& vStats) {
    vStats.clear();
    LOCK(cs_vNodes);
    vStats.reserve(vNodes.size());
    for (const CNetNode* pnode : vNodes) {
        CPeerStats stats;
        pnode->CopyPeerStats(stats);
        vStats.push_back(std::move(stats));
    }
}

JsonValue RpcGetConnectionCount(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getconnectioncount\nReturns the number of connections to other nodes.");
    LOCK(cs_vNodes);
    return static_cast<int64_t>(vNodes.size());
}

JsonValue RpcGetNodes(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getnodes\nReturns each connected network node as addnodes in conf friendly format.");
    std::vector<CPeerStats> vStats;
    CopyPeerStatsList(vStats);
    std::string strLines;
    for (const CPeerStats& stats : vStats) {
        if (!EndsWith(stats.addrName, DEFAULT_PORT_SUFFIX, DEFAULT_PORT_SUFFIX_SIZE)) continue;
        strLines += "addnode=" + stats.addrName.substr(0, stats.addrName.size() - DEFAULT_PORT_SUFFIX_SIZE) + "\n";
    }
    return strLines;
}

JsonValue RpcGetPeerInfo(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getpeerinfo\nReturns data about each connected network node.");
    std::vector<CPeerStats> vStats;
    CopyPeerStatsList(vStats);
    JsonArray result;
    result.reserve(vStats.size());
    for (const CPeerStats& stats : vStats) {
        JsonObject peer;
        peer.push_back("addr", stats.addrName);
        peer.push_back("services", FormatString("%08llx", static_cast<unsigned long long>(stats.nServices)));
        peer.push_back("lastsend", stats.nLastSend);
        peer.push_back("lastrecv", stats.nLastRecv);
        peer.push_back("conntime", stats.nTimeConnected);
        peer.push_back("version", stats.nVersion);
        peer.push_back("subver", stats.strSubVer);
        peer.push_back("inbound", stats.fInbound);
        peer.push_back("startingheight", stats.nStartingHeight);
        peer.push_back("banscore", stats.nMisbehavior);
        result.emplace_back(std::move(peer));
    }
    return result;
}

#include "rpc/rpcnet.h"

#include "crypto/key.h"
#include "net/alert.h"
#include "net/peerlist.h"
#include "util/allocators.h"
#include "util/logging.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "util/time.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// getnodes lists only the peers reached on the default peer-to-peer port, whose lines need no port.
constexpr const char DEFAULT_PORT_SUFFIX[] = ":9134";
constexpr size_t DEFAULT_PORT_SUFFIX_SIZE = sizeof(DEFAULT_PORT_SUFFIX) - 1;

// A 32-bit integer parameter; another kind is the JSON type error.
int32_t Int32Param(const JsonValue& value) {
    const int64_t n = value.getInt64();
    if (n < INT32_MIN || n > INT32_MAX) throw std::runtime_error("value is out of range for int32");
    return static_cast<int32_t>(n);
}

// The bytes of a hex text, read as ParseHexBytes reads it (up to the first character that is not part of a hex
// pair), straight into locked memory that is wiped when it is freed.
CLockedBytes LockedHexBytes(const std::string& str) {
    CLockedBytes vch;
    vch.reserve(str.size() / 2);
    const char* psz = str.c_str();
    for (;;) {
        while (IsSpaceChar(*psz))
            psz++;
        const int8_t hi = HexDigit(*psz++);
        if (hi == -1) break;
        const int8_t lo = HexDigit(*psz++);
        if (lo == -1) break;
        vch.push_back(static_cast<unsigned char>((hi << 4) | lo));
    }
    return vch;
}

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

JsonValue RpcSendAlert(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() < 6)
        throw std::runtime_error(
            "sendalert <message> <privatekey> <minver> <maxver> <priority> <id> [cancelupto]\n<message> is the alert "
            "text message\n<privatekey> is hex string of alert master private key\n<minver> is the minimum "
            "applicable internal client version\n<maxver> is the maximum applicable internal client version\n"
            "<priority> is integer priority number\n<id> is the alert id\n[cancelupto] cancels all alert id's up to "
            "this number\nReturns true or false.");
    CAlert alert;
    CKey key;
    alert.strStatusBar = params[0].getStr();
    alert.nMinVer = Int32Param(params[2]);
    alert.nMaxVer = Int32Param(params[3]);
    alert.nPriority = Int32Param(params[4]);
    alert.nID = Int32Param(params[5]);
    if (params.size() > 6) alert.nCancel = Int32Param(params[6]);
    alert.nVersion = NODE_PROTOCOL_VERSION;
    alert.nRelayUntil = GetNetworkAdjustedTime() + SENT_ALERT_LIFETIME_SECONDS;
    alert.nExpiration = GetNetworkAdjustedTime() + SENT_ALERT_LIFETIME_SECONDS;

    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    alert.CAlertBody::WriteTo(ss);
    alert.vchMsg.assign(ss.begin(), ss.end());

    // A text that is no key leaves the key empty, and the signing below says so.
    (void)key.LoadDerPrivateKey(LockedHexBytes(params[1].getStr()));
    if (!key.SignHash(alert.GetMessageHash(), alert.vchSig))
        throw std::runtime_error("Unable to sign alert, check private key?\n");
    if (!alert.AcceptAlert(true)) throw std::runtime_error("Failed to process alert.\n");
    {
        LOCK(cs_vNodes);
        for (CNetNode* pnode : vNodes)
            (void)alert.RelayToPeer(pnode);
    }

    JsonObject result;
    result.push_back("strStatusBar", alert.strStatusBar);
    result.push_back("nVersion", alert.nVersion);
    result.push_back("nMinVer", alert.nMinVer);
    result.push_back("nMaxVer", alert.nMaxVer);
    result.push_back("nPriority", alert.nPriority);
    result.push_back("nID", alert.nID);
    if (alert.nCancel > 0) result.push_back("nCancel", alert.nCancel);
    return result;
}

/*
 * Decides what each peer is told and asked for. Announcements and addresses wait in per-peer
 * queues, filtered by what the peer already knows, and requests wait in each peer's mapAskFor
 * under the time they fall due. mapRequestTimes is shared by the peers, so the same item asked of
 * several of them is spread out in time. Queueing wakes the message handler but sends nothing
 * itself; only the "getblocks" request is written out directly. Relayed transactions are kept in
 * mapRelay before they are announced.
 */
#include "net/inventory.h"

#include "chain/chainstate.h"
#include "chain/locator.h"
#include "net/netwake.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "script/txtypes.h"
#include "util/logging.h"
#include "util/time.h"

#include <algorithm>
#include <cinttypes>
#include <set>
#include <vector>

std::map<CInv, int64_t> mapRequestTimes;

CRecursiveMutex cs_mapRelay;
std::map<CInv, CDataStream> mapRelay;
std::deque<std::pair<int64_t, CInv>> vRelayExpiration;

namespace {

// The last request time handed out (microseconds); each new one is later, so two requests never share a key.
int64_t nLastRequestTime = 0;

constexpr int64_t MICROSECONDS_PER_SECOND = 1000000;

} // namespace

void CNetNode::QueueInventory(const CInv& inv) {
    LOCK(cs_inventory);
    // Queueing does not mark the item as known; that is left to NoteInventoryKnown.
    if (setInventoryKnown.count(inv) != 0) return;
    vInventoryToSend.push_back(inv);
    WakeMessageHandler();
}

void CNetNode::NoteInventoryKnown(const CInv& inv) {
    LOCK(cs_inventory);
    setInventoryKnown.insert(inv);
}

void CNetNode::QueueAddress(const CPeerAddress& addrIn) {
    if (!addrIn.IsUsable()) return;
    LOCK(cs_vAddrToSend);
    if (setAddrKnown.count(addrIn) != 0) return;
    vAddrToSend.push_back(addrIn);
    WakeMessageHandler();
}

void CNetNode::RequestInventory(const CInv& inv) {
    // An item still in this peer's setAskFor is not scheduled with it a second time.
    if (!setAskFor.insert(inv).second) return;
    int64_t& nRequestTime = mapRequestTimes[inv];
    if (fVerboseNetLog)
        DebugLogPrintf("askfor %s   %" PRId64 " (%s)\n", inv.HasKnownType() ? inv.Format().c_str() : "unknown",
                       nRequestTime, FormatUtcDateTime("%H:%M:%S", nRequestTime / MICROSECONDS_PER_SECOND).c_str());

    // A second in the past, so that a first request is due at the very next send pass.
    int64_t nNow = (GetUnixTime() - 1) * MICROSECONDS_PER_SECOND;
    if (nNow <= nLastRequestTime) nNow = nLastRequestTime + 1;
    nLastRequestTime = nNow;

    // With the clock at 1000 s, a first request has no earlier time (0) and falls due at
    // 999,000,000. A second peer asked for the same item gets 999,000,000 + 120,000,000 =
    // 1,119,000,000, and so serves as the fallback two minutes later.
    nRequestTime = std::max(nRequestTime + REQUEST_RETRY_INTERVAL_MICROS, nNow);
    mapAskFor.insert({nRequestTime, inv});
    WakeMessageHandler();
}

void ResetRequestSchedule() {
    LOCK(cs_main);
    mapRequestTimes.clear();
    nLastRequestTime = 0;
    TakeReleasedRequests();
}

void ApplyReleasedRequests() {
    AssertLockHeld(cs_main);
    const std::vector<std::pair<int64_t, CInv>> vReleased = TakeReleasedRequests();
    const int64_t nNow = GetUnixTime() * MICROSECONDS_PER_SECOND;
    // Within the retry interval of a request no other peer is asked for the item, so a request of the lost peer
    // that is younger than that is the only one in flight. An item that arrived meanwhile has no entry.
    std::set<CInv> setReleased;
    // A request made at 1000 s and released at 1060 s is forgotten, since 1120 > 1060; at 1130 s
    // it would be left alone. Erasing the time lets the next RequestInventory start from zero
    // instead of adding two minutes, and an item released twice counts once.
    for (const auto& [nTime, inv] : vReleased)
        if (nTime + REQUEST_RETRY_INTERVAL_MICROS > nNow && mapRequestTimes.erase(inv) != 0) setReleased.insert(inv);
    if (setReleased.empty()) return;

    // The earliest scheduled request of each item becomes due; the later ones stay where they are.
    std::map<CInv, std::pair<int64_t, CNetNode*>> mapEarliest;
    // Held to the end, because mapEarliest keeps raw pointers to nodes found in vNodes.
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        for (auto it = pnode->mapAskFor.upper_bound(nNow); it != pnode->mapAskFor.end(); ++it) {
            if (setReleased.count(it->second) == 0) continue;
            const auto [itEarliest, fNew] = mapEarliest.insert({it->second, {it->first, pnode}});
            if (!fNew && it->first < itEarliest->second.first) itEarliest->second = {it->first, pnode};
        }
    for (const auto& [inv, earliest] : mapEarliest) {
        auto& mapAskFor = earliest.second->mapAskFor;
        // Several items can share one due time, so the entry is found by type and hash within that
        // time. The loop must stop after the erase, which invalidates the iterator.
        for (auto [it, itEnd] = mapAskFor.equal_range(earliest.first); it != itEnd; ++it)
            if (it->second.type == inv.type && it->second.hash == inv.hash) {
                mapAskFor.erase(it);
                break;
            }
        mapAskFor.insert({nNow, inv});
    }
    if (!mapEarliest.empty()) WakeMessageHandler();
}

void CNetNode::RequestBlockInventory(const CBlockIndexEntry* pindexBegin, const uint256& hashStop) {
    AssertLockHeld(cs_main);
    // Repeating the last request to this peer, with the same start and stop, would only bring the
    // same answer, so it is dropped.
    if (pindexBegin == pindexLastGetBlocksBegin && hashStop == hashLastGetBlocksEnd) return;
    pindexLastGetBlocksBegin = pindexBegin;
    hashLastGetBlocksEnd = hashStop;

    const CChainLocator locator(pindexBegin);
    StartMessage("getblocks");
    try {
        ssSend << locator << hashStop;
    } catch (...) {
        // A half-written message must not stay in the send stream when serializing throws.
        DiscardMessage();
        throw;
    }
    FinishMessage();
}

void CNetNode::RequestBlock(const uint256& hashBlock) { RequestInventory(CInv(MSG_BLOCK, hashBlock)); }

void CNetNode::QueueBlockInventory(const uint256& hashBlock) { QueueInventory(CInv(MSG_BLOCK, hashBlock)); }

void AnnounceInventoryToPeers(const CInv& inv) {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        pnode->QueueInventory(inv);
}

void RelayTx(const CTransaction& tx, const uint256& hashTx) {
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss.reserve(RELAY_TX_RESERVE);
    ss << tx;
    RelayTxPayload(hashTx, ss);
}

void RelayTxPayload(const uint256& hashTx, const CDataStream& ss) {
    const CInv inv(MSG_TX, hashTx);
    {
        LOCK(cs_mapRelay);
        const int64_t nNow = GetUnixTime();
        // Entries are appended with the same lifetime, so the oldest is in front and the loop can
        // stop at the first live one. A transaction relayed at second 1000 expires at 1900 and is
        // dropped by a relay at 1901 or later.
        while (!vRelayExpiration.empty() && vRelayExpiration.front().first < nNow) {
            mapRelay.erase(vRelayExpiration.front().second);
            vRelayExpiration.pop_front();
        }
        mapRelay.insert({inv, ss});
        vRelayExpiration.emplace_back(nNow + RELAY_EXPIRY_SECONDS, inv);
    }
    // Announced only after the payload is stored, so that a peer that asks at once finds it.
    AnnounceInventoryToPeers(inv);
}

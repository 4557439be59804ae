#include "net/inventory.h"

#include "chain/locator.h"
#include "net/node.h"
#include "util/logging.h"
#include "util/time.h"

#include <algorithm>
#include <cinttypes>

std::map<CInv, int64_t> mapRequestTimes;

namespace {

// The last request time handed out (microseconds); each new one is later, so two requests never share a key.
int64_t nLastRequestTime = 0;

constexpr int64_t MICROSECONDS_PER_SECOND = 1000000;

} // namespace

void CNetNode::QueueInventory(const CInv& inv) {
    LOCK(cs_inventory);
    if (setInventoryKnown.count(inv) == 0) vInventoryToSend.push_back(inv);
}

void CNetNode::RequestInventory(const CInv& inv) {
    int64_t& nRequestTime = mapRequestTimes[inv];
    if (fVerboseNetLog)
        DebugLogPrintf("askfor %s   %" PRId64 " (%s)\n", inv.HasKnownType() ? inv.Format().c_str() : "unknown",
                       nRequestTime, FormatUtcDateTime("%H:%M:%S", nRequestTime / MICROSECONDS_PER_SECOND).c_str());

    // A second in the past, so that a first request is due at the very next send pass.
    int64_t nNow = (GetUnixTime() - 1) * MICROSECONDS_PER_SECOND;
    if (nNow <= nLastRequestTime) nNow = nLastRequestTime + 1;
    nLastRequestTime = nNow;

    nRequestTime = std::max(nRequestTime + REQUEST_RETRY_INTERVAL_MICROS, nNow);
    mapAskFor.insert({nRequestTime, inv});
}

void CNetNode::RequestBlockInventory(const CBlockIndexEntry* pindexBegin, const uint256& hashStop) {
    AssertLockHeld(cs_main);
    if (pindexBegin == pindexLastGetBlocksBegin && hashStop == hashLastGetBlocksEnd) return;
    pindexLastGetBlocksBegin = pindexBegin;
    hashLastGetBlocksEnd = hashStop;

    const CChainLocator locator(pindexBegin);
    StartMessage("getblocks");
    try {
        ssSend << locator << hashStop;
    } catch (...) {
        DiscardMessage();
        throw;
    }
    FinishMessage();
}

void CNetNode::RequestBlock(const uint256& hashBlock) { RequestInventory(CInv(MSG_BLOCK, hashBlock)); }

void CNetNode::QueueBlockInventory(const uint256& hashBlock) { QueueInventory(CInv(MSG_BLOCK, hashBlock)); }

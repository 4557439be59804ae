#include "chain/chainpeer.h"

#include <atomic>

namespace {

// Set before the network threads start and cleared after they stopped; atomic so that a reader never sees half a
// pointer should the order ever slip.
std::atomic<CChainPeerList*> pChainPeerList{nullptr};

} // namespace

CChainPeerList* SetChainPeerList(CChainPeerList* pList) { return pChainPeerList.exchange(pList); }

void ForEachChainPeer(const std::function<void(CChainPeer&)>& fn) {
    CChainPeerList* pList = pChainPeerList.load();
    if (pList != nullptr) pList->ForEachPeer(fn);
}

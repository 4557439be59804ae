// The list of live peers, and the chain's view of it.
#pragma once

#include "chain/chainpeer.h"
#include "util/sync.h"

#include <functional>
#include <vector>

class CNetNode;

// Comes before every per-peer lock and before cs_mapLocalHost in the lock order.
extern CRecursiveMutex cs_vNodes;
// Every peer from the moment it joins (holding the list's reference) until the socket loop removes it.
extern std::vector<CNetNode*> vNodes GUARDED_BY(cs_vNodes);

// The peer list as the chain walks it (chain/chainpeer.h); installed with SetChainPeerList when the network
// starts.
class CNetPeerList : public CChainPeerList {
public:
    // fn for every peer in vNodes, under cs_vNodes.
    void ForEachPeer(const std::function<void(CChainPeer&)>& fn) override;
};

// The one instance the network installs.
CNetPeerList& NetPeerList();

#include "net/peerlist.h"

#include "net/node.h"

CRecursiveMutex cs_vNodes;
std::vector<CNetNode*> vNodes;

void CNetPeerList::ForEachPeer(const std::function<void(CChainPeer&)>& fn) {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        fn(*pnode);
}

CNetPeerList& NetPeerList() {
    static CNetPeerList list;
    return list;
}

#include "net/peerlist.h"

#include "net/netthreads.h"
#include "net/node.h"

CRecursiveMutex cs_vNodes;
std::vector<CNetNode*> vNodes;
std::vector<platform::SocketHandle> vhListenSocket;
// Defined after the lists it closes, in the same file, so that it is destroyed before them at process exit.
CNetShutdownGuard netShutdownGuard;

void CNetPeerList::ForEachPeer(const std::function<void(CChainPeer&)>& fn) {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        fn(*pnode);
}

CNetPeerList& NetPeerList() {
    static CNetPeerList list;
    return list;
}

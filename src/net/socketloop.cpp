#include "net/socketloop.h"

#include "net/bans.h"
#include "net/messageloop.h"
#include "net/netthreads.h"
#include "net/netwake.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "net/sendqueue.h"
#include "platform/sockets.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/time.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <openssl/crypto.h>
#include <vector>

namespace {

// The message handler holds the peer's receive lock: its socket, readable as long as the bytes wait, is left out
// of the poll, which would otherwise return at once pass after pass. The flag goes up before the try, so that a
// handler letting go at any moment after a failed try sees it and wakes the loop.
bool ReceiveLockFree(CNetNode* pnode) {
    pnode->fReceiveDeferred = true;
    TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
    if (!lockRecv) return false;
    pnode->fReceiveDeferred = false;
    return true;
}

// Removed from vNodes, waiting until nobody references or locks them.
std::list<CNetNode*> vNodesDisconnected GUARDED_BY(cs_vNodes);
std::atomic<uint64_t> nSocketLoopPasses{0};

constexpr short POLL_FAILURE_EVENTS = POLLERR | POLLHUP | POLLNVAL;

// The peer has nothing left to do: nobody references it and no byte waits in either direction. Only tried
// locks: a peer whose lock is busy is in use.
bool IsIdleAndUnreferenced(CNetNode* pnode) {
    if (pnode->GetRefCount() > 0 || pnode->nSendSize != 0) return false;
    TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
    if (!lockRecv) return false;
    TRY_LOCK(pnode->cs_vSend, lockSend);
    if (!lockSend) return false;
    AssertLockHeld(pnode->cs_vRecvMsg);
    AssertLockHeld(pnode->cs_vSend);
    return pnode->vRecvMsg.empty() && pnode->ssSend.empty();
}

void RemoveFinishedPeers() EXCLUSIVE_LOCKS_REQUIRED(cs_vNodes) {
    const std::vector<CNetNode*> vNodesCopy = vNodes;
    for (CNetNode* pnode : vNodesCopy) {
        if (!pnode->fDisconnect && !IsIdleAndUnreferenced(pnode)) continue;
        vNodes.erase(std::remove(vNodes.begin(), vNodes.end(), pnode), vNodes.end());
        pnode->grantOutbound.ReturnSlot();
        pnode->Disconnect();
        if (pnode->fInbound || pnode->fNetworkNode) pnode->Release();
        vNodesDisconnected.push_back(pnode);
    }
}

void DeleteUnusedPeers() EXCLUSIVE_LOCKS_REQUIRED(cs_vNodes) {
    const std::list<CNetNode*> vCopy = vNodesDisconnected;
    for (CNetNode* pnode : vCopy) {
        if (pnode->GetRefCount() > 0) continue;
        bool fFree = false;
        {
            TRY_LOCK(pnode->cs_vSend, lockSend);
            if (lockSend) {
                TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
                if (lockRecv) {
                    TRY_LOCK(pnode->cs_inventory, lockInv);
                    fFree = static_cast<bool>(lockInv);
                }
            }
        }
        if (!fFree) continue;
        vNodesDisconnected.remove(pnode);
        ReleaseRequestsOf(*pnode);
        delete pnode;
    }
}

// The events poll reported for each descriptor of the pass.
typedef std::map<platform::SocketHandle, short> SocketEvents;

// Waits for activity on the listeners and the peers; the peers' events by descriptor.
SocketEvents WaitForActivity() {
    std::vector<pollfd> vFds = SocketLoopPollSet();
    const int hWake = SocketLoopWakeHandle();
    nThreadsRunning[THREAD_SOCKETHANDLER]--;
    int nError = 0;
    // With nothing to watch the wait is a plain pause of the same length.
    const int nRet = platform::PollSockets(vFds, SOCKET_WAIT_MS, nError);
    nThreadsRunning[THREAD_SOCKETHANDLER]++;

    SocketEvents events;
    if (nRet < 0) {
        if (!vFds.empty()) DebugLogPrintf("socket select error %d\n", nError);
        // Everything counts as readable, as after an interrupted wait; the reads sort it out.
        for (const pollfd& fd : vFds)
            events[fd.fd] = POLLIN;
        NetSleepMilliseconds(SOCKET_WAIT_MS);
        return events;
    }
    for (const pollfd& fd : vFds)
        if (fd.revents != 0 && fd.fd != hWake) events[fd.fd] = fd.revents;
    (void)DrainSocketLoopWake();
    return events;
}

void AcceptInbound(platform::SocketHandle hListenSocket) {
    sockaddr_storage sockaddr{};
    socklen_t nLen = sizeof(sockaddr);
    int nError = 0;
    platform::SocketHandle hSocket = platform::AcceptConnection(hListenSocket, sockaddr, nLen, nError);
    CService addr;
    if (hSocket != platform::INVALID_SOCKET_HANDLE &&
        !addr.FromSockAddr(reinterpret_cast<const struct sockaddr*>(&sockaddr)))
        DebugLogPrintf("Warning: Unknown socket family\n");

    int nInbound = 0;
    {
        LOCK(cs_vNodes);
        for (const CNetNode* pnode : vNodes)
            if (pnode->fInbound) nInbound++;
    }

    if (hSocket == platform::INVALID_SOCKET_HANDLE) {
        if (!platform::IsWouldBlockError(nError)) DebugLogPrintf("socket error accept failed: %d\n", nError);
        return;
    }
    if (nInbound >= GetOptionInt64("-maxconnections", DEFAULT_MAX_CONNECTIONS) - OUTBOUND_RESERVE) {
        platform::CloseSocket(hSocket);
        return;
    }
    if (IsAddressBanned(addr)) {
        DebugLogPrintf("connection from %s dropped (banned)\n", addr.FormatIpPort().c_str());
        platform::CloseSocket(hSocket);
        return;
    }
    DebugLogPrintf("accepted connection %s\n", addr.FormatIpPort().c_str());
    CNetNode* pnode = new CNetNode(hSocket, CPeerAddress(addr), "", true);
    pnode->AddRef();
    LOCK(cs_vNodes);
    vNodes.push_back(pnode);
}

// Reads what the peer sent into its queue; the number of messages that completed goes to nCompleted.
void ReceiveIntoQueue(CNetNode* pnode, size_t& nCompleted) {
    pnode->fReceiveDeferred = true;
    TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
    if (!lockRecv) return; // the holder wakes the loop when it lets go
    pnode->fReceiveDeferred = false;
    AssertLockHeld(pnode->cs_vRecvMsg);

    const unsigned int nPending = pnode->PendingReceiveBytes();
    if (nPending > ReceiveFloodSize()) {
        if (!pnode->fDisconnect) DebugLogPrintf("socket recv flood control disconnect (%u bytes)\n", nPending);
        pnode->Disconnect();
        return;
    }

    char pchBuf[RECEIVE_CHUNK_SIZE];
    int nError = 0;
    const ssize_t nBytes = platform::ReceiveSomeBytes(pnode->hSocket, pchBuf, sizeof(pchBuf), nError);
    if (nBytes > 0) {
        if (!pnode->AcceptReceivedBytes(pchBuf, static_cast<int>(nBytes), &nCompleted))
            pnode->Disconnect();
        else
            NotifyMessagesArrived(pnode);
        pnode->nLastRecv = GetUnixTime();
        pnode->nRecvBytes += static_cast<uint64_t>(nBytes);
        RecordBytesReceived(static_cast<uint64_t>(nBytes));
    } else if (nBytes == 0) {
        if (!pnode->fDisconnect) DebugLogPrintf("socket closed\n");
        pnode->Disconnect();
    } else if (!platform::IsTransientSocketError(nError)) {
        if (!pnode->fDisconnect) DebugLogPrintf("socket recv error %d\n", nError);
        pnode->Disconnect();
    }
    // The bytes of a peer's messages stay in its queue, not on this stack.
    OPENSSL_cleanse(pchBuf, nBytes > 0 ? static_cast<size_t>(nBytes) : 0);
}

void CheckSilence(CNetNode* pnode) {
    const int64_t nNow = GetUnixTime();
    if (nNow - pnode->nTimeConnected <= SILENCE_FIRST_MESSAGE_SECONDS) return;
    const int64_t nLastRecv = pnode->nLastRecv;
    const int64_t nLastSend = pnode->nLastSend;
    if (nLastRecv == 0 || nLastSend == 0) {
        DebugLogPrintf("socket no message in first 60 seconds, %d %d\n", nLastRecv != 0, nLastSend != 0);
        pnode->fDisconnect = true;
    } else if (nNow - nLastSend > SILENCE_SEND_SECONDS) {
        DebugLogPrintf("socket sending timeout: %ds\n", static_cast<int>(nNow - nLastSend));
        pnode->fDisconnect = true;
    } else if (nNow - nLastRecv > (pnode->nVersion > SILENCE_OLD_PEER_VERSION ? SILENCE_RECEIVE_SECONDS
                                                                              : SILENCE_RECEIVE_OLD_PEER_SECONDS)) {
        DebugLogPrintf("socket receive timeout: %ds\n", static_cast<int>(nNow - nLastRecv));
        pnode->fDisconnect = true;
    } else {
        const int64_t nNowMicros = GetTimeMicrosecs();
        const int64_t nPingStart = pnode->nPingUsecStart;
        if (pnode->nPingNonceSent != 0 && nPingStart + PING_TIMEOUT_MICROS < nNowMicros) {
            DebugLogPrintf("ping timeout: %fs\n", 0.000001 * static_cast<double>(nNowMicros - nPingStart));
            pnode->fDisconnect = true;
        }
    }
}

// One pass; false once the shutdown flag was seen.
bool SocketLoopPass(unsigned int& nPrevNodeCount) {
    unsigned int nNodeCount;
    {
        LOCK(cs_vNodes);
        RemoveFinishedPeers();
        DeleteUnusedPeers();
        nNodeCount = static_cast<unsigned int>(vNodes.size());
    }
    if (nNodeCount != nPrevNodeCount) {
        nPrevNodeCount = nNodeCount;
        coreUiSignals.NotifyConnectionCount(static_cast<int>(nNodeCount));
    }

    const SocketEvents events = WaitForActivity();
    if (fNodeShutdown) return false;

    for (platform::SocketHandle hListenSocket : vhListenSocket) {
        const auto it = events.find(hListenSocket);
        if (hListenSocket != platform::INVALID_SOCKET_HANDLE && it != events.end() && (it->second & POLLIN))
            AcceptInbound(hListenSocket);
    }

    std::vector<CNetNode*> vNodesCopy;
    {
        LOCK(cs_vNodes);
        vNodesCopy = vNodes;
        for (CNetNode* pnode : vNodesCopy)
            pnode->AddRef();
    }
    for (CNetNode* pnode : vNodesCopy) {
        if (fNodeShutdown) break;
        if (!pnode->IsSocketOpen()) continue;
        const auto it = events.find(pnode->hSocket);
        const short nEvents = it != events.end() ? it->second : 0;
        if (nEvents & (POLLIN | POLL_FAILURE_EVENTS)) ReceiveFromPeer(pnode);
        if (!pnode->IsSocketOpen()) continue;
        if (nEvents & POLLOUT) {
            TRY_LOCK(pnode->cs_vSend, lockSend);
            if (lockSend) {
                AssertLockHeld(pnode->cs_vSend);
                const size_t nLimit = SendBufferSize();
                const bool fWasFull = pnode->nSendSize >= nLimit;
                FlushPeerSendQueue(pnode);
                // The message processing held this peer's messages back for its full queue: they may go on.
                if (fWasFull && pnode->nSendSize < nLimit) WakeMessageHandler();
            }
        }
        CheckSilence(pnode);
    }
    {
        LOCK(cs_vNodes);
        for (CNetNode* pnode : vNodesCopy)
            pnode->Release();
    }
    // A pass cut short by the stop has given its references back like any other.
    return !fNodeShutdown;
}

} // namespace

void ReceiveFromPeer(CNetNode* pnode) {
    size_t nCompleted = 0;
    ReceiveIntoQueue(pnode, nCompleted);
    // Only once the receive lock is free again: a handler woken while this thread still framed the rest of the
    // read would find the lock busy and sleep out its retry pause instead.
    if (nCompleted > 0) WakeMessageHandler();
}

std::vector<pollfd> SocketLoopPollSet() {
    std::vector<pollfd> vFds;
    for (platform::SocketHandle hListenSocket : vhListenSocket) {
        if (hListenSocket == platform::INVALID_SOCKET_HANDLE) continue;
        vFds.push_back({hListenSocket, POLLIN, 0});
    }
    if (SocketLoopWakeHandle() >= 0) vFds.push_back({SocketLoopWakeHandle(), POLLIN, 0});
    {
        LOCK(cs_vNodes);
        for (CNetNode* pnode : vNodes) {
            if (!pnode->IsSocketOpen()) continue;
            // A busy send lock leaves the peer polled for reading: its holder, should it leave bytes queued, wakes
            // the loop to watch for writing, while a peer left out of the poll would miss what it sends us until
            // the wait ran out.
            short nWanted = POLLIN;
            {
                TRY_LOCK(pnode->cs_vSend, lockSend);
                if (lockSend) {
                    AssertLockHeld(pnode->cs_vSend);
                    // A peer that is draining its queue is not read from in this pass.
                    nWanted = static_cast<short>(pnode->vSendQueue.empty() ? POLLIN : POLLOUT);
                }
            }
            if (nWanted == POLLIN && !ReceiveLockFree(pnode)) continue;
            vFds.push_back({pnode->hSocket, nWanted, 0});
        }
    }
    return vFds;
}

unsigned int ReceiveFloodSize() {
    return 1000u * static_cast<unsigned int>(GetOptionInt64("-maxreceivebuffer", DEFAULT_MAX_RECEIVE_BUFFER));
}

void SocketLoop() {
    DebugLogPrintf("ThreadSocketHandler started\n");
    unsigned int nPrevNodeCount = 0;
    while (SocketLoopPass(nPrevNodeCount)) {
        nSocketLoopPasses++;
        NotifyNetLoopPass();
    }
}

void ThreadSocketHandler(void*) {
    RunNetThread("tovalint-net", THREAD_SOCKETHANDLER, SocketLoop, "ThreadSocketHandler()",
                 "ThreadSocketHandler exited\n", false);
}

uint64_t SocketLoopPasses() { return nSocketLoopPasses; }

size_t PendingDeletionCount() {
    LOCK(cs_vNodes);
    return vNodesDisconnected.size();
}

void DeleteStoppedPeers() {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        vNodesDisconnected.push_back(pnode);
    vNodes.clear();
    for (CNetNode* pnode : vNodesDisconnected)
        delete pnode;
    vNodesDisconnected.clear();
}

/*
 * Repeats passes over a snapshot of the peer list until shutdown, giving each peer a receive step
 * under cs_vRecvMsg and then a send step under cs_vSend. The two locks are taken one after the
 * other, so neither is held during the other's step. The installed handler sits in an atomic
 * pointer that the loop reads once per pass. References taken at the start of a pass go back
 * through ReleasePeers on each way out of it.
 */
#include "net/messageloop.h"

#include "net/netthreads.h"
#include "net/netwake.h"
#include "net/peerlist.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/shutdown.h"

#include <atomic>
#include <vector>

namespace {

std::atomic<CNetMessageHandler*> messageHandler{nullptr};

// Undoes the AddRef calls of one pass. It takes cs_vNodes itself, and the loop calls it only after
// the per-peer locks of the pass are let go.
void ReleasePeers(const std::vector<CNetNode*>& vNodesCopy) {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodesCopy)
        pnode->Release();
}

} // namespace

CNetMessageHandler* SetNetMessageHandler(CNetMessageHandler* pHandler) { return messageHandler.exchange(pHandler); }

void NotifyMessagesArrived(CNetNode* pnode) {
    CNetMessageHandler* pHandler = messageHandler.load();
    if (pHandler != nullptr) pHandler->MessagesArrived(pnode);
}

void MessageHandlerLoop() {
    DebugLogPrintf("ThreadMessageHandler started\n");
    if (fNodeShutdown) return;
    while (true) {
        std::vector<CNetNode*> vNodesCopy;
        {
            // The copy and the AddRef calls share one hold of cs_vNodes, so the list cannot change
            // between them. The visits then run without that lock.
            LOCK(cs_vNodes);
            vNodesCopy = vNodes;
            for (CNetNode* pnode : vNodesCopy)
                pnode->AddRef();
        }
        CNetNode* pnodeTrickle = nullptr;
        // The emptiness test keeps the draw from being made over a range of 0. The choice ignores
        // fDisconnect, so a pass whose chosen peer is skipped below has no trickle peer.
        if (!vNodesCopy.empty()) pnodeTrickle = vNodesCopy[GetRandomBelow64(vNodesCopy.size())];

        CNetMessageHandler* pHandler = messageHandler.load();
        bool fSkipped = false;
        for (CNetNode* pnode : vNodesCopy) {
            if (pnode->fDisconnect) continue;
            {
                TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
                if (!lockRecv) fSkipped = true;
                if (lockRecv && pHandler != nullptr) {
                    AssertLockHeld(pnode->cs_vRecvMsg);
                    if (!pHandler->ProcessMessages(pnode)) pnode->Disconnect();
                }
            }
            // The lock is free again: a socket the socket loop left out of its poll for it is watched again.
            if (pnode->fReceiveDeferred.exchange(false)) WakeSocketLoop();
            // Tested after each step, so shutdown does not wait for the remaining peers of the
            // pass. The references must go back before returning.
            if (fNodeShutdown) {
                ReleasePeers(vNodesCopy);
                return;
            }
            {
                TRY_LOCK(pnode->cs_vSend, lockSend);
                if (!lockSend) fSkipped = true;
                if (lockSend && pHandler != nullptr) {
                    AssertLockHeld(pnode->cs_vSend);
                    pHandler->SendPeerMessages(pnode, pnode == pnodeTrickle);
                }
            }
            if (fNodeShutdown) {
                ReleasePeers(vNodesCopy);
                return;
            }
        }
        ReleasePeers(vNodesCopy);
        NotifyNetLoopPass();

        // The thread does not count as running while it sleeps. The count goes up again before the
        // shutdown test below, so the loop returns with it restored.
        nThreadsRunning[THREAD_MESSAGEHANDLER]--;
        // Until a peer has a complete message or something to send, and no longer than the pause (the retry pause
        // after a pass that left work to a lock's holder); a test's sleeper replaces the wait.
        const bool fRetry = TakeMessageHandlerRetry() || fSkipped;
        // TakeMessageHandlerRetry stands first in the || above, so it is called even when fSkipped
        // alone would choose the short pause.
        const int64_t nSleepMs = fRetry ? MESSAGE_LOOP_RETRY_MS : MESSAGE_LOOP_PAUSE_MS;
        if (NetSleeperInstalled())
            NetSleepMilliseconds(nSleepMs);
        else
            (void)WaitForMessageHandlerWake(nSleepMs);
        if (fShutdownRequested) RequestShutdown();
        nThreadsRunning[THREAD_MESSAGEHANDLER]++;
        if (fNodeShutdown) return;
    }
}

void ThreadMessageHandler(void*) {
    RunNetThread("tovalint-msghand", THREAD_MESSAGEHANDLER, MessageHandlerLoop, "ThreadMessageHandler()",
                 "ThreadMessageHandler exited\n", true);
}

// The message handler loop ("tovalint-msghand"): each pass visits each peer, hands its complete received messages
// to the message processing and then gives it its periodic send pass. Between passes it sleeps until a peer has
// a complete message or something queued for its send pass (net/netwake.h), 100 ms at most. Per-peer locks are only
// tried, so a busy peer waits for the next pass instead of stalling the others; that pass comes after the short retry
// pause.
//
// The message processing belongs to a layer above the network, which installs it as a CNetMessageHandler
// before the network starts; without one the loop visits the peers and leaves their messages alone.
#pragma once

#include "net/node.h"

#include <cstdint>

// The longest sleep between two passes.
inline constexpr int64_t MESSAGE_LOOP_PAUSE_MS = 100;
// The sleep after a pass that skipped a peer's receive or send step, or whose send pass asked for a retry, because
// a lock was taken: whoever holds it wakes nobody when it lets go, and a sync would lose up to a whole pause at a
// step of its request round trip.
inline constexpr int64_t MESSAGE_LOOP_RETRY_MS = 2;

class CNetMessageHandler {
public:
    virtual ~CNetMessageHandler() = default;
    // Processes the complete messages at the front of the peer's vRecvMsg; false when the peer is to be
    // disconnected. Called with the peer's cs_vRecvMsg held.
    virtual bool ProcessMessages(CNetNode* pnode) EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg) = 0;
    // The periodic send pass of the peer; fTrickle is true for the one peer of the pass chosen at random.
    // Called with the peer's cs_vSend held.
    virtual void SendPeerMessages(CNetNode* pnode, bool fTrickle) EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vSend) = 0;
    // Messages of the peer became complete (those not fArrivalSeen yet): work that can start before they are
    // processed starts here, on the socket loop's thread, so it must be quick. Called with cs_vRecvMsg held.
    virtual void MessagesArrived(CNetNode* pnode) EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg) { (void)pnode; }
};

// Hands the peer's newly complete messages to the installed handler's MessagesArrived.
void NotifyMessagesArrived(CNetNode* pnode) EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg);

// Installs the handler (null: none) and returns the previous one. Before the network starts and after it stopped.
CNetMessageHandler* SetNetMessageHandler(CNetMessageHandler* pHandler);

// The thread entry (the argument is ignored), and its body, which runs until shutdown.
void ThreadMessageHandler(void* parg);
void MessageHandlerLoop();

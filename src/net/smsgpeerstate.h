// What secure messaging keeps about one peer. The record lives in the peer (CNetNode::smsgData), so the network
// layer defines it; secure messaging, a layer above, reads and writes it through the peer.
#pragma once

#include <cstdint>

struct SecMsgPeerState {
    int64_t nLastSeen = 0;    // seconds
    int64_t nLastMatched = 0; // seconds
    int64_t nIgnoreUntil = 0; // seconds; the peer's secure messages are ignored before this time
    uint32_t nWakeCounter = 0;
    uint32_t nPeerId = 0;
    bool fEnabled = false; // the peer speaks secure messaging
};

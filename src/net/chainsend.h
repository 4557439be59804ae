// Sending chain messages: each peer's send turn of the message loop (keep-alive pings, the daily
// re-announcement of this node's address, queued addresses, the inventory trickle and the "getdata" requests
// that came due, then secure messaging's turn), and the network's chain height as the peers report it.
//
// Payloads sent here (integers little-endian):
//   ping    := nonce:uint64                 (no payload to peers of version 60000 and below)
//   addr    := compact_size(n) peer_address*n        n <= 1000
//   inv, getdata := compact_size(n) inventory_item*n n <= 1000
#pragma once

#include "chain/chainstate.h"
#include "net/node.h"

#include <cstdint>

// Two minutes, in microseconds: the keep-alive interval of pings.
inline constexpr int64_t PING_INTERVAL_MICROS = 120 * 1000000LL;
// Seconds between two re-announcements of this node's address.
inline constexpr int64_t ADDRESS_REFRESH_SECONDS = 24 * 60 * 60;
// Most entries of one outgoing "addr", "inv" or "getdata".
inline constexpr size_t MAX_SEND_LIST_SIZE = 1000;

// The peer's send turn; fTrickle is true for the one peer of the loop's pass that gets the trickle role. A turn
// in which cs_main is busy, or for a peer that sent no "version" yet, sends nothing. Called with the peer's
// cs_vSend held.
void SendPeerMessages(CNetNode* pto, bool fTrickle) EXCLUSIVE_LOCKS_REQUIRED(pto->cs_vSend);

// The network's chain height: the greater of the median of the heights that peers announced and the last
// fixed checkpoint's height. Under cs_main.
int32_t PeersChainHeight() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The address refresh and the trickle salt as at process start. Tests only.
void ResetChainSendState();

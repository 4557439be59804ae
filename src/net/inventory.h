// Per-peer inventory announcements and the scheduling of "getdata" requests (CNetNode::QueueInventory,
// CNetNode::RequestInventory, CNetNode::RequestBlockInventory), the process-wide request schedule, and the
// relay map from which peers fetch the transactions announced to them.
//
// "getblocks" payload, as sent:
//   getblocks := locator stop_hash:uint256
//   locator   := version:int32 compact_size(count) uint256*count        (chain/locator.h; newest first)
#pragma once

#include "net/wirerecords.h"
#include "util/streams.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

class CTransaction;

// Two minutes, in microseconds: the least time between two requests of the same item.
inline constexpr int64_t REQUEST_RETRY_INTERVAL_MICROS = 120 * 1000000LL;

// When each item was last scheduled for a request from any peer (microseconds). The chain forgets an item
// when it arrives. Used from the threads that run the chain's message handling, under cs_main.
extern std::map<CInv, int64_t> mapRequestTimes;
// The request schedule as at process start: no item scheduled and no request time handed out yet, so that the
// next request is again due a second before the clock. Tests only.
void ResetRequestSchedule();

// The send pass (under cs_main; it takes cs_vNodes) takes the requests of the peers deleted since the last pass
// (ReleaseRequestsOf): it forgets the request times they still hold and makes one other peer's scheduled
// request of each such item due at once.
void ApplyReleasedRequests();

// Seconds a relayed transaction stays fetchable from mapRelay. Entries are expired only when a later one is
// relayed.
inline constexpr int64_t RELAY_EXPIRY_SECONDS = 15 * 60;
// Bytes reserved for a transaction's serialized form.
inline constexpr size_t RELAY_TX_RESERVE = 10000;

// Guards mapRelay and vRelayExpiration; released before cs_vNodes is taken.
extern CRecursiveMutex cs_mapRelay;
// Payloads peers may fetch with "getdata"; an item keeps its first payload.
extern std::map<CInv, CDataStream> mapRelay GUARDED_BY(cs_mapRelay);
// (expiry in seconds, item), in insertion order; an item relayed twice has two entries.
extern std::deque<std::pair<int64_t, CInv>> vRelayExpiration GUARDED_BY(cs_mapRelay);

// Queues the item for announcement to every peer in vNodes (cs_vNodes, then each peer's cs_inventory).
void AnnounceInventoryToPeers(const CInv& inv);
// Serializes the transaction as peers receive it and relays it (RelayTxPayload).
void RelayTx(const CTransaction& tx, const uint256& hashTx);
// Drops expired relay entries, keeps the payload fetchable for RELAY_EXPIRY_SECONDS and announces the
// transaction to every peer.
void RelayTxPayload(const uint256& hashTx, const CDataStream& ss);

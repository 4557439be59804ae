// Per-peer inventory announcements and the scheduling of "getdata" requests (CNetNode::QueueInventory,
// CNetNode::RequestInventory, CNetNode::RequestBlockInventory), and the process-wide request schedule.
//
// "getblocks" payload, as sent:
//   getblocks := locator stop_hash:uint256
//   locator   := version:int32 compact_size(count) uint256*count        (chain/locator.h; newest first)
#pragma once

#include "net/wirerecords.h"

#include <cstdint>
#include <map>

// Two minutes, in microseconds: the least time between two requests of the same item.
inline constexpr int64_t REQUEST_RETRY_INTERVAL_MICROS = 120 * 1000000LL;

// When each item was last scheduled for a request from any peer (microseconds). The chain forgets an item
// when it arrives. Used from the threads that run the chain's message handling, under cs_main.
extern std::map<CInv, int64_t> mapRequestTimes;

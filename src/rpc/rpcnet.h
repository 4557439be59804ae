// The network commands: the connection count, the connected peers as configuration lines, a statistics record
// per peer, and the signing and broadcast of a network alert with a private key the caller holds.
#pragma once

#include "net/node.h"
#include "rpc/jsonvalue.h"

#include <cstdint>

#include <vector>

// What an alert made by sendalert stays in effect and is relayed for: 365 days.
inline constexpr int64_t SENT_ALERT_LIFETIME_SECONDS = 31536000;

// One snapshot per peer of vNodes, in list order, taken under cs_vNodes; the vector is cleared first.
void CopyPeerStatsList(std::vector<CPeerStats>& vStats);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetConnectionCount(const JsonArray& params, bool fHelp);
JsonValue RpcGetNodes(const JsonArray& params, bool fHelp);
JsonValue RpcGetPeerInfo(const JsonArray& params, bool fHelp);
JsonValue RpcSendAlert(const JsonArray& params, bool fHelp);

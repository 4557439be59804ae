// The network commands: the connection count, the connected peers as configuration lines, and a statistics
// record per peer.
#pragma once

#include "net/node.h"
#include "rpc/jsonvalue.h"

#include <vector>

// One snapshot per peer of vNodes, in list order, taken under cs_vNodes; the vector is cleared first.
void CopyPeerStatsList(std::vector<CPeerStats>& vStats);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetConnectionCount(const JsonArray& params, bool fHelp);
JsonValue RpcGetNodes(const JsonArray& params, bool fHelp);
JsonValue RpcGetPeerInfo(const JsonArray& params, bool fHelp);

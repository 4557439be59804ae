// The commands that move chain data between peers: announcements ("inv"), requests ("getdata"), chain-position
// requests ("getblocks", "getheaders"), transactions ("tx"), blocks ("block") and the pool listing ("mempool"),
// as branches of the message dispatch (net/chainmessages.h). All run under cs_main.
//
// Payloads (integers little-endian):
//   inv, getdata := compact_size(n) inventory_item*n          n <= 50,000 (net/wirerecords.h)
//   getblocks, getheaders := locator stop_hash:uint256        (chain/locator.h; stop 0: none)
//   headers      := compact_size(n) (header[80] 00 00)*n       n <= 2,000: a block without transactions or signature
//   tx           := transaction                                (chain/transaction.h)
//   block        := block                                      (chain/block.h)
#pragma once

#include "chain/chainstate.h"
#include "net/node.h"
#include "net/wirerecords.h"
#include "util/streams.h"

class CTxDB;

// Most blocks announced in answer to one "getblocks".
inline constexpr int GETBLOCKS_ANSWER_LIMIT = 500;
// Most headers in one "headers" answer.
inline constexpr int GETHEADERS_ANSWER_LIMIT = 2000;
// Most transactions announced in answer to "mempool".
inline constexpr size_t MEMPOOL_ANSWER_LIMIT = 50000;

// Whether an announced item need not be requested: a pooled, orphan or indexed transaction, an indexed or
// orphan block, or an item of an unknown type (never requested).
bool IsInventoryKnown(CTxDB& txdb, const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The handlers. Those that read a list set *pfShutdown and return true at once when the node shuts down
// during the walk. "inv" and "getdata" refuse (false, score 20) a list of more than 50,000 items.
bool ProcessInvMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
bool ProcessGetDataMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
void ProcessGetBlocksMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
void ProcessGetHeadersMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
void ProcessTxMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
void ProcessBlockMessage(CNetNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
void ProcessMempoolMessage(CNetNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Serves the peer's requested items still waiting (CNetNode::vGetDataPending) until its send queue reaches the
// send buffer size; true when none waits any more. One "getdata" thus never queues more than about one send
// buffer plus one block for the peer, whatever it asks for.
bool ServePendingGetData(CNetNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

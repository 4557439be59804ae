// Receiving chain messages: the checks of each complete message a peer sent (magic, header, checksum), the
// dispatch of its command, and the commands handled here: the version handshake, "verack", addresses and their
// relay, "checkpoint", "alert", pings and pongs. Inventories, data requests, blocks and transactions go to
// net/chaindata.h; every command that is not a chain command goes to secure messaging (net/smsghooks.h).
//
// Payloads read here (integers little-endian, net/wirerecords.h for the address record):
//   version  := protocol:int32 services:uint64 time:int64 addr_me
//               [addr_from nonce:uint64 [subver [start:int32]]]   each group only while bytes remain
//       addr_me, addr_from := services:uint64 address[16] port:uint16 big-endian        26 bytes, no time
//       subver := compact_size(len) byte*len
//   addr     := compact_size(n) peer_address*n                     n <= 1000
//   ping     := nonce:uint64                                       (nothing from peers of version 60000 and below)
//   pong     := nonce:uint64
//   checkpoint := byte_vector body byte_vector signature            (chain/checkpoints.h)
//   alert    := byte_vector message byte_vector signature            (net/alert.h)
#pragma once

#include "chain/block.h"
#include "net/messageloop.h"
#include "net/node.h"
#include "util/streams.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Most addresses in one "addr" message.
inline constexpr size_t MAX_ADDR_MESSAGE_SIZE = 1000;
// Most items in one "inv" or "getdata" message.
inline constexpr size_t MAX_INV_MESSAGE_SIZE = 50000;
// Most addresses in an "addr" message whose addresses are relayed.
inline constexpr size_t MAX_RELAYED_ADDR_MESSAGE_SIZE = 10;
// Oldest protocol version a peer may speak.
inline constexpr int32_t MIN_PEER_PROTO_VERSION = 209;
// Versions from which the peer's address records carry a time and from which pings carry a nonce.
inline constexpr int32_t NONCE_PING_VERSION = 60000;
// Default of -addrlifespan, in days: how old an address may be and still be offered in a "getaddr" answer.
inline constexpr int64_t DEFAULT_ADDR_LIFESPAN_DAYS = 7;
// -addrlifespan as node start-up read it: a "getaddr" answer leaves out addresses last seen longer ago.
extern std::atomic<int32_t> nAddrRelayMaxAgeDays;

// Processes the complete messages at the head of the peer's receive queue and removes the consumed ones; a
// message is consumed whatever its handling gives. False only when a message did not start with the network
// magic: the peer is then dropped. Called with the peer's cs_vRecvMsg held.
bool ProcessMessages(CNetNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_vRecvMsg);
// The headers of the complete "block" messages waiting for the peer that were not hashed on arrival
// (MessagesArrived), in queue order; a payload shorter than a header is left to its parser. ProcessMessages hashes
// them in windows (CHeaderHashWindows), together on the lanes of the batch hash and the shared workers, the next
// window while the blocks of one are processed, so that the block checks, the work check and the index find the
// hashes instead of hashing each block alone.
std::vector<BlockHeaderBytes> WaitingBlockHeaders(CNetNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_vRecvMsg);
// Interprets one message whose framing was checked; false when it was refused. Under cs_main.
bool ProcessMessage(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv, int64_t nTimeReceived)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The chain's message handling as the message loop runs it (ProcessMessages and SendPeerMessages).
class CChainMessageHandler : public CNetMessageHandler {
public:
    bool ProcessMessages(CNetNode* pnode) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg);
    void SendPeerMessages(CNetNode* pnode, bool fTrickle) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vSend);
    // The headers of block messages start to be hashed on the workers as the messages arrive, while the
    // messages before them are processed; ProcessMessages finishes the hash of each block, with its lane group,
    // before it processes the block, and hashes in windows only the block messages that arrived unseen.
    void MessagesArrived(CNetNode* pnode) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg);
};

// Installs the chain's message handler in the message loop; node start-up calls it before the network starts.
void InstallChainMessageHandler();

// The process-wide state of the handshake and the address relay as at process start. Tests only.
void ResetChainMessageState();
// How many "getblocks" the handshakes have sent.
int32_t GetBlocksAtHandshakeCount();

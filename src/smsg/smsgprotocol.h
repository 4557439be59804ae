// The secure-messaging peer protocol: ten commands by which two nodes keep their bucket sets equal. The send
// hook offers each peer an inventory of changed buckets; the receive hook compares, asks, delivers and files.
//
// Every payload but those of "smsgPing", "smsgPong" and "smsgDisabled" (empty) is one byte vector
// (compact_size(len) bytes); inside it integers are little-endian, without padding:
//   smsgInv     := n:uint32 (bucketTime:int64 count:uint32 hash:uint32)*n
//   smsgShow    := n:uint32 bucketTime:int64*n
//   smsgHave    := bucketTime:int64 (timestamp:int64 sample:8)*    the bucket's entries in its order
//   smsgWant    := bucketTime:int64 (timestamp:int64 sample:8)*    the wanted messages
//   smsgMsg     := m:uint32 bucketTime:int64 (header:104 payload)*m
//   smsgMatch   := time:int64    when the sender found all buckets matching, by its clock
//   smsgIgnore  := time:int64    until when the sender ignores the receiver
// Every count and length a peer sends is checked against the bytes present before anything is allocated.
#pragma once

#include "smsg/smsgstate.h"
#include "util/streams.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CNetNode;

// At most this many records per "smsgInv".
inline constexpr uint32_t SMSG_MAX_INV_RECORDS = 289;
// A bunch is closed at this many messages or once it holds this many bytes.
inline constexpr uint32_t SMSG_MAX_BUNCH_MESSAGES = 500;
inline constexpr size_t SMSG_MAX_BUNCH_BYTES = 96000;
// An inventory record expired by no more than this costs nothing.
inline constexpr int64_t SMSG_EXPIRY_GRACE = 60;
// A send turn acts at most every this many seconds for one peer.
inline constexpr int64_t SMSG_SEND_PACING = 2;
// The full-inventory period: SMSG_WAKE_MIN plus a random number below SMSG_WAKE_RANGE rounds.
inline constexpr uint32_t SMSG_WAKE_MIN = 10;
inline constexpr int SMSG_WAKE_RANGE = 300;

// Misbehaviour scores.
inline constexpr int SMSG_PENALTY = 1;
inline constexpr int SMSG_PENALTY_LOW_WORK = 10;

// The send hook: the peer's send turn (cs_main held by the caller).
void SecureMsgSendData(CNetNode* pto);

// The receive hook: acts on one command; unknown commands are ignored. 0 handled (or ignored), 1 refused. Never
// throws.
int SecureMsgReceiveData(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv);

// Files a received "smsgMsg" bunch; 0 processed, 1 refused.
int SecureMsgReceive(CNetNode* pfrom, const std::vector<unsigned char>& vchData) EXCLUSIVE_LOCKS_REQUIRED(cs_smsg);

// Installs secure messaging as the network's peer handler (net/smsghooks.h); start-up calls it once.
void RegisterSecureMsgPeerHooks();

// Writing a peer's finished messages to its socket, and the process-wide byte counters.
//
// A queued message is one buffer holding the frame of net/framing.h: the 24-byte header (payload size at byte
// MESSAGE_SIZE_OFFSET, checksum at byte CHECKSUM_OFFSET) and the payload. Buffers are written in the order they
// were queued, never merged or reordered; one that the socket takes only in part stays at the front with
// nSendOffset marking how far it got.
//
// Queue invariants, whenever cs_vSend is free: ssSend is empty; nSendSize is the sum of the queued buffers'
// lengths; nSendOffset is below the length of the first buffer, and both are 0 when the queue is empty.
#pragma once

#include "net/node.h"
#include "platform/sockets.h"
#include "util/streams.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

// The payload writer of the byte-vector messages of secure messaging: compact size, then the bytes.
void AppendByteVector(CDataStream& s, const std::vector<unsigned char>& vch);

// Writes queued buffers from the front until the queue is empty or the socket takes no more. A transient
// error stops quietly; any other one is logged and disconnects the peer, the queue staying until the peer is
// deleted. Nothing is written once the socket is shut down.
void FlushPeerSendQueue(CNetNode* pnode) EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vSend);

uint64_t TotalBytesSent();
uint64_t TotalBytesReceived();
void RecordBytesSent(uint64_t nBytes);
void RecordBytesReceived(uint64_t nBytes);

// How queued bytes reach a socket: one send that never waits, returning the count or -1 with the error code,
// as platform::SendSomeBytes does. Tests install a writer that lets another thread act in the middle of a write.
typedef ssize_t (*PeerSocketWriter)(platform::SocketHandle hSocket, const char* pch, size_t nLen, int& nError);
// nullptr restores platform::SendSomeBytes; returns the writer installed before (nullptr for that one).
PeerSocketWriter SetPeerSocketWriter(PeerSocketWriter writer);

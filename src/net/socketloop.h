// The socket loop ("tovalint-net"): all socket input and output of the peer-to-peer network. Each pass it
// removes finished peers and deletes those nobody uses any more, waits up to 50 ms for socket activity,
// accepts inbound connections, reads from and writes to every peer, and flags peers that stay silent.
//
// The wait is poll, not select: a node with its databases, block files and logs open easily holds descriptors
// numbered 1,024 and above, which an fd_set cannot hold. A peer with queued output is watched for writing only,
// any other peer for reading, unless the message handler holds its receive lock; errors and hang-ups are always
// reported. The poll also ends when another thread wakes the loop (net/netwake.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <vector>

class CNetNode;

// The wait for socket activity, in milliseconds.
inline constexpr int SOCKET_WAIT_MS = 50;
// Bytes read from one peer per pass.
inline constexpr size_t RECEIVE_CHUNK_SIZE = 65536;
// -maxreceivebuffer: thousands of bytes a peer may have pending before it is dropped.
inline constexpr int64_t DEFAULT_MAX_RECEIVE_BUFFER = 5000;
// Inbound peers get the connections left over by the outbound ones: -maxconnections minus this.
inline constexpr int64_t OUTBOUND_RESERVE = 64;
// Silence limits, in seconds, and the ping limit in microseconds.
inline constexpr int64_t SILENCE_FIRST_MESSAGE_SECONDS = 60;
inline constexpr int64_t SILENCE_SEND_SECONDS = 1200;
inline constexpr int64_t SILENCE_RECEIVE_SECONDS = 1200;
inline constexpr int64_t SILENCE_RECEIVE_OLD_PEER_SECONDS = 5400;
inline constexpr int32_t SILENCE_OLD_PEER_VERSION = 60000; // a peer of this version or below gets the long limit
inline constexpr int64_t PING_TIMEOUT_MICROS = 1200LL * 1000000;

// 1000 × -maxreceivebuffer in 32-bit unsigned arithmetic.
unsigned int ReceiveFloodSize();

// The thread entry (the argument is ignored), and its body, which runs until shutdown.
void ThreadSocketHandler(void* parg);
void SocketLoop();

// A pass's read of a readable peer: one chunk from its socket into its queue, unless its receive lock is busy
// (the peer is flagged fReceiveDeferred instead); the message handler is woken for the messages it completed
// once the lock is free again.
void ReceiveFromPeer(CNetNode* pnode);

// What a pass polls: the listeners and the wake-up descriptor for reading, each peer with queued output for
// writing, every other peer for reading unless its receive lock is busy (that peer is flagged fReceiveDeferred
// instead and left out).
std::vector<pollfd> SocketLoopPollSet();
// Passes the loop has finished since the process started.
uint64_t SocketLoopPasses();
// Peers removed from the list and not yet deleted.
size_t PendingDeletionCount();
// After the network stopped: deletes every peer still listed or awaiting deletion. Tests only.
void DeleteStoppedPeers();

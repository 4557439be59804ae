// One connection to another node of the network, inbound or outbound: its socket, the message being built and
// the queue of finished outgoing messages (net/sendqueue.h), the queue of messages being received
// (net/framing.h), what the peer said about itself, its relay state (net/inventory.h), its misbehaviour score
// (net/bans.h) and its ping figures.
//
// Several threads use a peer at once. Each peer carries its locks and a reference count; the socket loop
// deletes it, once it has left the peer list, nobody references it and its locks are free.
//
// The socket: hSocket is fixed from construction to destruction. Disconnect shuts the connection down and
// flags the peer, but the descriptor is released only by the destructor, under the peer's send and receive
// locks, when no other thread can reach the peer any more. A thread that still holds a reference may thus
// write or shut down only this connection: on Linux a closed descriptor number is handed out again at once,
// and an early close would let queued bytes reach whatever socket got the number next (another peer, an RPC
// client). Every send path checks IsSocketOpen under cs_vSend before it writes.
#pragma once

#include "chain/chainpeer.h"
#include "net/framing.h"
#include "net/smsgpeerstate.h"
#include "net/threadslot.h"
#include "net/wirerecords.h"
#include "platform/sockets.h"
#include "util/recentset.h"
#include "util/streams.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CBlock;
class CBlockIndexEntry;

// Stream version of both directions until the version handshake agrees on another.
inline constexpr int INIT_PROTO_VERSION = 209;
// -maxsendbuffer: the send buffer of a peer, in thousands of bytes.
inline constexpr int64_t DEFAULT_MAX_SEND_BUFFER = 1000;
// Most addresses remembered as known to one peer.
inline constexpr size_t MAX_ADDR_KNOWN = 5000;

// 1000 × -maxsendbuffer in 32-bit unsigned arithmetic: the bytes queued for a peer above which its received
// messages wait, and, divided by 1000, the inventory items remembered as known to it.
unsigned int SendBufferSize();

// A copy of one peer's figures for the peer list of the RPC commands.
class CPeerStats {
public:
    uint64_t nServices = 0;
    int64_t nLastSend = 0;
    int64_t nLastRecv = 0;
    uint64_t nSendBytes = 0;
    uint64_t nRecvBytes = 0;
    int64_t nTimeConnected = 0;
    std::string addrName;
    int32_t nVersion = 0;
    std::string strSubVer;
    bool fInbound = false;
    int32_t nStartingHeight = -1;
    int32_t nMisbehavior = 0;
    double dPingTime = 0; // seconds
    double dPingWait = 0; // seconds the outstanding ping has waited; 0 for none
};

// The chain reaches the peer through CChainPeer, whose members stand for two fields of the peer: nStartHeight
// is the best height the peer announced (-1 before its version message), hashKnownCheckpoint the synchronised
// checkpoint it last sent and had accepted, or was sent.
class CNetNode : public CChainPeer {
public:
    uint64_t nServices;                      // service bits from the peer's version message
    platform::SocketHandle hSocket;          // see the file comment; INVALID_SOCKET_HANDLE for a peer without one
    CDataStream ssSend GUARDED_BY(cs_vSend); // the message being built; empty between messages
    // Bytes of the queued buffers (a partly written first one counted whole). Changed under cs_vSend; the
    // message processing reads it without the lock to hold back a peer that does not read its replies.
    std::atomic<size_t> nSendSize;
    size_t nSendOffset GUARDED_BY(cs_vSend);                 // bytes of the first buffer already written
    std::deque<CDataStream> vSendQueue GUARDED_BY(cs_vSend); // finished messages, oldest first
    CRecursiveMutex cs_vSend; // held from StartMessage to FinishMessage or DiscardMessage, and while writing

    std::deque<CReceivedNetMessage> vRecvMsg GUARDED_BY(cs_vRecvMsg); // oldest first; only the last incomplete
    CRecursiveMutex cs_vRecvMsg;
    // What the message processing started on received messages as they arrived (the hashing of block headers on
    // the workers), oldest first, and the last number it gave a message for it (CReceivedNetMessage::
    // nArrivalWork). It owns the entries; they go with the peer.
    class CArrivalWork {
    public:
        virtual ~CArrivalWork() = default;
    };
    std::deque<std::unique_ptr<CArrivalWork>> vArrivalWork GUARDED_BY(cs_vRecvMsg);
    uint64_t nLastArrivalWork GUARDED_BY(cs_vRecvMsg) = 0;
    int nRecvVersion GUARDED_BY(cs_vRecvMsg); // stream version of each new received message
    // The socket loop found cs_vRecvMsg busy and left the socket out of its poll; whoever lets go of the lock
    // and finds this set wakes the socket loop (net/netwake.h).
    std::atomic<bool> fReceiveDeferred;

    // Counters of the socket loop (written under cs_vSend, respectively cs_vRecvMsg), read by the statistics.
    std::atomic<int64_t> nLastSend;   // seconds: last write that sent a byte
    std::atomic<int64_t> nLastRecv;   // seconds: last read that got a byte
    std::atomic<uint64_t> nSendBytes; // bytes written to the peer
    std::atomic<uint64_t> nRecvBytes; // bytes read from it
    int64_t nTimeConnected;           // seconds

    CPeerAddress addr;
    std::string addrName; // the text the connection was opened with, else addr as "ip:port"
    CService addrLocal;   // our own address as last advertised to the peer, or as it reported it
    int32_t nVersion;     // the peer's protocol version; 0 before its version message
    std::string strSubVer;
    bool fOneShot;     // opened to exchange addresses once, then dropped
    bool fClient;      // the peer lacks NODE_NETWORK
    bool fInbound;     // accepted by the listener
    bool fNetworkNode; // opened by the outbound connection logic
    bool fSuccessfullyConnected;
    std::atomic<bool> fDisconnect; // to be dropped; set by any thread, read by the loops
    CThreadSemaphoreSlot grantOutbound;

    std::atomic<int32_t> nMisbehavior;                // only grows; changed by the message thread alone
    uint256 hashContinue;                             // after this block is delivered, the best block is announced
    const CBlockIndexEntry* pindexLastGetBlocksBegin; // the last "getblocks" range asked of the peer
    uint256 hashLastGetBlocksEnd;

    // Addresses to announce and addresses the peer is known to have: changed by the send pass, the address
    // relay to this peer and the re-advertisement of our own addresses, which run on different threads and
    // hold different other locks. A leaf lock: nothing is locked while it is held.
    CRecursiveMutex cs_vAddrToSend;
    std::vector<CPeerAddress> vAddrToSend GUARDED_BY(cs_vAddrToSend);
    CRecentSet<CPeerAddress> setAddrKnown GUARDED_BY(cs_vAddrToSend);
    bool fGetAddr; // a "getaddr" was sent and its answer is awaited

    std::set<uint256> setAlertsKnown; // alerts exchanged with the peer; used under cs_mapAlerts

    CRecentSet<CInv> setInventoryKnown GUARDED_BY(cs_inventory);
    std::vector<CInv> vInventoryToSend GUARDED_BY(cs_inventory);
    CRecursiveMutex cs_inventory;
    std::multimap<int64_t, CInv> mapAskFor; // microseconds -> item: scheduled "getdata" requests
    // The items of mapAskFor. A peer schedules an item once: every further announcement of it would push the
    // item's next request two minutes later again, and a node told of the same blocks many times over (each
    // orphan it receives asks its peers for the blocks before it) would put off asking for them without end.
    std::set<CInv> setAskFor;
    // (microseconds, item) of the "getdata" requests sent to the peer within the retry interval, oldest first;
    // used under cs_main, and once more as the peer is deleted (ReleaseRequestsOf).
    std::deque<std::pair<int64_t, CInv>> vAskedOf;
    // Items of the peer's "getdata" not served yet because its send queue was full; served, oldest first, before
    // its next message is processed. Used under cs_main.
    std::deque<CInv> vGetDataPending;

    SecMsgPeerState smsgData;

    // Ping figures, written by the message thread and read by the statistics.
    std::atomic<uint64_t> nPingNonceSent; // nonce of the outstanding ping; 0 for none
    std::atomic<int64_t> nPingUsecStart;  // microseconds: when it was sent
    std::atomic<int64_t> nPingUsecTime;   // microseconds: the last measured round trip
    bool fPingQueued;                     // a ping is asked for at the next send pass

    // hSocketIn may be INVALID_SOCKET_HANDLE; an empty name stands for addrIn as "ip:port". An outbound peer with a
    // socket sends its version message at once.
    CNetNode(platform::SocketHandle hSocketIn, const CPeerAddress& addrIn, const std::string& addrNameIn = "",
             bool fInboundIn = false);
    // Releases the socket under cs_vSend and cs_vRecvMsg and gives back the outbound slot; every buffer is wiped
    // as its memory goes.
    ~CNetNode() override;
    CNetNode(const CNetNode&) = delete;
    CNetNode& operator=(const CNetNode&) = delete;

    // References: the peer list holds one on each peer it lists; a thread that works on a peer outside
    // cs_vNodes holds one while it does. The count is never negative (a fatal assertion).
    CNetNode* AddRef();
    void Release();
    int32_t GetRefCount() const;

    // Every place that drops the peer calls this: sets fDisconnect and, while the connection is open, ends it
    // (CloseAndDisconnect).
    void Disconnect();
    // Logs, shuts the connection down for good and, when cs_vRecvMsg is free, empties the receive queue. The
    // queue stays when another thread holds the lock, or when the calling thread does (its caller may be walking
    // the queue); the destructor releases it then.
    void CloseAndDisconnect();
    // The peer has a socket and it has not been shut down.
    bool IsSocketOpen() const;

    // The caller holds cs_vNodes and its own reference.
    void CopyPeerStats(CPeerStats& stats) const;
    // The version of every new received message and of both streams of every queued one.
    void SetReceiveVersion(int nVersionIn) EXCLUSIVE_LOCKS_REQUIRED(cs_vRecvMsg);
    // 24 bytes per queued message plus, once its header is in, the whole declared payload size, however few of
    // its bytes arrived: what the receive flood limit measures. Saturates at the 32-bit maximum.
    unsigned int PendingReceiveBytes() const EXCLUSIVE_LOCKS_REQUIRED(cs_vRecvMsg);
    // Appends received bytes to vRecvMsg, completing and starting messages, and adds the number completed to
    // *pnCompleted when given (the caller wakes the message handler for them once it has let go of the lock);
    // false when a header announces a payload above MAX_SIZE (the messages completed before it stay queued) and
    // the caller drops the peer.
    bool AcceptReceivedBytes(const char* pch, int nBytes, size_t* pnCompleted = nullptr)
        EXCLUSIVE_LOCKS_REQUIRED(cs_vRecvMsg);

    // Building a message (net/sendqueue.cpp): StartMessage takes cs_vSend and writes the header; the caller
    // appends the payload to ssSend; FinishMessage seals and queues it, DiscardMessage drops it, and both
    // release cs_vSend.
    void StartMessage(const char* pszCommand) EXCLUSIVE_LOCK_FUNCTION(cs_vSend);
    void FinishMessage() UNLOCK_FUNCTION(cs_vSend);
    void DiscardMessage() UNLOCK_FUNCTION(cs_vSend);
    // One message per payload shape; a payload writer that throws discards the message and the exception
    // passes on.
    void QueueMessage(const char* pszCommand);
    void QueueMessage(const char* pszCommand, const CDataStream& payload) override; // the bytes as they are
    void QueueMessage(const char* pszCommand, const std::vector<CInv>& vInv);
    void QueueMessage(const char* pszCommand, const std::vector<CBlock>& vBlocks);
    void QueueMessage(const char* pszCommand, const std::vector<CPeerAddress>& vAddr);
    void QueueMessage(const char* pszCommand, const std::vector<unsigned char>& vch); // compact size, bytes
    void QueueMessage(const char* pszCommand, uint64_t n);

    // Raises the misbehaviour score (net/bans.cpp); true when this call banned the peer's address and
    // disconnected it. A local peer is never scored.
    bool Misbehaving(unsigned int nHowMuch);
    // The chain's form of the same; a negative amount changes nothing.
    void Misbehaving(int nHowMuch) override;

    // Inventory and requests (net/inventory.cpp).
    // Queues the item for the next announcement unless the peer is known to have it.
    void QueueInventory(const CInv& inv);
    // The peer has the item (it announced or sent it, or was sent it); the oldest known item goes when the set
    // is full.
    void NoteInventoryKnown(const CInv& inv);
    // Queues a usable address the peer is not known to have for the next address announcement.
    void QueueAddress(const CPeerAddress& addrIn);
    // Schedules a "getdata" for the item, two minutes after its previous schedule at the earliest.
    void RequestInventory(const CInv& inv);
    // Sends "getblocks" from the entry's locator to the stop hash, unless that range was the last one asked of
    // the peer. The caller holds cs_main: the locator walks the block index.
    void RequestBlockInventory(const CBlockIndexEntry* pindexBegin, const uint256& hashStop) override
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    void RequestBlock(const uint256& hashBlock) override;
    void QueueBlockInventory(const uint256& hashBlock) override;

    // Builds and queues the "version" message (net/versionmessage.h) with a fresh nLocalHostNonce. An outbound
    // peer with a socket sends it from its constructor; an inbound one answers the other side's.
    void SendVersionMessage();

private:
    std::atomic<int32_t> nRefCount;
    // Set once, by the first CloseAndDisconnect.
    std::atomic<bool> fSocketShutDown;
};

// A peer that went away must not hold up the items it was asked for until the retry interval ends, or a node
// that loses the peer it syncs from waits two minutes for each block it had asked of it. As the peer is deleted
// (no thread uses it any more) ReleaseRequestsOf hands its requests to a process-wide list, which the next send
// pass takes (TakeReleasedRequests; ApplyReleasedRequests in net/inventory.h).
void ReleaseRequestsOf(CNetNode& node);
std::vector<std::pair<int64_t, CInv>> TakeReleasedRequests();

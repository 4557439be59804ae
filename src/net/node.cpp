#include "net/node.h"

#include "net/netassert.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/time.h"

#include <algorithm>
#include <limits>

unsigned int SendBufferSize() {
    // The wrap of a huge option value is kept: the same setting must give the same limits as it always has.
    return 1000u * static_cast<unsigned int>(GetOptionInt64("-maxsendbuffer", DEFAULT_MAX_SEND_BUFFER));
}

CNetNode::CNetNode(platform::SocketHandle hSocketIn, const CPeerAddress& addrIn, const std::string& addrNameIn,
                   bool fInboundIn)
    : nServices(0), hSocket(hSocketIn), ssSend(STREAM_NETWORK, INIT_PROTO_VERSION), nSendSize(0), nSendOffset(0),
      nRecvVersion(INIT_PROTO_VERSION), fReceiveDeferred(false), nLastSend(0), nLastRecv(0), nSendBytes(0), nRecvBytes(0),
      nTimeConnected(GetUnixTime()), addr(addrIn), addrName(addrNameIn.empty() ? addrIn.FormatIpPort() : addrNameIn),
      nVersion(0), fOneShot(false), fClient(false), fInbound(fInboundIn), fNetworkNode(false),
      fSuccessfullyConnected(false), fDisconnect(false), nMisbehavior(0), pindexLastGetBlocksBegin(nullptr),
      setAddrKnown(MAX_ADDR_KNOWN), fGetAddr(false), setInventoryKnown(SendBufferSize() / 1000), nPingNonceSent(0),
      nPingUsecStart(0), nPingUsecTime(0), fPingQueued(false), nRefCount(0), fSocketShutDown(false) {
    nStartHeight = -1;
    // The bytes a peer receives stay the same; each message just leaves without waiting on the last one's
    // acknowledgement. A socket that is not TCP (a test's socket pair) keeps its own way.
    if (hSocket != platform::INVALID_SOCKET_HANDLE) (void)platform::SetSocketNoDelay(hSocket);
    if (hSocket != platform::INVALID_SOCKET_HANDLE && !fInbound) SendVersionMessage();
}

namespace {

// The requests of deleted peers, waiting for the next send pass. A leaf lock.
CRecursiveMutex cs_releasedRequests;
std::vector<std::pair<int64_t, CInv>> vReleasedRequests GUARDED_BY(cs_releasedRequests);

} // namespace

void ReleaseRequestsOf(CNetNode& node) {
    if (node.vAskedOf.empty()) return;
    LOCK(cs_releasedRequests);
    vReleasedRequests.insert(vReleasedRequests.end(), node.vAskedOf.begin(), node.vAskedOf.end());
    node.vAskedOf.clear();
}

std::vector<std::pair<int64_t, CInv>> TakeReleasedRequests() {
    std::vector<std::pair<int64_t, CInv>> vTaken;
    LOCK(cs_releasedRequests);
    vTaken.swap(vReleasedRequests);
    return vTaken;
}

CNetNode::~CNetNode() {
    // Nobody else can reach the peer now; the locks still order the release after any write or read that a
    // thread finished just before it let go of its reference.
    LOCK2(cs_vSend, cs_vRecvMsg);
    platform::CloseSocket(hSocket);
    grantOutbound.ReturnSlot();
}

CNetNode* CNetNode::AddRef() {
    nRefCount++;
    return this;
}

void CNetNode::Release() {
    const int32_t n = --nRefCount;
    NET_ASSERT(n >= 0, "nRefCount >= 0");
}

int32_t CNetNode::GetRefCount() const {
    const int32_t n = nRefCount;
    NET_ASSERT(n >= 0, "nRefCount >= 0");
    return n;
}

bool CNetNode::IsSocketOpen() const { return hSocket != platform::INVALID_SOCKET_HANDLE && !fSocketShutDown; }

void CNetNode::Disconnect() {
    fDisconnect = true;
    if (IsSocketOpen()) CloseAndDisconnect();
}

void CNetNode::CloseAndDisconnect() {
    if (hSocket == platform::INVALID_SOCKET_HANDLE || fSocketShutDown.exchange(true)) return;
    DebugLogPrintf("disconnecting node %s\n", addrName.c_str());
    platform::ShutdownSocket(hSocket);

    // A thread that holds the lock already may be in the middle of the queue (a message handler that drops
    // its peer runs inside the walk over it); the queue is left to the destructor then.
    if (cs_vRecvMsg.IsHeldByCurrentThread()) return;
    TRY_LOCK(cs_vRecvMsg, lockRecv);
    if (lockRecv) {
        AssertLockHeld(cs_vRecvMsg);
        vRecvMsg.clear();
    }
}

void CNetNode::CopyPeerStats(CPeerStats& stats) const {
    stats.nServices = nServices;
    stats.nLastSend = nLastSend;
    stats.nLastRecv = nLastRecv;
    stats.nSendBytes = nSendBytes;
    stats.nRecvBytes = nRecvBytes;
    stats.nTimeConnected = nTimeConnected;
    stats.addrName = addrName;
    stats.nVersion = nVersion;
    stats.strSubVer = strSubVer;
    stats.fInbound = fInbound;
    stats.nStartingHeight = nStartHeight;
    stats.nMisbehavior = nMisbehavior;

    constexpr double MICROSECONDS_PER_SECOND = 1e6;
    stats.dPingTime = static_cast<double>(nPingUsecTime) / MICROSECONDS_PER_SECOND;
    const int64_t nStart = nPingUsecStart;
    stats.dPingWait = 0;
    if (nPingNonceSent != 0 && nStart != 0)
        stats.dPingWait = static_cast<double>(GetTimeMicrosecs() - nStart) / MICROSECONDS_PER_SECOND;
}

void CNetNode::SetReceiveVersion(int nVersionIn) {
    nRecvVersion = nVersionIn;
    for (CReceivedNetMessage& msg : vRecvMsg)
        msg.SetVersion(nVersionIn);
}

unsigned int CNetNode::PendingReceiveBytes() const {
    uint64_t nTotal = 0;
    for (const CReceivedNetMessage& msg : vRecvMsg)
        nTotal += (msg.fInData ? msg.hdr.nMessageSize : msg.vRecv.size()) + MESSAGE_HEADER_SIZE;
    return static_cast<unsigned int>(std::min<uint64_t>(nTotal, std::numeric_limits<unsigned int>::max()));
}

bool CNetNode::AcceptReceivedBytes(const char* pch, int nBytes, size_t* pnCompleted) {
    while (nBytes > 0) {
        if (vRecvMsg.empty() || vRecvMsg.back().IsComplete()) vRecvMsg.emplace_back(STREAM_NETWORK, nRecvVersion);
        CReceivedNetMessage& msg = vRecvMsg.back();
        const unsigned int nLeft = static_cast<unsigned int>(nBytes);
        const int nTaken = msg.fInData ? msg.ReadPayloadBytes(pch, nLeft) : msg.ReadHeaderBytes(pch, nLeft);
        if (nTaken < 0) return false;
        pch += nTaken;
        nBytes -= nTaken;
        if (msg.IsComplete()) {
            msg.nTime = GetTimeMicrosecs();
            if (pnCompleted != nullptr) ++*pnCompleted;
        }
    }
    return true;
}

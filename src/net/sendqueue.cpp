#include "net/sendqueue.h"

#include "chain/block.h"
#include "net/netassert.h"
#include "net/netwake.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/time.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace {

CRecursiveMutex cs_totalBytesSent;
uint64_t nTotalBytesSent GUARDED_BY(cs_totalBytesSent) = 0;
CRecursiveMutex cs_totalBytesRecv;
uint64_t nTotalBytesRecv GUARDED_BY(cs_totalBytesRecv) = 0;

std::atomic<PeerSocketWriter> peerSocketWriter{nullptr};

ssize_t WriteToPeerSocket(platform::SocketHandle hSocket, const char* pch, size_t nLen, int& nError) {
    const PeerSocketWriter writer = peerSocketWriter.load();
    if (writer != nullptr) return writer(hSocket, pch, nLen, nError);
    return platform::SendSomeBytes(hSocket, pch, nLen, nError);
}

void WriteLE32(char* p, uint32_t n) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<char>(n >> (8 * i));
}

// Starts a message, lets writePayload append its payload and finishes it; a throwing writer discards it.
template <typename F> void QueueMessageWith(CNetNode& node, const char* pszCommand, F writePayload) {
    node.StartMessage(pszCommand);
    try {
        writePayload(node.ssSend);
    } catch (...) {
        node.DiscardMessage();
        throw;
    }
    node.FinishMessage();
}

} // namespace

void AppendByteVector(CDataStream& s, const std::vector<unsigned char>& vch) { s << vch; }

void CNetNode::StartMessage(const char* pszCommand) {
    cs_vSend.lock();
    NET_ASSERT(ssSend.size() == 0, "ssSend.size() == 0");
    ssSend << CMessageHeader(pszCommand, 0);
    if (fVerboseLog) DebugLogPrintf("sending: %s ", pszCommand);
}

void CNetNode::DiscardMessage() {
    ssSend.clear();
    cs_vSend.unlock();
    if (fVerboseLog) DebugLogPrintf("(aborted)\n");
}

void CNetNode::FinishMessage() {
    if (mapOptions.count("-dropmessagestest") != 0 &&
        GetRandomBelow64(static_cast<uint64_t>(GetOptionInt64("-dropmessagestest", 0))) == 0) {
        DebugLogPrintf("dropmessages DROPPING SEND MESSAGE\n");
        DiscardMessage();
        return;
    }

    NET_ASSERT(ssSend.size() >= CHECKSUM_OFFSET + sizeof(uint32_t),
               "ssSend.size () >= CMessageHeader::CHECKSUM_OFFSET + sizeof(nChecksum)");
    char* pchHeader = &*ssSend.begin();
    const uint32_t nPayloadSize = static_cast<uint32_t>(ssSend.size() - MESSAGE_HEADER_SIZE);
    WriteLE32(pchHeader + MESSAGE_SIZE_OFFSET, nPayloadSize);
    WriteLE32(pchHeader + CHECKSUM_OFFSET, MessageChecksum(pchHeader + MESSAGE_HEADER_SIZE, nPayloadSize));
    if (fVerboseLog) DebugLogPrintf("(%u bytes)\n", nPayloadSize);

    // The bytes move into the queue; the next message starts in a new, empty stream of the same form.
    const int nKind = ssSend.GetKind();
    const int nStreamVersion = ssSend.GetVersion();
    const size_t nLen = ssSend.size();
    vSendQueue.push_back(std::move(ssSend));
    ssSend = CDataStream(nKind, nStreamVersion);
    nSendSize += nLen;

    // Nothing was waiting: write now, so that a quiet peer gets its answer without waiting for the socket loop.
    if (vSendQueue.size() == 1) FlushPeerSendQueue(this);
    // Bytes left over: the socket loop's poll, which may be watching this peer for reading only, is to watch it
    // for writing now rather than after its time limit.
    if (!vSendQueue.empty()) WakeSocketLoop();
    cs_vSend.unlock();
}

void CNetNode::QueueMessage(const char* pszCommand) {
    QueueMessageWith(*this, pszCommand, [](CDataStream&) {});
}

void CNetNode::QueueMessage(const char* pszCommand, const CDataStream& payload) {
    QueueMessageWith(*this, pszCommand, [&payload](CDataStream& s) {
        if (!payload.empty()) s.write(&*payload.begin(), payload.size());
    });
}

void CNetNode::QueueMessage(const char* pszCommand, const std::vector<CInv>& vInv) {
    QueueMessageWith(*this, pszCommand, [&vInv](CDataStream& s) { s << vInv; });
}

void CNetNode::QueueMessage(const char* pszCommand, const std::vector<CBlock>& vBlocks) {
    QueueMessageWith(*this, pszCommand, [&vBlocks](CDataStream& s) { s << vBlocks; });
}

void CNetNode::QueueMessage(const char* pszCommand, const std::vector<CPeerAddress>& vAddr) {
    QueueMessageWith(*this, pszCommand, [&vAddr](CDataStream& s) { s << vAddr; });
}

void CNetNode::QueueMessage(const char* pszCommand, const std::vector<unsigned char>& vch) {
    QueueMessageWith(*this, pszCommand, [&vch](CDataStream& s) { AppendByteVector(s, vch); });
}

void CNetNode::QueueMessage(const char* pszCommand, uint64_t n) {
    QueueMessageWith(*this, pszCommand, [n](CDataStream& s) { s << n; });
}

void FlushPeerSendQueue(CNetNode* pnode) {
    AssertLockHeld(pnode->cs_vSend);
    // Checked under cs_vSend: the descriptor stays this connection's while the peer lives, and a shut-down one
    // gets nothing more.
    if (!pnode->IsSocketOpen()) return;

    auto it = pnode->vSendQueue.begin();
    while (it != pnode->vSendQueue.end()) {
        const CDataStream& data = *it;
        NET_ASSERT(data.size() > pnode->nSendOffset, "data.size() > pnode->nSendOffset");
        int nError = 0;
        const ssize_t nSent = WriteToPeerSocket(pnode->hSocket, &*data.begin() + pnode->nSendOffset,
                                                data.size() - pnode->nSendOffset, nError);
        if (nSent > 0) {
            const size_t nCount = static_cast<size_t>(nSent);
            pnode->nLastSend = GetUnixTime();
            pnode->nSendOffset += nCount;
            pnode->nSendBytes += nCount;
            RecordBytesSent(nCount);
            if (pnode->nSendOffset != data.size()) break; // the rest waits for the next writable signal
            pnode->nSendOffset = 0;
            pnode->nSendSize -= data.size();
            ++it;
            continue;
        }
        // A socket that another thread shut down meanwhile reports its own end; that is no news to log.
        if (nSent < 0 && !platform::IsTransientSocketError(nError) && pnode->IsSocketOpen()) {
            DebugLogPrintf("socket send error %d\n", nError);
            pnode->Disconnect();
        }
        break;
    }

    if (it == pnode->vSendQueue.end()) {
        NET_ASSERT(pnode->nSendOffset == 0, "pnode->nSendOffset == 0");
        NET_ASSERT(pnode->nSendSize == 0, "pnode->nSendSize == 0");
    }
    pnode->vSendQueue.erase(pnode->vSendQueue.begin(), it);
}

uint64_t TotalBytesSent() {
    LOCK(cs_totalBytesSent);
    return nTotalBytesSent;
}

uint64_t TotalBytesReceived() {
    LOCK(cs_totalBytesRecv);
    return nTotalBytesRecv;
}

void RecordBytesSent(uint64_t nBytes) {
    LOCK(cs_totalBytesSent);
    nTotalBytesSent += nBytes;
}

void RecordBytesReceived(uint64_t nBytes) {
    LOCK(cs_totalBytesRecv);
    nTotalBytesRecv += nBytes;
}

PeerSocketWriter SetPeerSocketWriter(PeerSocketWriter writer) { return peerSocketWriter.exchange(writer); }

// Hostile bytes from a peer through the receive path: CNetNode::AcceptReceivedBytes fed in reads of one size.
// An independent walk over the same bytes (24-byte headers, the size at byte 16, payloads up to MAX_SIZE) says
// which messages must be queued, how far each got, and whether the stream breaks; every queued message must
// hold exactly its bytes of the input, and the checksum helper must agree with a double SHA-256 taken here.
//
// Input: read-size byte (0: everything in one read, else reads of that many bytes), then the bytes the peer sends.
#include "net/framing.h"
#include "net/node.h"
#include "util/sha256.h"
#include "util/time.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

struct CExpectedMessage {
    size_t nStart = 0;      // offset of its header in the input
    size_t nHeaderLen = 0;  // header bytes present
    uint32_t nSize = 0;     // declared payload size, once the header is whole
    size_t nPayloadLen = 0; // payload bytes present
    bool fTooLarge = false;
};

// The messages the bytes must give; the walk stops after a header that announces too much.
std::vector<CExpectedMessage> WalkFrames(const std::string& strBytes) {
    std::vector<CExpectedMessage> v;
    size_t nPos = 0;
    while (nPos < strBytes.size()) {
        CExpectedMessage m;
        m.nStart = nPos;
        m.nHeaderLen = std::min(MESSAGE_HEADER_SIZE, strBytes.size() - nPos);
        nPos += m.nHeaderLen;
        if (m.nHeaderLen == MESSAGE_HEADER_SIZE) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(strBytes.data()) + m.nStart;
            m.nSize = static_cast<uint32_t>(p[16]) | static_cast<uint32_t>(p[17]) << 8 |
                      static_cast<uint32_t>(p[18]) << 16 | static_cast<uint32_t>(p[19]) << 24;
            m.fTooLarge = m.nSize > 0x2000000;
            if (!m.fTooLarge) {
                m.nPayloadLen = std::min<size_t>(m.nSize, strBytes.size() - nPos);
                nPos += m.nPayloadLen;
            }
        }
        v.push_back(m);
        if (m.fTooLarge) break;
    }
    return v;
}

uint32_t ReferenceChecksum(const std::string& strPayload) {
    unsigned char first[CSha256::OUTPUT_SIZE];
    unsigned char second[CSha256::OUTPUT_SIZE];
    Sha256(strPayload.data(), strPayload.size(), first);
    Sha256(first, sizeof(first), second);
    uint32_t n;
    std::memcpy(&n, second, sizeof(n)); // little-endian host
    return n;
}

const int64_t FUZZ_TIME_MICROS = 1700000000000000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMockTimeMicros(FUZZ_TIME_MICROS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t nReadSize = data[0] == 0 ? size : data[0];
    const std::string strBytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    CNetNode node(platform::INVALID_SOCKET_HANDLE, CPeerAddress(), "fuzz", true);
    LOCK(node.cs_vRecvMsg);
    bool fAccepted = true;
    for (size_t nPos = 0; nPos < strBytes.size() && fAccepted; nPos += nReadSize) {
        const size_t nLen = std::min(nReadSize, strBytes.size() - nPos);
        fAccepted = node.AcceptReceivedBytes(strBytes.data() + nPos, static_cast<int>(nLen));
    }

    const std::vector<CExpectedMessage> vExpected = WalkFrames(strBytes);
    Check(fAccepted == (vExpected.empty() || !vExpected.back().fTooLarge));
    Check(node.vRecvMsg.size() == vExpected.size());
    uint64_t nPending = 0;
    for (size_t i = 0; i < vExpected.size(); i++) {
        const CExpectedMessage& m = vExpected[i];
        const CReceivedNetMessage& msg = node.vRecvMsg[i];
        Check(msg.nHeaderPos == m.nHeaderLen);
        Check(msg.fInData == (m.nHeaderLen == MESSAGE_HEADER_SIZE && !m.fTooLarge));
        // Only the last message may be unfinished.
        Check(msg.IsComplete() || i + 1 == vExpected.size());
        Check((msg.nTime != 0) == msg.IsComplete());
        if (msg.nTime != 0) Check(msg.nTime == FUZZ_TIME_MICROS);
        // The flood limit counts a payload at its announced size, however few of its bytes arrived.
        nPending += (msg.fInData ? msg.hdr.nMessageSize : 0) + MESSAGE_HEADER_SIZE;
        if (!msg.fInData) {
            Check(msg.vRecv.size() == 0);
            continue;
        }
        // The buffer holds the bytes that arrived and grows with them, never past the announced size.
        Check(msg.hdr.nMessageSize == m.nSize && msg.vRecv.size() == m.nPayloadLen && msg.nDataPos == m.nPayloadLen);
        Check(msg.vRecv.capacity() <= m.nSize);
        Check(std::memcmp(msg.hdr.pchMagic, strBytes.data() + m.nStart, MESSAGE_START_SIZE) == 0);
        Check(std::memcmp(msg.hdr.pchCommand, strBytes.data() + m.nStart + MESSAGE_START_SIZE, COMMAND_SIZE) == 0);
        const std::string strPayload(msg.vRecv.begin(), msg.vRecv.end());
        const std::string strInput = strBytes.substr(m.nStart + MESSAGE_HEADER_SIZE, m.nPayloadLen);
        Check(strPayload == strInput);
        if (msg.IsComplete()) {
            const uint32_t nChecksum = MessageChecksum(strPayload.data(), strPayload.size());
            Check(nChecksum == ReferenceChecksum(strPayload));
            uint32_t nDeclared;
            std::memcpy(&nDeclared, strBytes.data() + m.nStart + CHECKSUM_OFFSET, sizeof(nDeclared));
            Check(msg.hdr.nChecksum == nDeclared);
        }
    }
    Check(node.PendingReceiveBytes() == std::min<uint64_t>(nPending, 0xFFFFFFFF));
    return 0;
}

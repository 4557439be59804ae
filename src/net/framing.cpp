#include "net/framing.h"

#include "crypto/hash.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

namespace {

// Reads the header fields straight from the received bytes, with the stream interface the header's reader needs.
class CHeaderBytesReader {
public:
    CHeaderBytesReader(const char* pchIn, size_t nLenIn, int nKindIn, int nVersionIn)
        : pch(pchIn), nLeft(nLenIn), nKind(nKindIn), nVersion(nVersionIn) {}
    CHeaderBytesReader& read(char* p, size_t n) {
        if (n > nLeft) ThrowStreamFailure("CHeaderBytesReader::read() : end of data");
        std::memcpy(p, pch, n);
        pch += n;
        nLeft -= n;
        return *this;
    }
    int GetKind() const { return nKind; }
    int GetVersion() const { return nVersion; }

private:
    const char* pch;
    size_t nLeft;
    int nKind;
    int nVersion;
};

} // namespace

uint32_t MessageChecksum(const char* pch, size_t nLen) {
    const uint256 hash =
        DoubleSha256(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(pch), nLen));
    const unsigned char* p = hash.begin();
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

CReceivedNetMessage::CReceivedNetMessage(int nKind, int nVersion)
    : fInData(false), ssHeader(nKind, nVersion), nHeaderPos(0), vRecv(nKind, nVersion), nDataPos(0), nTime(0) {
    ssHeader.resize(MESSAGE_HEADER_SIZE);
}

void CReceivedNetMessage::SetVersion(int nVersion) {
    ssHeader.SetVersion(nVersion);
    vRecv.SetVersion(nVersion);
}

int CReceivedNetMessage::ReadHeaderBytes(const char* pch, unsigned int nBytes) {
    const unsigned int nCopy = std::min<unsigned int>(MESSAGE_HEADER_SIZE - nHeaderPos, nBytes);
    std::memcpy(&*ssHeader.begin() + nHeaderPos, pch, nCopy);
    nHeaderPos += nCopy;
    if (nHeaderPos < MESSAGE_HEADER_SIZE) return static_cast<int>(nCopy);

    try {
        CHeaderBytesReader reader(&*ssHeader.begin(), ssHeader.size(), ssHeader.GetKind(), ssHeader.GetVersion());
        hdr.Unserialize(reader);
    } catch (const std::exception&) {
        return -1;
    }
    if (hdr.nMessageSize > MAX_SIZE) return -1;

    // The one allocation of the payload, at the size the peer announced; the receive flood limit counts it from
    // now on, before the bytes arrive.
    vRecv.resize(hdr.nMessageSize);
    fInData = true;
    return static_cast<int>(nCopy);
}

int CReceivedNetMessage::ReadPayloadBytes(const char* pch, unsigned int nBytes) {
    const unsigned int nCopy = std::min<unsigned int>(hdr.nMessageSize - nDataPos, nBytes);
    if (nCopy != 0) std::memcpy(&*vRecv.begin() + nDataPos, pch, nCopy);
    nDataPos += nCopy;
    return static_cast<int>(nCopy);
}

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

    // Nothing is allocated for the payload yet: a peer can announce 32 MiB and send a few bytes, so the buffer
    // grows with what arrives (ReadPayloadBytes). The receive flood limit still counts the announced size.
    fInData = true;
    return static_cast<int>(nCopy);
}

int CReceivedNetMessage::ReadPayloadBytes(const char* pch, unsigned int nBytes) {
    const unsigned int nCopy = std::min<unsigned int>(hdr.nMessageSize - nDataPos, nBytes);
    if (nCopy == 0) return 0;
    // Doubling keeps the copies of a large payload linear; the announced size caps the buffer, so a complete
    // message holds no spare room.
    const size_t nNeeded = static_cast<size_t>(nDataPos) + nCopy;
    if (nNeeded > vRecv.capacity())
        vRecv.reserve(std::min<size_t>(hdr.nMessageSize, std::max(nNeeded, 2 * vRecv.capacity())));
    vRecv.write(pch, nCopy);
    nDataPos += nCopy;
    return static_cast<int>(nCopy);
}

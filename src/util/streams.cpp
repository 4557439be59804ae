/*
 * Moves raw bytes for the memory, file and hash streams. Short transfers go through setstate,
 * which may throw, whereas a null file handle throws directly.
 */
#include "util/streams.h"

#include <cstring>

CDataStream& CDataStream::write(const char* p, size_t n) {
    vch.insert(vch.end(), p, p + n);
    return *this;
}

CDataStream& CDataStream::read(char* p, size_t n) {
    // Compared as a difference so that no position plus length can wrap around and pass the check.
    const size_t nLeft = vch.size() - nReadPos;
    if (n > nLeft) {
        setstate(STREAM_STATE_FAIL, "CDataStream::read() : end of data");
        return *this;
    }
    // For zero bytes either pointer may be null, which memcpy does not allow.
    if (n != 0) std::memcpy(p, vch.data() + nReadPos, n);
    // With 10 bytes stored and position 4, reading 6 empties the buffer, while reading 5 moves the
    // position to 9.
    if (n == nLeft) {
        // Drained: start over at the front of the same storage.
        vch.clear();
        nReadPos = 0;
    } else {
        nReadPos += n;
    }
    return *this;
}

std::string CDataStream::UnreadBytes() const { return std::string(begin(), end()); }

void CDataStream::clear() {
    vch.clear();
    nReadPos = 0;
}

void CStreamState::setstate(uint16_t bits, const char* pszWhat) {
    // Bits accumulate, and the test covers earlier ones as well as those just added.
    nState |= bits;
    if (nState & nExceptMask) ThrowStreamFailure(pszWhat);
}

void CAutoFile::CloseFile() {
    if (file != nullptr && file != stdin && file != stdout && file != stderr) std::fclose(file);
    // Forgetting the handle makes a second call, such as the destructor's, do nothing.
    file = nullptr;
}

FILE* CAutoFile::release() {
    FILE* ret = file;
    file = nullptr;
    return ret;
}

CAutoFile& CAutoFile::read(char* p, size_t n) {
    if (file == nullptr) ThrowStreamFailure("CAutoFile::read : file handle is NULL");
    if (std::fread(p, 1, n, file) != n)
        setstate(STREAM_STATE_FAIL,
                 std::feof(file) ? "CAutoFile::read : end of file" : "CAutoFile::read : fread failed");
    return *this;
}

CAutoFile& CAutoFile::write(const char* p, size_t n) {
    if (file == nullptr) ThrowStreamFailure("CAutoFile::write : file handle is NULL");
    if (std::fwrite(p, 1, n, file) != n) setstate(STREAM_STATE_FAIL, "CAutoFile::write : write failed");
    return *this;
}

uint256 CSha256Writer::GetHash() {
    // Bytes still buffered must reach the context first, or the digest would miss the tail.
    Flush();
    unsigned char first[CSha256::OUTPUT_SIZE];
    ctx.Finalize(first);
    uint256 result;
    Sha256(first, sizeof(first), result.begin());
    return result;
}

// The three streams every record goes through: CDataStream (memory), CAutoFile (a C file) and CSha256Writer
// (a hash). Their bytes follow the format of util/serialize.h; failures are CStreamFailure, a
// std::ios_base::failure, thrown when a state bit in the stream's exception mask gets set.
#pragma once

#include "util/allocators.h"
#include "util/serialize.h"
#include "util/sha256.h"
#include "util/uint256.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ranges>
#include <string>
#include <vector>

// State bits of a stream.
constexpr uint16_t STREAM_STATE_BAD = 1;
constexpr uint16_t STREAM_STATE_END = 2;
constexpr uint16_t STREAM_STATE_FAIL = 4;
// The exception mask of every stream, fixed when it is built: a bad or failed operation throws.
constexpr uint16_t STREAM_EXCEPTION_MASK = STREAM_STATE_BAD | STREAM_STATE_FAIL;

// Buffer of a memory stream. Private keys pass through streams on their way to the wallet file, so every block
// the buffer gives back, on growth or destruction, is wiped first.
using CSerializeData = std::vector<char, CWipeOnFreeAllocator<char>>;

template <typename It>
concept ByteInputIterator = std::input_iterator<It> && sizeof(std::iter_value_t<It>) == 1;

template <typename R>
concept ByteRange = std::ranges::input_range<R> && sizeof(std::ranges::range_value_t<R>) == 1 && !std::is_array_v<R>;

// What the memory and the file stream share: the kind and version that choose a serialization's form, and the
// state bits with the fixed exception mask.
class CStreamState {
public:
    int GetKind() const { return nKind; }
    void SetKind(int n) { nKind = n; }
    int GetVersion() const { return nVersion; }
    void SetVersion(int n) { nVersion = n; }
    uint16_t rdstate() const { return nState; }
    uint16_t exceptions() const { return nExceptMask; }

protected:
    CStreamState(int nKindIn, int nVersionIn) : nKind(nKindIn), nVersion(nVersionIn) {}
    // Sets the bits; throws pszWhat once a bit of the exception mask is set.
    void setstate(uint16_t bits, const char* pszWhat);

private:
    uint16_t nState = 0;
    uint16_t nExceptMask = STREAM_EXCEPTION_MASK;
    int nKind;
    int nVersion;
};

// An in-memory stream: writes append at the end, reads consume from the read position. A read that reaches the
// end exactly empties the buffer (keeping its capacity for the next writes).
class CDataStream : public CStreamState {
public:
    using value_type = char;
    using size_type = CSerializeData::size_type;
    using iterator = CSerializeData::iterator;
    using const_iterator = CSerializeData::const_iterator;

    CDataStream(int nKindIn, int nVersionIn) : CStreamState(nKindIn, nVersionIn) {}
    // A copy of the bytes [first, last), read position 0.
    template <ByteInputIterator It>
    CDataStream(It first, It last, int nKindIn, int nVersionIn) : CStreamState(nKindIn, nVersionIn), vch(first, last) {}
    // A copy of a byte range (vector, string, span...), read position 0.
    template <ByteRange R>
    CDataStream(const R& bytes, int nKindIn, int nVersionIn)
        : CStreamState(nKindIn, nVersionIn), vch(std::ranges::begin(bytes), std::ranges::end(bytes)) {}

    CDataStream& write(const char* p, size_t n);
    // Copies n bytes from the read position; with fewer than n unread bytes it sets the fail bit and throws
    // "CDataStream::read() : end of data", leaving the read position and the buffer as they were.
    CDataStream& read(char* p, size_t n);

    template <typename T> CDataStream& operator<<(const T& obj) {
        ::Serialize(*this, obj);
        return *this;
    }
    template <typename T> CDataStream& operator>>(T& obj) {
        ::Unserialize(*this, obj);
        return *this;
    }

    // The unread bytes.
    size_type size() const { return vch.size() - nReadPos; }
    bool empty() const { return size() == 0; }
    iterator begin() { return vch.begin() + static_cast<std::ptrdiff_t>(nReadPos); }
    iterator end() { return vch.end(); }
    const_iterator begin() const { return vch.begin() + static_cast<std::ptrdiff_t>(nReadPos); }
    const_iterator end() const { return vch.end(); }
    // A copy of the unread bytes (database keys and values are made from it).
    std::string UnreadBytes() const;
    void clear();
    // Room for n bytes before the buffer grows again (database keys and values are built this way).
    void reserve(size_type n) { vch.reserve(nReadPos + n); }
    // Unread bytes the buffer holds before it grows again.
    size_type capacity() const { return vch.capacity() - nReadPos; }
    // Makes the unread part exactly n bytes long: cut at the end, or grown with zero bytes.
    void resize(size_type n) { vch.resize(nReadPos + n); }

private:
    CSerializeData vch;
    size_t nReadPos = 0;
};

// A C file stream that owns its handle: closed when the object goes, unless it is stdin, stdout or stderr.
class CAutoFile : public CStreamState {
public:
    CAutoFile(FILE* fileIn, int nKindIn, int nVersionIn) : CStreamState(nKindIn, nVersionIn), file(fileIn) {}
    ~CAutoFile() { CloseFile(); }
    CAutoFile(const CAutoFile&) = delete;
    CAutoFile& operator=(const CAutoFile&) = delete;

    // Closes the handle (never the standard streams) and forgets it.
    void CloseFile();
    // Forgets the handle without closing it and hands it over.
    FILE* release();
    FILE* Get() const { return file; }
    bool IsNull() const { return file == nullptr; }

    // Transfer exactly n bytes or fail: "CAutoFile::read : end of file" or "CAutoFile::read : fread failed",
    // "CAutoFile::write : write failed"; without a handle they throw whatever the mask.
    CAutoFile& read(char* p, size_t n);
    CAutoFile& write(const char* p, size_t n);

    template <typename T> CAutoFile& operator<<(const T& obj) {
        if (file == nullptr) ThrowStreamFailure("CAutoFile::operator<< : file handle is NULL");
        ::Serialize(*this, obj);
        return *this;
    }
    template <typename T> CAutoFile& operator>>(T& obj) {
        if (file == nullptr) ThrowStreamFailure("CAutoFile::operator>> : file handle is NULL");
        ::Unserialize(*this, obj);
        return *this;
    }

private:
    FILE* file;
};

// A write-only stream into SHA-256: the double SHA-256 of a serialization without holding all of it. Object ids are
// computed with kind STREAM_HASHING and version NODE_PROTOCOL_VERSION. Used once: written to, then GetHash.
class CSha256Writer {
public:
    CSha256Writer(int nKindIn, int nVersionIn) : nKind(nKindIn), nVersion(nVersionIn) {}

    // Serialization writes field by field, most of them a few bytes long, and each SHA-256 update has a cost of
    // its own: the bytes are gathered here and handed over a buffer at a time (a write that does not fit in an
    // empty buffer goes over directly).
    CSha256Writer& write(const char* p, size_t n) {
        if (n > sizeof(buffer) - nBuffered) {
            Flush();
            if (n >= sizeof(buffer)) {
                ctx.Write(p, n);
                return *this;
            }
        }
        std::memcpy(buffer + nBuffered, p, n);
        nBuffered += n;
        return *this;
    }
    template <typename T> CSha256Writer& operator<<(const T& obj) {
        ::Serialize(*this, obj);
        return *this;
    }
    // SHA-256 of the SHA-256 of everything written; digest byte 0 is the least significant byte.
    uint256 GetHash();

    int GetKind() const { return nKind; }
    int GetVersion() const { return nVersion; }

private:
    CSha256 ctx;
    int nKind;
    int nVersion;
    size_t nBuffered = 0;
    char buffer[512];

    void Flush() {
        ctx.Write(buffer, nBuffered);
        nBuffered = 0;
    }
};

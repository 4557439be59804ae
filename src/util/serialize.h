// The byte format of everything the node stores on disk, sends to a peer or hashes.
//
// Grammar (every integer little-endian, two's complement when signed):
//   int8  | uint8                := 1 byte
//   int16 | uint16               := 2 bytes
//   int32 | uint32               := 4 bytes
//   int64 | uint64               := 8 bytes
//   bool                         := 1 byte: 0 false, 1 true (any non-zero byte reads as true)
//   compact_size(n)              := uint8(n)                 when n < 253
//                                 | 0xFD uint16(n)           when 253 <= n <= 0xFFFF
//                                 | 0xFE uint32(n)           when 0x10000 <= n <= 0xFFFFFFFF
//                                 | 0xFF uint64(n)           otherwise
//   string                       := compact_size(length) byte*length         (no terminator)
//   byte_vector                  := compact_size(length) byte*length
//   vector<T>                    := compact_size(count) T*count
//   set<T>                       := compact_size(count) T*count              (ascending order)
//   pair<A, B>                   := A B
//   uint256 | uint160            := 32 | 20 raw bytes, least significant first
//   record                       := its fields in the order its serializer names them
//
// A reader accepts a compact size only in its shortest form and only up to MAX_SIZE, so no 9-byte form is ever
// read back. Counts come from untrusted peers and files: byte vectors and strings are read in batches of at
// most MAX_BATCH_BYTES, vectors of records grow by at most MAX_BATCH_BYTES / sizeof(element) elements at a
// time, so a forged count costs at most one batch of memory beyond the bytes that really arrive.
//
// Records declare their fields once, for writing, reading and size counting alike:
//
//   class CInventoryItem {
//   public:
//       int32_t nType;
//       uint256 hash;
//       IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.nType, obj.hash); }
//   };
//
// The body sees the stream as `s` (its kind and version through s.GetKind() and s.GetVersion()), the record as
// `obj` (const when writing) and `ser_action`, whose ForRead() is a constant expression for code that only one
// direction needs: `if constexpr (ser_action.ForRead()) obj.vtx.clear();`. A derived record names its base's
// fields with Base::SerializationOp(obj, s, ser_action). Records whose two directions differ define the member
// templates Serialize(Stream&) const and Unserialize(Stream&) themselves, using s << field and s >> field.
//
// A stream is any class with write(const char*, size_t) and/or read(char*, size_t), GetKind() and GetVersion():
// CDataStream, CAutoFile and CSha256Writer (util/streams.h), and CSizeCounter below.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Stream kinds: what the bytes are for. Serializers may look at them (the block serializer does).
constexpr int STREAM_NETWORK = 1; // bytes exchanged with peers
constexpr int STREAM_DISK = 2;    // bytes stored in files and databases
constexpr int STREAM_HASHING = 4; // bytes fed to a hash to identify an object
// Modifier bit or-ed into a kind: a block is then read and written as its header alone.
constexpr int STREAM_HEADER_ONLY = 0x20000;

// Version of every disk stream (block files, index and wallet records); also the client version number.
constexpr int CLIENT_VERSION_NUMBER = 2010002;
// Version of network streams and, as a rule, of hashing streams.
constexpr int NODE_PROTOCOL_VERSION = 60013;

// Largest count or length a reader accepts (32 MiB).
constexpr uint64_t MAX_SIZE = 0x2000000;
// Most bytes a reader commits ahead of the data that has actually arrived.
constexpr size_t MAX_BATCH_BYTES = 5000000;

// Compact-size tag bytes: the width of the value that follows the tag.
constexpr uint8_t COMPACT_SIZE_TAG_16 = 253; // 0xFD, then 2 bytes
constexpr uint8_t COMPACT_SIZE_TAG_32 = 254; // 0xFE, then 4 bytes
constexpr uint8_t COMPACT_SIZE_TAG_64 = 255; // 0xFF, then 8 bytes

// Every stream and format failure. It is a std::ios_base::failure, which is what callers catch, but its what()
// is exactly the text it was built with: the standard library appends ": iostream error" to the base's text,
// and the message handler matches on the bare texts.
class CStreamFailure : public std::ios_base::failure {
public:
    explicit CStreamFailure(const char* pszWhat);
    const char* what() const noexcept override;

private:
    std::runtime_error errWhat; // copying it cannot throw, unlike a std::string member
};

// Throws CStreamFailure(pszWhat); out of line so that the templates below stay small.
[[noreturn]] void ThrowStreamFailure(const char* pszWhat);

template <typename S>
concept SerializeWriter = requires(S& s, const char* p, size_t n) {
    s.write(p, n);
    { s.GetKind() } -> std::convertible_to<int>;
    { s.GetVersion() } -> std::convertible_to<int>;
};

template <typename S>
concept SerializeReader = requires(S& s, char* p, size_t n) {
    s.read(p, n);
    { s.GetKind() } -> std::convertible_to<int>;
    { s.GetVersion() } -> std::convertible_to<int>;
};

template <SerializeWriter Stream, typename T> void Serialize(Stream& s, const T& obj);
template <SerializeReader Stream, typename T> void Unserialize(Stream& s, T& obj);

// util/allocators.h; its strings serialize like any other, without this header depending on it.
class CLockedString;

namespace serialize_detail {

template <typename T> inline constexpr bool always_false = false;

template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

// One-byte element types whose vectors are byte vectors (read straight into their storage).
template <typename T>
concept ByteElement = sizeof(T) == 1 && (Integer<T> || std::same_as<T, std::byte>);

template <typename T> struct IsVector : std::false_type { using element = void; };
template <typename T, typename A> struct IsVector<std::vector<T, A>> : std::true_type { using element = T; };
template <typename T>
concept ByteVector = IsVector<T>::value && ByteElement<typename IsVector<T>::element>;
// std::vector<bool> is a packed bit set with no byte layout of its own; it is left out on purpose.
template <typename T>
concept RecordVector = IsVector<T>::value && !ByteVector<T> && !std::same_as<typename IsVector<T>::element, bool>;

template <typename T> struct IsString : std::false_type {};
template <typename Tr, typename A> struct IsString<std::basic_string<char, Tr, A>> : std::true_type {};
template <> struct IsString<CLockedString> : std::true_type {};

template <typename T> struct IsSet : std::false_type {};
template <typename K, typename C, typename A> struct IsSet<std::set<K, C, A>> : std::true_type {};

template <typename T> struct IsPair : std::false_type {};
template <typename A, typename B> struct IsPair<std::pair<A, B>> : std::true_type {};

template <typename T, typename Stream>
concept WritableRecord = requires(const T& t, Stream& s) {
    t.Serialize(s);
};
template <typename T, typename Stream>
concept ReadableRecord = requires(T& t, Stream& s) {
    t.Unserialize(s);
};

} // namespace serialize_detail

// Fixed-width integers, little-endian whatever the host.
template <SerializeWriter Stream, serialize_detail::Integer T> void WriteLE(Stream& s, T v) {
    using U = std::make_unsigned_t<T>;
    const U u = static_cast<U>(v);
    char buf[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++)
        buf[i] = static_cast<char>(static_cast<U>(u >> (8 * i)) & 0xFF);
    s.write(buf, sizeof(T));
}

template <serialize_detail::Integer T, SerializeReader Stream> T ReadLE(Stream& s) {
    using U = std::make_unsigned_t<T>;
    unsigned char buf[sizeof(T)];
    s.read(reinterpret_cast<char*>(buf), sizeof(T));
    U u = 0;
    for (size_t i = 0; i < sizeof(T); i++)
        u = static_cast<U>(u | static_cast<U>(static_cast<U>(buf[i]) << (8 * i)));
    return static_cast<T>(u);
}

// Encoded length of n as a compact size: 1, 3, 5 or 9.
constexpr unsigned int CompactSizeLength(uint64_t n) {
    if (n < COMPACT_SIZE_TAG_16) return 1;
    if (n <= 0xFFFF) return 1 + 2;
    if (n <= 0xFFFFFFFF) return 1 + 4;
    return 1 + 8;
}

// Writes n in its shortest form; no upper limit applies. The tag and the value are two separate writes (two
// updates of a hashing writer).
template <SerializeWriter Stream> void WriteCompactSizeTo(Stream& s, uint64_t n) {
    if (n < COMPACT_SIZE_TAG_16) {
        WriteLE(s, static_cast<uint8_t>(n));
    } else if (n <= 0xFFFF) {
        WriteLE(s, COMPACT_SIZE_TAG_16);
        WriteLE(s, static_cast<uint16_t>(n));
    } else if (n <= 0xFFFFFFFF) {
        WriteLE(s, COMPACT_SIZE_TAG_32);
        WriteLE(s, static_cast<uint32_t>(n));
    } else {
        WriteLE(s, COMPACT_SIZE_TAG_64);
        WriteLE(s, n);
    }
}

// Reads a compact size; a form longer than needed is refused before the size limit is looked at.
template <SerializeReader Stream> uint64_t ReadCompactSize(Stream& s) {
    static constexpr const char* NON_CANONICAL = "non-canonical ReadCompactSize()";
    static constexpr const char* TOO_LARGE = "ReadCompactSize() : size too large";
    const uint8_t nTag = ReadLE<uint8_t>(s);
    if (nTag < COMPACT_SIZE_TAG_16) return nTag;
    if (nTag == COMPACT_SIZE_TAG_16) {
        const uint16_t v = ReadLE<uint16_t>(s);
        if (v < COMPACT_SIZE_TAG_16) ThrowStreamFailure(NON_CANONICAL);
        return v;
    }
    if (nTag == COMPACT_SIZE_TAG_32) {
        const uint32_t v = ReadLE<uint32_t>(s);
        if (v <= 0xFFFF) ThrowStreamFailure(NON_CANONICAL);
        if (v > MAX_SIZE) ThrowStreamFailure(TOO_LARGE);
        return v;
    }
    // Every 9-byte form is either longer than needed or above MAX_SIZE.
    const uint64_t v = ReadLE<uint64_t>(s);
    if (v <= 0xFFFFFFFF) ThrowStreamFailure(NON_CANONICAL);
    ThrowStreamFailure(TOO_LARGE);
}

namespace serialize_detail {

// Fills a one-byte-element container with n bytes from the stream, growing it by at most MAX_BATCH_BYTES per
// read, so that a forged length fails at the end of the real data before it costs more than one batch.
template <SerializeReader Stream, typename Container> void ReadBytesInBatches(Stream& s, Container& c, uint64_t n) {
    static_assert(sizeof(typename Container::value_type) == 1);
    size_t nDone = 0;
    while (nDone < n) {
        const size_t nBatch = static_cast<size_t>(std::min<uint64_t>(n - nDone, MAX_BATCH_BYTES));
        c.resize(nDone + nBatch);
        s.read(reinterpret_cast<char*>(c.data()) + nDone, nBatch);
        nDone += nBatch;
    }
}

} // namespace serialize_detail

// Strings: compact size of the length, then the bytes. Works for strings with any allocator and for CLockedString.
template <SerializeWriter Stream, typename Str> void WriteSerializedString(Stream& s, const Str& str) {
    WriteCompactSizeTo(s, str.size());
    if (!str.empty()) s.write(str.data(), str.size());
}

// Strings up to MAX_BATCH_BYTES arrive in one read; a longer claim is taken in batches like a byte vector, so
// that a forged length on a short input fails without first allocating 32 MiB.
template <SerializeReader Stream, typename Str> void ReadSerializedString(Stream& s, Str& str) {
    str.clear();
    serialize_detail::ReadBytesInBatches(s, str, ReadCompactSize(s));
}

// Byte vectors (any one-byte element, any allocator: secure containers are byte vectors too).
template <SerializeWriter Stream, serialize_detail::ByteElement B, typename A>
void SerializeByteVector(Stream& s, const std::vector<B, A>& v) {
    WriteCompactSizeTo(s, v.size());
    if (!v.empty()) s.write(reinterpret_cast<const char*>(v.data()), v.size());
}

template <SerializeReader Stream, serialize_detail::ByteElement B, typename A>
void UnserializeByteVector(Stream& s, std::vector<B, A>& v) {
    v.clear();
    serialize_detail::ReadBytesInBatches(s, v, ReadCompactSize(s));
}

// Elements by which a vector of T grows per batch while it is read.
template <typename T> constexpr size_t RecordVectorBatch() { return std::max<size_t>(1, MAX_BATCH_BYTES / sizeof(T)); }

// Vectors of records (inputs, outputs, transactions, inventory items, hashes): the count, then each element.
template <SerializeWriter Stream, typename T, typename A>
void SerializeRecordVector(Stream& s, const std::vector<T, A>& v) {
    WriteCompactSizeTo(s, v.size());
    for (const T& elem : v)
        Serialize(s, elem);
}

template <SerializeReader Stream, typename T, typename A>
void UnserializeRecordVector(Stream& s, std::vector<T, A>& v) {
    v.clear();
    const uint64_t n = ReadCompactSize(s);
    while (v.size() < n) {
        const size_t nStart = v.size();
        v.resize(static_cast<size_t>(std::min<uint64_t>(n, nStart + RecordVectorBatch<T>())));
        for (size_t i = nStart; i < v.size(); i++)
            Unserialize(s, v[i]);
    }
}

// Sets: the count, then the elements in the set's order. Reading inserts each element; a repeated element is
// kept once, but the count still says how many are consumed.
template <SerializeWriter Stream, typename K, typename C, typename A>
void SerializeSet(Stream& s, const std::set<K, C, A>& set) {
    WriteCompactSizeTo(s, set.size());
    for (const K& elem : set)
        Serialize(s, elem);
}

template <SerializeReader Stream, typename K, typename C, typename A>
void UnserializeSet(Stream& s, std::set<K, C, A>& set) {
    set.clear();
    const uint64_t n = ReadCompactSize(s);
    for (uint64_t i = 0; i < n; i++) {
        K elem{};
        Unserialize(s, elem);
        set.insert(set.end(), std::move(elem));
    }
}

template <SerializeReader Stream, typename C, typename A>
void UnserializeStringSet(Stream& s, std::set<std::string, C, A>& set) {
    UnserializeSet(s, set);
}

// The one entry point for every serializable type.
template <SerializeWriter Stream, typename T> void Serialize(Stream& s, const T& obj) {
    using namespace serialize_detail;
    if constexpr (WritableRecord<T, Stream>) {
        obj.Serialize(s);
    } else if constexpr (std::same_as<T, bool>) {
        WriteLE(s, static_cast<uint8_t>(obj ? 1 : 0));
    } else if constexpr (Integer<T>) {
        WriteLE(s, obj);
    } else if constexpr (IsString<T>::value) {
        WriteSerializedString(s, obj);
    } else if constexpr (ByteVector<T>) {
        SerializeByteVector(s, obj);
    } else if constexpr (RecordVector<T>) {
        SerializeRecordVector(s, obj);
    } else if constexpr (IsSet<T>::value) {
        SerializeSet(s, obj);
    } else if constexpr (IsPair<T>::value) {
        Serialize(s, obj.first);
        Serialize(s, obj.second);
    } else {
        static_assert(always_false<T>, "type has no serialization");
    }
}

template <SerializeReader Stream, typename T> void Unserialize(Stream& s, T& obj) {
    using namespace serialize_detail;
    if constexpr (ReadableRecord<T, Stream>) {
        obj.Unserialize(s);
    } else if constexpr (std::same_as<T, bool>) {
        obj = ReadLE<uint8_t>(s) != 0;
    } else if constexpr (Integer<T>) {
        obj = ReadLE<T>(s);
    } else if constexpr (IsString<T>::value) {
        ReadSerializedString(s, obj);
    } else if constexpr (ByteVector<T>) {
        UnserializeByteVector(s, obj);
    } else if constexpr (RecordVector<T>) {
        UnserializeRecordVector(s, obj);
    } else if constexpr (IsSet<T>::value) {
        UnserializeSet(s, obj);
    } else if constexpr (IsPair<T>::value) {
        Unserialize(s, obj.first);
        Unserialize(s, obj.second);
    } else {
        static_assert(always_false<T>, "type has no serialization");
    }
}

// Direction tags of a record's SerializationOp.
struct CSerActionSerialize {
    static constexpr bool ForRead() { return false; }
};
struct CSerActionUnserialize {
    static constexpr bool ForRead() { return true; }
};

template <typename Stream, typename... Args>
void SerReadWriteMany(Stream& s, CSerActionSerialize, const Args&... args) {
    (::Serialize(s, args), ...);
}
template <typename Stream, typename... Args> void SerReadWriteMany(Stream& s, CSerActionUnserialize, Args&... args) {
    (::Unserialize(s, args), ...);
}

// Declares Serialize and Unserialize from one field list; the body that follows is SerializationOp's.
#define IMPLEMENT_SERIALIZE(obj)                                                                                       \
    template <typename Stream> void Serialize(Stream& s) const { SerializationOp(*this, s, CSerActionSerialize{}); }   \
    template <typename Stream> void Unserialize(Stream& s) { SerializationOp(*this, s, CSerActionUnserialize{}); }     \
    template <typename Self, typename Stream, typename Action>                                                         \
    static void SerializationOp(Self& obj, Stream& s, [[maybe_unused]] Action ser_action)

// Inside an IMPLEMENT_SERIALIZE body: writes or reads each field in order.
#define READWRITE(...) ::SerReadWriteMany(s, ser_action, __VA_ARGS__)

// A write-only stream that counts bytes: the serialized size of a record without its bytes.
class CSizeCounter {
public:
    CSizeCounter(int nKindIn, int nVersionIn) : nKind(nKindIn), nVersion(nVersionIn) {}

    CSizeCounter& write(const char*, size_t n) {
        nSize += n;
        return *this;
    }
    template <typename T> CSizeCounter& operator<<(const T& obj) {
        ::Serialize(*this, obj);
        return *this;
    }

    size_t size() const { return nSize; }
    int GetKind() const { return nKind; }
    int GetVersion() const { return nVersion; }

private:
    size_t nSize = 0;
    int nKind;
    int nVersion;
};

// Serialized size of obj in a stream of the given kind and version (a block's size before it is written).
template <typename T> size_t GetSerializeSize(const T& obj, int nKind, int nVersion) {
    CSizeCounter counter(nKind, nVersion);
    Serialize(counter, obj);
    return counter.size();
}

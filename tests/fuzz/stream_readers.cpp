// Random bytes through the stream readers: compact sizes, strings, byte vectors, vectors of vectors, sets and
// vectors of records, from a memory stream and from a file stream.
//
// Input: selector byte, then the bytes to read. A reader may only fail with std::ios_base::failure. Whatever
// reads back without a failure must, written again, give exactly the bytes it consumed (every form but a set
// is canonical; a set must at least come back equal to itself).
#include "util/serialize.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

// A record shaped like an inventory item.
struct CItem {
    uint32_t nType = 0;
    uint256 hash;
    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.nType, obj.hash); }
};

template <typename T> std::string Bytes(const T& obj) {
    CDataStream s(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    s << obj;
    return s.UnreadBytes();
}

// Reads objects of type T until the stream is empty or fails; each one read must round-trip.
template <typename T, bool fCanonical = true> void ReadAll(CDataStream& s) {
    while (!s.empty()) {
        const std::string before = s.UnreadBytes();
        T obj{};
        s >> obj;
        const std::string again = Bytes(obj);
        const size_t nConsumed = before.size() - s.size();
        if constexpr (fCanonical) {
            Check(again == before.substr(0, nConsumed));
        } else {
            CDataStream t(again, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
            T back{};
            t >> back;
            Check(back == obj && t.empty());
        }
    }
}

void ReadCompactSizes(CDataStream& s) {
    while (!s.empty()) {
        const size_t nBefore = s.size();
        const uint64_t n = ReadCompactSize(s);
        Check(n <= MAX_SIZE);
        Check(nBefore - s.size() == CompactSizeLength(n));
    }
}

// The same readers over a C file stream on the input bytes.
void ReadFromFile(const uint8_t* data, size_t size) {
    if (size == 0) return;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return;
    CAutoFile f(file, STREAM_DISK, CLIENT_VERSION_NUMBER);
    try {
        std::vector<std::vector<unsigned char>> vv;
        std::string str;
        std::set<std::string> set;
        uint64_t n = ReadCompactSize(f);
        Check(n <= MAX_SIZE);
        f >> vv >> str >> set;
    } catch (const std::ios_base::failure&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t nSelector = data[0];
    CDataStream s(data + 1, data + size, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    try {
        switch (nSelector % 8) {
        case 0:
            ReadCompactSizes(s);
            break;
        case 1:
            ReadAll<std::string>(s);
            break;
        case 2:
            ReadAll<std::vector<unsigned char>>(s);
            break;
        case 3:
            ReadAll<std::vector<std::vector<unsigned char>>>(s);
            break;
        case 4:
            ReadAll<std::set<std::string>, false>(s);
            break;
        case 5:
            ReadAll<std::vector<CItem>>(s);
            break;
        case 6:
            ReadAll<std::vector<std::pair<uint32_t, std::string>>>(s);
            break;
        case 7:
            ReadFromFile(data + 1, size - 1);
            break;
        }
    } catch (const std::ios_base::failure&) {
    }
    return 0;
}

// Random bytes through the readers of blocks and of the index records: blocks in the network, disk and
// header-only forms, transaction index entries, stored block index entries and disk positions.
//
// Input: selector byte, then the bytes to read. A reader may only fail with std::ios_base::failure. Whatever
// reads back must, written again, give exactly the bytes it consumed (apart from the leading version field of
// an index record, which readers ignore and writers fill in), and a block's computed size must be the length of
// its serialization.
#include "chain/block.h"
#include "chain/txdbrecords.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

// Bytes of an index record's version field.
constexpr size_t VERSION_FIELD_SIZE = 4;

template <typename T> std::string Bytes(const T& obj, int nKind) {
    CDataStream s(nKind, CLIENT_VERSION_NUMBER);
    s << obj;
    return s.UnreadBytes();
}

template <typename T> void ReadRecords(CDataStream& s, int nKind, size_t nIgnoredPrefix) {
    while (!s.empty()) {
        const std::string before = s.UnreadBytes();
        T obj;
        s >> obj;
        const std::string consumed = before.substr(0, before.size() - s.size());
        const std::string again = Bytes(obj, nKind);
        Check(again.size() == consumed.size());
        Check(again.compare(nIgnoredPrefix, std::string::npos, consumed, nIgnoredPrefix) == 0);
    }
}

void ReadBlocks(CDataStream& s, int nKind) {
    while (!s.empty()) {
        const std::string before = s.UnreadBytes();
        CBlock block;
        s >> block;
        const std::string consumed = before.substr(0, before.size() - s.size());
        Check(Bytes(block, nKind) == consumed);
        Check(block.SerializedSize(nKind) == consumed.size());
        if (CBlock::IsHeaderOnlyKind(nKind)) Check(block.vtx.empty() && block.vchBlockSig.empty());
        block.MakeMerkleTree();
        block.IsStakeBlock();
        block.StakeOutpointAndTime();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint8_t selector = data[0] % 6;
    const int nKind = selector == 0 ? STREAM_NETWORK : selector == 2 ? (STREAM_DISK | STREAM_HEADER_ONLY) : STREAM_DISK;
    CDataStream s(bytes, nKind, CLIENT_VERSION_NUMBER);
    try {
        switch (selector) {
        case 0:
        case 1:
        case 2:
            ReadBlocks(s, nKind);
            break;
        case 3:
            ReadRecords<CTxIndexEntry>(s, nKind, VERSION_FIELD_SIZE);
            break;
        case 4:
            ReadRecords<CStoredBlockIndex>(s, nKind, VERSION_FIELD_SIZE);
            break;
        case 5:
            ReadRecords<CDiskTxPos>(s, nKind, 0);
            break;
        }
    } catch (const std::ios_base::failure&) {
    }
    return 0;
}

// Where a chain stands, as a node tells a peer ("getblocks", "getheaders") and as a wallet remembers its best
// block ("bestblock").
//
// Serialized form:
//   locator := int32 version   (the stream's version when written, ignored when read; absent in hashing streams)
//              compact_size(count) uint256*count   (newest first, the network's genesis hash last)
// Readers grow the list by at most 156,250 hashes (5,000,000 bytes) at a time.
#pragma once

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

class CChainLocator {
public:
    // Newest first: the 12 blocks at heights h down to h - 11, then h - 13, h - 17, h - 25, ... (the gap doubling)
    // while such ancestors exist, then the genesis hash of the network in use.
    std::vector<uint256> vBlockHashes;

    CChainLocator() = default;
    // From an index entry; a null entry gives the genesis hash alone. Under cs_main.
    explicit CChainLocator(const CBlockIndexEntry* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // From a block hash of the block index; an unknown hash gives an empty locator. Under cs_main.
    explicit CChainLocator(const uint256& hashBlock) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The entry of the first listed hash that the index holds on the best chain; the genesis entry when none
    // does. Under cs_main.
    CBlockIndexEntry* FindFirstKnown() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // Reads the serialized form from a stream of the given kind and version.
    template <typename Stream> void UnserializeFrom(Stream& s) { Unserialize(s); }

    IMPLEMENT_SERIALIZE(obj) {
        if ((s.GetKind() & STREAM_HASHING) == 0) {
            int32_t nVersion = s.GetVersion();
            READWRITE(nVersion);
        }
        READWRITE(obj.vBlockHashes);
    }
};

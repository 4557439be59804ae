/*
 * Turns an in-memory block index entry into its database record and supplies that record's header
 * hash, recomputing it when the cached one may not be used.
 */
#include "chain/txdbrecords.h"

#include "chain/block.h"
#include "util/time.h"

bool fFastIndex = true;

CStoredBlockIndex::CStoredBlockIndex(const CBlockIndexEntry& entry) : CBlockIndexEntry(entry) {
    blockHash = 0;
    hashPrev = entry.pprev != nullptr ? entry.pprev->BlockHash() : uint256();
    hashNext = entry.pnextBest != nullptr ? entry.pnextBest->BlockHash() : uint256();
}

uint256 CStoredBlockIndex::BlockHash() {
    // A zero blockHash means nothing is cached, so even an old block is hashed below.
    if (fFastIndex && static_cast<int64_t>(nTime) < GetNetworkAdjustedTime() - FAST_INDEX_MIN_AGE && !!blockHash)
        return blockHash;
    CBlock header;
    header.nVersion = nVersion;
    header.hashPrevBlock = hashPrev;
    header.hashMerkleRoot = hashMerkleRoot;
    header.nTime = nTime;
    header.nBits = nBits;
    header.nNonce = nNonce;
    blockHash = header.GetHash();
    return blockHash;
}

// The funding block of a benchmark chain: written to the block files, its second transaction (the one whose
// outputs the benchmark spends) entered in the transaction index.
#pragma once

#include "chain/block.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "util/serialize.h"

#include <stdexcept>

// Block layout: header, compact size of the count, then the coinbase, so the funding transaction starts after
// those. Returns the funding transaction's position.
inline CDiskTxPos StoreFundingBlock(CBlock& block) {
    block.hashMerkleRoot = block.MakeMerkleTree();
    uint32_t nFile = 0;
    uint32_t nBlockPos = 0;
    if (!block.WriteToDisk(nFile, nBlockPos)) throw std::runtime_error("WriteToDisk failed");
    const uint32_t nFundingPos = nBlockPos + static_cast<uint32_t>(BLOCK_HEADER_SIZE) +
                                 CompactSizeLength(block.vtx.size()) +
                                 static_cast<uint32_t>(TxSerializedSize(block.vtx[0]));
    const CDiskTxPos pos(nFile, nBlockPos, nFundingPos);
    CTxDB txdb("cr+");
    txdb.AddTxIndexEntry(block.vtx[1], pos);
    return pos;
}

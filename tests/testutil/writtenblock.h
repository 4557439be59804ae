// A fixture for the tests of reading transactions back: the chain fixture with a stake block of two spends
// written to block file 1, and the position of each of its transactions.
#pragma once

#include "chain/block.h"
#include "chain/txdbrecords.h"
#include "testutil/chainfixtures.h"
#include "util/sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class WrittenBlockTest : public ChainTest {
protected:
    CBlock block;
    std::vector<CDiskTxPos> positions;

    void SetUp() override {
        ChainTest::SetUp();
        block = MakeStakeBlock(2);
        uint32_t nFile = 0, nPos = 0;
        {
            LOCK(cs_main);
            ASSERT_TRUE(block.WriteToDisk(nFile, nPos));
        }
        // The transactions follow the header and the one-byte transaction count.
        uint32_t nTxPos = nPos + BLOCK_HEADER_SIZE + 1;
        for (const CTransaction& tx : block.vtx) {
            positions.emplace_back(nFile, nPos, nTxPos);
            nTxPos += static_cast<uint32_t>(TxSerializedSize(tx));
        }
    }
};

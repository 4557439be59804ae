/*
 * Checks block locators against index chains built in memory: which hashes a locator lists, which
 * entry it resolves to, and how it serializes. The expected heights come from a separate walk in
 * ExpectedHeights, so the constructor is compared with an independent calculation. Each test that
 * builds a chain does so first and then holds cs_main while it reads the chain globals and makes
 * locators.
 */
#include "chain/locator.h"

#include "chain/chainparams.h"
#include "testutil/testindex.h"
#include "util/streams.h"

#include <gtest/gtest.h>

#include <vector>

// The heights a locator of a chain at height h lists: the newest 12, then gaps of 2, 4, 8, ... while they exist.
static std::vector<int32_t> ExpectedHeights(int32_t h) {
    // The step is subtracted before it doubles, so the eleventh entry is still followed by a gap
    // of 1. From 100, the entries 100 to 90 lead to 89, and only then come the gaps 2, 4 and 8.
    std::vector<int32_t> heights;
    int32_t nStep = 1;
    for (int32_t height = h; height >= 0;) {
        heights.push_back(height);
        height -= nStep;
        if (heights.size() >= 11) nStep *= 2;
    }
    return heights;
}

TEST(ChainLocator, ListsTheNewestTwelveThenDoublingGapsThenGenesis) {
    // The tips straddle the point where gaps begin: 11 walks down to 0 exactly, 12 goes from 1
    // past 0 and stops, and 13 goes from 2 to 0.
    for (int32_t nTip : {0, 1, 11, 12, 13, 30, 1000}) {
        CTestIndex index;
        index.BuildBestChain(nTip, 1600000000, 60);
        LOCK(cs_main);
        const CChainLocator locator(pindexChainTip);
        std::vector<uint256> expected;
        for (int32_t height : ExpectedHeights(nTip))
            expected.push_back(index.AtHeight(height)->BlockHash());
        // Genesis is appended whatever the walk reached, so it appears twice when the walk itself
        // ends at height 0.
        expected.push_back(NetworkGenesisHash());
        EXPECT_EQ(locator.vBlockHashes, expected) << "tip " << nTip;
    }
    // The first twelve of a long chain are h .. h - 11, then h - 13, h - 17, h - 25.
    const auto heights = ExpectedHeights(100);
    EXPECT_EQ(heights[11], 89);
    EXPECT_EQ(heights[12], 87);
    EXPECT_EQ(heights[13], 83);
    EXPECT_EQ(heights[14], 75);
}

TEST(ChainLocator, GenesisTwiceNullEntryAloneUnknownHashEmpty) {
    CTestIndex index;
    index.BuildBestChain(5, 1600000000, 60);
    LOCK(cs_main);
    const CChainLocator atGenesis(pindexGenesisBlock);
    EXPECT_EQ(atGenesis.vBlockHashes, (std::vector<uint256>{NetworkGenesisHash(), NetworkGenesisHash()}));
    // The cast selects the constructor that takes an index entry.
    const CChainLocator fromNull(static_cast<const CBlockIndexEntry*>(nullptr));
    EXPECT_EQ(fromNull.vBlockHashes, std::vector<uint256>{NetworkGenesisHash()});
    const CChainLocator unknown(index.NewHash());
    EXPECT_TRUE(unknown.vBlockHashes.empty());
    // An empty list still resolves, falling back to genesis.
    EXPECT_EQ(unknown.FindFirstKnown(), pindexGenesisBlock);
    const CChainLocator known(index.AtHeight(3)->BlockHash());
    EXPECT_EQ(known.vBlockHashes.front(), index.AtHeight(3)->BlockHash());
}

TEST(ChainLocator, FindFirstKnownSkipsUnknownAndSideBranchHashes) {
    CTestIndex index;
    index.BuildBestChain(20, 1600000000, 60);
    LOCK(cs_main);
    CBlockIndexEntry* pside = index.Branch(index.AtHeight(15), 3);
    CChainLocator locator(pside);
    // The side branch's three entries come first; the fork point at 15 is the first best-chain entry.
    EXPECT_EQ(locator.FindFirstKnown(), index.AtHeight(15));
    locator.vBlockHashes.insert(locator.vBlockHashes.begin(), index.NewHash());
    EXPECT_EQ(locator.FindFirstKnown(), index.AtHeight(15));
}

TEST(ChainLocator, SerializedFormCarriesTheVersionExceptWhenHashing) {
    CChainLocator locator;
    locator.vBlockHashes = {uint256(1), uint256(2)};
    CDataStream disk(STREAM_DISK, CLIENT_VERSION_NUMBER);
    disk << locator;
    // Four bytes of version, one of count, and two hashes of 32 bytes each.
    ASSERT_EQ(disk.size(), 4u + 1u + 64u);
    EXPECT_EQ(static_cast<unsigned char>(*disk.begin()), CLIENT_VERSION_NUMBER & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(*(disk.begin() + 4)), 2);
    CChainLocator read;
    read.UnserializeFrom(disk);
    EXPECT_EQ(read.vBlockHashes, locator.vBlockHashes);

    CDataStream hashing(STREAM_HASHING, NODE_PROTOCOL_VERSION);
    hashing << locator;
    EXPECT_EQ(hashing.size(), 1u + 64u);
}

#include "testutil/besttip.h"
#include "testutil/chainfixtures.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A small block tree in mapBlockIndex. Entries live in a deque (stable addresses); the globals are put back at the
// end of each test.
class BlockIndexTest : public ChainTest {
protected:
    std::deque<CBlockIndexEntry> entries;

    void TearDown() override {
        mapBlockIndex.clear();
        ForgetBestTip();
        ChainTest::TearDown();
    }

    // An entry on top of pprev (or a genesis entry), with trust summed the way indexing sums it.
    CBlockIndexEntry* AddEntry(CBlockIndexEntry* pprev, uint32_t nTime, uint32_t nBits = 0x1e0fffff,
                               int32_t nVersion = 1) {
        CBlockIndexEntry& entry = entries.emplace_back();
        entry.pprev = pprev;
        entry.nBlockHeight = pprev ? pprev->nBlockHeight + 1 : 0;
        entry.nTime = nTime;
        entry.nBits = nBits;
        entry.nVersion = nVersion;
        entry.nTrustSum = (pprev ? pprev->nTrustSum : uint256()) + entry.BlockTrust();
        const auto it = mapBlockIndex.emplace(uint256(entries.size() * 1000 + nTime), &entry).first;
        entry.phashKey = &it->first;
        return &entry;
    }

    // Makes the chain that ends at pindexTip the best chain (LinkBestChain), first unlinking every entry here.
    void SetBestChainTo(CBlockIndexEntry* pindexTip) {
        for (CBlockIndexEntry& entry : entries)
            entry.pnextBest = nullptr;
        LinkBestChain(pindexTip);
    }

    std::vector<CBlockIndexEntry*> Chain(CBlockIndexEntry* pstart, const std::vector<uint32_t>& vTimes,
                                         uint32_t nBits = 0x1e0fffff) {
        std::vector<CBlockIndexEntry*> chain;
        for (uint32_t nTime : vTimes)
            chain.push_back(pstart = AddEntry(pstart, nTime, nBits));
        return chain;
    }
};

TEST_F(BlockIndexTest, TrustOfOneBlock) {
    struct Case {
        uint32_t nBits;
        const char* trustHex;
    };
    const Case cases[] = {
        {0x1e0fffff, "100001"},    // the main work limit: 1,048,577
        {0x1f3fffff, "400"},       // the stake limit: 1,024
        {0x1f00ffff, "10001"},     // the test-network work limit: 65,537
        {0x1d00ffff, "100010001"}, // a target of 0xffff << 208
        {0x03000001, "8000000000000000000000000000000000000000000000000000000000000000"}, // target 1: 2^255
        {0x00000000, "0"},                                                                // zero
        {0x01003456, "0"}, // a mantissa shifted out to zero
        {0x04923456, "0"}, // the sign bit: negative
        {0x00800000, "0"}, // negative zero
    };
    // Forward and backward, each target twice in a row: an answer kept from the entry before is right only when
    // the target is the same.
    for (const bool fBackward : {false, true})
        for (size_t i = 0; i < 2 * std::size(cases); i++) {
            const Case& c = cases[fBackward ? std::size(cases) - 1 - i / 2 : i / 2];
            CBlockIndexEntry entry;
            entry.nBits = c.nBits;
            EXPECT_EQ(entry.BlockTrust(), uint256(c.trustHex)) << std::hex << c.nBits;
        }
}

TEST_F(BlockIndexTest, MedianTimePast) {
    CBlockIndexEntry* genesis = AddEntry(nullptr, 1000);
    EXPECT_EQ(genesis->MedianTimePast(), 1000);
    CBlockIndexEntry* second = AddEntry(genesis, 900);
    EXPECT_EQ(second->MedianTimePast(), 1000); // the later of two
    // Twelve entries: the genesis time lies beyond the tenth predecessor and does not count.
    std::vector<CBlockIndexEntry*> chain = Chain(second, {5, 100, 101, 102, 103, 104, 105, 106, 107, 108});
    EXPECT_EQ(chain.back()->nBlockHeight, 11);
    // Times of the last eleven: 900, 5, 100..108; sorted, index 5 is 104.
    EXPECT_EQ(chain.back()->MedianTimePast(), 104);
    chain[1]->nTime = 4000000000u; // unsigned times sort as 64-bit values, not as negative 32-bit ones
    EXPECT_EQ(chain.back()->MedianTimePast(), 105);
}

TEST_F(BlockIndexTest, HeightLookupAndTrustAfterReorganisation) {
    LOCK(cs_main);
    CBlockIndexEntry* genesis = AddEntry(nullptr, 100);
    const std::vector<CBlockIndexEntry*> a = Chain(genesis, {200, 300, 400, 500, 600});
    SetBestChainTo(a.back());
    for (int nHeight = 0; nHeight <= 5; nHeight++)
        EXPECT_EQ(BlockIndexAtHeight(nHeight), nHeight == 0 ? genesis : a[nHeight - 1]);
    EXPECT_EQ(BlockIndexAtHeight(3), a[2]);
    EXPECT_EQ(pindexLastHeightLookup, a[2]);
    EXPECT_TRUE(a[2]->IsOnBestChain() && a.back()->IsOnBestChain());

    // A branch from height 2 with easier targets per block but more blocks, and more trust in the end.
    const std::vector<CBlockIndexEntry*> b = Chain(a[1], {310, 410, 510, 610, 710, 810}, 0x1e0fffff);
    b.back()->nBits = 0x1d00ffff;
    b.back()->nTrustSum = b.back()->pprev->nTrustSum + b.back()->BlockTrust();
    EXPECT_GT(b.back()->nTrustSum, a.back()->nTrustSum);
    EXPECT_EQ(b.back()->nTrustSum - b.back()->pprev->nTrustSum, uint256(4295032833ULL));
    EXPECT_FALSE(b[0]->IsOnBestChain());

    SetBestChainTo(b.back());
    EXPECT_EQ(nBestHeight, 8);
    EXPECT_FALSE(a[2]->IsOnBestChain());
    EXPECT_TRUE(a[1]->IsOnBestChain());
    const std::vector<CBlockIndexEntry*> best = {genesis, a[0], a[1], b[0], b[1], b[2], b[3], b[4], b[5]};
    for (int nHeight : {3, 4, 8, 0, 5, 2, 7, 1, 6})
        EXPECT_EQ(BlockIndexAtHeight(nHeight), best[nHeight]) << nHeight;
    EXPECT_EQ(BlockIndexAtHeight(-1), nullptr);
    EXPECT_EQ(BlockIndexAtHeight(9), nullptr);

    // A remembered entry that has left the best chain is not a shortcut, even if nobody cleared it.
    pindexLastHeightLookup = a[3];
    EXPECT_EQ(BlockIndexAtHeight(4), b[1]);
    EXPECT_EQ(b.back()->MedianTimePast(), 410);
}

TEST_F(BlockIndexTest, VersionMajority) {
    CBlockIndexEntry* p = AddEntry(nullptr, 1, 0x1e0fffff, 2);
    p = AddEntry(p, 2, 0x1e0fffff, 1);
    p = AddEntry(p, 3, 0x1e0fffff, 3);
    p = AddEntry(p, 4, 0x1e0fffff, -5);
    p = AddEntry(p, 5, 0x1e0fffff, 2); // versions from the tip down: 2, -5, 3, 1, 2
    struct Case {
        int32_t nMinVersion;
        unsigned int nRequired, nToCheck;
        bool fReached;
    };
    const Case cases[] = {
        {2, 0, 0, true},    {2, 1, 1, true},  {2, 2, 2, false},   {2, 2, 3, true},  {2, 3, 5, true}, {2, 3, 100, true},
        {2, 4, 100, false}, {-5, 5, 5, true}, {4, 1, 100, false}, {1, 4, 4, false}, {1, 4, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionMajorityReached(c.nMinVersion, p, c.nRequired, c.nToCheck), c.fReached)
            << c.nMinVersion << " " << c.nRequired << " " << c.nToCheck;
    EXPECT_TRUE(VersionMajorityReached(1, nullptr, 0, 10));
    EXPECT_FALSE(VersionMajorityReached(1, nullptr, 1, 10));
}

TEST_F(BlockIndexTest, FlagAccessors) {
    CBlockIndexEntry entry;
    EXPECT_FALSE(entry.IsStakeEntry() || entry.ModifierGenerated());
    EXPECT_EQ(entry.EntropyBit(), 0u);
    EXPECT_TRUE(entry.outpointStake.IsNull());
    EXPECT_EQ(entry.BlockHash(), uint256());
    entry.nEntryFlags = ENTRY_STAKE | ENTRY_ENTROPY_BIT | ENTRY_MODIFIER_GENERATED;
    EXPECT_TRUE(entry.IsStakeEntry() && entry.ModifierGenerated());
    EXPECT_EQ(entry.EntropyBit(), 1u);
    entry.nTime = 4000000000u;
    EXPECT_EQ(entry.BlockTime(), 4000000000LL);
}

} // namespace

// The per-block sums of connecting a block: chained spends of one large balance inside a block count that
// balance once per spend, so the totals of value in and value out pass the 64-bit range while every
// transaction stays within MONEY_CAP. The outcome must be the one that exact arithmetic gives.
#include "chain/reward.h"
#include "testutil/startednode.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

class BlockSumsTest : public StartedNodeTest {
protected:
    // The output that holds the whole balance.
    CTransaction txBalance;

    void SetUp() override {
        StartedNodeTest::SetUp();
        vFundingValues = {FIRST_BLOCK_GRANT};
        ASSERT_TRUE(Start()) << strLastLog;
        MakeTargetsEasy();
        GrowTo(11);
        txBalance = txFunding;
    }

    // nSpends transactions, each spending the previous one's only output and paying the minimum fee.
    std::vector<CTransaction> ChainedSpends(size_t nSpends) const {
        std::vector<CTransaction> vtx;
        CTransaction txFrom = txBalance;
        for (size_t i = 0; i < nSpends; i++) {
            vtx.push_back(Spend(txFrom, 0));
            txFrom = vtx.back();
        }
        return vtx;
    }
};

TEST_F(BlockSumsTest, ChainedSpendsPastTheSixtyFourBitRangeAreJudgedByTheExactSums) {
    // 260 spends of 364,800,000 coins put about 9.5e18 base units on each side of the block's sums.
    constexpr size_t SPENDS = 260;
    constexpr int64_t FEES = static_cast<int64_t>(SPENDS) * MIN_TX_FEE_UNITS;
    static_assert(static_cast<double>(FIRST_BLOCK_GRANT) * SPENDS >
                  static_cast<double>(std::numeric_limits<int64_t>::max()));
    struct Case {
        const char* name;
        int64_t nCoinbaseValue; // what the coinbase claims; the height creates nothing of its own
        bool fAccepted;
    };
    const std::vector<Case> cases = {
        {"coinbase claims nothing", 0, true},
        {"coinbase claims one unit more than the fees", FEES + 1, false},
        {"coinbase claims exactly the fees", FEES, true},
    };
    ASSERT_EQ(GetProofOfWorkReward(nBestHeight + 1, 0), 0);
    int64_t nSupply = pindexChainTip->nSupplyTotal;
    ASSERT_EQ(nSupply, FIRST_BLOCK_GRANT);
    for (const Case& c : cases) {
        const std::vector<CTransaction> vSpends = ChainedSpends(SPENDS);
        CBlock block = NextBlock(vSpends);
        block.vtx[0].vout[0].nValue = c.nCoinbaseValue;
        block.vtx[0].vout[0].scriptPubKey = scriptPay;
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        const int nHeight = nBestHeight + 1;

        EXPECT_EQ(Process(block), c.fAccepted) << c.name << "\n" << strLastLog;
        if (!c.fAccepted) {
            const std::string strRefusal =
                "ConnectBlock() : coinbase reward exceeded (actual=" + std::to_string(c.nCoinbaseValue) +
                " vs calculated=" + std::to_string(FEES) + ")";
            EXPECT_NE(strLastLog.find(strRefusal), std::string::npos) << c.name << "\n" << strLastLog;
            EXPECT_EQ(nBestHeight, nHeight - 1) << c.name;
            continue;
        }
        ASSERT_EQ(hashBestChain, block.GetHash()) << c.name;
        // What the coinbase created, and the supply after the fees it did not claim.
        EXPECT_EQ(pindexChainTip->nMinted, c.nCoinbaseValue) << c.name;
        nSupply += c.nCoinbaseValue - FEES;
        EXPECT_EQ(pindexChainTip->nSupplyTotal, nSupply) << c.name;
        txBalance = vSpends.back();
    }

    // The records hold the same figures.
    const uint256 hashTip = hashBestChain;
    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(hashBestChain, hashTip);
    EXPECT_EQ(pindexChainTip->nMinted, FEES);
    EXPECT_EQ(pindexChainTip->nSupplyTotal, FIRST_BLOCK_GRANT - FEES);
}

} // namespace

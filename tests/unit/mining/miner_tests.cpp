// Block templates on a test chain: selection order, the size limits and the fee threshold, the header time rules
// and the extra nonce.
#include "mining/miner.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/mempool.h"
#include "script/opcodes.h"
#include "testutil/minerwallet.h"
#include "testutil/testchain.h"
#include "util/options.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class MinerTest : public TestChain {
protected:
    std::unique_ptr<CTestMinerWallet> minerWallet;

    void SetUp() override {
        TestChain::SetUp();
        minerWallet = std::make_unique<CTestMinerWallet>(keystore, FixtureKey(1));
        ResetExtraNonceParent();
        ExtendTo(12); // the funding coinbase of height 1 is mature
    }
    void TearDown() override {
        for (const char* name : {"-blockmaxsize", "-blockprioritysize", "-blockminsize", "-mintxfee"})
            mapOptions.erase(name);
        TestChain::TearDown();
    }

    std::unique_ptr<CBlock> Template(bool fProofOfStake = false, int64_t* pnFees = nullptr) {
        return CreateNewBlock(*minerWallet, fProofOfStake, pnFees);
    }
    static std::vector<uint256> Ids(const CBlock& block) {
        std::vector<uint256> v;
        for (size_t i = 1; i < block.vtx.size(); i++)
            v.push_back(block.vtx[i].GetHash());
        return v;
    }
};

TEST_F(MinerTest, LimitsFromTheOptions) {
    struct Case {
        const char* pszMax;
        const char* pszPriority;
        const char* pszMin;
        const char* pszMinFee;
        CTemplateLimits expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {250000, 27000, 0, 10000}},
        {"500", nullptr, nullptr, nullptr, {1000, 1000, 0, 10000}},
        {"2000000", "0", "5000", "0.001", {999000, 0, 5000, 100000}},
        {"30000", "40000", "50000", nullptr, {30000, 30000, 30000, 10000}},
    };
    for (const Case& c : cases) {
        const std::pair<const char*, const char*> values[] = {{"-blockmaxsize", c.pszMax},
                                                              {"-blockprioritysize", c.pszPriority},
                                                              {"-blockminsize", c.pszMin},
                                                              {"-mintxfee", c.pszMinFee}};
        for (const auto& [name, value] : values) {
            if (value != nullptr)
                mapOptions[name] = value;
            else
                mapOptions.erase(name);
        }
        const CTemplateLimits limits = TemplateLimitsFromOptions();
        EXPECT_EQ(limits.nMaxSize, c.expected.nMaxSize);
        EXPECT_EQ(limits.nPrioritySize, c.expected.nPrioritySize);
        EXPECT_EQ(limits.nMinSize, c.expected.nMinSize);
        EXPECT_EQ(limits.nMinTxFeePerKb, c.expected.nMinTxFeePerKb);
    }
}

// A work template pays the reserved key, counts what it took, and gives the reservation back.
TEST_F(MinerTest, WorkTemplateOfAnEmptyPool) {
    int64_t nFees = -1;
    auto pblock = Template(false, &nFees);
    ASSERT_NE(pblock, nullptr);
    EXPECT_EQ(pblock->vtx.size(), 1u);
    EXPECT_EQ(nFees, 0);
    EXPECT_EQ(nLastTemplateSize.load(), TEMPLATE_RESERVED_SIZE);
    EXPECT_EQ(nLastTemplateTxCount.load(), 0u);
    EXPECT_EQ(pblock->hashPrevBlock, hashBestChain);
    EXPECT_EQ(pblock->vtx[0].vout[0].scriptPubKey, scriptPay);
    EXPECT_EQ(minerWallet->vReservations, std::vector<std::string>{"returned"});

    minerWallet->fKeyPoolEmpty = true;
    EXPECT_EQ(Template(false), nullptr);
    // A stake template needs no key; its coinbase output is empty.
    auto pstake = Template(true);
    ASSERT_NE(pstake, nullptr);
    EXPECT_TRUE(pstake->vtx[0].vout[0].IsEmpty());
    EXPECT_EQ(pstake->vtx[0].vin[0].scriptSig, CScript().PushNumber(nBestHeight + 1));
}

// A child with the higher fee still follows its parent; when the parent is left out, so is the child.
TEST_F(MinerTest, ParentsBeforeChildren) {
    LOCK(cs_main);
    const CTransaction txParent = Spend(FundingCoinbase(), 0, TEST_FEE);
    const CTransaction txChild = Spend(txParent, 0, 50 * TEST_FEE);
    ASSERT_TRUE(Accept(txParent));
    ASSERT_TRUE(Accept(txChild));
    for (const char* pszPriority : {"27000", "0"}) {
        mapOptions["-blockprioritysize"] = pszPriority;
        int64_t nFees = 0;
        auto pblock = Template(false, &nFees);
        ASSERT_NE(pblock, nullptr);
        EXPECT_EQ(Ids(*pblock), (std::vector<uint256>{txParent.GetHash(), txChild.GetHash()})) << pszPriority;
        EXPECT_EQ(nFees, 51 * TEST_FEE);
        EXPECT_EQ(nLastTemplateTxCount.load(), 2u);
    }
    // In a stake template a parent stamped after the coinbase is left out, and its child with it.
    txMemPool.clear();
    SetMockTime(CHAIN_TEST_TIME + 100);
    const CTransaction txLate = Spend(FundingCoinbase(), 1, TEST_FEE);
    const CTransaction txLateChild = Spend(txLate, 0, TEST_FEE);
    ASSERT_TRUE(Accept(txLate));
    ASSERT_TRUE(Accept(txLateChild));
    SetMockTime(CHAIN_TEST_TIME + 50);
    auto pstake = Template(true);
    ASSERT_NE(pstake, nullptr);
    EXPECT_TRUE(Ids(*pstake).empty());
}

// A pooled transaction whose input is neither indexed nor pooled is logged and left out, and so is its child;
// the rest of the pool is still taken.
TEST_F(MinerTest, MissingInputIsLoggedAndLeftOut) {
    LOCK(cs_main);
    CTransaction txOrphan = Spend(FundingCoinbase(), 0, TEST_FEE);
    txOrphan.vin[0].prevout = COutPoint(uint256(0xDEAD), 0);
    const CTransaction txChild = Spend(txOrphan, 0, TEST_FEE);
    const CTransaction txGood = Spend(FundingCoinbase(), 1, TEST_FEE);
    {
        LOCK(txMemPool.cs);
        txMemPool.insertValidated(txOrphan.GetHash(), txOrphan);
        txMemPool.insertValidated(txChild.GetHash(), txChild);
    }
    ASSERT_TRUE(Accept(txGood));
    const size_t nLog = dataDir.ReadLog().size();
    auto pblock = Template();
    ASSERT_NE(pblock, nullptr);
    EXPECT_EQ(Ids(*pblock), std::vector<uint256>{txGood.GetHash()});
    EXPECT_NE(dataDir.ReadLog(nLog).find("ERROR: mempool transaction missing input\n"), std::string::npos);
}

// A candidate that the input checks refuse after they marked some of its inputs spent leaves the template's
// view of the spent outputs as it was: a later transaction spending one of those outputs is still taken.
TEST_F(MinerTest, RefusedCandidateLeavesTheTestPoolAsItWas) {
    const CTransaction txFunding = FundingCoinbase();
    const CTransaction txFirst = Spend(txFunding, 0, 100 * TEST_FEE);
    // Its first input is free, its second is the output txFirst spent.
    const CTransaction txRefused = Spend({{txFunding, 1}, {txFunding, 0}}, 60 * TEST_FEE);
    const CTransaction txLast = Spend(txFunding, 1, TEST_FEE);
    {
        LOCK2(cs_main, txMemPool.cs);
        for (const CTransaction* ptx : {&txFirst, &txRefused, &txLast})
            txMemPool.insertValidated(ptx->GetHash(), *ptx);
    }
    mapOptions["-blockprioritysize"] = "0"; // fee order: txFirst, txRefused, txLast
    int64_t nFees = 0;
    auto pblock = Template(false, &nFees);
    ASSERT_NE(pblock, nullptr);
    EXPECT_EQ(Ids(*pblock), (std::vector<uint256>{txFirst.GetHash(), txLast.GetHash()}));
    EXPECT_EQ(nFees, 101 * TEST_FEE);
}

// Ordering by priority takes the deeper coins first and ordering by fee the better payers; once the priority area
// is filled the template switches to fee order for the rest.
TEST_F(MinerTest, PriorityAreaAndFeeOrder) {
    const CTransaction txOld = Spend(FundingCoinbase(), 0, TEST_FEE, 2);
    ASSERT_TRUE(Accept(txOld));
    Extend(pindexChainTip, {txOld});
    const CTransaction txNewer = Spend(txOld, 1, TEST_FEE);
    ASSERT_TRUE(Accept(txNewer));
    Extend(pindexChainTip, {txNewer});
    // Priorities A > B > C (value times depth); fees C > A > B.
    const CTransaction txA = Spend(FundingCoinbase(), 1, 2 * TEST_FEE);
    const CTransaction txB = Spend(txOld, 0, TEST_FEE);
    const CTransaction txC = Spend(txNewer, 0, 30 * TEST_FEE);
    for (const CTransaction* ptx : {&txA, &txB, &txC})
        ASSERT_TRUE(Accept(*ptx));
    const uint256 a = txA.GetHash(), b = txB.GetHash(), c = txC.GetHash();

    struct Case {
        const char* pszPriority;
        std::vector<uint256> expected;
    };
    const Case cases[] = {
        {"27000", {a, b, c}},
        {"0", {c, a, b}},
        // The first candidate fills the area: it is still taken, the rest follow by fee.
        {"1100", {a, c, b}},
    };
    for (const Case& cs : cases) {
        mapOptions["-blockprioritysize"] = cs.pszPriority;
        auto pblock = Template();
        ASSERT_NE(pblock, nullptr);
        EXPECT_EQ(Ids(*pblock), cs.expected) << cs.pszPriority;
    }
}

// While ordering by fee, a transaction paying less than -mintxfee per 1000 bytes is left out once it would reach
// the minimum size; below the minimum size it is still taken.
TEST_F(MinerTest, FeeThresholdAndMinimumSize) {
    const CTransaction tx = Spend(FundingCoinbase(), 0, TEST_FEE);
    ASSERT_TRUE(Accept(tx));
    mapOptions["-blockprioritysize"] = "0";
    mapOptions["-mintxfee"] = "1";
    struct Case {
        const char* pszMinSize;
        size_t nTx;
    };
    for (const Case& c : {Case{"0", 0}, Case{"999000", 1}}) {
        mapOptions["-blockminsize"] = c.pszMinSize;
        auto pblock = Template();
        ASSERT_NE(pblock, nullptr);
        EXPECT_EQ(pblock->vtx.size() - 1, c.nTx) << c.pszMinSize;
    }
    // The maximum of 1,000 bytes leaves no room at all.
    mapOptions.erase("-mintxfee");
    mapOptions["-blockmaxsize"] = "500";
    auto pblock = Template();
    ASSERT_NE(pblock, nullptr);
    EXPECT_EQ(pblock->vtx.size(), 1u);
}

TEST_F(MinerTest, HeaderTimeRules) {
    // The clock far behind the tip: the template still follows the median time past.
    SetMockTime(CHAIN_TEST_TIME - 5000);
    auto pstake = Template(true);
    ASSERT_NE(pstake, nullptr);
    const int64_t nMedian = pindexChainTip->MedianTimePast();
    EXPECT_EQ(pstake->nTime, std::max<int64_t>({nMedian + 1, pindexChainTip->nTime - 600,
                                                static_cast<int64_t>(pstake->vtx[0].nTime)}));
    // A work template moves up to the adjusted time.
    SetMockTime(CHAIN_TEST_TIME + 10000);
    auto pwork = Template(false);
    ASSERT_NE(pwork, nullptr);
    EXPECT_EQ(pwork->nTime, static_cast<uint32_t>(CHAIN_TEST_TIME + 10000));
    EXPECT_EQ(pwork->nNonce, 0u);
}

TEST_F(MinerTest, ExtraNonceAndHeightPush) {
    auto pblock = Template(false);
    ASSERT_NE(pblock, nullptr);
    uint32_t nExtraNonce = 41;
    BumpExtraNonce(*pblock, pindexChainTip, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 1u);
    BumpExtraNonce(*pblock, pindexChainTip, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 2u);
    EXPECT_EQ(pblock->hashMerkleRoot, pblock->MakeMerkleTree());
    EXPECT_EQ(pblock->vtx[0].vin[0].scriptSig, CScript().PushNumber(13) << std::vector<unsigned char>{2});

    // Height 16 is pushed as the single opcode, 17 as one data byte.
    ExtendTo(15);
    pblock = Template(false);
    BumpExtraNonce(*pblock, pindexChainTip, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 1u);
    const CScript& script16 = pblock->vtx[0].vin[0].scriptSig;
    EXPECT_EQ(script16[0], OP_16);
    ExtendTo(16);
    pblock = Template(false);
    BumpExtraNonce(*pblock, pindexChainTip, nExtraNonce);
    const CScript& script17 = pblock->vtx[0].vin[0].scriptSig;
    EXPECT_EQ(script17[0], 1);
    EXPECT_EQ(script17[1], 17);
}

} // namespace

#include "chain/mempool.h"

#include "chain/mempoolaccept.h"
#include "testutil/testchain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MemPoolTest : public TestChain {
protected:
    CTransaction cbFund;

    void SetUp() override {
        TestChain::SetUp();
        ExtendTo(11);
        cbFund = FundingCoinbase();
        walletCalls.clear();
    }
    std::vector<uint256> PoolIds() {
        std::vector<uint256> v;
        txMemPool.listHashes(v);
        return v;
    }
};

// The funding coinbase one block short of the pool's maturity: it lies 9 blocks below the tip.
class MemPoolReasonTest : public TestChain {
protected:
    CTransaction cbFund;

    void SetUp() override {
        TestChain::SetUp();
        ExtendTo(10);
        cbFund = FundingCoinbase();
    }
    bool Offer(const CTransaction& tx, std::string& strReason) {
        LOCK(cs_main);
        return AddToMempoolOwnDb(tx, strReason);
    }
};

TEST_F(MemPoolTest, AcceptsOnceAndRefusesSilentlyWhatItHoldsOrWhatConflicts) {
    const CTransaction tx = Spend(cbFund, 0);
    ASSERT_TRUE(Accept(tx));
    EXPECT_EQ(PoolIds(), std::vector<uint256>{tx.GetHash()});
    EXPECT_EQ(walletCalls, std::vector<std::string>{"w AddTxIfRelevant " + tx.GetHash().ToHex() + " pool update"});
    EXPECT_NE(dataDir.ReadLog().find("CTxMemPool::accept() : accepted " + tx.GetHash().ToHex().substr(0, 10) +
                                     " (poolsz 1)\n"),
              std::string::npos);

    const size_t nLogFrom = dataDir.ReadLog().size();
    // Offered again; and a rival paying more for the same output: both refused with no line and no score.
    const CTransaction rival = Spend(cbFund, 0, TEST_FEE * 5);
    for (const CTransaction& t : {tx, rival}) {
        bool fMissing = true;
        EXPECT_FALSE(Accept(t, &fMissing));
        EXPECT_FALSE(fMissing);
        EXPECT_EQ(t.nDoSScore, 0);
    }
    EXPECT_EQ(dataDir.ReadLog(nLogFrom), "");
    EXPECT_EQ(PoolIds(), std::vector<uint256>{tx.GetHash()});

    // A child of the pooled transaction finds its parent in the pool.
    const CTransaction child = Spend(tx, 0);
    EXPECT_TRUE(Accept(child));
    EXPECT_EQ(txMemPool.size(), 2u);
}

TEST_F(MemPoolTest, RefusalsSetTheFlagOrTheScoreAsTheCaseIs) {
    struct Case {
        const char* name;
        CTransaction tx;
        bool fMissing;
        const char* text; // nullptr: no accept line
        int32_t nScore;
    };
    CTransaction orphanParent = Spend(cbFund, 1);
    // Confirmed by a block, so held in the index.
    const CTransaction confirmed = Spend(cbFund, 0);
    Extend(pindexChainTip, {confirmed});
    walletCalls.clear();
    const Case cases[] = {
        {"missing parent", Spend(orphanParent, 0), true, nullptr, 0},
        {"coinbase alone", Coinbase(50, 0, 1, COIN_UNITS), false, "CTxMemPool::accept() : coinbase as individual tx",
         100},
        {"fee below relay minimum", Spend(cbFund, 1, 9999), false, "CTxMemPool::accept() : not enough fees ", 0},
        {"already indexed", confirmed, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t nLogFrom = dataDir.ReadLog().size();
        bool fMissing = !c.fMissing;
        EXPECT_FALSE(Accept(c.tx, &fMissing));
        EXPECT_EQ(fMissing, c.fMissing);
        const std::string log = dataDir.ReadLog(nLogFrom);
        if (c.text != nullptr)
            EXPECT_NE(log.find(c.text), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("CTxMemPool::accept()"), std::string::npos) << log;
        EXPECT_EQ(c.tx.nDoSScore, c.nScore);
    }
    EXPECT_EQ(txMemPool.size(), 0u);
    EXPECT_TRUE(walletCalls.empty()) << "wallets hear only of pooled transactions";
}

TEST_F(MemPoolTest, RemovalPlainAndRecursive) {
    LOCK(cs_main);
    const CTransaction parent = Spend(cbFund, 0);
    const CTransaction child = Spend(parent, 0);
    const CTransaction grandchild = Spend(child, 0);
    const CTransaction other = Spend(cbFund, 1);
    for (const bool fRecursive : {false, true}) {
        SCOPED_TRACE(fRecursive ? "recursive" : "plain");
        txMemPool.clear();
        for (const CTransaction& t : {parent, child, grandchild, other})
            ASSERT_TRUE(Accept(t));
        EXPECT_TRUE(txMemPool.removeTx(parent, fRecursive));
        EXPECT_FALSE(txMemPool.exists(parent.GetHash()));
        EXPECT_EQ(txMemPool.exists(child.GetHash()), !fRecursive);
        EXPECT_EQ(txMemPool.exists(grandchild.GetHash()), !fRecursive);
        EXPECT_TRUE(txMemPool.exists(other.GetHash()));
        // The spender map lost exactly the removed transactions' inputs.
        EXPECT_EQ(txMemPool.mapSpenders.count(parent.vin[0].prevout), 0u);
        EXPECT_EQ(txMemPool.mapSpenders.size(), fRecursive ? 1u : 3u);
        // Removing what is not pooled is no error.
        EXPECT_TRUE(txMemPool.removeTx(parent, fRecursive));
    }
}

TEST_F(MemPoolTest, EvictConflictsKeepsTheTransactionItselfAndDropsRivalTrees) {
    LOCK(cs_main);
    const CTransaction pooled = Spend(cbFund, 0);
    const CTransaction pooledChild = Spend(pooled, 0);
    const CTransaction keep = Spend(cbFund, 1);
    for (const CTransaction& t : {pooled, pooledChild, keep})
        ASSERT_TRUE(Accept(t));

    EXPECT_TRUE(txMemPool.evictConflicts(pooled));
    EXPECT_EQ(txMemPool.size(), 3u);

    const CTransaction rival = Spend(cbFund, 0, TEST_FEE * 2);
    EXPECT_TRUE(txMemPool.evictConflicts(rival));
    EXPECT_EQ(PoolIds(), std::vector<uint256>{keep.GetHash()});
}

TEST_F(MemPoolTest, FindTxCopiesOrLeavesTheOutputAlone) {
    const CTransaction tx = Spend(cbFund, 0);
    ASSERT_TRUE(Accept(tx));
    CTransaction out = Spend(cbFund, 1);
    const uint256 hashBefore = out.GetHash();
    EXPECT_FALSE(txMemPool.findTx(uint256(12345), out));
    EXPECT_EQ(out.GetHash(), hashBefore);
    EXPECT_TRUE(txMemPool.findTx(tx.GetHash(), out));
    EXPECT_EQ(out.GetHash(), tx.GetHash());
}

TEST_F(MemPoolTest, WalletTransactionComesBackWithItsParents) {
    LOCK(cs_main);
    const CTransaction parent = Spend(cbFund, 0);
    const CTransaction child = Spend(parent, 0);
    CTxDB txdb("r");
    // The funding coinbase is carried too and skipped.
    EXPECT_TRUE(AddWithParentsToMempool(txdb, {cbFund, parent}, child));
    EXPECT_TRUE(txMemPool.exists(parent.GetHash()));
    EXPECT_TRUE(txMemPool.exists(child.GetHash()));
    // Again: parent already pooled and skipped, the child refused silently.
    EXPECT_FALSE(AddWithParentsToMempool(txdb, {parent}, child));
    EXPECT_EQ(txMemPool.size(), 2u);
}

} // namespace

// The pool's reason for a refusal, from the tip where the funding coinbase is one block short of the pool's
// maturity to the next: the first error its checks logged, or what stood in the way of a silent refusal.
TEST_F(MemPoolReasonTest, ARefusalSaysWhyAndTheLogKeepsItsLines) {
    const CTransaction pay = Spend(cbFund, 0);
    const CTransaction rival = Spend(cbFund, 0, TEST_FEE * 2);
    const CTransaction orphan = Spend(Spend(cbFund, 1), 0);
    std::string strReason = "stale";
    const size_t nLogFrom = dataDir.ReadLog().size();
    EXPECT_FALSE(Offer(pay, strReason));
    EXPECT_EQ(strReason, "ConnectInputs() : tried to spend coinbase at depth 9");
    // The log has the lines of the refusal as before, the wrapping one included.
    EXPECT_NE(dataDir.ReadLog(nLogFrom).find("ERROR: ConnectInputs() : tried to spend coinbase at depth 9\n"
                                             "ERROR: CTxMemPool::accept() : ConnectInputs failed "),
              std::string::npos);

    ExtendTo(11);
    EXPECT_TRUE(Offer(pay, strReason));
    EXPECT_EQ(strReason, "");
    const struct {
        const char* name;
        const CTransaction& tx;
        std::string strReason;
    } cases[] = {
        {"again", pay, "the transaction is already in the memory pool"},
        {"rival", rival,
         "input " + cbFund.GetHash().ToHex() + ":0 is already spent by " + pay.GetHash().ToHex() +
             " in the memory pool"},
        {"orphan", orphan,
         "FetchInputs() : " + HexPrefix(orphan.GetHash()) + " mempool Tx prev not found " +
             HexPrefix(orphan.vin[0].prevout.hash)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Offer(c.tx, strReason));
        EXPECT_EQ(strReason, c.strReason);
    }
}

/*
 * Drives the switch of the best chain with blocks built on a small test chain, then compares the
 * views that have to agree: the in-memory tip, the best hash in the database, the transaction
 * index, the pool and the wallet calls. The fixture mines to height 11, so each test starts at a
 * shared fork point with one spendable funding coinbase. Blocks are built first, then indexed
 * under a parent, and then offered or handed to SetBestChain. Expectations on walletCalls cover
 * order as well as content, so the list is cleared just before the step under test.
 */
#include "chain/bestchain.h"

#include "chain/catchingup.h"
#include "chain/connect.h"
#include "testutil/testchain.h"
#include "util/options.h"
#include "util/threads.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class BestChainTest : public TestChain {
protected:
    // The coinbase of height 1 is spendable from height 11 on the test network.
    CTransaction cbFund;
    // Tip at height 11 once set-up is done; competing branches start here, and a refused block
    // must leave it as the tip.
    CBlockIndexEntry* pindexFork = nullptr;

    void SetUp() override {
        TestChain::SetUp();
        ExtendTo(11);
        cbFund = FundingCoinbase();
        pindexFork = pindexChainTip;
        // Extending to height 11 may already have recorded wallet calls, and the tests compare the
        // whole list.
        walletCalls.clear();
    }

    // Reads through a database handle of its own, so it reports what was stored and not the
    // hashBestChain global. A helper that returns a value cannot use the ASSERT macros, hence
    // EXPECT here.
    uint256 StoredBestChain() {
        CTxDB txdb("r");
        uint256 hash;
        EXPECT_TRUE(txdb.ReadBestChainHash(hash));
        return hash;
    }
    std::vector<uint256> PoolIds() {
        std::vector<uint256> v;
        txMemPool.listHashes(v);
        return v;
    }
    // Together with InBlock this builds the exact text of a recorded wallet call; the ending tells
    // a notice for a pool entry from one for a block.
    static std::string Pool(const CTransaction& tx) {
        return "w AddTxIfRelevant " + tx.GetHash().ToHex() + " pool update";
    }
    static std::string InBlock(const CTransaction& tx) {
        return "w AddTxIfRelevant " + tx.GetHash().ToHex() + " block update";
    }
};

TEST_F(BestChainTest, ExtendingTheTipConnectsRemovesFromPoolAndEvictsConflicts) {
    const CTransaction t1 = Spend(cbFund, 0);
    // Pooled first, then confirmed by the next block.
    ASSERT_TRUE(Accept(t1));
    // A pooled spend of the other output, and a child of it; the block spends that output differently.
    const CTransaction pooledRival = Spend(cbFund, 1, TEST_FEE * 2);
    // Spends output 1 while t1 spends output 0, so the two can share the pool.
    ASSERT_TRUE(Accept(pooledRival));
    const CTransaction pooledChild = Spend(pooledRival, 0);
    ASSERT_TRUE(Accept(pooledChild));
    // Never offered to the pool, where pooledRival already spends the same output; it arrives in
    // the block alone.
    const CTransaction blockRival = Spend(cbFund, 1, TEST_FEE * 3);
    // The three Accept calls are dropped here, so the expected list below holds just what
    // connecting the block causes.
    walletCalls.clear();

    const CBlock block = MakeBlock(pindexChainTip, {t1, blockRival});
    CBlockIndexEntry* pindex = Index(block, pindexChainTip);
    ASSERT_TRUE(Offer(block, pindex));

    EXPECT_EQ(pindexChainTip, pindex);
    EXPECT_EQ(hashBestChain, block.GetHash());
    EXPECT_EQ(nBestHeight, 12);
    EXPECT_EQ(StoredBestChain(), block.GetHash());
    EXPECT_EQ(pindexFork->pnextBest, pindex);
    EXPECT_TRUE(Indexed(t1) && Indexed(blockRival));
    EXPECT_TRUE(PoolIds().empty()) << "confirmed and conflicting transactions leave the pool";
    // Transactions are announced in block order with the coinbase first, and the locator is stored
    // last. The evicted pooledRival and pooledChild produce no wallet call.
    const std::vector<std::string> expected = {InBlock(block.vtx[0]), InBlock(t1), InBlock(blockRival),
                                               "w StoreBestBlockLocator"};
    EXPECT_EQ(walletCalls, expected);
    // Mint: the coinbase's empty output creates nothing, the fees went nowhere.
    EXPECT_EQ(pindex->nMinted, 0);
}

TEST_F(BestChainTest, RefusedBlocksLeaveTheChainWithTheirTextsAndScores) {
    struct Case {
        const char* name;
        std::vector<CTransaction> vtx;
        const char* text;
        // The coinbase takes index 0, so the listed transactions start at 1: in the double spend,
        // a is 1 and aAgain, the one refused, is 2.
        int nScoreTx; // index in the block of the transaction that carries the score
        int32_t nScore;
    };
    const CTransaction a = Spend(cbFund, 0);
    const CTransaction aAgain = Spend(cbFund, 0, TEST_FEE + 1);
    // With eight decimals the fee of 9999 units prints as 0.00009999, one unit short of the
    // required 0.0001, which is 10000 units.
    const CTransaction shortFee = Spend(cbFund, 1, 9999);
    const Case cases[] = {
        {"double spend", {a, aAgain}, "ConnectInputs() : ", 2, 0},
        {"fee shortfall", {shortFee}, "not paying required fee=0.0001, paid=0.00009999", 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Remembers the log length so that a text logged for an earlier case cannot satisfy this
        // one.
        const size_t nLogFrom = dataDir.ReadLog().size();
        const CBlock block = MakeBlock(pindexChainTip, c.vtx);
        CBlockIndexEntry* pindex = Index(block, pindexChainTip);
        EXPECT_FALSE(Offer(block, pindex));
        const std::string log = dataDir.ReadLog(nLogFrom);
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
        // A double spend scores nothing, while the short fee scores 100. The score is read from
        // the offered block itself, so it has to be set on that object.
        EXPECT_EQ(block.vtx[c.nScoreTx].nDoSScore, c.nScore);
        EXPECT_EQ(pindexChainTip, pindexFork);
        EXPECT_EQ(StoredBestChain(), pindexFork->BlockHash());
        // Each case builds on the same parent because the tip never moved, and the refused block's
        // trust is what gets recorded.
        EXPECT_EQ(nHighestInvalidTrust, pindex->nTrustSum);
        // In the double spend the first transaction is valid by itself, yet it must not be indexed
        // when a later one sinks the block.
        EXPECT_FALSE(Indexed(c.vtx[0]));
        EXPECT_EQ(pindexFork->pnextBest, nullptr);
        EXPECT_TRUE(walletCalls.empty());
    }
    // The double spend names the position of the first spend.
    EXPECT_NE(dataDir.ReadLog().find(" prev tx already used at (nFile=1, "), std::string::npos);
}

TEST_F(BestChainTest, ReorganisationToAHeavierBranchMovesTipIndexPoolAndWallets) {
    // Held to the end of the test, which calls SetBestChain directly and then inspects the chain
    // state.
    LOCK(cs_main);
    // Old branch: a12 confirms t1; the pool holds a spend of the other funding output.
    const CTransaction t1 = Spend(cbFund, 0);
    CBlockIndexEntry* a12 = Extend(pindexFork, {t1}, 1);
    const CTransaction pooled = Spend(cbFund, 1);
    ASSERT_TRUE(Accept(pooled));
    // New branch: b12 spends that output differently; b13 outweighs the tip, b14 is reconnected on its own.
    const CTransaction rival = Spend(cbFund, 1, TEST_FEE * 2);
    // The new branch leaves output 0 unspent, which is why t1 is still valid there and can return
    // to the pool.
    const CBlock b12 = MakeBlock(pindexFork, {rival}, 2);
    CBlockIndexEntry* pb12 = Index(b12, pindexFork);
    const CBlock b13 = MakeBlock(pb12, {}, 2);
    CBlockIndexEntry* pb13 = Index(b13, pb12);
    const CBlock b14 = MakeBlock(pb13, {}, 2);
    CBlockIndexEntry* pb14 = Index(b14, pb13);
    walletCalls.clear();
    const size_t nLogFrom = dataDir.ReadLog().size();

    CTxDB txdb("r+");
    ASSERT_TRUE(SetBestChain(b14, txdb, pb14));

    EXPECT_EQ(pindexChainTip, pb14);
    EXPECT_EQ(nBestHeight, 14);
    EXPECT_EQ(nTipChainTrust, pb14->nTrustSum);
    EXPECT_EQ(StoredBestChain(), b14.GetHash());
    EXPECT_EQ(pindexFork->pnextBest, pb12);
    EXPECT_EQ(pb12->pnextBest, pb13);
    EXPECT_EQ(pb13->pnextBest, pb14);
    EXPECT_EQ(a12->pnextBest, nullptr);
    EXPECT_FALSE(a12->IsOnBestChain());
    EXPECT_FALSE(Indexed(t1)) << "the disconnected block's transaction left the index";
    EXPECT_TRUE(Indexed(rival));
    // t1 came back into the pool; the pooled spend that conflicts with b12 was evicted.
    EXPECT_EQ(PoolIds(), std::vector<uint256>{t1.GetHash()});
    // The order shows the steps: b12 and b13 are connected as one batch, t1 then goes back to the
    // pool, and after that b14 is connected. The locator is stored once, at the end, not once for
    // each block.
    const std::vector<std::string> expected = {InBlock(b12.vtx[0]), InBlock(rival),
                                               InBlock(b13.vtx[0]), Pool(t1),
                                               InBlock(b14.vtx[0]), "w StoreBestBlockLocator"};
    EXPECT_EQ(walletCalls, expected);
    const std::string log = dataDir.ReadLog(nLogFrom);
    // Three new blocks split into one postponed (b14) and two connected by the reorganisation
    // itself (b12 and b13).
    EXPECT_NE(log.find("Postponing 1 reconnects\n"), std::string::npos);
    EXPECT_NE(log.find("REORGANIZE: Disconnect 1 blocks; "), std::string::npos);
    EXPECT_NE(log.find("REORGANIZE: Connect 2 blocks; "), std::string::npos);
    EXPECT_NE(log.find("REORGANIZE: done\n"), std::string::npos);
}

TEST_F(BestChainTest, FailureInTheThirdNewBlockLeavesEverythingAsItWas) {
    LOCK(cs_main);
    const CTransaction t1 = Spend(cbFund, 0);
    CBlockIndexEntry* a12 = Extend(pindexFork, {t1}, 1);
    CBlockIndexEntry* a13 = Extend(a12, {}, 1);
    const CTransaction pooled = Spend(cbFund, 1);
    ASSERT_TRUE(Accept(pooled));
    // b12 and b13 are sound; b14 pays a fee short of the minimum.
    const CTransaction good = Spend(cbFund, 0, TEST_FEE * 2);
    const CBlock b12 = MakeBlock(pindexFork, {good}, 2);
    CBlockIndexEntry* pb12 = Index(b12, pindexFork);
    const CBlock b13 = MakeBlock(pb12, {}, 2);
    CBlockIndexEntry* pb13 = Index(b13, pb12);
    const CBlock b14 = MakeBlock(pb13, {Spend(cbFund, 1, 9999)}, 2);
    CBlockIndexEntry* pb14 = Index(b14, pb13);
    walletCalls.clear();
    const uint256 hashT1 = t1.GetHash();
    // Both t1 and the new transaction named good spend cbFund, so its index record would show an
    // undo or a connect that was left behind.
    CTxIndexEntry recordBefore;
    {
        CTxDB txdb("r");
        ASSERT_TRUE(txdb.ReadTxIndex(cbFund.GetHash(), recordBefore));
    }

    {
        // The inner scope destroys the writing handle before the stored state is read back.
        CTxDB txdb("r+");
        EXPECT_FALSE(SetBestChain(b14, txdb, pb14));
    }

    // The old tip has to survive even though b12 and b13 could be connected: a failure in b14
    // discards the whole switch, not just the last block.
    EXPECT_EQ(pindexChainTip, a13);
    EXPECT_EQ(hashBestChain, a13->BlockHash());
    EXPECT_EQ(nBestHeight, 13);
    EXPECT_EQ(StoredBestChain(), a13->BlockHash());
    EXPECT_EQ(pindexFork->pnextBest, a12);
    EXPECT_EQ(a12->pnextBest, a13);
    EXPECT_EQ(pb12->pnextBest, nullptr);
    EXPECT_TRUE(Indexed(t1));
    EXPECT_FALSE(Indexed(good));
    CTxIndexEntry recordAfter;
    {
        CTxDB txdb("r");
        ASSERT_TRUE(txdb.ReadTxIndex(cbFund.GetHash(), recordAfter));
        CTransaction txRead;
        // Checks that the index entry of t1 still leads to a readable transaction, beyond the
        // entry merely existing.
        EXPECT_TRUE(txdb.ReadTxById(hashT1, txRead));
    }
    EXPECT_EQ(recordAfter, recordBefore);
    EXPECT_EQ(PoolIds(), std::vector<uint256>{pooled.GetHash()});
    EXPECT_TRUE(walletCalls.empty()) << "no notice of a batch that was discarded";
    // This mark does change despite the failure, and the stored copy below must match it, so it
    // has to be written apart from the discarded batch.
    EXPECT_EQ(nHighestInvalidTrust, pb14->nTrustSum);
    CBigNum bnStored;
    {
        CTxDB txdb("r");
        ASSERT_TRUE(txdb.ReadBestInvalidChainTrust(bnStored));
    }
    EXPECT_EQ(bnStored.ToUint256(), pb14->nTrustSum);
}

// The launcher stands in for the detached thread: it keeps the command instead of running it.
std::vector<std::string> launchedCommands;
bool RecordingLauncher(void (*)(void*), void* parg, std::string&) {
    // The launcher takes ownership of the heap string: it copies the text first and then deletes
    // it. Returning true reports the thread as started.
    auto* pstr = static_cast<std::string*>(parg);
    launchedCommands.push_back(*pstr);
    delete pstr;
    return true;
}

TEST_F(BestChainTest, BlockNotifyRunsOncePerNewTipAndNeverWhileCatchingUp) {
    mapOptions["-blocknotify"] = "echo %s > f; touch %s.done";
    launchedCommands.clear();
    // The launcher is process-wide state, so the previous one is kept and put back after the last
    // block.
    const ThreadLauncher previous = SetThreadLauncher(RecordingLauncher);
    CBlockIndexEntry* p12 = Extend(pindexChainTip);
    // Eight hours later p12 is an old tip that has only just arrived: the node counts as catching up.
    SetMockTime(CHAIN_TEST_TIME + CATCHING_UP_TIP_AGE_SECONDS + 60);
    ASSERT_TRUE(IsCatchingUp());
    // This block still becomes part of the chain, but it must add neither a command nor a locator
    // to those caused by p12.
    Extend(p12);
    SetThreadLauncher(previous);

    const std::string hex = p12->BlockHash().ToHex();
    ASSERT_EQ(launchedCommands.size(), 1u);
    EXPECT_EQ(launchedCommands[0], "echo " + hex + " > f; touch " + hex + ".done");
    // While catching up no wallet locator is stored either.
    EXPECT_EQ(std::count(walletCalls.begin(), walletCalls.end(), "w StoreBestBlockLocator"), 1);
}

TEST(BlockNotifyCommandTest, SubstitutesOnlyThePlaceholder) {
    const uint256 hash = ~uint256(0) >> 8;
    const std::string hex = hash.ToHex();
    EXPECT_EQ(BlockNotifyCommand("run", hash), "run");
    EXPECT_EQ(BlockNotifyCommand("%s", hash), hex);
    EXPECT_EQ(BlockNotifyCommand("a %s b %s", hash), "a " + hex + " b " + hex);
    // There is no escape for a percent sign: in "%%s" the first one stays and the remaining "%s"
    // is replaced, while "%d" is left alone.
    EXPECT_EQ(BlockNotifyCommand("%%s %d", hash), "%" + hex + " %d");
}

} // namespace

#include "testutil/chainfixtures.h"

#include "chain/chainstate.h"
#include "chain/chaintx.h"
#include "chain/mempool.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "crypto/hash.h"
#include "testutil/besttip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

uint256 HashPair(const uint256& a, const uint256& b) {
    unsigned char pair[64];
    std::memcpy(pair, a.begin(), 32);
    std::memcpy(pair + 32, b.begin(), 32);
    return DoubleSha256(std::span<const unsigned char>(pair, sizeof(pair)));
}

// A block of nTx distinct payments with its merkle root; not indexed.
CBlock MakeLooseBlock(size_t nTx, uint64_t nSeed = 500) {
    CBlock block;
    for (size_t i = 0; i < nTx; i++)
        block.vtx.push_back(MakeSpendTx(nSeed * 1000 + i));
    block.hashMerkleRoot = block.MakeMerkleTree();
    block.vMerkleTree.clear(); // the branch code must build the tree itself
    return block;
}

// A best chain of stake blocks written to block file 1, each with its transactions in the index, plus optional
// side blocks. Entries live in a deque (stable addresses); the chain globals are put back afterwards.
class ChainTxTest : public ChainTest {
protected:
    std::deque<CBlockIndexEntry> entries;
    std::vector<CBlock> blocks; // blocks[h] is the best-chain block at height h

    void SetUp() override {
        ChainTest::SetUp();
        ResetChain();
        CTxDB txdb("cr+"); // creates the shared index for the handles below
    }
    void TearDown() override {
        ResetChain();
        ChainTest::TearDown();
    }
    static void ResetChain() {
        LOCK(cs_main);
        mapBlockIndex.clear();
        ForgetBestTip();
        txMemPool.clear();
    }

    // Stores the block, indexes its transactions and adds an entry below pprev (null: a genesis entry).
    CBlockIndexEntry* AddBlock(const CBlock& block, CBlockIndexEntry* pprev) {
        uint32_t nFile = 0, nBlockPos = 0;
        EXPECT_TRUE(block.WriteToDisk(nFile, nBlockPos));
        CTxDB txdb("r+");
        uint32_t nTxPos = nBlockPos + static_cast<uint32_t>(BLOCK_HEADER_SIZE + CompactSizeLength(block.vtx.size()));
        for (const CTransaction& tx : block.vtx) {
            EXPECT_TRUE(txdb.AddTxIndexEntry(tx, CDiskTxPos(nFile, nBlockPos, nTxPos)));
            nTxPos += static_cast<uint32_t>(TxSerializedSize(tx));
        }
        CBlockIndexEntry& entry = entries.emplace_back();
        entry.pprev = pprev;
        entry.nFile = nFile;
        entry.nBlockPos = nBlockPos;
        entry.nBlockHeight = pprev != nullptr ? pprev->nBlockHeight + 1 : 0;
        entry.hashMerkleRoot = block.hashMerkleRoot;
        entry.nTime = block.nTime;
        entry.nBits = block.nBits;
        entry.nNonce = block.nNonce;
        entry.nVersion = block.nVersion;
        entry.phashKey = &mapBlockIndex.emplace(block.GetHash(), &entry).first->first;
        return &entry;
    }

    // A best chain of nBlocks; block h holds a coinbase, a coinstake and h % 4 payments.
    void BuildChain(int nBlocks) {
        LOCK(cs_main);
        CBlockIndexEntry* pprev = nullptr;
        for (int h = 0; h < nBlocks; h++) {
            CBlock block = MakeStakeBlock(h % 4, static_cast<uint32_t>(h + 1));
            block.hashPrevBlock = pprev != nullptr ? pprev->BlockHash() : uint256();
            block.nTime += h;
            pprev = AddBlock(block, pprev);
            blocks.push_back(block);
        }
        LinkBestChain(pprev);
    }

    // A block beside the best chain, on top of height nParent.
    CBlock AddSideBlock(int nParent) {
        LOCK(cs_main);
        CBlock block = MakeStakeBlock(2, 90000);
        block.hashPrevBlock = blocks[nParent].GetHash();
        AddBlock(block, mapBlockIndex.at(block.hashPrevBlock));
        return block;
    }

    static void Pool(const CTransaction& tx) {
        LOCK(txMemPool.cs);
        txMemPool.insertValidated(tx.GetHash(), tx);
    }
};

TEST_F(ChainTxTest, BranchesOfSmallAndOddBlocksLeadToTheRoot) {
    LOCK(cs_main);
    for (size_t nTx : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u}) {
        const CBlock block = MakeLooseBlock(nTx);
        size_t nLevels = 0;
        for (size_t n = nTx; n > 1; n = (n + 1) / 2)
            nLevels++;
        for (size_t i = 0; i < nTx; i++) {
            SCOPED_TRACE(testing::Message() << nTx << " transactions, index " << i);
            CChainTx ctx(block.vtx[i]);
            EXPECT_EQ(ctx.SetMerkleBranch(&block), 0); // the block is not indexed
            EXPECT_EQ(ctx.hashBlock, block.GetHash());
            EXPECT_EQ(ctx.nIndex, static_cast<int32_t>(i));
            EXPECT_EQ(ctx.vMerkleBranch.size(), nLevels);
            EXPECT_EQ(MerkleRootFromBranch(block.vtx[i].GetHash(), ctx.vMerkleBranch, ctx.nIndex),
                      block.hashMerkleRoot);
            EXPECT_FALSE(ctx.fMerkleVerified);
        }
    }
}

TEST_F(ChainTxTest, BranchShapesOfOneAndThreeTransactions) {
    LOCK(cs_main);
    const CBlock one = MakeLooseBlock(1);
    CChainTx ctxOne(one.vtx[0]);
    ctxOne.SetMerkleBranch(&one);
    EXPECT_TRUE(ctxOne.vMerkleBranch.empty());
    EXPECT_EQ(one.hashMerkleRoot, one.vtx[0].GetHash());

    // The odd level pairs transaction 2 with itself.
    const CBlock three = MakeLooseBlock(3);
    const uint256 id0 = three.vtx[0].GetHash(), id1 = three.vtx[1].GetHash(), id2 = three.vtx[2].GetHash();
    ASSERT_EQ(three.hashMerkleRoot, HashPair(HashPair(id0, id1), HashPair(id2, id2)));
    CChainTx ctx2(three.vtx[2]);
    ctx2.SetMerkleBranch(&three);
    EXPECT_EQ(ctx2.vMerkleBranch, (std::vector<uint256>{id2, HashPair(id0, id1)}));
    CChainTx ctx1(three.vtx[1]);
    ctx1.SetMerkleBranch(&three);
    EXPECT_EQ(ctx1.vMerkleBranch, (std::vector<uint256>{id0, HashPair(id2, id2)}));
}

TEST_F(ChainTxTest, TransactionMissingFromTheBlockKeepsOnlyTheBlockHash) {
    LOCK(cs_main);
    const CBlock block = MakeLooseBlock(3);
    const CBlock other = MakeLooseBlock(2, 7);
    CChainTx ctx(block.vtx[1]);
    ctx.SetMerkleBranch(&block);
    ASSERT_FALSE(ctx.vMerkleBranch.empty());

    // A transaction equal in every field but its score is found: the score is no part of the transaction.
    CChainTx scored(block.vtx[2]);
    scored.nDoSScore = 5;
    scored.SetMerkleBranch(&block);
    EXPECT_EQ(scored.nIndex, 2);

    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_EQ(ctx.SetMerkleBranch(&other), 0);
    EXPECT_EQ(ctx.hashBlock, other.GetHash());
    EXPECT_TRUE(ctx.vMerkleBranch.empty());
    EXPECT_EQ(ctx.nIndex, -1);
    EXPECT_EQ(dataDir.ReadLog(nLogStart), "ERROR: SetMerkleBranch() : couldn't find tx in block\n");
}

TEST_F(ChainTxTest, DepthCountsFromTheTip) {
    BuildChain(30);
    LOCK(cs_main);
    const struct {
        int nHeight;
        size_t nTx;
        int nDepth;
    } cases[] = {{29, 0, 1}, {29, 2, 1}, {28, 1, 2}, {15, 4, 15}, {0, 0, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.nHeight << ", tx " << c.nTx);
        const CBlock& block = blocks[c.nHeight];
        ASSERT_LT(c.nTx, block.vtx.size());
        CChainTx ctx(block.vtx[c.nTx]);
        EXPECT_EQ(ctx.SetMerkleBranch(&block), c.nDepth);
        CBlockIndexEntry* pindex = nullptr;
        EXPECT_EQ(ctx.MerkleDepth(pindex), c.nDepth);
        EXPECT_EQ(pindex, mapBlockIndex.at(block.GetHash()));
        EXPECT_TRUE(ctx.fMerkleVerified);
        EXPECT_EQ(ctx.ConfirmationDepth(), c.nDepth);

        // Found through the transaction index instead of a given block: the same branch and depth.
        CChainTx fromIndex(block.vtx[c.nTx]);
        EXPECT_EQ(fromIndex.SetMerkleBranch(), c.nDepth);
        EXPECT_EQ(fromIndex.hashBlock, ctx.hashBlock);
        EXPECT_EQ(fromIndex.vMerkleBranch, ctx.vMerkleBranch);
        EXPECT_EQ(fromIndex.nIndex, ctx.nIndex);

        CTxDB txdb("r");
        CTxIndexEntry txindex;
        ASSERT_TRUE(txdb.ReadTxIndex(block.vtx[c.nTx].GetHash(), txindex));
        EXPECT_EQ(txindex.ChainDepth(), c.nDepth);
    }
}

TEST_F(ChainTxTest, UnknownSideAndNullBlocksGiveNoDepth) {
    BuildChain(6);
    const CBlock side = AddSideBlock(3);
    LOCK(cs_main);
    const CTransaction& txSide = side.vtx[2];

    CChainTx ctx(txSide);
    EXPECT_EQ(ctx.SetMerkleBranch(&side), 0);
    EXPECT_EQ(ctx.nIndex, 2); // recorded all the same
    EXPECT_EQ(ctx.MerkleDepth(), 0);
    EXPECT_EQ(ctx.ConfirmationDepth(), -1);
    Pool(txSide);
    EXPECT_EQ(ctx.ConfirmationDepth(), 0);
    txMemPool.clear();

    CTxDB txdb("r");
    CTxIndexEntry txindex;
    ASSERT_TRUE(txdb.ReadTxIndex(txSide.GetHash(), txindex));
    EXPECT_EQ(txindex.ChainDepth(), 0);
    CTxIndexEntry badPos(CDiskTxPos(1, 3, 3), 1); // no block header there
    EXPECT_EQ(badPos.ChainDepth(), 0);
    CTxIndexEntry missingFile(CDiskTxPos(7, 0, 0), 1);
    EXPECT_EQ(missingFile.ChainDepth(), 0);

    // The best-chain block that the side block would have replaced: deep on the best chain, then gone when the
    // best chain moves over to the side block.
    CChainTx ctxBest(blocks[4].vtx[1]);
    EXPECT_EQ(ctxBest.SetMerkleBranch(&blocks[4]), 2);
    CBlockIndexEntry* pindexSide = mapBlockIndex.at(side.GetHash());
    mapBlockIndex.at(blocks[4].GetHash())->pnextBest = nullptr;
    mapBlockIndex.at(blocks[3].GetHash())->pnextBest = pindexSide;
    pindexChainTip = pindexSide;
    nBestHeight = pindexSide->nBlockHeight;
    EXPECT_EQ(ctxBest.MerkleDepth(), 0);
    EXPECT_EQ(ctxBest.ConfirmationDepth(), -1);
    EXPECT_EQ(ctx.MerkleDepth(), 1);
    EXPECT_EQ(txindex.ChainDepth(), 1);

    // An unknown block hash, and a hash the index holds without an entry.
    CChainTx unknown(txSide);
    unknown.hashBlock = uint256(0xabcdef);
    unknown.nIndex = 2;
    unknown.vMerkleBranch = ctx.vMerkleBranch;
    EXPECT_EQ(unknown.MerkleDepth(), 0);
    mapBlockIndex.emplace(unknown.hashBlock, nullptr);
    EXPECT_EQ(unknown.MerkleDepth(), 0);
    mapBlockIndex.erase(unknown.hashBlock);
    EXPECT_EQ(unknown.SetMerkleBranch(), 1); // found through the index
}

TEST_F(ChainTxTest, UnconfirmedTransactionIsInThePoolOrNowhere) {
    BuildChain(3);
    LOCK(cs_main);
    const CTransaction tx = MakeSpendTx(4242);
    const struct {
        uint256 hashBlock;
        int32_t nIndex;
    } cases[] = {{uint256(), -1}, {uint256(), 0}, {blocks[2].GetHash(), -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nIndex);
        CChainTx ctx(tx);
        ctx.hashBlock = c.hashBlock;
        ctx.nIndex = c.nIndex;
        CBlockIndexEntry* pindex = nullptr;
        EXPECT_EQ(ctx.MerkleDepth(pindex), 0);
        EXPECT_EQ(pindex, nullptr);
        EXPECT_EQ(ctx.ConfirmationDepth(), -1);
        Pool(tx);
        EXPECT_EQ(ctx.ConfirmationDepth(), 0);
        txMemPool.clear();
    }
    // A transaction that no index holds has no block to record.
    CChainTx loose(tx);
    EXPECT_EQ(loose.SetMerkleBranch(), 0);
    EXPECT_EQ(loose.hashBlock, uint256());
    EXPECT_EQ(loose.nIndex, -1);
}

TEST_F(ChainTxTest, VerifiedFlagIsSetOnceAndSkipsLaterChecks) {
    BuildChain(5);
    LOCK(cs_main);
    CChainTx ctx(blocks[3].vtx[2]);
    ASSERT_EQ(ctx.SetMerkleBranch(&blocks[3]), 2);
    ASSERT_EQ(ctx.vMerkleBranch.size(), 3u); // five transactions

    const uint256 hashGood = ctx.vMerkleBranch[1];
    ctx.vMerkleBranch[1] = uint256(1);
    EXPECT_EQ(ctx.MerkleDepth(), 0);
    EXPECT_FALSE(ctx.fMerkleVerified);
    EXPECT_EQ(ctx.ConfirmationDepth(), -1);

    ctx.vMerkleBranch[1] = hashGood;
    EXPECT_EQ(ctx.MerkleDepth(), 2);
    EXPECT_TRUE(ctx.fMerkleVerified);
    // A branch changed afterwards is no longer looked at, and copies share the verdict.
    ctx.vMerkleBranch[0] = uint256(2);
    EXPECT_EQ(ctx.MerkleDepth(), 2);
    const CChainTx copy = ctx;
    EXPECT_TRUE(copy.fMerkleVerified);
    EXPECT_EQ(copy.MerkleDepth(), 2);
    CChainTx assigned;
    assigned = ctx;
    EXPECT_TRUE(assigned.fMerkleVerified);
    EXPECT_EQ(assigned.vMerkleBranch, ctx.vMerkleBranch);
}

TEST_F(ChainTxTest, SerializedFormFollowsTheTransaction) {
    BuildChain(4);
    LOCK(cs_main);
    CChainTx ctx(blocks[3].vtx[3]);
    ASSERT_EQ(ctx.SetMerkleBranch(&blocks[3]), 1);
    ASSERT_EQ(ctx.MerkleDepth(), 1);
    ASSERT_TRUE(ctx.fMerkleVerified);
    ASSERT_EQ(ctx.vMerkleBranch.size(), 3u); // five transactions

    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ctx.SerializeTo(ss);
    CDataStream ssTx(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ssTx << static_cast<const CTransaction&>(ctx);
    std::string strExpected = ssTx.UnreadBytes();
    strExpected.append(reinterpret_cast<const char*>(ctx.hashBlock.begin()), 32);
    strExpected += '\x03';
    for (const uint256& hash : ctx.vMerkleBranch)
        strExpected.append(reinterpret_cast<const char*>(hash.begin()), 32);
    strExpected += std::string("\x03\x00\x00\x00", 4);
    EXPECT_EQ(ss.UnreadBytes(), strExpected);

    // Reading brings every field back but the verdict, which is checked again on first use.
    CChainTx read;
    read.fMerkleVerified = true;
    ss >> read;
    EXPECT_EQ(read.GetHash(), ctx.GetHash());
    EXPECT_EQ(read.hashBlock, ctx.hashBlock);
    EXPECT_EQ(read.vMerkleBranch, ctx.vMerkleBranch);
    EXPECT_EQ(read.nIndex, 3);
    EXPECT_FALSE(read.fMerkleVerified);
    EXPECT_EQ(read.MerkleDepth(), 1);

    const CChainTx empty;
    EXPECT_EQ(empty.hashBlock, uint256());
    EXPECT_TRUE(empty.vMerkleBranch.empty());
    EXPECT_EQ(empty.nIndex, -1);
    EXPECT_FALSE(empty.fMerkleVerified);
}

TEST_F(ChainTxTest, GeneratedOutputsWaitForMaturity) {
    BuildChain(30);
    LOCK(cs_main);
    const struct {
        bool fTestNet;
        int nHeight; // of the block holding the transaction; -1: in no block
        size_t nTx;  // 0 coinbase, 1 coinstake, 2 payment
        bool fPooled;
        int nWait;
    } cases[] = {
        // The pool takes a spend once the coin lies nGeneratedMaturity blocks below the tip: depth 21 on the
        // main network (block 9 under the tip 29), 11 on the test network (block 19).
        {false, 25, 1, false, 16}, {false, 5, 1, false, 0},   {false, 9, 1, false, 0},  {false, 10, 1, false, 1},
        {false, 11, 1, false, 2},  {false, 29, 0, false, 20}, {false, 26, 2, false, 0}, {false, -1, 1, false, 22},
        {false, -1, 1, true, 21},  {false, -1, 2, false, 0},  {true, 25, 1, false, 6},  {true, 19, 0, false, 0},
        {true, 20, 0, false, 1},   {true, -1, 0, false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "testnet " << c.fTestNet << ", height " << c.nHeight << ", tx " << c.nTx);
        SelectChainParameters(c.fTestNet);
        const CBlock& block = blocks[c.nHeight >= 0 ? c.nHeight : 2];
        ASSERT_LT(c.nTx, block.vtx.size());
        CChainTx ctx(block.vtx[c.nTx]);
        if (c.nHeight >= 0) {
            ASSERT_EQ(ctx.SetMerkleBranch(&block), 30 - c.nHeight);
        }
        if (c.fPooled) Pool(ctx);
        EXPECT_EQ(ctx.BlocksUntilMature(), c.nWait);
        txMemPool.clear();
    }
}

TEST_F(ChainTxTest, LookupFindsPooledThenConfirmedTransactions) {
    LOCK(cs_main);
    BuildChain(5);
    const CTransaction& txConfirmed = blocks[2].vtx[2];
    const CTransaction txPooled = MakeSpendTx(777);
    Pool(txPooled);
    const uint256 hashSentinel(0x5e);

    CTransaction tx;
    uint256 hashBlock = hashSentinel;
    ASSERT_TRUE(LookupTransaction(txPooled.GetHash(), tx, hashBlock));
    EXPECT_EQ(tx.GetHash(), txPooled.GetHash());
    EXPECT_EQ(hashBlock, hashSentinel);

    ASSERT_TRUE(LookupTransaction(txConfirmed.GetHash(), tx, hashBlock));
    EXPECT_EQ(tx.GetHash(), txConfirmed.GetHash());
    EXPECT_EQ(hashBlock, blocks[2].GetHash());

    hashBlock = hashSentinel;
    EXPECT_FALSE(LookupTransaction(uint256(0x999), tx, hashBlock));
    EXPECT_EQ(hashBlock, hashSentinel);
}

} // namespace

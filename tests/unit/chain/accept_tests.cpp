/*
 * Runs blocks through ProcessBlock and AcceptBlock on a chain that holds only the genesis block,
 * and checks the index, the block files, the orphan store, the scores and what peers are asked or
 * told. Next and Stake build the blocks; Process moves the clock, hands a block over and keeps the
 * log of that call for the test to search. The index, the orphan maps and the stake sets are
 * shared by the whole process, so the fixture empties its part of them before and after each test.
 * The tests hold cs_main throughout while Process locks it again on the same thread, which needs a
 * recursive lock.
 */
#include "chain/accept.h"

#include "chain/catchingup.h"
#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/difficulty.h"
#include "chain/orphanblocks.h"
#include "chain/txdb.h"
#include "testutil/grindnonce.h"
#include "testutil/loggedtext.h"
#include "testutil/testchain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stands in for a network peer: requests and announcements are kept in call order instead of being
// sent, so a test can check both their content and their number.
class CAcceptPeer : public CChainPeer {
public:
    // The entry the inventory is asked from, and the hash to stop at.
    std::vector<std::pair<const CBlockIndexEntry*, uint256>> inventoryRequests;
    std::vector<uint256> blockRequests;
    std::vector<uint256> announced;
    // The sum over all calls, not the last score.
    int nMisbehaving = 0;

    void QueueMessage(const char*, const CDataStream&) override {}
    void RequestBlockInventory(const CBlockIndexEntry* pindexBegin, const uint256& hashStop) override {
        inventoryRequests.emplace_back(pindexBegin, hashStop);
    }
    void RequestBlock(const uint256& hashBlock) override { blockRequests.push_back(hashBlock); }
    void QueueBlockInventory(const uint256& hashBlock) override { announced.push_back(hashBlock); }
    void Misbehaving(int nHowMuch) override { nMisbehaving += nHowMuch; }
};

class CPeers : public CChainPeerList {
public:
    // Borrowed pointers: a test may list peers that live on its own stack.
    std::vector<CChainPeer*> peers;
    void ForEachPeer(const std::function<void(CChainPeer&)>& fn) override {
        for (CChainPeer* ppeer : peers)
            fn(*ppeer);
    }
};

class AcceptTest : public TestChain {
protected:
    CAcceptPeer peer;
    CPeers peerList;
    // Signs stake blocks; its public key goes into the coinstake output that Stake builds. It is
    // not the key that scriptPay pays.
    CKey stakeKey = FixtureKey(4);

    void SetUp() override {
        // Has to come first: it makes pindexGenesis, which the steps below use, and empties the
        // index.
        TestChain::SetUp();
        LOCK(cs_main);
        ClearOrphanBlocks();
        setIndexedStakes.clear();
        // Cleared so that a later match with a block's coinbase shows that this test's block set
        // it.
        hashLastTipCoinbase = 0;
        // The genesis block generates the first stake modifier (0), as indexing it does.
        pindexGenesis->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
        {
            LOCK(Checkpoints::cs_hashSyncCheckpoint);
            // As the first run leaves it: the genesis block is the checkpoint.
            Checkpoints::hashSyncCheckpoint = pindexGenesis->BlockHash();
            Checkpoints::hashSyncCheckpointPending = 0;
        }
        ResetCatchingUpState();
        SetChainPeerList(&peerList);
    }
    void TearDown() override {
        // Done before anything else, because the list may still point to peers that went out of
        // scope with the test body.
        SetChainPeerList(nullptr);
        {
            LOCK(cs_main);
            ClearOrphanBlocks();
            setIndexedStakes.clear();
        }
        TestChain::TearDown();
    }

    // A work block on the entry (or on a block not indexed yet, given by hash, height and time), meeting the
    // target that the chain asks of it when pprev is indexed.
    CBlock Next(const uint256& hashPrev, int nHeight, uint32_t nPrevTime, int nBranch = 0) const {
        // The caller must hold cs_main, since the index is read below without locking it.
        CBlock block;
        block.hashPrevBlock = hashPrev;
        // Far enough from the genesis checkpoint that the minimum proof since it is the limit, and spaced as the
        // retarget aims, so that every block can carry the limit itself.
        block.nTime =
            std::max<uint32_t>(nPrevTime + static_cast<uint32_t>(nWorkSpacing), static_cast<uint32_t>(CHAIN_TEST_TIME));
        const auto it = mapBlockIndex.find(hashPrev);
        // A block on a parent that is not indexed gets the easy target unasked. The check below
        // keeps the two cases equal: b2 and b3a of the orphan test are built before their parents
        // are indexed, and must still carry the right target when they are accepted later.
        block.nBits = it != mapBlockIndex.end() ? NextTargetBits(it->second, false, block.nTime) : nBitsEasy;
        EXPECT_EQ(block.nBits, nBitsEasy);
        CTransaction coinbase;
        coinbase.nTime = block.nTime;
        // The height comes first because AcceptBlock compares the start of this script with the
        // block's height. nBranch changes the coinbase's hash and so the merkle root: Next(b2, 3,
        // 0) and Next(b2, 3, 1) are two different blocks although parent, height and time are the
        // same.
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                                  CScript().PushNumber(nHeight).PushNumber(nBranch)
                                      << std::vector<unsigned char>(4, 0));
        coinbase.vout.emplace_back(0, CScript());
        block.vtx.push_back(coinbase);
        Grind(block);
        return block;
    }
    CBlock Next(const CBlockIndexEntry* pprev, int nBranch = 0) const {
        return Next(pprev->BlockHash(), pprev->nBlockHeight + 1, pprev->nTime, nBranch);
    }
    // The height is passed in because prev may have no index entry to take it from.
    CBlock Next(const CBlock& prev, int nHeight, int nBranch = 0) const {
        return Next(prev.GetHash(), nHeight, prev.nTime, nBranch);
    }
    static void Grind(CBlock& block) {
        // The root is part of the header that the nonce is searched for, so it must be final
        // first. Any later change to a transaction calls for another Grind if the proof of work is
        // to count.
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
    }
    // A stake block whose checks on its own pass, staking the given outpoint at its time.
    CBlock Stake(const uint256& hashPrev, const COutPoint& outpoint, uint32_t nTime) const {
        CBlock block;
        block.hashPrevBlock = hashPrev;
        block.nTime = nTime;
        // The limit itself, not a target asked of the chain: the tests give these blocks parents
        // that are not indexed, so there is no chain to ask.
        block.nBits = bnStakeTargetLimit.ToCompact();
        CTransaction coinbase;
        coinbase.nTime = nTime;
        // The fixed height 5 does not matter for the same reason: without an indexed parent there
        // is no height to compare it with.
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                                  CScript().PushNumber(5) << std::vector<unsigned char>(4, 0));
        coinbase.vout.emplace_back(0, CScript());
        block.vtx.push_back(coinbase);
        CTransaction coinstake = MakeCoinstakeTx(outpoint, nTime);
        // The block signature is checked against the public key in this output, so it must be
        // stakeKey's, and it must be set before the merkle root is made.
        coinstake.vout[1].scriptPubKey = CScript() << stakeKey.GetPubKey().Raw() << OP_CHECKSIG;
        block.vtx.push_back(coinstake);
        block.hashMerkleRoot = block.MakeMerkleTree();
        // Comes last, because the signature covers the header's hash and through it the merkle
        // root.
        EXPECT_TRUE(stakeKey.SignHash(block.GetHash(), block.vchBlockSig));
        return block;
    }
    // Moves the clock to the block's time, so that the chain is not seen as catching up.
    // The log of the last call is kept for failure messages.
    std::string strLastLog;
    // True also when the block was only kept as an orphan; a test that needs it in the index
    // checks Entry as well. The clock moves forward only, so an earlier block leaves it alone.
    bool Process(const CBlock& block, CChainPeer* pfrom = nullptr) {
        if (GetAdjustedTimeForTest() < block.nTime) SetMockTime(block.nTime);
        bool fOk = false;
        // Replaced by each call, so a test that still needs the text after another Process has to
        // copy it.
        strLastLog = LoggedText([&] {
            LOCK(cs_main);
            fOk = ProcessBlock(pfrom, block);
        });
        return fOk;
    }
    static int64_t GetAdjustedTimeForTest() { return GetNetworkAdjustedTime(); }
    // Null when the block is not indexed, as for an orphan. The caller must hold cs_main.
    CBlockIndexEntry* Entry(const CBlock& block) const {
        const auto it = mapBlockIndex.find(block.GetHash());
        return it == mapBlockIndex.end() ? nullptr : it->second;
    }
};

TEST_F(AcceptTest, NewTipIsWrittenIndexedStoredAndAnnounced) {
    LOCK(cs_main);
    peer.nStartHeight = -1;
    CAcceptPeer peerBehind;
    peerBehind.nStartHeight = 2001; // announcements start above height 1
    CAcceptPeer peerNear;
    // One below peerBehind, to pin the limit 2000 blocks under a peer's start height: for 2001
    // that is 1, and the new tip at height 1 is not above it; for 2000 it is 0, and the tip is
    // announced. The peer with -1 gets the announcement too.
    peerNear.nStartHeight = 2000;
    peerList.peers = {&peer, &peerBehind, &peerNear};

    const CBlock b1 = Next(pindexGenesis);
    ASSERT_TRUE(Process(b1, &peer)) << strLastLog;
    CBlockIndexEntry* p1 = Entry(b1);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(pindexChainTip, p1);
    EXPECT_EQ(p1->nBlockHeight, 1);
    EXPECT_EQ(p1->pprev, pindexGenesis);
    EXPECT_EQ(p1->nTrustSum, pindexGenesis->nTrustSum + p1->BlockTrust());
    // A work block's proof hash is simply its own hash.
    EXPECT_EQ(p1->hashProof, b1.GetHash());
    EXPECT_EQ(hashLastTipCoinbase, b1.vtx[0].GetHash());

    CBlock readBack;
    // Reading through the entry also proves that its file number and position are right.
    ASSERT_TRUE(readBack.ReadFromDisk(p1));
    EXPECT_EQ(readBack.GetHash(), b1.GetHash());
    {
        CTxDB txdb("r");
        // The best chain must be in the database as well as in memory, since loading after a
        // restart starts from there.
        uint256 hashBest;
        ASSERT_TRUE(txdb.ReadBestChainHash(hashBest));
        EXPECT_EQ(hashBest, b1.GetHash());
    }
    EXPECT_EQ(peer.announced, std::vector<uint256>{b1.GetHash()});
    EXPECT_TRUE(peerBehind.announced.empty());
    EXPECT_EQ(peerNear.announced, std::vector<uint256>{b1.GetHash()});
}

TEST_F(AcceptTest, DuplicatesAreRefusedWithoutScore) {
    LOCK(cs_main);
    const CBlock b1 = Next(pindexGenesis);
    ASSERT_TRUE(Process(b1)) << strLastLog;
    EXPECT_FALSE(Process(b1));
    const std::string strLog = strLastLog;
    EXPECT_NE(strLog.find("ProcessBlock() : already have block 1 " + b1.GetHash().ToHex().substr(0, 20)),
              std::string::npos)
        << strLog;
    // The score is kept on the block object, so it can be read here although Process takes the
    // block by const reference.
    EXPECT_EQ(b1.nDoSScore, 0);

    // The block at height 2 is never handed over, so b3 has an unknown parent: the first call
    // stores it as an orphan and the second finds it there.
    const CBlock b3 = Next(Next(b1, 2), 3);
    ASSERT_TRUE(Process(b3)) << strLastLog;
    EXPECT_FALSE(Process(b3));
    const std::string strLog2 = strLastLog;
    EXPECT_NE(strLog2.find("ProcessBlock() : already have block (orphan) " + b3.GetHash().ToHex().substr(0, 20)),
              std::string::npos)
        << strLog2;
}

TEST_F(AcceptTest, OrphansWaitAndFollowTheirParentBreadthFirst) {
    LOCK(cs_main);
    peer.nStartHeight = 0;
    // A young tip first, so that the node is not catching up and asks for missing parents.
    const CBlock b1 = Next(pindexGenesis);
    ASSERT_TRUE(Process(b1)) << strLastLog;
    ASSERT_FALSE(IsCatchingUp());
    const CBlock b2 = Next(b1, 2);
    const CBlock b3a = Next(b2, 3, 0);
    const CBlock b3b = Next(b2, 3, 1);
    const CBlock b4 = Next(b3a, 4);

    // b4 first: an orphan whose chain starts at itself and waits for b3a.
    ASSERT_TRUE(Process(b4, &peer)) << strLastLog;
    EXPECT_NE(strLastLog.find("ProcessBlock: ORPHAN BLOCK, prev=" + b3a.GetHash().ToHex().substr(0, 20)),
              std::string::npos);
    EXPECT_EQ(mapOrphanBlockCopies.size(), 1u);
    ASSERT_EQ(peer.inventoryRequests.size(), 1u);
    EXPECT_EQ(peer.inventoryRequests[0].first, pindexChainTip);
    // The stop hash is the root of the orphan chain, which is b4 itself while it is alone; the
    // parent it lacks is asked for directly as well.
    EXPECT_EQ(peer.inventoryRequests[0].second, b4.GetHash());
    EXPECT_EQ(peer.blockRequests, std::vector<uint256>{b3a.GetHash()});

    // b3a joins the chain below b4: the root is now b3a and the chain waits for b2.
    ASSERT_TRUE(Process(b3a, &peer)) << strLastLog;
    EXPECT_EQ(peer.inventoryRequests.back().second, b3a.GetHash());
    EXPECT_EQ(peer.blockRequests.back(), b2.GetHash());
    // The walk goes from b4 to b3a and ends there, because b2 is not in the store.
    EXPECT_EQ(OrphanChainRoot(b4), b3a.GetHash());
    EXPECT_EQ(MissingParentOfOrphanChain(b4), b2.GetHash());
    ASSERT_TRUE(Process(b3b, &peer)) << strLastLog;
    EXPECT_EQ(mapOrphanBlockCopies.size(), 3u);
    EXPECT_GT(OrphanBlockBytes(), 0u);

    // The missing parent connects everything: b2 is accepted, then the orphans that waited for it,
    // then those that waited for them.
    ASSERT_TRUE(Process(b2, &peer)) << strLastLog;
    EXPECT_TRUE(mapOrphanBlockCopies.empty());
    EXPECT_TRUE(mapOrphanBlocksByParent.empty());
    // The byte count must return to zero with the maps; a remainder would use up part of the
    // store's limit for good.
    EXPECT_EQ(OrphanBlockBytes(), 0u);
    ASSERT_NE(Entry(b4), nullptr);
    EXPECT_EQ(pindexChainTip, Entry(b4));
    // Breadth first: both children of b2 were written before b2's grandchild.
    ASSERT_NE(Entry(b3b), nullptr);
    // Positions in the block file grow with each write, so they show the order of acceptance.
    EXPECT_LT(Entry(b3a)->nBlockPos, Entry(b3b)->nBlockPos);
    EXPECT_LT(Entry(b3b)->nBlockPos, Entry(b4)->nBlockPos);
}

TEST_F(AcceptTest, OrphanStoreIsBoundedByCountOldestFirst) {
    LOCK(cs_main);
    std::vector<CBlock> orphans;
    // One orphan more than the store holds, each with a made-up parent of its own, so that none
    // connects to another and the map by parent has one entry for each.
    for (size_t i = 0; i <= MAX_ORPHAN_BLOCKS; i++)
        orphans.push_back(Next(uint256(1000 + i), 5, static_cast<uint32_t>(CHAIN_TEST_TIME)));
    for (const CBlock& block : orphans)
        ASSERT_TRUE(Process(block)) << strLastLog;
    EXPECT_EQ(mapOrphanBlockCopies.size(), MAX_ORPHAN_BLOCKS);
    EXPECT_EQ(mapOrphanBlocksByParent.size(), MAX_ORPHAN_BLOCKS);
    // The first one in is the one dropped, and both maps have to lose it together.
    EXPECT_EQ(mapOrphanBlockCopies.count(orphans[0].GetHash()), 0u);
    EXPECT_EQ(mapOrphanBlocksByParent.count(orphans[0].hashPrevBlock), 0u);
    EXPECT_EQ(mapOrphanBlockCopies.count(orphans[1].GetHash()), 1u);
    EXPECT_EQ(mapOrphanBlockCopies.count(orphans.back().GetHash()), 1u);
}

TEST_F(AcceptTest, OrphanStoreIsBoundedByBytesAndDropsStakePairsWithTheirBlocks) {
    LOCK(cs_main);
    // Blocks of about 1,000,000 bytes: the 51st passes 50 MB.
    const COutPoint stakeOutpoint(uint256(77), 1);
    CBlock stake = Stake(uint256(5), stakeOutpoint, static_cast<uint32_t>(CHAIN_TEST_TIME));
    // The sizes add up to the limit: 900,000 bytes here and 49 blocks of 990,000 make 49,410,000,
    // and the 50th makes 50,400,000. That is past 50 MB, so the oldest block, this one, has to go.
    stake.vtx[0].vin[0].scriptSig.insert(stake.vtx[0].vin[0].scriptSig.end(), 900000, 0x00);
    stake.hashMerkleRoot = stake.MakeMerkleTree();
    // Stored directly, without ProcessBlock's checks: the signature was made before the script
    // grew and no longer fits the block.
    ASSERT_NE(StoreOrphanBlock(stake), nullptr);
    // Entered by hand for the same reason. The pair must vanish with its block, or the same stake
    // would still count as a duplicate among orphans.
    setOrphanStakes.insert(stake.StakeOutpointAndTime());

    CBlock big = Next(uint256(6), 5, static_cast<uint32_t>(CHAIN_TEST_TIME));
    big.vtx[0].vin[0].scriptSig.insert(big.vtx[0].vin[0].scriptSig.end(), 990000, 0x00);
    for (int i = 0; i < 50; i++) {
        // A new nonce gives a new hash, so each round stores another block. The proof of work is
        // not needed here.
        big.nNonce++;
        ASSERT_NE(StoreOrphanBlock(big), nullptr);
        EXPECT_LE(OrphanBlockBytes(), MAX_ORPHAN_BLOCK_BYTES);
    }
    EXPECT_EQ(mapOrphanBlockCopies.count(stake.GetHash()), 0u);
    EXPECT_TRUE(setOrphanStakes.empty());
    // All the big blocks have the same parent, so the map by parent must count each block and not
    // each parent.
    EXPECT_EQ(mapOrphanBlocksByParent.size(), mapOrphanBlockCopies.size());
    EXPECT_LT(mapOrphanBlockCopies.size(), 51u);
}

TEST_F(AcceptTest, DuplicateStakeRulesForIndexedAndOrphanBlocks) {
    LOCK(cs_main);
    const COutPoint outpoint(uint256(77), 1);
    const uint32_t nTime = static_cast<uint32_t>(CHAIN_TEST_TIME);
    // As if a block in the index had already used this outpoint at this time.
    setIndexedStakes.emplace(outpoint, nTime);
    const CBlock stake = Stake(uint256(5), outpoint, nTime);
    EXPECT_FALSE(Process(stake));
    const std::string strLog = strLastLog;
    EXPECT_NE(strLog.find("ProcessBlock() : duplicate proof-of-stake (" + outpoint.Describe() +
                          ", 1600000000) for block " + stake.GetHash().ToHex()),
              std::string::npos)
        << strLog;

    // Not when an orphan waits for it: it passes the rule (and is kept as an orphan itself here).
    const CBlock child = Next(stake, 2);
    ASSERT_TRUE(Process(child)) << strLastLog;
    EXPECT_TRUE(Process(stake)) << strLastLog;
    EXPECT_EQ(mapOrphanBlockCopies.count(stake.GetHash()), 1u);

    // Two orphans staking the same pair: the second is refused.
    setIndexedStakes.clear();
    // A different outpoint, so that the stake block stored above cannot be the duplicate that is
    // found.
    const COutPoint outpoint2(uint256(78), 0);
    ASSERT_TRUE(Process(Stake(uint256(8), outpoint2, nTime))) << strLastLog;
    const CBlock rival = Stake(uint256(9), outpoint2, nTime);
    EXPECT_FALSE(Process(rival));
    const std::string strLog2 = strLastLog;
    EXPECT_NE(strLog2.find("duplicate proof-of-stake (" + outpoint2.Describe() + ", 1600000000) for orphan block " +
                           rival.GetHash().ToHex()),
              std::string::npos)
        << strLog2;
}

TEST_F(AcceptTest, BadStakeSignatureFailsTheChecksWithScore) {
    LOCK(cs_main);
    CBlock stake = Stake(uint256(5), COutPoint(uint256(77), 1), static_cast<uint32_t>(CHAIN_TEST_TIME));
    // The hash does not cover the signature, so the block stays the same one and only its
    // signature is wrong.
    stake.vchBlockSig[8] ^= 1;
    EXPECT_FALSE(Process(stake));
    const std::string strLog = strLastLog;
    EXPECT_NE(strLog.find("CheckBlock() : bad proof-of-stake block signature"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("ProcessBlock() : CheckBlock FAILED"), std::string::npos) << strLog;
    EXPECT_EQ(stake.nDoSScore, 100);
    // The parent is unknown, so a block that passed the checks would be stored here; an empty map
    // shows that the refusal came first.
    EXPECT_TRUE(mapOrphanBlockCopies.empty());
}

TEST_F(AcceptTest, ContextualRulesWithTheirScores) {
    LOCK(cs_main);
    struct Case {
        const char* name;
        std::function<void(CBlock&)> mutate;
        const char* message;
        int32_t nScore;
    };
    // An empty message marks a case that must be accepted. The last two cases show that only the
    // start of the coinbase script is compared with the height: a push of 2 fails at height 1,
    // while a push of 1 passes whatever follows it.
    const std::vector<Case> cases = {
        {"version 2", [](CBlock& b) { b.nVersion = 2; }, "reject unknown block version 2", 100},
        {"version 0", [](CBlock& b) { b.nVersion = 0; }, "", 0},
        {"wrong target", [](CBlock& b) { b.nBits = 0x1e00ffff; }, "incorrect proof-of-work", 100},
        {"not after median",
         [this](CBlock& b) {
             // With only the genesis block below, the median time is the genesis time. A time
             // equal to it is already too early; the block must be later.
             b.nTime = pindexGenesis->nTime;
             b.vtx[0].nTime = b.nTime;
         },
         "block's timestamp is too early", 0},
        {"non-final",
         [](CBlock& b) {
             // A lock time this small is a height, and the block is at height 1, so the
             // transaction is not final yet. The sequence number must be below its maximum too, or
             // the lock time would be ignored.
             b.vtx[0].nLockTime = 5;
             b.vtx[0].vin[0].nSequence = 0;
         },
         "contains a non-final transaction", 10},
        {"other height",
         [](CBlock& b) { b.vtx[0].vin[0].scriptSig = CScript().PushNumber(2) << std::vector<unsigned char>(4, 0); },
         "block height mismatch in coinbase", 100},
        {"height push only",
         [](CBlock& b) { b.vtx[0].vin[0].scriptSig = CScript().PushNumber(1) << std::vector<unsigned char>(1, 0); }, "",
         0},
    };
    // Each case is a different block on the genesis block; those that pass sit beside each other at height 1.
    for (const Case& c : cases) {
        CBlock block = Next(pindexGenesis);
        c.mutate(block);
        // The contextual rules do not look at the proof of work, so the nonce is not searched again.
        block.hashMerkleRoot = block.MakeMerkleTree();
        bool fOk = false;
        const std::string strLog = LoggedText([&] {
            LOCK(cs_main);
            // Called directly, so that CheckBlock, which ProcessBlock runs first, cannot refuse
            // the block before the rule under test does.
            fOk = AcceptBlock(block);
        });
        const std::string strMessage = c.message;
        EXPECT_EQ(fOk, strMessage.empty()) << c.name << strLog;
        EXPECT_EQ(block.nDoSScore, c.nScore) << c.name;
        if (!strMessage.empty()) {
            EXPECT_NE(strLog.find("ERROR: AcceptBlock() : " + strMessage), std::string::npos) << c.name << strLog;
        }
    }
}

TEST_F(AcceptTest, EqualTrustIndexesWithoutMovingTheTip) {
    LOCK(cs_main);
    // Both are built before either is processed and carry the same target, so they add the same
    // trust.
    const CBlock b1 = Next(pindexGenesis, 0);
    const CBlock rival = Next(pindexGenesis, 1);
    ASSERT_TRUE(Process(b1)) << strLastLog;
    ASSERT_TRUE(Process(rival)) << strLastLog;
    ASSERT_NE(Entry(rival), nullptr);
    EXPECT_EQ(Entry(rival)->nTrustSum, Entry(b1)->nTrustSum);
    // The tip moves only for more trust, so with equal sums the block that came first stays.
    EXPECT_EQ(pindexChainTip, Entry(b1));
    EXPECT_EQ(hashLastTipCoinbase, b1.vtx[0].GetHash());
}

} // namespace

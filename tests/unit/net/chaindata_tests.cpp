#include "chainpeerfixture.h"

#include "chain/chainparams.h"
#include "chain/locator.h"
#include "chain/mempool.h"
#include "net/chaindata.h"
#include "testutil/indexchain.h"
#include "util/workerpool.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ChainDataTest : public ChainPeerTest {
protected:
    // Taken out of the index before the chain is forgotten, which deletes the entries it owns.
    std::unique_ptr<CIndexChain> pindexChain = std::make_unique<CIndexChain>();

    void TearDown() override {
        pindexChain.reset();
        ChainPeerTest::TearDown();
    }

    // A best chain of index entries only, a minute apart, on top of the genesis entry; oldest first.
    std::vector<CBlockIndexEntry*> LinkIndexChain(size_t nEntries) {
        std::vector<uint32_t> vTimes;
        CBlockIndexEntry* pgenesis = Entry(NetworkGenesisHash());
        for (size_t i = 1; i <= nEntries; ++i)
            vTimes.push_back(pgenesis->nTime + static_cast<uint32_t>(60 * i));
        std::vector<CBlockIndexEntry*> vEntries = pindexChain->Extend(pgenesis, vTimes);
        pindexChain->SetBestChain(vEntries.back());
        return vEntries;
    }
    static std::string LocatorPayload(const std::vector<uint256>& vHashes, const uint256& hashStop) {
        CChainLocator locator;
        locator.vBlockHashes = vHashes;
        return Payload(NODE_PROTOCOL_VERSION, locator, hashStop);
    }
    static uint256 HashAtHeight(int nHeight) {
        LOCK(cs_main);
        return BlockIndexAtHeight(nHeight)->BlockHash();
    }
    static std::vector<CInv> QueuedInventory(CNetNode* pnode) {
        LOCK(pnode->cs_inventory);
        return pnode->vInventoryToSend;
    }
};

TEST_F(ChainDataTest, InventoryAnnouncements) {
    MakeTargetsEasy();
    GrowTo(1);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    std::vector<CInv> vInv;
    for (uint64_t i = 1; i <= MAX_INV_MESSAGE_SIZE + 1; ++i)
        vInv.emplace_back(MSG_TX, uint256(i));
    const std::string strLog =
        LoggedText([&] { ASSERT_TRUE(Receive(pnode, "inv", Payload(NODE_PROTOCOL_VERSION, vInv))); });
    EXPECT_EQ(pnode->nMisbehavior, 20);
    EXPECT_NE(strLog.find("ERROR: message inv size() = 50001"), std::string::npos);
    EXPECT_TRUE(pnode->mapAskFor.empty());

    // A new item is scheduled for a request; a known last block item asks the peer what follows it.
    // With the verbose log, an item of an unknown type is logged too, without failing the message.
    vInv = {CInv(MSG_TX, uint256(77)), CInv(MSG_BLOCK, NetworkGenesisHash()), CInv(7, uint256(78))};
    fVerboseLog = true;
    const std::string strVerbose =
        LoggedText([&] { ASSERT_TRUE(Receive(pnode, "inv", Payload(NODE_PROTOCOL_VERSION, vInv))); });
    fVerboseLog = false;
    EXPECT_EQ(strVerbose.find("FAILED"), std::string::npos) << strVerbose;
    EXPECT_NE(strVerbose.find("got inventory: unknown"), std::string::npos) << strVerbose;
    ASSERT_EQ(pnode->mapAskFor.size(), 1u);
    EXPECT_EQ(pnode->mapAskFor.begin()->second.hash, uint256(77));
    const std::vector<CSentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(vSent[0].strCommand, "getblocks");
    EXPECT_EQ(pnode->nMisbehavior, 20);
}

TEST_F(ChainDataTest, GetBlocksAnnouncesFiveHundredAndRemembersWhereToContinue) {
    const std::vector<CBlockIndexEntry*> vEntries = LinkIndexChain(600);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    {
        LOCK(pnode->cs_inventory);
        pnode->vInventoryToSend.clear();
    }
    // A peer that knows nothing of this chain starts after the genesis block.
    ASSERT_TRUE(Receive(pnode, "getblocks", LocatorPayload({uint256(12345)}, uint256())));
    std::vector<CInv> vQueued = QueuedInventory(pnode);
    ASSERT_EQ(vQueued.size(), static_cast<size_t>(GETBLOCKS_ANSWER_LIMIT));
    for (size_t i = 0; i < vQueued.size(); ++i)
        ASSERT_EQ(vQueued[i], CInv(MSG_BLOCK, vEntries[i]->BlockHash()));
    EXPECT_EQ(pnode->hashContinue, vEntries[499]->BlockHash());

    // A stop block less than an hour older than the tip: the tip is announced as well.
    {
        LOCK(pnode->cs_inventory);
        pnode->vInventoryToSend.clear();
    }
    ASSERT_TRUE(Receive(pnode, "getblocks", LocatorPayload({vEntries[539]->BlockHash()}, vEntries[559]->BlockHash())));
    vQueued = QueuedInventory(pnode);
    ASSERT_EQ(vQueued.size(), 20u);
    EXPECT_EQ(vQueued.front(), CInv(MSG_BLOCK, vEntries[540]->BlockHash()));
    EXPECT_EQ(vQueued.back(), CInv(MSG_BLOCK, vEntries.back()->BlockHash()));
}

// At the handshake only a peer at most 143 blocks behind is asked for blocks; one that announced no height
// counts as -1.
TEST_F(ChainDataTest, HandshakeAsksOnlyPeersNearTheTipForBlocks) {
    LinkIndexChain(150);
    struct Case {
        int nGroups;
        int32_t nStartHeight;
        bool fGetBlocks;
    };
    for (const Case& c : std::vector<Case>{{0, 0, false}, {3, 6, false}, {3, 7, true}}) {
        SCOPED_TRACE(c.nStartHeight);
        ResetChainMessageState();
        CNetNode* pnode = NewPeer(true, RoutablePeerAddress(static_cast<unsigned short>(9500 + c.nStartHeight)));
        ASSERT_TRUE(Receive(pnode, "version", VersionPayload(NODE_PROTOCOL_VERSION, c.nGroups, 7, c.nStartHeight)));
        const std::vector<std::string> vSent = SentCommands(pnode);
        EXPECT_EQ(std::find(vSent.begin(), vSent.end(), "getblocks") != vSent.end(), c.fGetBlocks);
    }
}

// An outbound peer is asked for its addresses and its address is recorded as good.
TEST_F(ChainDataTest, OutboundHandshakeAsksForAddresses) {
    CNetNode* pnode = NewPeer(false);
    ASSERT_TRUE(Receive(pnode, "version", VersionPayload(NODE_PROTOCOL_VERSION)));
    const std::vector<std::string> vSent = SentCommands(pnode);
    ASSERT_FALSE(vSent.empty());
    // This node's version went out when the connection opened; the answer is the verack.
    EXPECT_EQ(vSent[0], "verack");
    EXPECT_NE(std::find(vSent.begin(), vSent.end(), "getaddr"), vSent.end());
    EXPECT_TRUE(pnode->fGetAddr);
}

TEST_F(ChainDataTest, GetHeadersAnswersTwoThousandHeaders) {
    const std::vector<CBlockIndexEntry*> vEntries = LinkIndexChain(2100);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    ASSERT_TRUE(Receive(pnode, "getheaders", LocatorPayload({NetworkGenesisHash()}, uint256())));
    std::vector<CSentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(vSent[0].strCommand, "headers");
    const std::vector<CBlock> vHeaders = ReadList<CBlock>(vSent[0].strPayload);
    ASSERT_EQ(vHeaders.size(), static_cast<size_t>(GETHEADERS_ANSWER_LIMIT));
    EXPECT_EQ(vHeaders[0].hashPrevBlock, NetworkGenesisHash());
    EXPECT_EQ(vHeaders[1].hashPrevBlock, vEntries[0]->BlockHash());
    EXPECT_EQ(vHeaders[1999].nTime, vEntries[1999]->nTime);
    // Each header is the 80 header bytes and two zero bytes.
    EXPECT_EQ(vSent[0].strPayload.size(), 3 + 2000u * 82);

    // An empty locator: the stop block's header alone, or nothing for an unknown stop block.
    ASSERT_TRUE(Receive(pnode, "getheaders", LocatorPayload({}, vEntries[9]->BlockHash())));
    vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    ASSERT_EQ(ReadList<CBlock>(vSent[0].strPayload).size(), 1u);
    EXPECT_EQ(ReadList<CBlock>(vSent[0].strPayload)[0].hashPrevBlock, vEntries[8]->BlockHash());
    ASSERT_TRUE(Receive(pnode, "getheaders", LocatorPayload({}, uint256(999))));
    EXPECT_TRUE(TakeSent(pnode).empty());
}

TEST_F(ChainDataTest, GetDataOfTheContinueBlockAnnouncesTheNewestWorkBlock) {
    MakeTargetsEasy();
    GrowTo(3);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    const uint256 hashFirst = HashAtHeight(1);
    pnode->hashContinue = hashFirst;
    ASSERT_TRUE(
        Receive(pnode, "getdata", Payload(NODE_PROTOCOL_VERSION, std::vector<CInv>{CInv(MSG_BLOCK, hashFirst)})));
    const std::vector<CSentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 2u);
    EXPECT_EQ(vSent[0].strCommand, "block");
    EXPECT_EQ(vSent[1].strCommand, "inv");
    uint256 hashTip;
    {
        LOCK(cs_main);
        hashTip = hashBestChain;
    }
    EXPECT_EQ(ReadList<CInv>(vSent[1].strPayload), std::vector<CInv>{CInv(MSG_BLOCK, hashTip)});
    EXPECT_EQ(pnode->hashContinue, uint256());
}

// One "getdata" never queues more than the send buffer (plus one block): the rest waits for the next turns, in
// the order asked, and the peer's newer messages wait behind it.
TEST_F(ChainDataTest, GetDataStopsAtTheSendBufferAndServesTheRestLater) {
    MakeTargetsEasy();
    GrowTo(10);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    mapOptions["-maxsendbuffer"] = "1"; // 1,000 bytes
    std::vector<CInv> vAsked;
    for (int nRound = 0; nRound < 3; ++nRound)
        for (int nHeight = 1; nHeight <= 10; ++nHeight)
            vAsked.emplace_back(MSG_BLOCK, HashAtHeight(nHeight));
    ASSERT_TRUE(ReceiveBytes(pnode, MessageFrame("getdata", Payload(NODE_PROTOCOL_VERSION, vAsked)) +
                                        MessageFrame("ping", Payload(NODE_PROTOCOL_VERSION, uint64_t{3}))));
    std::vector<uint256> vServed;
    bool fPonged = false;
    for (int nTurn = 0; nTurn < 40 && !fPonged; ++nTurn) {
        const size_t nQueued = pnode->nSendSize;
        const std::vector<CSentMessage> vSent = TakeSent(pnode);
        if (nTurn == 0) {
            EXPECT_GE(nQueued, 1000u);
            EXPECT_LT(vSent.size(), vAsked.size());
        }
        for (const CSentMessage& msg : vSent) {
            if (msg.strCommand == "pong") {
                fPonged = true;
                continue;
            }
            ASSERT_EQ(msg.strCommand, "block");
            EXPECT_FALSE(fPonged);
            vServed.push_back(SentBlockHash(msg));
        }
        LOCK(pnode->cs_vRecvMsg);
        ASSERT_TRUE(ProcessMessages(pnode));
    }
    EXPECT_TRUE(fPonged);
    ASSERT_EQ(vServed.size(), vAsked.size());
    for (size_t i = 0; i < vAsked.size(); ++i)
        EXPECT_EQ(vServed[i], vAsked[i].hash);
}

// The headers of a "getdata" are hashed in windows as its blocks are served, the next window on the workers while
// the blocks of one are sent: every block is served once, in the order asked, among items that are not blocks the
// index knows, with one worker and with several, and what the peer receives is the block itself.
TEST_F(ChainDataTest, GetDataServesItsBlocksInOrderWhileTheNextWindowIsHashed) {
    MakeTargetsEasy();
    GrowTo(40);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    for (const size_t nWorkers : {size_t{1}, size_t{3}}) {
        SCOPED_TRACE(nWorkers);
        SetValidationWorkers(nWorkers);
        std::vector<CInv> vAsked;
        std::vector<uint256> vBlocks;
        for (int nHeight = 1; nHeight <= 40; ++nHeight) {
            vAsked.emplace_back(MSG_BLOCK, HashAtHeight(nHeight));
            vBlocks.push_back(vAsked.back().hash);
            if (nHeight % 9 == 0) vAsked.emplace_back(MSG_BLOCK, uint256(static_cast<uint64_t>(nHeight)));
            if (nHeight % 11 == 0) vAsked.emplace_back(MSG_TX, uint256(static_cast<uint64_t>(nHeight)));
        }
        ASSERT_TRUE(Receive(pnode, "getdata", Payload(NODE_PROTOCOL_VERSION, vAsked)));
        std::vector<uint256> vServed;
        for (const CSentMessage& msg : TakeSent(pnode)) {
            ASSERT_EQ(msg.strCommand, "block");
            vServed.push_back(SentBlockHash(msg));
        }
        EXPECT_EQ(vServed, vBlocks);
    }
    SetValidationWorkers(0);
}

TEST_F(ChainDataTest, OrphanTransactionsFollowTheirParentBreadthFirst) {
    MakeTargetsEasy();
    GrowTo(11);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    const CTransaction txParent = Spend(txFunding, 0);
    const CTransaction txChild = Spend(txParent, 0);
    const CTransaction txGrandChild = Spend(txChild, 0);
    // Spends what txChild spends: invalid once txChild is pooled.
    const CTransaction txRival = Spend(txParent, 0, 2 * MIN_TX_FEE_UNITS);
    for (const CTransaction* ptx : {&txGrandChild, &txChild, &txRival})
        ASSERT_TRUE(Receive(pnode, "tx", Payload(NODE_PROTOCOL_VERSION, *ptx)));
    {
        LOCK(cs_main);
        EXPECT_EQ(mapOrphanTxs.size(), 3u);
        EXPECT_EQ(txMemPool.size(), 0u);
    }
    const std::string strLog =
        LoggedText([&] { ASSERT_TRUE(Receive(pnode, "tx", Payload(NODE_PROTOCOL_VERSION, txParent))); });
    LOCK(cs_main);
    EXPECT_TRUE(txMemPool.exists(txParent.GetHash()));
    // One of the two rivals wins. When it is txChild, txGrandChild follows it; otherwise txGrandChild keeps
    // waiting for a parent that will not come.
    const bool fChildWon = txMemPool.exists(txChild.GetHash());
    EXPECT_NE(fChildWon, txMemPool.exists(txRival.GetHash()));
    EXPECT_EQ(txMemPool.exists(txGrandChild.GetHash()), fChildWon);
    EXPECT_EQ(mapOrphanTxs.size(), fChildWon ? 0u : 1u);
    EXPECT_EQ(mapOrphanTxs.count(txGrandChild.GetHash()), fChildWon ? 0u : 1u);
    EXPECT_NE(strLog.find("removed invalid orphan tx"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("accepted orphan tx"), std::string::npos) << strLog;
    LOCK(cs_mapRelay);
    EXPECT_EQ(mapRelay.count(CInv(MSG_TX, txParent.GetHash())), 1u);
    EXPECT_EQ(pnode->nMisbehavior, 0);
    txMemPool.clear();
}

TEST_F(ChainDataTest, BlockMessageExtendsTheChain) {
    MakeTargetsEasy();
    GrowTo(2);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    const CBlock block = NextBlock();
    {
        LOCK(cs_main);
        mapRequestTimes[CInv(MSG_BLOCK, block.GetHash())] = 1;
    }
    ASSERT_TRUE(Receive(pnode, "block", Payload(NODE_PROTOCOL_VERSION, block)));
    LOCK(cs_main);
    EXPECT_EQ(hashBestChain, block.GetHash());
    EXPECT_EQ(mapRequestTimes.count(CInv(MSG_BLOCK, block.GetHash())), 0u);
}

TEST_F(ChainDataTest, MempoolAnnouncesAtMostFiftyThousand) {
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    ASSERT_TRUE(Receive(pnode, "mempool"));
    EXPECT_TRUE(TakeSent(pnode).empty());
    {
        LOCK2(cs_main, txMemPool.cs);
        for (uint64_t i = 1; i <= 60000; ++i) {
            const CTransaction tx = MakeSpendTx(i);
            ASSERT_TRUE(txMemPool.insertValidated(tx.GetHash(), tx));
        }
    }
    ASSERT_TRUE(Receive(pnode, "mempool"));
    const std::vector<CSentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(vSent[0].strCommand, "inv");
    EXPECT_EQ(ReadList<CInv>(vSent[0].strPayload).size(), MEMPOOL_ANSWER_LIMIT);
    LOCK(cs_main);
    txMemPool.clear();
}

} // namespace

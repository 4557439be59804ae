#include "chainpeerfixture.h"

#include "chain/catchingup.h"
#include "chain/fixedcheckpoints.h"
#include "net/inventory.h"
#include "net/localaddr.h"
#include "net/netwake.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ChainSendTest : public ChainPeerTest {
protected:
    static void SendTurn(CNetNode* pnode, bool fTrickle) {
        LOCK(pnode->cs_vSend);
        SendPeerMessages(pnode, fTrickle);
    }
};

TEST_F(ChainSendTest, PingsByVersion) {
    // Nothing at all before the peer's version.
    CNetNode* pSilent = NewPeer();
    SendTurn(pSilent, true);
    EXPECT_TRUE(TakeSent(pSilent).empty());

    CNetNode* pOld = NewPeer(true, RoutablePeerAddress(9201));
    Handshake(pOld, NONCE_PING_VERSION);
    SendTurn(pOld, false);
    std::vector<CSentMessage> vSent = TakeSent(pOld);
    ASSERT_FALSE(vSent.empty());
    EXPECT_EQ(vSent[0].strCommand, "ping");
    EXPECT_TRUE(vSent[0].strPayload.empty());
    EXPECT_EQ(pOld->nPingNonceSent, 0u);
    // No pong is awaited: the next ping follows two minutes later.
    SendTurn(pOld, false);
    EXPECT_TRUE(TakeSent(pOld).empty());
    SetMockTime(GetUnixTime() + 121);
    SendTurn(pOld, false);
    vSent = TakeSent(pOld);
    ASSERT_FALSE(vSent.empty());
    EXPECT_EQ(vSent[0].strCommand, "ping");

    CNetNode* pNew = NewPeer(true, RoutablePeerAddress(9202));
    Handshake(pNew);
    SendTurn(pNew, false);
    vSent = TakeSent(pNew);
    ASSERT_FALSE(vSent.empty());
    EXPECT_EQ(vSent[0].strCommand, "ping");
    ASSERT_NE(pNew->nPingNonceSent, 0u);
    EXPECT_EQ(vSent[0].strPayload, Payload(NODE_PROTOCOL_VERSION, pNew->nPingNonceSent.load()));
    // The answer ends the outstanding ping.
    ASSERT_TRUE(Receive(pNew, "pong", vSent[0].strPayload));
    EXPECT_EQ(pNew->nPingNonceSent, 0u);
}

// A send pass that finds cs_main taken sends nothing and asks the message handler for the short retry pause, since
// the holder wakes nobody when it lets go; the next pass with cs_main free sends what was due and asks nothing.
TEST_F(ChainSendTest, APassThatFindsTheChainLockTakenAsksForARetry) {
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    SendTurn(pnode, false);
    (void)TakeSent(pnode);
    (void)TakeMessageHandlerRetry();
    {
        LOCK(cs_main);
        pnode->RequestInventory(CInv(MSG_BLOCK, uint256(4242)));
    }
    {
        CLockHolder holder(cs_main);
        SendTurn(pnode, false);
        EXPECT_TRUE(TakeSent(pnode).empty());
        EXPECT_TRUE(TakeMessageHandlerRetry());
    }
    SendTurn(pnode, false);
    const std::vector<CSentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(vSent[0].strCommand, "getdata");
    EXPECT_EQ(ReadList<CInv>(vSent[0].strPayload), std::vector<CInv>{CInv(MSG_BLOCK, uint256(4242))});
    EXPECT_FALSE(TakeMessageHandlerRetry());
}

TEST_F(ChainSendTest, AddressesGoToTheTricklePeerInMessagesOfAThousand) {
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    SendTurn(pnode, false); // the ping
    TakeSent(pnode);
    std::vector<CPeerAddress> vKnown;
    for (int i = 0; i < 2600; ++i) {
        const CPeerAddress addr(CService("12." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1", 9134));
        if (i < 100) vKnown.push_back(addr);
        pnode->QueueAddress(addr);
    }
    {
        LOCK(pnode->cs_vAddrToSend);
        for (const CPeerAddress& addr : vKnown)
            pnode->setAddrKnown.insert(addr);
    }
    SendTurn(pnode, false);
    EXPECT_TRUE(TakeSent(pnode).empty());
    SendTurn(pnode, true);
    std::vector<size_t> vSizes;
    for (const CSentMessage& msg : TakeSent(pnode)) {
        ASSERT_EQ(msg.strCommand, "addr");
        vSizes.push_back(ReadList<CPeerAddress>(msg.strPayload).size());
    }
    EXPECT_EQ(vSizes, (std::vector<size_t>{1000, 1000, 500}));
    LOCK(pnode->cs_vAddrToSend);
    EXPECT_TRUE(pnode->vAddrToSend.empty());
}

TEST_F(ChainSendTest, InventoryAndDueRequests) {
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    SendTurn(pnode, false);
    TakeSent(pnode);
    // Blocks are announced at every turn, in messages of a thousand; known ones are dropped.
    for (uint64_t i = 1; i <= 1500; ++i)
        pnode->QueueInventory(CInv(MSG_BLOCK, uint256(i)));
    pnode->NoteInventoryKnown(CInv(MSG_BLOCK, uint256(1)));
    SendTurn(pnode, false);
    std::vector<size_t> vSizes;
    for (const CSentMessage& msg : TakeSent(pnode)) {
        ASSERT_EQ(msg.strCommand, "inv");
        vSizes.push_back(ReadList<CInv>(msg.strPayload).size());
    }
    EXPECT_EQ(vSizes, (std::vector<size_t>{1000, 499}));

    // Transactions outside the trickle turn: about one in four now, all of them in the trickle turn.
    for (uint64_t i = 1; i <= 400; ++i)
        pnode->QueueInventory(CInv(MSG_TX, uint256(i)));
    SendTurn(pnode, false);
    std::vector<CSentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    const size_t nNow = ReadList<CInv>(vSent[0].strPayload).size();
    EXPECT_GT(nNow, 50u);
    EXPECT_LT(nNow, 150u);
    SendTurn(pnode, true);
    vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(ReadList<CInv>(vSent[0].strPayload).size(), 400 - nNow);

    // A scheduled request is sent once due, unless the item arrived meanwhile.
    {
        LOCK(cs_main);
        pnode->RequestInventory(CInv(MSG_TX, uint256(5000)));
        pnode->RequestInventory(CInv(MSG_BLOCK, NetworkGenesisHash()));
    }
    // Request times only grow across the process: the clock goes to the later of the two.
    SetMockTime(std::max(GetUnixTime(), pnode->mapAskFor.rbegin()->first / 1000000 + 1));
    SendTurn(pnode, false);
    vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(vSent[0].strCommand, "getdata");
    EXPECT_EQ(ReadList<CInv>(vSent[0].strPayload), std::vector<CInv>{CInv(MSG_TX, uint256(5000))});
    EXPECT_TRUE(pnode->mapAskFor.empty());
}

// A block asked of a peer that then goes away is asked of the next peer that announced it at once, not after the
// two minutes between two requests of one item; only one peer gets it, and an item that arrived meanwhile, or
// was asked again since, keeps its schedule.
TEST_F(ChainSendTest, ItemsAskedOfAPeerThatWentAwayAreAskedOfAnotherAtOnce) {
    // Request times only grow across the process: start from a fresh schedule, so the first requests are due.
    ResetRequestSchedule();
    CNetNode* pgone = NewPeer();
    CNetNode* pnext = NewPeer();
    CNetNode* plater = NewPeer();
    for (CNetNode* pnode : {pgone, pnext, plater}) {
        Handshake(pnode);
        SendTurn(pnode, false);
        TakeSent(pnode);
    }
    const CInv lost(MSG_BLOCK, uint256(7001));
    const CInv arrived(MSG_BLOCK, uint256(7002));
    {
        LOCK(cs_main);
        pgone->RequestInventory(lost);
        pgone->RequestInventory(arrived);
    }
    SendTurn(pgone, false);
    std::vector<CSentMessage> vSent = TakeSent(pgone);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(ReadList<CInv>(vSent[0].strPayload), (std::vector<CInv>{lost, arrived}));
    {
        LOCK(cs_main);
        for (CNetNode* pnode : {pnext, plater}) {
            pnode->RequestInventory(lost);
            pnode->RequestInventory(arrived);
        }
        // The chain forgets an item as it arrives.
        mapRequestTimes.erase(arrived);
    }
    SendTurn(pnext, false);
    EXPECT_TRUE(TakeSent(pnext).empty()) << "asked again within two minutes";

    {
        LOCK(cs_vNodes);
        vNodes.erase(std::find(vNodes.begin(), vNodes.end(), pgone));
    }
    ReleaseRequestsOf(*pgone);
    SendTurn(pnext, false);
    vSent = TakeSent(pnext);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(vSent[0].strCommand, "getdata");
    EXPECT_EQ(ReadList<CInv>(vSent[0].strPayload), std::vector<CInv>{lost});
    // The third peer keeps both requests where they were.
    SendTurn(plater, false);
    EXPECT_TRUE(TakeSent(plater).empty());
    EXPECT_EQ(plater->mapAskFor.size(), 2u);
    // A second release of the same peer changes nothing.
    ReleaseRequestsOf(*pgone);
    SendTurn(plater, false);
    EXPECT_TRUE(TakeSent(plater).empty());
    ResetRequestSchedule();
}

// Once the node has caught up it announces its own address to every peer, and again every day, even to peers
// that were told it before.
TEST_F(ChainSendTest, OwnAddressIsAnnouncedDaily) {
    const CService addrOwn("203.0.113.50", 9134);
    ASSERT_TRUE(AddLocal(addrOwn, LOCAL_MANUAL));
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    auto TimesSent = [&]() {
        SendTurn(pnode, true);
        int n = 0;
        for (const CSentMessage& msg : TakeSent(pnode)) {
            if (msg.strCommand != "addr") continue;
            for (const CPeerAddress& addr : ReadList<CPeerAddress>(msg.strPayload))
                if (static_cast<const CService&>(addr) == addrOwn) ++n;
        }
        return n;
    };
    ResetCatchingUpState();
    EXPECT_EQ(TimesSent(), 0); // the old tip has just arrived: still catching up
    SetMockTime(GetUnixTime() + CATCHING_UP_SETTLE_SECONDS + 1);
    EXPECT_EQ(TimesSent(), 1);
    EXPECT_EQ(TimesSent(), 0);
    SetMockTime(GetUnixTime() + ADDRESS_REFRESH_SECONDS + 1);
    EXPECT_EQ(TimesSent(), 1);
    ResetLocalAddresses();
}

TEST_F(ChainSendTest, PeersChainHeightIsTheMedianOfAnnouncedHeights) {
    const int32_t nFixed = Checkpoints::LastFixedCheckpointHeight();
    LOCK(cs_main);
    EXPECT_EQ(PeersChainHeight(), std::max<int32_t>(0, nFixed));
    for (int32_t nHeight : {100, 201})
        peerStartHeights.AddSample(nHeight);
    EXPECT_EQ(PeersChainHeight(), std::max<int32_t>(100, nFixed));
    peerStartHeights.AddSample(300);
    EXPECT_EQ(PeersChainHeight(), std::max<int32_t>(150, nFixed));
}

} // namespace

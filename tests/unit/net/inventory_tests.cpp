#include "net/inventory.h"

#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class InventoryTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        mapRequestTimes.clear();
    }
    void TearDown() override {
        mapRequestTimes.clear();
        PeerTest::TearDown();
    }
};

std::vector<int64_t> AskTimes(const CNetNode& node) {
    std::vector<int64_t> v;
    for (const auto& [nTime, inv] : node.mapAskFor)
        v.push_back(nTime);
    return v;
}

TEST_F(InventoryTest, RepeatedRequestsAreSpacedTwoMinutesApart) {
    CNetNode a(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    CNetNode b(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    const CInv inv(MSG_BLOCK, uint256(77));
    const int64_t nNow = (PEER_TEST_TIME - 1) * 1000000;
    a.RequestInventory(inv);
    b.RequestInventory(inv);
    CChainPeer& chainPeer = a;
    chainPeer.RequestBlock(uint256(77)); // the chain's way of asking for the same block
    EXPECT_EQ(AskTimes(a), (std::vector<int64_t>{nNow, nNow + 240000000}));
    EXPECT_EQ(AskTimes(b), (std::vector<int64_t>{nNow + 120000000}));
    EXPECT_EQ(mapRequestTimes[inv], nNow + 240000000);

    // Items first asked for in the same second still get distinct times.
    a.RequestInventory(CInv(MSG_TX, uint256(1)));
    a.RequestInventory(CInv(MSG_TX, uint256(2)));
    EXPECT_EQ(mapRequestTimes[CInv(MSG_TX, uint256(1))], nNow + 3);
    EXPECT_EQ(mapRequestTimes[CInv(MSG_TX, uint256(2))], nNow + 4);
}

TEST_F(InventoryTest, KnownItemsAreNotQueued) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    {
        LOCK(node.cs_inventory);
        node.setInventoryKnown.insert(CInv(MSG_BLOCK, uint256(1)));
    }
    CChainPeer& peer = node;
    peer.QueueBlockInventory(uint256(1));
    peer.QueueBlockInventory(uint256(2));
    node.QueueInventory(CInv(MSG_TX, uint256(1)));
    LOCK(node.cs_inventory);
    ASSERT_EQ(node.vInventoryToSend.size(), 2u);
    EXPECT_EQ(node.vInventoryToSend[0].hash, uint256(2));
    EXPECT_EQ(node.vInventoryToSend[1].type, MSG_TX);
}

TEST_F(InventoryTest, GetBlocksIsSentOncePerRange) {
    CSocketPair sockets;
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    CChainPeer& peer = node;
    LOCK(cs_main);
    peer.RequestBlockInventory(nullptr, uint256(5));
    const std::string strFirst = sockets.ReadAvailable();
    peer.RequestBlockInventory(nullptr, uint256(5));
    EXPECT_EQ(sockets.ReadAvailable(), "");
    peer.RequestBlockInventory(nullptr, uint256(6));
    EXPECT_EQ(sockets.ReadAvailable().size(), strFirst.size());

    // version (the send stream's, 209), one locator hash: the genesis block's, then the stop hash.
    ASSERT_EQ(strFirst.size(), MESSAGE_HEADER_SIZE + 4 + 1 + 32 + 32);
    EXPECT_EQ(strFirst.substr(4, 12), std::string("getblocks\0\0\0", 12));
    const std::string strPayload = strFirst.substr(MESSAGE_HEADER_SIZE);
    EXPECT_EQ(ToHexString(strPayload.substr(0, 5)), "d100000001");
    const uint256& hashGenesis = NetworkGenesisHash();
    const uint256 hashStop(5);
    EXPECT_EQ(strPayload.substr(5, 32), std::string(hashGenesis.begin(), hashGenesis.end()));
    EXPECT_EQ(strPayload.substr(37), std::string(hashStop.begin(), hashStop.end()));
}

TEST_F(InventoryTest, TheChainWalksTheListedPeers) {
    CNetNode a(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1));
    CNetNode b(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(2));
    {
        LOCK(cs_vNodes);
        vNodes = {&a, &b};
    }
    CChainPeerList* pPrev = SetChainPeerList(&NetPeerList());
    std::vector<CChainPeer*> vSeen;
    ForEachChainPeer([&](CChainPeer& peer) { vSeen.push_back(&peer); });
    SetChainPeerList(pPrev);
    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    EXPECT_EQ(vSeen, (std::vector<CChainPeer*>{&a, &b}));
}

} // namespace

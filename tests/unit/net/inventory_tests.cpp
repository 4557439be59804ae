/*
 * Drives CNetNode objects under a mocked clock and checks what they queue, request and send. The
 * queueing and scheduling tests give a node an invalid socket and read its containers directly,
 * while the getblocks tests connect it to a socket pair and take the sent bytes apart. The request
 * schedule, the relay store and the peer list outlive a single node, so the fixtures reset the
 * first two around each test. Nodes put into vNodes live on the test's stack and have to be taken
 * out of it again.
 */
#include "net/inventory.h"

#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "peerfixture.h"
#include "script/txtypes.h"
#include "testutil/loggedtext.h"
#include "testutil/testindex.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// mapRequestTimes is shared by all nodes, so a schedule left by one test would shift the times
// expected in the next. The reset comes after the base set-up and before the base tear-down.
class InventoryTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        ResetRequestSchedule();
    }
    void TearDown() override {
        ResetRequestSchedule();
        PeerTest::TearDown();
    }
};

// Lists the keys of mapAskFor, the microsecond times at which this node is due to ask, and leaves
// out which item each belongs to.
std::vector<int64_t> AskTimes(const CNetNode& node) {
    std::vector<int64_t> v;
    for (const auto& [nTime, inv] : node.mapAskFor)
        v.push_back(nTime);
    return v;
}

// Requests of one item from different peers are two minutes apart; a peer that has the item scheduled already
// does not schedule it again, however often it is announced, so that the others' turns are not put off.
TEST_F(InventoryTest, RepeatedRequestsAreSpacedTwoMinutesApart) {
    CNetNode a(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    CNetNode b(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    CNetNode c(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    const CInv inv(MSG_BLOCK, uint256(77));
    // Request times are in microseconds. The first request of an item is due one second before the
    // mocked time, so it is already due when it is made.
    const int64_t nNow = (PEER_TEST_TIME - 1) * 1000000;
    a.RequestInventory(inv);
    b.RequestInventory(inv);
    CChainPeer& chainPeer = a;
    // Goes through the CChainPeer base, and has to land on the same MSG_BLOCK item: a keeps its
    // single entry and the others' turns do not move.
    chainPeer.RequestBlock(uint256(77)); // the chain's way of asking for the same block
    for (int i = 0; i < 10; ++i)
        b.RequestInventory(inv);
    c.RequestInventory(inv);
    EXPECT_EQ(AskTimes(a), (std::vector<int64_t>{nNow}));
    // 120000000 microseconds are two minutes. The ten repeats from b left both its own turn and
    // c's where they were; had each one counted, c would be due some twenty minutes later.
    EXPECT_EQ(AskTimes(b), (std::vector<int64_t>{nNow + 120000000}));
    EXPECT_EQ(AskTimes(c), (std::vector<int64_t>{nNow + 240000000}));
    // The shared map holds the last turn handed out, here c's, from which the next peer's turn
    // would be counted.
    EXPECT_EQ(mapRequestTimes[inv], nNow + 240000000);

    // Items first asked for in the same second still get distinct times.
    a.RequestInventory(CInv(MSG_TX, uint256(1)));
    a.RequestInventory(CInv(MSG_TX, uint256(2)));
    // The clock has not moved, so a running offset keeps the times apart. The requests of a, b and
    // c that were scheduled used offsets 0, 1 and 2, and the eleven repeats used none, which
    // leaves 3 and 4 for these two.
    EXPECT_EQ(mapRequestTimes[CInv(MSG_TX, uint256(1))], nNow + 3);
    EXPECT_EQ(mapRequestTimes[CInv(MSG_TX, uint256(2))], nNow + 4);
}

// An item is known by type and hash together: the known block 1 is dropped, while transaction 1,
// with the same hash, is still queued behind block 2.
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

// The node remembers the last start and stop it asked for. An identical request sends nothing, and
// a changed stop hash alone is enough to send again.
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
    // Only the stop hash differs from the first message, so the length has to be the same.
    EXPECT_EQ(sockets.ReadAvailable().size(), strFirst.size());

    // version (the send stream's, 209), one locator hash: the genesis block's, then the stop hash.
    ASSERT_EQ(strFirst.size(), MESSAGE_HEADER_SIZE + 4 + 1 + 32 + 32);
    // The command field is 12 bytes at offset 4, padded with zeros: nine letters and three zero
    // bytes. The explicit length keeps std::string from stopping at the first zero.
    EXPECT_EQ(strFirst.substr(4, 12), std::string("getblocks\0\0\0", 12));
    const std::string strPayload = strFirst.substr(MESSAGE_HEADER_SIZE);
    // 209 is 0xd1, written as four little-endian bytes, and the fifth byte is the count of locator
    // hashes, 1.
    EXPECT_EQ(ToHexString(strPayload.substr(0, 5)), "d100000001");
    const uint256& hashGenesis = NetworkGenesisHash();
    const uint256 hashStop(5);
    EXPECT_EQ(strPayload.substr(5, 32), std::string(hashGenesis.begin(), hashGenesis.end()));
    // The locator hash fills bytes 5 to 36, so the stop hash starts at 37 and runs to the end.
    EXPECT_EQ(strPayload.substr(37), std::string(hashStop.begin(), hashStop.end()));
}

TEST_F(InventoryTest, TheChainWalksTheListedPeers) {
    CNetNode a(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1));
    CNetNode b(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(2));
    {
        LOCK(cs_vNodes);
        vNodes = {&a, &b};
    }
    // The previous list is kept and put back right after the walk, before any expectation is
    // checked, so that later tests find the list they started with.
    CChainPeerList* pPrev = SetChainPeerList(&NetPeerList());
    std::vector<CChainPeer*> vSeen;
    ForEachChainPeer([&](CChainPeer& peer) { vSeen.push_back(&peer); });
    SetChainPeerList(pPrev);
    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    // The pointers are compared, so this checks both the identity of the peers and that they are
    // visited in the order of vNodes.
    EXPECT_EQ(vSeen, (std::vector<CChainPeer*>{&a, &b}));
}

TEST_F(InventoryTest, GetBlocksCarriesTheLocatorOfTheStartEntry) {
    CTestIndex index;
    index.BuildBestChain(29, 1600000000, 60); // 30 entries, heights 0 to 29
    CSocketPair sockets;
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    {
        LOCK(cs_main);
        node.RequestBlockInventory(index.AtHeight(29), uint256());
    }
    const std::string strPayload = sockets.ReadAvailable().substr(MESSAGE_HEADER_SIZE);
    std::vector<uint256> expected;
    // The locator steps back one entry at a time from 29 to 18, then doubles its step: 2 to 16, 4
    // to 12, 8 to 4. The next step of 16 would pass the start of the chain, so the network's
    // genesis hash closes the list, which makes 16 hashes.
    for (int32_t nHeight : {29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 16, 12, 4})
        expected.push_back(index.AtHeight(nHeight)->BlockHash());
    expected.push_back(NetworkGenesisHash());
    ASSERT_EQ(strPayload.size(), 4 + 1 + 32 * expected.size() + 32);
    // A count this small takes a single byte, so the hashes start at offset 5. The cast avoids
    // comparing a possibly signed char.
    EXPECT_EQ(static_cast<unsigned char>(strPayload[4]), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(strPayload.substr(5 + 32 * i, 32), std::string(expected[i].begin(), expected[i].end())) << i;
}

// The hashes of transaction items, in order; an item of another type fails the test.
std::vector<uint256> TxHashes(const std::vector<CInv>& vInv) {
    std::vector<uint256> v;
    for (const CInv& inv : vInv) {
        EXPECT_EQ(inv.type, MSG_TX);
        v.push_back(inv.hash);
    }
    return v;
}

// Adds an empty relay store to the inventory fixture. Tear-down also empties vNodes, since the
// nodes a test listed there are destroyed when its body ends.
class RelayTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        ClearRelay();
    }
    void TearDown() override {
        ClearRelay();
        {
            LOCK(cs_vNodes);
            vNodes.clear();
        }
        InventoryTest::TearDown();
    }
    // The payloads and their expiry queue are emptied under one lock, because queue entries refer
    // to items in the map.
    static void ClearRelay() {
        LOCK(cs_mapRelay);
        mapRelay.clear();
        vRelayExpiration.clear();
    }
    static CDataStream Payload(const std::string& str) { return CDataStream(str, STREAM_NETWORK, 60013); }
    // Copies the store under its lock into a map from hash to payload, so a test can compare all
    // of it in one expectation.
    static std::map<uint256, std::string> RelayContents() {
        std::map<uint256, std::string> contents;
        LOCK(cs_mapRelay);
        for (const auto& [inv, ss] : mapRelay) {
            EXPECT_EQ(inv.type, MSG_TX);
            contents[inv.hash] = ss.UnreadBytes();
        }
        return contents;
    }
    static std::vector<int64_t> Expiries() {
        std::vector<int64_t> v;
        LOCK(cs_mapRelay);
        for (const auto& [nTime, inv] : vRelayExpiration)
            v.push_back(nTime);
        return v;
    }
};

// With T as the starting time, item 1 expires at T+900 and is still there at exactly that second.
// It goes at T+901, when the next relay cleans up.
TEST_F(RelayTest, PayloadsStayFetchableFor900SecondsAndAreAnnouncedToEveryPeer) {
    CNetNode a(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1));
    CNetNode b(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(2));
    b.NoteInventoryKnown(CInv(MSG_TX, uint256(1)));
    {
        LOCK(cs_vNodes);
        vNodes = {&a, &b};
    }
    RelayTxPayload(uint256(1), Payload("one"));
    SetMockTime(PEER_TEST_TIME + 900);
    RelayTxPayload(uint256(2), Payload("two"));
    RelayTxPayload(uint256(1), Payload("other")); // keeps its first payload, is announced and expires again
    EXPECT_EQ(RelayContents(), (std::map<uint256, std::string>{{uint256(1), "one"}, {uint256(2), "two"}}));
    EXPECT_EQ(Expiries(), (std::vector<int64_t>{PEER_TEST_TIME + 900, PEER_TEST_TIME + 1800, PEER_TEST_TIME + 1800}));
    {
        LOCK(a.cs_inventory);
        // Item 1 stands here twice: queueing an item does not mark it as known to the peer, so the
        // second relay queues it again.
        EXPECT_EQ(TxHashes(a.vInventoryToSend), (std::vector<uint256>{uint256(1), uint256(2), uint256(1)}));
        LOCK(b.cs_inventory);
        EXPECT_EQ(TxHashes(b.vInventoryToSend), std::vector<uint256>{uint256(2)}); // b has the first one
    }

    // The first relay after the expiry drops the entry; only its first expiry time counts.
    SetMockTime(PEER_TEST_TIME + 901);
    RelayTxPayload(uint256(3), Payload("three"));
    EXPECT_EQ(RelayContents(), (std::map<uint256, std::string>{{uint256(2), "two"}, {uint256(3), "three"}}));
    // The second expiry of item 1, at T+1800, stays queued although its payload is gone. It must
    // do no harm when its turn comes.
    EXPECT_EQ(Expiries(), (std::vector<int64_t>{PEER_TEST_TIME + 1800, PEER_TEST_TIME + 1800, PEER_TEST_TIME + 1801}));
    // One second past T+1800 both entries of that time are due, while item 3, due at T+1801,
    // stays.
    SetMockTime(PEER_TEST_TIME + 1801);
    RelayTxPayload(uint256(4), Payload("four"));
    EXPECT_EQ(RelayContents(), (std::map<uint256, std::string>{{uint256(3), "three"}, {uint256(4), "four"}}));
}

// The stored payload must equal the transaction's own network serialization byte for byte, filed
// under its hash.
TEST_F(RelayTest, ATransactionIsRelayedAsPeersReceiveIt) {
    CTransaction tx;
    tx.nTime = 12345;
    CDataStream ss(STREAM_NETWORK, 60013);
    ss << tx;
    RelayTx(tx, tx.GetHash());
    EXPECT_EQ(RelayContents(), (std::map<uint256, std::string>{{tx.GetHash(), ss.UnreadBytes()}}));
}

// Three addresses are offered: one the peer knows, one that is unusable and one new. Only the last
// may reach vAddrToSend.
TEST_F(RelayTest, AddressesAreQueuedWhenUsableAndNotKnown) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    const CPeerAddress known(CService("203.0.113.1", 9134));
    {
        // The set of known addresses is guarded by the same lock as the send queue.
        LOCK(node.cs_vAddrToSend);
        node.setAddrKnown.insert(known);
    }
    node.QueueAddress(known);
    node.QueueAddress(CPeerAddress(CService("0.0.0.0", 9134)));
    node.QueueAddress(CPeerAddress(CService("203.0.113.2", 9134)));
    LOCK(node.cs_vAddrToSend);
    ASSERT_EQ(node.vAddrToSend.size(), 1u);
    EXPECT_EQ(node.vAddrToSend[0].FormatIpPort(), "203.0.113.2:9134");
}

} // namespace

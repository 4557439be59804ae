/*
 * Drives the misbehaviour scoring of CNetNode and the ban table setBanned behind it, with the
 * clock set by SetMockTime. A test builds a node, raises its score through Misbehaving, then looks
 * at the score, the log text, the disconnect flag and the ban. IsAddressBanned answers whether a
 * ban holds at the current mock time, while BanEnd reads the stored end whatever the clock says,
 * so the two can differ. The table is global, so the fixture empties it around each test.
 */
#include "net/bans.h"

#include "net/node.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "util/options.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class BanTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        ClearBans();
    }
    void TearDown() override {
        ClearBans();
        PeerTest::TearDown();
    }
    static void ClearBans() {
        LOCK(cs_setBanned);
        setBanned.clear();
    }
    // Returns -1 when the address has no entry. The key is a CNetAddr, so the port of a node's
    // address plays no part in the lookup.
    static int64_t BanEnd(const CNetAddr& ip) {
        LOCK(cs_setBanned);
        const auto it = setBanned.find(ip);
        return it == setBanned.end() ? -1 : it->second;
    }
};

TEST_F(BanTest, FiftyAndFiftyBanARoutablePeerForTheBanTime) {
    // A real socket pair lets the test see the connection close from the far end; tests that don't
    // check this pass an invalid handle.
    CSocketPair sockets;
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    // Starts as the opposite of the expected result, so the check below cannot pass on the initial
    // value.
    bool fBanned = true;
    std::string strLog = LoggedText([&] { fBanned = node.Misbehaving(50u); });
    EXPECT_FALSE(fBanned);
    EXPECT_EQ(strLog, "Misbehaving: 198.51.100.7:9134 (0 -> 50)\n");
    EXPECT_FALSE(IsAddressBanned(node.addr));
    EXPECT_FALSE(node.fDisconnect);

    strLog = LoggedText([&] { fBanned = node.Misbehaving(50u); });
    EXPECT_TRUE(fBanned);
    EXPECT_EQ(strLog, "Misbehaving: 198.51.100.7:9134 (50 -> 100) DISCONNECTING\n"
                      "disconnecting node 198.51.100.7:9134\n");
    EXPECT_EQ(node.nMisbehavior, 100);
    EXPECT_TRUE(node.fDisconnect);
    EXPECT_TRUE(sockets.RemoteSeesEnd());
    EXPECT_EQ(BanEnd(node.addr), PEER_TEST_TIME + DEFAULT_BAN_TIME);

    // Any port of the address is banned, until the day is over.
    EXPECT_TRUE(IsAddressBanned(CService("198.51.100.7", 1)));
    // The end is exclusive: one second before it the address is still banned, at the end itself no
    // longer.
    SetMockTime(PEER_TEST_TIME + DEFAULT_BAN_TIME - 1);
    EXPECT_TRUE(IsAddressBanned(node.addr));
    SetMockTime(PEER_TEST_TIME + DEFAULT_BAN_TIME);
    EXPECT_FALSE(IsAddressBanned(node.addr));
    EXPECT_FALSE(IsAddressBanned(CService("198.51.100.8", 9134)));
}

TEST_F(BanTest, LocalPeersAreNeverScored) {
    for (const char* pszIp : {"127.0.0.1", "127.9.9.9", "0.0.0.5", "::1"}) {
        SCOPED_TRACE(pszIp);
        CNetNode node(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService(pszIp, 9134)), "local-peer", true);
        bool fBanned = true;
        const std::string strLog = LoggedText([&] { fBanned = node.Misbehaving(1000u); });
        EXPECT_FALSE(fBanned);
        EXPECT_EQ(strLog, "Warning: Local node local-peer misbehaving (delta: 1000)!\n");
        EXPECT_EQ(node.nMisbehavior, 0);
        EXPECT_FALSE(node.fDisconnect);
        EXPECT_FALSE(IsAddressBanned(node.addr));
        EXPECT_EQ(BanEnd(node.addr), -1);
    }
}

TEST_F(BanTest, BanExpiresWithTheClockAndItsEntryRemains) {
    mapOptions["-bantime"] = "3600";
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    LoggedText([&] { EXPECT_TRUE(node.Misbehaving(100u)); });
    EXPECT_TRUE(IsAddressBanned(node.addr));
    // 86400 seconds is past the 3600 of the ban, yet the entry stays in the table with its old
    // end.
    SetMockTime(PEER_TEST_TIME + 86400); // a day later
    EXPECT_FALSE(IsAddressBanned(node.addr));
    EXPECT_EQ(BanEnd(node.addr), PEER_TEST_TIME + 3600);
}

TEST_F(BanTest, ABanOnlyMovesForwardAndPortsShareIt) {
    CNetNode first(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1111));
    CNetNode second(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(2222));
    LoggedText([&] { EXPECT_TRUE(first.Misbehaving(100u)); });
    // Later, with a shorter ban time: the first, later end stays.
    SetMockTime(PEER_TEST_TIME + 60);
    // This ban would end at +60 + 30 = +90 seconds, before the end already stored, so it must not
    // shorten it.
    mapOptions["-bantime"] = "30";
    LoggedText([&] { EXPECT_TRUE(second.Misbehaving(100u)); });
    EXPECT_EQ(BanEnd(second.addr), PEER_TEST_TIME + DEFAULT_BAN_TIME);
    // A peer above the threshold is banned again by every further call, moving the end forward.
    mapOptions["-bantime"] = "172800";
    // The score goes from 100 to 101, still over the threshold, and the new end of +172860 seconds
    // is later than the stored one.
    LoggedText([&] { EXPECT_TRUE(first.Misbehaving(1u)); });
    EXPECT_EQ(first.nMisbehavior, 101);
    EXPECT_EQ(BanEnd(first.addr), PEER_TEST_TIME + 60 + 172800);
    LOCK(cs_setBanned);
    EXPECT_EQ(setBanned.size(), 1u);
}

TEST_F(BanTest, OptionsAreReadAtEveryCall) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    // Set after the node was built, and still applied: 10 points now reach the threshold.
    mapOptions["-banscore"] = "10";
    LoggedText([&] { EXPECT_TRUE(node.Misbehaving(10u)); });
    EXPECT_TRUE(IsAddressBanned(node.addr));
}

TEST_F(BanTest, ScoresStopAtTheTopAndTheChainsFormIgnoresNegativeAmounts) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress());
    CChainPeer& peer = node;
    // Nothing is logged or subtracted: the 30 points that follow give exactly 30, not 10.
    EXPECT_EQ(LoggedText([&] { peer.Misbehaving(-20); }), "");
    LoggedText([&] { peer.Misbehaving(30); });
    EXPECT_EQ(node.nMisbehavior, 30);
    EXPECT_FALSE(IsAddressBanned(node.addr));
    LoggedText([&] {
        // 30 + 4294967295 doesn't fit the score, which stops at INT32_MAX; the second call starts
        // from that top and must stay there.
        EXPECT_TRUE(node.Misbehaving(0xFFFFFFFFu));
        EXPECT_TRUE(node.Misbehaving(0xFFFFFFFFu));
    });
    EXPECT_EQ(node.nMisbehavior, INT32_MAX);
}

} // namespace

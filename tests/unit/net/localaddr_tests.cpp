/*
 * Checks the table of the node's own addresses: how scores and ports are merged, which address is
 * picked for a given partner, and when a change is passed on to connected peers. AddLocal and
 * NoteLocalAddressSeen feed mapLocalHost, FindBestLocalAddress and BestLocalAddressFor read it,
 * and the reachable and limited flags of each network decide what may enter or count. The table
 * and the switches fDiscover and fNoListen are global, so the fixture sets them to known values
 * before and after each test.
 */
#include "net/localaddr.h"

#include "net/node.h"
#include "net/peerlist.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "util/options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class LocalAddressTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        ResetLocalAddresses();
        fDiscover = true;
        fNoListen = false;
    }
    void TearDown() override {
        ResetLocalAddresses();
        fDiscover = true;
        fNoListen = false;
        PeerTest::TearDown();
    }
    // Copies the entry out under the lock. The key is the address without its port, and at()
    // throws if the address is not in the table, so callers check or add it first.
    static CLocalAddressScore Entry(const CNetAddr& addr) {
        LOCK(cs_mapLocalHost);
        return mapLocalHost.at(addr);
    }
};

const CService IPV4_OWN("198.51.100.20", 9134);
const CService IPV6_OWN("2001:4860::20", 9134);

// The first add stores its score as given. A later add with an equal or higher score stores that
// score plus one and its own port: LOCAL_IF (1) followed by LOCAL_MANUAL (5) gives 6. A lower
// score changes nothing, yet AddLocal still returns true.
TEST_F(LocalAddressTest, ScoreTable) {
    struct Case {
        const char* pszWhat;
        bool fDiscover;
        std::vector<std::pair<int, unsigned short>> vAdds; // score, port
        std::vector<bool> vTaken;
        int nScore;
        unsigned short nPort;
    };
    const std::vector<Case> cases = {
        {"a repeat adds one", true, {{LOCAL_IF, 1000}, {LOCAL_IF, 1001}}, {true, true}, 2, 1001},
        {"a lower score keeps score and port", true, {{LOCAL_HTTP, 1000}, {LOCAL_UPNP, 1001}}, {true, true}, 4, 1000},
        {"an equal score takes the port", true, {{LOCAL_UPNP, 1000}, {LOCAL_UPNP, 1001}}, {true, true}, 4, 1001},
        {"a higher score replaces", true, {{LOCAL_IF, 1000}, {LOCAL_MANUAL, 1001}}, {true, true}, 6, 1001},
        {"no discovery: only manual",
         false,
         {{LOCAL_IF, 1}, {LOCAL_BIND, 2}, {LOCAL_UPNP, 3}, {LOCAL_HTTP, 4}, {LOCAL_MANUAL, 5}},
         {false, false, false, false, true},
         5,
         5},
    };
    for (const Case& c : cases) {
        // The cases share one address, so without this reset each would start from the score the
        // previous one left.
        ResetLocalAddresses();
        fDiscover = c.fDiscover;
        for (size_t i = 0; i < c.vAdds.size(); i++)
            EXPECT_EQ(AddLocal(CService(IPV4_OWN, c.vAdds[i].second), c.vAdds[i].first), c.vTaken[i]) << c.pszWhat;
        // Fatal on purpose, because Entry would throw for an address that is not in the table.
        ASSERT_TRUE(IsLocalAddress(IPV4_OWN)) << c.pszWhat;
        EXPECT_EQ(Entry(IPV4_OWN).nScore, c.nScore) << c.pszWhat;
        EXPECT_EQ(Entry(IPV4_OWN).nPort, c.nPort) << c.pszWhat;
        // Having a local address there is enough for its network to count as reachable; the test
        // never calls SetNetworkReachable.
        EXPECT_TRUE(IsAddressReachable(IPV4_OWN)) << c.pszWhat;
    }
}

TEST_F(LocalAddressTest, RefusesUnroutableAndLimitedAddressesAndLogsTheTaken) {
    // Even the manual score does not get an unroutable address into the table.
    EXPECT_FALSE(AddLocal(CService("10.1.2.3", 9134), LOCAL_MANUAL));
    EXPECT_FALSE(AddLocal(CService("127.0.0.1", 9134), LOCAL_MANUAL));
    SetNetworkLimited(NET_IPV6);
    EXPECT_FALSE(AddLocal(IPV6_OWN, LOCAL_MANUAL));
    EXPECT_FALSE(IsLocalAddress(IPV6_OWN));
    const std::string strLog = LoggedText([] { EXPECT_TRUE(AddLocal(IPV4_OWN, LOCAL_BIND)); });
    EXPECT_EQ(strLog, "AddLocal(198.51.100.20:9134,2)\n");

    // The address form takes the listening port.
    mapOptions["-port"] = "4321";
    EXPECT_TRUE(AddLocal(CNetAddr("198.51.100.21"), LOCAL_IF));
    EXPECT_EQ(Entry(CNetAddr("198.51.100.21")).nPort, 4321);
    // Without the option ListenPort goes back to its default, which the next expectation checks.
    mapOptions.erase("-port");
    EXPECT_EQ(ListenPort(), 9134);

    // An address that is not in the table is not added by being seen; for one that is, the score
    // goes up by one, here from 2 to 3.
    EXPECT_FALSE(NoteLocalAddressSeen(CService("198.51.100.99", 9134)));
    EXPECT_TRUE(NoteLocalAddressSeen(CService(IPV4_OWN, 1))); // the port does not matter
    EXPECT_EQ(Entry(IPV4_OWN).nScore, LOCAL_BIND + 1);
}

TEST_F(LocalAddressTest, BestAddressByReachabilityThenScore) {
    CService addr;
    EXPECT_FALSE(FindBestLocalAddress(addr, nullptr));
    CPeerAddress none = BestLocalAddressFor(nullptr);
    // With an empty table the result is a placeholder address that offers no services.
    EXPECT_EQ(none.FormatIpPort(), "0.0.0.0:0");
    EXPECT_EQ(none.nServices, 0u);

    ASSERT_TRUE(AddLocal(IPV4_OWN, LOCAL_MANUAL));
    ASSERT_TRUE(AddLocal(IPV6_OWN, LOCAL_IF));
    const CNetAddr peer6("2001:4860::99");
    const CNetAddr peer4("203.0.113.5");
    // States the premise of the next check, so that a change in the reachability scores fails here
    // and not as a puzzling wrong choice.
    ASSERT_GT(CNetAddr(IPV6_OWN).ReachabilityScore(&peer6), CNetAddr(IPV4_OWN).ReachabilityScore(&peer6));
    ASSERT_TRUE(FindBestLocalAddress(addr, &peer6));
    EXPECT_EQ(addr, IPV6_OWN); // despite its lower score
    ASSERT_TRUE(FindBestLocalAddress(addr, &peer4));
    // For an IPv4 partner the IPv4 address is the more reachable one, so the choice turns round
    // with the same table.
    EXPECT_EQ(addr, IPV4_OWN);

    // Equal reachability: the higher score wins, whatever the order of the table.
    const CService IPV4_OTHER("198.51.100.9", 7777);
    ASSERT_TRUE(AddLocal(IPV4_OTHER, LOCAL_MANUAL));
    // The repeat lifts the score from 5 to 6. This address also sorts before IPV4_OWN (9 against
    // 20 in the last byte), so a later entry with equal reachability and a lower score must not
    // replace it.
    ASSERT_TRUE(AddLocal(IPV4_OTHER, LOCAL_MANUAL)); // 6, above IPV4_OWN's 5
    ASSERT_TRUE(FindBestLocalAddress(addr, &peer4));
    EXPECT_EQ(addr, IPV4_OTHER);

    const CPeerAddress best = BestLocalAddressFor(&peer4);
    EXPECT_EQ(static_cast<const CService&>(best), IPV4_OTHER);
    EXPECT_EQ(best.nServices, NODE_NETWORK);
    // The advertised time is taken from the mocked clock.
    EXPECT_EQ(best.nTime, static_cast<uint32_t>(PEER_TEST_TIME));

    // A node that does not listen offers no address, although the table is still filled.
    fNoListen = true;
    EXPECT_FALSE(FindBestLocalAddress(addr, &peer4));
    EXPECT_EQ(BestLocalAddressFor(&peer4).FormatIpPort(), "0.0.0.0:0");
}

TEST_F(LocalAddressTest, ReachableAndLimitedFlags) {
    SetNetworkReachable(NET_IPV4);
    EXPECT_TRUE(IsAddressReachable(IPV4_OWN));
    EXPECT_FALSE(IsAddressReachable(IPV6_OWN));
    // Passing false does not withdraw the flag: IPv4 still counts as reachable below.
    SetNetworkReachable(NET_IPV4, false);
    SetNetworkReachable(NET_IPV6);
    EXPECT_TRUE(IsAddressReachable(IPV4_OWN));
    EXPECT_TRUE(IsAddressReachable(IPV6_OWN));
    SetNetworkLimited(NET_IPV6);
    EXPECT_TRUE(IsNetworkLimited(NET_IPV6));
    EXPECT_TRUE(IsAddressLimited(IPV6_OWN));
    EXPECT_FALSE(IsAddressReachable(IPV6_OWN)); // reachable, but limited
    // The unroutable class cannot be limited; the call has no effect.
    SetNetworkLimited(NET_UNROUTABLE);
    EXPECT_FALSE(IsNetworkLimited(NET_UNROUTABLE));
}

// A peer is told only when the best address for it differs from the one it was last told, which
// addrLocal holds. Three changes to the table therefore give one queued address, and a peer still
// in its handshake gets none.
TEST_F(LocalAddressTest, ChangesAreAdvertisedToConnectedPeersOnce) {
    CNetNode connected(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("203.0.113.5", 9134)));
    connected.fSuccessfullyConnected = true;
    CNetNode handshaking(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("203.0.113.6", 9134)));
    {
        LOCK(cs_vNodes);
        vNodes = {&connected, &handshaking};
    }
    ASSERT_TRUE(AddLocal(IPV4_OWN, LOCAL_MANUAL));
    // Raises the score to 6 but leaves the same address on top.
    ASSERT_TRUE(NoteLocalAddressSeen(IPV4_OWN));                     // the same best address: nothing new to say
    ASSERT_TRUE(AddLocal(CService("198.51.100.9", 7777), LOCAL_IF)); // not the best one
    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    EXPECT_EQ(connected.addrLocal, IPV4_OWN);
    LOCK(connected.cs_vAddrToSend);
    ASSERT_EQ(connected.vAddrToSend.size(), 1u);
    EXPECT_EQ(static_cast<const CService&>(connected.vAddrToSend[0]), IPV4_OWN);
    LOCK(handshaking.cs_vAddrToSend);
    EXPECT_TRUE(handshaking.vAddrToSend.empty());
    EXPECT_EQ(handshaking.addrLocal, CService());
}

} // namespace

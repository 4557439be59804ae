#include "rpc/rpcnet.h"

#include "crypto/key.h"
#include "net/alert.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "rpcrun.h"
#include "testutil/scriptfixtures.h"
#include "util/serialize.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class RpcNetTest : public ::testing::Test {
protected:
    std::vector<std::unique_ptr<CNetNode>> vPeers;

    CNetNode& AddPeer(const std::string& strName, const CService& service = CService("198.51.100.7", 9134)) {
        vPeers.push_back(std::make_unique<CNetNode>(platform::INVALID_SOCKET_HANDLE, CPeerAddress(service), strName));
        LOCK(cs_vNodes);
        vNodes.push_back(vPeers.back().get());
        return *vPeers.back();
    }
    void TearDown() override {
        LOCK(cs_vNodes);
        for (const auto& peer : vPeers)
            vNodes.erase(std::find(vNodes.begin(), vNodes.end(), peer.get()));
    }
};

TEST_F(RpcNetTest, EmptyPeerListAndUsage) {
    EXPECT_EQ(RunRpc("getconnectioncount"), "0");
    EXPECT_EQ(RunRpc("getnodes"), "\"\"");
    EXPECT_EQ(RunRpc("getpeerinfo"), "[]");
    for (const char* pszCommand : {"getconnectioncount", "getnodes", "getpeerinfo"})
        EXPECT_EQ(RunRpc(pszCommand, {1}), RpcUsage(pszCommand)) << pszCommand;
}

TEST_F(RpcNetTest, NodesListsOnlyPeersOnTheDefaultPort) {
    AddPeer("203.0.113.5:9134");
    AddPeer("203.0.113.5:19134");
    AddPeer("[2001:db8::1]:9134");
    AddPeer("[2001:db8::9134]:8333");
    AddPeer("seed.example:9134");
    AddPeer("9134");
    EXPECT_EQ(RunRpc("getconnectioncount"), "6");
    EXPECT_EQ(RunRpc("getnodes"), "\"addnode=203.0.113.5\\naddnode=[2001:db8::1]\\naddnode=seed.example\\n\"");
}

TEST_F(RpcNetTest, PeerInfoMembersInOrder) {
    CNetNode& peer = AddPeer("203.0.113.5:9134");
    peer.nServices = 1;
    peer.nLastSend = 1700000001;
    peer.nLastRecv = 1700000002;
    peer.nTimeConnected = 1700000000;
    peer.nVersion = 60013;
    peer.strSubVer = "/Tovalint:2.1/";
    peer.nStartHeight = 42;
    peer.nMisbehavior = 7;
    CNetNode& inbound = AddPeer("", CService("192.0.2.1", 4000));
    inbound.fInbound = true;
    inbound.nServices = 0x1234567890ULL;
    EXPECT_EQ(RunRpc("getpeerinfo"),
              "[{\"addr\":\"203.0.113.5:9134\",\"services\":\"00000001\",\"lastsend\":1700000001,\"lastrecv\":"
              "1700000002,\"conntime\":1700000000,\"version\":60013,\"subver\":\"/Tovalint:2.1/\",\"inbound\":false,"
              "\"startingheight\":42,\"banscore\":7},"
              "{\"addr\":\"192.0.2.1:4000\",\"services\":\"1234567890\",\"lastsend\":0,\"lastrecv\":0,\"conntime\":" +
                  std::to_string(inbound.nTimeConnected) +
                  ",\"version\":0,\"subver\":\"\",\"inbound\":true,\"startingheight\":-1,\"banscore\":0}]");
}

} // namespace

namespace {

class RpcSendAlertTest : public RpcNetTest {
protected:
    CKey keyMaster = FixtureKey(5);
    std::string strSavedKey;

    void SetUp() override {
        RpcNetTest::SetUp();
        SetMockTime(ALERT_TEST_TIME);
        strSavedKey = InstallAlertMasterPubKeyForTest(ToHexString(keyMaster.GetPubKey().Raw()));
        ClearAlertsForTest();
    }
    void TearDown() override {
        ClearAlertsForTest();
        InstallAlertMasterPubKeyForTest(strSavedKey);
        SetMockTime(0);
        RpcNetTest::TearDown();
    }

    static std::string DerHex(const CKey& key) {
        const CLockedBytes vch = key.GetPrivKey();
        return ToHexString(std::vector<unsigned char>(vch.begin(), vch.end()));
    }
    static constexpr int64_t ALERT_TEST_TIME = 1700000000;
};

TEST_F(RpcSendAlertTest, SignsStoresAndRelaysWithTheMasterKeyAlone) {
    CNetNode& peer = AddPeer("203.0.113.5:9134");
    peer.nVersion = NODE_PROTOCOL_VERSION;
    CNetNode& silent = AddPeer("203.0.113.6:9134"); // has not sent its version yet
    const std::string strKey = DerHex(keyMaster);
    struct Case {
        JsonArray params;
        std::string strExpected;
    };
    const Case cases[] = {
        {{"first", strKey, 0, 70000, 5, 10},
         "{\"strStatusBar\":\"first\",\"nVersion\":60013,\"nMinVer\":0,\"nMaxVer\":70000,\"nPriority\":5,\"nID\":10}"},
        {{"zero", strKey, 1, 2, 3, 11, 0},
         "{\"strStatusBar\":\"zero\",\"nVersion\":60013,\"nMinVer\":1,\"nMaxVer\":2,\"nPriority\":3,\"nID\":11}"},
        {{"cancel", strKey, 1, 2, 3, 12, 5, "extra"},
         "{\"strStatusBar\":\"cancel\",\"nVersion\":60013,\"nMinVer\":1,\"nMaxVer\":2,\"nPriority\":3,\"nID\":12,"
         "\"nCancel\":5}"},
        {{"other", DerHex(FixtureKey(6)), 0, 1, 1, 13}, RpcErrorText(RpcMiscError, "Failed to process alert.\n")},
        {{"nokey", "zz", 0, 1, 1, 14}, RpcErrorText(RpcMiscError, "Unable to sign alert, check private key?\n")},
        {{"short", strKey, 0, 1, 1}, RpcUsage("sendalert")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunRpc("sendalert", c.params), c.strExpected) << WriteJsonCompact(c.params);
    EXPECT_EQ(ParseJson(RunRpc("sendalert", {"typed", strKey, "0", 1, 1, 15})).getObject().find("code")->getInt64(),
              RpcMiscError);

    // The three accepted alerts are stored for a year, and each went to the peer that said its version.
    LOCK(cs_mapAlerts);
    ASSERT_EQ(mapAlerts.size(), 3u);
    for (const auto& [hash, alert] : mapAlerts) {
        EXPECT_EQ(alert.nExpiration, ALERT_TEST_TIME + SENT_ALERT_LIFETIME_SECONDS);
        EXPECT_EQ(alert.nRelayUntil, ALERT_TEST_TIME + SENT_ALERT_LIFETIME_SECONDS);
        EXPECT_EQ(peer.setAlertsKnown.count(hash), 1u);
        EXPECT_EQ(silent.setAlertsKnown.count(hash), 0u);
    }
}

} // namespace

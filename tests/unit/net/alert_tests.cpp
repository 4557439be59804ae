#include "net/alert.h"

#include "chain/chainparams.h"
#include "chain/warnings.h"
#include "crypto/key.h"
#include "net/node.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "util/coreuisignals.h"
#include "util/options.h"
#include "util/strencodings.h"

#include <boost/signals2/connection.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int64_t HOUR = 3600;

class AlertTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        key.MakeNewKey(false);
        strPreviousKey = InstallAlertMasterPubKeyForTest(ToHexString(key.GetPubKey().Raw()));
        ClearAlertsForTest();
        connection = coreUiSignals.NotifyAlertStatus.connect(
            [this](const uint256& hash, ChangeType status) { vSignals.emplace_back(hash, status); });
    }
    void TearDown() override {
        connection.disconnect();
        ClearAlertsForTest();
        InstallAlertMasterPubKeyForTest(strPreviousKey);
        PeerTest::TearDown();
    }

    // An alert in effect for an hour that applies to every version.
    static CAlertBody Body(int32_t nID) {
        CAlertBody body;
        body.nVersion = NODE_PROTOCOL_VERSION;
        body.nRelayUntil = PEER_TEST_TIME + HOUR;
        body.nExpiration = PEER_TEST_TIME + HOUR;
        body.nID = nID;
        body.nMinVer = 0;
        body.nMaxVer = 999999;
        body.nPriority = 1;
        body.strStatusBar = "alert " + std::to_string(nID);
        return body;
    }
    // The alert as a peer sends it: only the message bytes and the signature.
    CAlert Signed(const CAlertBody& body, const CKey* pKey = nullptr) const {
        CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        body.WriteTo(ss);
        CAlert alert;
        alert.vchMsg.assign(ss.begin(), ss.end());
        EXPECT_TRUE((pKey != nullptr ? *pKey : key).SignHash(alert.GetMessageHash(), alert.vchSig));
        return alert;
    }
    static bool Stored(const CAlert& alert) { return !CAlert::FindByHash(alert.GetMessageHash()).IsEmpty(); }
    static size_t StoredCount() {
        LOCK(cs_mapAlerts);
        return mapAlerts.size();
    }
    static size_t QueuedAlerts(CNetNode& node) {
        LOCK(node.cs_vSend);
        size_t n = 0;
        for (const CDataStream& buf : node.vSendQueue)
            if (buf.size() >= 24 && std::string(&*buf.begin() + 4, 5) == "alert") n++;
        return n;
    }

    CKey key;
    std::string strPreviousKey;
    boost::signals2::connection connection;
    std::vector<std::pair<uint256, ChangeType>> vSignals;
};

TEST(AlertMasterKey, EachNetworkHasItsOwnAndTheDevelopmentKeyIsCompressed) {
    const std::string strInstalled = InstallAlertMasterPubKeyForTest("");
    struct Case {
        bool fTestNetwork;
        bool fDevNetwork;
        const char* pszKey;
    };
    const Case cases[] = {
        {false, false, ALERT_MASTER_PUBKEY_HEX_MAIN},
        {true, false, ALERT_MASTER_PUBKEY_HEX_TEST},
        {true, true, ALERT_MASTER_PUBKEY_HEX_DEV},
    };
    for (const Case& c : cases) {
        SelectChainParameters(c.fTestNetwork, c.fDevNetwork);
        EXPECT_EQ(AlertMasterPubKeyHex(), c.pszKey) << c.fTestNetwork << c.fDevNetwork;
    }
    SelectChainParameters(false);
    CKey key;
    ASSERT_TRUE(key.SetPubKey(CPublicKey(ParseHexBytes(ALERT_MASTER_PUBKEY_HEX_DEV))));
    EXPECT_TRUE(key.IsCompressed());
    InstallAlertMasterPubKeyForTest(strInstalled);
}

TEST_F(AlertTest, BodyBytesFollowTheGrammar) {
    CAlertBody body;
    body.nVersion = 1;
    body.nRelayUntil = 2;
    body.nExpiration = 3;
    body.nID = 4;
    body.nCancel = 5;
    body.setCancel = {7, 6};
    body.nMinVer = 8;
    body.nMaxVer = 9;
    body.setSubVer = {"b", "a"};
    body.nPriority = 10;
    body.strComment = "c";
    body.strStatusBar = "s";
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    body.WriteTo(ss);
    EXPECT_EQ(ToHexString(ss.UnreadBytes()), "01000000"
                                             "0200000000000000"
                                             "0300000000000000"
                                             "04000000"
                                             "05000000"
                                             "02"
                                             "06000000"
                                             "07000000"
                                             "08000000"
                                             "09000000"
                                             "02"
                                             "0161"
                                             "0162"
                                             "0a000000"
                                             "0163"
                                             "0173"
                                             "00");

    // The message: both vectors length-prefixed; reading it back and checking the signature gives the body.
    CAlert alert = Signed(body);
    CDataStream ssMsg(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ssMsg << alert;
    CAlert received;
    ssMsg >> received;
    EXPECT_TRUE(ssMsg.empty());
    ASSERT_TRUE(received.CheckSignature());
    EXPECT_EQ(received.Format(), body.Format());
    EXPECT_NE(received.Format().find("    setCancel    = 6 7 \n"), std::string::npos);
    EXPECT_NE(received.Format().find("    setSubVer    = \"a\" \"b\" \n"), std::string::npos);

    // A body cut short throws once the signature checked out.
    CAlert cut = alert;
    cut.vchMsg.resize(20);
    EXPECT_TRUE(key.SignHash(cut.GetMessageHash(), cut.vchSig));
    EXPECT_THROW((void)cut.CheckSignature(), std::ios_base::failure);
}

TEST_F(AlertTest, AcceptanceRules) {
    CKey otherKey;
    otherKey.MakeNewKey(true);
    CAlertBody compromised = Body(ALERT_ID_KEY_COMPROMISED);
    compromised.nExpiration = ALERT_KEY_COMPROMISED_EXPIRATION;
    compromised.nCancel = ALERT_KEY_COMPROMISED_CANCEL;
    compromised.nMaxVer = ALERT_ID_KEY_COMPROMISED;
    compromised.nPriority = ALERT_KEY_COMPROMISED_PRIORITY;
    compromised.strStatusBar = ALERT_KEY_COMPROMISED_TEXT;
    CAlertBody compromisedOtherText = compromised;
    compromisedOtherText.strStatusBar += ".";
    CAlertBody compromisedSubVer = compromised;
    compromisedSubVer.setSubVer = {"/Tovalint:2.1.0.2/"};
    CAlertBody expired = Body(1);
    expired.nExpiration = PEER_TEST_TIME - 1;

    CAlert damaged = Signed(Body(1));
    damaged.vchSig[damaged.vchSig.size() / 2] ^= 0x01;

    struct Case {
        const char* pszWhat;
        CAlert alert;
        bool fAccepted;
    } cases[] = {
        {"signed with the master key", Signed(Body(1)), true},
        {"signed with another key", Signed(Body(1), &otherKey), false},
        {"a damaged signature", damaged, false},
        {"expired", Signed(expired), false},
        {"the key-compromised alert in its one form", Signed(compromised), true},
        {"the reserved id with another text", Signed(compromisedOtherText), false},
        {"the reserved id with a sub-version set", Signed(compromisedSubVer), false},
    };
    for (Case& c : cases) {
        ClearAlertsForTest();
        vSignals.clear();
        EXPECT_EQ(c.alert.AcceptAlert(false), c.fAccepted) << c.pszWhat;
        EXPECT_EQ(StoredCount(), c.fAccepted ? 1u : 0u) << c.pszWhat;
        EXPECT_EQ(vSignals.size(), c.fAccepted ? 1u : 0u) << c.pszWhat;
    }

    // The same alert again changes nothing.
    ClearAlertsForTest();
    CAlert alert = Signed(Body(1));
    ASSERT_TRUE(alert.AcceptAlert(false));
    CAlert again = Signed(Body(1));
    again.vchSig = alert.vchSig;
    EXPECT_TRUE(again.AcceptAlert(false));
    EXPECT_EQ(StoredCount(), 1u);
    const CAlert found = CAlert::FindByHash(alert.GetMessageHash());
    EXPECT_EQ(found.strStatusBar, "alert 1");
    EXPECT_TRUE(CAlert::FindByHash(uint256(7)).IsEmpty());
}

TEST_F(AlertTest, CancelAndExpiry) {
    CAlert five = Signed(Body(5));
    CAlert nine = Signed(Body(9));
    ASSERT_TRUE(five.AcceptAlert(false));
    ASSERT_TRUE(nine.AcceptAlert(false));
    CAlertBody cancelling = Body(10);
    cancelling.nCancel = 7;
    CAlert ten = Signed(cancelling);
    vSignals.clear();
    const std::string strLog = LoggedText([&] { EXPECT_TRUE(ten.AcceptAlert(false)); });
    EXPECT_NE(strLog.find("cancelling alert 5\n"), std::string::npos);
    EXPECT_FALSE(Stored(five));
    EXPECT_TRUE(Stored(nine));
    ASSERT_EQ(vSignals.size(), 2u);
    EXPECT_EQ(vSignals[0], std::make_pair(five.GetMessageHash(), CT_DELETED));
    EXPECT_EQ(vSignals[1], std::make_pair(ten.GetMessageHash(), CT_NEW));

    // An older alert that a stored one cancels is refused; setCancel cancels ids above nCancel too.
    CAlert four = Signed(Body(4));
    const std::string strRefused = LoggedText([&] { EXPECT_FALSE(four.AcceptAlert(false)); });
    EXPECT_NE(strRefused.find("alert already cancelled by 10\n"), std::string::npos);
    EXPECT_FALSE(Stored(four));
    CAlertBody listing = Body(11);
    listing.setCancel = {9};
    ASSERT_TRUE(Signed(listing).AcceptAlert(false));
    EXPECT_FALSE(Stored(nine));

    // With the clock past their expiry, the next accepted alert removes the stored ones.
    CAlertBody later = Body(20);
    later.nExpiration = PEER_TEST_TIME + 3 * HOUR;
    SetMockTime(PEER_TEST_TIME + 2 * HOUR);
    EXPECT_FALSE(CAlert::FindByHash(ten.GetMessageHash()).IsActive());
    const std::string strExpiry = LoggedText([&] { EXPECT_TRUE(Signed(later).AcceptAlert(false)); });
    EXPECT_NE(strExpiry.find("expiring alert 10\n"), std::string::npos);
    EXPECT_FALSE(Stored(ten));
    EXPECT_EQ(StoredCount(), 1u);
}

TEST_F(AlertTest, RelayOncePerPeerAndOnlyWhileItMatters) {
    CNetNode peer(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1));
    CAlert alert = Signed(Body(1));
    ASSERT_TRUE(alert.AcceptAlert(false));
    EXPECT_FALSE(alert.RelayToPeer(&peer)) << "no version message yet";
    peer.nVersion = NODE_PROTOCOL_VERSION;
    peer.strSubVer = "/Other:1.0/";
    EXPECT_TRUE(alert.RelayToPeer(&peer));
    EXPECT_FALSE(alert.RelayToPeer(&peer));
    EXPECT_EQ(QueuedAlerts(peer), 1u);

    // Meant for another client: stored, not shown, relayed while nRelayUntil lies ahead.
    CAlertBody foreign = Body(2);
    foreign.setSubVer = {"/Other:1.0/"};
    foreign.nRelayUntil = PEER_TEST_TIME + 60;
    CAlert foreignAlert = Signed(foreign);
    vSignals.clear();
    ASSERT_TRUE(foreignAlert.AcceptAlert(false));
    EXPECT_TRUE(vSignals.empty());
    EXPECT_FALSE(foreignAlert.AppliesToMe());
    CNetNode mine(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(2));
    mine.nVersion = NODE_PROTOCOL_VERSION;
    mine.strSubVer = "/Tovalint:2.1.0.2/";
    CNetNode late(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(3));
    late.nVersion = NODE_PROTOCOL_VERSION;
    late.strSubVer = "/Tovalint:2.1.0.2/";
    EXPECT_TRUE(foreignAlert.RelayToPeer(&mine));
    SetMockTime(PEER_TEST_TIME + 61);
    EXPECT_FALSE(foreignAlert.RelayToPeer(&late));
    EXPECT_TRUE(foreignAlert.RelayToPeer(&peer)) << "it applies to that peer";

    CAlertBody ownBody = Body(3);
    ownBody.setSubVer = {"/Tovalint:2.1.0.2/"};
    CAlert own = Signed(ownBody);
    ASSERT_TRUE(own.CheckSignature());
    EXPECT_TRUE(own.AppliesToMe());
}

TEST_F(AlertTest, MessageFromPeer) {
    CNetNode from(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(1));
    from.nVersion = NODE_PROTOCOL_VERSION;
    CAlert alert = Signed(Body(1));
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << alert;
    CDataStream first = ss;
    EXPECT_TRUE(ProcessAlertMessage(&from, first));
    EXPECT_TRUE(Stored(alert));
    CDataStream second = ss;
    EXPECT_FALSE(ProcessAlertMessage(&from, second)) << "known to the peer";
    EXPECT_EQ(from.nMisbehavior.load(), 0);

    CAlert damaged = Signed(Body(2));
    damaged.vchSig[damaged.vchSig.size() / 2] ^= 0x01;
    CDataStream ssBad(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ssBad << damaged;
    EXPECT_FALSE(ProcessAlertMessage(&from, ssBad));
    EXPECT_EQ(from.nMisbehavior.load(), ALERT_REFUSED_DOS_SCORE);

    CNetNode fresh(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(2));
    fresh.nVersion = NODE_PROTOCOL_VERSION;
    RelayStoredAlerts(&fresh);
    EXPECT_EQ(QueuedAlerts(fresh), 1u);
}

TEST_F(AlertTest, WarningsShowTheApplicableAlert) {
    CAlertBody body = Body(1);
    body.nPriority = 5000;
    body.strStatusBar = "Upgrade required";
    ASSERT_TRUE(Signed(body).AcceptAlert(false));
    EXPECT_EQ(GetWarnings("statusbar"), "Upgrade required");
    EXPECT_EQ(GetWarnings("rpc"), "Upgrade required");
}

TEST_F(AlertTest, NotifyCommandGetsTheQuotedFilteredText) {
    const std::filesystem::path out = dataDir.Path() / "notified";
    struct Case {
        const char* pszCommand;
        const char* pszText;
        const char* pszWritten;
    } cases[] = {
        {"echo %s > ", "Upgrade now!", "Upgrade now\n"},
        {"echo %s %s > ", "Upgrade now!", "Upgrade now Upgrade now\n"},
        {"echo %s > ", "x'; touch pwned; echo '$(touch pwned2)`touch pwned3`\"",
         "x; touch pwned; echo touch pwned2touch pwned3\n"},
    };
    int nID = 1;
    for (const Case& c : cases) {
        std::filesystem::remove(out);
        mapOptions["-alertnotify"] = "cd '" + dataDir.Path().string() + "' && " + c.pszCommand + out.string();
        CAlertBody body = Body(nID++);
        body.strStatusBar = c.pszText;
        ASSERT_TRUE(Signed(body).AcceptAlert(false)) << c.pszText;
        std::ifstream file(out);
        std::stringstream written;
        written << file.rdbuf();
        EXPECT_EQ(written.str(), c.pszWritten) << c.pszText;
    }
    for (const char* pszName : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(std::filesystem::exists(dataDir.Path() / pszName)) << pszName;
}

} // namespace

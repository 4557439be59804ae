/*
 * Feeds hand-built smsg payloads to SecureMsgReceiveData through a test peer and judges the
 * receiver by three traces: the peer's nMisbehavior, the commands queued for it, and the state of
 * secMsgBuckets. The free functions at the top assemble the wire formats from little-endian
 * fields, so a test can state a count that disagrees with the data behind it. The clock is mocked,
 * which makes ages and pacing exact to the second. The last fixture runs two nodes in one process
 * and carries the queued commands between them.
 */
#include "smsgbucketfixture.h"

#include "net/smsghooks.h"
#include "smsg/smsgprotocol.h"
#include "smsg/wallethooks.h"

#include "smsg/smsgcrypt.h"
#include "util/options.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr int64_t NOW = SMSG_TEST_TIME;

std::vector<unsigned char> Count(uint32_t n) {
    std::vector<unsigned char> v;
    PutLE(v, n, 4);
    return v;
}

std::vector<unsigned char> Time(int64_t n) {
    std::vector<unsigned char> v;
    PutLE(v, static_cast<uint64_t>(n), 8);
    return v;
}

std::vector<unsigned char> Cat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An inventory of records (time, count, hash); nCount overrides the stated number of records.
std::vector<unsigned char> Inv(const std::vector<std::tuple<int64_t, uint32_t, uint32_t>>& vRecords,
                               int64_t nCount = -1) {
    // A negative nCount means the real number of records. With nCount given, only the leading four
    // bytes change: Inv(EmptyRecords(1), 289) is 4 + 16 = 20 bytes long but claims 289 records.
    std::vector<unsigned char> v =
        Count(nCount < 0 ? static_cast<uint32_t>(vRecords.size()) : static_cast<uint32_t>(nCount));
    for (const auto& [t, c, h] : vRecords) {
        PutLE(v, static_cast<uint64_t>(t), 8);
        PutLE(v, c, 4);
        PutLE(v, h, 4);
    }
    return v;
}

std::vector<std::tuple<int64_t, uint32_t, uint32_t>> EmptyRecords(size_t n) {
    return std::vector<std::tuple<int64_t, uint32_t, uint32_t>>(n, {SecMsgBucketTime(NOW), 0, 0});
}

std::vector<unsigned char> PairOf(const SecMsgHeader& msg) {
    std::vector<unsigned char> v = Time(msg.timestamp);
    unsigned char sample[SMSG_SAMPLE_LEN];
    SecMsgPayloadSample(msg.vchPayload.data(), msg.vchPayload.size(), sample);
    v.insert(v.end(), sample, sample + SMSG_SAMPLE_LEN);
    return v;
}

// Writes a 12-byte head, four bytes for the count and eight for the bucket time, then the messages
// with nothing between them. nCount is not compared with vMessages, so a bunch can promise more
// messages than it carries.
std::vector<unsigned char> Bunch(uint32_t nCount, int64_t nBucket,
                                 const std::vector<std::vector<unsigned char>>& vMessages) {
    std::vector<unsigned char> v = Cat(Count(nCount), Time(nBucket));
    for (const auto& m : vMessages)
        v = Cat(v, m);
    return v;
}

class SecMsgProtocolTest : public SecMsgBucketTest {
protected:
    std::unique_ptr<CNetNode> peer;

    void SetUp() override {
        SecMsgBucketTest::SetUp();
        peer = MakeTestPeer();
        // A bucket's lockPeerId is held against this id, so the tests lock for 5 to mean this peer
        // and for 9 to mean another.
        peer->smsgData.nPeerId = 5;
    }
    int Receive(const char* pszCommand, const std::vector<unsigned char>& vch) {
        CDataStream s = VectorPayload(vch);
        return SecureMsgReceiveData(peer.get(), pszCommand, s);
    }
    // Returns a copy taken under the lock. It uses find because operator[] would create the
    // bucket; an absent one reads as a default SecMsgBucket.
    SecMsgBucket Bucket(int64_t nTime) {
        LOCK(cs_smsg);
        const auto it = secMsgBuckets.find(nTime);
        return it == secMsgBuckets.end() ? SecMsgBucket() : it->second;
    }
};

} // namespace

// Limits are tested from both sides: 289 inventory records pass and 290 cost a point, a time 60 s
// ahead is free and 61 s ahead is charged. A show or want too short to read costs nothing, whereas
// a short inv, match or ignore costs 1.
TEST_F(SecMsgProtocolTest, CraftedPayloadsCostTheirPenaltiesAndGetTheirAnswers) {
    const int64_t nBucket = SecMsgBucketTime(NOW);
    // Two records 172900 s old cost 1 each, together 2, and the inventory is still answered. A
    // show counting 2^29 times of 8 bytes would need 2^32 bytes, which is 0 in 32 bits, so the
    // length check has to be made in a wider type. The 103-byte message ends one byte short of the
    // 104-byte header.
    const struct {
        const char* pszName;
        const char* pszCommand;
        std::vector<unsigned char> vchData;
        int nPenalty;
        const char* pszAnswer;
    } cases[] = {
        {"inv without count", "smsgInv", {1, 2, 3}, 1, ""},
        {"inv of none", "smsgInv", Inv({}), 0, "smsgMatch"},
        {"inv of 289", "smsgInv", Inv(EmptyRecords(289)), 0, "smsgMatch"},
        {"inv of 290", "smsgInv", Inv(EmptyRecords(290)), 1, ""},
        {"inv counting 2^32-1", "smsgInv", Count(0xFFFFFFFF), 1, ""},
        {"inv counting 289 with 1", "smsgInv", Inv(EmptyRecords(1), 289), 1, ""},
        {"inv within the grace", "smsgInv", Inv({{NOW - 172830, 1, 1}}), 0, "smsgMatch"},
        {"inv expired", "smsgInv", Inv({{NOW - 172900, 1, 1}, {NOW - 172900, 1, 1}}), 2, "smsgMatch"},
        {"inv 60 ahead", "smsgInv", Inv({{NOW + 60, 0, 0}}), 0, "smsgMatch"},
        {"inv 61 ahead", "smsgInv", Inv({{NOW + 61, 1, 1}}), 1, "smsgMatch"},
        {"inv of an unseen bucket", "smsgInv", Inv({{nBucket, 1, 7}}), 0, "smsgShow"},
        {"show without count", "smsgShow", {1, 2, 3}, 0, ""},
        {"show counting 2^32-1", "smsgShow", Cat(Count(0xFFFFFFFF), Time(nBucket)), 0, ""},
        {"show counting 2^29", "smsgShow", Cat(Count(1u << 29), Time(nBucket)), 0, ""},
        {"show of an absent bucket", "smsgShow", Cat(Count(1), Time(nBucket)), 0, ""},
        {"have without time", "smsgHave", {1, 2}, 0, ""},
        {"have expired", "smsgHave", Cat(Time(NOW - 172801), std::vector<unsigned char>(16, 1)), 0, ""},
        {"have 61 ahead", "smsgHave", Cat(Time(NOW + 61), std::vector<unsigned char>(16, 1)), 1, ""},
        {"have of nothing new", "smsgHave", Time(nBucket), 0, ""},
        {"want without time", "smsgWant", {1}, 0, ""},
        {"want of an absent bucket", "smsgWant", Cat(Time(nBucket), std::vector<unsigned char>(16, 1)), 0, ""},
        {"msg short", "smsgMsg", std::vector<unsigned char>(11, 0), 0, ""},
        {"msg bucket ahead", "smsgMsg", Bunch(1, NOW + 61, {}), 0, ""},
        {"msg bucket expired", "smsgMsg", Bunch(1, NOW - 172801, {}), 0, ""},
        {"msg of none", "smsgMsg", Bunch(0, nBucket, {}), 1, ""},
        {"msg of 501", "smsgMsg", Bunch(501, nBucket, {}), 1, ""},
        {"msg of 2^32-1", "smsgMsg", Bunch(0xFFFFFFFF, nBucket, {}), 1, ""},
        {"msg cut in the header", "smsgMsg", Bunch(1, nBucket, {std::vector<unsigned char>(103, 1)}), 0, ""},
        {"match short", "smsgMatch", {1, 2, 3, 4, 5, 6, 7}, 1, ""},
        {"ignore short", "smsgIgnore", {}, 1, ""},
        {"unknown command", "smsgOther", {1, 2, 3}, 0, ""},
    };
    for (const auto& c : cases) {
        {
            LOCK(cs_smsg);
            // Rows about absent or unseen buckets need an empty map, whatever an earlier row left
            // behind.
            secMsgBuckets.clear();
        }
        peer = MakeTestPeer();
        Receive(c.pszCommand, c.vchData);
        EXPECT_EQ(peer->nMisbehavior.load(), c.nPenalty) << c.pszName;
        EXPECT_EQ(Commands(TakeSent(*peer)), c.pszAnswer) << c.pszName;
    }
}

TEST_F(SecMsgProtocolTest, StreamsThatStateMoreThanTheyHoldAreRefusedWithoutAllocating) {
    const struct {
        const char* pszName;
        std::vector<unsigned char> vchStream;
    } cases[] = {
        {"length 2^32 with 4 bytes", {0xfe, 0, 0, 0, 0, 1, 2, 3, 4}},
        {"length 2^64-1", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"non-canonical length", {0xfd, 3, 0, 1, 2, 3}},
        {"length cut short", {0xfd, 3}},
    };
    for (const auto& c : cases) {
        peer = MakeTestPeer();
        // Built directly and not through Receive, because these bytes include the length prefix
        // itself. After 0xfd a two-byte length follows: {0xfd, 3, 0} spells 3 in three bytes
        // although one would do, and {0xfd, 3} ends inside the length. 0xff with eight more 0xff
        // bytes states 2^64 - 1.
        CDataStream s(c.vchStream, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        SecureMsgReceiveData(peer.get(), "smsgShow", s);
        EXPECT_EQ(peer->nMisbehavior.load(), 0) << c.pszName;
        EXPECT_TRUE(TakeSent(*peer).empty()) << c.pszName;
    }
}

TEST_F(SecMsgProtocolTest, HandshakePacingAndInventories) {
    SecureMsgSendData(peer.get());
    EXPECT_EQ(Commands(TakeSent(*peer)), "smsgPing");
    const uint32_t nId = peer->smsgData.nPeerId;
    EXPECT_NE(nId, 0u);
    EXPECT_EQ(peer->smsgData.nLastSeen, NOW);

    std::unique_ptr<CNetNode> other = MakeTestPeer(9135);
    SecureMsgSendData(other.get());
    EXPECT_EQ(other->smsgData.nPeerId, nId + 1);
    CDataStream empty(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    SecureMsgReceiveData(other.get(), "smsgPing", empty);
    EXPECT_EQ(Commands(TakeSent(*other)), "smsgPing smsgPong");

    // Not enabled yet: nothing; enabled but within 2 s: nothing.
    SetMockTime(NOW + 5);
    SecureMsgSendData(peer.get());
    SecureMsgReceiveData(peer.get(), "smsgPong", empty);
    EXPECT_TRUE(peer->smsgData.fEnabled);
    SetMockTime(NOW + 6);
    ASSERT_EQ(Store(RawMessage(NOW)), 0);
    // Puts the last turn one second back, so only the pacing can hold back the bucket just stored.
    // At NOW + 7 two seconds have passed and the same call announces it.
    peer->smsgData.nLastSeen = NOW + 5;
    SecureMsgSendData(peer.get());
    EXPECT_TRUE(TakeSent(*peer).empty());

    SetMockTime(NOW + 7);
    SecureMsgSendData(peer.get());
    const std::vector<CSentMessage> vSent = TakeSent(*peer);
    ASSERT_EQ(Commands(vSent), "smsgInv");
    const SecMsgBucket bucket = Bucket(SecMsgBucketTime(NOW));
    EXPECT_EQ(vSent[0].Vector(), Inv({{SecMsgBucketTime(NOW), 1, bucket.hash}}));
    EXPECT_GE(peer->smsgData.nWakeCounter, SMSG_WAKE_MIN - 1);
    EXPECT_LT(peer->smsgData.nWakeCounter, SMSG_WAKE_MIN + SMSG_WAKE_RANGE - 1);

    // After a match later than the bucket's change, the bucket is left out; ignoring stops the turns.
    Receive("smsgMatch", Time(NOW + 8));
    // NOW + 9 is again two seconds after the last turn, so the silence comes from the match and
    // not from the pacing. The bucket changed at NOW + 6, before the matched time of NOW + 8.
    SetMockTime(NOW + 9);
    SecureMsgSendData(peer.get());
    EXPECT_TRUE(TakeSent(*peer).empty());
    Receive("smsgIgnore", Time(NOW + 100));
    EXPECT_EQ(peer->smsgData.nIgnoreUntil, NOW + 100);
    // Forgetting the match makes the bucket due again; without this the silence at NOW + 20 could
    // come from the match instead of the ignore time, which runs to NOW + 100.
    peer->smsgData.nLastMatched = 0;
    SetMockTime(NOW + 20);
    SecureMsgSendData(peer.get());
    EXPECT_TRUE(TakeSent(*peer).empty());
    Receive("smsgInv", Inv({}));
    EXPECT_TRUE(TakeSent(*peer).empty()); // dropped while ignored
    CDataStream empty2(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    SecureMsgReceiveData(peer.get(), "smsgDisabled", empty2);
    EXPECT_FALSE(peer->smsgData.fEnabled);
}

TEST_F(SecMsgProtocolTest, MatchTimesAheadOfTheClockAreTakenAsNow) {
    // A bucket unchanged since nLastMatched is not announced, so a match time far in the future
    // would keep later changes quiet. Up to 60 s ahead the time is kept; 61 s ahead it is replaced
    // by the current time.
    Receive("smsgMatch", Time(NOW + 60));
    EXPECT_EQ(peer->smsgData.nLastMatched, NOW + 60);
    Receive("smsgMatch", Time(NOW + 61));
    EXPECT_EQ(peer->smsgData.nLastMatched, NOW);
}

// A bucket is asked for when the peer states more messages than this node holds, or the same
// number with another hash. A smaller number asks for nothing, whatever the hash, because then it
// is the peer that holds fewer.
TEST_F(SecMsgProtocolTest, InventoriesAskOnlyForDifferingUnlockedBuckets) {
    const int64_t nA = SecMsgBucketTime(NOW);
    const int64_t nB = nA - 600;
    ASSERT_EQ(Store(RawMessage(nA)), 0);
    ASSERT_EQ(Store(RawMessage(nB)), 0);
    const uint32_t nHashA = Bucket(nA).hash;
    const uint32_t nHashB = Bucket(nB).hash;
    const struct {
        const char* pszName;
        std::vector<unsigned char> vchInv;
        std::vector<unsigned char> vchShow;
    } cases[] = {
        {"equal", Inv({{nB, 1, nHashB}, {nA, 1, nHashA}}), {}},
        {"other hash", Inv({{nB, 1, nHashB + 1}, {nA, 1, nHashA}}), Cat(Count(1), Time(nB))},
        {"more", Inv({{nB, 2, nHashB}, {nA, 3, 0}}), Cat(Cat(Count(2), Time(nB)), Time(nA))},
        {"fewer", Inv({{nB, 0, 0}, {nA, 0, 9}}), {}},
    };
    for (const auto& c : cases) {
        Receive("smsgInv", c.vchInv);
        const std::vector<CSentMessage> vSent = TakeSent(*peer);
        ASSERT_EQ(vSent.size(), 1u) << c.pszName;
        if (c.vchShow.empty()) {
            EXPECT_EQ(vSent[0].strCommand, "smsgMatch") << c.pszName;
            EXPECT_EQ(vSent[0].Vector(), Time(NOW)) << c.pszName;
        } else {
            EXPECT_EQ(vSent[0].strCommand, "smsgShow") << c.pszName;
            EXPECT_EQ(vSent[0].Vector(), c.vchShow) << c.pszName;
        }
    }

    // Shown buckets are listed entry by entry; a have with missing pairs locks the bucket for the peer.
    Receive("smsgShow", Cat(Cat(Count(2), Time(nA)), Time(nA + 600)));
    std::vector<CSentMessage> vSent = TakeSent(*peer);
    ASSERT_EQ(Commands(vSent), "smsgHave");
    {
        LOCK(cs_smsg);
        const SecMsgBucketEntry& entry = *secMsgBuckets[nA].entries.begin();
        EXPECT_EQ(vSent[0].Vector(), Cat(Cat(Time(nA), Time(entry.timestamp)),
                                         std::vector<unsigned char>(entry.sample, entry.sample + 8)));
    }
    const SecMsgHeader missing = RawMessage(nA + 1);
    const std::vector<unsigned char> vchHave = vSent[0].Vector();
    // The list repeats the pair this node already holds and adds one it lacks. The want must carry
    // the lacking pair alone, and the bucket is then locked for peer 5, the id given in SetUp.
    Receive("smsgHave", Cat(vchHave, PairOf(missing)));
    vSent = TakeSent(*peer);
    ASSERT_EQ(Commands(vSent), "smsgWant");
    EXPECT_EQ(vSent[0].Vector(), Cat(Time(nA), PairOf(missing)));
    EXPECT_EQ(Bucket(nA).lockCount, 3u);
    EXPECT_EQ(Bucket(nA).lockPeerId, 5u);

    // While it is locked, an inventory differing only there gives neither show nor match, and haves are dropped.
    Receive("smsgInv", Inv({{nB, 1, nHashB}, {nA, 2, 0}}));
    EXPECT_TRUE(TakeSent(*peer).empty());
    Receive("smsgHave", Cat(Time(nA), PairOf(missing)));
    EXPECT_TRUE(TakeSent(*peer).empty());
}

// Each limit is reached on its own. Small messages take 104 + 16 = 120 bytes, so 500 of them are
// only 60000 bytes and the count ends the bunch. Large ones take 4104 bytes: 23 make 94392 and one
// more is accepted, 24 make 98496 and the bunch closes. The byte limit may therefore be overshot
// by part of a message.
TEST_F(SecMsgProtocolTest, BunchesStopAt500MessagesOrOnceTheyReach96000Bytes) {
    const int64_t nBucket = SecMsgBucketTime(NOW);
    std::vector<unsigned char> vchWantSmall = Time(nBucket);
    for (int i = 0; i < 600; i++) {
        const SecMsgHeader msg = RawMessage(nBucket + i % 60, 16);
        ASSERT_EQ(Store(msg, false), 0);
        vchWantSmall = Cat(vchWantSmall, PairOf(msg));
    }
    const int64_t nBig = nBucket - 600;
    // A pair that is not held neither ends the bunch nor counts towards it; the 24 messages behind
    // it still go out.
    std::vector<unsigned char> vchWantBig = Cat(Time(nBig), std::vector<unsigned char>(16, 0)); // not held
    for (int i = 0; i < 50; i++) {
        const SecMsgHeader msg = RawMessage(nBig + i, 4000);
        ASSERT_EQ(Store(msg, false), 0);
        vchWantBig = Cat(vchWantBig, PairOf(msg));
    }
    const struct {
        const char* pszName;
        std::vector<unsigned char> vchWant;
        uint32_t nMessages;
        size_t nBytes;
    } cases[] = {
        {"600 small", vchWantSmall, 500, 12 + 500 * (104 + 16)},
        {"50 large", vchWantBig, 24, 12 + 24 * (104 + 4000)},
    };
    for (const auto& c : cases) {
        Receive("smsgWant", c.vchWant);
        const std::vector<CSentMessage> vSent = TakeSent(*peer);
        ASSERT_EQ(Commands(vSent), "smsgMsg") << c.pszName;
        const std::vector<unsigned char> vch = vSent[0].Vector();
        ASSERT_EQ(vch.size(), c.nBytes) << c.pszName;
        EXPECT_EQ(GetLE(vch.data(), 4), c.nMessages) << c.pszName;
    }
}

TEST_F(SecMsgProtocolTest, BunchesAreCheckedMessageByMessageAndOnlyTheAskedPeerUnlocks) {
    const int64_t nBucket = SecMsgBucketTime(NOW);
    const SecMsgHeader first = WorkedMessage(NOW - 3);
    SecMsgHeader second = WorkedMessage(NOW - 2);
    // Changed after the work was done. The message is refused for 1 point, yet the third one
    // behind it is still stored.
    second.version[0] = 2;
    const SecMsgHeader third = WorkedMessage(NOW - 1);
    SecMsgHeader weak = WorkedMessage(NOW - 4);
    // Moves the nonce and then writes the matching digest into hash, so the message agrees with
    // itself and fails for lack of work, not for a wrong hash.
    weak.nonce++;
    unsigned char digest[32];
    SecMsgPowDigest(weak, weak.vchPayload.data(), weak.vchPayload.size(), digest);
    std::memcpy(weak.hash, digest, sizeof(weak.hash));
    const SecMsgHeader fourth = WorkedMessage(NOW - 5);
    std::vector<unsigned char> vchCut = fourth.ToBytes();
    // One byte less than the header's payload length promises. The bunch ends here without a
    // further penalty, which leaves the total at 1 + 10 = 11.
    vchCut.pop_back();

    const auto lockFor = [&](uint32_t nPeer) {
        LOCK(cs_smsg);
        // operator[] creates the bucket on the first call; later calls keep its entries and renew
        // only the lock.
        secMsgBuckets[nBucket].lockCount = 3;
        secMsgBuckets[nBucket].lockPeerId = nPeer;
    };
    // From a peer the lock is not for: stored, lock kept.
    lockFor(9);
    Receive("smsgMsg", Bunch(3, nBucket, {first.ToBytes(), second.ToBytes(), third.ToBytes()}));
    EXPECT_EQ(peer->nMisbehavior.load(), 1);
    EXPECT_EQ(Bucket(nBucket).entries.size(), 2u);
    EXPECT_EQ(Bucket(nBucket).lockCount, 3u);
    EXPECT_EQ(Bucket(nBucket).changeTime, NOW);

    // From the asked peer: a weak message costs 10, a count larger than the bunch ends it, the lock goes.
    lockFor(5);
    Receive("smsgMsg", Bunch(4, nBucket, {weak.ToBytes(), vchCut}));
    EXPECT_EQ(peer->nMisbehavior.load(), 11);
    EXPECT_EQ(Bucket(nBucket).entries.size(), 2u);
    EXPECT_EQ(Bucket(nBucket).lockCount, 0u);
    EXPECT_EQ(Bucket(nBucket).lockPeerId, 0u);

    // A bad count unlocks only for the asked peer.
    lockFor(9);
    Receive("smsgMsg", Bunch(0, nBucket, {}));
    EXPECT_EQ(Bucket(nBucket).lockCount, 3u);
    lockFor(5);
    Receive("smsgMsg", Bunch(0, nBucket, {}));
    EXPECT_EQ(Bucket(nBucket).lockCount, 0u);
}

TEST_F(SecMsgProtocolTest, TheNetworkHooksReachTheReceiverOnlyWhileEnabled) {
    CSecureMsgHooks* pSavedHooks = SetSecureMsgHooks(nullptr);
    RegisterSecureMsgHooks();
    CDataStream empty(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    SecureMsgHookReceiveData(peer.get(), "smsgPing", empty);
    SecureMsgHookSendData(peer.get());
    EXPECT_EQ(Commands(TakeSent(*peer)), "smsgPong smsgPing");
    secMsgEnabled = false;
    SecureMsgHookReceiveData(peer.get(), "smsgPing", empty);
    // Back to a peer that has not been greeted, for which a ping would be due. Otherwise the
    // silence could merely mean that the greeting had already been sent.
    peer->smsgData = SecMsgPeerState();
    SecureMsgHookSendData(peer.get());
    secMsgEnabled = true;
    EXPECT_TRUE(TakeSent(*peer).empty());
    SetSecureMsgPeerHooks(nullptr);
    SetSecureMsgHooks(pSavedHooks);
}

namespace {

// Two nodes in one process: each has its own data directory and bucket map; the one not running waits in parked.
class SecMsgExchangeTest : public SecMsgProtocolTest {
protected:
    std::unique_ptr<CTempDataDir> dataDirB;
    std::filesystem::path pathA;
    // Swapped with secMsgBuckets at each change of node. The wallet and the local keys are not
    // swapped, so both nodes share them and B can open what is sealed to an address made on A.
    std::map<int64_t, SecMsgBucket> parked;
    bool fOnA = true;
    std::unique_ptr<CNetNode> toB = MakeTestPeer(9136); // A's connection to B
    std::unique_ptr<CNetNode> toA = MakeTestPeer(9137); // B's connection to A

    void SetUp() override {
        SecMsgProtocolTest::SetUp();
        pathA = dataDir->Path();
        dataDirB = std::make_unique<CTempDataDir>();
        Become(true);
    }
    void TearDown() override {
        // Going back to A closes a database still open in B's directory before that directory is
        // given up, and returns A's buckets to secMsgBuckets.
        Become(true);
        dataDirB.reset();
        SecMsgProtocolTest::TearDown();
    }
    void Become(bool fA) {
        if (fA == fOnA && mapOptions["-datadir"] == (fA ? pathA : dataDirB->Path()).string()) return;
        {
            LOCK(cs_smsgDB);
            // The shared handle belongs to the directory in use until now; left open, it would let
            // the next node work on its neighbour's records.
            SecMsgDB::CloseShared();
        }
        if (fA != fOnA) {
            LOCK(cs_smsg);
            std::swap(secMsgBuckets, parked);
        }
        fOnA = fA;
        mapOptions["-datadir"] = (fA ? pathA : dataDirB->Path()).string();
        CTempDataDir::Reset();
    }
    // The inbox records of the node running now.
    static size_t nInboxOnB() {
        // Reads whichever directory is set, so Become(false) must come first to count B's records.
        // A database that does not open also counts as 0.
        LOCK(cs_smsgDB);
        SecMsgDB db;
        if (!db.open("cr+")) return 0;
        std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
        std::string strKey;
        SecMsgStored stored;
        size_t n = 0;
        while (db.NextSmesg(it.get(), SMSG_DB_PREFIX_INBOX, strKey, stored))
            n++;
        return n;
    }
    // Hands what each node queued to the other until both are quiet; the commands in the order delivered.
    std::string Pump() {
        std::string strLog;
        // In each round A's queue goes to B first, and what B then has queued, its replies
        // included, goes back to A. A's own replies wait for the next round. The cap of 20 ends an
        // exchange that would not settle. On return A is the running node.
        for (int nRound = 0; nRound < 20; nRound++) {
            Become(true);
            const std::vector<CSentMessage> vToB = TakeSent(*toB);
            Become(false);
            for (const CSentMessage& sent : vToB) {
                CDataStream s(sent.vchPayload, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
                SecureMsgReceiveData(toA.get(), sent.strCommand, s);
                strLog += "A>" + sent.strCommand + " ";
            }
            const std::vector<CSentMessage> vToA = TakeSent(*toA);
            Become(true);
            for (const CSentMessage& sent : vToA) {
                CDataStream s(sent.vchPayload, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
                SecureMsgReceiveData(toB.get(), sent.strCommand, s);
                strLog += "B>" + sent.strCommand + " ";
            }
            if (vToA.empty() && vToB.empty()) break;
        }
        return strLog;
    }
};

} // namespace

TEST_F(SecMsgExchangeTest, ANodeFetchesTheMessagesItLacksAndThenBothMatch) {
    const std::string strTo = NewWalletAddress();
    {
        LOCK(cs_smsg);
        secMsgLocalKeys = {{strTo, true, true}};
    }
    std::vector<std::tuple<int64_t, size_t, uint32_t>> vOnA;
    for (int i = 0; i < 3; i++) {
        SecMsgHeader msg;
        ASSERT_EQ(SecureMsgEncrypt(msg, SMSG_ANON_ADDRESS, strTo, "note " + std::to_string(i)), SMSG_CRYPT_OK);
        ASSERT_EQ(SecureMsgSetHash(msg, msg.vchPayload.data(), msg.vchPayload.size()), 0);
        ASSERT_EQ(Store(msg), 0);
    }
    vOnA = BucketSummary();

    SecureMsgSendData(toB.get());
    Become(false);
    SecureMsgSendData(toA.get());
    // Both nodes have already greeted, so B's own ping stands before its pong; A's pong goes out
    // only in the second round and comes last.
    EXPECT_EQ(Pump(), "A>smsgPing B>smsgPing B>smsgPong A>smsgPong ");
    EXPECT_TRUE(toA->smsgData.fEnabled);
    EXPECT_TRUE(toB->smsgData.fEnabled);

    SetMockTime(NOW + 3);
    Become(true);
    SecureMsgSendData(toB.get());
    // B lacks the bucket and asks with smsgShow, A lists its three messages, B wants the missing
    // ones, here all three, and A sends them in one bunch. No smsgMatch follows; that waits for
    // the next inventory.
    EXPECT_EQ(Pump(), "A>smsgInv B>smsgShow A>smsgHave B>smsgWant A>smsgMsg ");
    Become(false);
    EXPECT_EQ(BucketSummary().size(), 1u);
    EXPECT_EQ(std::get<1>(BucketSummary()[0]), 3u);
    EXPECT_EQ(std::get<2>(BucketSummary()[0]), std::get<2>(vOnA[0]));
    EXPECT_EQ(Bucket(std::get<0>(vOnA[0])).lockCount, 0u);
    EXPECT_EQ(nInboxOnB(), 3u);

    // The next round finds every bucket matching; after that unchanged buckets are not announced again.
    SetMockTime(NOW + 6);
    Become(true);
    SecureMsgSendData(toB.get());
    EXPECT_EQ(Pump(), "A>smsgInv B>smsgMatch ");
    EXPECT_EQ(toB->smsgData.nLastMatched, NOW + 6);
    SetMockTime(NOW + 9);
    Become(true);
    SecureMsgSendData(toB.get());
    EXPECT_EQ(Pump(), "");
}

/*
 * Drives messages through scanning, from a single call of SecureMsgScanMessage up to the
 * proof-of-work thread, and checks what ends up in the inbox. A queued record is stamped and filed
 * in a bucket by SecureMsgPowPass and goes on to the inbox if a local address may receive it;
 * while the wallet is locked, a scanned message waits in a locked file instead. Results are read
 * back from the database, the bucket map, the files and two counted signals.
 */
#include "smsgbucketfixture.h"

#include "smsg/smsgcrypt.h"
#include "smsg/smsgscan.h"
#include "smsg/smsgsignals.h"
#include "smsg/smsgthreads.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

class SecMsgScanTest : public SecMsgBucketTest {
protected:
    std::string strMine;
    std::string strOther;
    int nInboxSignals = 0;
    int nLockedDoneSignals = 0;
    boost::signals2::scoped_connection inboxConnection;
    boost::signals2::scoped_connection lockedConnection;

    void SetUp() override {
        SecMsgBucketTest::SetUp();
        strMine = NewWalletAddress();
        strOther = NewWalletAddress();
        // The handlers write to members of this fixture; the scoped connections cut them off when
        // the fixture is destroyed.
        inboxConnection = SecMsgInboxAdded.connect([this](const SecMsgStored&) { nInboxSignals++; });
        lockedConnection = SecMsgLockedScanDone.connect([this] { nLockedDoneSignals++; });
    }

    void SetKeys(std::vector<SecMsgLocalKey> vKeys) {
        LOCK(cs_smsg);
        secMsgLocalKeys = std::move(vKeys);
    }
    SecMsgHeader Sealed(const std::string& strFrom, const std::string& strTo, const std::string& strText = "hello") {
        SecMsgHeader msg;
        EXPECT_EQ(SecureMsgEncrypt(msg, strFrom, strTo, strText), SMSG_CRYPT_OK);
        return msg;
    }
    static int Scan(const SecMsgHeader& msg, bool fReport = true) {
        return SecureMsgScanMessage(msg, msg.vchPayload.data(), msg.nPayload, fReport);
    }
    // The inbox records: their receiving addresses in key order.
    static std::vector<std::string> Inbox(const char* pszPrefix = SMSG_DB_PREFIX_INBOX) {
        // A database that does not open also gives an empty list, so emptiness alone does not
        // prove that it was read.
        std::vector<std::string> v;
        LOCK(cs_smsgDB);
        SecMsgDB db;
        if (!db.open("cr+")) return v;
        std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
        std::string strKey;
        SecMsgStored stored;
        while (db.NextSmesg(it.get(), pszPrefix, strKey, stored))
            v.push_back(stored.strToAddress);
        return v;
    }
    static void Queue(const SecMsgHeader& msg) {
        // Only vchMessage is filled in, so for queued records the tests look at how many Inbox
        // lists and not at the addresses.
        SecMsgStored stored;
        stored.vchMessage = msg.ToBytes();
        LOCK(cs_smsgDB);
        SecMsgDB db;
        ASSERT_TRUE(db.open("cw"));
        ASSERT_TRUE(db.PutSmesg(SecMsgMessageKey(SMSG_DB_PREFIX_QUEUE, msg), stored));
    }
    void LockWallet(const CLockedBytes& vMaster) { ASSERT_TRUE(wallet->EncryptAllKeys(vMaster)); }
};

} // namespace

TEST_F(SecMsgScanTest, OnlyAddressesThatMayReceiveTheMessageStoreIt) {
    // The two flags of a key are receiving and anonymous. With the first off nothing is stored;
    // the second matters only for anonymous messages. In the last row the message is not sealed to
    // strOther, and the search must go on to strMine.
    const struct {
        const char* pszName;
        bool fAnonMessage;
        std::vector<SecMsgLocalKey> vKeys;
        size_t nStored;
    } cases[] = {
        {"no addresses", false, {}, 0},
        {"receive off", false, {{strMine, false, true}}, 0},
        {"signed, anonymous off", false, {{strMine, true, false}}, 1},
        {"anonymous, anonymous off", true, {{strMine, true, false}}, 0},
        {"anonymous, anonymous on", true, {{strMine, true, true}}, 1},
        {"other address first", false, {{strOther, true, true}, {strMine, true, false}}, 1},
    };
    for (const auto& c : cases) {
        SetKeys(c.vKeys);
        const SecMsgHeader msg = Sealed(c.fAnonMessage ? SMSG_ANON_ADDRESS : strOther, strMine);
        // Counted over both scans, so a row with nStored 1 fails if the repeated scan signals
        // again.
        nInboxSignals = 0;
        EXPECT_EQ(Scan(msg), SMSG_SCAN_DONE) << c.pszName;
        EXPECT_EQ(Scan(msg), SMSG_SCAN_DONE) << c.pszName; // a second scan stores nothing more
        EXPECT_EQ(nInboxSignals, static_cast<int>(c.nStored)) << c.pszName;
        const std::vector<std::string> vInbox = Inbox();
        EXPECT_EQ(vInbox.size(), c.nStored) << c.pszName;
        if (!vInbox.empty()) {
            EXPECT_EQ(vInbox[0], strMine) << c.pszName;
        }
        LOCK(cs_smsgDB);
        // The open handle has to go before its directory is removed, and the next row must start
        // without this row's record.
        SecMsgDB::CloseShared();
        boost::filesystem::remove_all(GetDataDirectory(true) / SMSG_DB_DIRECTORY_NAME);
    }
}

TEST_F(SecMsgScanTest, AQueuedMessageIsStampedFiledScannedAndSurvivesARestart) {
    SetKeys({{strMine, true, true}});
    const SecMsgHeader msg = Sealed(strOther, strMine, std::string(300, 'x'));
    Queue(msg);
    ASSERT_TRUE(SecureMsgPowPass());
    EXPECT_TRUE(Inbox(SMSG_DB_PREFIX_QUEUE).empty());
    EXPECT_EQ(Inbox(), std::vector<std::string>{strMine});
    EXPECT_EQ(nInboxSignals, 1);
    const auto before = BucketSummary();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(std::get<0>(before[0]), SecMsgBucketTime(SMSG_TEST_TIME));
    EXPECT_EQ(std::get<1>(before[0]), 1u);
    {
        LOCK(cs_smsg);
        std::vector<unsigned char> vchData;
        ASSERT_EQ(SecureMsgRetrieve(*secMsgBuckets.begin()->second.entries.begin(), vchData), 0);
        SecMsgHeader filed;
        ASSERT_TRUE(filed.FromBytes(vchData));
        EXPECT_EQ(SecureMsgValidate(filed, filed.vchPayload.data(), filed.nPayload), 0);
        // Drops only the map, as a restart would. The message files remain, and the bucket set
        // must come back from them with the same time, count and hash.
        secMsgBuckets.clear();
    }
    SecureMsgBuildBucketSet();
    EXPECT_EQ(BucketSummary(), before);

    // The rescan finds the message again but stores and signals nothing new; the files stay as they are.
    const uintmax_t nSize = FileSize(SecMsgBucketFilePath(SecMsgBucketTime(SMSG_TEST_TIME)));
    EXPECT_TRUE(SecureMsgScanBuckets());
    EXPECT_EQ(Inbox().size(), 1u);
    EXPECT_EQ(nInboxSignals, 1);
    // An unchanged size shows that the rescan did not append the message a second time.
    EXPECT_EQ(FileSize(SecMsgBucketFilePath(SecMsgBucketTime(SMSG_TEST_TIME))), nSize);
    EXPECT_EQ(BucketSummary(), before);
}

TEST_F(SecMsgScanTest, MessagesWaitWhileTheWalletIsLockedAndReachTheInboxAfterUnlock) {
    SetKeys({{strMine, true, true}});
    const SecMsgHeader msg = Sealed(SMSG_ANON_ADDRESS, strMine);
    CLockedBytes vMaster(32, 0x5a);
    LockWallet(vMaster);
    ASSERT_TRUE(wallet->IsLocked());
    const boost::filesystem::path pathLocked = SecMsgLockedFilePath(SecMsgBucketTime(msg.timestamp));
    EXPECT_EQ(Scan(msg), SMSG_SCAN_LOCKED);
    EXPECT_TRUE(Exists(pathLocked));
    EXPECT_FALSE(SecureMsgScanBuckets());
    // The locked scan returns 1 as long as the wallet is locked, and 0 once it has been unlocked
    // with the same master key.
    EXPECT_EQ(SecureMsgScanLockedMessages(), 1);
    // An expired locked file goes without being read.
    const boost::filesystem::path pathExpired =
        SecMsgLockedFilePath(SecMsgBucketTime(SMSG_TEST_TIME - SMSG_RETENTION - 600));
    {
        std::ofstream out(pathExpired.string(), std::ios::binary);
        out << "not a record";
    }

    ASSERT_TRUE(wallet->UnlockWithMasterKey(vMaster));
    EXPECT_EQ(SecureMsgScanLockedMessages(), 0);
    EXPECT_EQ(Inbox(), std::vector<std::string>{strMine});
    EXPECT_FALSE(Exists(pathLocked));
    EXPECT_FALSE(Exists(pathExpired));
    // Two locked scans ran, but only one counts as done. A message filed this way raises no inbox
    // signal; the end of the scan is reported instead.
    EXPECT_EQ(nLockedDoneSignals, 1);
    EXPECT_EQ(nInboxSignals, 0);
}

TEST_F(SecMsgScanTest, TheProofOfWorkThreadWorksTheQueueAndEndsWhenDisabled) {
    SetKeys({{strMine, true, true}});
    const SecMsgHeader msg = Sealed(strOther, strMine);
    const uint64_t nPasses = SecMsgPowPasses();
    std::thread thread(ThreadSecureMsgPow, nullptr);
    Queue(msg);
    // Two passes after the start: the second began after the record was queued.
    const bool fPassed = WaitForSecMsgPowPass(nPasses + 1, 30000);
    // The thread ends once it sees the flag cleared, so this must come before join, and the flag
    // may be set again only when the thread is gone. The result of the wait is kept and asserted
    // later: a failed ASSERT here would return and destroy a joinable std::thread, which
    // terminates the process.
    secMsgEnabled = false;
    const bool fEnded = WaitForSecMsgThreadsEnded(5000);
    thread.join();
    secMsgEnabled = true;
    ASSERT_TRUE(fPassed);
    EXPECT_TRUE(fEnded);
    EXPECT_EQ(Inbox(), std::vector<std::string>{strMine});
    EXPECT_EQ(std::get<1>(BucketSummary().at(0)), 1u);
}

TEST_F(SecMsgScanTest, APassWhileDisabledKeepsTheQueueAndABrokenRecordIsDropped) {
    const SecMsgHeader msg = Sealed(strOther, strMine);
    Queue(msg);
    secMsgEnabled = false;
    const bool fPassDisabled = SecureMsgPowPass();
    secMsgEnabled = true;
    EXPECT_TRUE(fPassDisabled);
    EXPECT_EQ(Inbox(SMSG_DB_PREFIX_QUEUE).size(), 1u);

    // A record shorter than the payload its header states is dropped unread, the good one is filed.
    SecMsgStored broken;
    broken.vchMessage = Sealed(strOther, strMine, "other").ToBytes();
    broken.vchMessage.pop_back();
    {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        ASSERT_TRUE(db.open("cw"));
        // A key written by hand puts the broken record beside the good one already queued, so a
        // single pass meets both and the first must not spoil the second.
        ASSERT_TRUE(db.PutSmesg(std::string(SMSG_DB_PREFIX_QUEUE) + std::string(16, '\x01'), broken));
    }
    ASSERT_TRUE(SecureMsgPowPass());
    EXPECT_TRUE(Inbox(SMSG_DB_PREFIX_QUEUE).empty());
    const auto buckets = BucketSummary();
    ASSERT_EQ(buckets.size(), 1u);
    EXPECT_EQ(std::get<1>(buckets[0]), 1u);
}

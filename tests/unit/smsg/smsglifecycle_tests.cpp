#include "smsg/smsglifecycle.h"

#include "net/smsghooks.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgini.h"
#include "smsg/smsgthreads.h"
#include "smsg/wallethooks.h"
#include "smsgbucketfixture.h"
#include "testutil/loggedtext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class SecMsgLifecycleTest : public SecMsgBucketTest {
protected:
    void SetUp() override {
        SecMsgBucketTest::SetUp();
        secMsgEnabled = false;
    }
    void TearDown() override {
        // A test that failed half-way must not leave threads behind on the next test's state.
        (void)StopSecureMessaging();
        EXPECT_TRUE(WaitForSecMsgThreadsEnded(SMSG_THREAD_END_WAIT_MS));
        SecMsgBucketTest::TearDown();
    }

    // Queues a message with no proof of work yet, as a send does.
    void Queue(const SecMsgHeader& msg) {
        SecMsgStored stored;
        stored.vchMessage = msg.ToBytes();
        stored.nTimeReceived = SMSG_TEST_TIME;
        LOCK(cs_smsgDB);
        SecMsgDB db;
        ASSERT_TRUE(db.open("cw"));
        ASSERT_TRUE(db.PutSmesg(SecMsgMessageKey(SMSG_DB_PREFIX_QUEUE, msg), stored));
    }
    static size_t QueuedCount() {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        if (!db.open("cw")) return 0;
        const std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
        size_t n = 0;
        std::string strKey;
        while (db.NextSmesgKey(it.get(), SMSG_DB_PREFIX_QUEUE, strKey))
            n++;
        return n;
    }
    static size_t FiledCount() {
        LOCK(cs_smsg);
        size_t n = 0;
        for (const auto& [nTime, bucket] : secMsgBuckets)
            n += bucket.entries.size();
        return n;
    }
    static bool WaitFor(const std::function<bool()>& done) {
        // The threads are real: their progress is awaited, bounded, in small steps.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
            WaitForSecMsgPowPass(SecMsgPowPasses(), 10);
        }
        return true;
    }
    static std::vector<SecMsgLocalKey> LocalKeys() {
        LOCK(cs_smsg);
        return secMsgLocalKeys;
    }
    void AddToBook(const std::string& strAddress, const std::string& strLabel = "") {
        LOCK(wallet->cs_wallet);
        wallet->mapAddressBook[CBase58Address(strAddress).ToDestination()] = strLabel;
    }
};

// A stop while the proof-of-work thread works through a long queue waits for both threads before the database
// goes: every message is afterwards either still queued or filed in its bucket, and the next start goes on.
TEST_F(SecMsgLifecycleTest, RepeatedStopsWhileTheProofOfWorkThreadWorksLoseNothing) {
    constexpr size_t MESSAGES = 24;
    for (size_t i = 0; i < MESSAGES; i++)
        Queue(RawMessage(SMSG_TEST_TIME - static_cast<int64_t>(i), 32 + i));
    {
        LOCK(cs_smsgDB);
        SecMsgDB::CloseShared();
    }
    size_t nFiledBefore = 0;
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(StartSecureMessaging(false, false));
        // Stopped once the thread has filed one more message, so that it is in the middle of the queue.
        ASSERT_TRUE(WaitFor([nFiledBefore] { return FiledCount() > nFiledBefore || QueuedCount() == 0; }));
        EXPECT_TRUE(StopSecureMessaging());
        EXPECT_FALSE(secMsgEnabled);
        EXPECT_EQ(SecMsgRunningThreads(), 0);
        {
            LOCK(cs_smsgDB);
            EXPECT_FALSE(SecMsgDB::IsSharedOpen());
        }
        nFiledBefore = FiledCount();
        EXPECT_EQ(QueuedCount() + nFiledBefore, MESSAGES);
        {
            LOCK(cs_smsgDB);
            SecMsgDB::CloseShared();
        }
    }
    EXPECT_GT(nFiledBefore, 0u);
    EXPECT_FALSE(StopSecureMessaging()) << "a second stop does nothing";
}

TEST_F(SecMsgLifecycleTest, StartWithoutMessagingOrWithAnIniStartsAsAsked) {
    const std::string strLog = LoggedText([] { EXPECT_FALSE(StartSecureMessaging(true, false)); });
    EXPECT_NE(strLog.find("Secure messaging not started.\n"), std::string::npos);
    EXPECT_FALSE(secMsgEnabled);
    EXPECT_EQ(SecMsgRunningThreads(), 0);

    // Without key lines in smsg.ini every own address of the book is added, with both switches on.
    const std::string strOwn = NewWalletAddress();
    AddToBook(strOwn);
    ASSERT_TRUE(StartSecureMessaging(false, false));
    EXPECT_EQ(LocalKeys(), (std::vector<SecMsgLocalKey>{{strOwn, true, true}}));
    EXPECT_EQ(SecMsgRunningThreads(), 2);
}

TEST_F(SecMsgLifecycleTest, EnableAndDisableTellThePeersAndKeepTheAddressesInTheIni) {
    const std::unique_ptr<CNetNode> speaking = MakeTestPeer(9134);
    const std::unique_ptr<CNetNode> silent = MakeTestPeer(9135);
    speaking->smsgData.fEnabled = true;
    const CListedPeer listedSpeaking(speaking.get());
    const CListedPeer listedSilent(silent.get());

    const std::string strOwn = NewWalletAddress();
    const std::string strOther = NewWalletAddress();
    AddToBook(strOwn);
    ASSERT_TRUE(StartSecureMessaging(false, false));
    {
        LOCK(cs_smsg);
        secMsgLocalKeys.push_back({strOther, true, false});
    }
    const std::vector<SecMsgLocalKey> vExpected = LocalKeys();

    std::string strLog = LoggedText([] { EXPECT_FALSE(SecureMsgEnable()); });
    EXPECT_NE(strLog.find("SecureMsgenable: secure messaging is already enabled.\n"), std::string::npos);

    ASSERT_TRUE(SecureMsgDisable());
    EXPECT_FALSE(secMsgEnabled);
    EXPECT_EQ(SecMsgRunningThreads(), 0);
    EXPECT_TRUE(LocalKeys().empty());
    {
        LOCK(cs_smsg);
        EXPECT_TRUE(secMsgBuckets.empty());
    }
    {
        LOCK(cs_smsgDB);
        EXPECT_FALSE(SecMsgDB::IsSharedOpen());
    }
    EXPECT_EQ(Commands(TakeSent(*speaking)), "smsgDisabled");
    EXPECT_FALSE(speaking->smsgData.fEnabled);
    EXPECT_EQ(Commands(TakeSent(*silent)), "");
    strLog = LoggedText([] { EXPECT_FALSE(SecureMsgDisable()); });
    EXPECT_NE(strLog.find("SecureMsgDisable: secure messaging is already disabled.\n"), std::string::npos);

    // The book gains an address meanwhile: the list comes back from smsg.ini, not from the wallet.
    AddToBook(NewWalletAddress());
    ASSERT_TRUE(SecureMsgEnable());
    EXPECT_TRUE(secMsgEnabled);
    EXPECT_EQ(SecMsgRunningThreads(), 2);
    EXPECT_EQ(LocalKeys(), vExpected);
    EXPECT_EQ(Commands(TakeSent(*speaking)), "smsgPing smsgPong");
    EXPECT_EQ(Commands(TakeSent(*silent)), "smsgPing smsgPong");
}

TEST_F(SecMsgLifecycleTest, WalletAddressesAreAddedOnceAndOnlyWhenOwned) {
    CKey foreign = MakeSeededKey(*random);
    const std::string strForeign = AddressOf(foreign);
    const std::string strListed = NewWalletAddress();
    const std::string strNew = NewWalletAddress();
    for (const std::string& str : {strForeign, strListed, strNew})
        AddToBook(str);
    LOCK(cs_smsg);
    secMsgLocalKeys.push_back({strListed, false, false});
    EXPECT_EQ(SecureMsgAddWalletAddresses(), 0);
    ASSERT_EQ(secMsgLocalKeys.size(), 2u);
    EXPECT_EQ(secMsgLocalKeys[0], (SecMsgLocalKey{strListed, false, false})) << "an entry already there is kept";
    EXPECT_EQ(secMsgLocalKeys[1], (SecMsgLocalKey{strNew, true, true}));
}

// The wallet's notices reach the receiving addresses through the hooks that start-up installs.
TEST_F(SecMsgLifecycleTest, WalletKeyChangesEditTheReceivingAddresses) {
    CSecureMsgHooks* pSaved = SetSecureMsgHooks(nullptr);
    CSecureMsgPeerHooks* pSavedPeer = SetSecureMsgPeerHooks(nullptr);
    RegisterSecureMsgHooks();
    secMsgEnabled = true;
    {
        LOCK(cs_smsg);
        secMsgLocalKeys = {{"first", true, true}, {"second", true, true}, {"first", false, false}};
        newAddressRecv = false;
        newAddressAnon = true;
    }
    EXPECT_EQ(SecureMsgWalletKeyChanged("third", "label", CT_NEW), 0);
    EXPECT_EQ(SecureMsgWalletKeyChanged("second", "label", CT_UPDATED), 0);
    EXPECT_EQ(SecureMsgWalletKeyChanged("first", "", CT_DELETED), 0);
    EXPECT_EQ(SecureMsgWalletKeyChanged("absent", "", CT_DELETED), 0);
    EXPECT_EQ(LocalKeys(),
              (std::vector<SecMsgLocalKey>{{"second", true, true}, {"first", false, false}, {"third", false, true}}));
    secMsgEnabled = false;
    EXPECT_EQ(SecureMsgWalletKeyChanged("fourth", "", CT_NEW), 0);
    EXPECT_EQ(LocalKeys().size(), 3u) << "nothing changes while disabled";
    SetSecureMsgHooks(pSaved);
    SetSecureMsgPeerHooks(pSavedPeer);
}

} // namespace

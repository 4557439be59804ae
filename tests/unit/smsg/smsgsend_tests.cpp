/*
 * Checks that SecureMsgSend seals a text, queues it, and keeps a second sealing in the outbox for
 * the first own address in the address book. Results are read back from the database by prefix and
 * opened with SecureMsgDecrypt, while the outbox signals are collected alongside. The queue
 * decides the outcome: a message that is refused or cannot be queued must leave no queue record,
 * no copy and no signal, whereas having no address for a copy is not a failure.
 */
#include "smsg/smsgsend.h"

#include "smsg/smsgcrypt.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgsignals.h"
#include "smsgfixture.h"
#include "util/options.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class SecMsgSendTest : public SecMsgTest {
protected:
    std::vector<SecMsgStored> vOutboxSignals;
    boost::signals2::scoped_connection connection;

    void SetUp() override {
        SecMsgTest::SetUp();
        connection =
            SecMsgOutboxAdded.connect([this](const SecMsgStored& stored) { vOutboxSignals.push_back(stored); });
    }
    void TearDown() override {
        // The write fault is global. Cleared here as well, it cannot reach the next test if this
        // one returned early.
        SetSecMsgDbWriteFault(nullptr);
        connection.disconnect();
        SecMsgTest::TearDown();
    }

    void AddToBook(const std::string& strAddress) {
        LOCK(wallet->cs_wallet);
        // A new wallet address is not in the book by itself, and the outbox copy goes only to an
        // address of the book, so tests call this where a copy is wanted.
        wallet->mapAddressBook[CBase58Address(strAddress).ToDestination()] = "";
    }
    // Every record under the prefix, by key.
    static std::vector<std::pair<std::string, SecMsgStored>> Records(const char* pszPrefix) {
        std::vector<std::pair<std::string, SecMsgStored>> v;
        LOCK(cs_smsgDB);
        SecMsgDB db;
        // A database that cannot be opened looks the same as one without records, which suits a
        // test that expects nothing to have been written.
        if (!db.open("r")) return v;
        const std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
        std::string strKey;
        SecMsgStored stored;
        while (db.NextSmesg(it.get(), pszPrefix, strKey, stored))
            v.emplace_back(strKey, stored);
        return v;
    }
    // Failures come back as marked words instead of stopping the test, so a refusal to open can
    // itself be the expected result.
    static std::string Open(const SecMsgStored& stored, const std::string& strAddress, std::string* pFrom = nullptr) {
        SecMsgHeader msg;
        if (!msg.FromBytes(stored.vchMessage)) return "<unparsed>";
        SecMsgPlaintext plain;
        if (SecureMsgDecrypt(false, strAddress, msg, plain) != 0) return "<unopened>";
        if (pFrom != nullptr) *pFrom = plain.strFromAddress;
        // Built from a pointer, the string ends at the first zero byte, so vchMessage has to
        // contain one.
        return std::string(reinterpret_cast<const char*>(plain.vchMessage.data()));
    }
};

TEST_F(SecMsgSendTest, QueuesTheMessageAndKeepsACopyForTheFirstOwnAddress) {
    const std::string strFirst = NewWalletAddress();
    const std::string strSender = NewWalletAddress();
    const std::string strTo = NewWalletAddress();
    AddToBook(strFirst);
    // Compared as destinations, the keys of mapAddressBook, since the order of the base58 strings
    // may be different. strTo is not in the book and so is no candidate, though it is a wallet
    // address too.
    AddToBook(strSender);
    // The copy goes to the first own address of the book, in the book's order.
    const std::string strOutbox = std::min(strFirst, strSender, [](const std::string& a, const std::string& b) {
        return CBase58Address(a).ToDestination() < CBase58Address(b).ToDestination();
    });

    for (const std::string& strFrom : {strSender, std::string(SMSG_ANON_ADDRESS)}) {
        SCOPED_TRACE(strFrom);
        // A success must leave strError alone, not clear it.
        std::string strError = "untouched";
        EXPECT_EQ(SecureMsgSend(strFrom, strTo, "two in one second", strError), 0);
        EXPECT_EQ(strError, "untouched");
    }
    const auto queued = Records(SMSG_DB_PREFIX_QUEUE);
    const auto outbox = Records(SMSG_DB_PREFIX_OUTBOX);
    ASSERT_EQ(queued.size(), 2u) << "two messages of the same second have distinct keys";
    ASSERT_EQ(outbox.size(), 2u);
    ASSERT_EQ(vOutboxSignals.size(), 2u);
    std::vector<std::string> vFrom;
    for (const auto& [strKey, stored] : queued) {
        EXPECT_EQ(stored.strToAddress, strTo);
        EXPECT_EQ(stored.strOutboxAddress, "");
        EXPECT_EQ(stored.nTimeReceived, SMSG_TEST_TIME);
        EXPECT_EQ(stored.nStatus, 0);
        SecMsgHeader msg;
        ASSERT_TRUE(msg.FromBytes(stored.vchMessage));
        EXPECT_EQ(msg.nonce, 0u) << "the proof of work comes later";
        EXPECT_EQ(strKey, SecMsgMessageKey(SMSG_DB_PREFIX_QUEUE, msg));
        std::string strFrom;
        EXPECT_EQ(Open(stored, strTo, &strFrom), "two in one second");
        vFrom.push_back(strFrom);
    }
    // Compared as sets, since the key order of the two records need not follow the order of
    // sending.
    EXPECT_EQ(std::set<std::string>(vFrom.begin(), vFrom.end()), (std::set<std::string>{strSender, "anon"}));
    for (const auto& [strKey, stored] : outbox) {
        EXPECT_EQ(stored.strToAddress, strTo);
        EXPECT_EQ(stored.strOutboxAddress, strOutbox);
        EXPECT_EQ(Open(stored, strOutbox), "two in one second");
        EXPECT_EQ(Open(stored, strTo), "<unopened>") << "the copy is a sealing of its own";
    }
}

TEST_F(SecMsgSendTest, RefusalsWriteNothing) {
    const std::string strFrom = NewWalletAddress();
    const std::string strTo = NewWalletAddress();
    AddToBook(strFrom);
    // Well formed, but its key was never given to the wallet, so the send gets as far as the key
    // lookup and fails with 5. Text that is no address at all fails with 4.
    const std::string strUnknown = AddressOf(MakeSeededKey(*random));
    struct Case {
        const char* pszName;
        std::string strTo;
        size_t nLength;
        int nResult;
        std::string strError;
    };
    const Case cases[] = {
        {"too long", strTo, SMSG_MAX_MSG_BYTES + 1, 1, "Message is too long, 4097 > 4096"},
        {"unknown recipient key", strUnknown, 10, 5, "Could not get public key for addressTo."},
        {"invalid recipient", "notanaddress", 10, 4, "Invalid addressTo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string strError;
        EXPECT_EQ(SecureMsgSend(strFrom, c.strTo, std::string(c.nLength, 'x'), strError), c.nResult);
        EXPECT_EQ(strError, c.strError);
    }
    EXPECT_TRUE(Records(SMSG_DB_PREFIX_QUEUE).empty());
    EXPECT_TRUE(Records(SMSG_DB_PREFIX_OUTBOX).empty());
    EXPECT_TRUE(vOutboxSignals.empty());

    std::string strError;
    // 4096 bytes pass where 4097 were refused, which fixes the limit exactly.
    EXPECT_EQ(SecureMsgSend(strFrom, strTo, std::string(SMSG_MAX_MSG_BYTES, 'y'), strError), 0) << "the longest text";
}

TEST_F(SecMsgSendTest, WithoutAnOwnAddressInTheBookTheMessageIsQueuedWithoutCopy) {
    const std::string strFrom = NewWalletAddress();
    const std::string strTo = NewWalletAddress();
    std::string strError;
    EXPECT_EQ(SecureMsgSend(strFrom, strTo, "no copy", strError), 0);
    EXPECT_EQ(Records(SMSG_DB_PREFIX_QUEUE).size(), 1u);
    EXPECT_TRUE(Records(SMSG_DB_PREFIX_OUTBOX).empty());
    EXPECT_TRUE(vOutboxSignals.empty());
}

// A message that never reached the queue is never sent: the send fails and no outbox copy says otherwise.
TEST_F(SecMsgSendTest, ADatabaseThatDoesNotOpenOrWriteFailsTheSend) {
    const std::string strFrom = NewWalletAddress();
    const std::string strTo = NewWalletAddress();
    // With an own address in the book a copy would be possible, so the empty outbox below shows
    // that the failure prevented it.
    AddToBook(strFrom);
    {
        // A file where the database directory should be: LevelDB cannot open it.
        std::ofstream((GetDataDirectory() / SMSG_DB_DIRECTORY_NAME).string()) << "not a database";
        std::string strError;
        EXPECT_EQ(SecureMsgSend(strFrom, strTo, "lost?", strError), SMSG_SEND_NOT_QUEUED);
        EXPECT_EQ(strError, "Could not open DB, message not queued.");
        EXPECT_TRUE(vOutboxSignals.empty());
        // The second half needs a database that opens, so that the failure comes from the write
        // and carries the other error text.
        boost::filesystem::remove(GetDataDirectory() / SMSG_DB_DIRECTORY_NAME);
    }
    SetSecMsgDbWriteFault([] { return true; });
    std::string strError;
    EXPECT_EQ(SecureMsgSend(strFrom, strTo, "lost?", strError), SMSG_SEND_NOT_QUEUED);
    EXPECT_EQ(strError, "Could not write to DB, message not queued.");
    SetSecMsgDbWriteFault(nullptr);
    EXPECT_TRUE(vOutboxSignals.empty());
    EXPECT_TRUE(Records(SMSG_DB_PREFIX_QUEUE).empty());
    EXPECT_TRUE(Records(SMSG_DB_PREFIX_OUTBOX).empty());
}

} // namespace

#include "smsgfixture.h"

#include "smsg/smsgdb.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include "testutil/loggedtext.h"

#include <leveldb/db.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

SecMsgStored MakeStored(int64_t nTime, const std::string& strTo) {
    SecMsgStored stored;
    stored.nTimeReceived = nTime;
    stored.nStatus = SMSG_MASK_UNREAD;
    stored.strToAddress = strTo;
    stored.vchMessage.assign(SMSG_HDR_LEN + 16, 0x5a);
    return stored;
}

class SecMsgDBTest : public SecMsgTest {
protected:
    // Puts raw bytes under a key straight through LevelDB, as a damaged or forged database would hold them.
    void PutRaw(const std::string& strKey, const std::string& strValue) {
        LOCK(cs_smsgDB);
        SecMsgDB::CloseShared();
        leveldb::DB* pdb = nullptr;
        leveldb::Options options;
        options.create_if_missing = true;
        ASSERT_TRUE(leveldb::DB::Open(options, (dataDir->Path() / SMSG_DB_DIRECTORY_NAME).string(), &pdb).ok());
        ASSERT_TRUE(pdb->Put(leveldb::WriteOptions(), strKey, strValue).ok());
        delete pdb;
    }
};

std::string MsgKey(const char* pszPrefix, unsigned char c) {
    std::string strKey(pszPrefix);
    strKey.append(16, static_cast<char>(c));
    return strKey;
}

} // namespace

TEST(SecMsgDBFormat, KeysAndRecordBytes) {
    SecMsgHeader msg;
    msg.timestamp = 0x0102030405060708;
    msg.vchPayload = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8};
    EXPECT_EQ(ToHexString(SecMsgMessageKey(SMSG_DB_PREFIX_INBOX, msg)), "696d0807060504030201a0a1a2a3a4a5a6a7");
    msg.vchPayload.resize(7); // shorter than a sample: zeros
    EXPECT_EQ(ToHexString(SecMsgMessageKey(SMSG_DB_PREFIX_QUEUE, msg)), "716d08070605040302010000000000000000");

    SecMsgStored stored;
    stored.nTimeReceived = 0x1122334455667788;
    stored.nStatus = 1;
    stored.nFolder = 0x0203;
    stored.strToAddress = "to";
    stored.strOutboxAddress = "";
    stored.vchMessage = {0xee, 0xff};
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << stored;
    EXPECT_EQ(ToHexString(ss.UnreadBytes()), "8877665544332211"
                                             "01"
                                             "0302"
                                             "02746f"
                                             "00"
                                             "02eeff");
}

TEST_F(SecMsgDBTest, OpenModes) {
    LOCK(cs_smsgDB);
    SecMsgDB readOnly;
    const std::string strLog = LoggedText([&] { EXPECT_FALSE(readOnly.open("r")); });
    EXPECT_EQ(strLog, "SecMsgDB::open() - DB does not exist.\n");
    EXPECT_FALSE(std::filesystem::exists(dataDir->Path() / SMSG_DB_DIRECTORY_NAME));
    // A handle that did not open refuses everything.
    SecMsgStored stored;
    EXPECT_FALSE(readOnly.PutSmesg(MsgKey("im", 1), MakeStored(1, "a")));
    EXPECT_FALSE(readOnly.ReadSmesg(MsgKey("im", 1), stored));
    EXPECT_FALSE(readOnly.HasSmesg(MsgKey("im", 1)));
    EXPECT_FALSE(readOnly.DropSmesg(MsgKey("im", 1)));
    EXPECT_EQ(readOnly.NewIterator(), nullptr);

    SecMsgDB writer;
    ASSERT_TRUE(writer.open("cw"));
    ASSERT_TRUE(writer.PutSmesg(MsgKey("im", 1), MakeStored(1, "a")));
    // Open now: any mode takes the shared database.
    SecMsgDB reader;
    ASSERT_TRUE(reader.open("r"));
    EXPECT_TRUE(reader.ReadSmesg(MsgKey("im", 1), stored));
    EXPECT_EQ(stored.strToAddress, "a");

    // After closing, a read-only open finds the directory the first one made, and the record in it.
    SecMsgDB::CloseShared();
    SecMsgDB again;
    ASSERT_TRUE(again.open("r"));
    EXPECT_TRUE(again.ReadSmesg(MsgKey("im", 1), stored));
}

// What a handle sees of one key through its batch: the database holds A or nothing, the batch adds its
// operations in order; then what the database holds once the batch is written.
TEST_F(SecMsgDBTest, BatchReadsThroughItsOperations) {
    struct Case {
        bool fStored;
        std::vector<char> ops; // 'p' put B, 'd' delete
        bool fHas;
        std::optional<std::string> read; // the strToAddress read, or none
        std::optional<std::string> after;
    };
    const std::vector<Case> cases = {
        {false, {}, false, std::nullopt, std::nullopt},
        {true, {}, true, "A", "A"},
        {false, {'p'}, true, "B", "B"},
        {true, {'p'}, true, "B", "B"},
        {false, {'d'}, false, std::nullopt, std::nullopt},
        // A delete in the batch does not hide what the database still holds from HasSmesg, but it does from a read.
        {true, {'d'}, true, std::nullopt, std::nullopt},
        {true, {'p', 'd'}, true, std::nullopt, std::nullopt},
        {false, {'p', 'd'}, false, std::nullopt, std::nullopt},
        {true, {'d', 'p'}, true, "B", "B"},
        {false, {'d', 'p'}, true, "B", "B"},
    };
    LOCK(cs_smsgDB);
    unsigned char c = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(c));
        const std::string strKey = MsgKey("sm", c++);
        SecMsgDB db;
        ASSERT_TRUE(db.open("cw"));
        if (test.fStored) {
            ASSERT_TRUE(db.PutSmesg(strKey, MakeStored(1, "A")));
        }
        ASSERT_TRUE(db.BeginBatch());
        for (char op : test.ops) {
            if (op == 'p')
                ASSERT_TRUE(db.PutSmesg(strKey, MakeStored(2, "B")));
            else
                ASSERT_TRUE(db.DropSmesg(strKey));
        }
        EXPECT_EQ(db.HasSmesg(strKey), test.fHas);
        SecMsgStored stored;
        const bool fRead = db.ReadSmesg(strKey, stored);
        EXPECT_EQ(fRead, test.read.has_value());
        if (fRead && test.read) {
            EXPECT_EQ(stored.strToAddress, *test.read);
        }

        ASSERT_TRUE(db.CommitBatch());
        EXPECT_FALSE(db.CommitBatch()); // the batch is gone
        SecMsgDB fresh;
        ASSERT_TRUE(fresh.open("r"));
        const bool fAfter = fresh.ReadSmesg(strKey, stored);
        EXPECT_EQ(fAfter, test.after.has_value());
        EXPECT_EQ(fresh.HasSmesg(strKey), test.after.has_value());
        if (fAfter && test.after) {
            EXPECT_EQ(stored.strToAddress, *test.after);
        }
    }
}

TEST_F(SecMsgDBTest, AbortedAndDroppedBatchesWriteNothing) {
    LOCK(cs_smsgDB);
    {
        SecMsgDB db;
        ASSERT_TRUE(db.open("cw"));
        ASSERT_TRUE(db.BeginBatch());
        ASSERT_TRUE(db.PutSmesg(MsgKey("qm", 1), MakeStored(1, "x")));
        ASSERT_TRUE(db.AbortBatch());
        EXPECT_FALSE(db.HasSmesg(MsgKey("qm", 1)));
        ASSERT_TRUE(db.BeginBatch());
        ASSERT_TRUE(db.PutSmesg(MsgKey("qm", 2), MakeStored(1, "x")));
    } // destroyed with its batch pending
    SecMsgDB db;
    ASSERT_TRUE(db.open("r"));
    EXPECT_FALSE(db.HasSmesg(MsgKey("qm", 1)));
    EXPECT_FALSE(db.HasSmesg(MsgKey("qm", 2)));
    // Erasing what is not there is no failure.
    EXPECT_TRUE(db.DropSmesg(MsgKey("qm", 3)));
}

TEST_F(SecMsgDBTest, WalkVisitsOnePrefixInKeyOrder) {
    LOCK(cs_smsgDB);
    SecMsgDB db;
    ASSERT_TRUE(db.open("cw"));
    for (unsigned char c : {0x30, 0x10, 0x20})
        ASSERT_TRUE(db.PutSmesg(MsgKey("im", c), MakeStored(c, "in")));
    ASSERT_TRUE(db.PutSmesg(MsgKey("qm", 0x01), MakeStored(1, "queue")));
    ASSERT_TRUE(db.PutSmesg(MsgKey("sm", 0x01), MakeStored(1, "out")));
    ASSERT_TRUE(db.PutPK(CKeyID(), CPublicKey(std::vector<unsigned char>(33, 2))));

    for (const char* pszPrefix : {"im", "qm", "sm", "xx"}) {
        SCOPED_TRACE(pszPrefix);
        std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
        std::vector<int64_t> vTimes;
        std::string strKey;
        SecMsgStored stored;
        while (db.NextSmesg(it.get(), pszPrefix, strKey, stored)) {
            EXPECT_EQ(strKey.substr(0, 2), pszPrefix);
            vTimes.push_back(stored.nTimeReceived);
        }
        std::unique_ptr<leveldb::Iterator> itKeys = db.NewIterator();
        size_t nKeys = 0;
        while (db.NextSmesgKey(itKeys.get(), pszPrefix, strKey))
            nKeys++;
        EXPECT_EQ(nKeys, vTimes.size());
        if (std::string(pszPrefix) == "im") {
            EXPECT_EQ(vTimes, (std::vector<int64_t>{0x10, 0x20, 0x30}));
        }
        if (std::string(pszPrefix) == "xx") {
            EXPECT_TRUE(vTimes.empty());
        }
        if (pszPrefix[0] == 'q' || pszPrefix[0] == 's') {
            EXPECT_EQ(vTimes.size(), 1u);
        }
    }
}

// Records from the disk are hostile: a value that does not parse is a failed read (logged), a walk stops at it,
// and a key of another length under the prefix ends the walk.
TEST_F(SecMsgDBTest, DamagedRecordsAreRefused) {
    {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        ASSERT_TRUE(db.open("cw"));
        ASSERT_TRUE(db.PutSmesg(MsgKey("im", 0x01), MakeStored(1, "good")));
        ASSERT_TRUE(db.PutSmesg(MsgKey("im", 0x03), MakeStored(3, "after")));
    }
    // A compact size far beyond the bytes present, a truncated record, a public key length past the end.
    PutRaw(MsgKey("im", 0x02), std::string("\x01\0\0\0\0\0\0\0\x01\0\0\xfe\xff\xff\xff\x01", 16));
    PutRaw(MsgKey("sm", 0x01), std::string("\x01\x02", 2));
    CKeyID keyId;
    PutRaw(std::string("pk") + std::string(20, '\0'), std::string("\x21\x02\x03", 3));
    PutRaw(std::string("qm") + std::string(5, 'k'), "short key");

    LOCK(cs_smsgDB);
    SecMsgDB db;
    ASSERT_TRUE(db.open("r"));
    SecMsgStored stored;
    std::string strLog = LoggedText([&] { EXPECT_FALSE(db.ReadSmesg(MsgKey("sm", 0x01), stored)); });
    EXPECT_NE(strLog.find("SecMsgDB::ReadSmesg() unserialize threw: "), std::string::npos) << strLog;
    CPublicKey pubKey;
    strLog = LoggedText([&] { EXPECT_FALSE(db.ReadPK(keyId, pubKey)); });
    EXPECT_NE(strLog.find("SecMsgDB::ReadPK() unserialize threw: "), std::string::npos) << strLog;
    EXPECT_TRUE(db.HasPK(keyId));

    std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
    std::string strKey;
    ASSERT_TRUE(db.NextSmesg(it.get(), "im", strKey, stored));
    EXPECT_EQ(stored.strToAddress, "good");
    strLog = LoggedText([&] { EXPECT_FALSE(db.NextSmesg(it.get(), "im", strKey, stored)); });
    EXPECT_NE(strLog.find("SecMsgDB::NextSmesg() unserialize threw: "), std::string::npos) << strLog;

    std::unique_ptr<leveldb::Iterator> itQueue = db.NewIterator();
    EXPECT_FALSE(db.NextSmesg(itQueue.get(), "qm", strKey, stored));
}

TEST_F(SecMsgDBTest, FailedWritesAreReportedAndWriteNothing) {
    LOCK(cs_smsgDB);
    SecMsgDB db;
    ASSERT_TRUE(db.open("cw"));
    SetSecMsgDbWriteFault([] { return true; });
    const std::string strKey = MsgKey("im", 7);
    std::string strLog = LoggedText([&] { EXPECT_FALSE(db.PutSmesg(strKey, MakeStored(1, "a"))); });
    EXPECT_EQ(strLog, "SecMsgDB write failed: IO error: injected write failure\n");
    strLog = LoggedText([&] { EXPECT_FALSE(db.PutPK(CKeyID(), CPublicKey(std::vector<unsigned char>(33, 3)))); });
    EXPECT_EQ(strLog, "SecMsgDB write failure: IO error: injected write failure\n");
    strLog = LoggedText([&] { EXPECT_FALSE(db.DropSmesg(strKey)); });
    EXPECT_EQ(strLog, "SecMsgDB erase failed: IO error: injected write failure\n");
    ASSERT_TRUE(db.BeginBatch());
    ASSERT_TRUE(db.PutSmesg(strKey, MakeStored(1, "a")));
    strLog = LoggedText([&] { EXPECT_FALSE(db.CommitBatch()); });
    EXPECT_EQ(strLog, "SecMsgDB batch commit failure: IO error: injected write failure\n");
    SetSecMsgDbWriteFault(nullptr);
    EXPECT_FALSE(db.HasSmesg(strKey));
    EXPECT_FALSE(db.HasPK(CKeyID()));
}

TEST_F(SecMsgDBTest, UnopenableDatabaseIsReported) {
    std::ofstream(dataDir->Path() / SMSG_DB_DIRECTORY_NAME) << "not a directory";
    LOCK(cs_smsgDB);
    SecMsgDB db;
    const std::string strLog = LoggedText([&] { EXPECT_FALSE(db.open("cw")); });
    EXPECT_EQ(strLog.rfind("SecMsgDB::open() - Error opening db: ", 0), 0u) << strLog;
    EXPECT_FALSE(SecMsgDB::IsSharedOpen());
}

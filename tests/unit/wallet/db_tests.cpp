#include "wallet/db.h"

#include "dbfixture.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <gmock/gmock.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using ::testing::HasSubstr;

using DbHandle = DbTest;

TEST_F(DbHandle, OpenCountsUsesAndSharesOneHandlePerFile) {
    // A file that is not there opens only with "c".
    try {
        CDB db("wallet.dat", "r+", env);
        FAIL() << "opened a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("CDB() : can't open database file wallet.dat, error "));
    }
    EXPECT_EQ(UseCount("wallet.dat"), -1);

    {
        CInspectableDB first("wallet.dat", "cr+", env);
        EXPECT_EQ(UseCount("wallet.dat"), 1);
        int32_t nVersion = 0;
        EXPECT_TRUE(first.ReadRecord(std::string("version"), nVersion));
        EXPECT_EQ(nVersion, CLIENT_VERSION_NUMBER);
        {
            CInspectableDB second("wallet.dat", "r", env);
            EXPECT_EQ(UseCount("wallet.dat"), 2);
            EXPECT_EQ(second.SharedHandle(), first.SharedHandle());
        }
        EXPECT_EQ(UseCount("wallet.dat"), 1);
        EXPECT_TRUE(first.Write(std::string("version"), int32_t{60000}));
        first.CloseDatabase();
        first.CloseDatabase(); // a second close changes nothing
        EXPECT_EQ(UseCount("wallet.dat"), 0);
        EXPECT_FALSE(first.ReadRecord(std::string("version"), nVersion));
    }
    EXPECT_EQ(UseCount("wallet.dat"), 0); // idle, still attached

    // Opening again with "c" keeps the version the file has.
    CDB again("wallet.dat", "cr+", env);
    int32_t nVersion = 0;
    EXPECT_TRUE(again.ReadRecord(std::string("version"), nVersion));
    EXPECT_EQ(nVersion, 60000);

    // The wallet and what Berkeley DB logs about it are the owner's alone.
    EXPECT_EQ(ModeOf(PathOf("wallet.dat")), 0600u);
    EXPECT_EQ(ModeOf(PathOf("db.log")), 0600u);
    EXPECT_EQ(ModeOf(PathOf("database")), 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("database")))
        EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
}

TEST_F(DbHandle, HandleOnNothingRefusesEveryRecordOperation) {
    CDB db(nullptr, "r+", env);
    int32_t n = 0;
    EXPECT_FALSE(db.Write(std::string("version"), int32_t{1}));
    EXPECT_FALSE(db.ReadRecord(std::string("version"), n));
    EXPECT_FALSE(db.HasKey(std::string("version")));
    EXPECT_FALSE(db.Erase(std::string("version")));
    EXPECT_EQ(db.OpenCursor(), nullptr);
    EXPECT_FALSE(db.TxnBegin());
    EXPECT_FALSE(env.IsOpen());
}

TEST_F(DbHandle, RecordsReadWriteEraseAndTest) {
    CDB db("wallet.dat", "cr+", env);
    const auto key = std::make_pair(std::string("name"), std::string("address one"));

    EXPECT_TRUE(db.Write(key, std::string("first label")));
    // Without overwrite an existing record is kept.
    EXPECT_FALSE(db.Write(key, std::string("second label"), false));
    std::string strLabel;
    EXPECT_TRUE(db.ReadRecord(key, strLabel));
    EXPECT_EQ(strLabel, "first label");
    EXPECT_TRUE(db.Write(key, std::string("third label")));
    EXPECT_TRUE(db.ReadRecord(key, strLabel));
    EXPECT_EQ(strLabel, "third label");
    EXPECT_TRUE(db.HasKey(key));

    // A value that does not decode as the type asked for is no record.
    uint64_t nWide = 0;
    EXPECT_TRUE(db.Write(std::string("short"), uint8_t{7}));
    EXPECT_FALSE(db.ReadRecord(std::string("short"), nWide));

    EXPECT_TRUE(db.Erase(key));
    EXPECT_FALSE(db.HasKey(key));
    EXPECT_FALSE(db.ReadRecord(key, strLabel));
    // Erasing what is not there succeeds.
    EXPECT_TRUE(db.Erase(key));
    EXPECT_TRUE(db.Erase(std::make_pair(std::string("tx"), std::string("never written"))));

    // A read-only handle does not write.
    CDB dbRead("wallet.dat", "r", env);
    EXPECT_FALSE(dbRead.Write(std::string("other"), int32_t{1}));
    EXPECT_FALSE(dbRead.Erase(std::string("short")));
    EXPECT_TRUE(dbRead.HasKey(std::string("short")));
}

TEST_F(DbHandle, CursorWalksInKeyByteOrderAndSearches) {
    std::set<std::string> expected;
    {
        CDB db("wallet.dat", "cr+", env);
        // Written out of order; the text's length byte comes first, so "pool" sorts before "name" and "key".
        for (int64_t i : {5, 300, 2, 70000, 1, 0}) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), i), i * 3));
            expected.insert(Serialized("pool", i));
        }
        for (const char* name : {"zeta", "alpha", "mu"}) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), std::string(name)), std::string(name)));
            expected.insert(SerializedText("name") + SerializedText(name));
        }
        expected.insert(SerializedText("version"));
    }

    CDB db("wallet.dat", "r", env);
    Dbc* pcursor = db.OpenCursor();
    ASSERT_NE(pcursor, nullptr);
    std::vector<std::string> walked;
    CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER), ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
    int ret;
    while ((ret = db.CursorNext(pcursor, ssKey, ssValue)) == 0)
        walked.push_back(ssKey.UnreadBytes());
    EXPECT_EQ(ret, DB_NOTFOUND);
    EXPECT_EQ(db.CursorNext(pcursor, ssKey, ssValue), DB_NOTFOUND);
    EXPECT_EQ(walked, std::vector<std::string>(expected.begin(), expected.end())); // std::string orders by bytes

    // Searches hand the key stream's bytes to Berkeley DB: an exact key, then the first key at or after a prefix.
    ssKey.clear();
    ssKey << std::make_pair(std::string("pool"), int64_t{300});
    ASSERT_EQ(db.CursorNext(pcursor, ssKey, ssValue, DB_SET), 0);
    EXPECT_EQ(ssKey.UnreadBytes(), Serialized("pool", 300));
    int64_t nValue = 0;
    ssValue >> nValue;
    EXPECT_EQ(nValue, 900);

    ssKey.clear();
    ssKey << std::string("name");
    ASSERT_EQ(db.CursorNext(pcursor, ssKey, ssValue, DB_SET_RANGE), 0);
    EXPECT_EQ(ssKey.UnreadBytes(), SerializedText("name") + SerializedText("mu")); // the shortest name sorts first
    std::string strName;
    ssValue >> strName;
    EXPECT_EQ(strName, "mu");

    ssKey.clear();
    ssKey << std::string("missing");
    EXPECT_EQ(db.CursorNext(pcursor, ssKey, ssValue, DB_SET), DB_NOTFOUND);
    pcursor->close();
}

TEST_F(DbHandle, TransactionsCommitAbortAndEndWithTheHandle) {
    CDB db("wallet.dat", "cr+", env);
    ASSERT_TRUE(db.TxnBegin());
    EXPECT_FALSE(db.TxnBegin()); // one at a time
    EXPECT_TRUE(db.Write(std::string("committed"), int32_t{1}));
    EXPECT_TRUE(db.TxnCommit());
    EXPECT_FALSE(db.TxnCommit()); // nothing left to commit

    ASSERT_TRUE(db.TxnBegin());
    EXPECT_TRUE(db.Write(std::string("aborted"), int32_t{2}));
    EXPECT_TRUE(db.Erase(std::string("committed")));
    EXPECT_TRUE(db.HasKey(std::string("aborted"))); // seen inside its own transaction
    EXPECT_TRUE(db.TxnAbort());
    EXPECT_FALSE(db.TxnAbort());

    {
        CDB other("wallet.dat", "r+", env);
        ASSERT_TRUE(other.TxnBegin());
        EXPECT_TRUE(other.Write(std::string("left open"), int32_t{3}));
    } // closed with its transaction open: aborted

    db.CloseDatabase();
    ReopenEnvironment();
    CDB check("wallet.dat", "r", env);
    EXPECT_TRUE(check.HasKey(std::string("committed")));
    EXPECT_FALSE(check.HasKey(std::string("aborted")));
    EXPECT_FALSE(check.HasKey(std::string("left open")));
}

// ---- Rewriting a file ----

class DbRewrite : public DbTest {
protected:
    static constexpr int64_t POOL_SIZE = 20;

    // A wallet with key-pool records, a record kind whose text merely begins with "pool", an old version and
    // values big enough to fill several pages.
    void WriteWallet() {
        CDB db("wallet.dat", "cr+", env);
        ASSERT_TRUE(db.Write(std::string("version"), int32_t{10500}));
        for (int64_t i = 0; i < POOL_SIZE; i++) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), i), std::string(300, 'p')));
            ASSERT_TRUE(db.Write(std::make_pair(std::string("pooled"), i), std::string(300, 'q')));
            ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), i), std::string(200, static_cast<char>(i))));
        }
        // Key bytes 04 'p': shorter than the prefix, and equal to its beginning.
        ASSERT_TRUE(db.Write(uint16_t{0x7004}, std::string("a key shorter than the prefix it matches")));
    }

    static RawRecords Rewritten(const RawRecords& before) {
        RawRecords after;
        for (const auto& [key, value] : before) {
            if (key.compare(0, 5, "\x04pool") == 0 || std::string("\x04pool").compare(0, key.size(), key) == 0)
                continue;
            after[key] = value;
        }
        after[SerializedText("version")] = SerializedInt(CLIENT_VERSION_NUMBER);
        return after;
    }

    bool SideFilesExist() {
        return std::filesystem::exists(PathOf("wallet.dat.rewrite-old")) ||
               std::filesystem::exists(PathOf("wallet.dat.rewrite"));
    }
};

TEST_F(DbRewrite, CopiesEverythingButTheSkippedPrefixAndForcesTheVersion) {
    WriteWallet();
    const RawRecords before = ReadAll("wallet.dat");
    ASSERT_EQ(before.size(), 3 * POOL_SIZE + 2);

    ASSERT_TRUE(CDB::RewriteFile("wallet.dat", "\x04pool", env));
    EXPECT_FALSE(SideFilesExist());
    const RawRecords after = ReadAll("wallet.dat");
    EXPECT_EQ(after, Rewritten(before));
    EXPECT_EQ(after.size(), 2 * POOL_SIZE + 1); // the "pooled" records stay, the short key goes
    EXPECT_EQ(after.count(Serialized("pooled", 0)), 1u);

    // The handle on the new file writes, and the file is whole in a fresh environment.
    {
        CDB db("wallet.dat", "r+", env);
        EXPECT_TRUE(db.Write(std::string("after rewrite"), int32_t{1}));
    }
    ReopenEnvironment();
    RawRecords expected = Rewritten(before);
    expected[SerializedText("after rewrite")] = SerializedInt(1);
    EXPECT_EQ(ReadAll("wallet.dat"), expected);
    EXPECT_EQ(ModeOf(PathOf("wallet.dat")), 0600u);

    // Without a prefix, or with an empty one, everything is copied.
    ASSERT_TRUE(CDB::RewriteFile("wallet.dat", nullptr, env));
    EXPECT_EQ(ReadAll("wallet.dat"), expected);
    ASSERT_TRUE(CDB::RewriteFile("wallet.dat", "", env));
    EXPECT_EQ(ReadAll("wallet.dat"), expected);
}

TEST_F(DbRewrite, LeftoverCopyOfAnEarlierAttemptIsNotMixedIn) {
    WriteWallet();
    const RawRecords before = ReadAll("wallet.dat");
    {
        CDB stale("wallet.dat.rewrite", "cr+", env);
        ASSERT_TRUE(stale.Write(std::make_pair(std::string("key"), int64_t{0}), std::string("stale value")));
        ASSERT_TRUE(stale.Write(std::string("stale only"), int32_t{1}));
    }
    env.Flush(false);
    ASSERT_TRUE(CDB::RewriteFile("wallet.dat", nullptr, env));
    RawRecords expected = before;
    expected[SerializedText("version")] = SerializedInt(CLIENT_VERSION_NUMBER);
    EXPECT_EQ(ReadAll("wallet.dat"), expected);
}

TEST_F(DbRewrite, WaitsForTheFileToBeIdleAndGivesUpAtShutdown) {
    WriteWallet();
    auto pdb = std::make_unique<CDB>("wallet.dat", "r", env);
    {
        CShutdownFlag shutdown;
        EXPECT_FALSE(CDB::RewriteFile("wallet.dat", nullptr, env));
    }
    std::future<bool> rewrite =
        std::async(std::launch::async, [&] { return CDB::RewriteFile("wallet.dat", "\x04pool", env); });
    EXPECT_EQ(UseCount("wallet.dat"), 1);
    pdb.reset();
    EXPECT_TRUE(rewrite.get());
    EXPECT_EQ(ReadAll("wallet.dat").count(Serialized("pool", 0)), 0u);
}

// One failure injected into the file operations of a rewrite: which operation, the end of the path it must have
// (its source, or with fDest its target), on which of the matching calls, and the error.
struct CInjectedFault {
    platform::FileMoveStep step;
    bool fDest;
    std::string strPathSuffix;
    int nOccurrence;
    int nError;
};

struct CRewriteFaultCase {
    const char* pszName;
    std::vector<CInjectedFault> faults;
    bool fReplaced; // the copy ended up in place (the rewrite reports success)
    bool fSideLeft; // the old file's side name is still there
};

class DbRewriteFault : public DbRewrite, public ::testing::WithParamInterface<CRewriteFaultCase> {};

bool EndsWith(const std::string& str, const std::string& suffix) {
    return str.size() >= suffix.size() && str.compare(str.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST_P(DbRewriteFault, AlwaysLeavesACompleteWalletFile) {
    const CRewriteFaultCase& c = GetParam();
    WriteWallet();
    const RawRecords before = ReadAll("wallet.dat");

    auto seen = std::make_shared<std::vector<int>>(c.faults.size(), 0);
    const std::vector<CInjectedFault> faults = c.faults;
    platform::SetFileMoveFault(
        [seen, faults](platform::FileMoveStep step, const std::string& src, const std::string& dest) {
            for (size_t i = 0; i < faults.size(); i++) {
                if (faults[i].step != step || !EndsWith(faults[i].fDest ? dest : src, faults[i].strPathSuffix))
                    continue;
                if (++(*seen)[i] == faults[i].nOccurrence) return faults[i].nError;
            }
            return 0;
        });
    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_EQ(CDB::RewriteFile("wallet.dat", "\x04pool", env), c.fReplaced);
    platform::SetFileMoveFault(nullptr);
    for (size_t i = 0; i < faults.size(); i++)
        EXPECT_GE((*seen)[i], faults[i].nOccurrence) << "fault " << i;
    if (!c.fReplaced) {
        EXPECT_THAT(dataDir.ReadLog(nLogStart), HasSubstr("Rewriting of wallet.dat.rewrite FAILED!"));
    }
    EXPECT_EQ(std::filesystem::exists(PathOf("wallet.dat.rewrite-old")), c.fSideLeft);

    // The next open finds a complete file, in this environment and on disk alone.
    const RawRecords expected = c.fReplaced ? Rewritten(before) : before;
    EXPECT_EQ(ReadAll("wallet.dat"), expected);
    ReopenEnvironment();
    EXPECT_EQ(ReadAll("wallet.dat"), expected);

    // And the next rewrite, with nothing failing, goes through and clears what the failed one left.
    EXPECT_TRUE(CDB::RewriteFile("wallet.dat", "\x04pool", env));
    EXPECT_EQ(ReadAll("wallet.dat"), Rewritten(before));
    EXPECT_FALSE(SideFilesExist());
}

using platform::FileMoveStep;

INSTANTIATE_TEST_SUITE_P(
    EachStep, DbRewriteFault,
    ::testing::Values(
        CRewriteFaultCase{"NothingFails", {}, true, false},
        // The first removal clears a side name an earlier rewrite may have left; the second ends this one.
        CRewriteFaultCase{"StaleSideNameCannotGo",
                          {{FileMoveStep::REMOVE, false, "/wallet.dat.rewrite-old", 1, EACCES}},
                          false,
                          false},
        CRewriteFaultCase{
            "OldFileCannotMoveAside", {{FileMoveStep::RENAME, false, "/wallet.dat", 1, EIO}}, false, false},
        CRewriteFaultCase{
            "CopyCannotTakeTheName", {{FileMoveStep::RENAME, false, "/wallet.dat.rewrite", 1, EIO}}, false, false},
        // Two failures in a row leave the old file under its side name; the next open brings it back.
        CRewriteFaultCase{"OldFileCannotComeBack",
                          {{FileMoveStep::RENAME, false, "/wallet.dat.rewrite", 1, EIO},
                           {FileMoveStep::RENAME, false, "/wallet.dat.rewrite-old", 1, EIO}},
                          false,
                          true},
        CRewriteFaultCase{"OldFileCannotBeRemovedAfterwards",
                          {{FileMoveStep::REMOVE, false, "/wallet.dat.rewrite-old", 2, EACCES}},
                          true,
                          true}),
    [](const ::testing::TestParamInfo<CRewriteFaultCase>& info) { return std::string(info.param.pszName); });

TEST_F(DbRewrite, FileLeftUnderItsSideNameByACrashIsRestoredOnOpen) {
    WriteWallet();
    const RawRecords before = ReadAll("wallet.dat");
    env.Flush(true);
    // What a crash between the two moves leaves: the old file aside, and a copy of any completeness.
    std::filesystem::rename(PathOf("wallet.dat"), PathOf("wallet.dat.rewrite-old"));
    std::ofstream(PathOf("wallet.dat.rewrite"), std::ios::binary) << "half a copy";

    {
        CDB db("wallet.dat", "cr+", env); // as a start-up opens it
        EXPECT_TRUE(db.HasKey(std::make_pair(std::string("pool"), int64_t{0})));
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("wallet.dat.rewrite-old")));
    EXPECT_EQ(ReadAll("wallet.dat"), before);
    EXPECT_THAT(dataDir.ReadLog(), HasSubstr("CDB() : restored wallet.dat from wallet.dat.rewrite-old"));

    // The half copy is no obstacle to the next rewrite.
    EXPECT_TRUE(CDB::RewriteFile("wallet.dat", "\x04pool", env));
    EXPECT_EQ(ReadAll("wallet.dat"), Rewritten(before));
}

TEST_F(DbRewrite, InMemoryEnvironmentDoesNotRewrite) {
    env.MakeMock();
    {
        CDB db("wallet.dat", "cr+", env);
        ASSERT_TRUE(db.Write(std::string("record"), int32_t{1}));
    }
    EXPECT_FALSE(CDB::RewriteFile("wallet.dat", nullptr, env));
    EXPECT_FALSE(std::filesystem::exists(PathOf("wallet.dat.rewrite")));
    CDB db("wallet.dat", "r", env);
    EXPECT_TRUE(db.HasKey(std::string("record")));
}

} // namespace

namespace {

// A process that rewrites the wallet and writes to it, then ends without closing anything, as a crash would:
// the next environment recovers from the log and finds the rewritten file with every later write.
TEST_F(DbRewrite, ProcessEndingRightAfterARewriteLeavesARecoverableWallet) {
    WriteWallet();
    const RawRecords before = ReadAll("wallet.dat");
    env.Flush(true);
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool fOk = CDB::RewriteFile("wallet.dat", "\x04pool", env);
        {
            CDB db("wallet.dat", "r+", env);
            fOk = db.Write(std::string("after rewrite"), int32_t{7}) && fOk;
            db.TxnBegin();
            db.Write(std::string("uncommitted"), int32_t{8});
            // The handle is left open, its transaction too.
            _exit(fOk ? 0 : 1);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    RawRecords expected = Rewritten(before);
    expected[SerializedText("after rewrite")] = SerializedInt(7);
    EXPECT_EQ(ReadAll("wallet.dat"), expected);
    ReopenEnvironment();
    EXPECT_EQ(ReadAll("wallet.dat"), expected);
}

} // namespace

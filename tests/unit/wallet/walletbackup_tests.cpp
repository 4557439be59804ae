#include "wallet/walletbackup.h"

#include "script/base58.h"
#include "testutil/scriptfixtures.h"
#include "wallet/walletload.h"
#include "walletfixture.h"

#include <cstring>
#include <gmock/gmock.h>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Berkeley DB's meta page keeps the page size at this offset; a page header (log sequence number, page number,
// neighbours, entry count, free-space offset, level, type) is this long.
constexpr size_t META_PAGE_SIZE_OFFSET = 20;
constexpr size_t PAGE_HEADER_BYTES = 26;

constexpr int64_t MILLIS = 1000; // microseconds per millisecond

// The keys (printable) that one record set lacks, adds or holds with another value, against the other.
std::string Difference(const RawRecords& expected, const RawRecords& actual) {
    auto Printable = [](const std::string& str) {
        std::string out;
        for (unsigned char c : str)
            out += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
        return out;
    };
    std::string strDiff;
    for (const auto& [key, value] : expected) {
        const auto it = actual.find(key);
        if (it == actual.end())
            strDiff += "missing " + Printable(key) + "\n";
        else if (it->second != value)
            strDiff += "changed " + Printable(key) + ": " + Printable(value) + " -> " + Printable(it->second) + "\n";
    }
    for (const auto& [key, value] : actual)
        if (expected.count(key) == 0) strDiff += "extra " + Printable(key) + "\n";
    return strDiff;
}

class WalletFlush : public WalletTest {
protected:
    int64_t nNowMillis = WALLET_TEST_TIME * 1000;

    void SetUp() override {
        WalletTest::SetUp();
        SetMockTimeMicros(nNowMillis * MILLIS);
    }
    void Advance(int64_t nMillis) {
        nNowMillis += nMillis;
        SetMockTimeMicros(nNowMillis * MILLIS);
    }
    // A counted write through a handle that is closed again.
    void Write(const std::string& strLabel) {
        CWalletDB db("wallet.dat", "r+", env);
        ASSERT_TRUE(db.WriteLabel("addr", strLabel));
    }
    size_t LogSize() { return dataDir.ReadLog().size(); }
};

TEST_F(WalletFlush, FlushesTwoToTwoAndAHalfSecondsAfterTheLastWrite) {
    // The write lands at every offset into the 500 ms poll grid.
    for (int64_t nOffset : {int64_t{0}, int64_t{1}, int64_t{250}, int64_t{499}}) {
        CWalletFileFlusher flusher("wallet.dat", env);
        Advance(nOffset);
        Write("x" + std::to_string(nOffset));
        const int64_t nWrittenAt = nNowMillis;
        ASSERT_EQ(UseCount("wallet.dat"), 0); // attached and idle
        Advance(WALLET_FLUSH_POLL_MILLIS - nOffset);
        const size_t nLogStart = LogSize();
        int64_t nFlushedAt = 0;
        for (int i = 0; i < 10 && nFlushedAt == 0; i++) {
            if (flusher.Poll(nNowMillis)) nFlushedAt = nNowMillis;
            Advance(WALLET_FLUSH_POLL_MILLIS);
        }
        ASSERT_NE(nFlushedAt, 0) << nOffset;
        EXPECT_GE(nFlushedAt - nWrittenAt, 2000) << nOffset;
        EXPECT_LE(nFlushedAt - nWrittenAt, 2500) << nOffset;
        EXPECT_EQ(UseCount("wallet.dat"), -1); // detached
        EXPECT_THAT(dataDir.ReadLog(nLogStart), HasSubstr("Flushing wallet.dat\nFlushed wallet.dat 0ms\n"));
        // Nothing new: no further flush.
        for (int i = 0; i < 8; i++) {
            EXPECT_FALSE(flusher.Poll(nNowMillis));
            Advance(WALLET_FLUSH_POLL_MILLIS);
        }
    }
}

TEST_F(WalletFlush, AnOpenHandleOrShutdownPostponesTheFlush) {
    CWalletFileFlusher flusher("wallet.dat", env);
    Write("a");
    Advance(WALLET_FLUSH_POLL_MILLIS);
    EXPECT_FALSE(flusher.Poll(nNowMillis));
    Advance(3000);
    {
        // Any handle on any file of the environment blocks it.
        CDB other("other.dat", "cr+", env);
        EXPECT_FALSE(flusher.Poll(nNowMillis));
    }
    // The other file's creation counted no wallet write: the quiet time still holds.
    {
        CShutdownFlag shutdown;
        EXPECT_FALSE(flusher.Poll(nNowMillis));
    }
    EXPECT_TRUE(flusher.Poll(nNowMillis));
    EXPECT_EQ(UseCount("wallet.dat"), -1);

    // A write that keeps coming keeps the flush away.
    for (int i = 0; i < 10; i++) {
        Write("b" + std::to_string(i));
        Advance(WALLET_FLUSH_POLL_MILLIS);
        EXPECT_FALSE(flusher.Poll(nNowMillis)) << i;
    }
}

TEST_F(WalletFlush, TheLoopPollsUntilShutdownAndNotAtAllWithoutFlushing) {
    int nSleeps = 0;
    bool fFlushedBeforeShutdown = false;
    auto Sleep = [&](int64_t nMillis) {
        EXPECT_EQ(nMillis, WALLET_FLUSH_POLL_MILLIS);
        Advance(nMillis);
        if (++nSleeps == 1) Write("a");
        if (nSleeps == 8) {
            fFlushedBeforeShutdown = UseCount("wallet.dat") == -1;
            fNodeShutdown = true;
        }
    };
    RunWalletFlushPolls("wallet.dat", env, Sleep);
    fNodeShutdown = false;
    EXPECT_EQ(nSleeps, 8);
    EXPECT_TRUE(fFlushedBeforeShutdown);

    mapOptions["-flushwallet"] = "0";
    nSleeps = 0;
    RunWalletFlushPolls("wallet.dat", env, Sleep);
    EXPECT_EQ(nSleeps, 0);
}

using WalletBackup = WalletTest;

TEST_F(WalletBackup, CopiesToAFolderOrOverAFileWithOwnerOnlyMode) {
    ASSERT_TRUE(wallet->AddKey(FixtureKey(1)));
    fs::create_directory(PathOf("backups"));
    const std::string strBackupFolder = PathOf("backups").string();
    std::string strLog;
    ASSERT_TRUE(CopyWalletFile(*wallet, strBackupFolder));
    const fs::path pathCopy = PathOf("backups") / "wallet.dat";
    EXPECT_EQ(ReadFileBytes(pathCopy), ReadFileBytes(PathOf("wallet.dat")));
    EXPECT_EQ(ModeOf(pathCopy), 0600u);
    EXPECT_THAT(dataDir.ReadLog(), HasSubstr("copied wallet.dat to " + pathCopy.string() + "\n"));
    EXPECT_FALSE(fs::exists(pathCopy.string() + ".tmp"));
    // The copy holds the key without the environment's log.
    {
        CTempDataDir other;
        fs::copy_file(pathCopy, other.Path() / "wallet.dat");
        CDBEnv envOther;
        CWallet restored("wallet.dat", envOther);
        EXPECT_EQ(CWalletDB("wallet.dat", "r", envOther).LoadWallet(&restored), WALLET_LOAD_OK);
        EXPECT_TRUE(restored.HasKey(FixtureKey(1).GetPubKey().ComputeKeyID()));
        envOther.Flush(true);
    }

    // Over an existing file that others could read: replaced, and owner-only.
    const fs::path pathFile = PathOf("named.bak");
    { std::ofstream(pathFile) << "old"; }
    fs::permissions(pathFile,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(CopyWalletFile(*wallet, pathFile.string()));
    EXPECT_EQ(ReadFileBytes(pathFile), ReadFileBytes(PathOf("wallet.dat")));
    EXPECT_EQ(ModeOf(pathFile), 0600u);
}

TEST_F(WalletBackup, FailuresAreReportedAsFailures) {
    const size_t nLogStart = dataDir.ReadLog().size();
    const std::string strMissing = (PathOf("missing") / "copy.dat").string();
    EXPECT_FALSE(CopyWalletFile(*wallet, strMissing));
    EXPECT_THAT(dataDir.ReadLog(nLogStart), HasSubstr("error copying wallet.dat to " + strMissing + " - "));
    EXPECT_FALSE(fs::exists(strMissing));

    CWallet scratch;
    EXPECT_FALSE(CopyWalletFile(scratch, dataDir.Path().string()));
    {
        CShutdownFlag shutdown;
        EXPECT_FALSE(CopyWalletFile(*wallet, PathOf("late.dat").string()));
    }
    EXPECT_FALSE(fs::exists(PathOf("late.dat")));
}

class WalletRecover : public WalletTest {
protected:
    // Key 1 and key 2 sound, key 3's record holding key 4's private key; labels, a pool entry and a transaction
    // record beside them.
    void FillFile(bool fWithBadKey = true) {
        CWalletDB db("wallet.dat", "r+", env);
        for (int n : {1, 2})
            ASSERT_TRUE(db.StorePlainKeyRecord(FixtureKey(n).GetPubKey(), FixtureKey(n).GetPrivKey(),
                                               CKeyMetaRecord(1500000000)));
        if (fWithBadKey) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), FixtureKey(3).GetPubKey()),
                                 FixtureKey(4).GetPrivKey(), false));
        }
        for (int i = 0; i < 50; i++)
            ASSERT_TRUE(
                db.WriteLabel("address " + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26))));
        ASSERT_TRUE(db.StorePoolRecord(1, CKeyPoolEntry(5, FixtureKey(1).GetPubKey())));
    }
    std::string KeyRecordKey(int n) {
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss << std::string("key") << FixtureKey(n).GetPubKey();
        return ss.UnreadBytes();
    }
    void CloseAll() {
        env.Flush(true);
        ASSERT_FALSE(env.IsOpen());
        ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    }
};

TEST_F(WalletRecover, KeysOnlyKeepsTheKeyRecordsThatCheckAndTheBackupKeepsEverything) {
    FillFile();
    const RawRecords before = ReadAll("wallet.dat");
    CloseAll();
    EXPECT_EQ(RecoveryBackupName(1700000000), "wallet.1700000000.bak");

    const size_t nLogStart = dataDir.ReadLog().size();
    ASSERT_TRUE(CWalletDB::Recover(env, "wallet.dat", true));
    const std::string strLog = dataDir.ReadLog(nLogStart);
    EXPECT_THAT(strLog, HasSubstr("Renamed wallet.dat to wallet.1700000000.bak\n"));
    EXPECT_THAT(strLog, HasSubstr("Salvage(aggressive) found "));
    EXPECT_THAT(strLog, HasSubstr("WARNING: CWalletDB::Recover skipping key: Error reading wallet database: CPrivKey "
                                  "pubkey inconsistency\n"));

    const RawRecords after = ReadAll("wallet.dat");
    EXPECT_EQ(after, (RawRecords{{KeyRecordKey(1), before.at(KeyRecordKey(1))},
                                 {KeyRecordKey(2), before.at(KeyRecordKey(2))}}));
    EXPECT_EQ(ReadAll("wallet.1700000000.bak"), before);
    EXPECT_EQ(ModeOf(PathOf("wallet.dat")), 0600u);
}

TEST_F(WalletRecover, AllRecordsAndTheFailures) {
    FillFile();
    const RawRecords before = ReadAll("wallet.dat");
    CloseAll();
    ASSERT_TRUE(RecoverWalletFile(env, "wallet.dat"));
    EXPECT_EQ(Difference(before, ReadAll("wallet.dat")), "");

    // The backup name is taken: the rename fails and nothing changes.
    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_FALSE(CWalletDB::Recover(env, "wallet.dat", false));
    EXPECT_THAT(dataDir.ReadLog(nLogStart), HasSubstr("Failed to rename wallet.dat to wallet.1700000000.bak\n"));
    EXPECT_EQ(ReadAll("wallet.dat"), before);

    // The environment still has its shared handle open on the idle file (ReadAll left it), which Berkeley DB's
    // rename would wait for without end: it is closed first. A file in use is refused.
    SetMockTime(WALLET_TEST_TIME + 10);
    {
        CWalletDB inUse("wallet.dat", "r", env);
        const size_t nLogInUse = dataDir.ReadLog().size();
        EXPECT_FALSE(CWalletDB::Recover(env, "wallet.dat", false));
        EXPECT_THAT(dataDir.ReadLog(nLogInUse), HasSubstr("Failed to rename wallet.dat to wallet.1700000010.bak\n"));
    }
    EXPECT_TRUE(CWalletDB::Recover(env, "wallet.dat", false));
    EXPECT_EQ(Difference(before, ReadAll("wallet.dat")), "");
    EXPECT_EQ(Difference(before, ReadAll("wallet.1700000010.bak")), "");

    // A file with no records at all.
    SetMockTime(WALLET_TEST_TIME + 1);
    {
        // A database that never held a record.
        LOCK(env.cs_env);
        Db db(env.dbenv, 0);
        ASSERT_EQ(db.open(nullptr, "empty.dat", "main", DB_BTREE, DB_CREATE, 0600), 0);
        db.close(0);
    }
    CloseAll();
    const size_t nLogEmpty = dataDir.ReadLog().size();
    EXPECT_FALSE(CWalletDB::Recover(env, "empty.dat", false));
    EXPECT_THAT(dataDir.ReadLog(nLogEmpty),
                HasSubstr("Salvage(aggressive) found no records in wallet.1700000001.bak.\n"));
}

TEST_F(WalletRecover, TheLiveValueOfAnOverwrittenRecordWins) {
    FillFile(false);
    {
        CWalletDB db("wallet.dat", "r+", env);
        for (int64_t n = 1; n <= 300; n++) {
            ASSERT_TRUE(db.StoreOrderPositionNext(n));
            ASSERT_TRUE(db.WriteLabel("address 7", "label " + std::to_string(n)));
        }
    }
    const RawRecords before = ReadAll("wallet.dat");
    CloseAll();
    ASSERT_TRUE(RecoverWalletFile(env, "wallet.dat"));
    EXPECT_EQ(Difference(before, ReadAll("wallet.dat")), "");
}

TEST_F(WalletRecover, ADamagedFileIsRebuiltWithItsKeys) {
    FillFile(false);
    const RawRecords before = ReadAll("wallet.dat");
    env.Flush(true);
    // The last page holds labels of the end of the key order; its header is garbled.
    std::string bytes = ReadFileBytes(PathOf("wallet.dat"));
    uint32_t nPageSize = 0;
    memcpy(&nPageSize, bytes.data() + META_PAGE_SIZE_OFFSET, 4);
    ASSERT_GT(nPageSize, 0u);
    const size_t nLastLabel = bytes.rfind("address 49");
    ASSERT_NE(nLastLabel, std::string::npos);
    const size_t nPageStart = nLastLabel / nPageSize * nPageSize;
    ASSERT_EQ(bytes.find(KeyRecordKey(1)) / nPageSize * nPageSize != nPageStart, true);
    for (size_t i = 0; i < PAGE_HEADER_BYTES; i++)
        bytes[nPageStart + i] = static_cast<char>(0xff);
    std::ofstream(PathOf("wallet.dat"), std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));

    const FileCheckResult result = env.VerifyFile("wallet.dat", RecoverWalletFile);
    EXPECT_NE(result, FILE_OK);
    EXPECT_TRUE(fs::exists(PathOf("wallet.1700000000.bak")));
    const RawRecords after = ReadAll("wallet.dat");
    // Both sound keys are back, and nothing was invented.
    for (int n : {1, 2})
        EXPECT_EQ(after.at(KeyRecordKey(n)), before.at(KeyRecordKey(n)));
    for (const auto& [key, value] : after)
        if (before.count(key) != 0) {
            EXPECT_EQ(before.at(key), value);
        }
    EXPECT_LT(after.size(), before.size() + 1);

    // The rebuilt file loads with its keys.
    CWallet restored("wallet.dat", env);
    EXPECT_NE(CWalletDB("wallet.dat", "r+", env).LoadWallet(&restored), WALLET_LOAD_CORRUPT);
    EXPECT_TRUE(restored.HasKey(FixtureKey(1).GetPubKey().ComputeKeyID()));
    EXPECT_TRUE(restored.HasKey(FixtureKey(2).GetPubKey().ComputeKeyID()));
}

// A salvage keeps every record it can read, the pool records of keys whose own records were lost among them:
// the load that follows drops those (and any with a public key of no valid size), from the pool and the file,
// and says how many, so that the next key the wallet hands out is one it holds.
TEST_F(WalletRecover, PoolEntriesWhoseKeysWereLostAreDroppedAtTheLoadAfterASalvage) {
    mapOptions["-keypool"] = "1";
    FillFile(false);
    {
        CWalletDB db("wallet.dat", "r+", env);
        // Index 1: key 5, whose key record the damage took; index 2: a public key of no valid size.
        ASSERT_TRUE(db.StorePoolRecord(1, CKeyPoolEntry(5, FixtureKey(5).GetPubKey())));
        ASSERT_TRUE(db.StorePoolRecord(2, CKeyPoolEntry(5, CPublicKey(std::vector<unsigned char>(5, 2)))));
        ASSERT_TRUE(db.StorePoolRecord(3, CKeyPoolEntry(5, FixtureKey(2).GetPubKey())));
    }
    CloseAll();
    ASSERT_TRUE(RecoverWalletFile(env, "wallet.dat"));

    auto PoolIndexes = [&] {
        std::set<int64_t> setIndexes;
        for (const auto& [key, value] : ReadAll("wallet.dat")) {
            CDataStream ss(key.begin(), key.end(), STREAM_DISK, CLIENT_VERSION_NUMBER);
            std::string strType;
            ss >> strType;
            if (strType != "pool") continue;
            int64_t nIndex = 0;
            ss >> nIndex;
            setIndexes.insert(nIndex);
        }
        return setIndexes;
    };
    ASSERT_EQ(PoolIndexes(), (std::set<int64_t>{1, 2, 3}));
    for (int nLoad = 0; nLoad < 2; nLoad++) {
        CWallet restored("wallet.dat", env);
        const size_t nLogStart = dataDir.ReadLog().size();
        ASSERT_EQ(CWalletDB("wallet.dat", "r+", env).LoadWallet(&restored), WALLET_LOAD_OK);
        const std::string strLog = dataDir.ReadLog(nLogStart);
        if (nLoad == 0) {
            EXPECT_THAT(strLog, HasSubstr("LoadWallet() : dropped 2 key pool entries whose keys are not in the "
                                          "wallet\n"));
        } else {
            EXPECT_THAT(strLog, Not(HasSubstr("dropped"))) << "the file no longer holds them";
        }
        {
            LOCK(restored.cs_wallet);
            EXPECT_EQ(restored.setKeyPool, (std::set<int64_t>{3}));
        }
        EXPECT_EQ(PoolIndexes(), (std::set<int64_t>{3}));
    }
    // The pool hands out the key it holds.
    CWallet restored("wallet.dat", env);
    ASSERT_EQ(CWalletDB("wallet.dat", "r+", env).LoadWallet(&restored), WALLET_LOAD_OK);
    CPublicKey pubKey;
    ASSERT_NO_THROW(ASSERT_TRUE(restored.TakePoolKey(pubKey, false)));
    EXPECT_EQ(pubKey, FixtureKey(2).GetPubKey());
}

// The backup a salvage set aside, found by its time whatever else lies in the folder.
TEST_F(WalletRecover, NewestRecoveryBackupIsTheOneOfTheLatestTime) {
    const struct {
        std::vector<const char*> vNames;
        const char* pszNewest;
    } cases[] = {
        {{}, ""},
        {{"wallet.dat", "stake.1700000000.bak", "wallet.bak", "wallet..bak", "wallet.-.bak", "wallet.12a.bak",
          "wallet.12345678901.bak", "wallet.1700000000.bak.old", "mywallet.1700000000.bak"},
         ""},
        {{"wallet.999999999.bak", "wallet.1700000000.bak", "wallet.-5.bak"}, "wallet.1700000000.bak"},
        {{"wallet.-5.bak", "wallet.-7.bak"}, "wallet.-5.bak"},
    };
    int nCase = 0;
    for (const auto& c : cases) {
        const fs::path folder = dataDir.Path() / ("case" + std::to_string(nCase++));
        fs::create_directories(folder);
        for (const char* pszName : c.vNames)
            std::ofstream(folder / pszName) << "x";
        EXPECT_EQ(NewestRecoveryBackup(folder.string()), c.pszNewest) << folder;
    }
    EXPECT_EQ(NewestRecoveryBackup((dataDir.Path() / "no such folder").string()), "");
}

// A process killed right after it reserved a pool key: the next start finds every key record, the reserved one
// among them.
TEST_F(WalletRecover, AKillRightAfterAKeyIsReservedLosesNoKeyRecord) {
    mapOptions["-keypool"] = "3";
    // The child opens the environment afresh, so that nothing of this process's open environment is shared.
    wallet.reset();
    env.Flush(true);
    ASSERT_FALSE(env.IsOpen());
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // The child: top up, reserve, and die without closing anything.
        CWallet child("wallet.dat", env);
        if (!child.TopUpKeyPool()) _exit(2);
        int64_t nIndex = -1;
        CKeyPoolEntry entry;
        child.ReserveKeyFromKeyPool(nIndex, entry);
        if (nIndex < 0) _exit(3);
        // The reserved key as its public key's bytes, for the parent to look for.
        FILE* f = fopen((dataDir.Path() / "reserved").c_str(), "wb");
        if (f == nullptr) _exit(4);
        fwrite(entry.vchPubKey.Raw().data(), 1, entry.vchPubKey.Raw().size(), f);
        fclose(f);
        kill(getpid(), SIGKILL);
        _exit(5);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(nStatus));
    ASSERT_EQ(WTERMSIG(nStatus), SIGKILL);

    // Opening the environment again runs Berkeley DB's recovery from the log the child left.
    CWallet restored("wallet.dat", env);
    ASSERT_EQ(CWalletDB("wallet.dat", "r+", env).LoadWallet(&restored), WALLET_LOAD_OK);
    const std::string strReserved = ReadFileBytes(dataDir.Path() / "reserved");
    const CPublicKey reserved(std::vector<unsigned char>(strReserved.begin(), strReserved.end()));
    EXPECT_TRUE(restored.HasKey(reserved.ComputeKeyID()));
    LOCK(restored.cs_wallet);
    EXPECT_EQ(restored.setKeyPool.size(), 4u); // the reserved one is back in the pool
}

} // namespace

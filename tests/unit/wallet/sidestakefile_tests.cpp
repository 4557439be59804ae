/*
 * Exercises the stake file, stake.dat: a label and a percent per address, each under its own key.
 * The fixture keeps one wallet on that file in the environment of the wallet tests. Writes go
 * through short-lived CStakeDB handles, and Load then builds a fresh wallet whose two maps show
 * what the loader took from the file. Writes and erases move the global counter nStakeFileUpdates,
 * which tells the flusher that there is something to flush. Recovery, flushing and copying work on
 * the file itself, so the handles that wrote to it are closed first.
 */
#include "wallet/sidestakefile.h"

#include "script/base58.h"
#include "testutil/scriptfixtures.h"
#include "util/testnet.h"
#include "util/threads.h"
#include "walletfixture.h"

#include <gmock/gmock.h>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A value written as its bytes alone, for records a test forges.
struct RawBytes {
    std::string str;
    // No length goes in front of the bytes, unlike a serialized std::string, so a test can write a
    // length byte that does not match what follows.
    template <typename Stream> void Serialize(Stream& s) const { s.write(str.data(), str.size()); }
};

// Stands in for the flush thread: counts the starts and runs the thread body with -flushwallet=0, so that it
// returns at once (and every later call returns at once as well).
int nStakeFlushStarts = 0;
bool CountingLauncher(void (*pfn)(void*), void* parg, std::string&) {
    nStakeFlushStarts++;
    const auto saved = mapOptions;
    mapOptions["-flushwallet"] = "0";
    // The body runs on the calling thread, so it has ended before the saved options are put back.
    pfn(parg);
    mapOptions = saved;
    return true;
}

// The text depends on fTestNet at the moment of the call, so the same key gives another address
// while the test network is selected.
std::string AddressOf(int n) { return CBase58Address(CDestination(FixtureKey(n).GetPubKey().ComputeKeyID())).Encode(); }
CDestination DestOf(int n) { return CDestination(FixtureKey(n).GetPubKey().ComputeKeyID()); }

class StakeFile : public WalletTest {
protected:
    std::unique_ptr<CWallet> stakeWallet;
    ThreadLauncher previousLauncher = nullptr;

    void SetUp() override {
        WalletTest::SetUp();
        { CStakeDB create("stake.dat", "cr+", env); }
        stakeWallet = std::make_unique<CWallet>("stake.dat", env);
        // In place before any test calls Load, because a successful load starts the flush thread
        // through this launcher.
        previousLauncher = SetThreadLauncher(CountingLauncher);
        nStakeFlushStarts = 0;
    }
    void TearDown() override {
        SetThreadLauncher(previousLauncher);
        // The wallet was built on env, so it goes before the base fixture takes the environment
        // down.
        stakeWallet.reset();
        WalletTest::TearDown();
    }

    // Writes any key and value past WriteStake, so the update counter stays put and malformed
    // records are possible. The handle closes on return. A failed ASSERT_TRUE leaves only this
    // helper, not the test that called it.
    template <typename K, typename V> void Put(const K& key, const V& value) {
        CStakeDB db("stake.dat", "r+", env);
        ASSERT_TRUE(db.Write(key, value));
    }

    // Replaces the wallet first, so nothing in the maps can be left over from an earlier load.
    // fFirstRun goes in as true and must come back false, even for a file that holds no stakes.
    // The log text handed back covers this load alone.
    WalletLoadResult Load(std::string* pstrLog = nullptr) {
        stakeWallet = std::make_unique<CWallet>("stake.dat", env);
        const size_t nLogStart = dataDir.ReadLog().size();
        bool fFirstRun = true;
        const WalletLoadResult result = stakeWallet->LoadStakeFile(fFirstRun);
        EXPECT_FALSE(fFirstRun);
        if (pstrLog != nullptr) *pstrLog = dataDir.ReadLog(nLogStart);
        return result;
    }
    std::map<CDestination, std::string> Labels() {
        LOCK(stakeWallet->cs_wallet);
        return stakeWallet->mapAddressBook;
    }
    std::map<CDestination, std::string> Percents() {
        LOCK(stakeWallet->cs_wallet);
        return stakeWallet->mapSideStakePercent;
    }
};

TEST_F(StakeFile, WritesReplacesReadsAndErasesBothRecordsCountingEachCall) {
    const std::string strAddress = AddressOf(1);
    CStakeDB db("stake.dat", "r+", env);
    // The counter is global and other tests move it too, so only differences from this start are
    // compared.
    const unsigned int nStart = nStakeFileUpdates;
    ASSERT_TRUE(db.WriteStake(strAddress, "first", "10"));
    ASSERT_TRUE(db.WriteStake(strAddress, "second", "12.5"));
    // Two calls make 2, although each call writes two records.
    EXPECT_EQ(nStakeFileUpdates, nStart + 2);

    // The record layout: the kind text, then the address text; the value a text.
    RawRecords records = ReadAll("stake.dat");
    const std::string strPercentKey = std::string("\x07percent") + static_cast<char>(strAddress.size()) + strAddress;
    // The length byte is a literal of its own because "\x0412" would be read as one hex escape.
    EXPECT_EQ(records.at(strPercentKey), std::string("\x04") + "12.5");
    EXPECT_EQ(records.at(std::string("\x04name") + static_cast<char>(strAddress.size()) + strAddress),
              std::string("\x06") + "second");

    std::string strLabel, strPercent;
    ASSERT_TRUE(db.ReadStake(strAddress, strLabel, strPercent));
    EXPECT_EQ(strLabel, "second");
    EXPECT_EQ(strPercent, "12.5");

    ASSERT_TRUE(db.EraseStake(strAddress));
    EXPECT_FALSE(db.ReadStake(strAddress, strLabel, strPercent));
    // Nothing to erase is no failure, and still counts.
    EXPECT_TRUE(db.EraseStake(AddressOf(2)));
    // Two writes and two erases make 4; ReadStake does not count.
    EXPECT_EQ(nStakeFileUpdates, nStart + 4);
    records = ReadAll("stake.dat");
    EXPECT_EQ(records.size(), 1u); // "version" alone

    // One record of the two: reading fails, erasing succeeds.
    ASSERT_TRUE(db.Write(std::make_pair(std::string(STAKE_RECORD_NAME), strAddress), std::string("alone")));
    EXPECT_FALSE(db.ReadStake(strAddress, strLabel, strPercent));
    EXPECT_TRUE(db.EraseStake(strAddress));

    // A read-only handle reports the failed writes, yet the counter moves.
    CStakeDB readOnly("stake.dat", "r", env);
    EXPECT_FALSE(readOnly.WriteStake(strAddress, "x", "1"));
    EXPECT_FALSE(readOnly.EraseStake(strAddress));
    // Since the 4 above: the erase of the lone record, the refused write and the refused erase
    // make 7. The direct db.Write of the lone record adds nothing.
    EXPECT_EQ(nStakeFileUpdates, nStart + 7);
}

TEST_F(StakeFile, LoadsWhatTheFileHoldsAndRefusesANewerFile) {
    // One file content and what loading it must give. fill runs on a newly created file;
    // fDebugLine tells whether the log must name a record that could not be read.
    struct Case {
        const char* pszName;
        std::function<void()> fill;
        WalletLoadResult result;
        std::map<CDestination, std::string> labels;
        std::map<CDestination, std::string> percents;
        bool fDebugLine;
    };
    // The text of a test-network address is no address of the main network.
    fTestNet = true;
    // Encoded now, while the flag is set; the cases are filled and loaded after it is cleared.
    const std::string strTestNetAddress = AddressOf(3);
    fTestNet = false;
    const std::vector<Case> cases = {
        {"a new file", [] {}, WALLET_LOAD_OK, {}, {}, false},
        {"entries, one of them a label alone",
         [this] {
             CStakeDB db("stake.dat", "r+", env);
             ASSERT_TRUE(db.WriteStake(AddressOf(1), "one", "10"));
             ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), AddressOf(2)), std::string("two")));
         },
         WALLET_LOAD_OK,
         {{DestOf(1), "one"}, {DestOf(2), "two"}},
         {{DestOf(1), "10"}},
         false},
        {"a version the loader knows",
         [this] {
             // The highest version still accepted here: 2010002 loads, while 2010003 in the next
             // case is refused.
             Put(std::string("minversion"), int32_t{2010002});
             CStakeDB db("stake.dat", "r+", env);
             ASSERT_TRUE(db.WriteStake(AddressOf(1), "one", "10"));
         },
         WALLET_LOAD_OK,
         {{DestOf(1), "one"}},
         {{DestOf(1), "10"}},
         false},
        {"a newer file",
         [this] {
             // The file holds a complete stake as well, so the empty maps expected below show that
             // a refused file leaves no entries behind.
             Put(std::string("minversion"), int32_t{2010003});
             CStakeDB db("stake.dat", "r+", env);
             ASSERT_TRUE(db.WriteStake(AddressOf(1), "one", "10"));
         },
         WALLET_LOAD_TOO_NEW,
         {},
         {},
         false},
        {"an address of another network and an unknown kind",
         [&] {
             // The loader does not drop this record: the text decodes to no destination, so its
             // percent lands under CNoDestination. The unknown kind is passed over without a log
             // line.
             Put(std::make_pair(std::string("percent"), strTestNetAddress), std::string("5"));
             Put(std::make_pair(std::string("other"), AddressOf(1)), std::string("x"));
         },
         WALLET_LOAD_OK,
         {},
         {{CDestination(CNoDestination()), "5"}},
         false},
        {"a truncated key and a truncated value",
         [this] {
             // The byte 0x30 announces 48 characters of address, but only 4 of the 10 bytes
             // written come after it.
             Put(RawBytes{std::string("\x04name\x30short", 10)}, std::string("lost"));
             // The value announces 9 characters and holds 2. The literal is split so that the
             // digits do not join the hex escape.
             Put(std::make_pair(std::string("percent"), AddressOf(2)), RawBytes{"\x09"
                                                                                "12"});
             CStakeDB db("stake.dat", "r+", env);
             // A sound entry beside the damaged ones: it must still load, and the result stays
             // WALLET_LOAD_OK.
             ASSERT_TRUE(db.WriteStake(AddressOf(1), "one", "10"));
         },
         WALLET_LOAD_OK,
         {{DestOf(1), "one"}},
         {{DestOf(1), "10"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        stakeWallet.reset();
        ASSERT_TRUE(env.RemoveFile("stake.dat"));
        { CStakeDB create("stake.dat", "cr+", env); }
        c.fill();
        nStakeFlushStarts = 0;
        std::string strLog;
        EXPECT_EQ(Load(&strLog), c.result);
        EXPECT_EQ(Labels(), c.labels);
        EXPECT_EQ(Percents(), c.percents);
        // Only a successful load starts the flush thread; a refused file must not.
        EXPECT_EQ(nStakeFlushStarts, c.result == WALLET_LOAD_OK ? 1 : 0);
        if (c.fDebugLine)
            EXPECT_THAT(strLog, HasSubstr("Error: Debug ReadKeyValue for StakeDB"));
        else
            EXPECT_THAT(strLog, Not(HasSubstr("ReadKeyValue")));
    }
    LOCK(stakeWallet->cs_wallet);
    EXPECT_EQ(stakeWallet->nWalletFileVersion, WALLET_VERSION_BASE);
}

TEST_F(StakeFile, AMissingFileIsCreatedAndAWalletWithoutFileLoadsNothing) {
    stakeWallet.reset();
    ASSERT_TRUE(env.RemoveFile("stake.dat"));
    EXPECT_EQ(Load(), WALLET_LOAD_OK);
    EXPECT_EQ(ReadAll("stake.dat").count(SerializedText("version")), 1u);

    CWallet scratch;
    bool fFirstRun = true;
    EXPECT_EQ(scratch.LoadStakeFile(fFirstRun), WALLET_LOAD_OK);
    // Both loads return WALLET_LOAD_OK; the flag tells them apart, as it is still true when the
    // wallet has no file.
    EXPECT_TRUE(fFirstRun);
}

TEST_F(StakeFile, FlushesOneQuietSecondAfterTheLastWriteOnceNothingIsInUse) {
    CStakeFileFlusher flusher("stake.dat", env);
    const int64_t nNow = WALLET_TEST_TIME;
    EXPECT_FALSE(flusher.Poll(nNow)); // nothing written
    {
        // The scope closes the handle, since a file in use would hold up the flush.
        CStakeDB db("stake.dat", "r+", env);
        ASSERT_TRUE(db.WriteStake(AddressOf(1), "one", "10"));
    }
    // The first poll that sees a moved counter only starts the quiet second, so nNow + 1 is the
    // earliest time a flush can happen.
    EXPECT_FALSE(flusher.Poll(nNow)); // the change is noted now
    EXPECT_GE(UseCount("stake.dat"), 0);
    {
        // Any file in use, the wallet file too, postpones it; so does shutdown.
        CWalletDB inUse("wallet.dat", "r", env);
        // A postponed poll must not forget the change: the poll at this same time succeeds once
        // nothing stands in the way.
        EXPECT_FALSE(flusher.Poll(nNow + 1));
    }
    {
        CShutdownFlag shutdown;
        EXPECT_FALSE(flusher.Poll(nNow + 1));
    }
    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_TRUE(flusher.Poll(nNow + 1));
    // After the flush the environment no longer tracks the file, which shows as -1 rather than a
    // count of 0.
    EXPECT_EQ(UseCount("stake.dat"), -1);
    const std::string strLog = dataDir.ReadLog(nLogStart);
    EXPECT_THAT(strLog, HasSubstr("Flushing stake.dat\n"));
    EXPECT_THAT(strLog, HasSubstr("Flushed stake.dat "));
    EXPECT_FALSE(flusher.Poll(nNow + 5)); // flushed already
    // The flushed file is complete without the logs.
    env.Flush(true);
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    EXPECT_EQ(Load(), WALLET_LOAD_OK);
    EXPECT_EQ(Percents().at(DestOf(1)), "10");
}

TEST_F(StakeFile, RecoveryKeepsEveryLiveRecordAndTheDamagedFileUnderItsBackupName) {
    {
        CStakeDB db("stake.dat", "r+", env);
        for (int n = 1; n <= 20; n++)
            ASSERT_TRUE(db.WriteStake(AddressOf(n), "label " + std::to_string(n), "1"));
        // Overwritten many times: older copies linger in the pages, and the live one must win.
        for (int i = 1; i <= 300; i++)
            ASSERT_TRUE(db.WriteStake(AddressOf(7), "label " + std::to_string(i), std::to_string(i)));
    }
    // 41 records: the version and two for each of 20 addresses. Address 7 must come back with
    // "label 300" and "300", not with an older copy.
    const RawRecords before = ReadAll("stake.dat");
    env.Flush(true);
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));

    ASSERT_TRUE(RecoverStakeFile(env, "stake.dat"));
    EXPECT_EQ(ReadAll("stake.dat"), before);
    // The backup name carries the mock time, so each later step moves the clock by a second to get
    // a name of its own.
    EXPECT_EQ(ReadAll("stake.1700000000.bak"), before);

    // In use: refused, and the file stays.
    SetMockTime(WALLET_TEST_TIME + 1);
    {
        CStakeDB inUse("stake.dat", "r", env);
        const size_t nLogStart = dataDir.ReadLog().size();
        EXPECT_FALSE(CStakeDB::Recover(env, "stake.dat"));
        EXPECT_THAT(dataDir.ReadLog(nLogStart), HasSubstr("Failed to rename stake.dat to stake.1700000001.bak\n"));
    }
    EXPECT_EQ(ReadAll("stake.dat"), before);

    // Nothing to salvage: false, and the file stays under its backup name.
    SetMockTime(WALLET_TEST_TIME + 2);
    {
        LOCK(env.cs_env);
        // Made with Berkeley DB directly, because a file created through CStakeDB would already
        // hold a version record to salvage.
        Db db(env.dbenv, 0);
        ASSERT_EQ(db.open(nullptr, "empty.dat", "main", DB_BTREE, DB_CREATE, 0600), 0);
        db.close(0);
    }
    env.Flush(true);
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    const size_t nLogStart = dataDir.ReadLog().size();
    // The rename comes before the salvage, so a failed salvage leaves the data under the backup
    // name alone. That name starts with "stake." whatever the file was called.
    EXPECT_FALSE(CStakeDB::Recover(env, "empty.dat"));
    EXPECT_THAT(dataDir.ReadLog(nLogStart),
                HasSubstr("Salvage(aggressive) found no records in stake.1700000002.bak.\n"));
    EXPECT_TRUE(fs::exists(PathOf("stake.1700000002.bak")));
    EXPECT_FALSE(fs::exists(PathOf("empty.dat")));
}

TEST_F(StakeFile, CopiesTheFileWithOwnerOnlyMode) {
    {
        CStakeDB db("stake.dat", "r+", env);
        ASSERT_TRUE(db.WriteStake(AddressOf(1), "one", "10"));
    }
    const fs::path dir = dataDir.Path() / "backups";
    fs::create_directory(dir);
    // The target is a directory; the copy keeps the name stake.dat inside it.
    ASSERT_TRUE(CopyStakeFile(*stakeWallet, dir.string()));
    EXPECT_EQ(ModeOf(dir / "stake.dat"), 0600u);
    EXPECT_EQ(ReadFileBytes(dir / "stake.dat"), ReadFileBytes(PathOf("stake.dat")));
    CWallet scratch;
    // A wallet without a file has nothing to copy, and that is reported as failure, unlike loading
    // one.
    EXPECT_FALSE(CopyStakeFile(scratch, dir.string()));
}

} // namespace

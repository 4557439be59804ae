#include "wallet/dbenv.h"

#include "dbfixture.h"

#include <boost/filesystem/exception.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gmock/gmock.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using DbEnvironment = DbTest;

// Berkeley DB's meta page keeps the page size at this offset; every page begins with its 8-byte log sequence
// number: the log file's number (4 bytes), which is 0 on a page that needs no log, then the offset in it.
constexpr size_t META_PAGE_SIZE_OFFSET = 20;
constexpr size_t PAGE_LSN_BYTES = 8;
constexpr size_t PAGE_LSN_FILE_BYTES = 4;
// A page header: LSN, page number, previous and next page, entry count, free-space offset, level, type.
constexpr size_t PAGE_HEADER_BYTES = 26;

uint32_t PageSizeOf(const std::string& bytes) {
    uint32_t n = 0;
    if (bytes.size() >= META_PAGE_SIZE_OFFSET + 4) memcpy(&n, bytes.data() + META_PAGE_SIZE_OFFSET, 4);
    return n;
}

// Whether no page of the file refers to a log file (so that the file needs no log).
bool NoPageNeedsTheLog(const fs::path& path) {
    const std::string bytes = ReadFileBytes(path);
    const uint32_t nPageSize = PageSizeOf(bytes);
    if (nPageSize == 0 || bytes.size() % nPageSize != 0) return false;
    for (size_t off = 0; off < bytes.size(); off += nPageSize)
        for (size_t i = 0; i < PAGE_LSN_FILE_BYTES; i++)
            if (bytes[off + i] != 0) return false;
    return true;
}

size_t CountLogFiles(const fs::path& dir) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir / DB_LOG_FOLDER_NAME))
        if (entry.path().filename().string().rfind("log.", 0) == 0) n++;
    return n;
}

bool HasRegionFiles(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("__db.", 0) == 0) return true;
    return false;
}

TEST(DbCacheSize, MegabytesBecomeGigabytesAndBytes) {
    struct {
        int64_t nOption;
        uint32_t nGigabytes, nBytes;
    } cases[] = {{25, 0, 26214400}, {1500, 1, 499122176}, {1024, 1, 0}, {0, 0, 0}, {2047, 1, 1072693248}};
    for (const auto& c : cases) {
        uint32_t nGigabytes = 99, nBytes = 99;
        DbCacheSizeFromOption(c.nOption, nGigabytes, nBytes);
        EXPECT_EQ(nGigabytes, c.nGigabytes) << c.nOption;
        EXPECT_EQ(nBytes, c.nBytes) << c.nOption;
    }
}

TEST_F(DbEnvironment, OpensOnceAndNotDuringShutdown) {
    const fs::path other = dataDir.Path() / "other";
    fs::create_directory(other);
    {
        CShutdownFlag shutdown;
        EXPECT_FALSE(env.Initialize(other.string()));
        EXPECT_FALSE(fs::exists(other / DB_LOG_FOLDER_NAME));
        EXPECT_THROW(env.MakeMock(), std::runtime_error);
    }
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    EXPECT_TRUE(env.IsOpen());
    EXPECT_FALSE(env.IsInMemory());
    // A second open, even on another directory, keeps the first.
    EXPECT_TRUE(env.Initialize(other.string()));
    EXPECT_EQ(env.Directory().string(), dataDir.Path().string());
    EXPECT_FALSE(fs::exists(other / DB_LOG_FOLDER_NAME));
    EXPECT_THROW(env.MakeMock(), std::runtime_error);

    // Closing twice is closing once; afterwards the environment opens again.
    env.EnvShutdown();
    env.EnvShutdown();
    EXPECT_FALSE(env.IsOpen());
    EXPECT_TRUE(env.Initialize(other.string()));
    EXPECT_EQ(env.Directory().string(), other.string());
}

TEST_F(DbEnvironment, OpenFailureIsReported) {
    // A data directory that is a file: the log folder cannot be made inside it.
    const fs::path notADirectory = dataDir.Path() / "plain-file";
    std::ofstream(notADirectory) << "x";
    EXPECT_THROW(env.Initialize(notADirectory.string()), boost::filesystem::filesystem_error);
    EXPECT_FALSE(env.IsOpen());

    // A configuration file that Berkeley DB cannot read: it refuses to open the environment.
    const fs::path dir = dataDir.Path() / "broken";
    fs::create_directory(dir);
    std::ofstream(dir / "DB_CONFIG") << "no_such_setting 1\n";
    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_FALSE(env.Initialize(dir.string()));
    EXPECT_FALSE(env.IsOpen());
    EXPECT_THAT(dataDir.ReadLog(nLogStart), HasSubstr("ERROR: CDB() : error "));
    EXPECT_THAT(dataDir.ReadLog(nLogStart), HasSubstr(" opening database environment\n"));
    // A handle on a file of that directory counts nothing and throws.
    mapOptions["-datadir"] = dir.string();
    ClearDataDirectoryCache();
    try {
        CDB db("wallet.dat", "cr+", env);
        ADD_FAILURE() << "opened a file in an environment that does not open";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "env open failed");
    }
    EXPECT_EQ(UseCount("wallet.dat"), -1);
    // The refused handle was replaced: the environment opens once its configuration is readable.
    fs::remove(dir / "DB_CONFIG");
    EXPECT_TRUE(env.Initialize(dir.string()));
}

TEST_F(DbEnvironment, PrivateOptionDecidesWhereTheRegionsLive) {
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    u_int32_t nFlags = 0;
    ASSERT_EQ(env.dbenv->get_open_flags(&nFlags), 0);
    EXPECT_TRUE(nFlags & DB_PRIVATE);
    EXPECT_FALSE(HasRegionFiles(dataDir.Path()));
    env.EnvShutdown();

    mapOptions["-privdb"] = "0";
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    ASSERT_EQ(env.dbenv->get_open_flags(&nFlags), 0);
    EXPECT_FALSE(nFlags & DB_PRIVATE);
    EXPECT_TRUE(nFlags & DB_RECOVER);
    EXPECT_TRUE(HasRegionFiles(dataDir.Path()));
    // Closing removes the region files.
    env.EnvShutdown();
    EXPECT_FALSE(HasRegionFiles(dataDir.Path()));
}

TEST_F(DbEnvironment, FlushDetachesIdleFilesAndClosesOnceNothingIsInUse) {
    // Not open: one line, nothing else.
    size_t nLogStart = dataDir.ReadLog().size();
    env.Flush(false);
    EXPECT_EQ(dataDir.ReadLog(nLogStart), "Flush(false) db not started\n");

    auto wallet = std::make_unique<CDB>("wallet.dat", "cr+", env);
    auto stake = std::make_unique<CDB>("stake.dat", "cr+", env);
    // Enough log for more than one log file, with no checkpoint between.
    for (int64_t i = 0; i < 24; i++)
        ASSERT_TRUE(wallet->Write(std::make_pair(std::string("tx"), i), std::string(500000, static_cast<char>(i))));
    ASSERT_GE(CountLogFiles(dataDir.Path()), 2u);

    // Every file in use: each is counted, none detached.
    nLogStart = dataDir.ReadLog().size();
    env.Flush(false);
    std::string strLog = dataDir.ReadLog(nLogStart);
    EXPECT_THAT(strLog, HasSubstr("Flush(false)\nstake.dat refcount=1\nwallet.dat refcount=1\nDBFlush(false) ended"));
    EXPECT_THAT(strLog, Not(HasSubstr("checkpoint")));
    EXPECT_EQ(UseCount("wallet.dat"), 1);

    // One file idle: it alone is detached; with a file in use the environment and its logs stay.
    stake.reset();
    nLogStart = dataDir.ReadLog().size();
    env.Flush(true);
    strLog = dataDir.ReadLog(nLogStart);
    EXPECT_THAT(strLog, HasSubstr("stake.dat refcount=0\nstake.dat checkpoint\nstake.dat detach\nstake.dat closed\n"
                                  "wallet.dat refcount=1\nDBFlush(true) ended"));
    EXPECT_EQ(UseCount("stake.dat"), -1);
    EXPECT_EQ(UseCount("wallet.dat"), 1);
    EXPECT_TRUE(env.IsOpen());
    EXPECT_TRUE(NoPageNeedsTheLog(PathOf("stake.dat")));

    // Nothing in use: the files close, the logs that are not needed go, and the environment closes.
    wallet.reset();
    env.Flush(true);
    EXPECT_FALSE(env.IsOpen());
    EXPECT_EQ(UseCount("wallet.dat"), -1);
    EXPECT_EQ(CountLogFiles(dataDir.Path()), 1u);
    EXPECT_TRUE(NoPageNeedsTheLog(PathOf("wallet.dat")));

    // The files no longer need the logs at all.
    fs::remove_all(dataDir.Path() / DB_LOG_FOLDER_NAME);
    CDB db("wallet.dat", "r+", env);
    std::string strValue;
    EXPECT_TRUE(db.ReadRecord(std::make_pair(std::string("tx"), int64_t{23}), strValue));
    EXPECT_EQ(strValue, std::string(500000, static_cast<char>(23)));
    EXPECT_TRUE(db.Write(std::string("after"), int32_t{1}));
}

TEST_F(DbEnvironment, BlockIndexFileKeepsItsLogSequenceNumbersUnlessAllAreDetached) {
    for (bool fDetachAll : {false, true}) {
        env.fDetachAll = fDetachAll;
        {
            CDB db("blkindex.dat", "cr+", env);
            ASSERT_TRUE(db.Write(std::string("record"), int32_t{1}));
        }
        env.Flush(false);
        EXPECT_EQ(UseCount("blkindex.dat"), -1);
        EXPECT_EQ(NoPageNeedsTheLog(PathOf("blkindex.dat")), fDetachAll) << fDetachAll;
        // Its handle was closed: the next one is a new handle that reads the record.
        CDB db("blkindex.dat", "r", env);
        EXPECT_TRUE(db.HasKey(std::string("record")));
    }
}

// ---- A detached file on its own ----

class DetachedCopy : public DbTest {
protected:
    fs::path alone;

    // Writes a wallet, detaches it and copies the file alone into an empty directory.
    void CopyDetachedWallet() {
        {
            CDB db("wallet.dat", "cr+", env);
            for (int64_t i = 0; i < 100; i++)
                ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), i), std::string(100, 'k')));
        }
        env.Flush(false); // detached; the environment stays open
        ASSERT_TRUE(env.IsOpen());
        alone = dataDir.Path() / "alone";
        fs::create_directory(alone);
        fs::copy_file(PathOf("wallet.dat"), alone / "wallet.dat");
    }
};

TEST_F(DetachedCopy, OpensAndWritesInAnotherEnvironment) {
    CopyDetachedWallet();
    CDBEnv envAlone;
    ASSERT_TRUE(envAlone.Initialize(alone.string()));
    {
        CDB db("wallet.dat", "r+", envAlone);
        std::string strValue;
        EXPECT_TRUE(db.ReadRecord(std::make_pair(std::string("key"), int64_t{99}), strValue));
        EXPECT_TRUE(db.Write(std::string("moved"), int32_t{1}));
    }
    envAlone.Flush(false);
    EXPECT_EQ(envAlone.VerifyFile("wallet.dat", nullptr), FILE_OK);
}

std::string FindProgram(const char* pszName) {
    const char* path = std::getenv("PATH");
    std::string strPath = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= strPath.size()) {
        size_t end = strPath.find(':', start);
        if (end == std::string::npos) end = strPath.size();
        const std::string candidate = strPath.substr(start, end - start) + "/" + pszName;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

TEST_F(DetachedCopy, BerkeleyDbVerifierAcceptsIt) {
    const std::string strVerify = FindProgram("db5.3_verify");
    if (strVerify.empty()) GTEST_SKIP() << "db5.3_verify (package db5.3-util) is not installed";
    CopyDetachedWallet();
    const std::string strCommand = "cd '" + alone.string() + "' && '" + strVerify + "' -q wallet.dat";
    EXPECT_EQ(std::system(strCommand.c_str()), 0);
}

// ---- Verification and salvage ----

// What the recovery function of these tests saw.
std::vector<SalvagedRecord> vRecovered;
int nRecoveryCalls = 0;

bool RecoverBySalvage(CDBEnv& env, const std::string& strFile) {
    nRecoveryCalls++;
    AssertLockHeld(env.cs_env);
    vRecovered.clear();
    env.Salvage(strFile, true, vRecovered);
    return !vRecovered.empty();
}

class DbSalvage : public DbTest {
protected:
    static constexpr int64_t RECORD_COUNT = 200;
    RawRecords written;

    void SetUp() override {
        vRecovered.clear();
        nRecoveryCalls = 0;
        {
            CDB db("wallet.dat", "cr+", env);
            for (int64_t i = 0; i < RECORD_COUNT; i++) {
                const std::string strValue(300, static_cast<char>('a' + i % 26));
                ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), i), strValue));
                written[Serialized("key", i)] = SerializedText(strValue);
            }
        }
        written[SerializedText("version")] = SerializedInt(CLIENT_VERSION_NUMBER);
        env.Flush(true);
        ASSERT_FALSE(env.IsOpen());
    }

    // Garbles the header of the page that holds the record with index nRecord (with the environment closed, so
    // that no cached page hides the damage) and returns the keys that page held.
    std::set<std::string> DamagePageOf(int64_t nRecord) {
        std::string bytes = ReadFileBytes(PathOf("wallet.dat"));
        const uint32_t nPageSize = PageSizeOf(bytes);
        const size_t pos = bytes.find(Serialized("key", nRecord));
        EXPECT_NE(pos, std::string::npos);
        EXPECT_GT(nPageSize, 0u);
        if (pos == std::string::npos || nPageSize == 0) return {};
        const size_t nPageStart = pos / nPageSize * nPageSize;
        std::set<std::string> keys;
        for (const auto& [key, value] : written) {
            const size_t at = bytes.find(key, nPageStart);
            if (at != std::string::npos && at < nPageStart + nPageSize) keys.insert(key);
        }
        for (size_t i = 0; i < PAGE_HEADER_BYTES; i++)
            bytes[nPageStart + i] = static_cast<char>(0xff);
        std::ofstream(PathOf("wallet.dat"), std::ios::binary | std::ios::trunc) << bytes;
        return keys;
    }

    static RawRecords AsRaw(const std::vector<SalvagedRecord>& records) {
        RawRecords raw;
        for (const auto& [key, value] : records)
            raw[std::string(key.begin(), key.end())] = std::string(value.begin(), value.end());
        return raw;
    }
};

TEST_F(DbSalvage, SoundFileVerifiesAndSalvagesWhole) {
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    EXPECT_EQ(env.VerifyFile("wallet.dat", RecoverBySalvage), FILE_OK);
    EXPECT_EQ(nRecoveryCalls, 0);

    std::vector<SalvagedRecord> records;
    EXPECT_TRUE(env.Salvage("wallet.dat", false, records));
    EXPECT_EQ(AsRaw(records), written);
    EXPECT_EQ(records.size(), written.size());
}

TEST_F(DbSalvage, DamagedFileIsRecoveredFromWhatSalvageReads) {
    const std::set<std::string> lost = DamagePageOf(RECORD_COUNT / 2);
    ASSERT_FALSE(lost.empty());
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));

    // Without a recovery function the damage is only reported.
    EXPECT_EQ(env.VerifyFile("wallet.dat", nullptr), FILE_RECOVERY_FAILED);

    // A normal salvage goes past a page it cannot read, silently.
    std::vector<SalvagedRecord> records;
    EXPECT_TRUE(env.Salvage("wallet.dat", false, records));
    EXPECT_LT(records.size(), written.size());

    // The recovery function runs inside VerifyFile and gets back every record of the sound pages.
    EXPECT_EQ(env.VerifyFile("wallet.dat", RecoverBySalvage), FILE_RECOVERED);
    EXPECT_EQ(nRecoveryCalls, 1);
    const RawRecords recovered = AsRaw(vRecovered);
    for (const auto& [key, value] : written) {
        if (lost.count(key) != 0) continue;
        auto it = recovered.find(key);
        ASSERT_NE(it, recovered.end()) << "record lost from a sound page";
        EXPECT_EQ(it->second, value);
    }
    // Whatever salvage made of the damaged page, it invented no value for a known key.
    for (const auto& [key, value] : recovered)
        if (written.count(key) != 0) {
            EXPECT_EQ(written.at(key), value);
        }
}

TEST_F(DbSalvage, NormalSalvageStopsAtErrorsAndAnAggressiveOneGoesOn) {
    // The page after the meta page: its log sequence number and page number garbled.
    std::string bytes = ReadFileBytes(PathOf("wallet.dat"));
    const uint32_t nPageSize = PageSizeOf(bytes);
    ASSERT_GT(nPageSize, 0u);
    for (size_t i = 4; i < 12; i++)
        bytes[nPageSize + i] = static_cast<char>(0xff);
    std::ofstream(PathOf("wallet.dat"), std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));

    std::vector<SalvagedRecord> records(1);
    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_FALSE(env.Salvage("wallet.dat", false, records));
    EXPECT_EQ(records.size(), 1u); // untouched
    EXPECT_THAT(dataDir.ReadLog(nLogStart), HasSubstr("Error: Salvage found errors, all data may not be recoverable.\n"
                                                      "Error: Rerun with aggressive mode to ignore errors and "
                                                      "continue.\n"));

    // An aggressive salvage also reads what it finds in unused space; every record is among what it returns.
    records.clear();
    env.Salvage("wallet.dat", true, records);
    const RawRecords recovered = AsRaw(records);
    for (const auto& [key, value] : written) {
        auto it = recovered.find(key);
        ASSERT_NE(it, recovered.end());
        EXPECT_EQ(it->second, value);
    }
}

TEST_F(DbSalvage, FileThatIsNotADatabaseFailsBothWays) {
    std::ofstream(PathOf("wallet.dat"), std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
    ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    EXPECT_EQ(env.VerifyFile("wallet.dat", RecoverBySalvage), FILE_RECOVERY_FAILED);
    EXPECT_EQ(nRecoveryCalls, 1);
    EXPECT_TRUE(vRecovered.empty());
}

// ---- The rest of the environment ----

TEST_F(DbEnvironment, InMemoryEnvironmentKeepsFilesApartAndWritesNothing) {
    env.MakeMock();
    EXPECT_TRUE(env.IsInMemory());
    EXPECT_TRUE(env.Initialize(dataDir.Path().string())); // open already
    {
        CDB wallet("wallet.dat", "cr+", env);
        CDB stake("stake.dat", "cr+", env);
        ASSERT_TRUE(wallet.Write(std::string("only in wallet"), int32_t{1}));
        EXPECT_FALSE(stake.HasKey(std::string("only in wallet")));
        EXPECT_TRUE(stake.HasKey(std::string("version")));
    }
    env.Flush(true);
    EXPECT_FALSE(env.IsOpen());
    EXPECT_FALSE(fs::exists(PathOf("wallet.dat")));
    EXPECT_FALSE(fs::exists(PathOf("stake.dat")));
}

TEST_F(DbEnvironment, RemoveFileAndTransactions) {
    { CDB db("stake.dat", "cr+", env); }
    ASSERT_TRUE(fs::exists(PathOf("stake.dat")));
    EXPECT_TRUE(env.RemoveFile("stake.dat"));
    EXPECT_FALSE(fs::exists(PathOf("stake.dat")));
    EXPECT_FALSE(env.RemoveFile("stake.dat"));

    DbTxn* ptxn = env.TxnBegin();
    ASSERT_NE(ptxn, nullptr);
    EXPECT_EQ(ptxn->commit(0), 0);
}

} // namespace

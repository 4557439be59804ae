#include "wallet/dbenv.h"

#include "platform/datadir.h"
#include "platform/privatefile.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/time.h"
#include "wallet/dbmemory.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <stdexcept>

CDBEnv dbEnvironment;

namespace {

constexpr uint32_t BYTES_PER_MEGABYTE = 1048576;
constexpr int32_t MEGABYTES_PER_GIGABYTE = 1024;

// The file environment: a megabyte of log buffer, log files of at most 10 MiB, and locks for the largest wallets.
constexpr uint32_t ENV_LOG_BUFFER_BYTES = 1048576;
constexpr uint32_t ENV_LOG_FILE_MAX_BYTES = 10485760;
constexpr uint32_t ENV_MAX_LOCKS = 537000;
constexpr uint32_t ENV_MAX_LOCK_OBJECTS = 10000;

// The in-memory environment keeps its log in memory too, so its buffer must hold every log file at once.
constexpr uint32_t MOCK_CACHE_GIGABYTES = 1;
constexpr uint32_t MOCK_LOG_BUFFER_BYTES = 41943040;
constexpr uint32_t MOCK_LOG_FILE_MAX_BYTES = 10485760;
constexpr uint32_t MOCK_MAX_LOCKS = 10000;
constexpr uint32_t MOCK_MAX_LOCK_OBJECTS = 10000;

constexpr u_int32_t ENV_OPEN_FLAGS =
    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD | DB_RECOVER;
constexpr u_int32_t MOCK_OPEN_FLAGS =
    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD | DB_PRIVATE;

} // namespace

void DbCacheSizeFromOption(int64_t nMegabytes, uint32_t& nGigabytesRet, uint32_t& nBytesRet) {
    // The option has always been taken as a 32-bit int; C++20 defines the narrowing as modulo 2^32.
    const int32_t nCache = static_cast<int32_t>(nMegabytes);
    nGigabytesRet = static_cast<uint32_t>(nCache / MEGABYTES_PER_GIGABYTE);
    nBytesRet = static_cast<uint32_t>((nCache % MEGABYTES_PER_GIGABYTE) * static_cast<int32_t>(BYTES_PER_MEGABYTE));
}

CDBEnv::CDBEnv() : dbenv(new DbEnv(DB_CXX_NO_EXCEPTIONS)) { InstallWipingDbAllocator(); }

CDBEnv::~CDBEnv() {
    EnvShutdown();
    LOCK(cs_env);
    // Handles still in mapFileHandles belonged to files in use at the close: Berkeley DB closed them with the
    // environment, so the wrappers must not close them again.
    mapFileHandles.clear();
    delete dbenv;
    dbenv = nullptr;
    CloseErrorFile();
}

void CDBEnv::RenewHandle() {
    delete dbenv;
    dbenv = new DbEnv(DB_CXX_NO_EXCEPTIONS);
}

void CDBEnv::CloseErrorFile() {
    if (fileError != nullptr) fclose(fileError);
    fileError = nullptr;
}

bool CDBEnv::IsOpen() {
    LOCK(cs_env);
    return fEnvOpen;
}

bool CDBEnv::IsInMemory() {
    LOCK(cs_env);
    return fInMemory;
}

boost::filesystem::path CDBEnv::Directory() {
    LOCK(cs_env);
    return pathEnvDir;
}

bool CDBEnv::Initialize(const boost::filesystem::path& pathDir) {
    LOCK(cs_env);
    if (fEnvOpen) return true;
    if (fNodeShutdown) return false;

    pathEnvDir = pathDir;
    strEnvDir = pathDir.string();
    const boost::filesystem::path pathLogDir = pathEnvDir / DB_LOG_FOLDER_NAME;
    if (!platform::MakePrivateDirectory(pathLogDir.string()))
        throw boost::filesystem::filesystem_error("cannot create the database log folder", pathLogDir,
                                                  boost::system::error_code(errno, boost::system::generic_category()));
    const boost::filesystem::path pathErrorFile = pathEnvDir / DB_ERROR_FILE_NAME;
    DebugLogPrintf("dbenv.open LogDir=%s ErrorFile=%s\n", pathLogDir.string().c_str(), pathErrorFile.string().c_str());

    const bool fPrivate = GetOptionBool("-privdb", DEFAULT_PRIVATE_DB);
    uint32_t nCacheGigabytes = 0, nCacheBytes = 0;
    DbCacheSizeFromOption(GetOptionInt64("-dbcache", DEFAULT_DB_CACHE_MEGABYTES), nCacheGigabytes, nCacheBytes);

    // A setting Berkeley DB refuses leaves its default in place; none of them decides whether the node can run.
    dbenv->set_lg_dir(pathLogDir.string().c_str());
    dbenv->set_cachesize(nCacheGigabytes, nCacheBytes, 1);
    dbenv->set_lg_bsize(ENV_LOG_BUFFER_BYTES);
    dbenv->set_lg_max(ENV_LOG_FILE_MAX_BYTES);
    dbenv->set_lk_max_locks(ENV_MAX_LOCKS);
    dbenv->set_lk_max_objects(ENV_MAX_LOCK_OBJECTS);
    CloseErrorFile();
    fileError = platform::OpenPrivateFileForAppend(pathErrorFile.string());
    dbenv->set_errfile(fileError);
    dbenv->set_flags(DB_AUTO_COMMIT, 1);
    dbenv->set_flags(DB_TXN_WRITE_NOSYNC, 1);
    dbenv->log_set_config(DB_LOG_AUTO_REMOVE, 1);

    const int ret = dbenv->open(strEnvDir.c_str(), ENV_OPEN_FLAGS | (fPrivate ? DB_PRIVATE : 0), DB_FILE_MODE);
    if (ret != 0) {
        RenewHandle();
        CloseErrorFile();
        return ReportError("CDB() : error %s (%d) opening database environment", DbEnv::strerror(ret), ret);
    }
    fEnvOpen = true;
    fInMemory = false;
    return true;
}

void CDBEnv::MakeMock() {
    LOCK(cs_env);
    if (fEnvOpen) throw std::runtime_error("CDBEnv::MakeMock(): already initialized");
    if (fNodeShutdown) throw std::runtime_error("CDBEnv::MakeMock(): during shutdown");

    DebugLogPrintf("CDBEnv::MakeMock()\n");
    dbenv->set_cachesize(MOCK_CACHE_GIGABYTES, 0, 1);
    dbenv->set_lg_bsize(MOCK_LOG_BUFFER_BYTES);
    dbenv->set_lg_max(MOCK_LOG_FILE_MAX_BYTES);
    dbenv->set_lk_max_locks(MOCK_MAX_LOCKS);
    dbenv->set_lk_max_objects(MOCK_MAX_LOCK_OBJECTS);
    dbenv->set_flags(DB_AUTO_COMMIT, 1);
    dbenv->log_set_config(DB_LOG_IN_MEMORY, 1);
    // Berkeley DB returns its own (negative) codes and errno values (positive); both mean the open failed.
    const int ret = dbenv->open(nullptr, MOCK_OPEN_FLAGS, DB_FILE_MODE);
    if (ret != 0) {
        RenewHandle();
        throw std::runtime_error(FormatString("CDBEnv::MakeMock(): error %d opening database environment", ret));
    }
    fEnvOpen = true;
    fInMemory = true;
}

FileCheckResult CDBEnv::VerifyFile(const std::string& strFile, RecoverFileFn recoverFunc) {
    LOCK(cs_env);
    int result;
    {
        // Berkeley DB destroys a handle in verify, whatever the outcome: it serves this one call.
        Db db(dbenv, 0);
        result = db.verify(strFile.c_str(), nullptr, nullptr, 0);
    }
    if (result == 0) return FILE_OK;
    if (recoverFunc == nullptr) return FILE_RECOVERY_FAILED;
    return recoverFunc(*this, strFile) ? FILE_RECOVERED : FILE_RECOVERY_FAILED;
}

bool CDBEnv::Salvage(const std::string& strFile, bool fAggressive, std::vector<SalvagedRecord>& records) {
    LOCK(cs_env);
    const u_int32_t nFlags = DB_SALVAGE | (fAggressive ? DB_AGGRESSIVE : 0);
    CSalvageTextStream dump;
    int result;
    {
        Db db(dbenv, 0);
        result = db.verify(strFile.c_str(), nullptr, &dump, nFlags);
    }
    if (result == DB_VERIFY_BAD) {
        DebugLogPrintf("Error: Salvage found errors, all data may not be recoverable.\n");
        if (!fAggressive) {
            DebugLogPrintf("Error: Rerun with aggressive mode to ignore errors and continue.\n");
            return false;
        }
    } else if (result != 0) {
        DebugLogPrintf("ERROR: db salvage failed: %d\n", result);
        return false;
    }
    ReadSalvageDump(dump, records);
    return result == 0;
}

void CDBEnv::CheckpointFile(const std::string& strFile) {
    // A closed environment has nothing to checkpoint, and its files need no log.
    if (!fEnvOpen) return;
    dbenv->txn_checkpoint(0, 0, 0);
    if (fInMemory) return;
    dbenv->lsn_reset(strFile.c_str(), 0);
}

void CDBEnv::ReleaseFile(const std::string& strFile) {
    LOCK(cs_env);
    auto it = mapFileHandles.find(strFile);
    if (it == mapFileHandles.end() || it->second == nullptr) return;
    it->second->close(0);
    delete it->second;
    it->second = nullptr;
}

void CDBEnv::DetachFile(const std::string& strFile) {
    ReleaseFile(strFile);
    CheckpointFile(strFile);
    mapFileUseCount.erase(strFile);
}

bool CDBEnv::RemoveFile(const std::string& strFile) {
    ReleaseFile(strFile);
    LOCK(cs_env);
    return dbenv->dbremove(nullptr, strFile.c_str(), nullptr, DB_AUTO_COMMIT) == 0;
}

void CDBEnv::Flush(bool fShutdown) {
    const int64_t nStart = GetTimeMillisecs();
    const char* pszShutdown = fShutdown ? "true" : "false";
    LOCK(cs_env);
    DebugLogPrintf("Flush(%s)%s\n", pszShutdown, fEnvOpen ? "" : " db not started");
    if (!fEnvOpen) return;

    for (auto it = mapFileUseCount.begin(); it != mapFileUseCount.end();) {
        const std::string strFile = it->first;
        const int nRefCount = it->second;
        DebugLogPrintf("%s refcount=%d\n", strFile.c_str(), nRefCount);
        if (nRefCount != 0) {
            ++it;
            continue;
        }
        ReleaseFile(strFile);
        DebugLogPrintf("%s checkpoint\n", strFile.c_str());
        dbenv->txn_checkpoint(0, 0, 0);
        if (strFile != BLOCK_INDEX_FILE_NAME || fDetachAll) {
            DebugLogPrintf("%s detach\n", strFile.c_str());
            if (!fInMemory) dbenv->lsn_reset(strFile.c_str(), 0);
        }
        DebugLogPrintf("%s closed\n", strFile.c_str());
        it = mapFileUseCount.erase(it);
    }
    DebugLogPrintf("DBFlush(%s)%s ended %15" PRId64 "ms\n", pszShutdown, fEnvOpen ? "" : " db not started",
                   GetTimeMillisecs() - nStart);

    if (fShutdown && mapFileUseCount.empty()) {
        char** listp = nullptr;
        dbenv->log_archive(&listp, DB_ARCH_REMOVE);
        if (listp != nullptr) free(listp);
        EnvShutdown();
    }
}

void CDBEnv::EnvShutdown() {
    LOCK(cs_env);
    if (!fEnvOpen) return;
    fEnvOpen = false;

    // Idle files' handles close first, so that what they cached reaches the files; a file still in use keeps
    // its handle, which the environment's close then ends.
    for (auto& [strFile, pdb] : mapFileHandles) {
        if (pdb == nullptr) continue;
        auto itCount = mapFileUseCount.find(strFile);
        if (itCount != mapFileUseCount.end() && itCount->second > 0) continue;
        pdb->close(0);
        delete pdb;
        pdb = nullptr;
    }
    const int ret = dbenv->close(0);
    if (ret != 0) DebugLogPrintf("EnvShutdown exception: %s (%d)\n", DbEnv::strerror(ret), ret);
    mapFileHandles.clear();
    RenewHandle();
    if (!fInMemory) {
        // Removes the region files; a separate handle, since remove too destroys the handle it runs on.
        DbEnv envRemove(DB_CXX_NO_EXCEPTIONS);
        envRemove.remove(strEnvDir.c_str(), 0);
    }
    CloseErrorFile();
}

DbTxn* CDBEnv::TxnBegin(u_int32_t nFlags) {
    DbTxn* ptxn = nullptr;
    const int ret = dbenv->txn_begin(nullptr, &ptxn, nFlags);
    if (ret != 0 || ptxn == nullptr) return nullptr;
    return ptxn;
}

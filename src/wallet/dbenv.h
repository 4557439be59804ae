// The transactional Berkeley DB environment that holds the wallet file and the side-stake file.
//
// On disk, in the data directory: the database files themselves, the folder "database" with the log files, the
// error file "db.log" that Berkeley DB appends its messages to, and (only with -privdb=0) the region files
// "__db.NNN". What those files hold is Berkeley DB's own.
//
// A file is attached while it has an entry in mapFileUseCount: in use while its count is above 0, idle at 0
// (its shared handle may still be open). Detaching an idle file closes its shared handle, checkpoints the
// environment and resets the file's log sequence numbers, so that the file is complete without the logs and can
// be copied or moved on its own; its entry goes.
//
// Lock order: a wallet's cs_wallet comes before cs_env; no wallet lock is taken while cs_env is held.
#pragma once

#include "util/sync.h"
#include "wallet/dbdump.h"

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <cstdio>
#include <db_cxx.h>
#include <map>
#include <string>
#include <vector>

class CDBEnv;

// What VerifyFile found.
enum FileCheckResult {
    FILE_OK = 0,              // the file verified
    FILE_RECOVERED = 1,       // it did not, and the recovery function succeeded
    FILE_RECOVERY_FAILED = 2, // it did not, and there was no recovery function or it failed
};

// Rebuilds a damaged file of the environment (usually from what Salvage reads back); true on success. It runs
// with cs_env held.
using RecoverFileFn = bool (*)(CDBEnv& env, const std::string& strFile);

// Name of the folder, inside the environment's directory, that receives the log files.
inline constexpr const char DB_LOG_FOLDER_NAME[] = "database";
// Name of the file, inside the environment's directory, that Berkeley DB writes its error messages to.
inline constexpr const char DB_ERROR_FILE_NAME[] = "db.log";
// The index file of older versions, which detaching treats differently; this node has none of its own.
inline constexpr const char BLOCK_INDEX_FILE_NAME[] = "blkindex.dat";
// Mode of every file the environment and its databases create: the owner's alone.
inline constexpr int DB_FILE_MODE = 0600;

// Options that size the environment.
inline constexpr int64_t DEFAULT_DB_CACHE_MEGABYTES = 25; // -dbcache
inline constexpr bool DEFAULT_PRIVATE_DB = true;          // -privdb: regions in process memory, not in files

// The cache of -dbcache megabytes as Berkeley DB's (gigabytes, bytes) pair, computed in 32-bit signed arithmetic
// on the option's value as the node always has: 25 gives (0, 26214400), 1500 gives (1, 499122176).
void DbCacheSizeFromOption(int64_t nMegabytes, uint32_t& nGigabytesRet, uint32_t& nBytesRet);

class CDBEnv {
public:
    // When set, Flush also resets the log sequence numbers of BLOCK_INDEX_FILE_NAME (-detachdb, the options
    // dialog, the "stop" command). Read and written without cs_env.
    std::atomic<bool> fDetachAll{false};

private:
    bool fEnvOpen GUARDED_BY(cs_env) = false;
    bool fInMemory GUARDED_BY(cs_env) = false;
    boost::filesystem::path pathEnvDir GUARDED_BY(cs_env);
    std::string strEnvDir GUARDED_BY(cs_env);

public:
    // Recursive: the open of a CDB, Flush, RewriteFile and VerifyFile hold it across calls that take it again.
    CRecursiveMutex cs_env;

    // The environment handle, created with DB_CXX_NO_EXCEPTIONS: every call reports failure by its result.
    // Berkeley DB makes it safe to use from any thread (DB_THREAD). EnvShutdown replaces it by a fresh, unopened
    // handle, and runs only while no file is in use, so a CDB never sees it change.
    DbEnv* dbenv;

    // Per file name, the number of CDB handles open on it.
    std::map<std::string, int> mapFileUseCount GUARDED_BY(cs_env);

private:
    friend class CDB;
    // Per file name, the shared database handle (owned) that every CDB on the file uses; null once released.
    std::map<std::string, Db*> mapFileHandles GUARDED_BY(cs_env);
    // The error file of the open environment.
    FILE* fileError GUARDED_BY(cs_env) = nullptr;

public:
    CDBEnv();
    // Closes the environment. Shared handles of files still in use at that moment are left to Berkeley DB.
    ~CDBEnv();
    CDBEnv(const CDBEnv&) = delete;
    CDBEnv& operator=(const CDBEnv&) = delete;

    // Opens the environment on the directory. True at once when it is open already (whatever the directory);
    // false at once during shutdown (fNodeShutdown). A failed open is reported ("CDB() : error %s (%d) opening
    // database environment") and returns false. A log folder that cannot be made throws
    // boost::filesystem::filesystem_error.
    bool Initialize(const boost::filesystem::path& pathDir);
    // Opens an environment in memory alone (no files, no recovery). Throws std::runtime_error when it is open
    // already, during shutdown, or when the open fails.
    void MakeMock();

    // Checks a file that is not in use; when it does not verify, runs the recovery function (if any) with
    // cs_env held.
    FileCheckResult VerifyFile(const std::string& strFile, RecoverFileFn recoverFunc);
    // Appends every record that Berkeley DB's salvage can read from the file (not in use) to records. True when
    // the salvage found no error. On errors, a normal salvage returns false with records unchanged; an aggressive
    // one returns false after appending what it read.
    bool Salvage(const std::string& strFile, bool fAggressive, std::vector<SalvagedRecord>& records);

    // Forces a checkpoint, then (unless in memory) resets the file's log sequence numbers, so that the file no
    // longer needs the log. The file must not be open.
    void CheckpointFile(const std::string& strFile) EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    // Closes and forgets the file's shared handle, if it has one. The file must be idle.
    void ReleaseFile(const std::string& strFile);
    // Detaches an idle file: ReleaseFile, CheckpointFile, and its use-count entry goes.
    void DetachFile(const std::string& strFile) EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    // ReleaseFile, then removes the database file from the environment; true when that succeeded.
    bool RemoveFile(const std::string& strFile);

    // Detaches every idle file. With fShutdown, once no file is in use any more, also removes the log files that
    // are no longer needed and closes the environment.
    void Flush(bool fShutdown);
    // Closes the environment (once): the idle files' shared handles, the environment, then (unless in memory)
    // its region files.
    void EnvShutdown();
    void Close() { EnvShutdown(); }

    // A transaction of the environment, or null when none can be begun.
    DbTxn* TxnBegin(u_int32_t nFlags = DB_TXN_WRITE_NOSYNC);

    bool IsOpen();
    bool IsInMemory();
    // The directory of the open environment (empty before the first open).
    boost::filesystem::path Directory();

private:
    // Discards the handle (after a close or a failed open, Berkeley DB allows nothing else) for a fresh one.
    void RenewHandle() EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    void CloseErrorFile() EXCLUSIVE_LOCKS_REQUIRED(cs_env);
};

// The environment of the process.
extern CDBEnv dbEnvironment;

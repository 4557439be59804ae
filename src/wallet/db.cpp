#include "wallet/db.h"

#include "chain/catchingup.h"
#include "platform/filemoves.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <stdexcept>
#include <thread>

namespace {

// Checkpoint policy at close, in minutes since the last checkpoint: a handle that could write forces one (0).
constexpr u_int32_t CHECKPOINT_MINUTES_READ_ONLY = 1;
constexpr u_int32_t CHECKPOINT_MINUTES_BLOCK_INDEX = 2;
constexpr u_int32_t CHECKPOINT_MINUTES_BLOCK_INDEX_CATCHING_UP = 5;
// -dblogsize: megabytes of log after which a checkpoint is due anyway.
constexpr int64_t DEFAULT_DB_LOG_SIZE_MEGABYTES = 100;
constexpr u_int32_t KILOBYTES_PER_MEGABYTE = 1024;
// How often a rewrite looks again whether its file has become idle.
constexpr auto REWRITE_POLL_INTERVAL = std::chrono::milliseconds(100);

// Key and value bytes may be private keys: nothing that held them goes back to the heap unwiped.
void WipeStream(CDataStream& ss) {
    if (!ss.empty()) OPENSSL_cleanse(std::to_address(ss.begin()), ss.size());
}

void WipeAndFree(void* p, size_t n) {
    if (p == nullptr) return;
    OPENSSL_cleanse(p, n);
    free(p);
}

// A Dbt over the stream's unread bytes (Berkeley DB only reads them).
Dbt StreamDbt(CDataStream& ss) {
    static char emptyByte = 0;
    return Dbt(ss.empty() ? &emptyByte : std::to_address(ss.begin()), static_cast<u_int32_t>(ss.size()));
}

// A copy of the stream's unread bytes in memory Berkeley DB may hand back as if it had allocated it itself.
void* MallocCopy(const CDataStream& ss) {
    void* p = malloc(std::max<size_t>(ss.size(), 1));
    if (p == nullptr) throw std::bad_alloc();
    if (!ss.empty()) memcpy(p, std::to_address(ss.begin()), ss.size());
    return p;
}

// Frees what Berkeley DB returned in dbt and the search buffer pOurs handed to it, once each: for some moves
// (DB_SET) it returns the search buffer itself.
void ReleaseCursorBuffer(Dbt& dbt, void* pOurs, size_t nOurs) {
    void* p = dbt.get_data();
    if (p != pOurs) WipeAndFree(p, dbt.get_size());
    WipeAndFree(pOurs, nOurs);
}

void FillStream(CDataStream& ss, const Dbt& dbt) {
    ss.SetKind(STREAM_DISK);
    WipeStream(ss);
    ss.clear();
    ss.write(static_cast<const char*>(dbt.get_data()), dbt.get_size());
}

bool IsVersionKey(const CDataStream& ssKey) {
    return ssKey.size() == sizeof(DB_VERSION_KEY_BYTES) &&
           memcmp(std::to_address(ssKey.begin()), DB_VERSION_KEY_BYTES, sizeof(DB_VERSION_KEY_BYTES)) == 0;
}

// An empty prefix skips nothing: read literally it would match every key and empty the file.
bool HasSkippedPrefix(const CDataStream& ssKey, const char* pszSkip) {
    if (pszSkip == nullptr || pszSkip[0] == '\0') return false;
    const size_t n = std::min(ssKey.size(), strlen(pszSkip));
    return n == 0 || memcmp(std::to_address(ssKey.begin()), pszSkip, n) == 0;
}

bool FileExists(const boost::filesystem::path& path) {
    boost::system::error_code ec;
    return boost::filesystem::exists(path, ec);
}

std::string PathIn(const boost::filesystem::path& pathDir, const std::string& strFile) {
    return (pathDir / strFile).string();
}

// Closes a cursor when the copy loop leaves, whichever way.
struct CCursorCloser {
    void operator()(Dbc* pcursor) const { pcursor->close(); }
};

} // namespace

CDB::CDB(const char* pszFile, const char* pszMode, CDBEnv& envIn)
    : pHandle(nullptr), pActiveTxn(nullptr), fReadOnlyMode(false), env(envIn) {
    if (pszFile == nullptr) return;
    const std::string strMode = pszMode != nullptr ? pszMode : "";
    fReadOnlyMode = strMode.find('+') == std::string::npos && strMode.find('w') == std::string::npos;
    const bool fCreate = strMode.find('c') != std::string::npos;
    const u_int32_t nFlags = DB_THREAD | (fCreate ? DB_CREATE : 0);

    LOCK(env.cs_env);
    if (!env.Initialize(GetDataDirectory())) throw std::runtime_error("env open failed");

    strFile = pszFile;
    const bool fNewEntry = env.mapFileUseCount.find(strFile) == env.mapFileUseCount.end();
    ++env.mapFileUseCount[strFile];
    auto itHandle = env.mapFileHandles.find(strFile);
    if (itHandle != env.mapFileHandles.end() && itHandle->second != nullptr) {
        pHandle = itHandle->second;
        return;
    }

    const bool fMock = env.fInMemory;
    if (!fMock) {
        // A rewrite that stopped between moving the old file aside and moving its copy in (a crash, or two
        // failures in a row) left the file under its side name only: it comes back before anything creates an
        // empty file in its place.
        const std::string strSide = strFile + DB_REWRITE_SIDE_SUFFIX;
        if (!FileExists(env.pathEnvDir / strFile) && FileExists(env.pathEnvDir / strSide)) {
            const int ret =
                platform::RenameFile(PathIn(env.pathEnvDir, strSide).c_str(), PathIn(env.pathEnvDir, strFile).c_str());
            if (ret == 0)
                DebugLogPrintf("CDB() : restored %s from %s\n", pszFile, strSide.c_str());
            else
                DebugLogPrintf("CDB() : cannot restore %s from %s, error %d\n", pszFile, strSide.c_str(), ret);
        }
    }
    auto pdb = std::make_unique<Db>(env.dbenv, 0);
    std::string strError;
    if (fMock) {
        DbMpoolFile* mpf = pdb->get_mpf();
        if (mpf == nullptr || mpf->set_flags(DB_MPOOL_NOFILE, 1) != 0)
            strError = FormatString("CDB() : failed to configure for no temp file backing for database %s", pszFile);
    }
    if (strError.empty()) {
        // In memory there is no file: the database itself carries the file's name, so that two files stay apart.
        const int ret =
            pdb->open(nullptr, fMock ? nullptr : pszFile, fMock ? pszFile : "main", DB_BTREE, nFlags, DB_FILE_MODE);
        if (ret != 0) strError = FormatString("CDB() : can't open database file %s, error %d", pszFile, ret);
    }
    if (!strError.empty()) {
        // A failed open leaves the environment as it found it.
        if (--env.mapFileUseCount[strFile] == 0 && fNewEntry) env.mapFileUseCount.erase(strFile);
        strFile.clear();
        throw std::runtime_error(strError);
    }

    pHandle = pdb.release();
    if (fCreate && !HasKey(std::string(DB_VERSION_KEY))) {
        const bool fWasReadOnly = fReadOnlyMode;
        fReadOnlyMode = false;
        Write(std::string(DB_VERSION_KEY), CLIENT_VERSION_NUMBER);
        fReadOnlyMode = fWasReadOnly;
    }
    env.mapFileHandles[strFile] = pHandle;
}

void CDB::CloseDatabase() {
    if (pHandle == nullptr) return;
    if (pActiveTxn != nullptr) pActiveTxn->abort();
    pActiveTxn = nullptr;
    pHandle = nullptr;

    u_int32_t nMinutes = fReadOnlyMode ? CHECKPOINT_MINUTES_READ_ONLY : 0;
    if (strFile == BLOCK_INDEX_FILE_NAME)
        nMinutes = IsCatchingUp() ? CHECKPOINT_MINUTES_BLOCK_INDEX_CATCHING_UP : CHECKPOINT_MINUTES_BLOCK_INDEX;
    if (nMinutes != 0) {
        const u_int32_t nKilobytes =
            static_cast<u_int32_t>(GetOptionInt64("-dblogsize", DEFAULT_DB_LOG_SIZE_MEGABYTES)) *
            KILOBYTES_PER_MEGABYTE;
        env.dbenv->txn_checkpoint(nKilobytes, nMinutes, 0);
    } else {
        env.dbenv->txn_checkpoint(0, 0, 0);
    }

    LOCK(env.cs_env);
    --env.mapFileUseCount[strFile];
}

bool CDB::ReadBytes(CDataStream& ssKey, CDataStream& ssValue, int& nResultRet) {
    Dbt datKey = StreamDbt(ssKey);
    Dbt datValue;
    datValue.set_flags(DB_DBT_MALLOC);
    nResultRet = pHandle->get(pActiveTxn, &datKey, &datValue, 0);
    WipeStream(ssKey);
    if (datValue.get_data() == nullptr) return false;
    ssValue.write(static_cast<const char*>(datValue.get_data()), datValue.get_size());
    WipeAndFree(datValue.get_data(), datValue.get_size());
    return true;
}

bool CDB::WriteBytes(CDataStream& ssKey, CDataStream& ssValue, bool fOverwrite) {
    Dbt datKey = StreamDbt(ssKey);
    Dbt datValue = StreamDbt(ssValue);
    const int ret = pHandle->put(pActiveTxn, &datKey, &datValue, fOverwrite ? 0 : DB_NOOVERWRITE);
    WipeStream(ssKey);
    WipeStream(ssValue);
    return ret == 0;
}

bool CDB::EraseBytes(CDataStream& ssKey) {
    Dbt datKey = StreamDbt(ssKey);
    const int ret = pHandle->del(pActiveTxn, &datKey, 0);
    WipeStream(ssKey);
    return ret == 0 || ret == DB_NOTFOUND;
}

bool CDB::HasBytes(CDataStream& ssKey) {
    Dbt datKey = StreamDbt(ssKey);
    const int ret = pHandle->exists(pActiveTxn, &datKey, 0);
    WipeStream(ssKey);
    return ret == 0;
}

Dbc* CDB::OpenCursor() {
    if (pHandle == nullptr) return nullptr;
    Dbc* pcursor = nullptr;
    if (pHandle->cursor(nullptr, &pcursor, 0) != 0) return nullptr;
    return pcursor;
}

int CDB::CursorNext(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, u_int32_t fFlags) {
    const u_int32_t nMove = fFlags & DB_OPFLAGS_MASK;
    const bool fKeyIn = nMove == DB_SET || nMove == DB_SET_RANGE || nMove == DB_GET_BOTH || nMove == DB_GET_BOTH_RANGE;
    const bool fValueIn = nMove == DB_GET_BOTH || nMove == DB_GET_BOTH_RANGE;

    Dbt datKey, datValue;
    void* pKeyIn = nullptr;
    void* pValueIn = nullptr;
    const size_t nKeyIn = fKeyIn ? ssKey.size() : 0;
    const size_t nValueIn = fValueIn ? ssValue.size() : 0;
    if (fKeyIn) {
        pKeyIn = MallocCopy(ssKey);
        datKey.set_data(pKeyIn);
        datKey.set_size(static_cast<u_int32_t>(nKeyIn));
    }
    if (fValueIn) {
        pValueIn = MallocCopy(ssValue);
        datValue.set_data(pValueIn);
        datValue.set_size(static_cast<u_int32_t>(nValueIn));
    }
    datKey.set_flags(DB_DBT_MALLOC);
    datValue.set_flags(DB_DBT_MALLOC);

    int ret = pcursor->get(&datKey, &datValue, fFlags);
    if (ret == 0 && (datKey.get_data() == nullptr || datValue.get_data() == nullptr)) ret = DB_CURSOR_NO_BUFFER;
    if (ret == 0) {
        FillStream(ssKey, datKey);
        FillStream(ssValue, datValue);
    }
    ReleaseCursorBuffer(datKey, pKeyIn, nKeyIn);
    ReleaseCursorBuffer(datValue, pValueIn, nValueIn);
    return ret;
}

bool CDB::TxnBegin() {
    if (pHandle == nullptr || pActiveTxn != nullptr) return false;
    DbTxn* ptxn = env.TxnBegin(DB_TXN_WRITE_NOSYNC);
    if (ptxn == nullptr) return false;
    pActiveTxn = ptxn;
    return true;
}

bool CDB::TxnCommit() {
    if (pHandle == nullptr || pActiveTxn == nullptr) return false;
    const int ret = pActiveTxn->commit(0);
    pActiveTxn = nullptr;
    return ret == 0;
}

bool CDB::TxnAbort() {
    if (pHandle == nullptr || pActiveTxn == nullptr) return false;
    const int ret = pActiveTxn->abort();
    pActiveTxn = nullptr;
    return ret == 0;
}

bool CDB::RewriteFile(const std::string& strFile, const char* pszSkip, CDBEnv& env) {
    while (!fNodeShutdown) {
        {
            LOCK(env.cs_env);
            auto it = env.mapFileUseCount.find(strFile);
            if (it == env.mapFileUseCount.end() || it->second == 0) return RewriteIdleFile(env, strFile, pszSkip);
        }
        std::this_thread::sleep_for(REWRITE_POLL_INTERVAL);
    }
    return false;
}

namespace {

// The copy is built in an environment of its own, without logs or transactions: its pages never refer to a log,
// so it is complete on its own once closed, and the environment of the files never learns the copy's file id.
// Its memory pool knows a file by that id and keeps the name it had, so a copy it had seen would, once moved to
// the file's name, still be looked for under the copy's name.
class CCopyEnvironment {
public:
    explicit CCopyEnvironment(const boost::filesystem::path& pathDir, FILE* fileError) : dbenv(DB_CXX_NO_EXCEPTIONS) {
        dbenv.set_errfile(fileError);
        fOpen = dbenv.open(pathDir.string().c_str(), DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, DB_FILE_MODE) == 0;
    }
    bool IsOpen() const { return fOpen; }
    DbEnv* Handle() { return &dbenv; }

private:
    DbEnv dbenv;
    bool fOpen = false;
};

// Copies every record of the open source into the new file strCopy, leaving out the skipped ones and forcing
// the version. True when the copy is complete and closed.
bool CopyRecords(CDB& dbSource, CCopyEnvironment& envCopy, const std::string& strCopy, const char* pszSkip) {
    auto pdbCopy = std::make_unique<Db>(envCopy.Handle(), 0);
    // DB_EXCL: a copy left by an earlier attempt was removed first; records of its own must not mix in.
    int ret = pdbCopy->open(nullptr, strCopy.c_str(), "main", DB_BTREE, DB_CREATE | DB_EXCL, DB_FILE_MODE);
    if (ret != 0) {
        DebugLogPrintf("Cannot create database file %s\n", strCopy.c_str());
        return false;
    }
    bool fComplete = false;
    {
        std::unique_ptr<Dbc, CCursorCloser> cursor(dbSource.OpenCursor());
        while (cursor) {
            CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
            CDataStream ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
            ret = dbSource.CursorNext(cursor.get(), ssKey, ssValue, DB_NEXT);
            if (ret == DB_NOTFOUND) {
                fComplete = true;
                break;
            }
            if (ret != 0) break;
            if (HasSkippedPrefix(ssKey, pszSkip)) {
                WipeStream(ssKey);
                WipeStream(ssValue);
                continue;
            }
            if (IsVersionKey(ssKey)) {
                WipeStream(ssValue);
                ssValue.clear();
                ssValue << CLIENT_VERSION_NUMBER;
            }
            Dbt datKey = StreamDbt(ssKey);
            Dbt datValue = StreamDbt(ssValue);
            // Any failure, Berkeley DB's own codes included, would let an incomplete copy replace the file.
            ret = pdbCopy->put(nullptr, &datKey, &datValue, DB_NOOVERWRITE);
            WipeStream(ssKey);
            WipeStream(ssValue);
            if (ret != 0) break;
        }
    }
    dbSource.CloseDatabase();
    // Writes the copy's pages to the file.
    ret = pdbCopy->close(0);
    return fComplete && ret == 0;
}

// Removes what an earlier rewrite left behind under this name, if anything. Returns 0 or the errno value.
int RemoveLeftover(const boost::filesystem::path& pathDir, const std::string& strFile) {
    const int ret = platform::RemoveFile(PathIn(pathDir, strFile).c_str());
    return ret == ENOENT ? 0 : ret;
}

// Gives the complete copy the file's name: the old file moves to its side name, the copy takes the file's name,
// and only then does the old file go; should the copy not follow, the old file comes back. A side name left
// over from an earlier rewrite names an older state of the file, which is in place: a file missing from its name
// is restored from the side name when it is opened, before anything can rewrite it. False, with the old file
// under its name (or, if even moving it back failed, under its side name), on any failure.
bool MoveCopyIntoPlace(const boost::filesystem::path& pathDir, const std::string& strFile, const std::string& strCopy) {
    const std::string strSide = strFile + DB_REWRITE_SIDE_SUFFIX;
    const std::string strPath = PathIn(pathDir, strFile), strCopyPath = PathIn(pathDir, strCopy),
                      strSidePath = PathIn(pathDir, strSide);
    int ret;
    if ((ret = RemoveLeftover(pathDir, strSide)) != 0) {
        DebugLogPrintf("Rewriting: cannot remove the earlier %s: %s\n", strSide.c_str(), strerror(ret));
        return false;
    }
    if ((ret = platform::RenameFile(strPath.c_str(), strSidePath.c_str())) != 0) {
        DebugLogPrintf("Rewriting: cannot move %s to %s: %s\n", strFile.c_str(), strSide.c_str(), strerror(ret));
        return false;
    }
    if ((ret = platform::RenameFile(strCopyPath.c_str(), strPath.c_str())) != 0) {
        DebugLogPrintf("Rewriting: cannot move %s to %s: %s\n", strCopy.c_str(), strFile.c_str(), strerror(ret));
        if ((ret = platform::RenameFile(strSidePath.c_str(), strPath.c_str())) != 0)
            DebugLogPrintf("Rewriting: cannot move %s back to %s: %s; it is restored when the file is next "
                           "opened\n",
                           strSide.c_str(), strFile.c_str(), strerror(ret));
        return false;
    }
    // The copy is in place: an old file that cannot be removed now is only an older copy, gone at the next rewrite.
    if ((ret = platform::RemoveFile(strSidePath.c_str())) != 0)
        DebugLogPrintf("Rewriting: cannot remove %s: %s\n", strSide.c_str(), strerror(ret));
    return true;
}

} // namespace

bool CDB::RewriteIdleFile(CDBEnv& env, const std::string& strFile, const char* pszSkip) {
    env.DetachFile(strFile);
    DebugLogPrintf("Rewriting %s...\n", strFile.c_str());
    const std::string strCopy = strFile + DB_REWRITE_COPY_SUFFIX;

    bool fSuccess = !env.fInMemory;
    // A copy left by an earlier attempt goes first.
    if (fSuccess) fSuccess = RemoveLeftover(env.pathEnvDir, strCopy) == 0;
    if (fSuccess) {
        try {
            CCopyEnvironment envCopy(env.pathEnvDir, env.fileError);
            CDB dbSource(strFile.c_str(), "r", env);
            fSuccess = envCopy.IsOpen() && CopyRecords(dbSource, envCopy, strCopy, pszSkip);
        } catch (const std::runtime_error& e) {
            DebugLogPrintf("Rewriting %s: %s\n", strFile.c_str(), e.what());
            fSuccess = false;
        }
    }
    // The source was only read: its shared handle goes, so that nothing is open on the file when it moves.
    env.ReleaseFile(strFile);
    if (fSuccess) fSuccess = MoveCopyIntoPlace(env.pathEnvDir, strFile, strCopy);
    if (!fSuccess) DebugLogPrintf("Rewriting of %s FAILED!\n", strCopy.c_str());
    return fSuccess;
}

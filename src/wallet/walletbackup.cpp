// Flushing, backup and recovery of the wallet file; walletbackup.h says when each of them may touch the file.
#include "wallet/walletbackup.h"

#include "platform/files.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/threads.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet/walletload.h"

#include <algorithm>
#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

// What an aggressive salvage gives as the key of a value whose key it could not find.
constexpr char SALVAGE_UNKNOWN_KEY[] = "UNKNOWN_KEY";

void SleepMillis(int64_t nMillis) { std::this_thread::sleep_for(std::chrono::milliseconds(nMillis)); }

// Where the environment keeps its files: its own directory once open, else the data directory it will open on.
boost::filesystem::path EnvironmentDirectory(CDBEnv& env) {
    boost::filesystem::path path = env.Directory();
    return path.empty() ? GetDataDirectory() : path;
}

// Copies src to a new file of mode 0600 beside dest, forces it to the disk and renames it over dest, so that
// dest is either the old file or the complete copy and never readable by others. Empty on success, else why.
std::string CopyFilePrivately(const boost::filesystem::path& src, const boost::filesystem::path& dest) {
    const std::string strTemp = dest.string() + ".tmp";
    std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(src.string().c_str(), "rb"), fclose);
    if (!in) return strerror(errno);
    // A left-over temporary name from an earlier failure goes first; O_EXCL then refuses any other file there.
    unlink(strTemp.c_str());
    const int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return strerror(errno);
    std::unique_ptr<FILE, int (*)(FILE*)> out(fdopen(fd, "wb"), fclose);
    if (!out) {
        const std::string strError = strerror(errno);
        close(fd);
        unlink(strTemp.c_str());
        return strError;
    }
    std::string strError;
    char buf[65536];
    size_t n;
    while (strError.empty() && (n = fread(buf, 1, sizeof(buf), in.get())) > 0)
        if (fwrite(buf, 1, n, out.get()) != n) strError = strerror(errno);
    if (strError.empty() && ferror(in.get())) strError = "read error";
    if (strError.empty() && !platform::CommitFile(out.get())) strError = strerror(errno);
    if (fclose(out.release()) != 0 && strError.empty()) strError = strerror(errno);
    if (strError.empty() && !platform::ReplaceFile(strTemp, dest.string())) strError = strerror(errno);
    if (!strError.empty()) unlink(strTemp.c_str());
    return strError;
}

struct CFlushThreadArgs {
    std::string strFile;
    CDBEnv* penv;
};

void ThreadFlushWalletFile(void* parg) {
    std::unique_ptr<CFlushThreadArgs> args(static_cast<CFlushThreadArgs*>(parg));
    NameCurrentThread("tovalint-wallet");
    FlushWalletFileLoop(args->strFile, *args->penv);
}

} // namespace

// ---- Flushing ----

bool DetachIdleFile(CDBEnv& env, const std::string& strFile, const char* pszLogName) {
    TRY_LOCK(env.cs_env, lockEnv);
    if (!lockEnv) return false;
    AssertLockHeld(env.cs_env);
    int nRefCount = 0;
    for (const auto& [strName, nCount] : env.mapFileUseCount)
        nRefCount += nCount;
    if (nRefCount != 0 || fNodeShutdown || env.mapFileUseCount.count(strFile) == 0) return false;

    DebugLogPrintf("Flushing %s\n", pszLogName);
    const int64_t nStart = GetTimeMillisecs();
    env.DetachFile(strFile);
    DebugLogPrintf("Flushed %s %" PRId64 "ms\n", pszLogName, GetTimeMillisecs() - nStart);
    return true;
}

CWalletFileFlusher::CWalletFileFlusher(const std::string& strFileIn, CDBEnv& envIn)
    : strFile(strFileIn), env(envIn), nLastSeen(nWalletFileUpdates), nLastFlushed(nLastSeen),
      nLastChangeMillis(GetTimeMillisecs()) {}

bool CWalletFileFlusher::Poll(int64_t nNowMillis) {
    const unsigned int nUpdates = nWalletFileUpdates;
    if (nUpdates != nLastSeen) {
        nLastSeen = nUpdates;
        nLastChangeMillis = nNowMillis;
    }
    if (nUpdates == nLastFlushed || nNowMillis - nLastChangeMillis < WALLET_FLUSH_QUIET_MILLIS) return false;

    // The texts name the main file whatever this one is called, as the node's logs always have.
    if (!DetachIdleFile(env, strFile, "wallet.dat")) return false;
    nLastFlushed = nUpdates;
    return true;
}

void FlushWalletFileLoop(const std::string& strFile, CDBEnv& env) {
    static std::atomic<bool> fOneThread{false};
    if (fOneThread.exchange(true)) return;
    RunWalletFlushPolls(strFile, env);
}

void RunWalletFlushPolls(const std::string& strFile, CDBEnv& env, const std::function<void(int64_t)>& fnSleep) {
    if (!GetOptionBool("-flushwallet", DEFAULT_FLUSH_WALLET)) return;
    CWalletFileFlusher flusher(strFile, env);
    while (!fNodeShutdown) {
        if (fnSleep)
            fnSleep(WALLET_FLUSH_POLL_MILLIS);
        else
            SleepMillis(WALLET_FLUSH_POLL_MILLIS);
        flusher.Poll(GetTimeMillisecs());
    }
}

bool StartWalletFlushThread(const std::string& strFile, CDBEnv& env) {
    auto* pargs = new CFlushThreadArgs{strFile, &env};
    if (!StartDetachedThread(ThreadFlushWalletFile, pargs)) {
        delete pargs;
        return false;
    }
    return true;
}

// ---- Backup ----

bool CopyWalletFile(const CWallet& wallet, const std::string& strDest) {
    if (!wallet.fHasFile || fNodeShutdown) return false;
    CDBEnv& env = wallet.envWallet;
    const std::string& strFile = wallet.strFileName;
    for (;;) {
        {
            LOCK(env.cs_env);
            const auto it = env.mapFileUseCount.find(strFile);
            if (it == env.mapFileUseCount.end() || it->second == 0) {
                env.DetachFile(strFile);
                const boost::filesystem::path pathSrc = EnvironmentDirectory(env) / strFile;
                boost::filesystem::path pathDest = strDest;
                boost::system::error_code ec;
                if (!strFile.empty() && boost::filesystem::is_directory(pathDest, ec)) pathDest /= strFile;
                const std::string strError = CopyFilePrivately(pathSrc, pathDest);
                if (!strError.empty()) {
                    DebugLogPrintf("error copying wallet.dat to %s - %s\n", pathDest.string().c_str(),
                                   strError.c_str());
                    return false;
                }
                DebugLogPrintf("copied wallet.dat to %s\n", pathDest.string().c_str());
                return true;
            }
        }
        SleepMillis(WALLET_BACKUP_POLL_MILLIS);
        if (fNodeShutdown) return false;
    }
}

// ---- Recovery ----

std::string RecoveryBackupName(int64_t nTime) {
    return FormatString("wallet.%d.bak", static_cast<int>(static_cast<int32_t>(nTime)));
}

std::string NewestRecoveryBackup(const std::string& strFolder) {
    constexpr std::string_view PREFIX = "wallet.", SUFFIX = ".bak";
    std::string strNewest;
    int64_t nNewest = 0;
    boost::system::error_code ec;
    for (boost::filesystem::directory_iterator it(strFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        if (strName.size() <= PREFIX.size() + SUFFIX.size() || !strName.starts_with(PREFIX) ||
            !strName.ends_with(SUFFIX))
            continue;
        // The time as RecoveryBackupName writes it: a 32-bit decimal, its sign included.
        const std::string strTime = strName.substr(PREFIX.size(), strName.size() - PREFIX.size() - SUFFIX.size());
        const size_t nDigitsFrom = strTime.starts_with('-') ? 1 : 0;
        if (strTime.size() <= nDigitsFrom || strTime.size() - nDigitsFrom > 10 ||
            !std::all_of(strTime.begin() + nDigitsFrom, strTime.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int64_t nTime = std::stoll(strTime);
        if (strNewest.empty() || nTime > nNewest) {
            strNewest = strName;
            nNewest = nTime;
        }
    }
    return strNewest;
}

bool RebuildFromSalvage(CDBEnv& env, const std::string& strFile, const std::string& strBackup,
                        const SalvageFilter& fnKeep, const std::string& strLogName) {
    {
        LOCK(env.cs_env);
        // Berkeley DB's rename waits for every handle on the file to close, the environment's own shared handle
        // too: with one open it would wait for ever. A file in use is refused; an idle one's handle is closed.
        const auto it = env.mapFileUseCount.find(strFile);
        if (it != env.mapFileUseCount.end() && it->second > 0) {
            DebugLogPrintf("Failed to rename %s to %s\n", strFile.c_str(), strBackup.c_str());
            return false;
        }
        env.DetachFile(strFile);
        const int ret = env.dbenv->dbrename(nullptr, strFile.c_str(), nullptr, strBackup.c_str(), DB_AUTO_COMMIT);
        if (ret != 0) {
            DebugLogPrintf("Failed to rename %s to %s\n", strFile.c_str(), strBackup.c_str());
            return false;
        }
    }
    DebugLogPrintf("Renamed %s to %s\n", strFile.c_str(), strBackup.c_str());

    // An aggressive salvage also reads the unused space of pages, where older copies of overwritten or erased
    // records linger, and may meet such a copy before the live record: a label that was changed would come back
    // with its old text. The live records, as far as a normal salvage can read them, therefore come first: the
    // rebuilt file keeps the first copy of each key.
    std::vector<SalvagedRecord> vLive;
    if (!env.Salvage(strBackup, false, vLive)) vLive.clear();
    std::vector<SalvagedRecord> salvaged;
    bool fSuccess = env.Salvage(strBackup, true, salvaged);
    if (salvaged.empty()) {
        DebugLogPrintf("Salvage(aggressive) found no records in %s.\n", strBackup.c_str());
        return false;
    }
    DebugLogPrintf("Salvage(aggressive) found %u records\n", static_cast<unsigned int>(salvaged.size()));
    salvaged.insert(salvaged.begin(), vLive.begin(), vLive.end());

    LOCK(env.cs_env);
    auto pdbCopy = std::make_unique<Db>(env.dbenv, DB_CXX_NO_EXCEPTIONS);
    int ret = pdbCopy->open(nullptr, strFile.c_str(), "main", DB_BTREE, DB_CREATE, DB_FILE_MODE);
    if (ret != 0) {
        DebugLogPrintf("Cannot create database file %s\n", strFile.c_str());
        pdbCopy->close(0);
        return false;
    }
    DbTxn* ptxn = env.TxnBegin();
    for (SalvagedRecord& record : salvaged) {
        // Berkeley DB's stand-in key for a value whose key it could not find: no record of the file.
        if (record.first.size() == sizeof(SALVAGE_UNKNOWN_KEY) - 1 &&
            std::equal(record.first.begin(), record.first.end(), SALVAGE_UNKNOWN_KEY)) {
            if (!strLogName.empty()) DebugLogPrintf("%s: skipping a value without key\n", strLogName.c_str());
            continue;
        }
        if (fnKeep && !fnKeep(record)) continue;
        Dbt datKey(record.first.data(), static_cast<u_int32_t>(record.first.size()));
        Dbt datValue(record.second.data(), static_cast<u_int32_t>(record.second.size()));
        ret = pdbCopy->put(ptxn, &datKey, &datValue, DB_NOOVERWRITE);
        // A key read twice (the live record and an older copy): the first one stays. Any other refusal fails.
        if (ret == DB_KEYEXIST) {
            if (!strLogName.empty()) DebugLogPrintf("%s: skipping a repeated record\n", strLogName.c_str());
        } else if (ret != 0) {
            fSuccess = false;
        }
    }
    if (ptxn != nullptr && ptxn->commit(0) != 0) fSuccess = false;
    if (pdbCopy->close(0) != 0) fSuccess = false;
    return fSuccess;
}

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile, bool fOnlyKeys) {
    SalvageFilter fnKeep;
    CWallet scratch;
    WalletLoadTally tally;
    if (fOnlyKeys) {
        fnKeep = [&scratch, &tally](const SalvagedRecord& record) {
            CDataStream ssKey(record.first.begin(), record.first.end(), STREAM_DISK, CLIENT_VERSION_NUMBER);
            CDataStream ssValue(record.second.begin(), record.second.end(), STREAM_DISK, CLIENT_VERSION_NUMBER);
            std::string strType, strError;
            const bool fReadOk = ReadKeyValue(&scratch, ssKey, ssValue, tally, strType, strError);
            if (!IsKeyRecordType(strType)) return false;
            if (!fReadOk) {
                DebugLogPrintf("WARNING: CWalletDB::Recover skipping %s: %s\n", strType.c_str(), strError.c_str());
                return false;
            }
            return true;
        };
    }
    return RebuildFromSalvage(env, strFile, RecoveryBackupName(GetUnixTime()), fnKeep, "CWalletDB::Recover");
}

bool RecoverWalletFile(CDBEnv& env, const std::string& strFile) { return CWalletDB::Recover(env, strFile, false); }

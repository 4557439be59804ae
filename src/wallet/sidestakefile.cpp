// The side-stake file: its records, loading, flushing, copying and recovery (layout in wallet/sidestakefile.h).
#include "wallet/sidestakefile.h"

#include "script/base58.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/threads.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/walletbackup.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

std::atomic<unsigned int> nStakeFileUpdates{0};

namespace {

// Lets the flush loop run at most once per process.
std::atomic<bool> fStakeFlushStarted{false};

// What an aggressive salvage gives as the key of a value whose key it could not find.
constexpr char SALVAGE_UNKNOWN_KEY[] = "UNKNOWN_KEY";

std::pair<std::string, std::string> NameKey(const std::string& strAddress) {
    return std::make_pair(std::string(STAKE_RECORD_NAME), strAddress);
}
std::pair<std::string, std::string> PercentKey(const std::string& strAddress) {
    return std::make_pair(std::string(STAKE_RECORD_PERCENT), strAddress);
}

// Closes a cursor before its handle, whichever way the walk ends.
struct CStakeCursorGuard {
    Dbc* pcursor;
    ~CStakeCursorGuard() {
        if (pcursor != nullptr) pcursor->close();
    }
};

struct CStakeFlushArgs {
    std::string strFile;
    CDBEnv* penv;
};

void ThreadFlushStakeFile(void* parg) {
    std::unique_ptr<CStakeFlushArgs> args(static_cast<CStakeFlushArgs*>(parg));
    FlushStakeFileLoop(args->strFile, *args->penv);
}

bool IsUnknownKeyStandIn(const CSalvageBytes& vchKey) {
    return vchKey.size() == sizeof(SALVAGE_UNKNOWN_KEY) - 1 &&
           std::equal(vchKey.begin(), vchKey.end(), SALVAGE_UNKNOWN_KEY);
}

} // namespace

// ---- Records ----

bool CStakeDB::WriteStake(const std::string& strAddress, const std::string& strLabel, const std::string& strPercent) {
    ++nStakeFileUpdates;
    const bool fName = Write(NameKey(strAddress), strLabel);
    const bool fPercent = Write(PercentKey(strAddress), strPercent);
    return fName && fPercent;
}

bool CStakeDB::EraseStake(const std::string& strAddress) {
    ++nStakeFileUpdates;
    const bool fName = Erase(NameKey(strAddress));
    const bool fPercent = Erase(PercentKey(strAddress));
    return fName && fPercent;
}

bool CStakeDB::ReadStake(const std::string& strAddress, std::string& strLabel, std::string& strPercent) {
    const bool fName = ReadRecord(NameKey(strAddress), strLabel);
    const bool fPercent = ReadRecord(PercentKey(strAddress), strPercent);
    return fName && fPercent;
}

bool ReadStakeKeyValue(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, std::string& strKind) {
    strKind.clear();
    try {
        ssKey >> strKind;
        if (strKind != STAKE_RECORD_NAME && strKind != STAKE_RECORD_PERCENT) return true;
        std::string strAddress, strText;
        ssKey >> strAddress;
        ssValue >> strText;
        const CDestination dest = CBase58Address(strAddress).ToDestination();
        LOCK(pwallet->cs_wallet);
        if (strKind == STAKE_RECORD_NAME)
            pwallet->mapAddressBook[dest] = strText;
        else
            pwallet->mapSideStakePercent[dest] = strText;
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Loading ----

WalletLoadResult CStakeDB::LoadStakeFile(CWallet* pwallet) {
    try {
        LOCK(pwallet->cs_wallet);
        pwallet->vchDefaultPubKey = CPublicKey();
        int32_t nMinVersion = 0;
        if (ReadRecord(std::string(WALLET_RECORD_MINVERSION), nMinVersion)) {
            if (nMinVersion > STAKE_FILE_VERSION) return WALLET_LOAD_TOO_NEW;
            pwallet->nWalletFileVersion = nMinVersion;
            pwallet->nWalletFileMaxVersion = std::max(pwallet->nWalletFileMaxVersion, static_cast<int>(nMinVersion));
        }
        CStakeCursorGuard cursor{OpenCursor()};
        if (cursor.pcursor == nullptr) {
            DebugLogPrintf("Error getting wallet database cursor\n");
            return WALLET_LOAD_CORRUPT;
        }
        for (;;) {
            CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
            CDataStream ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
            const int ret = CursorNext(cursor.pcursor, ssKey, ssValue);
            if (ret == DB_NOTFOUND) return WALLET_LOAD_OK;
            if (ret != 0) {
                DebugLogPrintf("Error reading next record from wallet database\n");
                return WALLET_LOAD_CORRUPT;
            }
            std::string strKind;
            if (!ReadStakeKeyValue(pwallet, ssKey, ssValue, strKind))
                DebugLogPrintf("\n\nError: Debug ReadKeyValue for StakeDB \n\n");
        }
    } catch (...) {
        return WALLET_LOAD_CORRUPT;
    }
}

WalletLoadResult CWallet::LoadStakeFile(bool& fFirstRun) {
    if (!fHasFile) return WALLET_LOAD_OK;
    fFirstRun = false;
    WalletLoadResult result;
    {
        CStakeDB stakedb(strFileName, "cr+", envWallet);
        result = stakedb.LoadStakeFile(this);
    }
    if (result == WALLET_LOAD_OK) {
        auto* pargs = new CStakeFlushArgs{strFileName, &envWallet};
        if (!StartDetachedThread(ThreadFlushStakeFile, pargs)) {
            delete pargs;
            DebugLogPrintf("Cannot start the side-stake file's flush thread\n");
        }
    }
    return result;
}

// ---- Flushing ----

CStakeFileFlusher::CStakeFileFlusher(const std::string& strFileIn, CDBEnv& envIn)
    : strFile(strFileIn), env(envIn), nLastSeen(nStakeFileUpdates), nLastFlushed(nLastSeen),
      nLastChangeSeconds(GetUnixTime()) {}

bool CStakeFileFlusher::Poll(int64_t nNowSeconds) {
    const unsigned int nUpdates = nStakeFileUpdates;
    if (nUpdates != nLastSeen) {
        nLastSeen = nUpdates;
        nLastChangeSeconds = nNowSeconds;
    }
    if (nUpdates == nLastFlushed || nNowSeconds - nLastChangeSeconds < STAKE_FLUSH_QUIET_SECONDS) return false;

    TRY_LOCK(env.cs_env, lockEnv);
    if (!lockEnv) return false;
    AssertLockHeld(env.cs_env);
    int nRefCount = 0;
    for (const auto& [strName, nCount] : env.mapFileUseCount)
        nRefCount += nCount;
    if (nRefCount != 0 || fNodeShutdown || env.mapFileUseCount.count(strFile) == 0) return false;

    // The texts name the default file whatever this one is called, as the node's logs always have.
    DebugLogPrintf("Flushing stake.dat\n");
    nLastFlushed = nUpdates;
    const int64_t nStart = GetTimeMillisecs();
    env.DetachFile(strFile);
    DebugLogPrintf("Flushed stake.dat %" PRId64 "ms\n", GetTimeMillisecs() - nStart);
    return true;
}

void FlushStakeFileLoop(const std::string& strFile, CDBEnv& env) {
    NameCurrentThread("tovalint-stake");
    if (fStakeFlushStarted.exchange(true)) return;
    if (!GetOptionBool("-flushwallet", DEFAULT_FLUSH_WALLET)) return;
    CStakeFileFlusher flusher(strFile, env);
    while (!fNodeShutdown) {
        std::this_thread::sleep_for(std::chrono::milliseconds(STAKE_FLUSH_POLL_MILLIS));
        flusher.Poll(GetUnixTime());
    }
}

// ---- Copy ----

bool CopyStakeFile(const CWallet& wallet, const std::string& strDest) { return CopyWalletFile(wallet, strDest); }

// ---- Recovery ----

bool CStakeDB::Recover(CDBEnv& env, const std::string& strFile) {
    const std::string strBackup = FormatString("stake.%d.bak", static_cast<int>(static_cast<int32_t>(GetUnixTime())));
    {
        LOCK(env.cs_env);
        // Berkeley DB's rename waits for every handle on the file, the environment's shared one too, to close:
        // with one open it would wait for ever. A file in use is refused; an idle one's handle is closed first.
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
    // records linger, and may meet such a copy before the live record; a label or percentage that was changed
    // would come back with its old text. The live records, as far as a normal salvage reads them, come first,
    // and the rebuilt file keeps the first copy of each key.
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
        // Berkeley DB's stand-in key for a value whose key it could not find is no record of the file.
        if (IsUnknownKeyStandIn(record.first)) continue;
        Dbt datKey(record.first.data(), static_cast<u_int32_t>(record.first.size()));
        Dbt datValue(record.second.data(), static_cast<u_int32_t>(record.second.size()));
        ret = pdbCopy->put(ptxn, &datKey, &datValue, DB_NOOVERWRITE);
        // A key read twice (the live record and an older copy) keeps the first; any other refusal fails.
        if (ret != 0 && ret != DB_KEYEXIST) fSuccess = false;
    }
    if (ptxn != nullptr && ptxn->commit(0) != 0) fSuccess = false;
    if (pdbCopy->close(0) != 0) fSuccess = false;
    return fSuccess;
}

bool RecoverStakeFile(CDBEnv& env, const std::string& strFile) {
    const std::string strCopy = strFile;
    return CStakeDB::Recover(env, strCopy);
}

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
#include "wallet/walletload.h"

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

std::pair<std::string, std::string> NameKey(const std::string& strAddress) {
    return std::make_pair(std::string(STAKE_RECORD_NAME), strAddress);
}
std::pair<std::string, std::string> PercentKey(const std::string& strAddress) {
    return std::make_pair(std::string(STAKE_RECORD_PERCENT), strAddress);
}

struct CStakeFlushArgs {
    std::string strFile;
    CDBEnv* penv;
};

void ThreadFlushStakeFile(void* parg) {
    std::unique_ptr<CStakeFlushArgs> args(static_cast<CStakeFlushArgs*>(parg));
    FlushStakeFileLoop(args->strFile, *args->penv);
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
        return WalkWalletFile(*this, pwallet, STAKE_FILE_VERSION, [pwallet](CDataStream& ssKey, CDataStream& ssValue) {
            std::string strKind;
            if (!ReadStakeKeyValue(pwallet, ssKey, ssValue, strKind))
                DebugLogPrintf("\n\nError: Debug ReadKeyValue for StakeDB \n\n");
        });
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

    // The texts name the default file whatever this one is called, as the node's logs always have.
    if (!DetachIdleFile(env, strFile, "stake.dat")) return false;
    nLastFlushed = nUpdates;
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
    return RebuildFromSalvage(env, strFile, strBackup, nullptr, "");
}

bool RecoverStakeFile(CDBEnv& env, const std::string& strFile) {
    const std::string strCopy = strFile;
    return CStakeDB::Recover(env, strCopy);
}

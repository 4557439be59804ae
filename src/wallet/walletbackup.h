// Keeping the wallet file self-contained while the node runs (the flush thread), copying it for a backup, and
// rebuilding it from what a damaged file still holds (CWalletDB::Recover, declared with the handle).
//
// Berkeley DB keeps recent changes in the log files of the environment; a file is complete on its own only after
// its shared handle was closed and its log sequence numbers reset (CDBEnv::DetachFile). Neither the flush nor
// the backup touches a file while any handle of the environment is open on any file, so a detach never races a
// write.
//
// Backup names: "wallet.<seconds since 1970>.bak", in the environment's directory, whatever the file is called.
#pragma once

#include "wallet/dbenv.h"

#include <cstdint>
#include <functional>
#include <string>

class CWallet;

// The flush happens once the update counter has been still this long...
inline constexpr int64_t WALLET_FLUSH_QUIET_MILLIS = 2000;
// ...checked at this interval.
inline constexpr int64_t WALLET_FLUSH_POLL_MILLIS = 500;
// How often a backup looks again whether the file has become idle.
inline constexpr int64_t WALLET_BACKUP_POLL_MILLIS = 100;
inline constexpr bool DEFAULT_FLUSH_WALLET = true; // -flushwallet

// One wallet file's flush state; the thread below runs Poll after every sleep.
// Detaches the file from the environment (its data written out, its log records no longer needed) when no
// handle of the environment is open, the node is not stopping and the file is in use; logs "Flushing <name>" and
// the time taken. False, and nothing done, otherwise or while another thread holds the environment.
bool DetachIdleFile(CDBEnv& env, const std::string& strFile, const char* pszLogName);

class CWalletFileFlusher {
public:
    CWalletFileFlusher(const std::string& strFileIn, CDBEnv& envIn);

    // One pass at the time nNowMillis: notes a change of nWalletFileUpdates, and detaches the file when the
    // counter has not moved for WALLET_FLUSH_QUIET_MILLIS since its last change, nothing in the environment is
    // open, shutdown has not begun and the file is attached. True when it flushed.
    bool Poll(int64_t nNowMillis);

private:
    std::string strFile;
    CDBEnv& env;
    unsigned int nLastSeen;
    unsigned int nLastFlushed;
    int64_t nLastChangeMillis;
};

// The thread body ("tovalint-wallet"): only the first call in the process runs RunWalletFlushPolls.
void FlushWalletFileLoop(const std::string& strFile, CDBEnv& env);
// Nothing with -flushwallet=0; else a CWalletFileFlusher polled every WALLET_FLUSH_POLL_MILLIS until shutdown.
// fnSleep (milliseconds) is the pause between passes; empty, the thread sleeps.
void RunWalletFlushPolls(const std::string& strFile, CDBEnv& env,
                         const std::function<void(int64_t)>& fnSleep = nullptr);
// Starts FlushWalletFileLoop on a detached thread; false (logged) when the thread cannot be started.
bool StartWalletFlushThread(const std::string& strFile, CDBEnv& env);

// Copies the wallet's file, once idle, to strDest (a folder receives a file of the wallet's file name) with mode
// 0600, replacing what is there in one rename. False for a wallet without file, at shutdown, or when the copy
// fails; the environment stays locked throughout, so no write can reach the file meanwhile.
bool CopyWalletFile(const CWallet& wallet, const std::string& strDest);

// The recovery function that start-up hands to CDBEnv::VerifyFile: CWalletDB::Recover with every record.
bool RecoverWalletFile(CDBEnv& env, const std::string& strFile);

// The backup name for a recovery at nTime.
std::string RecoveryBackupName(int64_t nTime);
// The recovery backup ("wallet.<seconds>.bak") of the latest time in the folder, by name; empty when it holds none.
// While the wallet file is missing beside one, a salvage failed (or its result was removed), and the damaged data
// still lies in it.
std::string NewestRecoveryBackup(const std::string& strFolder);

// Whether a salvaged record goes into the rebuilt file.
using SalvageFilter = std::function<bool(const SalvagedRecord&)>;
// The recovery steps every database file of the wallet shares: renames the damaged strFile to strBackup (refused
// while the file is in use), salvages what the copy still holds, the live records first, and writes into a new
// strFile each record fnKeep accepts (every one when empty), the first copy of a key winning. Skipped stand-ins and
// repeats are logged under strLogName unless it is empty. False when the rename fails, nothing was salvaged or a
// record could not be written.
bool RebuildFromSalvage(CDBEnv& env, const std::string& strFile, const std::string& strBackup,
                        const SalvageFilter& fnKeep, const std::string& strLogName);

// The side-stake file ("stake.dat", or what -stakedb names): the addresses that receive a share of every stake
// reward, with their labels, kept by the side-stake wallet (pStakeWallet) in a file of the database environment.
//
// Records (a Berkeley DB B-tree named "main"; keys and values serialized as in wallet/db.h):
//   record   := "version"    -> int32            written when the file is created; not read back
//             | "minversion" -> int32            read by the loader, never written here
//             | "name"    address -> label
//             | "percent" address -> percentage
//   address  := compact_size(n) byte*n           the Base58Check text of a key-id or script-id address
//   label, percentage := compact_size(n) byte*n  texts; the percentage is stored as its writer gave it
// Both records of an address are written and erased together, yet each is a record of its own: a file may hold
// either one alone. Address texts that are no address of the running network all load under CNoDestination.
//
// The file has its own flush thread ("tovalint-stake") and update counter (nStakeFileUpdates), apart from the
// wallet file's.
#pragma once

#include "util/streams.h"
#include "wallet/db.h"
#include "wallet/walletdb.h"

#include <atomic>
#include <cstdint>
#include <string>

class CWallet;

inline constexpr const char STAKE_RECORD_NAME[] = "name";
inline constexpr const char STAKE_RECORD_PERCENT[] = "percent";
// The highest "minversion" the loader opens.
inline constexpr int32_t STAKE_FILE_VERSION = 2010002;
// The flush thread looks this often...
inline constexpr int64_t STAKE_FLUSH_POLL_MILLIS = 500;
// ...and detaches the file once the counter has been still this many whole seconds.
inline constexpr int64_t STAKE_FLUSH_QUIET_SECONDS = 1;

// Raised once by every WriteStake and EraseStake, before their first record operation; the flush thread only
// compares it for change.
extern std::atomic<unsigned int> nStakeFileUpdates;

class CStakeDB : public CDB {
public:
    explicit CStakeDB(const std::string& strFileName, const char* pszMode = "r+", CDBEnv& envIn = dbEnvironment)
        : CDB(strFileName.empty() ? nullptr : strFileName.c_str(), pszMode, envIn) {}

    // Both records are attempted, with overwrite; true when both succeeded.
    bool WriteStake(const std::string& strAddress, const std::string& strLabel, const std::string& strPercent);
    // Both erases are attempted; true when both succeeded (a missing record counts as erased).
    bool EraseStake(const std::string& strAddress);
    // Both reads are attempted; true when both succeeded.
    bool ReadStake(const std::string& strAddress, std::string& strLabel, std::string& strPercent);

    // Fills the wallet's address book and side-stake list from the file, holding its cs_wallet throughout:
    // WALLET_LOAD_TOO_NEW when "minversion" is above STAKE_FILE_VERSION (nothing read), WALLET_LOAD_CORRUPT when
    // the walk fails, else WALLET_LOAD_OK (a record that does not decode is logged and passed over).
    WalletLoadResult LoadStakeFile(CWallet* pwallet);

    // Moves the file to "stake.<seconds since 1970>.bak" and rebuilds it from every record an aggressive salvage reads.
    // False when the file is in use, cannot be moved, nothing was salvaged or a record cannot be stored.
    static bool Recover(CDBEnv& env, const std::string& strFile);
};

// Applies one record to the wallet, under its cs_wallet; strKind receives the record's kind. "name" and
// "percent" fill mapAddressBook and mapSideStakePercent; any other kind is ignored. False when the key or the
// value does not decode.
bool ReadStakeKeyValue(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, std::string& strKind);

// The recovery function that start-up hands to CDBEnv::VerifyFile for the side-stake file.
bool RecoverStakeFile(CDBEnv& env, const std::string& strFile);

// One side-stake file's flush state; FlushStakeFileLoop runs Poll after every sleep.
class CStakeFileFlusher {
public:
    CStakeFileFlusher(const std::string& strFileIn, CDBEnv& envIn);

    // One pass at nNowSeconds: notes a change of nStakeFileUpdates, and detaches the file when the counter
    // has been still for STAKE_FLUSH_QUIET_SECONDS, no file of the environment is in use, cs_env is free,
    // shutdown has not begun and the file is attached. True when it flushed.
    bool Poll(int64_t nNowSeconds);

private:
    std::string strFile;
    CDBEnv& env;
    unsigned int nLastSeen;
    unsigned int nLastFlushed;
    int64_t nLastChangeSeconds;
};

// The body of the thread "tovalint-stake": only the first call in the process runs; with -flushwallet=0 it
// ends at once; else it polls every STAKE_FLUSH_POLL_MILLIS until shutdown.
void FlushStakeFileLoop(const std::string& strFile, CDBEnv& env = dbEnvironment);

// Copies the wallet's file, once idle, to strDest as the wallet file's backup does (mode 0600).
bool CopyStakeFile(const CWallet& wallet, const std::string& strDest);

/*
 * Keeps the wallet's pair of version numbers and writes its single-value records: minimum version,
 * next order position, default key and best block. The start-up option -upgradewallet drives the
 * versions: it raises the file's version when no number is given, then sets the maximum. The
 * writers work through a short-lived CWalletDB handle, or through the caller's where one is
 * accepted, so that the write joins the caller's transaction.
 */
#include "wallet/wallet.h"

#include "chain/block.h"
#include "chain/locator.h"
#include "chain/transaction.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"

#include <algorithm>
#include <cinttypes>
#include <climits>

CWallet* pwalletMain = nullptr;
CWallet* pStakeWallet = nullptr;

CWallet::CWallet(const std::string& strFileNameIn, CDBEnv& envIn)
    : fHasFile(true), strFileName(strFileNameIn), envWallet(envIn) {}

CWallet::CWallet() : fHasFile(false), envWallet(dbEnvironment) {}

CWallet::~CWallet() = default;

// ---- Versions ----

int CWallet::WalletVersion() const {
    LOCK(cs_wallet);
    return nWalletFileVersion;
}

bool CWallet::RaiseMinVersion(int nVersion, CWalletDB* pdb, bool fExplicit) {
    LOCK(cs_wallet);
    // Versions only go up here: a file at 60000 asked for 40000 stays as it is. An explicit 40000
    // with a maximum of 10500 becomes 60000 below, but stays 40000 when the maximum is already
    // 60000.
    if (nWalletFileVersion >= nVersion) return true;
    // An explicit request (encryption) beyond what the file may reach takes the latest feature at once.
    if (fExplicit && nVersion > nWalletFileMaxVersion) nVersion = WALLET_VERSION_LATEST;

    nWalletFileVersion = nVersion;
    // Keeps the maximum from falling below the file's version.
    if (nVersion > nWalletFileMaxVersion) nWalletFileMaxVersion = nVersion;

    // Strictly above: a raise to exactly 40000 changes memory only.
    if (fHasFile && nWalletFileVersion > WALLET_VERSION_CRYPT) {
        if (pdb != nullptr) {
            pdb->StoreMinVersion(nWalletFileVersion);
        } else {
            CWalletDB walletdb(strFileName, "r+", envWallet);
            walletdb.StoreMinVersion(nWalletFileVersion);
        }
    }
    return true;
}

bool CWallet::RaiseMaxVersion(int nVersion) {
    LOCK(cs_wallet);
    if (nWalletFileVersion > nVersion) return false;
    nWalletFileMaxVersion = nVersion;
    return true;
}

void ApplyUpgradeWalletOption(CWallet& wallet, bool fFirstRun, std::string& strErrors) {
    if (!GetOptionBool("-upgradewallet", fFirstRun)) return;
    // 0 stands for no number, which is also what a first run without the option gets.
    int64_t nMaxVersion = GetOptionInt64("-upgradewallet", 0);
    if (nMaxVersion == 0) {
        DebugLogPrintf("Performing wallet upgrade to %i\n", WALLET_VERSION_LATEST);
        nMaxVersion = WALLET_VERSION_PROGRAM;
        wallet.RaiseMinVersion(WALLET_VERSION_LATEST);
    } else {
        DebugLogPrintf("Allowing wallet upgrade up to %" PRId64 "\n", nMaxVersion);
    }
    // A number beyond the range of a version cannot be a version the file is at or may reach.
    const int nVersion = static_cast<int>(std::clamp<int64_t>(nMaxVersion, INT32_MIN, INT32_MAX));
    if (nVersion < wallet.WalletVersion()) strErrors += TranslateText("Cannot downgrade wallet") + "\n";
    // After the downgrade error this call refuses and leaves the maximum unchanged.
    wallet.RaiseMaxVersion(nVersion);
}

// ---- Counters and single records ----

int64_t CWallet::NextOrderPosition(CWalletDB* pdb) {
    // With the counter at 7, the caller gets 7 and the file records 8.
    const int64_t nPosition = nOrderPositionNext++;
    if (pdb != nullptr) {
        pdb->StoreOrderPositionNext(nOrderPositionNext);
    } else {
        CWalletDB walletdb(strFileName, "r+", envWallet);
        walletdb.StoreOrderPositionNext(nOrderPositionNext);
    }
    return nPosition;
}

bool CWallet::StoreDefaultKey(const CPublicKey& pubKey) {
    if (fHasFile) {
        CWalletDB walletdb(strFileName, "r+", envWallet);
        if (!walletdb.StoreDefaultKeyRecord(pubKey)) return false;
    }
    vchDefaultPubKey = pubKey;
    return true;
}

void CWallet::StoreBestBlockLocator(const CChainLocator& locator) {
    // Needs no cs_wallet: the file name and environment are fixed at construction.
    CWalletDB walletdb(strFileName, "r+", envWallet);
    walletdb.StoreBestBlock(locator);
}

bool IsWalletLocked(const CWallet& wallet) { return wallet.IsLocked(); }

// ---- The staking loop's operations (the coin stake is in wallet/coinstake.cpp) ----

std::unique_ptr<CKeyReservation> CWallet::ReserveKey() { return std::make_unique<CReserveKey>(this); }

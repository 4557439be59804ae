/*
 * Takes the main wallet from its file on disk to a running wallet: check or salvage, load, rescan,
 * log totals, offer transactions again. The steps share pwalletMain, which LoadMainWallet sets;
 * RescanMainWallet uses it without a null test and so must come after the load, while the last two
 * steps do nothing without a wallet. Loading also installs callbacks through which RPC, relay and
 * staking reach the wallet. Most load errors are collected as text, and only a needed rewrite
 * makes the load return false.
 */
#include "node/walletstartup.h"

#include "chain/chainstate.h"
#include "chain/locator.h"
#include "chain/notifications.h"
#include "mining/stakeloop.h"
#include "net/inventory.h"
#include "net/netthreads.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcmininginfo.h"
#include "rpc/rpcrawtransaction.h"
#include "script/base58.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/threads.h"
#include "util/time.h"
#include "wallet/chainscan.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"
#include "wallet/walletbackup.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/operations.hpp>
#include <cinttypes>
#include <string>

namespace {

constexpr const char WALLET_SALVAGED[] =
    "Warning: wallet.dat corrupt, data salvaged! Original wallet.dat saved as wallet.{timestamp}.bak in %s; if your "
    "balance or transactions are incorrect you should restore from a backup.";
constexpr const char WALLET_SALVAGE_FAILED[] = "wallet.dat corrupt, salvage failed";
constexpr const char WALLET_MISSING_BESIDE_BACKUP[] =
    "Error: %s is missing, but %s, the damaged wallet that a salvage set aside, is in %s: the salvage failed, or "
    "its result was removed. No new, empty wallet is made in its place. Restore %s from a backup, or move %s out "
    "of that folder to start with a new wallet.";

int64_t nWalletLoadStart = 0;

// listunspent lists what the main wallet may spend now, unconfirmed outputs included; the wallet's own
// transactions go to the peers through the network's relay.
void InstallMainWalletServices() {
    // The locked RPC commands hold the main wallet's lock after cs_main, as the staking thread takes them.
    SetRpcMainWallet(pwalletMain);
    // The callback captures nothing and reads pwalletMain at each call, so without a wallet it
    // returns an empty list instead of failing.
    SetRpcSpendableOutputSource([] {
        std::vector<CRpcSpendableOutput> vOutputs;
        if (pwalletMain == nullptr) return vOutputs;
        std::vector<CSpendableOutput> vCoins;
        pwalletMain->SpendableOutputs(vCoins, false);
        for (const CSpendableOutput& coin : vCoins)
            vOutputs.push_back(
                {static_cast<const CTransaction&>(*coin.pWtx), static_cast<uint32_t>(coin.nOut), coin.nDepth});
        return vOutputs;
    });
    SetWalletTxRelay([](const CTransaction& tx) { RelayTx(tx, tx.GetHash()); });
    // The staking reports read the wallet's own weight; the network start-up starts the staking thread on it.
    SetRpcStakeWeightSource([](CRpcStakeWeight& weight) {
        // Without a wallet this returns false and leaves the weight fields as the caller set them.
        return pwalletMain != nullptr &&
               pwalletMain->ComputeStakeWeight(weight.nMinWeight, weight.nMaxWeight, weight.nWeight);
    });
    // The thread takes its wallet as a CMinerWallet*: the wallet's address is converted before it loses its type.
    SetStakeMinerStarter([] {
        // The null test comes first, so no thread is started without a wallet and the caller gets
        // false.
        return pwalletMain != nullptr && StartDetachedThread(ThreadStakeMiner, static_cast<CMinerWallet*>(pwalletMain));
    });
}

// The check, the load, the label write and the locator read all take the name from here, so they
// work on the same file.
std::string MainWalletFileName() { return GetOptionString("-wallet", "wallet.dat"); }

void ShowWarning(const std::string& strMessage) {
    coreUiSignals.ShowMessageBox(strMessage, TranslateText("Tovalint"), MSGBOX_STARTUP_WARNING);
}

// What a load result adds to the collected errors; a rewrite is handled by the caller.
void CollectLoadResult(WalletLoadResult result, std::ostringstream& strErrors) {
    switch (result) {
    case WALLET_LOAD_OK:
        break;
    case WALLET_LOAD_CORRUPT:
        strErrors << TranslateText("Error loading wallet.dat: Wallet corrupted") << "\n";
        break;
    // The only result shown at once in a message box; it adds nothing to the collected errors.
    case WALLET_LOAD_NONCRITICAL:
        ShowWarning(TranslateText("Warning: error reading wallet.dat! All keys read correctly, but transaction data "
                                  "or address book entries might be missing or incorrect."));
        break;
    case WALLET_LOAD_TOO_NEW:
        strErrors << TranslateText("Error loading wallet.dat: Wallet requires newer version of Tovalint") << "\n";
        break;
    default:
        strErrors << TranslateText("Error loading wallet.dat") << "\n";
        break;
    }
}

// The first run's default key gets the empty label in the address book.
void StoreFirstRunDefaultKey(CWallet& wallet, std::ostringstream& strErrors) {
    RandAddSeed();
    CPublicKey pubKey;
    // Without a key the step ends quietly: no default key, no label and no error line.
    if (!wallet.TakePoolKey(pubKey, false)) return;
    const CDestination dest(pubKey.ComputeKeyID());
    LOCK(wallet.cs_wallet);
    (void)wallet.StoreDefaultKey(pubKey); // a failed write keeps the old key, and the label below still follows
    CWalletDB walletdb(MainWalletFileName());
    // The file is written before the map in memory, so after a failed write the address book does
    // not show a label that the file lacks.
    if (!walletdb.WriteLabel(CBase58Address(dest).Encode(), "")) {
        strErrors << TranslateText("Cannot write default address") << "\n";
        return;
    }
    wallet.mapAddressBook[dest] = "";
}

} // namespace

bool VerifyMainWalletFile() {
    const std::string strFile = MainWalletFileName();
    // A requested salvage runs before the existence test and the verification, so both of them
    // judge its result.
    if (GetOptionBool("-salvagewallet", false) && !CWalletDB::Recover(dbEnvironment, strFile, true)) return false;
    const boost::filesystem::path pathDataDir = GetDataDirectory(true);
    if (!boost::filesystem::exists(pathDataDir / strFile)) {
        // A new wallet made here would hide the damaged one from the user, who would find an empty wallet where
        // the coins were.
        const std::string strBackup = NewestRecoveryBackup(pathDataDir.string());
        // No file and no salvage backup is an ordinary first start, and LoadMainWallet goes on to
        // make the wallet.
        if (strBackup.empty()) return true;
        // The arguments fill the five "%s" in order: wallet file, backup, folder, wallet file,
        // backup. A changed or translated text must keep that order.
        return ReportInitError(FormatStringFromString(TranslateText(WALLET_MISSING_BESIDE_BACKUP), strFile.c_str(),
                                                      strBackup.c_str(), pathDataDir.string().c_str(), strFile.c_str(),
                                                      strBackup.c_str()));
    }
    switch (dbEnvironment.VerifyFile(strFile, RecoverWalletFile)) {
    case FILE_OK:
        return true;
    case FILE_RECOVERED:
        ShowWarning(FormatStringFromString(TranslateText(WALLET_SALVAGED), pathDataDir.string().c_str()));
        return true;
    case FILE_RECOVERY_FAILED:
        break;
    }
    return ReportInitError(TranslateText(WALLET_SALVAGE_FAILED));
}

bool LoadMainWallet(std::ostringstream& strErrors) {
    coreUiSignals.ShowInitMessage(TranslateText("Loading wallet..."));
    DebugLogPrintf("Loading wallet...\n");
    nWalletLoadStart = GetTimeMillisecs();
    bool fFirstRun = true;
    // Assigned before the load, so pwalletMain is set even when this function returns false.
    pwalletMain = new CWallet(MainWalletFileName());
    const WalletLoadResult result = pwalletMain->LoadFromFile(fFirstRun);
    // Leaves before the listener and the services are installed, so a wallet that awaits a restart
    // gets neither chain notifications nor RPC calls through them.
    if (result == WALLET_LOAD_NEEDS_REWRITE) {
        strErrors << TranslateText("Wallet needed to be rewritten: restart Tovalint to complete") << "\n";
        DebugLogPrintf("%s", strErrors.str().c_str());
        return ReportInitError(strErrors.str());
    }
    CollectLoadResult(result, strErrors);

    std::string strUpgradeErrors;
    ApplyUpgradeWalletOption(*pwalletMain, fFirstRun, strUpgradeErrors);
    strErrors << strUpgradeErrors;
    // Runs after the upgrade, so the first key is taken from the wallet as the upgrade left it.
    if (fFirstRun) StoreFirstRunDefaultKey(*pwalletMain, strErrors);

    // The texts go through "%s" because a percent sign in them would otherwise be read as a
    // format.
    DebugLogPrintf("%s", strErrors.str().c_str());
    DebugLogPrintf(" wallet      %15" PRId64 "ms\n", GetTimeMillisecs() - nWalletLoadStart);
    // Registered only after loading and upgrading, so that no chain notification reaches a
    // half-loaded wallet.
    AddWalletListener(pwalletMain);
    InstallMainWalletServices();
    return true;
}

void RescanMainWallet() {
    CBlockIndexEntry* pindexRescan = nullptr;
    int nTipHeight = 0;
    {
        LOCK(cs_main);
        // The tip is the default start and means nothing to scan: a wallet without a stored
        // locator is not rescanned unless -rescan is given.
        pindexRescan = pindexChainTip;
        if (GetOptionBool("-rescan", false)) {
            pindexRescan = pindexGenesisBlock;
        } else {
            CWalletDB walletdb(MainWalletFileName(), "r+");
            CChainLocator locator;
            if (walletdb.LoadBestBlock(locator)) pindexRescan = locator.FindFirstKnown();
        }
        // Ends when there is no tip, no start, or nothing above the start. With the tip at 1000
        // and a start at 940, the scan goes on and logs the last 60 blocks; with the tip at 900
        // and the same start, the count would be negative, so it returns.
        if (pindexChainTip == nullptr || pindexRescan == nullptr || pindexRescan == pindexChainTip ||
            pindexChainTip->nBlockHeight <= pindexRescan->nBlockHeight)
            return;
        // Copied under cs_main because the log line below runs after the lock is released, when
        // the tip may have moved.
        nTipHeight = pindexChainTip->nBlockHeight;
    }
    coreUiSignals.ShowInitMessage(TranslateText("Rescanning..."));
    DebugLogPrintf("Rescanning last %i blocks (from block %i)...\n", nTipHeight - pindexRescan->nBlockHeight,
                   pindexRescan->nBlockHeight);
    const int64_t nStart = GetTimeMillisecs();
    (void)pwalletMain->RescanBlocks(pindexRescan, true); // the count of transactions found is for the log only
    DebugLogPrintf(" rescan      %15" PRId64 "ms\n", GetTimeMillisecs() - nStart);
}

void LogMainWalletSummary() {
    // Must precede the lock, which already dereferences the wallet.
    if (pwalletMain == nullptr) return;
    LOCK(pwalletMain->cs_wallet);
    DebugLogPrintf("setKeyPool.size() = %u\n", static_cast<unsigned>(pwalletMain->setKeyPool.size()));
    DebugLogPrintf("mapWallet.size() = %u\n", static_cast<unsigned>(pwalletMain->mapWallet.size()));
    DebugLogPrintf("mapAddressBook.size() = %u\n", static_cast<unsigned>(pwalletMain->mapAddressBook.size()));
}

void ReacceptMainWalletTransactions() {
    if (pwalletMain != nullptr) pwalletMain->ReacceptWalletTransactions();
}

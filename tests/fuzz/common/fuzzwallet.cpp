#include "fuzzwallet.h"

#include "fuzzchain.h"
#include "fuzzdatadir.h"
#include "fuzzsmsg.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/notifications.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "node/stakestartup.h"
#include "node/walletstartup.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcwalletlock.h"
#include "testutil/scriptfixtures.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "wallet/coinselection.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"
#include "wallet/walletcrypt.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

namespace FuzzWallet {

namespace {

// The files of the wallets, by name in the network's data directory.
const char* const WALLET_FILES[] = {"wallet.dat", DEFAULT_STAKE_FILE};

bool fSetUp = false;
int64_t nUserTxFeeLoaded = 0;

// The clock that times the passphrase derivations: every reading 200 ms later than the one before, so that each
// derivation seems slow enough for the fewest rounds (the pinned clock would make it seem instant and ask for
// billions), whatever the machine.
int64_t nDeriveClock = 0;
int64_t SlowDeriveClock() { return nDeriveClock += 200; }

// One peer in the peer list, without a socket, so that the commands that want a connected node (the mining ones)
// go on, and relayed transactions are queued for someone. Nothing is ever sent.
CNetNode* pnodePeer = nullptr;

void AddPeer() {
    pnodePeer = new CNetNode(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("198.51.100.7", 9134)), "", true);
    pnodePeer->nVersion = NODE_PROTOCOL_VERSION;
    pnodePeer->fSuccessfullyConnected = true;
    pnodePeer->AddRef();
    LOCK(cs_vNodes);
    vNodes.push_back(pnodePeer);
}

void ForgetPeerQueues() {
    {
        LOCK(pnodePeer->cs_inventory);
        pnodePeer->vInventoryToSend.clear();
    }
    LOCK(pnodePeer->cs_vSend);
    pnodePeer->vSendQueue.clear();
    pnodePeer->nSendSize = 0;
    pnodePeer->nSendOffset = 0;
}

void Require(bool f, const char* pszWhat) {
    if (!f) {
        std::fprintf(stderr, "fuzz wallet: %s\n", pszWhat);
        std::abort();
    }
}

std::filesystem::path TemplateDir() { return FuzzDataDir() / "wallet-template"; }
std::filesystem::path WalletDir() { return GetDataDirectory().string(); }

void OpenWallets() {
    // At once when it is open already.
    Require(dbEnvironment.Initialize(GetDataDirectory()), "the database environment did not open");
    std::ostringstream strErrors;
    Require(LoadMainWallet(strErrors) && LoadStakeWallet(strErrors), "the wallets did not load");
    Require(strErrors.str().empty(), "the wallets loaded with errors");
    SetRpcMainWallet(pwalletMain);
    EnableSecureMsgWithoutThreads();
}

// As the node's shutdown closes them: the relock threads first, then the wallets, then their files are detached
// from the environment, which leaves each complete without the logs. The environment stays open: opening it
// again makes and syncs new log files, which would cost more than the rest of an input.
void CloseWallets() {
    StopWalletLockThreads();
    ResetWalletLockThreads();
    ForgetSecureMsg();
    SetRpcMainWallet(nullptr);
    for (CWallet** ppwallet : {&pwalletMain, &pStakeWallet}) {
        if (*ppwallet == nullptr) continue;
        RemoveWalletListener(*ppwallet);
        delete *ppwallet;
        *ppwallet = nullptr;
    }
    dbEnvironment.Flush(false);
}

// The files are removed through the environment, which drops what its cache holds of them, before the copies go
// in.
void RemoveWalletFiles() {
    for (const char* pszFile : WALLET_FILES)
        (void)dbEnvironment.RemoveFile(pszFile);
}

void CloseAtExit() {
    CloseWallets();
    dbEnvironment.Flush(true);
}

void CopyWalletFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    for (const char* pszFile : WALLET_FILES)
        std::filesystem::copy_file(from / pszFile, to / pszFile, std::filesystem::copy_options::overwrite_existing);
}

// The copies in the data directory get file ids of their own: the environment's cache may still hold pages under
// the template's id from a file that a command rewrote and renamed (encryptwallet), and would serve them instead.
void CopyTemplateIn() {
    CopyWalletFiles(TemplateDir(), WalletDir());
    for (const char* pszFile : WALLET_FILES) {
        const int nResult = dbEnvironment.dbenv->fileid_reset(pszFile, 0);
        if (nResult != 0)
            std::fprintf(stderr, "fuzz wallet: fileid_reset(%s): %s\n", pszFile, DbEnv::strerror(nResult));
        Require(nResult == 0, "a wallet file's id was not renewed");
    }
}

void ResetFilesDir() {
    std::error_code ec;
    std::filesystem::remove_all(FilesDir(), ec);
    std::filesystem::create_directories(FilesDir());
}

} // namespace

const std::filesystem::path& FilesDir() {
    static const std::filesystem::path path = FuzzDataDir() / "files";
    return path;
}

void SetUp() {
    if (fSetUp) return;
    fSetUp = true;
    FuzzChain::SetUp();
    mapOptions["-keypool"] = std::to_string(FUZZ_WALLET_KEYPOOL);
    // No flush threads: the files are detached when the wallets close after each input.
    mapOptions["-flushwallet"] = "0";
    SetDeriveClock(&SlowDeriveClock);
    // The accounting commands answer, as a user may turn them on (on a node that does not stake).
    mapOptions["-enableaccounts"] = "1";
    mapOptions["-staking"] = "0";
    AddPeer();
    OpenWallets();
    {
        LOCK2(cs_main, pwalletMain->cs_wallet);
        Require(pwalletMain->AddKey(FixtureKey(1)) && pwalletMain->AddCScript(FuzzChain::RedeemScriptMultisig()),
                "the chain's key was refused");
        // The key is as old as the chain, as importprivkey's rescan takes it.
        pwalletMain->nEarliestKeyTime = 0;
        (void)pwalletMain->RescanBlocks(pindexGenesisBlock, true);
        Require(pwalletMain->mapWallet.size() == 1, "the wallet did not find the funding transaction");
    }
    CloseWallets();
    CopyWalletFiles(WalletDir(), TemplateDir());
    RemoveWalletFiles();
    CopyTemplateIn();
    nUserTxFeeLoaded = nUserTxFee;
    ResetFilesDir();
    OpenWallets();
    // Before the data directory goes at exit (registered earlier, so run later).
    std::atexit(CloseAtExit);
}

void Reset() {
    CloseWallets();
    RemoveWalletFiles();
    ForgetPeerQueues();
    FuzzChain::ForgetPoolAndPeers();
    // A fresh copy of the chain replaces the whole data directory, the environment's log files with it: the
    // environment closes first and opens again on the new directory.
    if (FuzzChain::ChangedSinceLoad()) dbEnvironment.Flush(true);
    FuzzChain::RestoreIfChanged();
    Require(dbEnvironment.Initialize(GetDataDirectory()), "the database environment did not open");
    CopyTemplateIn();
    nUserTxFee = nUserTxFeeLoaded;
    nStakeReserve = 0;
    fUnlockedForStakingOnly = false;
    dbEnvironment.fDetachAll = false;
    fShutdownRequested = false;
    ResetFilesDir();
    OpenWallets();
}

} // namespace FuzzWallet

// Berkeley DB keeps what a private environment allocates in lists linked by offsets, which the leak checker cannot
// follow while the environment stays open between inputs; the environment frees all of it when it closes.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdb_cxx-5.3.so\n"; }

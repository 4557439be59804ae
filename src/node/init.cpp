// The start-up sequence. Its steps run in this order, and "stops" means InitializeNode returns false at once
// without undoing what ran before:
//   options: plain settings and network, option interactions, logging switches, -timeout, -paytxfee,
//            -confchange/-mininput, ports; sanity check; wallet file names; data-directory lock (and pid file); log
//            banner; database environment and wallet file checks; proxies and network kinds; listening sockets
//            and own addresses; -reservebalance; -checkpointkey; -seednode; environment again;
//            -loadblockindextest; block index; debug exits (-printblockindex, -printblocktree, -printblock);
//            wallets; rescan; block import (-loadblock, bootstrap.dat); peer addresses; secure messaging; disk
//            space; summary; network and RPC server; "Done loading"; collected errors.
#include "node/init.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/loadindex.h"
#include "chain/txdb.h"
#include "chain/warnings.h"
#include "crypto/key.h"
#include "mining/blockimport.h"
#include "net/chainmessages.h"
#include "net/localaddr.h"
#include "net/netaddr.h"
#include "net/netthreads.h"
#include "net/outbound.h"
#include "net/peersfile.h"
#include "net/proxy.h"
#include "net/resolve.h"
#include "node/datadirlock.h"
#include "node/nodeshutdown.h"
#include "node/optionshelp.h"
#include "node/stakestartup.h"
#include "node/startupsettings.h"
#include "node/walletstartup.h"
#include "rpc/rpcserver.h"
#include "smsg/smsglifecycle.h"
#include "smsg/wallethooks.h"
#include "util/coreuisignals.h"
#include "util/fileutil.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/threads.h"
#include "util/time.h"
#include "util/version.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <db_cxx.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <set>
#include <unistd.h>
#include <vector>

bool fWritePidFile = false;
std::ostringstream strStartupErrors;
std::vector<std::string> vUnknownConfigOptions;

bool ReadConfigFileNotingUnknown(std::string& strError) {
    std::set<std::string> setBeforeConfig;
    for (const auto& entry : mapMultiOptions)
        setBeforeConfig.insert(entry.first);
    if (!LoadConfigFile(mapOptions, mapMultiOptions, strError)) return false;
    // Names of the file that the command line did not give.
    for (const auto& entry : mapMultiOptions)
        if (setBeforeConfig.count(entry.first) == 0 && !NodeOptionRegistry().IsKnown(entry.first))
            vUnknownConfigOptions.push_back(entry.first);
    return true;
}

namespace {

// Default port of a -proxy or -tor text without one.
constexpr int DEFAULT_PROXY_PORT = 9050;
constexpr int DEFAULT_SOCKS_VERSION = SOCKS_VERSION_5;
// Line feeds that set a new run apart in the log.
constexpr int BANNER_BLANK_LINES = 20;

bool fPidFileWritten = false;

void InitMessage(const char* pszMessage) { coreUiSignals.ShowInitMessage(TranslateText(pszMessage)); }

bool OptionGiven(const char* pszName) { return mapOptions.count(pszName) != 0; }

void WritePidFile() {
    const boost::filesystem::path path = GetPidFilePath();
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        DebugLogPrintf("Cannot write the pid file %s\n", path.string().c_str());
        return;
    }
    std::fprintf(file, "%d\n", static_cast<int>(getpid()));
    std::fclose(file);
    fPidFileWritten = true;
}

bool CheckWalletFileNames(const boost::filesystem::path& pathDataDir) {
    for (const std::string& strName :
         {GetOptionString("-wallet", "wallet.dat"), GetOptionString("-stakedb", "stake.dat")}) {
        if (!IsBareFileName(strName))
            return ReportInitError(FormatStringFromString(TranslateText(WALLET_OUTSIDE_DATA_DIRECTORY), strName.c_str(),
                                                          pathDataDir.string().c_str()));
    }
    return true;
}

void WriteLogBanner(const boost::filesystem::path& pathDataDir) {
    if (GetOptionBool("-shrinkdebugfile", !fVerboseLog)) TrimDebugLog();
    for (int i = 0; i < BANNER_BLANK_LINES; i++)
        DebugLogPrintf("\n");
    DebugLogPrintf("Tovalint version %s (%s)\n", FullVersionString().c_str(), strClientDate.c_str());
    DebugLogPrintf("Using OpenSSL version %s\n", OpenSSL_version(OPENSSL_VERSION));
    DebugLogPrintf("Using BerkeleyDB version %s\n", DbEnv::version(nullptr, nullptr, nullptr));
    if (!fTimestampLogLines)
        DebugLogPrintf("Startup time: %s\n", FormatUtcDateTime("%x %H:%M:%S", GetUnixTime()).c_str());
    DebugLogPrintf("Default data directory %s\n", GetDefaultDataDirectory().string().c_str());
    DebugLogPrintf("Used data directory %s\n", pathDataDir.string().c_str());
    for (const std::string& strName : vUnknownConfigOptions)
        DebugLogPrintf("Warning: the configuration file %s names the unknown option \"%s\", which is ignored\n",
                       GetConfigFilePath().string().c_str(), strName.substr(1).c_str());
    strStartupErrors.str("");
}

bool OpenDatabaseEnvironment(const boost::filesystem::path& pathDataDir) {
    if (dbEnvironment.Initialize(pathDataDir)) return true;
    return ReportInitError(
        FormatStringFromString(TranslateText(DATABASE_ENVIRONMENT_FAILED), pathDataDir.string().c_str()));
}

bool VerifyWalletFilesStep() { return VerifyMainWalletFile() && VerifyStakeWalletFile(); }

// SOCKS version, -onlynet, -proxy, -tor, then the switches of listening, discovery, lookups and port mapping.
bool ConfigureProxiesStep() {
    const int64_t nSocks = GetOptionInt64("-socks", DEFAULT_SOCKS_VERSION);
    if (nSocks != SOCKS_VERSION_4 && nSocks != SOCKS_VERSION_5)
        return ReportInitError(FormatStringFromString(TranslateText("Unknown -socks proxy version requested: %i"),
                                                      static_cast<int>(nSocks)));

    bool fExcluded[NET_MAX] = {};
    if (OptionGiven("-onlynet")) {
        bool fNamed[NET_MAX] = {};
        for (const std::string& strNet : mapMultiOptions["-onlynet"]) {
            const NetworkKind net = NetworkFromName(strNet);
            if (net == NET_UNROUTABLE)
                return ReportInitError(FormatStringFromString(
                    TranslateText("Unknown network specified in -onlynet: '%s'"), strNet.c_str()));
            fNamed[net] = true;
        }
        for (int n = 0; n < NET_MAX; n++) {
            fExcluded[n] = !fNamed[n];
            if (fExcluded[n]) SetNetworkLimited(static_cast<NetworkKind>(n));
        }
    }

    bool fProxy = false;
    CService addrProxy;
    if (OptionGiven("-proxy")) {
        addrProxy = CService(mapOptions["-proxy"], DEFAULT_PROXY_PORT, false);
        if (!addrProxy.IsUsable())
            return ReportInitError(
                FormatStringFromString(TranslateText("Invalid -proxy address: '%s'"), mapOptions["-proxy"].c_str()));
        const int nVersion = static_cast<int>(nSocks);
        if (!fExcluded[NET_IPV4]) (void)ConfigureProxy(NET_IPV4, addrProxy, nVersion);
        if (nVersion > SOCKS_VERSION_4) {
            if (!fExcluded[NET_IPV6]) (void)ConfigureProxy(NET_IPV6, addrProxy, nVersion);
            (void)ConfigureNameProxy(addrProxy, nVersion);
        }
        fProxy = true;
    }

    const bool fTorGiven = OptionGiven("-tor");
    if (!(fTorGiven && mapOptions["-tor"] == "0") && (fProxy || fTorGiven)) {
        const CService addrOnion = fTorGiven ? CService(mapOptions["-tor"], DEFAULT_PROXY_PORT, false) : addrProxy;
        if (!addrOnion.IsUsable())
            return ReportInitError(
                FormatStringFromString(TranslateText("Invalid -tor address: '%s'"), mapOptions["-tor"].c_str()));
        (void)ConfigureProxy(NET_TOR, addrOnion, SOCKS_VERSION_5);
        SetNetworkReachable(NET_TOR);
    }

    ApplyNetworkSwitches();
    return true;
}

// One listening socket; false when its network is excluded or it cannot be bound (shown when fReport is set).
bool BindOrReport(const CService& addrBind, bool fReport) {
    if (IsAddressLimited(addrBind)) return false;
    std::string strError;
    if (BindListener(addrBind, strError)) return true;
    if (fReport) return ReportInitError(strError);
    return false;
}

// The listening sockets (when listening) and the own addresses of -externalip.
bool StartListeningStep() {
    if (!fNoListen) {
        bool fBound = false;
        if (OptionGiven("-bind")) {
            for (const std::string& strBind : mapMultiOptions["-bind"]) {
                CService addrBind;
                if (!ResolveService(strBind, addrBind, ListenPort(), false))
                    return ReportInitError(
                        FormatStringFromString(TranslateText("Cannot resolve -bind address: '%s'"), strBind.c_str()));
                // A socket that cannot be bound has been shown; the others may still serve.
                fBound |= BindOrReport(addrBind, true);
            }
        } else {
            in_addr inaddrAny;
            inaddrAny.s_addr = htonl(INADDR_ANY);
            if (!IsNetworkLimited(NET_IPV6)) fBound |= BindOrReport(CService(in6addr_any, ListenPort()), false);
            if (!IsNetworkLimited(NET_IPV4)) fBound |= BindOrReport(CService(inaddrAny, ListenPort()), !fBound);
        }
        if (!fBound)
            return ReportInitError(TranslateText("Failed to listen on any port. Use -listen=0 if you want this."));
    }

    if (OptionGiven("-externalip")) {
        for (const std::string& strAddr : mapMultiOptions["-externalip"]) {
            const CService addrLocal(strAddr, ListenPort(), fNameLookup.load());
            if (!addrLocal.IsUsable())
                return ReportInitError(
                    FormatStringFromString(TranslateText("Cannot resolve -externalip address: '%s'"), strAddr.c_str()));
            (void)AddLocal(addrLocal, LOCAL_MANUAL);
        }
    }
    return true;
}

void QueueSeedNodesStep() {
    if (mapMultiOptions.count("-seednode") == 0) return;
    for (const std::string& strDest : mapMultiOptions["-seednode"])
        QueueOneShotPeer(strDest);
}

// -loadblockindextest: the index read without writing, its tree logged, and start-up ends.
void BlockIndexTest() {
    CTxDB txdb("r");
    {
        LOCK(cs_main);
        (void)LoadBlockIndexFromDb(txdb);
    }
    DumpBlockTree();
}

bool LoadBlockIndexStep() {
    InitMessage("Loading block index...");
    DebugLogPrintf("Loading block index...\n");
    const int64_t nStart = GetTimeMillisecs();
    if (!LoadBlockIndex(true)) return ReportInitError(TranslateText(BLOCK_INDEX_LOAD_FAILED));
    DebugLogPrintf(" block index %15" PRId64 "ms\n", GetTimeMillisecs() - nStart);
    return true;
}

// The debug exits: true when one was asked for (start-up then ends without a message).
bool DebugExitStep() {
    if (GetOptionBool("-printblockindex", false) || GetOptionBool("-printblocktree", false)) {
        DumpBlockTree();
        return true;
    }
    if (!OptionGiven("-printblock")) return false;
    const std::string strMatch = mapOptions["-printblock"];
    int nFound = 0;
    LOCK(cs_main);
    for (const auto& [hash, pindex] : mapBlockIndex) {
        if (hash.ToHex().compare(0, strMatch.size(), strMatch) != 0) continue;
        CBlock block;
        if (!block.ReadFromDisk(pindex)) continue;
        block.MakeMerkleTree();
        block.LogDescription();
        DebugLogPrintf("\n");
        nFound++;
    }
    if (nFound == 0) DebugLogPrintf("No blocks matching %s were found\n", strMatch.c_str());
    return true;
}

bool LoadWalletsStep() { return LoadMainWallet(strStartupErrors) && LoadStakeWallet(strStartupErrors); }

void RescanStep() { RescanMainWallet(); }

// One file of -loadblock; false (after saying why) when it was not imported: it cannot be opened, it holds no
// block record, none of its blocks was accepted, or a failure (a full disk) stopped the import. A stop the user
// asked for ends the import without a failure.
bool ImportAskedFile(const std::string& strFile) {
    boost::system::error_code ec;
    errno = boost::filesystem::is_directory(strFile, ec) ? EISDIR : 0;
    FILE* file = errno == 0 ? std::fopen(strFile.c_str(), "rb") : nullptr;
    if (file == nullptr)
        return ReportInitError(
            FormatStringFromString(TranslateText(LOADBLOCK_OPEN_FAILED), strFile.c_str(), std::strerror(errno)));
    const CBlockImportResult result = ImportBlockFile(file);
    if (result.fStoppedEarly && !fShutdownForFailure) return true;
    if (result.fStoppedEarly)
        return ReportInitError(
            FormatStringFromString(TranslateText(LOADBLOCK_STOPPED), strFile.c_str(), result.nAccepted));
    if (result.nRecords == 0)
        return ReportInitError(FormatStringFromString(TranslateText(LOADBLOCK_NO_RECORDS), strFile.c_str()));
    if (result.nAccepted == 0)
        return ReportInitError(
            FormatStringFromString(TranslateText(LOADBLOCK_NONE_ACCEPTED), strFile.c_str(), result.nRecords));
    return true;
}

// -loadblock ends the process after the import, through the orderly stop so that every file is closed, with
// status 1 when a file was not imported or a failure asked for the stop. The process then ends without running
// the static destructors, which other threads (a signal listener) may still reach; everything that holds data
// is closed by then and the log is unbuffered.
[[noreturn]] void ImportThenExit(boost::thread_group& threadGroup) {
    InitMessage("Importing blockchain data file.");
    bool fFailed = false;
    for (const std::string& strFile : mapMultiOptions["-loadblock"]) {
        // The files after a stop request are left alone, which is no failure of theirs.
        if (ImportStopAsked()) break;
        if (!ImportAskedFile(strFile)) fFailed = true;
    }
    fFailed = fFailed || fShutdownForFailure;
    ShutdownNode();
    threadGroup.interrupt_all();
    threadGroup.join_all();
    std::fflush(nullptr);
    std::_Exit(fFailed ? 1 : 0);
}

void ImportBootstrapFile(const boost::filesystem::path& pathDataDir) {
    const boost::filesystem::path path = pathDataDir / BOOTSTRAP_FILE_NAME;
    if (!boost::filesystem::exists(path)) return;
    InitMessage("Importing bootstrap blockchain data file.");
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    // An import cut short (a stop request, a full disk) is not done: the file stays, to be read whole at the
    // next start.
    if (ImportBlockFile(file).fStoppedEarly) return;
    if (!RenameFileOver(path, pathDataDir / BOOTSTRAP_FILE_DONE_NAME))
        DebugLogPrintf("Cannot rename %s to %s\n", BOOTSTRAP_FILE_NAME, BOOTSTRAP_FILE_DONE_NAME);
}

void LoadPeerAddressesStep() {
    InitMessage("Loading addresses...");
    DebugLogPrintf("Loading addresses...\n");
    const int64_t nStart = GetTimeMillisecs();
    if (!CAddrman::Read(CPeersFile(), addrman)) DebugLogPrintf("Invalid or missing peers.dat; recreating\n");
    DebugLogPrintf("Loaded %i addresses from peers.dat  %" PRId64 "ms\n", static_cast<int>(addrman.Size()),
                   GetTimeMillisecs() - nStart);
}

void StartSecureMessagingStep() {
    // The hooks go in whether or not it starts: the wallet and the peers reach it through them once enabled.
    RegisterSecureMsgHooks();
    // A failed start leaves the node running without secure messaging.
    (void)StartSecureMessaging(fSecMsgDisabled, GetOptionBool("-smsgscanchain", false));
}

void LogSummary() {
    RandAddSeed();
    LOCK(cs_main);
    DebugLogPrintf("mapBlockIndex.size() = %u\n", static_cast<unsigned>(mapBlockIndex.size()));
    DebugLogPrintf("nBestHeight = %d\n", nBestHeight);
    LogMainWalletSummary();
}

void StartNetworkStep() {
    // Neither failure stops start-up: a network thread that cannot be made is shown, and the RPC listener
    // reports its own failures (and then asks for the stop).
    // The network hands every peer's messages to the chain from its first connection on.
    InstallChainMessageHandler();
    if (!StartNetworkInBackground()) (void)ReportInitError(TranslateText("Error: could not start node"));
    if (fRpcServerEnabled) (void)StartRpcServer();
}

void ReacceptWalletTransactionsStep() { ReacceptMainWalletTransactions(); }

} // namespace

bool IsBareFileName(const std::string& strName) {
    const boost::filesystem::path path(strName);
    // "." and ".." pass the stem test but name directories, never a wallet file.
    if (strName.empty() || strName == "." || strName == "..") return false;
    return strName == path.stem().string() + path.extension().string();
}

bool StartupSanityCheck() {
    if (HasCurveSupport()) return true;
    (void)ReportInitError(std::string("OpenSSL appears to lack support for elliptic curve cryptography. For more "
                                      "information, visit ") +
                          SANITY_CHECK_HELP_URL);
    return false;
}

bool InitializeNode(boost::thread_group& threadGroup) {
    // Data-execution prevention is a setting of another platform; Linux enforces it for every process.
    threadGroup.create_thread([&threadGroup] { ShutdownWatcher(&threadGroup); });

    ApplyPlainSettings();
    ApplyOptionInteractions();
    ApplyLoggingSwitches();
    ApplyConnectTimeout();
    if (!ApplyPayTxFee()) return false;
    if (!ApplyWalletAmountOptions()) return false;
    if (!CheckPortOptions()) return false;

    if (!StartupSanityCheck()) return ReportInitError(TranslateText(SANITY_CHECK_FAILED));

    const boost::filesystem::path pathDataDir = GetDataDirectory(true);
    if (!CheckWalletFileNames(pathDataDir)) return false;

    if (!LockDataDirectory(pathDataDir)) return false;
    if (fWritePidFile) WritePidFile();

    WriteLogBanner(pathDataDir);

    InitMessage("Verifying database integrity...");
    if (!OpenDatabaseEnvironment(pathDataDir)) return false;
    if (!VerifyWalletFilesStep()) return false;

    if (!ConfigureProxiesStep()) return false;
    if (!StartListeningStep()) return false;
    if (!ApplyReserveBalance()) return false;
    // A refused key has been shown; start-up goes on without one.
    (void)Checkpoints::ApplyCheckpointKeyOption();
    QueueSeedNodesStep();
    if (!OpenDatabaseEnvironment(pathDataDir)) return false;

    if (GetOptionBool("-loadblockindextest", false)) {
        BlockIndexTest();
        return false;
    }
    if (!LoadBlockIndexStep()) return false;
    if (DebugExitStep()) return false;

    if (!LoadWalletsStep()) return false;
    RescanStep();

    if (OptionGiven("-loadblock")) ImportThenExit(threadGroup);
    ImportBootstrapFile(pathDataDir);

    LoadPeerAddressesStep();
    StartSecureMessagingStep();
    if (!EnsureDiskSpace(0)) return false;
    LogSummary();
    StartNetworkStep();

    InitMessage("Done loading");
    DebugLogPrintf("Done loading\n");

    const std::string strErrors = strStartupErrors.str();
    if (!strErrors.empty()) return ReportInitError(strErrors);
    ReacceptWalletTransactionsStep();
    return true;
}

void FinishFailedStart() {
    // The same order as the orderly stop: no more requests, then the wallets close their files before the
    // environment closes. A start refused at the lock opened nothing and leaves the other node's log alone.
    SetNodeShutdown();
    StopRpcServer();
    try {
        UnregisterAndDeleteWallets();
    } catch (const std::exception& e) {
        LogExceptionAndContinue(&e, "FinishFailedStart()");
    }
    try {
        if (dbEnvironment.IsOpen()) dbEnvironment.Flush(true);
    } catch (const std::exception& e) {
        LogExceptionAndContinue(&e, "FinishFailedStart()");
    }
    if (fPidFileWritten) {
        boost::system::error_code ec;
        boost::filesystem::remove(GetPidFilePath(), ec);
    }
}

#include "net/netthreads.h"

#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "net/addrman.h"
#include "net/discovery.h"
#include "net/localaddr.h"
#include "net/messageloop.h"
#include "net/node.h"
#include "net/outbound.h"
#include "net/peerlist.h"
#include "net/peersfile.h"
#include "net/resolve.h"
#include "net/socketloop.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/threads.h"
#include "util/time.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

std::atomic<int32_t> nThreadsRunning[THREAD_MAX] = {};
std::atomic<CThreadSemaphore*> semOutbound{nullptr};

namespace {

std::atomic<NetSleeper> netSleeper{nullptr};
std::atomic<StakeMinerStarter> stakeMinerStarter{nullptr};

// Longest host name read for the own addresses, terminator included.
constexpr size_t HOST_NAME_BUFFER_SIZE = 1000;

std::mutex csLoopPass;
std::condition_variable cvLoopPass;
uint64_t nLoopPasses = 0; // under csLoopPass
std::atomic<int> nThreadsAlive{0};

// The lines of the threads still running after the wait, in the order they are logged.
constexpr struct {
    NetThreadSlot nSlot;
    const char* pszLine;
} STILL_RUNNING_LINES[] = {
    {THREAD_SOCKETHANDLER, "ThreadSocketHandler still running\n"},
    {THREAD_OPENCONNECTIONS, "ThreadOpenConnections still running\n"},
    {THREAD_MESSAGEHANDLER, "ThreadMessageHandler still running\n"},
    {THREAD_RPCLISTENER, "ThreadRPCListener still running\n"},
    {THREAD_RPCHANDLER, "ThreadsRPCServer still running\n"},
    {THREAD_UPNP, "ThreadMapPort still running\n"},
    {THREAD_DNSSEED, "ThreadDNSAddressSeed still running\n"},
    {THREAD_ADDEDCONNECTIONS, "ThreadOpenAddedConnections still running\n"},
    {THREAD_DUMPADDRESS, "ThreadDumpAddresses still running\n"},
    {THREAD_MINER, "ThreadStakeMiner still running\n"},
};

// Reads every counter once into vnCounts; returns their sum.
int32_t ReadThreadCounters(int32_t (&vnCounts)[THREAD_MAX]) {
    int32_t nSum = 0;
    for (int i = 0; i < THREAD_MAX; i++)
        nSum += vnCounts[i] = nThreadsRunning[i];
    return nSum;
}

void PauseForStop() { std::this_thread::sleep_for(std::chrono::milliseconds(STOP_POLL_MILLISECONDS)); }

void AddressDumpLoop() {
    while (true) {
        nThreadsRunning[THREAD_DUMPADDRESS]++;
        if (fNodeShutdown) {
            nThreadsRunning[THREAD_DUMPADDRESS]--;
            return;
        }
        SaveAddressFile();
        nThreadsRunning[THREAD_DUMPADDRESS]--;
        NetSleepMilliseconds(ADDRESS_DUMP_INTERVAL_MS);
    }
}

void StartOrLog(void (*pfn)(void*), const char* pszFailure) {
    if (!StartDetachedThread(pfn, nullptr)) DebugLogPrintf("%s", pszFailure);
}

} // namespace

void NetSleepMilliseconds(int64_t nMilliseconds) {
    const NetSleeper pfn = netSleeper.load();
    if (pfn != nullptr)
        pfn(nMilliseconds);
    else
        (void)SleepUnlessShutdown(nMilliseconds); // the caller looks at the flag itself
}

NetSleeper SetNetSleeper(NetSleeper sleeper) { return netSleeper.exchange(sleeper); }

bool NetSleeperInstalled() { return netSleeper.load() != nullptr; }

StakeMinerStarter SetStakeMinerStarter(StakeMinerStarter starter) { return stakeMinerStarter.exchange(starter); }

void RunNetThread(const char* pszThreadName, int nSlot, const std::function<void()>& body, const char* pszPlace,
                  const char* pszExitLine, bool fReportAll) {
    nThreadsAlive++;
    NameCurrentThread(pszThreadName);
    if (nSlot >= 0) nThreadsRunning[nSlot]++;
    try {
        body();
    } catch (const std::exception& e) {
        if (nSlot >= 0) nThreadsRunning[nSlot]--;
        LogExceptionAndRethrow(&e, pszPlace);
    } catch (...) {
        if (nSlot >= 0) nThreadsRunning[nSlot]--;
        if (fReportAll) LogExceptionAndRethrow(nullptr, pszPlace);
        throw;
    }
    if (nSlot >= 0) nThreadsRunning[nSlot]--;
    DebugLogPrintf("%s", pszExitLine);
    nThreadsAlive--;
    NotifyNetLoopPass();
}

void NotifyNetLoopPass() {
    {
        std::lock_guard<std::mutex> lock(csLoopPass);
        nLoopPasses++;
    }
    cvLoopPass.notify_all();
}

bool WaitForNetLoops(const std::function<bool()>& pred, int64_t nTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (true) {
        uint64_t nSeen;
        {
            std::lock_guard<std::mutex> lock(csLoopPass);
            nSeen = nLoopPasses;
        }
        // Outside csLoopPass: the condition may take network locks, which the loops hold while they notify.
        if (pred()) return true;
        std::unique_lock<std::mutex> lock(csLoopPass);
        if (!cvLoopPass.wait_until(lock, deadline, [&] { return nLoopPasses != nSeen; })) return pred();
    }
}

int NetThreadsAlive() { return nThreadsAlive; }

bool BindListener(const CService& addrBind, std::string& strError) {
    sockaddr_storage sockaddr{};
    socklen_t nLen = sizeof(sockaddr);
    if (!addrBind.ToSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &nLen)) {
        strError = FormatString("Error: bind address family for %s not supported", addrBind.FormatIpPort().c_str());
        DebugLogPrintf("%s\n", strError.c_str());
        return false;
    }

    platform::SocketHandle hListenSocket = platform::OpenTcpSocket(sockaddr.ss_family);
    if (hListenSocket == platform::INVALID_SOCKET_HANDLE) {
        strError = FormatString("Error: Couldn't open socket for incoming connections (socket returned error %d)",
                                platform::LastSocketError());
        DebugLogPrintf("%s\n", strError.c_str());
        return false;
    }
    // Every failure from here on closes the half-made socket: a node retrying its binds would otherwise leak
    // one descriptor per attempt.
    const auto fail = [&](const std::string& strText) {
        strError = strText;
        DebugLogPrintf("%s\n", strError.c_str());
        platform::CloseSocket(hListenSocket);
        return false;
    };
    if (!platform::SetSocketBlocking(hListenSocket, false))
        return fail(FormatString("Error: Couldn't set properties on socket for incoming connections (error %d)",
                                 platform::LastSocketError()));
    // A node restarted at once must take its port back; a failure leaves the system's default.
    (void)platform::SetReuseAddress(hListenSocket);
    if (addrBind.IsIPv6()) (void)platform::SetIPv6Only(hListenSocket); // a failure leaves the system's default

    int nError = 0;
    if (!platform::BindSocket(hListenSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), nLen, nError)) {
        if (platform::IsAddressInUseError(nError))
            return fail(FormatStringFromString(
                TranslateText("Unable to bind to %s on this computer. Tovalint is probably already running."),
                addrBind.FormatIpPort().c_str()));
        return fail(
            FormatStringFromString(TranslateText("Unable to bind to %s on this computer (bind returned error %d, %s)"),
                                   addrBind.FormatIpPort().c_str(), nError, platform::SocketErrorText(nError).c_str()));
    }
    DebugLogPrintf("Bound to %s\n", addrBind.FormatIpPort().c_str());

    if (!platform::ListenOnSocket(hListenSocket, nError))
        return fail(
            FormatString("Error: Listening for incoming connections failed (listen returned error %d)", nError));

    vhListenSocket.push_back(hListenSocket);
    if (addrBind.IsGloballyRoutable() && fDiscover) (void)AddLocal(addrBind, LOCAL_BIND);
    return true;
}

void CreateOutboundSemaphore() {
    if (semOutbound.load() != nullptr) return;
    const int64_t nMaxConnections = GetOptionInt64("-maxconnections", DEFAULT_MAX_CONNECTIONS);
    semOutbound = new CThreadSemaphore(
        static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(MAX_OUTBOUND_CONNECTIONS, nMaxConnections))));
}

void StartNetwork(void*) {
    NameCurrentThread("tovalint-start");
    CreateOutboundSemaphore();
    SetChainPeerList(&NetPeerList());

    if (fDiscover) {
        char pszHostName[HOST_NAME_BUFFER_SIZE] = "";
        if (gethostname(pszHostName, sizeof(pszHostName)) != -1) {
            pszHostName[sizeof(pszHostName) - 1] = '\0';
            std::vector<CNetAddr> vaddr;
            if (ResolveHost(pszHostName, vaddr, 0, true))
                for (const CNetAddr& addr : vaddr)
                    (void)AddLocal(addr, LOCAL_IF);
        }
    }
    StartAddressDiscovery();

    StartOrLog(ThreadSocketHandler, "Error: NewThread(ThreadSocketHandler) failed\n");
    StartOrLog(ThreadOpenAddedConnections, "Error: NewThread(ThreadOpenAddedConnections) failed\n");
    StartOrLog(ThreadOpenConnections, "Error: NewThread(ThreadOpenConnections) failed\n");
    StartOrLog(ThreadMessageHandler, "Error: NewThread(ThreadMessageHandler) failed\n");
    StartOrLog(ThreadDumpAddress, "Error; NewThread(ThreadDumpAddress) failed\n");

    if (!GetOptionBool("-staking", true)) {
        DebugLogPrintf("Staking disabled\n");
    } else {
        const StakeMinerStarter starter = stakeMinerStarter.load();
        if (starter != nullptr && !starter()) DebugLogPrintf("Error: NewThread(ThreadStakeMiner) failed\n");
    }
}

bool StopNode() {
    DebugLogPrintf("StopNode()\n");
    SetNodeShutdown();
    {
        LOCK(cs_main);
        nTxUpdateCounter++;
    }
    if (CThreadSemaphore* sem = semOutbound.load())
        for (int i = 0; i < MAX_OUTBOUND_CONNECTIONS; i++)
            sem->Post();

    // Real time, not the clock tests pin: the wait must end even when nobody moves that clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(STOP_WAIT_SECONDS);
    // The lines come from the counters as the wait left them: a thread that was idle when the sum reached 0
    // raises its counter again as it wakes to see the flag and end, and read afresh it would be reported as
    // still running although the wait did not run out.
    int32_t vnLeft[THREAD_MAX];
    while (ReadThreadCounters(vnLeft) > 0 && std::chrono::steady_clock::now() <= deadline)
        PauseForStop();
    for (const auto& line : STILL_RUNNING_LINES)
        if (vnLeft[line.nSlot] > 0) DebugLogPrintf("%s", line.pszLine);
    while (nThreadsRunning[THREAD_MESSAGEHANDLER] > 0 || nThreadsRunning[THREAD_RPCHANDLER] > 0)
        PauseForStop();

    SaveAddressFile();

    // The peers go once no network thread can reach them any more (everyone else reaches them only under
    // cs_vNodes), within the same wait as the counters. Threads that outlive it leave them listed, and the exit
    // guard closes their sockets.
    while (NetThreadsAlive() > 0 && std::chrono::steady_clock::now() <= deadline)
        PauseForStop();
    if (NetThreadsAlive() == 0) DeleteStoppedPeers();
    return true;
}

void SaveAddressFile() {
    const int64_t nStart = GetTimeMillisecs();
    const CPeersFile file;
    (void)CAddrman::Write(file, addrman); // the result is logged by the writer; the line below follows either way
    DebugLogPrintf("Flushed %d addresses to peers.dat  %dms\n", static_cast<int>(addrman.Size()),
                   static_cast<int>(GetTimeMillisecs() - nStart));
}

void ThreadDumpAddress(void*) {
    RunNetThread("tovalint-adrdump", -1, AddressDumpLoop, "ThreadDumpAddress()", "ThreadDumpAddress exited\n", false);
}

CNetShutdownGuard::~CNetShutdownGuard() NO_THREAD_SAFETY_ANALYSIS {
    // The process is ending: other threads may still run, so nothing is locked and no peer is deleted. After an
    // orderly stop the list is empty: StopNode deleted the peers.
    for (CNetNode* pnode : vNodes)
        if (pnode->hSocket != platform::INVALID_SOCKET_HANDLE) platform::CloseSocket(pnode->hSocket);
    for (platform::SocketHandle& hListenSocket : vhListenSocket)
        if (hListenSocket != platform::INVALID_SOCKET_HANDLE && close(hListenSocket) != 0)
            DebugLogPrintf("closesocket(hListenSocket) failed with error %d\n", platform::LastSocketError());
}

void ResetStoppedNetwork() {
    DeleteStoppedPeers();
    for (platform::SocketHandle& hListenSocket : vhListenSocket)
        platform::CloseSocket(hListenSocket);
    vhListenSocket.clear();
    delete semOutbound.exchange(nullptr);
    SetChainPeerList(nullptr);
    ResetOutboundState();
    fNodeShutdown = false;
    fShutdownRequested = false;
}

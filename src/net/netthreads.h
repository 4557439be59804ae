// The network's threads: starting them, counting them while they work, the sleeps through which a shutdown
// wakes them, and stopping them.
//
// The node start-up binds the listeners (BindListener), then runs StartNetwork on a thread of its own, which
// creates the outbound semaphore, notes the host's own addresses and starts every network thread. Each thread
// raises its slot of nThreadsRunning while it works and lowers it while it sleeps or waits; StopNode sets the
// shutdown flag, wakes every sleeper and every waiter for an outbound slot, waits for the counters and saves the
// address file.
#pragma once

#include "net/netaddr.h"
#include "platform/sockets.h"
#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Slots of nThreadsRunning.
enum NetThreadSlot : int {
    THREAD_SOCKETHANDLER = 0,
    THREAD_OPENCONNECTIONS = 1,
    THREAD_MESSAGEHANDLER = 2,
    THREAD_RPCLISTENER = 3,
    THREAD_UPNP = 4,
    THREAD_DNSSEED = 5,
    THREAD_ADDEDCONNECTIONS = 6,
    THREAD_DUMPADDRESS = 7,
    THREAD_RPCHANDLER = 8,
    THREAD_MINER = 9,
    THREAD_MAX = 10,
};

// -maxconnections.
inline constexpr int64_t DEFAULT_MAX_CONNECTIONS = 125;
// Outbound connections at most, and the posts with which StopNode wakes every waiter for one.
inline constexpr int MAX_OUTBOUND_CONNECTIONS = 64;
// How long StopNode waits for the counters before it logs the threads still running, and its polling step.
inline constexpr int64_t STOP_WAIT_SECONDS = 20;
inline constexpr int64_t STOP_POLL_MILLISECONDS = 20;
// Pause of the address dump between two saves.
inline constexpr int64_t ADDRESS_DUMP_INTERVAL_MS = 600000;

extern std::atomic<int32_t> nThreadsRunning[THREAD_MAX];
// Bounds the outbound connections; null until StartNetwork creates it.
extern std::atomic<CThreadSemaphore*> semOutbound;
// The listening sockets BindListener made; filled before StartNetwork, closed at process exit.
extern std::vector<platform::SocketHandle> vhListenSocket;

// Every sleep of a network loop: SleepUnlessShutdown, or the sleeper a test installed.
void NetSleepMilliseconds(int64_t nMilliseconds);
typedef void (*NetSleeper)(int64_t nMilliseconds);
// nullptr restores the real sleep; returns the sleeper installed before.
NetSleeper SetNetSleeper(NetSleeper sleeper);
// A test installed a sleeper.
bool NetSleeperInstalled();

// The staking thread lives above the network; the layer that has it installs how to start it. True when it
// started.
typedef bool (*StakeMinerStarter)();
StakeMinerStarter SetStakeMinerStarter(StakeMinerStarter starter);

// Binds, listens on and keeps a listening socket for the service; false with the error text on failure, the
// half-made socket closed.
bool BindListener(const CService& addrBind, std::string& strError);
// Creates semOutbound with min(64, -maxconnections) units unless it exists.
void CreateOutboundSemaphore();
// The start-up thread's entry (the argument is ignored).
void StartNetwork(void* parg);
// Stops every network thread as described above, then deletes every peer once all of them have ended (within
// the same wait); returns true.
bool StopNode();
// Writes "peers.dat" from the address manager.
void SaveAddressFile();
// The address dump thread: saves at once, then every ten minutes, until shutdown.
void ThreadDumpAddress(void* parg);

// Runs a thread body the way every network thread entry does: names the thread, raises the slot (none for a
// negative one), runs the body, lowers the slot and logs pszExitLine. An exception lowers the slot and is
// reported with pszPlace (standard exceptions only unless fReportAll), which ends the thread.
void RunNetThread(const char* pszThreadName, int nSlot, const std::function<void()>& body, const char* pszPlace,
                  const char* pszExitLine, bool fReportAll);

// The loops report each finished pass here; a waiter sees the state the pass left. Waits until pred holds,
// checking it at every pass and at once; false when nTimeoutMs passed first.
void NotifyNetLoopPass();
bool WaitForNetLoops(const std::function<bool()>& pred, int64_t nTimeoutMs);
// Network threads that have not finished their entry yet.
int NetThreadsAlive();

// Closes the sockets of the peers still listed (a stop that did not end every network thread) and the listening
// sockets at process exit.
class CNetShutdownGuard {
public:
    CNetShutdownGuard() = default;
    ~CNetShutdownGuard();
    CNetShutdownGuard(const CNetShutdownGuard&) = delete;
    CNetShutdownGuard& operator=(const CNetShutdownGuard&) = delete;
};

// After StopNode returned and every network thread ended: deletes every peer, closes the listeners, drops the
// semaphore and clears the shutdown flag, so that a network can start again in the same process. Tests only.
void ResetStoppedNetwork();

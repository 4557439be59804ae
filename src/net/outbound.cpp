/*
 * Two long-running loops turn address texts, configured hosts and address manager picks into
 * listed outbound peers. Both go through OpenOutboundConnection, which filters the target, calls
 * ConnectSocket to connect and list the peer, then hands the caller's semaphore unit to it. Slow
 * work (resolving, connecting, waiting for a slot) runs on copies, with the locks of the lists
 * released. The loops look at fNodeShutdown after their sleeps, and every decrement of
 * nThreadsRunning is paired with an increment before the thread goes on.
 */
#include "net/outbound.h"

#include "net/bans.h"
#include "net/connect.h"
#include "net/localaddr.h"
#include "net/netthreads.h"
#include "net/netwake.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "net/proxy.h"
#include "net/resolve.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/time.h"

#include <algorithm>
#include <set>

CAddrman addrman;

CRecursiveMutex cs_vOneShots;
std::deque<std::string> vOneShots;
// AddedPeersLoop copies the list under this lock at the start of each pass, so a change made
// during a pass takes effect in the next one.
CRecursiveMutex cs_vAddedNodes;
std::vector<std::string> vAddedNodes;

namespace {

constexpr double SECONDS_PER_HOUR = 3600.0;

// Sleeps one step with the thread counted as idle.
void IdleSleep(int nSlot, int64_t nMilliseconds) {
    nThreadsRunning[nSlot]--;
    NetSleepMilliseconds(nMilliseconds);
    nThreadsRunning[nSlot]++;
}

// An option that was not given yields a reference to a static empty vector, so the result is valid
// in both cases. Otherwise it refers into mapMultiOptions, and both loops take their own copy of
// it.
const std::vector<std::string>& OptionValues(const char* pszName) {
    static const std::vector<std::string> vNone;
    const auto it = mapMultiOptions.find(pszName);
    return it != mapMultiOptions.end() ? it->second : vNone;
}

// Needs semOutbound to be set already: there is no null check here, unlike in ConnectOneShotPeer,
// which may run before the semaphore exists.
CThreadSemaphore& Outbound() { return *semOutbound.load(); }

} // namespace

void QueueOneShotPeer(const std::string& strDest) {
    LOCK(cs_vOneShots);
    vOneShots.push_back(strDest);
}

void ConnectOneShotPeer() {
    std::string strDest;
    {
        LOCK(cs_vOneShots);
        if (vOneShots.empty()) return;
        strDest = vOneShots.front();
        vOneShots.pop_front();
    }
    // The text has left the queue by now and cs_vOneShots is free, so other threads can queue
    // texts while this one connects.
    CThreadSemaphore* sem = semOutbound.load();
    if (sem == nullptr) return; // the network has not started: nothing can hold a slot
    // The second argument makes this a try: the slot may come back empty instead of blocking the
    // loop.
    CThreadSemaphoreSlot grant(*sem, true);
    if (!grant) return; // no free slot: the text is dropped
    if (!OpenOutboundConnection(CPeerAddress(), &grant, strDest.c_str(), true)) QueueOneShotPeer(strDest);
}

// The cast leaves the port out of the comparison, so a peer on any port of the same host matches,
// inbound ones included.
CNetNode* FindPeerByAddress(const CNetAddr& ip) {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        if (static_cast<const CNetAddr&>(pnode->addr) == ip) return pnode;
    return nullptr;
}

// Compares text only. A peer opened by host name carries that name in addrName and is not found
// under its "ip:port" form.
CNetNode* FindPeerByName(const std::string& strName) {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        if (pnode->addrName == strName) return pnode;
    return nullptr;
}

// Address and port must both match, so two peers of one host on different ports are told apart.
CNetNode* FindPeerByService(const CService& addr) {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        if (static_cast<const CService&>(pnode->addr) == addr) return pnode;
    return nullptr;
}

CNetNode* ConnectSocket(const CPeerAddress& addrConnect, const char* pszDest) {
    if (pszDest == nullptr) {
        if (IsLocalAddress(addrConnect)) return nullptr;
        // The list's reference keeps it; an extra one here would never be released and the peer never deleted.
        if (CNetNode* pnode = FindPeerByService(addrConnect)) return pnode;
    }

    if (fVerboseLog)
        DebugLogPrintf("trying connection %s lastseen=%.1fhrs\n",
                       pszDest != nullptr ? pszDest : addrConnect.FormatIpPort().c_str(),
                       pszDest != nullptr
                           ? 0.0
                           : static_cast<double>(GetNetworkAdjustedTime() - addrConnect.nTime) / SECONDS_PER_HOUR);

    // Starts as the requested address and is replaced by the resolved one when a name was given,
    // so that the address manager and the new peer get the endpoint actually used.
    CPeerAddress addr(addrConnect);
    platform::SocketHandle hSocket = platform::INVALID_SOCKET_HANDLE;
    bool fConnected;
    if (pszDest != nullptr) {
        CService service;
        fConnected = ConnectByName(service, hSocket, pszDest, DefaultPort(), nConnectTimeout);
        addr = CPeerAddress(service);
    } else {
        fConnected = ConnectToService(addrConnect, hSocket, nConnectTimeout);
    }
    if (!fConnected) return nullptr;

    addrman.NoteAttempt(addr, GetNetworkAdjustedTime());
    DebugLogPrintf("connected %s\n", pszDest != nullptr ? pszDest : addr.FormatIpPort().c_str());
    if (!platform::SetSocketBlocking(hSocket, false))
        DebugLogPrintf("ConnectSocket() : ioctlsocket non-blocking setting failed, error %d\n",
                       platform::LastSocketError());

    // The constructor already queues the version message, so it comes before the peer is visible
    // to other threads.
    CNetNode* pnode = new CNetNode(hSocket, addr, pszDest != nullptr ? pszDest : "", false);
    // This is the list's reference, taken before the peer is listed: the socket loop deletes
    // unreferenced peers, so a listed peer must not be seen with a count of zero.
    pnode->AddRef();
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    pnode->nTimeConnected = GetUnixTime();
    // The socket loop's poll, which began before this peer existed, is to watch it now: the peer's answer to our
    // version would wait for the poll's time limit otherwise.
    WakeSocketLoop();
    return pnode;
}

bool OpenOutboundConnection(const CPeerAddress& addrConnect, CThreadSemaphoreSlot* pGrant, const char* pszDest,
                            bool fOneShot) {
    if (fNodeShutdown) return false;
    if (pszDest == nullptr) {
        // The address test ignores the port, so one host gets one automatic connection whatever
        // its port. The name test also catches a peer that was opened by the same "ip:port" text.
        if (IsLocalAddress(addrConnect) || FindPeerByAddress(addrConnect) != nullptr || IsAddressBanned(addrConnect) ||
            FindPeerByName(addrConnect.FormatIpPort()) != nullptr)
            return false;
    } else if (FindPeerByName(pszDest) != nullptr) {
        return false;
    }

    nThreadsRunning[THREAD_OPENCONNECTIONS]--;
    CNetNode* pnode = ConnectSocket(addrConnect, pszDest);
    nThreadsRunning[THREAD_OPENCONNECTIONS]++;
    if (fNodeShutdown || pnode == nullptr) return false;

    // After the move the caller's slot is empty and the unit goes back with the peer's destructor.
    // A null pGrant, as the -connect loop passes, connects without taking a unit.
    if (pGrant != nullptr) pGrant->MoveTo(pnode->grantOutbound);
    pnode->fNetworkNode = true;
    if (fOneShot) pnode->fOneShot = true;
    return true;
}

void NoteAddressConnected(const CService& addr) { addrman.NoteConnected(addr, GetNetworkAdjustedTime()); }

void OutboundConnectionLoop() {
    DebugLogPrintf("ThreadOpenConnections started\n");

    const std::vector<std::string> vConnect = OptionValues("-connect");
    // With -connect hosts this branch is left only at shutdown, so no address manager pick is ever
    // made. One-shot texts are still served, one per pass.
    if (!vConnect.empty()) {
        for (int64_t nPass = 0;; nPass++) {
            ConnectOneShotPeer();
            for (const std::string& strAddr : vConnect) {
                (void)OpenOutboundConnection(CPeerAddress(), nullptr, strAddr.c_str(), false);
                // Pass 0 adds no pause, pass 3 waits 3 steps (1.5 s) after each host, and from
                // pass 10 on the wait stays at 10 steps (5 s). Shutdown is checked after each
                // step, so it is noticed within about half a second.
                for (int64_t i = 0; i < std::min<int64_t>(nPass, CONNECT_PAUSE_MAX_STEPS); i++) {
                    NetSleepMilliseconds(OUTBOUND_STEP_MS);
                    if (fNodeShutdown) return;
                }
            }
            NetSleepMilliseconds(OUTBOUND_STEP_MS);
            if (fNodeShutdown) return;
        }
    }

    while (true) {
        ConnectOneShotPeer();

        IdleSleep(THREAD_OPENCONNECTIONS, OUTBOUND_STEP_MS);
        if (fNodeShutdown) return;

        nThreadsRunning[THREAD_OPENCONNECTIONS]--;
        // Blocks until a unit is free, possibly for a long time, hence the counter change around
        // it and the shutdown check after it. One-shot texts wait as well while the thread stands
        // here.
        CThreadSemaphoreSlot grant(Outbound());
        nThreadsRunning[THREAD_OPENCONNECTIONS]++;
        if (fNodeShutdown) return;

        // One outbound peer per network group.
        std::set<std::vector<unsigned char>> setConnected;
        // Groups and count are gathered after the slot was obtained, because the peer list may
        // have changed during the wait.
        int nOutbound = 0;
        {
            LOCK(cs_vNodes);
            for (const CNetNode* pnode : vNodes) {
                // Inbound peers neither block a group nor raise the bias. Added and one-shot peers
                // do both, as they are not inbound.
                if (pnode->fInbound) continue;
                setConnected.insert(pnode->addr.GroupKey());
                nOutbound++;
            }
        }

        // No outbound peer gives 10, three give 40, and eight or more give 90.
        const int nBias = PICK_BIAS_BASE + PICK_BIAS_STEP * std::min(nOutbound, PICK_BIAS_MAX_PEERS);
        CPeerAddress addrChosen;
        const bool fChosen = ChooseOutboundAddress([](int nPickBias) { return addrman.PickAddress(nPickBias); }, nBias,
                                                   setConnected, GetNetworkAdjustedTime(), addrChosen);
        // Without a choice the unit returns as grant leaves scope, and the next round tries again
        // after one step.
        if (fChosen) (void)OpenOutboundConnection(addrChosen, &grant, nullptr, false);
    }
}

bool ChooseOutboundAddress(const std::function<CPeerAddress(int)>& pick, int nBias,
                           const std::set<std::vector<unsigned char>>& setGroups, int64_t nNow, CPeerAddress& addrOut) {
    for (int nTries = 0;;) {
        const CPeerAddress addr = pick(nBias);
        if (!addr.IsUsable() || setGroups.count(addr.GroupKey()) != 0 || IsLocalAddress(addr)) return false;
        // The 100th pick can still be chosen; the 101st ends the attempt. Skipped picks count too,
        // which bounds the loop.
        if (++nTries > MAX_PICKS_PER_ATTEMPT) return false;
        if (IsAddressLimited(addr)) continue;
        // Picks 1 to 29 pass over an address tried 599 s ago but accept one tried 600 s ago; from
        // the 30th pick on the last try no longer matters.
        if (nNow - addr.nLastTry < RECENT_TRY_SECONDS && nTries < PICKS_BEFORE_RECENT_ALLOWED) continue;
        // From the 50th pick on any port will do.
        if (addr.Port() != DefaultPort() && nTries < PICKS_BEFORE_OTHER_PORT_ALLOWED) continue;
        // Written only on success; after a false return the caller's address is unchanged.
        addrOut = addr;
        return true;
    }
}

void AddedPeersLoop() {
    DebugLogPrintf("ThreadOpenAddedConnections started\n");
    {
        LOCK(cs_vAddedNodes);
        // The assignment replaces the whole list, so entries put there before this thread starts
        // do not survive.
        vAddedNodes = OptionValues("-addnode");
    }

    // With a name proxy the host texts are not resolved here but passed on as they are, and
    // duplicates are recognised by the text alone.
    if (HasNameProxy()) {
        while (!fNodeShutdown) {
            std::vector<std::string> vCopy;
            {
                LOCK(cs_vAddedNodes);
                vCopy = vAddedNodes;
            }
            for (const std::string& strAdd : vCopy) {
                CThreadSemaphoreSlot grant(Outbound());
                (void)OpenOutboundConnection(CPeerAddress(), &grant, strAdd.c_str(), false);
                NetSleepMilliseconds(OUTBOUND_STEP_MS);
                if (fNodeShutdown) return;
            }
            IdleSleep(THREAD_ADDEDCONNECTIONS, ADDED_NODE_RETRY_MS);
        }
        return;
    }

    // The pass number picks which address of a host to try: with three addresses, passes 0, 1, 2
    // and 3 use entries 0, 1, 2 and 0.
    for (uint64_t nPass = 0;; nPass++) {
        std::vector<std::vector<CService>> vservAddressesToAdd;
        {
            std::vector<std::string> vCopy;
            {
                LOCK(cs_vAddedNodes);
                vCopy = vAddedNodes;
            }
            for (const std::string& strAdd : vCopy) {
                std::vector<CService> vservNode;
                // A host that does not resolve is left out of this pass only; the list is rebuilt
                // from the texts on the next.
                if (ResolveServices(strAdd, vservNode, DefaultPort(), fNameLookup, 0))
                    vservAddressesToAdd.push_back(vservNode);
            }
        }
        {
            // Hosts with any resolved address already connected are left alone.
            LOCK(cs_vNodes);
            for (const CNetNode* pnode : vNodes)
                vservAddressesToAdd.erase(std::remove_if(vservAddressesToAdd.begin(), vservAddressesToAdd.end(),
                                                         [pnode](const std::vector<CService>& vserv) {
                                                             // Matches address and port. A host connected on
                                                             // another port stays in the list here, but
                                                             // OpenOutboundConnection then refuses it by address.
                                                             return std::find(vserv.begin(), vserv.end(),
                                                                              pnode->addr) != vserv.end();
                                                         }),
                                          vservAddressesToAdd.end());
        }
        // Runs after cs_vNodes is released, since connecting and waiting for a slot may take long.
        // Each entry must hold at least one address for the modulo below.
        for (const std::vector<CService>& vserv : vservAddressesToAdd) {
            CThreadSemaphoreSlot grant(Outbound());
            (void)OpenOutboundConnection(CPeerAddress(vserv[nPass % vserv.size()]), &grant, nullptr, false);
            NetSleepMilliseconds(OUTBOUND_STEP_MS);
            if (fNodeShutdown) return;
        }
        // Keeps a shutdown from first waiting out the 120 s retry pause, also when no host was
        // left to connect.
        if (fNodeShutdown) return;
        IdleSleep(THREAD_ADDEDCONNECTIONS, ADDED_NODE_RETRY_MS);
        if (fNodeShutdown) return;
    }
}

void ThreadOpenConnections(void*) {
    RunNetThread("tovalint-opencon", THREAD_OPENCONNECTIONS, OutboundConnectionLoop, "ThreadOpenConnections()",
                 "ThreadOpenConnections exited\n", true);
}

void ThreadOpenAddedConnections(void*) {
    RunNetThread("tovalint-opencon", THREAD_ADDEDCONNECTIONS, AddedPeersLoop, "ThreadOpenAddedConnections()",
                 "ThreadOpenAddedConnections exited\n", true);
}

// The inner scope releases the first lock before the second is taken, so the two are never held
// together.
void ResetOutboundState() {
    {
        LOCK(cs_vOneShots);
        vOneShots.clear();
    }
    LOCK(cs_vAddedNodes);
    vAddedNodes.clear();
}

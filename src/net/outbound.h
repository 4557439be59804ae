// Outbound connections: the thread that keeps the outbound slots filled (-connect hosts only, or one-shot
// addresses and picks from the address manager), the thread that keeps the -addnode hosts connected, and the
// connect path both share, which refuses duplicates, own and banned addresses, connects (directly or through a
// proxy), records the attempt and lists the new peer. Every automatic, added or one-shot connection holds a unit
// of semOutbound until the socket loop removes it.
#pragma once

#include "net/addrman.h"
#include "net/netaddr.h"
#include "net/threadslot.h"
#include "net/wirerecords.h"
#include "util/sync.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

class CNetNode;

// The pause between two steps of either thread, and the retry interval of the added hosts.
inline constexpr int64_t OUTBOUND_STEP_MS = 500;
inline constexpr int64_t ADDED_NODE_RETRY_MS = 120000;
// With -connect the pause after each host grows by one step per pass, up to this many steps.
inline constexpr int CONNECT_PAUSE_MAX_STEPS = 10;
// Picks per automatic attempt, and the pick counts below which recently tried and off-port addresses are
// skipped.
inline constexpr int MAX_PICKS_PER_ATTEMPT = 100;
inline constexpr int PICKS_BEFORE_RECENT_ALLOWED = 30;
inline constexpr int PICKS_BEFORE_OTHER_PORT_ALLOWED = 50;
inline constexpr int64_t RECENT_TRY_SECONDS = 600;
// Selection bias of the address manager: 10, plus 10 per outbound peer up to eight.
inline constexpr int PICK_BIAS_BASE = 10;
inline constexpr int PICK_BIAS_STEP = 10;
inline constexpr int PICK_BIAS_MAX_PEERS = 8;

// The process's address manager.
extern CAddrman addrman;

extern CRecursiveMutex cs_vOneShots;
extern std::deque<std::string> vOneShots GUARDED_BY(cs_vOneShots);
extern CRecursiveMutex cs_vAddedNodes;
extern std::vector<std::string> vAddedNodes GUARDED_BY(cs_vAddedNodes);

// An address text to connect to once (-seednode, seeds behind a name proxy).
void QueueOneShotPeer(const std::string& strDest);
// Connects to the first queued one-shot text when a slot is free: a failed connection queues it again at the
// end, a text for which no slot was free is dropped.
void ConnectOneShotPeer();

// The first listed peer with these address bytes, this exact name, or this address and port; null for none. No
// reference is taken: the caller holds cs_vNodes, or uses the result only as a yes or no.
CNetNode* FindPeerByAddress(const CNetAddr& ip);
CNetNode* FindPeerByName(const std::string& strName);
CNetNode* FindPeerByService(const CService& addr);

// Opens a connection unless shutdown, a duplicate, an own or a banned address forbids it; moves the slot's unit
// into the new peer and flags it as an outbound network peer (and one-shot). pszDest names the host instead of
// the address. True when a new or existing connection was obtained.
bool OpenOutboundConnection(const CPeerAddress& addrConnect, CThreadSemaphoreSlot* pGrant, const char* pszDest,
                            bool fOneShot);
// Connects and lists the peer (whose constructor sends the version message), or returns the listed peer of
// that address; null on failure. The peer list holds the only reference.
CNetNode* ConnectSocket(const CPeerAddress& addrConnect, const char* pszDest);
// The address manager notes that an outbound peer at addr is alive.
void NoteAddressConnected(const CService& addr);

// One automatic attempt's choice: draws picks from pick(nBias) until one may be connected to. The attempt ends
// without a choice at an unusable pick, one in a group of setGroups (which have an outbound peer already), an
// own address, or after MAX_PICKS_PER_ATTEMPT picks; limited networks, addresses tried in the last 600 s (while
// fewer than 30 picks were made) and other ports than the default (while fewer than 50) are skipped.
bool ChooseOutboundAddress(const std::function<CPeerAddress(int)>& pick, int nBias,
                           const std::set<std::vector<unsigned char>>& setGroups, int64_t nNow, CPeerAddress& addrOut);

// The thread entries (arguments ignored) and their bodies, which run until shutdown.
void ThreadOpenConnections(void* parg);
void ThreadOpenAddedConnections(void* parg);
void OutboundConnectionLoop();
void AddedPeersLoop();

// Empties the one-shot and added-host lists. Tests only.
void ResetOutboundState();

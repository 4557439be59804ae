// The node's own addresses and which networks it can reach.
//
// Each own address carries a score that says how it was learnt (LOCAL_*); a peer reporting that it sees us under
// an address raises that address's score. From the table the node picks, per peer, the address that peer can
// reach best, and re-advertises to every connected peer whenever the table changes. Per network kind two flags
// say whether the user excluded the network (limited, -onlynet) and whether the node has an address or a proxy
// there (reachable).
//
// Lock order: cs_vNodes before cs_mapLocalHost. The re-advertisement walks the peers under cs_vNodes and looks
// the table up inside; whatever changes the table releases cs_mapLocalHost before it re-advertises.
#pragma once

#include "net/netaddr.h"
#include "net/wirerecords.h"
#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <map>

// How an own address was learnt; a higher score is more trusted.
enum LocalAddressScore : int {
    LOCAL_NONE = 0,
    LOCAL_IF = 1,     // an address of the host's name
    LOCAL_BIND = 2,   // a routable address a listener is bound to
    LOCAL_UPNP = 3,   // the gateway's external address
    LOCAL_HTTP = 4,   // the IP-echo service
    LOCAL_MANUAL = 5, // -externalip
};

struct CLocalAddressScore {
    int32_t nScore = 0;
    unsigned short nPort = 0; // the port to advertise
};

// Flags that the node start-up sets before the network threads run.
extern std::atomic<bool> fDiscover;          // -discover: look for own addresses; scores below LOCAL_MANUAL need it
extern std::atomic<bool> fNoListen;          // -listen is off: advertise no own address
extern std::atomic<uint64_t> nLocalServices; // the service bits this node announces

extern CRecursiveMutex cs_mapLocalHost;
// Own address (compared without port) -> its score and port. Entries are never removed.
extern std::map<CNetAddr, CLocalAddressScore> mapLocalHost GUARDED_BY(cs_mapLocalHost);
// The address a peer last reported for us, when both addresses of its version message were routable.
extern CPeerAddress addrReportedSelf GUARDED_BY(cs_mapLocalHost);

// The default peer port of the network in use (main, test or development network): the listening port when
// -port is not given, and the port assumed for peers named without one.
unsigned short DefaultPort();
// -port, else the default port.
unsigned short ListenPort();

// Takes the address into the table (see the source for the score rule) and re-advertises; false when it is not
// routable, its network is limited, or discovery is off and the score is below LOCAL_MANUAL.
bool AddLocal(const CService& addr, int nScore);
// The same with the listening port.
bool AddLocal(const CNetAddr& addr, int nScore);
// A peer saw us under this address: its score goes up by one. False when the table lacks it.
bool NoteLocalAddressSeen(const CService& addr);
bool IsLocalAddress(const CNetAddr& addr);
// The own address the peer (nullptr: unknown) reaches best, the higher score deciding between equals. False with
// -listen off or an empty table.
bool FindBestLocalAddress(CService& addrOut, const CNetAddr* paddrPeer = nullptr);
// That address with nLocalServices and the network-adjusted time, or 0.0.0.0 port 0 with services 0.
CPeerAddress BestLocalAddressFor(const CNetAddr* paddrPeer);
// Queues the best own address for every connected peer to which it differs from the one last advertised.
void AdvertiseLocalAddresses();

// The unroutable kind cannot be limited.
void SetNetworkLimited(NetworkKind net, bool fLimited = true);
bool IsNetworkLimited(NetworkKind net);
bool IsAddressLimited(const CNetAddr& addr);
// IPv6 reachable implies IPv4 reachable.
void SetNetworkReachable(NetworkKind net, bool fReachable = true);
// Reachable and not limited.
bool IsAddressReachable(const CNetAddr& addr);

// Empties the table and clears every flag, as at process start. Tests only.
void ResetLocalAddresses();

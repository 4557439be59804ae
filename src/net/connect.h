// Outgoing TCP connections: direct with a connect time limit, through the SOCKS proxy of the destination's
// network, or by host name through the name proxy. Each call either returns true and hands over an open,
// blocking socket connected to the destination, or returns false with no socket left open.
#pragma once

#include "net/netaddr.h"
#include "platform/sockets.h"

#include <atomic>
#include <cstdint>

// Milliseconds every connect waits at most, and every send and receive of a proxy exchange (-timeout).
inline constexpr int32_t DEFAULT_CONNECT_TIMEOUT_MS = 5000;
extern std::atomic<int32_t> nConnectTimeout;

// Connects to addrConnect without a proxy, waiting at most nTimeoutMs for the connection.
bool ConnectDirect(const CService& addrConnect, platform::SocketHandle& hSocketRet, int nTimeoutMs);
// Connects to addrDest through the proxy configured for its network kind, or directly when there is none.
bool ConnectToService(const CService& addrDest, platform::SocketHandle& hSocketRet, int nTimeoutMs);
// Connects to "host[:port]". A host that resolves (lookups only when fNameLookup is set and no name proxy is
// configured) to a usable address is connected to as a service, which addr then holds; otherwise addr becomes
// 0.0.0.0 port 0 and the host name goes to the SOCKS5 name proxy, when there is one.
bool ConnectByName(CService& addr, platform::SocketHandle& hSocketRet, const std::string& strDest, int portDefault,
                   int nTimeoutMs);

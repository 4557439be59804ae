// The proxy configuration: one SOCKS proxy per network kind, and the name proxy through which host names are
// reached. Every read copies an entry under cs_proxies, so a connection in progress keeps the setting it began
// with while the options change it.
#pragma once

#include "net/netaddr.h"
#include "util/sync.h"

#include <cstdint>

// SOCKS versions of a proxy entry; SOCKS_NONE means no proxy.
inline constexpr int32_t SOCKS_NONE = 0;
inline constexpr int32_t SOCKS_VERSION_4 = 4;
inline constexpr int32_t SOCKS_VERSION_5 = 5;

struct CProxySetting {
    CService service;
    int32_t nVersion = SOCKS_NONE;
};

// Guards proxyTable and nameProxy; held only while an entry is read or written, and no other lock is taken
// under it.
extern CRecursiveMutex cs_proxies;
extern CProxySetting proxyTable[NET_MAX] GUARDED_BY(cs_proxies);
extern CProxySetting nameProxy GUARDED_BY(cs_proxies);

// Sets the proxy of a network kind (0 <= net < NET_MAX, a fatal assertion otherwise). The version must be 0, 4
// or 5, and a proxy (version 4 or 5) needs a usable address; version 0 clears the entry.
bool ConfigureProxy(NetworkKind net, const CService& addrProxy, int nSocksVersion);
// Version 5 with a usable address sets the name proxy, version 0 clears it; every other version fails.
bool ConfigureNameProxy(const CService& addrProxy, int nSocksVersion);
// Copies the proxy of a network kind (same assertion); false when there is none.
bool ProxyForNetwork(NetworkKind net, CProxySetting& proxyOut);
// Copies the name proxy; false when there is none.
bool CopyNameProxy(CProxySetting& proxyOut);
bool HasNameProxy();
// Whether the address (ports aside) is that of a configured network proxy; the name proxy is not consulted.
bool IsConfiguredProxy(const CNetAddr& addr);

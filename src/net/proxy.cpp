/*
 * Keeps the proxy settings, a table indexed by network kind and one entry for names, behind a
 * single lock. The setters check their arguments first and then write address and version under
 * the lock, so a refused call leaves the old setting in place. Readers take an entry as present by
 * its version alone, not by its address.
 */
#include "net/proxy.h"

#include "net/netassert.h"

CRecursiveMutex cs_proxies;
CProxySetting proxyTable[NET_MAX] GUARDED_BY(cs_proxies);
CProxySetting nameProxy GUARDED_BY(cs_proxies);

namespace {

bool IsKnownSocksVersion(int nSocksVersion) {
    return nSocksVersion == SOCKS_NONE || nSocksVersion == SOCKS_VERSION_4 || nSocksVersion == SOCKS_VERSION_5;
}

} // namespace

bool ConfigureProxy(NetworkKind net, const CService& addrProxy, int nSocksVersion) {
    NET_ASSERT(net >= 0 && net < NET_MAX, "net >= 0 && net < NET_MAX");
    if (!IsKnownSocksVersion(nSocksVersion)) return false;
    if (nSocksVersion != SOCKS_NONE && !addrProxy.IsUsable()) return false;
    LOCK(cs_proxies);
    proxyTable[net].service = addrProxy;
    proxyTable[net].nVersion = nSocksVersion;
    return true;
}

bool ConfigureNameProxy(const CService& addrProxy, int nSocksVersion) {
    // Version 4 is refused here although ConfigureProxy takes it: a plain SOCKS4 request carries
    // an IPv4 address, not a host name.
    if (nSocksVersion != SOCKS_NONE && nSocksVersion != SOCKS_VERSION_5) return false;
    if (nSocksVersion != SOCKS_NONE && !addrProxy.IsUsable()) return false;
    LOCK(cs_proxies);
    nameProxy.service = addrProxy;
    nameProxy.nVersion = nSocksVersion;
    return true;
}

bool ProxyForNetwork(NetworkKind net, CProxySetting& proxyOut) {
    NET_ASSERT(net >= 0 && net < NET_MAX, "net >= 0 && net < NET_MAX");
    LOCK(cs_proxies);
    if (proxyTable[net].nVersion == SOCKS_NONE) return false;
    proxyOut = proxyTable[net];
    return true;
}

bool CopyNameProxy(CProxySetting& proxyOut) {
    LOCK(cs_proxies);
    if (nameProxy.nVersion == SOCKS_NONE) return false;
    proxyOut = nameProxy;
    return true;
}

bool HasNameProxy() {
    LOCK(cs_proxies);
    return nameProxy.nVersion != SOCKS_NONE;
}

bool IsConfiguredProxy(const CNetAddr& addr) {
    LOCK(cs_proxies);
    for (const CProxySetting& proxy : proxyTable) {
        // The cast drops the port from the comparison.
        if (proxy.nVersion != SOCKS_NONE && static_cast<const CNetAddr&>(proxy.service) == addr) return true;
    }
    return false;
}

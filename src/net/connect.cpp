/*
 * Opens outgoing TCP connections in layers. ConnectDirect does the timed connect; ConnectToService
 * adds the proxy set for the destination's network and runs the SOCKS exchange over a direct
 * connection to it; ConnectByName turns a host string into a service for ConnectToService or
 * leaves the name to a SOCKS5 proxy. The caller's handle is made invalid first and receives the
 * socket only on success.
 */
#include "net/connect.h"

#include "net/proxy.h"
#include "net/resolve.h"
#include "net/socks.h"
#include "util/logging.h"

#include <string>
#include <sys/socket.h>

std::atomic<int32_t> nConnectTimeout{DEFAULT_CONNECT_TIMEOUT_MS};

bool ConnectDirect(const CService& addrConnect, platform::SocketHandle& hSocketRet, int nTimeoutMs) {
    hSocketRet = platform::INVALID_SOCKET_HANDLE;
    sockaddr_storage sockaddr{};
    socklen_t nLen = sizeof(sockaddr);
    if (!addrConnect.ToSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &nLen)) {
        DebugLogPrintf("Cannot connect to %s: unsupported network\n", addrConnect.FormatIpPort().c_str());
        return false;
    }
    platform::SocketHandle hSocket = platform::OpenTcpSocket(sockaddr.ss_family);
    if (hSocket == platform::INVALID_SOCKET_HANDLE) return false;
    // Non-blocking during the connect, because a blocking one would wait as long as the system
    // likes instead of nTimeoutMs.
    if (!platform::SetSocketBlocking(hSocket, false)) {
        platform::CloseSocket(hSocket);
        return false;
    }

    int nError = 0;
    if (!platform::StartConnect(hSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), nLen, nError)) {
        // Pending is the usual result of a non-blocking connect; the socket turns writable once
        // the attempt has ended, in success or in failure.
        if (platform::IsConnectPendingError(nError)) {
            switch (platform::WaitForSocket(hSocket, true, nTimeoutMs, nError)) {
            case platform::SocketWait::TIMEOUT:
                if (fVerboseLog) DebugLogPrintf("connection timeout\n");
                platform::CloseSocket(hSocket);
                return false;
            case platform::SocketWait::FAILED:
                DebugLogPrintf("select() for connection failed: %i\n", nError);
                platform::CloseSocket(hSocket);
                return false;
            case platform::SocketWait::READY:
                break;
            }
            int nPending = 0;
            // Writable does not yet mean connected, so the socket's stored error decides: 0 is a
            // connection, any other value is the reason it failed.
            if (!platform::GetPendingSocketError(hSocket, nPending, nError)) {
                DebugLogPrintf("getsockopt() for connection failed: %i\n", nError);
                platform::CloseSocket(hSocket);
                return false;
            }
            if (nPending != 0) {
                DebugLogPrintf("connect() failed after select(): %s\n", platform::SocketErrorText(nPending).c_str());
                platform::CloseSocket(hSocket);
                return false;
            }
        } else if (!platform::IsAlreadyConnectedError(nError)) {
            DebugLogPrintf("connect() failed: %i\n", nError);
            platform::CloseSocket(hSocket);
            return false;
        }
    }

    // A socket that cannot be switched back is closed rather than handed over in the wrong mode.
    if (!platform::SetSocketBlocking(hSocket, true)) {
        platform::CloseSocket(hSocket);
        return false;
    }
    hSocketRet = hSocket;
    return true;
}

bool ConnectToService(const CService& addrDest, platform::SocketHandle& hSocketRet, int nTimeoutMs) {
    hSocketRet = platform::INVALID_SOCKET_HANDLE;
    CProxySetting proxy;
    if (!ProxyForNetwork(addrDest.NetworkKind(), proxy)) return ConnectDirect(addrDest, hSocketRet, nTimeoutMs);

    platform::SocketHandle hSocket = platform::INVALID_SOCKET_HANDLE;
    // The TCP connection goes to the proxy, and addrDest is named only in the SOCKS exchange. Both
    // steps get the full nTimeoutMs, so together they can take longer than that.
    if (!ConnectDirect(proxy.service, hSocket, nTimeoutMs)) return false;
    switch (proxy.nVersion) {
    case SOCKS_VERSION_4:
        if (!Socks4Connect(addrDest, hSocket, nTimeoutMs)) return false;
        break;
    case SOCKS_VERSION_5:
        // IPv4 and IPv6 destinations travel as their text, Tor and I2P ones as their names.
        if (!Socks5Connect(addrDest.FormatIp(), addrDest.Port(), hSocket, nTimeoutMs)) return false;
        break;
    default:
        platform::CloseSocket(hSocket);
        return false;
    }
    hSocketRet = hSocket;
    return true;
}

bool ConnectByName(CService& addr, platform::SocketHandle& hSocketRet, const std::string& strDest, int portDefault,
                   int nTimeoutMs) {
    hSocketRet = platform::INVALID_SOCKET_HANDLE;
    int port = portDefault;
    std::string strHost;
    ParseHostAndPort(strDest, port, strHost);

    CProxySetting nameproxy;
    // One copy serves the whole call, so the decision to skip the lookup and the proxy used later
    // agree even if the setting changes meanwhile.
    const bool fProxy = CopyNameProxy(nameproxy);
    // With a name proxy the proxy resolves names: looking them up here would tell the local resolver (and
    // whoever watches it) where the node connects.
    const CService addrResolved(CNetAddr(strHost, fNameLookup && !fProxy), port);
    if (addrResolved.IsUsable()) {
        // Set before connecting, so addr names the resolved service even when the connection then
        // fails.
        addr = addrResolved;
        return ConnectToService(addr, hSocketRet, nTimeoutMs);
    }

    addr = CService("0.0.0.0:0");
    if (!fProxy) return false;
    platform::SocketHandle hSocket = platform::INVALID_SOCKET_HANDLE;
    if (!ConnectDirect(nameproxy.service, hSocket, nTimeoutMs)) return false;
    // The destination is still a host name here, and a plain SOCKS4 request can carry only an IPv4
    // address.
    if (nameproxy.nVersion != SOCKS_VERSION_5) {
        platform::CloseSocket(hSocket);
        return false;
    }
    if (!Socks5Connect(strHost, port, hSocket, nTimeoutMs)) return false;
    hSocketRet = hSocket;
    return true;
}

/*
 * Performs the client side of a SOCKS4 or SOCKS5 handshake on a socket already connected to the
 * proxy. Both exchanges run in lock step: send a request, read a reply of known length, check it,
 * and only then go on. Replies are consumed to their last byte, because whatever follows on the
 * socket already belongs to the destination.
 */
#include "net/socks.h"

#include "util/logging.h"

#include <cstring>
#include <vector>

namespace {

// Closes the proxy socket and reports the failure; returns false for the caller to return.
bool FailExchange(platform::SocketHandle& hSocket, const char* pszReport) {
    // hSocket refers to the caller's own handle, so the caller sees the closed state too.
    platform::CloseSocket(hSocket);
    return ReportError("%s", pszReport);
}

// A timeout, an error and a partial transfer all come back as false. Each call is given the full
// nTimeoutMs, so the limit applies per step.
bool Send(platform::SocketHandle hSocket, const std::vector<unsigned char>& vch, int nTimeoutMs) {
    return platform::SendAllWithin(hSocket, vch.data(), vch.size(), nTimeoutMs) == platform::SocketTransfer::DONE;
}

// Succeeds only with exactly n bytes, so callers may read the whole buffer afterwards.
bool Receive(platform::SocketHandle hSocket, unsigned char* p, size_t n, int nTimeoutMs) {
    return platform::ReceiveAllWithin(hSocket, p, n, nTimeoutMs) == platform::SocketTransfer::DONE;
}

constexpr const char* SEND_FAILED = "Error sending to proxy";
constexpr const char* REPLY_FAILED = "Error reading proxy response";
// Kept apart from REPLY_FAILED: this text means the proxy had already reported success when the
// read failed.
constexpr const char* BOUND_ADDRESS_FAILED = "Error reading from proxy";
constexpr const char* MALFORMED_REPLY = "Error: malformed proxy response";

} // namespace

// The texts are string literals, so the pointer stays valid. Code 0 would give the "unknown" text,
// so success has to be ruled out first.
const char* Socks5ErrorText(uint8_t nCode) {
    switch (nCode) {
    case 1:
        return "Proxy error: general failure";
    case 2:
        return "Proxy error: connection not allowed";
    case 3:
        return "Proxy error: network unreachable";
    case 4:
        return "Proxy error: host unreachable";
    case 5:
        return "Proxy error: connection refused";
    case 6:
        return "Proxy error: TTL expired";
    case 7:
        return "Proxy error: protocol error";
    case 8:
        return "Proxy error: address type not supported";
    default:
        return "Proxy error: unknown";
    }
}

bool Socks4Connect(const CService& addrDest, platform::SocketHandle& hSocket, int nTimeoutMs) {
    DebugLogPrintf("SOCKS4 connecting %s\n", addrDest.FormatIpPort().c_str());
    if (!addrDest.IsIPv4()) return FailExchange(hSocket, "Proxy destination is not IPv4");
    sockaddr_in addr;
    socklen_t nLen = sizeof(addr);
    if (!addrDest.ToSockAddr(reinterpret_cast<sockaddr*>(&addr), &nLen) || addr.sin_family != AF_INET)
        return FailExchange(hSocket, "Cannot get proxy destination address");

    std::vector<unsigned char> vchRequest = {SOCKS4_VERSION_BYTE, SOCKS4_COMMAND_CONNECT};
    vchRequest.reserve(SOCKS4_REQUEST_SIZE);
    // The port is copied as it lies in memory, with no byte swap: 443 goes out as 01 bb.
    const unsigned char* pPort = reinterpret_cast<const unsigned char*>(&addr.sin_port); // network order
    vchRequest.insert(vchRequest.end(), pPort, pPort + 2);
    const unsigned char* pIp = reinterpret_cast<const unsigned char*>(&addr.sin_addr);
    vchRequest.insert(vchRequest.end(), pIp, pIp + 4);
    // sizeof counts the terminating NUL, so five bytes are added. The NUL marks the end of the
    // request; without it the proxy would wait for more.
    vchRequest.insert(vchRequest.end(), SOCKS4_USER_ID, SOCKS4_USER_ID + sizeof(SOCKS4_USER_ID));
    if (!Send(hSocket, vchRequest, nTimeoutMs)) return FailExchange(hSocket, SEND_FAILED);

    unsigned char reply[SOCKS4_REPLY_SIZE];
    if (!Receive(hSocket, reply, sizeof(reply), nTimeoutMs)) return FailExchange(hSocket, REPLY_FAILED);
    // Only the status byte decides; the other seven bytes are read just to clear them from the
    // stream.
    if (reply[1] != SOCKS4_STATUS_GRANTED) {
        platform::CloseSocket(hSocket);
        // FailExchange is bypassed because it always reports: status 5b closes quietly, while 5c
        // is logged as error 92.
        if (reply[1] != SOCKS4_STATUS_REJECTED) ReportError("Proxy returned error %d", reply[1]);
        return false;
    }
    DebugLogPrintf("SOCKS4 connected %s\n", addrDest.FormatIpPort().c_str());
    return true;
}

// The name is sent to the proxy as text, so it is resolved there and not on this machine.
bool Socks5Connect(const std::string& strDest, int port, platform::SocketHandle& hSocket, int nTimeoutMs) {
    DebugLogPrintf("SOCKS5 connecting %s\n", strDest.c_str());
    // Must come before the request is built: the cast to one byte would turn a length of 256 into
    // 0.
    if (strDest.size() > SOCKS5_MAX_HOST_LENGTH) return FailExchange(hSocket, "Hostname too long");

    const std::vector<unsigned char> vchGreeting = {SOCKS5_VERSION_BYTE, 1, SOCKS5_METHOD_NO_AUTH};
    if (!Send(hSocket, vchGreeting, nTimeoutMs)) return FailExchange(hSocket, SEND_FAILED);
    unsigned char choice[2];
    if (!Receive(hSocket, choice, sizeof(choice), nTimeoutMs)) return FailExchange(hSocket, REPLY_FAILED);
    // Only one method was offered, so any other choice, including a refusal of all methods, ends
    // the exchange.
    if (choice[0] != SOCKS5_VERSION_BYTE || choice[1] != SOCKS5_METHOD_NO_AUTH)
        return FailExchange(hSocket, "Proxy failed to initialize");

    std::vector<unsigned char> vchRequest = {SOCKS5_VERSION_BYTE, SOCKS5_COMMAND_CONNECT, SOCKS5_RESERVED,
                                             SOCKS5_ADDRESS_DOMAIN, static_cast<unsigned char>(strDest.size())};
    vchRequest.insert(vchRequest.end(), strDest.begin(), strDest.end());
    // High byte first: port 443 becomes 1, then 187.
    vchRequest.push_back(static_cast<unsigned char>((port >> 8) & 0xff));
    vchRequest.push_back(static_cast<unsigned char>(port & 0xff));
    if (!Send(hSocket, vchRequest, nTimeoutMs)) return FailExchange(hSocket, SEND_FAILED);

    // Only the fixed part is read here, since the length of the rest depends on the address type
    // in its last byte.
    unsigned char head[SOCKS5_REPLY_HEAD_SIZE];
    if (!Receive(hSocket, head, sizeof(head), nTimeoutMs)) return FailExchange(hSocket, REPLY_FAILED);
    if (head[0] != SOCKS5_VERSION_BYTE) return FailExchange(hSocket, "Proxy failed to accept request");
    // Tested before the reserved byte and the address type, so a refusal is reported with its own
    // reason.
    if (head[1] != SOCKS5_REPLY_SUCCEEDED) return FailExchange(hSocket, Socks5ErrorText(head[1]));
    if (head[2] != SOCKS5_RESERVED) return FailExchange(hSocket, MALFORMED_REPLY);

    // The address the proxy bound for us is read and dropped: only the connection matters.
    unsigned char bound[256];
    size_t nBound = 0;
    switch (head[3]) {
    case SOCKS5_ADDRESS_IPV4:
        nBound = 4;
        break;
    case SOCKS5_ADDRESS_IPV6:
        nBound = 16;
        break;
    case SOCKS5_ADDRESS_DOMAIN:
        if (!Receive(hSocket, bound, 1, nTimeoutMs)) return FailExchange(hSocket, BOUND_ADDRESS_FAILED);
        // The length is taken out before the next read overwrites the buffer. Coming from one byte
        // it is at most 255, which fits in bound.
        nBound = bound[0];
        break;
    default:
        return FailExchange(hSocket, MALFORMED_REPLY);
    }
    if (!Receive(hSocket, bound, nBound, nTimeoutMs)) return FailExchange(hSocket, BOUND_ADDRESS_FAILED);
    // The two port bytes end the reply. With an IPv4 address it is 4 + 4 + 2 = 10 bytes in all;
    // with a nine-letter name, 4 + 1 + 9 + 2 = 16.
    if (!Receive(hSocket, bound, 2, nTimeoutMs)) return FailExchange(hSocket, BOUND_ADDRESS_FAILED);
    DebugLogPrintf("SOCKS5 connected %s\n", strDest.c_str());
    return true;
}

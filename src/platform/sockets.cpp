/*
 * Wraps the system's socket calls and keeps no state of its own between them. A transfer with a
 * time limit tries the system call first and turns to WaitForSocket only when the call would
 * block, spending what is left of a single deadline. An outgoing connection goes through
 * StartConnect, then, if the error is a pending one, WaitForSocket for writability and
 * GetPendingSocketError for the outcome. A listener has its options set before BindSocket,
 * followed by ListenOnSocket, PollSockets and AcceptConnection.
 */
#include "platform/sockets.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Flags of every transfer call: never wait inside the call (the waits are ours, with their time limit) and
// never raise SIGPIPE on a connection the other end has closed.
constexpr int TRANSFER_FLAGS = MSG_DONTWAIT | MSG_NOSIGNAL;

int64_t MillisecondsLeft(SteadyClock::time_point deadline) {
    // The cast drops fractions: 0.9 ms left counts as 0, so a wait may end up to a millisecond
    // early but does not overrun for the remainder.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? left : 0;
}

SteadyClock::time_point DeadlineAfter(int64_t nTimeoutMs) {
    // A negative time is no time at all; a huge one is capped far beyond any caller's need (a year).
    constexpr int64_t MAX_TIMEOUT_MS = 365LL * 24 * 3600 * 1000;
    if (nTimeoutMs < 0) nTimeoutMs = 0;
    // Without the cap, adding a value near the int64_t maximum to the clock's finer-grained count
    // would overflow and could put the deadline in the past.
    if (nTimeoutMs > MAX_TIMEOUT_MS) nTimeoutMs = MAX_TIMEOUT_MS;
    return SteadyClock::now() + std::chrono::milliseconds(nTimeoutMs);
}

bool WouldBlock(int nError) { return nError == EAGAIN || nError == EWOULDBLOCK; }

// One transfer of the bytes, as long as the deadline allows; fSend chooses the direction.
SocketTransfer TransferAll(SocketHandle hSocket, char* p, size_t nLen, int64_t nTimeoutMs, bool fSend) {
    // Fixed once for the whole transfer: with 1000 ms, a first wait of 700 ms leaves at most 300
    // ms for all later ones, however many pieces the data comes in.
    const SteadyClock::time_point deadline = DeadlineAfter(nTimeoutMs);
    size_t nDone = 0;
    while (nDone < nLen) {
        // Tried before any wait, so a time limit of 0 still moves whatever the socket can take or
        // give right now.
        const ssize_t n = fSend ? send(hSocket, p + nDone, nLen - nDone, TRANSFER_FLAGS)
                                : recv(hSocket, p + nDone, nLen - nDone, TRANSFER_FLAGS);
        if (n > 0) {
            nDone += static_cast<size_t>(n);
            continue;
        }
        // A receive of 0 bytes is the peer's orderly close. Bytes that came before it are already
        // in the buffer, but their count is not reported.
        if (n == 0 && !fSend) return SocketTransfer::CLOSED;
        // errno is set only when a call returns -1, so a send that returns 0 gets a code of its
        // own; it ends the transfer as FAILED instead of looping.
        const int nError = n == 0 ? EPIPE : errno;
        if (nError == EINTR) continue;
        if (!WouldBlock(nError)) return SocketTransfer::FAILED;
        int nWaitError = 0;
        // READY may also mean an error or hang-up; the next send or recv then brings it out. The
        // wait's own error code stays here, and the caller learns only FAILED.
        switch (WaitForSocket(hSocket, fSend, MillisecondsLeft(deadline), nWaitError)) {
        case SocketWait::READY:
            break;
        case SocketWait::TIMEOUT:
            return SocketTransfer::TIMEOUT;
        case SocketWait::FAILED:
            return SocketTransfer::FAILED;
        }
    }
    return SocketTransfer::DONE;
}

} // namespace

int LastSocketError() { return errno; }

std::string SocketErrorText(int nError) {
    char buf[256];
    // The GNU form returns a pointer that may or may not be buf.
    return std::string(strerror_r(nError, buf, sizeof(buf)));
}

SocketHandle OpenTcpSocket(int nFamily) { return socket(nFamily, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

bool SetSocketNoDelay(SocketHandle hSocket) {
    const int nOn = 1;
    return setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn)) == 0;
}

bool SetSocketBlocking(SocketHandle hSocket, bool fBlocking) {
    const int nFlags = fcntl(hSocket, F_GETFL, 0);
    if (nFlags == -1) return false;
    // F_SETFL replaces the whole set of status flags, so the others are read first and carried
    // over.
    const int nNewFlags = fBlocking ? (nFlags & ~O_NONBLOCK) : (nFlags | O_NONBLOCK);
    return nNewFlags == nFlags || fcntl(hSocket, F_SETFL, nNewFlags) != -1;
}

void CloseSocket(SocketHandle& hSocket) {
    if (hSocket != INVALID_SOCKET_HANDLE) {
        // Not retried on EINTR: on Linux the descriptor is released whatever close reports.
        close(hSocket);
        hSocket = INVALID_SOCKET_HANDLE;
    }
}

void ShutdownSocket(SocketHandle hSocket) {
    if (hSocket != INVALID_SOCKET_HANDLE) shutdown(hSocket, SHUT_RDWR);
}

bool StartConnect(SocketHandle hSocket, const sockaddr* pAddr, socklen_t nAddrLen, int& nError) {
    if (connect(hSocket, pAddr, nAddrLen) == 0) return true;
    nError = errno;
    return false;
}

bool IsConnectPendingError(int nError) { return nError == EINPROGRESS || WouldBlock(nError) || nError == EALREADY; }

bool IsAlreadyConnectedError(int nError) { return nError == EISCONN; }

bool GetPendingSocketError(SocketHandle hSocket, int& nPending, int& nError) {
    // Reading SO_ERROR also clears it: a second call gives 0 unless a new error has come, so the
    // first answer must be kept.
    int nValue = 0;
    socklen_t nLen = sizeof(nValue);
    if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &nValue, &nLen) != 0) {
        nError = errno;
        return false;
    }
    nPending = nValue;
    return true;
}

SocketWait WaitForSocket(SocketHandle hSocket, bool fWrite, int64_t nTimeoutMs, int& nError) {
    // poll rather than select: select cannot watch a descriptor numbered FD_SETSIZE or above, which a busy node
    // with many open files reaches.
    const SteadyClock::time_point deadline = DeadlineAfter(nTimeoutMs);
    while (true) {
        pollfd fd{};
        fd.fd = hSocket;
        fd.events = fWrite ? POLLOUT : POLLIN;
        // Worked out anew each round, so that a wait restarted after a signal gets only the time
        // that remains.
        const int64_t nLeft = MillisecondsLeft(deadline);
        // poll takes an int, at most about 24.8 days. A limit of 30 days (2592000000 ms) waits
        // 2147483647 ms first and the other 444516353 ms in a second round.
        const int nRet = poll(&fd, 1, static_cast<int>(nLeft > INT_MAX ? INT_MAX : nLeft));
        if (nRet > 0) {
            // poll counts a descriptor that is not open as one with an event, so it has to be told
            // apart from READY here.
            if (fd.revents & POLLNVAL) {
                nError = EBADF;
                return SocketWait::FAILED;
            }
            return SocketWait::READY;
        }
        if (nRet == 0) {
            if (MillisecondsLeft(deadline) > 0) continue; // the cap above cut the wait short
            return SocketWait::TIMEOUT;
        }
        if (errno == EINTR) continue;
        nError = errno;
        return SocketWait::FAILED;
    }
}

SocketTransfer SendAllWithin(SocketHandle hSocket, const void* pData, size_t nLen, int64_t nTimeoutMs) {
    // Dropping const is sound because with fSend true the buffer is only handed to send, which
    // does not write to it.
    return TransferAll(hSocket, const_cast<char*>(static_cast<const char*>(pData)), nLen, nTimeoutMs, true);
}

SocketTransfer ReceiveAllWithin(SocketHandle hSocket, void* pData, size_t nLen, int64_t nTimeoutMs) {
    return TransferAll(hSocket, static_cast<char*>(pData), nLen, nTimeoutMs, false);
}

ssize_t SendSomeBytes(SocketHandle hSocket, const void* pData, size_t nLen, int& nError) {
    const ssize_t n = send(hSocket, pData, nLen, TRANSFER_FLAGS);
    if (n < 0) nError = errno;
    return n;
}

bool IsTransientSocketError(int nError) {
    return nError == EINTR || WouldBlock(nError) || nError == EINPROGRESS || nError == EMSGSIZE;
}

SocketHandle AcceptConnection(SocketHandle hListen, sockaddr_storage& addr, socklen_t& nAddrLen, int& nError) {
    // The length goes both ways: the room in addr on entry, the size of the address on return.
    nAddrLen = sizeof(addr);
    const SocketHandle hSocket =
        accept4(hListen, reinterpret_cast<sockaddr*>(&addr), &nAddrLen, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (hSocket == INVALID_SOCKET_HANDLE) nError = errno;
    return hSocket;
}

ssize_t ReceiveSomeBytes(SocketHandle hSocket, void* pData, size_t nLen, int& nError) {
    const ssize_t n = recv(hSocket, pData, nLen, MSG_DONTWAIT);
    if (n < 0) nError = errno;
    return n;
}

bool IsWouldBlockError(int nError) { return WouldBlock(nError); }

int PollSockets(std::vector<pollfd>& vFds, int nTimeoutMs, int& nError) {
    // A negative nTimeoutMs makes poll wait without limit.
    const int nRet = poll(vFds.data(), static_cast<nfds_t>(vFds.size()), nTimeoutMs);
    if (nRet >= 0) return nRet;
    if (errno == EINTR) {
        // Whatever the signal interrupted reports nothing: the caller sees an empty wait.
        for (pollfd& fd : vFds)
            fd.revents = 0;
        return 0;
    }
    nError = errno;
    return -1;
}

bool BindSocket(SocketHandle hSocket, const sockaddr* pAddr, socklen_t nAddrLen, int& nError) {
    if (bind(hSocket, pAddr, nAddrLen) == 0) return true;
    nError = errno;
    return false;
}

bool ListenOnSocket(SocketHandle hSocket, int& nError) {
    if (listen(hSocket, SOMAXCONN) == 0) return true;
    nError = errno;
    return false;
}

bool SetIPv6Only(SocketHandle hSocket) {
    // Has to be set before the bind; Linux refuses the change on a bound socket.
    const int nOn = 1;
    return setsockopt(hSocket, IPPROTO_IPV6, IPV6_V6ONLY, &nOn, sizeof(nOn)) == 0;
}

bool SetReuseAddress(SocketHandle hSocket) {
    const int nOn = 1;
    return setsockopt(hSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn)) == 0;
}

bool IsAddressInUseError(int nError) { return nError == EADDRINUSE; }

bool LocalSocketAddress(SocketHandle hSocket, sockaddr_storage& addr, socklen_t& nAddrLen) {
    nAddrLen = sizeof(addr);
    return getsockname(hSocket, reinterpret_cast<sockaddr*>(&addr), &nAddrLen) == 0;
}

bool ResolveHostAddresses(const std::string& strHost, bool fNumericOnly, std::vector<sockaddr_storage>& vAddrs) {
    vAddrs.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With the type and protocol fixed, the resolver does not list the same address once for each
    // socket type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = fNumericOnly ? AI_NUMERICHOST : 0;
    addrinfo* pResults = nullptr;
    // No service is named, so setting the port in the results is left to the caller.
    if (getaddrinfo(strHost.c_str(), nullptr, &hints, &pResults) != 0) return false;
    for (const addrinfo* p = pResults; p != nullptr; p = p->ai_next) {
        // An address larger than sockaddr_storage would make the copy below run past addr.
        if (p->ai_addr == nullptr || p->ai_addrlen > sizeof(sockaddr_storage)) continue;
        // Zeroed because the copy may be shorter than the storage: an IPv4 address fills 16 of its
        // 128 bytes.
        sockaddr_storage addr{};
        std::memcpy(&addr, p->ai_addr, p->ai_addrlen);
        vAddrs.push_back(addr);
    }
    // The entries were copied by value, so vAddrs does not depend on the list freed here.
    freeaddrinfo(pResults);
    return true;
}

bool FormatNumericHost(const sockaddr* pAddr, socklen_t nAddrLen, std::string& strHost) {
    char buf[NUMERIC_HOST_BUFFER_SIZE];
    // Converted into a local buffer first, so strHost keeps its old text on failure.
    if (getnameinfo(pAddr, nAddrLen, buf, sizeof(buf), nullptr, 0, NI_NUMERICHOST) != 0) return false;
    strHost = buf;
    return true;
}

} // namespace platform

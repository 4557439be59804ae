// TCP sockets, waits with a time limit, the resolver and numeric address texts: the only place where the
// network code meets the system's socket calls.
//
// Every socket made here is close-on-exec, so a command the node runs (-walletnotify, -alertnotify) never
// inherits a peer connection. Sends never raise SIGPIPE: a peer that has gone away shows up as a failed send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <vector>

namespace platform {

using SocketHandle = int;
inline constexpr SocketHandle INVALID_SOCKET_HANDLE = -1;

// The calling thread's last socket error code (errno) and the C library's text for a code.
int LastSocketError();
std::string SocketErrorText(int nError);

// A TCP stream socket of the family (AF_INET, AF_INET6), close-on-exec, blocking. INVALID_SOCKET_HANDLE on
// failure, with the reason in LastSocketError().
SocketHandle OpenTcpSocket(int nFamily);
// Sets TCP_NODELAY, so that a message written whole leaves at once instead of waiting for the acknowledgement of
// the previous one; false when the system refuses (a socket that is not TCP).
bool SetSocketNoDelay(SocketHandle hSocket);
// Switches the socket between blocking and non-blocking mode; false when the system refuses.
[[nodiscard]] bool SetSocketBlocking(SocketHandle hSocket, bool fBlocking);
// Closes the socket (when it is open) and sets the handle to INVALID_SOCKET_HANDLE.
void CloseSocket(SocketHandle& hSocket);

// Ends both directions of a connection without giving up the descriptor: the other end sees the connection
// close, later sends fail and later receives report the end, while the number stays ours until CloseSocket. The
// result is ignored: a connection that the other end has already reset is past shutting down.
void ShutdownSocket(SocketHandle hSocket);

// Starts a connect. True when the socket is connected at once; otherwise false with the error code in nError.
[[nodiscard]] bool StartConnect(SocketHandle hSocket, const sockaddr* pAddr, socklen_t nAddrLen, int& nError);
// A connect error that means "still under way, wait for writability": in progress, would block, or a connect
// that is already pending (what the other platform reports as an invalid argument).
bool IsConnectPendingError(int nError);
// A connect error that means the socket is already connected.
bool IsAlreadyConnectedError(int nError);
// The pending error of the socket (SO_ERROR) in nPending; false, with nError, when it cannot be read.
[[nodiscard]] bool GetPendingSocketError(SocketHandle hSocket, int& nPending, int& nError);

enum class SocketWait {
    READY,   // the event came, or the socket has an error or hang-up to report
    TIMEOUT, // nothing within the time
    FAILED,  // the wait itself failed; nError says why
};
// Waits until the socket can be written (fWrite) or read, at most nTimeoutMs milliseconds (0: just look).
SocketWait WaitForSocket(SocketHandle hSocket, bool fWrite, int64_t nTimeoutMs, int& nError);

enum class SocketTransfer {
    DONE,    // every byte was sent or received
    TIMEOUT, // the time ran out first
    CLOSED,  // the other end closed before all bytes arrived (receiving only)
    FAILED,  // the system reported an error
};
// Sends or receives exactly nLen bytes, in as many system calls as it takes, waiting at most nTimeoutMs
// milliseconds in all. Works on blocking and non-blocking sockets alike and never blocks beyond the time.
SocketTransfer SendAllWithin(SocketHandle hSocket, const void* pData, size_t nLen, int64_t nTimeoutMs);
SocketTransfer ReceiveAllWithin(SocketHandle hSocket, void* pData, size_t nLen, int64_t nTimeoutMs);

// One send of at most nLen bytes that never waits: the count sent (0 when nothing could be), or -1 with the
// error code in nError.
ssize_t SendSomeBytes(SocketHandle hSocket, const void* pData, size_t nLen, int& nError);
// An error after which a peer connection is still sound: interrupted, would block, in progress, or a message
// that was too long for one call.
bool IsTransientSocketError(int nError);

// Takes the next pending connection of a listening socket as a non-blocking, close-on-exec socket, with the
// peer's address in addr (nAddrLen bytes). INVALID_SOCKET_HANDLE with the error code in nError when none is
// there or the system fails.
SocketHandle AcceptConnection(SocketHandle hListen, sockaddr_storage& addr, socklen_t& nAddrLen, int& nError);
// One receive of at most nLen bytes that never waits: the count (0 when the other end closed), or -1 with the
// error code in nError.
ssize_t ReceiveSomeBytes(SocketHandle hSocket, void* pData, size_t nLen, int& nError);
// Would-block: no connection is pending, no byte is there, or no room is left.
bool IsWouldBlockError(int nError);

// Waits at most nTimeoutMs milliseconds for an event on any of the descriptors (poll: no limit on their number
// or their values). The number of descriptors with events, 0 for none within the time, -1 with nError when the
// wait failed. A signal that interrupts the wait counts as the end of the time, not as a failure.
int PollSockets(std::vector<pollfd>& vFds, int nTimeoutMs, int& nError);

// Binding a listener. Each returns false with the error code in nError.
[[nodiscard]] bool BindSocket(SocketHandle hSocket, const sockaddr* pAddr, socklen_t nAddrLen, int& nError);
// Listens with the largest backlog the system allows.
[[nodiscard]] bool ListenOnSocket(SocketHandle hSocket, int& nError);
// Only IPv6 connections on an IPv6 socket, so that an IPv4 listener can take the same port.
[[nodiscard]] bool SetIPv6Only(SocketHandle hSocket);
// Lets a listener bind its port while connections of an earlier run still wait out their close on it (TIME_WAIT);
// it never lets two listening sockets share the port.
[[nodiscard]] bool SetReuseAddress(SocketHandle hSocket);
// The code of a bind to an address and port that another socket holds.
bool IsAddressInUseError(int nError);
// The address the socket is bound to; false when the system cannot say.
[[nodiscard]] bool LocalSocketAddress(SocketHandle hSocket, sockaddr_storage& addr, socklen_t& nAddrLen);

// The system resolver (getaddrinfo, stream sockets over TCP, any family): the socket addresses for the host
// text in the resolver's order. With fNumericOnly only literal address texts are accepted and no name is
// looked up. False when the resolver fails.
[[nodiscard]] bool ResolveHostAddresses(const std::string& strHost, bool fNumericOnly,
                                        std::vector<sockaddr_storage>& vAddrs);

// Longest host text the system's address-to-text conversion writes, terminator included.
inline constexpr size_t NUMERIC_HOST_BUFFER_SIZE = 1025;
// The numeric text of a socket address's host part (getnameinfo without name lookup); false when the system
// cannot convert it.
[[nodiscard]] bool FormatNumericHost(const sockaddr* pAddr, socklen_t nAddrLen, std::string& strHost);

} // namespace platform

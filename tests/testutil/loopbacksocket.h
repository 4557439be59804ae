// Sockets on the loopback address for tests that need a port of their own: one that listens without a thread,
// and one that refuses every connection for as long as it lives.
#pragma once

#include "net/netaddr.h"

#include <cstdint>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A TCP socket bound to the loopback address of the family (127.0.0.1 or ::1) on a port the system picks,
// listening unless nBacklog is negative; throws when the system refuses (no ::1 on the machine, say).
inline int BindLoopbackSocket(CService& service, int nBacklog, int nFamily = AF_INET) {
    const int fd = socket(nFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    sockaddr_in6 addr6{};
    sockaddr* pAddr;
    socklen_t nLen;
    if (nFamily == AF_INET6) {
        addr6.sin6_family = AF_INET6;
        addr6.sin6_addr = in6addr_loopback;
        pAddr = reinterpret_cast<sockaddr*>(&addr6);
        nLen = sizeof(addr6);
    } else {
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        pAddr = reinterpret_cast<sockaddr*>(&addr);
        nLen = sizeof(addr);
    }
    if (bind(fd, pAddr, nLen) != 0 || (nBacklog >= 0 && listen(fd, nBacklog) != 0) ||
        getsockname(fd, pAddr, &nLen) != 0) {
        close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    service = nFamily == AF_INET6 ? CService(addr6) : CService(addr);
    return fd;
}

// A listening socket on 127.0.0.1 without a thread: the system completes connections into its backlog until
// the backlog is full, and the test accepts them when it wants.
class CLoopbackListener {
public:
    explicit CLoopbackListener(int nBacklog = 8) : fd(BindLoopbackSocket(service, nBacklog)) {}
    ~CLoopbackListener() {
        if (fd >= 0) close(fd);
    }
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    const CService& Service() const { return service; }
    // The next connection of the backlog; the caller closes it.
    int Accept() { return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    // Declared first: the socket's constructor fills it in.
    CService service;
    int fd = -1;
};

// A port on the loopback address (127.0.0.1, or ::1 for AF_INET6) that refuses connections for as long as this
// lives: bound, never listening. A port that was bound and closed again is free for anyone, and a test running
// beside this one (another test binary, the other build's suite) may start listening there before the connection
// is tried; held, the port can be bound by no other socket, nor be the source port the system picks for a
// connection.
class CClosedPort {
public:
    explicit CClosedPort(int nFamily = AF_INET) : fd(BindLoopbackSocket(service, -1, nFamily)) {}
    ~CClosedPort() { close(fd); }
    CClosedPort(const CClosedPort&) = delete;
    CClosedPort& operator=(const CClosedPort&) = delete;

    const CService& Service() const { return service; }
    uint16_t Port() const { return service.Port(); }
    std::string Text() const { return service.FormatIpPort(); }

private:
    // Declared first: the socket's constructor fills it in.
    CService service;
    int fd = -1;
};

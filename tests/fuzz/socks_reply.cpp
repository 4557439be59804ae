// Hostile proxy replies through the SOCKS4 and SOCKS5 exchanges. The proxy is the far end of a socket pair
// that holds the reply bytes and then the end of the stream, so every exchange ends without waiting. The
// result must be what an independent reading of the reply says, and a failed exchange leaves no socket open.
//
// Input: selector byte (bit 0: SOCKS4 instead of SOCKS5; bit 1: a host name of 256 characters), then the
// bytes the proxy answers with.
#include "fuzzdatadir.h"

#include "net/socks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

// Never waited out: the stream ends after the reply.
const int TIMEOUT_MS = 10000;

bool Socks4ReplyGrants(const uint8_t* p, size_t n) { return n >= SOCKS4_REPLY_SIZE && p[1] == SOCKS4_STATUS_GRANTED; }

bool Socks5ReplyAccepts(const uint8_t* p, size_t n) {
    if (n < 2 || p[0] != SOCKS5_VERSION_BYTE || p[1] != SOCKS5_METHOD_NO_AUTH) return false;
    p += 2;
    n -= 2;
    if (n < SOCKS5_REPLY_HEAD_SIZE || p[0] != SOCKS5_VERSION_BYTE || p[1] != SOCKS5_REPLY_SUCCEEDED ||
        p[2] != SOCKS5_RESERVED)
        return false;
    size_t nBound;
    if (p[3] == SOCKS5_ADDRESS_IPV4)
        nBound = 4;
    else if (p[3] == SOCKS5_ADDRESS_IPV6)
        nBound = 16;
    else if (p[3] == SOCKS5_ADDRESS_DOMAIN)
        nBound = n > SOCKS5_REPLY_HEAD_SIZE ? 1 + p[4] : 1;
    else
        return false;
    return n >= SOCKS5_REPLY_HEAD_SIZE + nBound + 2;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The exchanges log every step: into a throw-away data directory.
    FuzzDataDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool fSocks4 = data[0] & 1;
    const bool fLongHost = data[0] & 2;
    const uint8_t* pReply = data + 1;
    size_t nReply = size - 1;

    int fd[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) return 0;
    // The pair's buffer holds at least this much; a longer reply is cut to it (the exchange never reads as far).
    const size_t MAX_REPLY = 4096;
    if (nReply > MAX_REPLY) nReply = MAX_REPLY;
    Check(write(fd[1], pReply, nReply) == static_cast<ssize_t>(nReply));
    shutdown(fd[1], SHUT_WR);

    platform::SocketHandle h = fd[0];
    bool fOk;
    if (fSocks4) {
        fOk = Socks4Connect(CService("1.2.3.4:9134"), h, TIMEOUT_MS);
        Check(fOk == Socks4ReplyGrants(pReply, nReply));
    } else {
        const std::string strHost = fLongHost ? std::string(256, 'h') : std::string("example.onion");
        fOk = Socks5Connect(strHost, 9134, h, TIMEOUT_MS);
        Check(fOk == (!fLongHost && Socks5ReplyAccepts(pReply, nReply)));
    }
    Check(fOk == (h != platform::INVALID_SOCKET_HANDLE));
    platform::CloseSocket(h);
    close(fd[1]);
    return 0;
}

/*
 * Exercises the socket layer on real kernel sockets: opening and closing, timed sends and
 * receives, waiting, error classes and address resolution. The transfer and waiting tests work on
 * a connected AF_UNIX pair held by CSocketPair, so they need neither a network nor a second
 * thread: what one end sends waits in the kernel until the other end reads it. The tests share no
 * state, but within a test the order counts, because later steps rely on the bytes or the closed
 * end that earlier ones left behind.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Limit for calls that are expected to finish: only a hang uses it up, so a slow machine does not
// fail the test and a passing run does not wait for it.
const int64_t ANSWERING_TIMEOUT_MS = 10000;
// Limit for calls that must run out of time; it is really waited for, so it adds to the length of
// every run.
const int64_t SHORT_TIMEOUT_MS = 20;

// Two connected stream sockets; both closed when it goes.
struct CSocketPair {
    int fd[2] = {-1, -1};
    // The ASSERT_ macros return from the function and cannot stand in a constructor, so a failure
    // here is recorded and the test goes on.
    CSocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~CSocketPair() {
        // CloseSocket sets the handle it is given to the invalid value, so a test may close one
        // end itself and this loop will not hit a descriptor number that was reused meanwhile.
        for (int& h : fd)
            platform::CloseSocket(h);
    }
};

TEST(Sockets, OpenTcpSocketIsCloseOnExecAndBlocking) {
    for (int nFamily : {AF_INET, AF_INET6}) {
        platform::SocketHandle h = platform::OpenTcpSocket(nFamily);
        if (h == platform::INVALID_SOCKET_HANDLE && nFamily == AF_INET6) continue; // no IPv6 on this machine
        ASSERT_NE(h, platform::INVALID_SOCKET_HANDLE) << platform::SocketErrorText(platform::LastSocketError());
        EXPECT_NE(fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(fcntl(h, F_GETFL) & O_NONBLOCK, 0);
        // The flag is read back from the kernel after each switch, so the change is seen on the
        // descriptor and not only in the return value.
        ASSERT_TRUE(platform::SetSocketBlocking(h, false));
        EXPECT_NE(fcntl(h, F_GETFL) & O_NONBLOCK, 0);
        ASSERT_TRUE(platform::SetSocketBlocking(h, true));
        EXPECT_EQ(fcntl(h, F_GETFL) & O_NONBLOCK, 0);
        platform::CloseSocket(h);
        EXPECT_EQ(h, platform::INVALID_SOCKET_HANDLE);
        platform::CloseSocket(h); // closing twice is harmless
    }
    EXPECT_EQ(platform::OpenTcpSocket(AF_UNIX), platform::INVALID_SOCKET_HANDLE);
}

TEST(Sockets, TransfersWithinTheTime) {
    CSocketPair pair;
    // Six bytes go in and four come out, which leaves "ef" for the read that times out below.
    ASSERT_EQ(platform::SendAllWithin(pair.fd[0], "abcdef", 6, ANSWERING_TIMEOUT_MS), platform::SocketTransfer::DONE);
    char buf[6];
    ASSERT_EQ(platform::ReceiveAllWithin(pair.fd[1], buf, 4, ANSWERING_TIMEOUT_MS), platform::SocketTransfer::DONE);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Two bytes wait; four are asked for: the time runs out, on a blocking socket as on a non-blocking one.
    EXPECT_EQ(platform::ReceiveAllWithin(pair.fd[1], buf, 4, SHORT_TIMEOUT_MS), platform::SocketTransfer::TIMEOUT);
    ASSERT_TRUE(platform::SetSocketBlocking(pair.fd[1], false));
    // The read that timed out has already taken "ef" off the socket and does not put it back, so
    // nothing waits here and a limit of 0 gives TIMEOUT. A request for 0 bytes is DONE even with
    // no time.
    EXPECT_EQ(platform::ReceiveAllWithin(pair.fd[1], buf, 1, 0), platform::SocketTransfer::TIMEOUT);
    EXPECT_EQ(platform::ReceiveAllWithin(pair.fd[1], buf, 0, 0), platform::SocketTransfer::DONE);
    // The other end closes: the rest is CLOSED, not a timeout.
    platform::CloseSocket(pair.fd[0]);
    EXPECT_EQ(platform::ReceiveAllWithin(pair.fd[1], buf, 1, ANSWERING_TIMEOUT_MS), platform::SocketTransfer::CLOSED);
}

TEST(Sockets, SendToAClosedPeerFailsWithoutSigpipe) {
    CSocketPair pair;
    platform::CloseSocket(pair.fd[1]);
    // With SIGPIPE at its default action the process would end here.
    struct sigaction old {};
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // The action of SIGPIPE belongs to the whole process, so the old one is saved here and put
    // back below for the tests that follow.
    ASSERT_EQ(sigaction(SIGPIPE, &dfl, &old), 0);
    EXPECT_EQ(platform::SendAllWithin(pair.fd[0], "x", 1, ANSWERING_TIMEOUT_MS), platform::SocketTransfer::FAILED);
    sigaction(SIGPIPE, &old, nullptr);
}

TEST(Sockets, SendThatCannotDrainTimesOut) {
    CSocketPair pair;
    // Nobody reads: the send fills the buffers and then waits no longer than its time.
    std::vector<char> vBig(16 * 1024 * 1024, 'z');
    EXPECT_EQ(platform::SendAllWithin(pair.fd[0], vBig.data(), vBig.size(), SHORT_TIMEOUT_MS),
              platform::SocketTransfer::TIMEOUT);
}

TEST(Sockets, WaitForSocket) {
    CSocketPair pair;
    int nError = 0;
    // The second argument picks the direction: false waits until there is something to read, true
    // until there is room to write. An idle connected socket is therefore a TIMEOUT for the first
    // and READY for the second.
    EXPECT_EQ(platform::WaitForSocket(pair.fd[1], false, SHORT_TIMEOUT_MS, nError), platform::SocketWait::TIMEOUT);
    EXPECT_EQ(platform::WaitForSocket(pair.fd[1], true, ANSWERING_TIMEOUT_MS, nError), platform::SocketWait::READY);
    ASSERT_EQ(write(pair.fd[0], "x", 1), 1);
    EXPECT_EQ(platform::WaitForSocket(pair.fd[1], false, ANSWERING_TIMEOUT_MS, nError), platform::SocketWait::READY);
    // A number that was open a moment ago and is closed now: nothing opens a descriptor in
    // between, so the wait meets EBADF.
    const int fdClosed = dup(pair.fd[1]);
    close(fdClosed);
    EXPECT_EQ(platform::WaitForSocket(fdClosed, false, ANSWERING_TIMEOUT_MS, nError), platform::SocketWait::FAILED);
    EXPECT_EQ(nError, EBADF);
}

TEST(Sockets, ConnectErrorClasses) {
    EXPECT_TRUE(platform::IsConnectPendingError(EINPROGRESS));
    EXPECT_TRUE(platform::IsConnectPendingError(EWOULDBLOCK));
    EXPECT_TRUE(platform::IsConnectPendingError(EALREADY));
    EXPECT_FALSE(platform::IsConnectPendingError(ECONNREFUSED));
    EXPECT_FALSE(platform::IsConnectPendingError(EINVAL));
    EXPECT_TRUE(platform::IsAlreadyConnectedError(EISCONN));
    EXPECT_FALSE(platform::IsAlreadyConnectedError(EINPROGRESS));
    EXPECT_EQ(platform::SocketErrorText(ECONNREFUSED), "Connection refused");
}

TEST(Sockets, ResolverAndNumericText) {
    std::vector<sockaddr_storage> vAddrs;
    ASSERT_TRUE(platform::ResolveHostAddresses("127.0.0.1", true, vAddrs));
    ASSERT_EQ(vAddrs.size(), 1u);
    EXPECT_EQ(vAddrs[0].ss_family, AF_INET);
    std::string strHost;
    ASSERT_TRUE(
        platform::FormatNumericHost(reinterpret_cast<const sockaddr*>(&vAddrs[0]), sizeof(sockaddr_in), strHost));
    EXPECT_EQ(strHost, "127.0.0.1");

    ASSERT_TRUE(platform::ResolveHostAddresses("2001:DB8:0:0::1", true, vAddrs));
    // The vector still held the IPv4 address before this call; a size of 1 shows that the result
    // replaces the old content.
    ASSERT_EQ(vAddrs.size(), 1u);
    EXPECT_EQ(vAddrs[0].ss_family, AF_INET6);
    ASSERT_TRUE(
        platform::FormatNumericHost(reinterpret_cast<const sockaddr*>(&vAddrs[0]), sizeof(sockaddr_in6), strHost));
    // The text is the canonical form, in lower case with the run of zeros shortened, not the
    // spelling that was passed in.
    EXPECT_EQ(strHost, "2001:db8::1");

    // Numeric only: no name is looked up.
    EXPECT_FALSE(platform::ResolveHostAddresses("localhost", true, vAddrs));
    // A failed call leaves no address of the call before it.
    EXPECT_TRUE(vAddrs.empty());
    EXPECT_FALSE(platform::ResolveHostAddresses("", true, vAddrs));
    ASSERT_TRUE(platform::ResolveHostAddresses("localhost", false, vAddrs));
    // The count is left open, since localhost may stand for an IPv4 address, an IPv6 address or
    // both.
    EXPECT_FALSE(vAddrs.empty());
}

} // namespace

// Peers over a local socket pair, the frames they exchange, and a fixture that pins the clock and gives every
// test fresh options.
#pragma once

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "net/node.h"
#include "testutil/tempdatadir.h"
#include "util/time.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

inline constexpr int64_t PEER_TEST_TIME = 1700000000;

// Holds a lock of a peer on a thread of its own until Release (or the end), as the message handler holds the
// receive lock while it processes and the socket loop the send lock while it writes.
class CLockHolder {
public:
    explicit CLockHolder(CRecursiveMutex& csIn)
        : thread([this, &csIn] {
              LOCK(csIn);
              std::unique_lock<std::mutex> lock(cs);
              fHeld = true;
              cv.notify_all();
              cv.wait(lock, [this] { return fRelease; });
          }) {
        std::unique_lock<std::mutex> lock(cs);
        cv.wait(lock, [this] { return fHeld; });
    }
    ~CLockHolder() { Release(); }
    CLockHolder(const CLockHolder&) = delete;
    CLockHolder& operator=(const CLockHolder&) = delete;
    void Release() {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(cs);
            fRelease = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex cs;
    std::condition_variable cv;
    bool fHeld = false;
    bool fRelease = false;
    std::thread thread;
};

// A connected pair of local stream sockets: the local end goes to a peer (which closes it), the remote end
// stands for the other node and is closed here.
class CSocketPair {
public:
    CSocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
        hLocal = fds[0];
        hRemote = fds[1];
        // Peer sockets never block; the test end neither, so that an empty read shows as EAGAIN.
        if (!platform::SetSocketBlocking(hLocal, false) || !platform::SetSocketBlocking(hRemote, false))
            throw std::runtime_error("non-blocking socketpair");
    }
    ~CSocketPair() {
        if (hRemote >= 0) close(hRemote);
    }
    CSocketPair(const CSocketPair&) = delete;
    CSocketPair& operator=(const CSocketPair&) = delete;

    // Whatever the remote end can read now.
    std::string ReadAvailable() const {
        std::string strAll;
        char buf[65536];
        while (true) {
            const ssize_t n = recv(hRemote, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0) break;
            strAll.append(buf, static_cast<size_t>(n));
        }
        return strAll;
    }
    // The remote end sees the connection closed: a read returns 0.
    bool RemoteSeesEnd() const {
        char c;
        return recv(hRemote, &c, 1, MSG_DONTWAIT) == 0;
    }
    void CloseRemote() {
        close(hRemote);
        hRemote = -1;
    }
    void ShrinkBuffers(int nBytes) const {
        setsockopt(hLocal, SOL_SOCKET, SO_SNDBUF, &nBytes, sizeof(nBytes));
        setsockopt(hRemote, SOL_SOCKET, SO_RCVBUF, &nBytes, sizeof(nBytes));
    }

    int hLocal;
    int hRemote;
};

inline bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A routable address of the documentation range, and one per port.
inline CPeerAddress RoutablePeerAddress(unsigned short nPort = 9134) {
    return CPeerAddress(CService("198.51.100.7", nPort));
}

// header || payload, the checksum computed unless given.
inline std::string MessageFrame(const char* pszCommand, const std::string& strPayload,
                                const uint32_t* pnChecksum = nullptr) {
    CMessageHeader hdr(pszCommand, static_cast<unsigned int>(strPayload.size()));
    hdr.nChecksum = pnChecksum != nullptr ? *pnChecksum : MessageChecksum(strPayload.data(), strPayload.size());
    CDataStream s(STREAM_NETWORK, INIT_PROTO_VERSION);
    s << hdr;
    return s.UnreadBytes() + strPayload;
}

// A header alone, announcing nSize payload bytes.
inline std::string HeaderAnnouncing(uint32_t nSize) {
    CMessageHeader hdr("big", nSize);
    CDataStream s(STREAM_NETWORK, INIT_PROTO_VERSION);
    s << hdr;
    return s.UnreadBytes();
}

inline std::string PayloadOf(const CReceivedNetMessage& msg) { return std::string(msg.vRecv.begin(), msg.vRecv.end()); }

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SelectChainParameters(false);
        SetMockTime(PEER_TEST_TIME);
    }
    void TearDown() override { SetMockTime(0); }

    // Feeds bytes as the socket loop does, under the peer's receive lock.
    static bool Feed(CNetNode& node, const std::string& strBytes) {
        LOCK(node.cs_vRecvMsg);
        return node.AcceptReceivedBytes(strBytes.data(), static_cast<int>(strBytes.size()));
    }

    CTempDataDir dataDir;
};

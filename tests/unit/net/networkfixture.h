// A network started for real on 127.0.0.1 in the test process, with the clock pinned, no discovery, no staking
// and a message handler that speaks just enough of the protocol for a handshake and pings. Waits are bounded
// and ride on the loops' pass notifications; nothing sleeps.
#pragma once

#include "net/localaddr.h"
#include "net/messageloop.h"
#include "net/netthreads.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "net/resolve.h"
#include "net/socketloop.h"
#include "peerfixture.h"
#include "util/options.h"
#include "util/shutdown.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

inline constexpr int64_t NETWORK_WAIT_MS = 10000;

// version: answered with our version (inbound peers) and "verack"; verack: a ping; ping: a pong with its nonce;
// pong: counted. Every message counts as received.
class CTestMessageHandler : public CNetMessageHandler {
public:
    bool ProcessMessages(CNetNode* pnode) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg) {
        while (!pnode->vRecvMsg.empty() && pnode->vRecvMsg.front().IsComplete()) {
            CReceivedNetMessage msg = std::move(pnode->vRecvMsg.front());
            pnode->vRecvMsg.pop_front();
            const std::string strCommand = msg.hdr.CommandName();
            nMessages++;
            if (strCommand == "version") {
                if (pnode->fInbound) pnode->SendVersionMessage();
                pnode->QueueMessage("verack");
                pnode->nVersion = NODE_PROTOCOL_VERSION;
                pnode->fSuccessfullyConnected = true;
            } else if (strCommand == "verack") {
                nVeracks++;
                pnode->QueueMessage("ping", uint64_t{0x1122334455667788});
            } else if (strCommand == "ping") {
                uint64_t nNonce = 0;
                msg.vRecv >> nNonce;
                nPings++;
                pnode->QueueMessage("pong", nNonce);
            } else if (strCommand == "pong") {
                nPongs++;
            }
        }
        return true;
    }
    void SendPeerMessages(CNetNode* pnode, bool fTrickle) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vSend) {
        (void)pnode;
        nSendPasses++;
        if (fTrickle) nTricklePasses++;
    }
    void MessagesArrived(CNetNode* pnode) override EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_vRecvMsg) {
        for (CReceivedNetMessage& msg : pnode->vRecvMsg) {
            if (!msg.IsComplete() || msg.fArrivalSeen) continue;
            msg.fArrivalSeen = true;
            nArrived++;
        }
    }

    std::atomic<int> nMessages{0};
    std::atomic<int> nVeracks{0};
    std::atomic<int> nPings{0};
    std::atomic<int> nPongs{0};
    std::atomic<int> nSendPasses{0};
    std::atomic<int> nTricklePasses{0};
    std::atomic<int> nArrived{0}; // complete messages the socket loop showed as they arrived
};

// A blocking client socket connected to 127.0.0.1:nPort, or -1.
inline int ConnectClient(unsigned short nPort) {
    const int h = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(nPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(h, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(h);
        return -1;
    }
    return h;
}

// The port a socket is bound to.
inline unsigned short BoundPort(int h) {
    sockaddr_storage addr{};
    socklen_t nLen = sizeof(addr);
    if (!platform::LocalSocketAddress(h, addr, nLen)) return 0;
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// The other end sees the connection end (or reset) within the time, after whatever bytes were still on the way.
inline bool ClientSeesEnd(int h, int nTimeoutMs = NETWORK_WAIT_MS) {
    while (true) {
        int nError = 0;
        if (platform::WaitForSocket(h, false, nTimeoutMs, nError) != platform::SocketWait::READY) return false;
        char buf[4096];
        const ssize_t n = recv(h, buf, sizeof(buf), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
    }
}

inline int CountPeers(bool fInbound) {
    LOCK(cs_vNodes);
    int n = 0;
    for (const CNetNode* pnode : vNodes)
        if (pnode->fInbound == fInbound) n++;
    return n;
}

// Binds 127.0.0.1 on a free port; returns the port (0 on failure).
inline unsigned short ListenOnLoopback() {
    std::string strError;
    EXPECT_TRUE(BindListener(CService("127.0.0.1", 0), strError)) << strError;
    return vhListenSocket.empty() ? 0 : BoundPort(vhListenSocket.back());
}

// A network of this process alone: no own addresses to look for, no name lookups, no DNS seeds, no staking.
inline void UseLoopbackOnlySettings() {
    ResetLocalAddresses();
    fDiscover = false;
    fNoListen = false;
    fNameLookup = false;
    mapOptions["-dnsseed"] = "0";
    mapOptions["-staking"] = "0";
}

class NetworkTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        UseLoopbackOnlySettings();
        pPrevHandler = SetNetMessageHandler(&handler);
    }
    void TearDown() override {
        Stop();
        SetNetMessageHandler(pPrevHandler);
        ResetLocalAddresses();
        fDiscover = true;
        PeerTest::TearDown();
    }

    static unsigned short Listen() { return ListenOnLoopback(); }
    void Start() {
        StartNetwork(nullptr);
        fStarted = true;
    }
    // Stops the network, waits for every thread to finish its entry and forgets the network.
    void Stop() {
        if (!fStarted) return;
        fStarted = false;
        EXPECT_TRUE(StopNode());
        EXPECT_TRUE(WaitForNetLoops([] { return NetThreadsAlive() == 0; }, NETWORK_WAIT_MS));
        for (int i = 0; i < THREAD_MAX; i++)
            EXPECT_EQ(nThreadsRunning[i], 0) << "slot " << i;
        ResetStoppedNetwork();
    }
    static bool WaitFor(const std::function<bool()>& pred) { return WaitForNetLoops(pred, NETWORK_WAIT_MS); }

    CTestMessageHandler handler;
    CNetMessageHandler* pPrevHandler = nullptr;
    bool fStarted = false;
};

#include "rpc/rpcnet.h"

#include "net/node.h"
#include "net/peerlist.h"
#include "rpcrun.h"
#include "util/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class RpcNetTest : public ::testing::Test {
protected:
    std::vector<std::unique_ptr<CNetNode>> vPeers;

    CNetNode& AddPeer(const std::string& strName, const CService& service = CService("198.51.100.7", 9134)) {
        vPeers.push_back(std::make_unique<CNetNode>(platform::INVALID_SOCKET_HANDLE, CPeerAddress(service), strName));
        LOCK(cs_vNodes);
        vNodes.push_back(vPeers.back().get());
        return *vPeers.back();
    }
    void TearDown() override {
        LOCK(cs_vNodes);
        for (const auto& peer : vPeers)
            vNodes.erase(std::find(vNodes.begin(), vNodes.end(), peer.get()));
    }
};

TEST_F(RpcNetTest, EmptyPeerListAndUsage) {
    EXPECT_EQ(RunRpc("getconnectioncount"), "0");
    EXPECT_EQ(RunRpc("getnodes"), "\"\"");
    EXPECT_EQ(RunRpc("getpeerinfo"), "[]");
    for (const char* pszCommand : {"getconnectioncount", "getnodes", "getpeerinfo"})
        EXPECT_EQ(RunRpc(pszCommand, {1}), RpcUsage(pszCommand)) << pszCommand;
}

TEST_F(RpcNetTest, NodesListsOnlyPeersOnTheDefaultPort) {
    AddPeer("203.0.113.5:9134");
    AddPeer("203.0.113.5:19134");
    AddPeer("[2001:db8::1]:9134");
    AddPeer("[2001:db8::9134]:8333");
    AddPeer("seed.example:9134");
    AddPeer("9134");
    EXPECT_EQ(RunRpc("getconnectioncount"), "6");
    EXPECT_EQ(RunRpc("getnodes"), "\"addnode=203.0.113.5\\naddnode=[2001:db8::1]\\naddnode=seed.example\\n\"");
}

TEST_F(RpcNetTest, PeerInfoMembersInOrder) {
    CNetNode& peer = AddPeer("203.0.113.5:9134");
    peer.nServices = 1;
    peer.nLastSend = 1700000001;
    peer.nLastRecv = 1700000002;
    peer.nTimeConnected = 1700000000;
    peer.nVersion = 60013;
    peer.strSubVer = "/Tovalint:2.1/";
    peer.nStartHeight = 42;
    peer.nMisbehavior = 7;
    CNetNode& inbound = AddPeer("", CService("192.0.2.1", 4000));
    inbound.fInbound = true;
    inbound.nServices = 0x1234567890ULL;
    EXPECT_EQ(RunRpc("getpeerinfo"),
              "[{\"addr\":\"203.0.113.5:9134\",\"services\":\"00000001\",\"lastsend\":1700000001,\"lastrecv\":"
              "1700000002,\"conntime\":1700000000,\"version\":60013,\"subver\":\"/Tovalint:2.1/\",\"inbound\":false,"
              "\"startingheight\":42,\"banscore\":7},"
              "{\"addr\":\"192.0.2.1:4000\",\"services\":\"1234567890\",\"lastsend\":0,\"lastrecv\":0,\"conntime\":" +
                  std::to_string(inbound.nTimeConnected) +
                  ",\"version\":0,\"subver\":\"\",\"inbound\":true,\"startingheight\":-1,\"banscore\":0}]");
}

} // namespace

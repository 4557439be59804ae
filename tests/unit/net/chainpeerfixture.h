// A node with a loaded test-network chain and scripted peers: each peer is a CNetNode without a socket, listed
// in vNodes as the network would list it, whose received messages are fed in as framed bytes and whose queued
// messages are read back as (command, payload) pairs.
#pragma once

#include "chain/chainstate.h"
#include "chain/mempool.h"
#include "net/chainmessages.h"
#include "net/chainsend.h"
#include "net/inventory.h"
#include "net/peerlist.h"
#include "net/versionmessage.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "testutil/startednode.h"
#include "util/options.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Items compared in the tests' expectations.
inline bool operator==(const CInv& a, const CInv& b) { return a.type == b.type && a.hash == b.hash; }

struct CSentMessage {
    std::string strCommand;
    std::string strPayload;
};

// The payload of the values as a network stream of the version writes them.
template <typename... T> std::string Payload(int nVersion, const T&... values) {
    CDataStream s(STREAM_NETWORK, nVersion);
    (s << ... << values);
    return s.UnreadBytes();
}

// A "version" payload: the groups after addr_me only as far as asked for (0: none, 1: addr_from and nonce,
// 2: and the sub-version, 3: and the start height).
inline std::string VersionPayload(int32_t nVersion, int nGroups = 3, uint64_t nNonce = 7, int32_t nStartHeight = 0,
                                  const std::string& strSubVer = "/peer:1.0/", uint64_t nServices = NODE_NETWORK) {
    CDataStream s(STREAM_NETWORK, INIT_PROTO_VERSION);
    s << nVersion << nServices << static_cast<int64_t>(GetUnixTime()) << CPeerAddress(CService("203.0.113.9", 9134));
    if (nGroups >= 1) s << CPeerAddress(CService("198.51.100.7", 9134)) << nNonce;
    if (nGroups >= 2) s << strSubVer;
    if (nGroups >= 3) s << nStartHeight;
    return s.UnreadBytes();
}

class ChainPeerTest : public StartedNodeTest {
protected:
    std::vector<std::unique_ptr<CNetNode>> vPeers;

    void SetUp() override {
        StartedNodeTest::SetUp();
        ASSERT_TRUE(Start());
        ResetChainMessageState();
        ResetChainSendState();
        ResetPeerStartHeights();
        mapOptions["-synctime"] = "0";
    }
    void TearDown() override {
        {
            LOCK(cs_vNodes);
            vNodes.clear();
        }
        vPeers.clear();
        mapOptions.erase("-synctime");
        mapOptions.erase("-maxsendbuffer");
        ResetChainMessageState();
        ResetChainSendState();
        ResetPeerStartHeights();
        ResetRequestSchedule();
        {
            LOCK(cs_main);
            txMemPool.clear();
            mapOrphanTxs.clear();
            mapOrphanTxsBySpentTx.clear();
            LOCK(cs_mapRelay);
            mapRelay.clear();
            vRelayExpiration.clear();
        }
        StartedNodeTest::TearDown();
    }

    static void ResetPeerStartHeights() {
        LOCK(cs_main);
        peerStartHeights = CRollingMedian<int32_t>(PEER_START_HEIGHT_SAMPLES, 0);
    }

    // A peer without a socket, listed in vNodes; inbound unless told otherwise.
    CNetNode* NewPeer(bool fInbound = true, const CPeerAddress& addr = RoutablePeerAddress()) {
        vPeers.push_back(std::make_unique<CNetNode>(platform::INVALID_SOCKET_HANDLE, addr, "", fInbound));
        CNetNode* pnode = vPeers.back().get();
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
        return pnode;
    }

    // Feeds the bytes as the socket loop would, then runs the message processing as the message loop does.
    static bool ReceiveBytes(CNetNode* pnode, const std::string& strBytes) {
        LOCK(pnode->cs_vRecvMsg);
        EXPECT_TRUE(pnode->AcceptReceivedBytes(strBytes.data(), static_cast<int>(strBytes.size())));
        return ProcessMessages(pnode);
    }
    static bool Receive(CNetNode* pnode, const char* pszCommand, const std::string& strPayload = "") {
        return ReceiveBytes(pnode, MessageFrame(pszCommand, strPayload));
    }
    static size_t QueuedReceived(CNetNode* pnode) {
        LOCK(pnode->cs_vRecvMsg);
        return pnode->vRecvMsg.size();
    }

    // Takes every queued message of the peer, oldest first, as the socket loop would send them.
    static std::vector<CSentMessage> TakeSent(CNetNode* pnode) {
        std::vector<CSentMessage> vSent;
        LOCK(pnode->cs_vSend);
        for (const CDataStream& ss : pnode->vSendQueue) {
            std::string strBytes = ss.UnreadBytes();
            CDataStream sHeader(STREAM_NETWORK, INIT_PROTO_VERSION);
            sHeader.write(strBytes.data(), MESSAGE_HEADER_SIZE);
            CMessageHeader hdr;
            sHeader >> hdr;
            vSent.push_back({hdr.CommandName(), strBytes.substr(MESSAGE_HEADER_SIZE)});
        }
        pnode->vSendQueue.clear();
        pnode->nSendSize = 0;
        pnode->nSendOffset = 0;
        return vSent;
    }
    static std::vector<std::string> SentCommands(CNetNode* pnode) {
        std::vector<std::string> v;
        for (const CSentMessage& msg : TakeSent(pnode))
            v.push_back(msg.strCommand);
        return v;
    }

    // The handshake of an inbound peer; its replies are taken.
    static void Handshake(CNetNode* pnode, int32_t nVersion = NODE_PROTOCOL_VERSION, int32_t nStartHeight = 0) {
        ASSERT_TRUE(Receive(pnode, "version", VersionPayload(nVersion, 3, 7, nStartHeight)));
        ASSERT_TRUE(Receive(pnode, "verack"));
        ASSERT_TRUE(pnode->fSuccessfullyConnected);
        TakeSent(pnode);
    }

    // A list read from a payload.
    template <typename T>
    static std::vector<T> ReadList(const std::string& strPayload, int nVersion = NODE_PROTOCOL_VERSION) {
        CDataStream s(STREAM_NETWORK, nVersion);
        s.write(strPayload.data(), strPayload.size());
        std::vector<T> v;
        s >> v;
        return v;
    }
    // The hash of the block a "block" message carries.
    static uint256 SentBlockHash(const CSentMessage& msg) {
        CDataStream s(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        s.write(msg.strPayload.data(), msg.strPayload.size());
        CBlock block;
        s >> block;
        return block.GetHash();
    }
};

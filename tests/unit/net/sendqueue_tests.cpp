#include "net/sendqueue.h"

#include "chain/block.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "testutil/seededdraws.h"
#include "util/options.h"
#include "util/random.h"
#include "util/strencodings.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using SendQueueTest = PeerTest;

// The main network's magic.
const char MAGIC_HEX[] = "f2f4f9fb";

// Header fields and payload of one frame.
struct CFrame {
    std::string strCommand;
    uint32_t nSize = 0;
    uint32_t nChecksum = 0;
    std::string strPayload;
};

// Splits the bytes into frames; every frame must be whole.
std::vector<CFrame> SplitFrames(const std::string& strBytes) {
    std::vector<CFrame> vFrames;
    CDataStream s(strBytes, STREAM_NETWORK, INIT_PROTO_VERSION);
    while (!s.empty()) {
        CMessageHeader hdr;
        s >> hdr;
        CFrame frame;
        frame.strCommand = hdr.CommandName();
        frame.nSize = hdr.nMessageSize;
        frame.nChecksum = hdr.nChecksum;
        frame.strPayload.resize(hdr.nMessageSize);
        s.read(frame.strPayload.data(), frame.strPayload.size());
        vFrames.push_back(frame);
    }
    return vFrames;
}

void ExpectQueueInvariants(CNetNode& node) {
    LOCK(node.cs_vSend);
    size_t nSum = 0;
    for (const CDataStream& buf : node.vSendQueue)
        nSum += buf.size();
    EXPECT_EQ(node.nSendSize, nSum);
    if (node.vSendQueue.empty())
        EXPECT_EQ(node.nSendOffset, 0u);
    else
        EXPECT_LT(node.nSendOffset, node.vSendQueue.front().size());
    EXPECT_TRUE(node.ssSend.empty());
}

TEST_F(SendQueueTest, EmptyPayloadFrameBytes) {
    CSocketPair sockets;
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    node.QueueMessage("verack");
    EXPECT_EQ(ToHexString(sockets.ReadAvailable()), std::string(MAGIC_HEX) + "76657261636b000000000000"
                                                                             "00000000"
                                                                             "5df6e0e2");
}

TEST_F(SendQueueTest, PayloadShapes) {
    CBlock block;
    block.nVersion = 7;
    block.nTime = 1234;
    CDataStream raw(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    raw.write("\x01\x02\x03", 3);
    CDataStream blocks(STREAM_NETWORK, INIT_PROTO_VERSION);
    blocks << std::vector<CBlock>{block};
    const CPeerAddress addr(CService("198.51.100.7", 9134));
    const std::string strAddrHex = "0100000000000000"                 // services
                                   "00000000000000000000ffffc6336407" // address
                                   "23ae";                            // port, big-endian

    struct Case {
        const char* pszName;
        int nStreamVersion;
        std::function<void(CNetNode&)> queue;
        std::string strPayloadHex;
    };
    const std::vector<Case> cases = {
        {"none", INIT_PROTO_VERSION, [](CNetNode& n) { n.QueueMessage("getaddr"); }, ""},
        {"raw stream", INIT_PROTO_VERSION, [&](CNetNode& n) { n.QueueMessage("tx", raw); }, "010203"},
        {"inventory", INIT_PROTO_VERSION,
         [](CNetNode& n) { n.QueueMessage("inv", std::vector<CInv>{CInv(MSG_BLOCK, uint256(0xabcd))}); },
         "01"
         "02000000"
         "cdab" +
             std::string(60, '0')},
        {"blocks", INIT_PROTO_VERSION, [&](CNetNode& n) { n.QueueMessage("headers", std::vector<CBlock>{block}); },
         ToHexString(blocks.UnreadBytes())},
        {"addresses before the version is agreed", INIT_PROTO_VERSION,
         [&](CNetNode& n) { n.QueueMessage("addr", std::vector<CPeerAddress>{addr}); }, "01" + strAddrHex},
        {"addresses with time", NODE_PROTOCOL_VERSION,
         [&](CNetNode& n) { n.QueueMessage("addr", std::vector<CPeerAddress>{addr}); },
         "01"
         "00e1f505" +
             strAddrHex},
        {"byte vector", INIT_PROTO_VERSION,
         [](CNetNode& n) {
             n.QueueMessage("smsgInv", std::vector<unsigned char>{0xaa, 0xbb});
         },
         "02aabb"},
        {"uint64", INIT_PROTO_VERSION, [](CNetNode& n) { n.QueueMessage("ping", uint64_t{0x0102030405060708}); },
         "0807060504030201"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSocketPair sockets;
        CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
        {
            LOCK(node.cs_vSend);
            node.ssSend.SetVersion(c.nStreamVersion);
        }
        c.queue(node);
        const std::vector<CFrame> vFrames = SplitFrames(sockets.ReadAvailable());
        ASSERT_EQ(vFrames.size(), 1u);
        EXPECT_EQ(ToHexString(vFrames[0].strPayload), c.strPayloadHex);
        EXPECT_EQ(vFrames[0].nSize, vFrames[0].strPayload.size());
        EXPECT_EQ(vFrames[0].nChecksum, MessageChecksum(vFrames[0].strPayload.data(), vFrames[0].strPayload.size()));
        EXPECT_EQ(node.nSendBytes, MESSAGE_HEADER_SIZE + vFrames[0].strPayload.size());
        ExpectQueueInvariants(node);
    }
}

TEST_F(SendQueueTest, RoundTripThroughTheFraming) {
    CSocketPair sockets;
    CNetNode sender(sockets.hLocal, RoutablePeerAddress(), "", true);
    CNetNode receiver(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", false);
    const std::vector<unsigned char> vchBig(100000, 0x5a);
    sender.QueueMessage("verack");
    sender.QueueMessage("ping", uint64_t{42});
    sender.QueueMessage("smsgMsg", vchBig);
    // The 100,000 bytes may need more than one write; the remote end reads and the socket loop flushes.
    std::string strWire;
    for (int i = 0; i < 1000 && strWire.size() < 3 * MESSAGE_HEADER_SIZE + 8 + 100005; i++) {
        strWire += sockets.ReadAvailable();
        LOCK(sender.cs_vSend);
        FlushPeerSendQueue(&sender);
    }
    ASSERT_TRUE(Feed(receiver, strWire));
    LOCK(receiver.cs_vRecvMsg);
    ASSERT_EQ(receiver.vRecvMsg.size(), 3u);
    EXPECT_EQ(receiver.vRecvMsg[0].hdr.CommandName(), "verack");
    EXPECT_EQ(receiver.vRecvMsg[1].hdr.CommandName(), "ping");
    EXPECT_EQ(PayloadOf(receiver.vRecvMsg[1]), std::string("\x2a\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(receiver.vRecvMsg[2].hdr.nMessageSize, 100005u); // 0xFE, the length in 4 bytes, the bytes
    for (const CReceivedNetMessage& msg : receiver.vRecvMsg) {
        EXPECT_TRUE(msg.IsComplete());
        const std::string strPayload = PayloadOf(msg);
        EXPECT_EQ(msg.hdr.nChecksum, MessageChecksum(strPayload.data(), strPayload.size()));
    }
}

TEST_F(SendQueueTest, PartialWriteResumesAfterWouldBlock) {
    CSocketPair sockets;
    sockets.ShrinkBuffers(4096);
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    const uint64_t nTotalBefore = TotalBytesSent();
    const std::vector<unsigned char> vchPayload(1 << 20, 0x33);

    node.QueueMessage("smsgMsg", vchPayload);
    size_t nOffset = 0;
    size_t nFrameLen = 0;
    {
        LOCK(node.cs_vSend);
        ASSERT_EQ(node.vSendQueue.size(), 1u);
        nFrameLen = node.vSendQueue.front().size();
        nOffset = node.nSendOffset;
        EXPECT_GT(nOffset, 0u); // the first write took part of it
        EXPECT_LT(nOffset, nFrameLen);
        EXPECT_EQ(node.nSendSize, nFrameLen);
        // The socket is full: the next write would block and changes nothing.
        FlushPeerSendQueue(&node);
        EXPECT_EQ(node.nSendOffset, nOffset);
        EXPECT_EQ(node.vSendQueue.size(), 1u);
    }
    EXPECT_FALSE(node.fDisconnect);
    EXPECT_TRUE(node.IsSocketOpen());
    EXPECT_EQ(node.nSendBytes, nOffset);
    EXPECT_EQ(node.nLastSend, PEER_TEST_TIME);

    // A second message waits behind the first instead of being written at once.
    node.QueueMessage("pong", uint64_t{9});
    ExpectQueueInvariants(node);
    {
        LOCK(node.cs_vSend);
        EXPECT_EQ(node.vSendQueue.size(), 2u);
        EXPECT_EQ(node.nSendOffset, nOffset);
    }

    std::string strWire;
    for (int i = 0; i < 100000; i++) {
        strWire += sockets.ReadAvailable();
        LOCK(node.cs_vSend);
        FlushPeerSendQueue(&node);
        ExpectQueueInvariants(node);
        if (node.vSendQueue.empty()) break;
    }
    strWire += sockets.ReadAvailable();
    const std::vector<CFrame> vFrames = SplitFrames(strWire);
    ASSERT_EQ(vFrames.size(), 2u);
    EXPECT_EQ(vFrames[0].strCommand, "smsgMsg");
    EXPECT_EQ(vFrames[0].strPayload.substr(5), std::string(vchPayload.begin(), vchPayload.end())); // after 0xFE + 4
    EXPECT_EQ(vFrames[1].strCommand, "pong");
    EXPECT_EQ(node.nSendBytes, strWire.size());
    EXPECT_EQ(strWire.size(), nFrameLen + MESSAGE_HEADER_SIZE + 8);
    EXPECT_EQ(TotalBytesSent() - nTotalBefore, strWire.size());
    LOCK(node.cs_vSend);
    EXPECT_EQ(node.nSendSize, 0u);
    EXPECT_EQ(node.nSendOffset, 0u);
}

TEST_F(SendQueueTest, QueueInvariantsHoldThroughAnyMixOfQueueingAndWriting) {
    CSeededDraws draws(18);
    CSocketPair sockets;
    sockets.ShrinkBuffers(4096);
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    std::string strExpected;
    std::string strWire;
    for (int nStep = 0; nStep < 300; nStep++) {
        switch (draws() % 3) {
        case 0: {
            std::vector<unsigned char> vch(draws() % 40000);
            draws.Fill(vch.data(), vch.size());
            node.QueueMessage("smsgMsg", vch);
            CDataStream payload(STREAM_NETWORK, INIT_PROTO_VERSION);
            payload << vch;
            strExpected += MessageFrame("smsgMsg", payload.UnreadBytes());
            break;
        }
        case 1: {
            LOCK(node.cs_vSend);
            FlushPeerSendQueue(&node);
            break;
        }
        default:
            strWire += sockets.ReadAvailable();
        }
        ExpectQueueInvariants(node);
        ASSERT_FALSE(node.fDisconnect);
    }
    for (int i = 0; i < 100000 && node.nSendSize != 0; i++) {
        strWire += sockets.ReadAvailable();
        LOCK(node.cs_vSend);
        FlushPeerSendQueue(&node);
    }
    strWire += sockets.ReadAvailable();
    // Written in order, each buffer once, nothing merged or lost.
    EXPECT_EQ(strWire.size(), strExpected.size());
    EXPECT_TRUE(strWire == strExpected);
}

TEST_F(SendQueueTest, DropMessagesTestOption) {
    struct Case {
        const char* pszValue;
        uint64_t nSeed;
    };
    for (const Case& c : {Case{"1", 1}, Case{"0", 2}, Case{"3", 3}}) {
        SCOPED_TRACE(c.pszValue);
        mapOptions["-dropmessagestest"] = c.pszValue;
        // The same draws as the peer will make: one per finished message.
        CSeededRandomSource expectedSource(c.nSeed);
        CRandomSource* pPrev = SetRandomSource(&expectedSource);
        int nExpectedSent = 0;
        for (int i = 0; i < 30; i++)
            nExpectedSent += GetRandomBelow64(std::stoull(c.pszValue)) != 0;
        CSeededRandomSource source(c.nSeed);
        SetRandomSource(&source);

        CSocketPair sockets;
        CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
        const std::string strLog = LoggedText([&] {
            for (int i = 0; i < 30; i++)
                node.QueueMessage("ping", uint64_t(i));
        });
        SetRandomSource(pPrev);

        const int nSent = static_cast<int>(SplitFrames(sockets.ReadAvailable()).size());
        EXPECT_EQ(nSent, nExpectedSent);
        size_t nDropLines = 0;
        for (size_t pos = 0; (pos = strLog.find("dropmessages DROPPING SEND MESSAGE\n", pos)) != std::string::npos;
             pos++)
            nDropLines++;
        EXPECT_EQ(nDropLines, static_cast<size_t>(30 - nSent));
        // 0 and 1 drop everything; 3 drops about one message in three.
        const bool fDropsAll = std::string(c.pszValue) != "3";
        EXPECT_EQ(nSent == 0, fDropsAll);
        ExpectQueueInvariants(node);
        LOCK(node.cs_vSend);
        EXPECT_TRUE(node.vSendQueue.empty());
    }
}

TEST_F(SendQueueTest, DebugLogOfBuiltAndDiscardedMessages) {
    fVerboseLog = true;
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
    const std::string strLog = LoggedText([&] {
        node.QueueMessage("verack");
        node.StartMessage("ping");
        node.ssSend << uint64_t{1};
        node.DiscardMessage();
    });
    fVerboseLog = false;
    EXPECT_EQ(strLog, "sending: verack (0 bytes)\nsending: ping (aborted)\n");
    // Discarding left the stream empty and the lock free for another thread.
    bool fFree = false;
    std::thread other([&] {
        fFree = node.cs_vSend.try_lock();
        if (fFree) node.cs_vSend.unlock();
    });
    other.join();
    EXPECT_TRUE(fFree);
    ExpectQueueInvariants(node);
}

TEST_F(SendQueueTest, StartingASecondMessageInsideOneIsFatal) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
    EXPECT_DEATH(
        {
            node.StartMessage("one");
            node.StartMessage("two");
        },
        "ssSend.size\\(\\) == 0");
}

TEST_F(SendQueueTest, SendErrorDisconnectsAndKeepsTheQueue) {
    CSocketPair sockets;
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    sockets.CloseRemote();
    const std::string strLog = LoggedText([&] { node.QueueMessage("ping", uint64_t{1}); });
    EXPECT_EQ(strLog, "socket send error 32\ndisconnecting node 198.51.100.7:9134\n"); // EPIPE
    EXPECT_TRUE(node.fDisconnect);
    EXPECT_FALSE(node.IsSocketOpen());
    LOCK(node.cs_vSend);
    EXPECT_EQ(node.vSendQueue.size(), 1u);
    EXPECT_EQ(node.nSendBytes, 0u);
    ExpectQueueInvariants(node);
}

TEST_F(SendQueueTest, AShutDownSocketGetsNothingMore) {
    CSocketPair sockets;
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    node.Disconnect();
    const std::string strLog = LoggedText([&] { node.QueueMessage("ping", uint64_t{1}); });
    EXPECT_EQ(strLog, "");
    EXPECT_EQ(sockets.ReadAvailable(), "");
    EXPECT_TRUE(sockets.RemoteSeesEnd());
    LOCK(node.cs_vSend);
    EXPECT_EQ(node.vSendQueue.size(), 1u); // released with the peer
    ExpectQueueInvariants(node);
}

} // namespace

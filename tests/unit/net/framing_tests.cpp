#include "net/framing.h"

#include "peerfixture.h"
#include "util/strencodings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using FramingTest = PeerTest;

TEST_F(FramingTest, HeaderFedOneByteAtATimeIsDecodedWithItsLastByte) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
    const std::string strFrame = MessageFrame("ping", "12345678");
    for (size_t i = 0; i < MESSAGE_HEADER_SIZE; i++) {
        ASSERT_TRUE(Feed(node, strFrame.substr(i, 1)));
        LOCK(node.cs_vRecvMsg);
        ASSERT_EQ(node.vRecvMsg.size(), 1u);
        const CReceivedNetMessage& msg = node.vRecvMsg.front();
        EXPECT_EQ(msg.nHeaderPos, i + 1);
        EXPECT_EQ(msg.fInData, i + 1 == MESSAGE_HEADER_SIZE);
    }
    {
        LOCK(node.cs_vRecvMsg);
        const CReceivedNetMessage& msg = node.vRecvMsg.front();
        EXPECT_EQ(msg.hdr.CommandName(), "ping");
        EXPECT_EQ(msg.hdr.nMessageSize, 8u);
        EXPECT_EQ(msg.vRecv.size(), 0u); // nothing is allocated before payload bytes arrive
        EXPECT_FALSE(msg.IsComplete());
        EXPECT_EQ(msg.nTime, 0);
    }
    SetMockTimeMicros(PEER_TEST_TIME * 1000000 + 17);
    ASSERT_TRUE(Feed(node, strFrame.substr(MESSAGE_HEADER_SIZE)));
    LOCK(node.cs_vRecvMsg);
    const CReceivedNetMessage& msg = node.vRecvMsg.front();
    EXPECT_TRUE(msg.IsComplete());
    EXPECT_EQ(PayloadOf(msg), "12345678");
    EXPECT_EQ(msg.nTime, PEER_TEST_TIME * 1000000 + 17);
}

TEST_F(FramingTest, OneReadCompletesTwoMessagesAndStartsAThird) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
    const std::string strThird = MessageFrame("tx", "third payload");
    ASSERT_TRUE(Feed(node, MessageFrame("inv", "first") + MessageFrame("verack", "") + strThird.substr(0, 30)));

    LOCK(node.cs_vRecvMsg);
    ASSERT_EQ(node.vRecvMsg.size(), 3u);
    EXPECT_EQ(node.vRecvMsg[0].hdr.CommandName(), "inv");
    EXPECT_EQ(PayloadOf(node.vRecvMsg[0]), "first");
    EXPECT_TRUE(node.vRecvMsg[0].IsComplete());
    EXPECT_EQ(node.vRecvMsg[1].hdr.CommandName(), "verack");
    EXPECT_TRUE(node.vRecvMsg[1].IsComplete());
    EXPECT_EQ(node.vRecvMsg[1].nTime, PEER_TEST_TIME * 1000000); // an empty payload completes with its header
    EXPECT_FALSE(node.vRecvMsg[2].IsComplete());
    EXPECT_EQ(node.vRecvMsg[2].nDataPos, 6u);
    // 24 + 5, 24 + 0, and the third's whole declared payload although 6 bytes of it arrived.
    EXPECT_EQ(node.PendingReceiveBytes(), 29u + 24u + 24u + 13u);

    ASSERT_TRUE(node.AcceptReceivedBytes(strThird.data() + 30, static_cast<int>(strThird.size() - 30)));
    ASSERT_EQ(node.vRecvMsg.size(), 3u);
    EXPECT_EQ(PayloadOf(node.vRecvMsg[2]), "third payload");
    EXPECT_TRUE(node.vRecvMsg[2].IsComplete());
}

TEST_F(FramingTest, PendingBytesCountAnnouncedPayloads) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
    {
        LOCK(node.cs_vRecvMsg);
        EXPECT_EQ(node.PendingReceiveBytes(), 0u);
    }
    ASSERT_TRUE(Feed(node, HeaderAnnouncing(1000) + std::string(10, 'x')));
    LOCK(node.cs_vRecvMsg);
    EXPECT_EQ(node.PendingReceiveBytes(), 1024u);
    ASSERT_TRUE(node.AcceptReceivedBytes("abc", 3));
    EXPECT_EQ(node.PendingReceiveBytes(), 1024u);
}

TEST_F(FramingTest, PayloadSizeLimit) {
    struct Case {
        uint32_t nSize;
        bool fAccepted;
    };
    for (const Case& c : {Case{static_cast<uint32_t>(MAX_SIZE), true}, Case{static_cast<uint32_t>(MAX_SIZE + 1), false},
                          Case{0xFFFFFFFF, false}}) {
        SCOPED_TRACE(c.nSize);
        CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
        // A message completed earlier in the same read stays queued whatever follows it.
        EXPECT_EQ(Feed(node, MessageFrame("ping", "before") + HeaderAnnouncing(c.nSize)), c.fAccepted);
        LOCK(node.cs_vRecvMsg);
        ASSERT_EQ(node.vRecvMsg.size(), 2u);
        EXPECT_EQ(PayloadOf(node.vRecvMsg[0]), "before");
        EXPECT_TRUE(node.vRecvMsg[0].IsComplete());
        const CReceivedNetMessage& big = node.vRecvMsg[1];
        EXPECT_EQ(big.fInData, c.fAccepted);
        // No header allocates anything: the payload buffer waits for the payload's bytes.
        EXPECT_EQ(big.vRecv.capacity(), 0u);
        if (!c.fAccepted) {
            // The stream stays broken: the next bytes are refused as well.
            EXPECT_FALSE(node.AcceptReceivedBytes("x", 1));
            continue;
        }
        // The whole 32 MiB payload, in reads of a socket's size.
        const std::string strChunk(65536, 'p');
        for (size_t nSent = 0; nSent < MAX_SIZE; nSent += strChunk.size())
            ASSERT_TRUE(node.AcceptReceivedBytes(strChunk.data(), static_cast<int>(strChunk.size())));
        EXPECT_TRUE(big.IsComplete());
        EXPECT_EQ(big.nDataPos, MAX_SIZE);
        EXPECT_EQ(node.vRecvMsg.size(), 2u);
    }
}

// A header may announce far more than the peer ever sends: memory follows the bytes that came, and the flood
// limit still counts the announcement.
TEST_F(FramingTest, PayloadBufferGrowsWithTheBytesThatArrive) {
    struct Case {
        uint32_t nAnnounced;
        size_t nSent;
        size_t nPiece;
    };
    for (const Case& c : {Case{static_cast<uint32_t>(MAX_SIZE), 70000, 1000}, Case{static_cast<uint32_t>(MAX_SIZE), 70000, 65536},
                          Case{3000, 3000, 7}, Case{1000000, 1000000, 65536}, Case{1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.nAnnounced << " " << c.nSent << " " << c.nPiece);
        CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
        ASSERT_TRUE(Feed(node, HeaderAnnouncing(c.nAnnounced)));
        std::string strSent;
        for (size_t i = 0; strSent.size() < c.nSent; i++)
            strSent += static_cast<char>('a' + i % 26);
        for (size_t nPos = 0; nPos < c.nSent; nPos += c.nPiece) {
            const size_t nLen = std::min(c.nPiece, c.nSent - nPos);
            ASSERT_TRUE(node.AcceptReceivedBytes(strSent.data() + nPos, static_cast<int>(nLen)));
            LOCK(node.cs_vRecvMsg);
            const CReceivedNetMessage& msg = node.vRecvMsg.front();
            // At most twice what arrived, never above the announcement.
            EXPECT_LE(msg.vRecv.capacity(), std::min<size_t>(c.nAnnounced, 2 * (nPos + nLen)));
            EXPECT_EQ(node.PendingReceiveBytes(), MESSAGE_HEADER_SIZE + c.nAnnounced);
        }
        LOCK(node.cs_vRecvMsg);
        const CReceivedNetMessage& msg = node.vRecvMsg.front();
        EXPECT_EQ(msg.IsComplete(), c.nSent == c.nAnnounced);
        EXPECT_EQ(msg.nDataPos, c.nSent);
        EXPECT_EQ(PayloadOf(msg), strSent);
        if (msg.IsComplete()) EXPECT_EQ(msg.vRecv.capacity(), c.nAnnounced);
    }
}

TEST_F(FramingTest, ChecksumIsLeftToTheMessageProcessing) {
    // The checksum of nothing: the first four bytes of the double SHA-256 of the empty string.
    EXPECT_EQ(MessageChecksum("", 0), 0xE2E0F65Du);

    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
    const uint32_t nWrong = 0x01020304;
    ASSERT_TRUE(Feed(node, MessageFrame("tx", "payload", &nWrong) + MessageFrame("tx", "payload")));
    LOCK(node.cs_vRecvMsg);
    ASSERT_EQ(node.vRecvMsg.size(), 2u);
    for (const CReceivedNetMessage& msg : node.vRecvMsg) {
        EXPECT_TRUE(msg.IsComplete());
        EXPECT_EQ(PayloadOf(msg), "payload");
    }
    EXPECT_EQ(node.vRecvMsg[0].hdr.nChecksum, nWrong);
    EXPECT_NE(MessageChecksum("payload", 7), nWrong);
    EXPECT_EQ(node.vRecvMsg[1].hdr.nChecksum, MessageChecksum("payload", 7));
}

TEST_F(FramingTest, ReceiveVersionReachesQueuedAndNewMessages) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, RoutablePeerAddress(), "", true);
    const std::string strFrame = MessageFrame("addr", "abc");
    ASSERT_TRUE(Feed(node, strFrame + strFrame.substr(0, 5)));
    LOCK(node.cs_vRecvMsg);
    for (const CReceivedNetMessage& msg : node.vRecvMsg) {
        EXPECT_EQ(msg.vRecv.GetVersion(), INIT_PROTO_VERSION);
        EXPECT_EQ(msg.vRecv.GetKind(), STREAM_NETWORK);
    }
    node.SetReceiveVersion(NODE_PROTOCOL_VERSION);
    ASSERT_TRUE(node.AcceptReceivedBytes(strFrame.data() + 5, static_cast<int>(strFrame.size() - 5)));
    ASSERT_TRUE(node.AcceptReceivedBytes(strFrame.data(), 1));
    ASSERT_EQ(node.vRecvMsg.size(), 3u);
    for (const CReceivedNetMessage& msg : node.vRecvMsg) {
        EXPECT_EQ(msg.vRecv.GetVersion(), NODE_PROTOCOL_VERSION);
        EXPECT_EQ(msg.ssHeader.GetVersion(), NODE_PROTOCOL_VERSION);
    }
}

} // namespace

// The chain's message handling through the real network on 127.0.0.1: a scripted client connects to the
// node's listener, shakes hands and downloads the node's blocks, as another node would.
#include "chainpeerfixture.h"
#include "networkfixture.h"

#include "chain/locator.h"

#include <gtest/gtest.h>

namespace {

// Owns the client socket and the running node for one test. The members record how far the start
// got, so that TearDown undoes just that much even when an assertion ended the setup early.
class ChainLoopTest : public ChainPeerTest {
protected:
    void SetUp() override {
        ChainPeerTest::SetUp();
        UseLoopbackOnlySettings();
        // Clearing the handler returns the one in place, which is kept here before the chain's
        // handler is installed, so that TearDown can put it back.
        pPrevHandler = SetNetMessageHandler(nullptr);
        InstallChainMessageHandler();
    }
    void TearDown() override {
        if (hClient >= 0) close(hClient);
        // The node's threads must have ended before the network state is reset and the handler
        // exchanged below, as they could otherwise still be using both.
        if (fStarted) {
            EXPECT_TRUE(StopNode());
            EXPECT_TRUE(WaitForNetLoops([] { return NetThreadsAlive() == 0; }, NETWORK_WAIT_MS));
            ResetStoppedNetwork();
        }
        SetNetMessageHandler(pPrevHandler);
        ResetLocalAddresses();
        fDiscover = true;
        mapOptions.erase("-dnsseed");
        mapOptions.erase("-staking");
        ChainPeerTest::TearDown();
    }

    void StartAndConnect() {
        const unsigned short nPort = ListenOnLoopback();
        ASSERT_NE(nPort, 0);
        StartNetwork(nullptr);
        // Set before the client connects, so that a failed connection still gets the node stopped
        // in TearDown.
        fStarted = true;
        hClient = ConnectClient(nPort);
        ASSERT_GE(hClient, 0);
    }
    // The whole frame must go out in one send call; a partial send fails the test. MSG_NOSIGNAL
    // turns a connection closed by the node into an error return instead of a SIGPIPE that would
    // end the test program.
    void Send(const char* pszCommand, const std::string& strPayload = "") const {
        const std::string strFrame = MessageFrame(pszCommand, strPayload);
        ASSERT_EQ(send(hClient, strFrame.data(), strFrame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(strFrame.size()));
    }
    // The messages the node sends, up to and including the first nCount of the command (or until a wait times
    // out).
    std::vector<CSentMessage> ReadUntil(const std::string& strCommand, size_t nCount = 1) {
        std::vector<CSentMessage> vRead;
        size_t nSeen = 0;
        while (true) {
            // Buffered bytes are used up before waiting on the socket, because one recv may have
            // brought several messages and an earlier call may have left some behind.
            while (strBuffer.size() >= MESSAGE_HEADER_SIZE) {
                CDataStream s(STREAM_NETWORK, INIT_PROTO_VERSION);
                s.write(strBuffer.data(), MESSAGE_HEADER_SIZE);
                CMessageHeader hdr;
                s >> hdr;
                // The payload is not complete yet. Nothing has been erased, so the same header is
                // read again once more bytes have arrived.
                if (strBuffer.size() < MESSAGE_HEADER_SIZE + hdr.nMessageSize) break;
                vRead.push_back({hdr.CommandName(), strBuffer.substr(MESSAGE_HEADER_SIZE, hdr.nMessageSize)});
                strBuffer.erase(0, MESSAGE_HEADER_SIZE + hdr.nMessageSize);
                // Messages after the last one wanted stay in strBuffer for the next call.
                if (vRead.back().strCommand == strCommand && ++nSeen == nCount) return vRead;
            }
            int nError = 0;
            // A timeout, like a closed connection or a read error below, returns what was read so
            // far. Callers must therefore check that the list isn't empty and that its last
            // message is the one they asked for.
            if (platform::WaitForSocket(hClient, false, NETWORK_WAIT_MS, nError) != platform::SocketWait::READY)
                return vRead;
            char buf[65536];
            const ssize_t n = recv(hClient, buf, sizeof(buf), 0);
            if (n <= 0) return vRead;
            strBuffer.append(buf, static_cast<size_t>(n));
        }
    }
    static size_t CountOf(const std::vector<CSentMessage>& v, const std::string& strCommand) {
        return static_cast<size_t>(
            std::count_if(v.begin(), v.end(), [&](const CSentMessage& m) { return m.strCommand == strCommand; }));
    }

    CNetMessageHandler* pPrevHandler = nullptr;
    bool fStarted = false;
    int hClient = -1;
    // Received bytes not yet returned as messages; kept between ReadUntil calls, since TCP doesn't
    // preserve message boundaries.
    std::string strBuffer;
};

TEST_F(ChainLoopTest, APeerShakesHandsAndDownloadsTheChain) {
    MakeTargetsEasy();
    GrowTo(3);
    std::vector<uint256> vHashes;
    {
        // The expected hashes are copied out before the network starts, and the lock is released
        // at the end of the block so that the node's threads can take it.
        LOCK(cs_main);
        for (int nHeight = 1; nHeight <= 3; ++nHeight)
            vHashes.push_back(BlockIndexAtHeight(nHeight)->BlockHash());
    }
    StartAndConnect();
    Send("version", VersionPayload(NODE_PROTOCOL_VERSION, 3, 99, 0));
    std::vector<CSentMessage> vRead = ReadUntil("verack");
    ASSERT_FALSE(vRead.empty());
    EXPECT_EQ(vRead.front().strCommand, "version");
    EXPECT_EQ(vRead.back().strCommand, "verack");
    Send("verack");

    // The node pings a fresh peer and takes the answer.
    vRead = ReadUntil("ping");
    ASSERT_FALSE(vRead.empty());
    ASSERT_EQ(vRead.back().strCommand, "ping");
    // The ping's payload is sent back unchanged, since a pong has to carry the nonce of the ping
    // it answers.
    Send("pong", vRead.back().strPayload);

    // Where does the chain go on from the genesis block? Then fetch what was announced.
    CChainLocator locator;
    locator.vBlockHashes = {NetworkGenesisHash()};
    Send("getblocks", Payload(NODE_PROTOCOL_VERSION, locator, uint256()));
    vRead = ReadUntil("inv");
    ASSERT_FALSE(vRead.empty());
    ASSERT_EQ(vRead.back().strCommand, "inv");
    const std::vector<CInv> vInv = ReadList<CInv>(vRead.back().strPayload);
    // Must stop the test on a mismatch, as the loop below indexes vHashes by the positions of
    // vInv.
    ASSERT_EQ(vInv.size(), vHashes.size());
    for (size_t i = 0; i < vInv.size(); ++i)
        EXPECT_EQ(vInv[i], CInv(MSG_BLOCK, vHashes[i]));
    Send("getdata", Payload(NODE_PROTOCOL_VERSION, vInv));
    // Waits for the third block; other messages may arrive in between, so the loop below skips
    // whatever isn't a block.
    vRead = ReadUntil("block", vHashes.size());
    std::vector<uint256> vBlocks;
    for (const CSentMessage& msg : vRead) {
        if (msg.strCommand != "block") continue;
        vBlocks.push_back(SentBlockHash(msg));
    }
    // Compares order as well as content: the blocks must come in the order they were asked for,
    // heights 1, 2, 3.
    EXPECT_EQ(vBlocks, vHashes);
    EXPECT_EQ(CountOf(vRead, "block"), vHashes.size());
}

} // namespace

#include "chainpeerfixture.h"

#include "chain/headerhashahead.h"
#include "chain/mempool.h"
#include "crypto/scrypt.h"
#include "net/addrman.h"
#include "net/alert.h"
#include "net/localaddr.h"
#include "net/outbound.h"
#include "net/peertext.h"
#include "util/workerpool.h"

#include <gtest/gtest.h>
#include <span>

namespace {

// The handshake: what one "version" does to a fresh inbound peer.
TEST_F(ChainPeerTest, VersionMessageCases) {
    struct Case {
        const char* pszName;
        std::string strPayload;
        bool fResult;
        int32_t nVersionAfter;
        bool fDisconnect;
        bool fConnected;
        int32_t nStartHeight;
        const char* pszLogged; // a text the log must hold, or null
    };
    const std::vector<Case> vCases = {
        {"208 is obsolete", VersionPayload(208), false, 208, true, false, -1,
         "using obsolete version 208; disconnecting"},
        {"209 is accepted", VersionPayload(209, 3, 7, 5), true, 209, false, true, 5, nullptr},
        {"10300 means 300", VersionPayload(10300), true, 300, false, true, 0, nullptr},
        {"ends after addr_me", VersionPayload(NODE_PROTOCOL_VERSION, 0), true, NODE_PROTOCOL_VERSION, false, true, -1,
         nullptr},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.pszName);
        CNetNode* pnode = NewPeer();
        bool fResult = false;
        const std::string strLog = LoggedText([&] { fResult = Receive(pnode, "version", c.strPayload); });
        // ProcessMessages itself only fails for a wrong magic; the handler's refusal is logged.
        EXPECT_TRUE(fResult);
        EXPECT_EQ(strLog.find("ProcessMessage(version") != std::string::npos, !c.fResult) << strLog;
        EXPECT_EQ(pnode->nVersion, c.nVersionAfter);
        EXPECT_EQ(pnode->fDisconnect.load(), c.fDisconnect);
        EXPECT_EQ(pnode->fSuccessfullyConnected, c.fConnected);
        EXPECT_EQ(pnode->nStartHeight, c.nStartHeight);
        // The message is consumed; a peer to be dropped keeps its queue for the network layer to discard.
        EXPECT_EQ(QueuedReceived(pnode), c.fDisconnect ? 1u : 0u);
        if (c.pszLogged != nullptr) {
            EXPECT_NE(strLog.find(c.pszLogged), std::string::npos) << strLog;
        }
        if (c.fConnected) {
            const std::vector<std::string> vSent = SentCommands(pnode);
            // An inbound peer gets this node's version, then the verack.
            ASSERT_GE(vSent.size(), 2u);
            EXPECT_EQ(vSent[0], "version");
            EXPECT_EQ(vSent[1], "verack");
        }
    }
}

TEST_F(ChainPeerTest, CommandsBeforeVersionAndSecondVersionCostOnePoint) {
    CNetNode* pnode = NewPeer();
    const std::string strLog =
        LoggedText([&] { EXPECT_TRUE(Receive(pnode, "ping", Payload(NODE_PROTOCOL_VERSION, uint64_t{5}))); });
    EXPECT_EQ(pnode->nMisbehavior, 1);
    EXPECT_NE(strLog.find("ProcessMessage(ping, 8 bytes) FAILED"), std::string::npos) << strLog;
    EXPECT_TRUE(SentCommands(pnode).empty());
    ASSERT_TRUE(Receive(pnode, "garbage!", "xyz"));
    EXPECT_EQ(pnode->nMisbehavior, 2);

    ASSERT_TRUE(Receive(pnode, "version", VersionPayload(NODE_PROTOCOL_VERSION)));
    EXPECT_EQ(pnode->nMisbehavior, 2);
    ASSERT_TRUE(Receive(pnode, "version", VersionPayload(NODE_PROTOCOL_VERSION)));
    EXPECT_EQ(pnode->nMisbehavior, 3);
    EXPECT_EQ(QueuedReceived(pnode), 0u);
}

TEST_F(ChainPeerTest, VersionWithOwnNonceIsASelfConnection) {
    CNetNode* pnode = NewPeer();
    nLocalHostNonce = 0x1234567890ULL;
    const std::string strLog = LoggedText(
        [&] { EXPECT_TRUE(Receive(pnode, "version", VersionPayload(NODE_PROTOCOL_VERSION, 3, 0x1234567890ULL))); });
    EXPECT_TRUE(pnode->fDisconnect);
    EXPECT_FALSE(pnode->fSuccessfullyConnected);
    EXPECT_NE(strLog.find("connected to self at"), std::string::npos);
    // The nonce 1 of a version without one is never taken for our own.
    nLocalHostNonce = 1;
    CNetNode* pOther = NewPeer();
    ASSERT_TRUE(Receive(pOther, "version", VersionPayload(NODE_PROTOCOL_VERSION, 0)));
    EXPECT_FALSE(pOther->fDisconnect);
    nLocalHostNonce = 0;
}

// The handshake sends "getblocks" only to a peer that is not far behind, and the verack sets the receive
// version.
TEST_F(ChainPeerTest, HandshakeAsksForBlocksAndVerackSetsTheReceiveVersion) {
    CNetNode* pnode = NewPeer();
    ASSERT_TRUE(Receive(pnode, "version", VersionPayload(NODE_PROTOCOL_VERSION, 3, 7, 0)));
    const std::vector<std::string> vSent = SentCommands(pnode);
    EXPECT_NE(std::find(vSent.begin(), vSent.end(), "getblocks"), vSent.end());
    EXPECT_EQ(GetBlocksAtHandshakeCount(), 1);
    {
        LOCK(pnode->cs_vSend);
        EXPECT_EQ(pnode->ssSend.GetVersion(), NODE_PROTOCOL_VERSION);
    }
    ASSERT_TRUE(Receive(pnode, "verack"));
    LOCK(pnode->cs_vRecvMsg);
    EXPECT_EQ(pnode->nRecvVersion, NODE_PROTOCOL_VERSION);
}

// After the first peer, the handshake asks every peer that announces more blocks than this node has: a node whose
// first peer was as far behind as itself would otherwise stay behind its other peers until a new block came.
TEST_F(ChainPeerTest, HandshakeAsksTheFirstPeerAndEveryPeerAheadForBlocks) {
    struct Case {
        const char* pszName;
        int32_t nAhead; // the peer's start height less this node's height
        bool fAsked;
    };
    const std::vector<Case> vCases = {
        {"the first peer, at this node's height", 0, true},
        {"a second peer at the same height", 0, false},
        {"a peer 50 blocks ahead", 50, true},
        {"a peer one block ahead", 1, true},
        {"another peer at the same height", 0, false},
    };
    int32_t nHeight = 0;
    {
        LOCK(cs_main);
        nHeight = nBestHeight;
    }
    int32_t nAsked = 0;
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.pszName);
        CNetNode* pnode = NewPeer();
        ASSERT_TRUE(Receive(pnode, "version", VersionPayload(NODE_PROTOCOL_VERSION, 3, 7, nHeight + c.nAhead)));
        const std::vector<std::string> vSent = SentCommands(pnode);
        EXPECT_EQ(std::find(vSent.begin(), vSent.end(), "getblocks") != vSent.end(), c.fAsked);
        nAsked += c.fAsked ? 1 : 0;
        EXPECT_EQ(GetBlocksAtHandshakeCount(), nAsked);
    }
}

TEST_F(ChainPeerTest, PeerTextsReachTheLogSanitised) {
    EXPECT_EQ(SanitizePeerText("/ok:1.0/"), "/ok:1.0/");
    EXPECT_EQ(SanitizePeerText(std::string("a\nb\r\x01\x7f\xff", 7)), "a?b????");
    EXPECT_EQ(SanitizePeerText(std::string(300, 'x')), std::string(MAX_LOGGED_PEER_TEXT, 'x') + "...");

    CNetNode* pnode = NewPeer();
    const std::string strForged = "/evil/\n2026-01-01 ERROR: forged line";
    ASSERT_TRUE(Receive(pnode, "version", VersionPayload(NODE_PROTOCOL_VERSION, 3, 7, 0, strForged)));
    EXPECT_EQ(pnode->strSubVer, strForged);
    // The pong problems name the peer by its sub-version.
    const std::string strLog = LoggedText([&] { ASSERT_TRUE(Receive(pnode, "pong", "short")); });
    EXPECT_EQ(strLog.find("\n2026-01-01 ERROR"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("/evil/?2026-01-01 ERROR: forged line: Short payload"), std::string::npos) << strLog;
}

// Framing faults: each message is consumed; only a wrong magic ends the connection.
TEST_F(ChainPeerTest, BrokenMessagesAreLoggedAndConsumed) {
    CNetNode* pnode = NewPeer();
    Handshake(pnode);

    const uint32_t nWrong = 0xdeadbeef;
    std::string strLog = LoggedText([&] {
        EXPECT_TRUE(ReceiveBytes(pnode, MessageFrame("ping", Payload(NODE_PROTOCOL_VERSION, uint64_t{9}), &nWrong) +
                                            MessageFrame("ping", Payload(NODE_PROTOCOL_VERSION, uint64_t{10}))));
    });
    EXPECT_NE(strLog.find("ProcessMessages(ping, 8 bytes) : CHECKSUM ERROR nChecksum="), std::string::npos) << strLog;
    std::vector<CSentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(vSent[0].strPayload, Payload(NODE_PROTOCOL_VERSION, uint64_t{10}));

    // A payload shorter than its parts.
    strLog = LoggedText([&] { EXPECT_TRUE(Receive(pnode, "ping", "abc")); });
    EXPECT_NE(strLog.find("ProcessMessages(ping, 3 bytes) : Exception 'CDataStream::read() : end of data"),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("ProcessMessage(ping, 3 bytes) FAILED"), std::string::npos) << strLog;
    // A list count beyond the largest message.
    strLog =
        LoggedText([&] { EXPECT_TRUE(Receive(pnode, "inv", std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff", 9))); });
    EXPECT_NE(strLog.find("size too large' caught\n"), std::string::npos) << strLog;
    // A command with a control character: the header is refused and the command logged harmlessly.
    std::string strBad = MessageFrame("pi\nng", "");
    strLog = LoggedText([&] { EXPECT_TRUE(ReceiveBytes(pnode, strBad)); });
    EXPECT_NE(strLog.find("ERRORS IN HEADER pi?ng"), std::string::npos) << strLog;
    EXPECT_EQ(QueuedReceived(pnode), 0u);
    EXPECT_EQ(pnode->nMisbehavior, 0);

    // Another network's magic ends the connection.
    std::string strForeign = MessageFrame("ping", Payload(NODE_PROTOCOL_VERSION, uint64_t{11}));
    strForeign[0] = static_cast<char>(strForeign[0] ^ 0x55);
    strLog = LoggedText([&] { EXPECT_FALSE(ReceiveBytes(pnode, strForeign)); });
    EXPECT_NE(strLog.find("PROCESSMESSAGE: INVALID MESSAGESTART"), std::string::npos);
    EXPECT_TRUE(TakeSent(pnode).empty());
}

TEST_F(ChainPeerTest, PingIsAnsweredAndPongsMeasured) {
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    ASSERT_TRUE(Receive(pnode, "ping", Payload(NODE_PROTOCOL_VERSION, uint64_t{42})));
    std::vector<CSentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(vSent.size(), 1u);
    EXPECT_EQ(vSent[0].strCommand, "pong");
    EXPECT_EQ(vSent[0].strPayload, Payload(NODE_PROTOCOL_VERSION, uint64_t{42}));

    struct Case {
        uint64_t nOutstanding;
        std::string strPayload;
        uint64_t nAfter;
        const char* pszProblem; // null: none
    };
    const std::vector<Case> vCases = {
        {77, Payload(NODE_PROTOCOL_VERSION, uint64_t{77}), 0, nullptr},
        {77, "1234567", 0, "Short payload"},
        {0, Payload(NODE_PROTOCOL_VERSION, uint64_t{77}), 0, "Unsolicited pong without ping"},
        {77, Payload(NODE_PROTOCOL_VERSION, uint64_t{78}), 77, "Nonce mismatch"},
        {77, Payload(NODE_PROTOCOL_VERSION, uint64_t{0}), 0, "Nonce zero"},
    };
    for (const Case& c : vCases) {
        pnode->nPingNonceSent = c.nOutstanding;
        pnode->nPingUsecTime = 5;
        // The pong completes in the same microsecond as the ping was sent: a round trip of 0.
        SetMockTime(PEER_TEST_TIME);
        pnode->nPingUsecStart = GetTimeMicrosecs();
        const std::string strLog = LoggedText([&] { ASSERT_TRUE(Receive(pnode, "pong", c.strPayload)); });
        EXPECT_EQ(pnode->nPingNonceSent, c.nAfter);
        if (c.pszProblem == nullptr) {
            EXPECT_EQ(pnode->nPingUsecTime, 0);
        } else {
            EXPECT_NE(strLog.find(std::string(": ") + c.pszProblem + ", "), std::string::npos) << strLog;
        }
    }
}

// Address lists: the size limit, the awaited answer, the stored time of undated addresses, and the relay.
TEST_F(ChainPeerTest, AddressLimitsAndRelay) {
    // Reachable addresses go to the two peers with the smallest keys: here both, of which the sender knows them.
    SetNetworkReachable(NET_IPV4);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    CNetNode* pOther = NewPeer(true, RoutablePeerAddress(9200));
    Handshake(pOther);
    const int64_t nNow = GetNetworkAdjustedTime();
    auto MakeList = [&](size_t n, uint32_t nTime, unsigned short nPort = 9134) {
        std::vector<CPeerAddress> v;
        for (size_t i = 0; i < n; ++i) {
            CPeerAddress addr(CService("12." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1", nPort));
            addr.nTime = nTime;
            v.push_back(addr);
        }
        return v;
    };
    struct Case {
        size_t nAddresses;
        bool fAwaitingAfter; // fGetAddr set before the message
        int32_t nScore;
    };
    for (const Case& c : std::vector<Case>{{1000, true, 0}, {1001, true, 20}, {999, false, 20}}) {
        SCOPED_TRACE(c.nAddresses);
        pnode->fGetAddr = true;
        ASSERT_TRUE(Receive(pnode, "addr",
                            Payload(NODE_PROTOCOL_VERSION, MakeList(c.nAddresses, static_cast<uint32_t>(nNow)))));
        EXPECT_EQ(pnode->fGetAddr, c.fAwaitingAfter);
        EXPECT_EQ(pnode->nMisbehavior, c.nScore);
    }

    // Fresh, routable addresses while no answer is awaited: ten are relayed, eleven are not.
    auto Relayed = [&]() {
        LOCK(pOther->cs_vAddrToSend);
        const size_t n = pOther->vAddrToSend.size();
        pOther->vAddrToSend.clear();
        return n;
    };
    Relayed();
    const std::vector<CPeerAddress> v11 = MakeList(11, static_cast<uint32_t>(nNow), 9300);
    ASSERT_TRUE(Receive(pnode, "addr", Payload(NODE_PROTOCOL_VERSION, v11)));
    EXPECT_EQ(Relayed(), 0u);
    const std::vector<CPeerAddress> v10 = MakeList(10, static_cast<uint32_t>(nNow), 9400);
    ASSERT_TRUE(Receive(pnode, "addr", Payload(NODE_PROTOCOL_VERSION, v10)));
    EXPECT_EQ(Relayed(), 10u);
    ResetLocalAddresses();
}

TEST_F(ChainPeerTest, UndatedAndFutureAddressesAreStoredAsFiveDaysOld) {
    SetNetworkReachable(NET_IPV4);
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    const int64_t nNow = GetNetworkAdjustedTime();
    std::vector<CPeerAddress> v;
    for (uint32_t nTime : {PEER_ADDRESS_DEFAULT_TIME, static_cast<uint32_t>(nNow + 601)}) {
        CPeerAddress addr(CService("12.9." + std::to_string(v.size()) + ".1", 9134));
        addr.nTime = nTime;
        v.push_back(addr);
    }
    ASSERT_TRUE(Receive(pnode, "addr", Payload(NODE_PROTOCOL_VERSION, v)));
    LOCK(pnode->cs_vAddrToSend);
    size_t nFound = 0;
    for (const CPeerAddress& known : pnode->setAddrKnown) {
        for (const CPeerAddress& addr : v) {
            if (static_cast<const CService&>(known) == static_cast<const CService&>(addr)) {
                ++nFound;
                EXPECT_EQ(known.nTime, static_cast<uint32_t>(nNow - 5 * 86400));
            }
        }
    }
    EXPECT_EQ(nFound, v.size());
    ResetLocalAddresses();
}

// An alert the peer already exchanged is ignored without a penalty, even an invalid one; a refused one costs 10.
TEST_F(ChainPeerTest, KnownAlertsAreIgnoredAndRefusedOnesScored) {
    const std::vector<unsigned char> vchMsg = {1, 2, 3};
    const std::vector<unsigned char> vchSig = {4};
    const std::string strPayload = Payload(NODE_PROTOCOL_VERSION, vchMsg, vchSig);
    CNetNode* pKnowing = NewPeer();
    Handshake(pKnowing);
    {
        LOCK(cs_mapAlerts);
        pKnowing->setAlertsKnown.insert(DoubleSha256(std::span<const unsigned char>(vchMsg.data(), vchMsg.size())));
    }
    ASSERT_TRUE(Receive(pKnowing, "alert", strPayload));
    EXPECT_EQ(pKnowing->nMisbehavior, 0);
    CNetNode* pOther = NewPeer(true, RoutablePeerAddress(9600));
    Handshake(pOther);
    ASSERT_TRUE(Receive(pOther, "alert", strPayload));
    EXPECT_EQ(pOther->nMisbehavior, 10);
    EXPECT_EQ(QueuedReceived(pOther), 0u);
}

TEST_F(ChainPeerTest, BlockHeadersAreHashedFromTheirArrival) {
    CNetNode* pnode = NewPeer();
    Handshake(pnode);
    CChainMessageHandler handler;
    SetValidationWorkers(3);
    const auto Header = [](int i) {
        BlockHeaderBytes header;
        for (size_t j = 0; j < header.size(); j++)
            header[j] = static_cast<unsigned char>(i * 37 + j * 11 + 5);
        return header;
    };
    const auto Frame = [&](int i) {
        const BlockHeaderBytes header = Header(i);
        return MessageFrame("block", std::string(header.begin(), header.end()) + "xyz");
    };
    // Twenty blocks and a ping arrive, and the first bytes of one more block.
    std::string strFirst = MessageFrame("ping", Payload(NODE_PROTOCOL_VERSION, uint64_t{1}));
    for (int i = 0; i < 20; i++)
        strFirst += Frame(i);
    const std::string strLast = Frame(20);
    strFirst += strLast.substr(0, 50);
    LOCK(pnode->cs_vRecvMsg);
    ASSERT_TRUE(pnode->AcceptReceivedBytes(strFirst.data(), static_cast<int>(strFirst.size())));
    handler.MessagesArrived(pnode);
    // Looked at once each: the blocks numbered in their order, one batch for them, none for the ping.
    ASSERT_EQ(pnode->vRecvMsg.size(), 22u);
    EXPECT_TRUE(pnode->vRecvMsg[0].fArrivalSeen);
    EXPECT_EQ(pnode->vRecvMsg[0].nArrivalWork, 0u);
    for (size_t i = 1; i <= 20; i++)
        EXPECT_EQ(pnode->vRecvMsg[i].nArrivalWork, i);
    EXPECT_FALSE(pnode->vRecvMsg[21].fArrivalSeen);
    EXPECT_EQ(pnode->vArrivalWork.size(), 1u);
    // Neither hashed again in the windows of the processing nor remembered before they are processed.
    EXPECT_TRUE(WaitingBlockHeaders(pnode).empty());
    handler.MessagesArrived(pnode);
    EXPECT_EQ(pnode->vArrivalWork.size(), 1u);
    // The rest of the last block: a batch of its own.
    const std::string strRest = strLast.substr(50);
    ASSERT_TRUE(pnode->AcceptReceivedBytes(strRest.data(), static_cast<int>(strRest.size())));
    handler.MessagesArrived(pnode);
    EXPECT_EQ(pnode->vRecvMsg[21].nArrivalWork, 21u);
    EXPECT_EQ(pnode->vArrivalWork.size(), 2u);
    for (int i = 0; i <= 20; i++)
        EXPECT_FALSE(IsBlockHeaderHashKnown(Header(i))) << i;

    // Processing finishes each batch before its first block: the hashes are known, as the hash gives them, and
    // only the last batch is kept until a later message passes it.
    (void)LoggedText([&] { EXPECT_TRUE(ProcessMessages(pnode)); });
    EXPECT_TRUE(pnode->vRecvMsg.empty());
    for (int i = 0; i <= 20; i++) {
        const BlockHeaderBytes header = Header(i);
        EXPECT_TRUE(IsBlockHeaderHashKnown(header)) << i;
        CBlock block;
        CDataStream s(std::string(header.begin(), header.end()), STREAM_NETWORK | STREAM_HEADER_ONLY,
                      NODE_PROTOCOL_VERSION);
        s >> block;
        EXPECT_EQ(block.GetHash(), ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE>(header)));
    }
    EXPECT_EQ(pnode->vArrivalWork.size(), 1u);
    SetValidationWorkers(0);
}

} // namespace

namespace {

// The headers of the block messages waiting for a peer, in their order, are hashed in windows as the blocks are
// processed, the next window on the workers meanwhile; what block checks then find for each header is what
// hashing that header alone gives, with one worker (every window hashed when needed) and with several (each next
// window hashed ahead), also when headers are skipped.
TEST_F(ChainPeerTest, WaitingBlockHeadersAreHashedInWindowsAsEachAlone) {
    CNetNode* pnode = NewPeer();
    std::vector<std::string> vHeaders;
    std::string strBytes;
    // Windows of a lane group per worker: enough headers for several windows, the last one not full.
    for (int i = 0; i < 61; i++) {
        std::string strHeader(BLOCK_HEADER_SIZE, '\0');
        for (size_t j = 0; j < strHeader.size(); j++)
            strHeader[j] = static_cast<char>(i * 31 + j * 7);
        vHeaders.push_back(strHeader);
        strBytes += MessageFrame("block", strHeader + std::string(i % 13, 't'));
        // Neither another command nor a payload too short for a header is hashed.
        if (i == 3) strBytes += MessageFrame("tx", strHeader);
        if (i == 5) strBytes += MessageFrame("block", strHeader.substr(0, BLOCK_HEADER_SIZE - 1));
    }
    // Nor a block whose last bytes have not arrived.
    const std::string strIncomplete = MessageFrame("block", std::string(BLOCK_HEADER_SIZE + 10, 'x'));
    strBytes += strIncomplete.substr(0, strIncomplete.size() - 1);

    LOCK(pnode->cs_vRecvMsg);
    ASSERT_TRUE(pnode->AcceptReceivedBytes(strBytes.data(), static_cast<int>(strBytes.size())));
    const std::vector<BlockHeaderBytes> vWaiting = WaitingBlockHeaders(pnode);
    ASSERT_EQ(vWaiting.size(), vHeaders.size());
    for (size_t i = 0; i < vHeaders.size(); i++)
        EXPECT_EQ(std::string(vWaiting[i].begin(), vWaiting[i].end()), vHeaders[i]) << i;

    for (const size_t nWorkers : {size_t{1}, size_t{3}}) {
        for (const size_t nSkip : {size_t{0}, size_t{30}}) {
            SCOPED_TRACE(testing::Message() << nWorkers << " workers, skipping " << nSkip);
            SetValidationWorkers(nWorkers);
            // Headers of their own for each round, so that none is known from an earlier one.
            std::vector<BlockHeaderBytes> vRound = vWaiting;
            for (BlockHeaderBytes& header : vRound)
                header[0] = static_cast<unsigned char>(header[0] + nWorkers * 2 + (nSkip != 0 ? 1 : 0));
            CHeaderHashWindows windows(vRound);
            for (size_t i = 0; i < vRound.size(); i++) {
                if (i == 10 && nSkip != 0) i += nSkip; // a run of headers that are never used
                windows.BeforeUse(i);
                CDataStream s(std::string(vRound[i].begin(), vRound[i].end()), STREAM_NETWORK | STREAM_HEADER_ONLY,
                              NODE_PROTOCOL_VERSION);
                CBlock block;
                s >> block;
                EXPECT_EQ(block.GetHash(),
                          ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE>(vRound[i])))
                    << i;
            }
        }
    }
    SetValidationWorkers(0);
}

} // namespace

#include "net/versionmessage.h"

#include "chain/chainparams.h"
#include "net/localaddr.h"
#include "net/node.h"
#include "net/proxy.h"
#include "peerfixture.h"
#include "testutil/loggedtext.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Hands out 01 02 03 ... so that every version message of a test has a known nonce.
class CCountingRandomSource : public CRandomSource {
public:
    void GetBytes(unsigned char* buf, size_t len) override {
        for (size_t i = 0; i < len; i++)
            buf[i] = ++nNext;
    }
    void AddEntropy(const void*, size_t, double) override {}
    unsigned char nNext = 0;
};

class VersionMessageTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        ResetLocalAddresses();
        pPrevRandom = SetRandomSource(&random);
        LOCK(cs_main);
        nPrevHeight = nBestHeight;
        nBestHeight = 1234;
    }
    void TearDown() override {
        {
            LOCK(cs_main);
            nBestHeight = nPrevHeight;
        }
        SetRandomSource(pPrevRandom);
        ResetLocalAddresses();
        PeerTest::TearDown();
    }
    // The payload of the one message the remote end has received.
    static std::string VersionPayload(const CSocketPair& sockets) {
        const std::string strFrame = sockets.ReadAvailable();
        EXPECT_GE(strFrame.size(), MESSAGE_HEADER_SIZE);
        if (strFrame.size() < MESSAGE_HEADER_SIZE) return "";
        EXPECT_EQ(strFrame.substr(4, 12), std::string("version\0\0\0\0\0", 12));
        return strFrame.substr(MESSAGE_HEADER_SIZE);
    }

    CCountingRandomSource random;
    CRandomSource* pPrevRandom = nullptr;
    int nPrevHeight = -1;
};

TEST_F(VersionMessageTest, OutboundPeerSendsItFromItsConstructor) {
    CSocketPair sockets;
    std::string strLog;
    {
        strLog = LoggedText([&] { CNetNode node(sockets.hLocal, RoutablePeerAddress()); });
    }
    EXPECT_EQ(strLog, "send version message: version 60013, blocks=1234, us=0.0.0.0:0, them=198.51.100.7:9134, "
                      "peer=198.51.100.7:9134\n");
    EXPECT_EQ(ToHexString(VersionPayload(sockets)),
              "6dea0000"         // protocol 60013
              "0100000000000000" // services
              "00f1536500000000" // time 1700000000
              "0100000000000000"
              "00000000000000000000ffffc6336407"
              "23ae" // the peer, 26 bytes
              "0000000000000000"
              "00000000000000000000ffff00000000"
              "0000"             // no own address
              "0102030405060708" // nonce
              "12"
              "2f546f76616c696e743a322e312e302e322f" // "/Tovalint:2.1.0.2/"
              "d2040000");                           // height 1234
    EXPECT_EQ(nLocalHostNonce, 0x0807060504030201ull);
}

TEST_F(VersionMessageTest, InboundAnswerUsesAdjustedTimeOwnAddressAndHidesAProxy) {
    ASSERT_TRUE(AddLocal(CService("198.51.100.20", 9134), LOCAL_MANUAL));
    ASSERT_TRUE(ConfigureProxy(NET_IPV4, CService("198.51.100.7", 1080), SOCKS_VERSION_5));
    NetworkTimeFilter(); // the offset stays 0 in tests: the adjusted time is the pinned clock
    CSocketPair sockets;
    CNetNode node(sockets.hLocal, RoutablePeerAddress(), "", true);
    EXPECT_EQ(sockets.ReadAvailable(), ""); // an inbound peer waits for the other side's version
    SetMockTime(PEER_TEST_TIME + 1);
    const std::string strLog = LoggedText([&] { node.SendVersionMessage(); });
    ASSERT_TRUE(ConfigureProxy(NET_IPV4, CService(), SOCKS_NONE));
    EXPECT_EQ(strLog, "send version message: version 60013, blocks=1234, us=198.51.100.20:9134, them=0.0.0.0:0, "
                      "peer=198.51.100.7:9134\n");
    const std::string strHex = ToHexString(VersionPayload(sockets));
    ASSERT_EQ(strHex.size(), 2u * (4 + 8 + 8 + 26 + 26 + 8 + 19 + 4));
    EXPECT_EQ(strHex.substr(24, 16), "01f1536500000000");
    EXPECT_EQ(strHex.substr(40, 52), "0100000000000000"
                                     "00000000000000000000ffff00000000"
                                     "0000");
    EXPECT_EQ(strHex.substr(92, 52), "0100000000000000"
                                     "00000000000000000000ffffc6336414"
                                     "23ae");
    EXPECT_EQ(nLocalHostNonce, 0x0807060504030201ull);
    node.SendVersionMessage(); // every message draws a fresh nonce
    EXPECT_EQ(nLocalHostNonce, 0x100f0e0d0c0b0a09ull);
}

} // namespace

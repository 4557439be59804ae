#include "net/wirerecords.h"

#include "chain/chainparams.h"
#include "testutil/loggedtext.h"
#include "testutil/tempdatadir.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

template <typename T> std::string HexOf(const T& obj, int nKind, int nVersion) {
    CDataStream s(nKind, nVersion);
    s << obj;
    return ToHexString(s.UnreadBytes());
}

CMessageHeader HeaderWithCommandBytes(const std::vector<unsigned char>& vch) {
    CMessageHeader hdr("", 0);
    for (size_t i = 0; i < vch.size(); i++)
        hdr.pchCommand[i] = static_cast<char>(vch[i]);
    return hdr;
}

TEST(MessageHeader, GoldenBytesAndRoundTrip) {
    SelectChainParameters(false);
    CMessageHeader hdr("version", 0x65);
    hdr.nChecksum = 0x12345678;
    const std::string strHex = HexOf(hdr, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_EQ(strHex, "f2f4f9fb"
                      "76657273696f6e0000000000"
                      "65000000"
                      "78563412");
    EXPECT_EQ(strHex.size(), 2 * MESSAGE_HEADER_SIZE);

    CDataStream s(ParseHexBytes(strHex), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    CMessageHeader back;
    s >> back;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(back.CommandName(), "version");
    EXPECT_EQ(back.nMessageSize, 0x65u);
    EXPECT_EQ(back.nChecksum, 0x12345678u);
    EXPECT_TRUE(back.IsValid());

    // The test network has its own magic, chosen when the parameters are switched.
    SelectChainParameters(true);
    EXPECT_EQ(HexOf(CMessageHeader("ping", 0), STREAM_NETWORK, NODE_PROTOCOL_VERSION).substr(0, 8), "0204050d");
    EXPECT_FALSE(back.IsValid()); // a main-network header
    SelectChainParameters(false);

    // A default header is not valid until filled in: its command bytes are 00 01 00 ...
    const CMessageHeader unset;
    EXPECT_EQ(HexOf(unset, STREAM_NETWORK, NODE_PROTOCOL_VERSION), "f2f4f9fb"
                                                                   "000100000000000000000000"
                                                                   "ffffffff"
                                                                   "00000000");
    EXPECT_FALSE(unset.IsValid());
}

TEST(MessageHeader, CommandChecks) {
    SelectChainParameters(false);
    struct Case {
        std::vector<unsigned char> vchCommand;
        bool fValid;
        std::string strName;
    };
    const Case cases[] = {
        {{'v', 'e', 'r'}, true, "ver"},
        {{'v', 'e', 'r', 0, 'x'}, false, "ver"},
        {{'v', 0x7f}, false, "v\x7f"},
        {{'v', 0x1f}, false, "v\x1f"},
        {{' ', '~'}, true, " ~"},
        {{}, true, ""},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, true, "abcdefghijkl"},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 0x80}, false, "abcdefghijk\x80"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false, std::string("\0\0\0\0\0\0\0\0\0\0\0\1", 12)},
    };
    for (const Case& c : cases) {
        const CMessageHeader hdr = HeaderWithCommandBytes(c.vchCommand);
        std::string strLog = LoggedText([&] { EXPECT_EQ(hdr.IsValid(), c.fValid) << ToHexString(c.vchCommand); });
        EXPECT_EQ(strLog, "");
        EXPECT_EQ(hdr.CommandName(), c.strName) << ToHexString(c.vchCommand);
    }
    // A name longer than the field is cut to 12 characters without a terminator.
    EXPECT_EQ(CMessageHeader("checkpoint-long", 0).CommandName(), "checkpoint-l");
    EXPECT_EQ(HexOf(CMessageHeader("checkpoint-long", 0), STREAM_NETWORK, 1).substr(8, 24),
              ToHexString(std::string("checkpoint-l")));

    // A wrong magic is refused without a log line.
    CMessageHeader hdr("inv", 1);
    hdr.pchMagic[3] ^= 1;
    EXPECT_EQ(LoggedText([&] { EXPECT_FALSE(hdr.IsValid()); }), "");
}

TEST(MessageHeader, SizeLimit) {
    SelectChainParameters(false);
    EXPECT_EQ(LoggedText([] { EXPECT_TRUE(CMessageHeader("block", 33554432).IsValid()); }), "");
    EXPECT_EQ(LoggedText([] { EXPECT_FALSE(CMessageHeader("block", 33554433).IsValid()); }),
              "CMessageHeader::IsValid() : (block, 33554433 bytes) nMessageSize > MAX_SIZE\n");
    EXPECT_EQ(LoggedText([] { EXPECT_FALSE(CMessageHeader("abcdefghijkl", 0xffffffff).IsValid()); }),
              "CMessageHeader::IsValid() : (abcdefghijkl, 4294967295 bytes) nMessageSize > MAX_SIZE\n");
}

uint256 HashFromText(const char* pszHex) { return uint256(std::string(pszHex)); }

TEST(Inv, GoldenBytesTextsAndOrder) {
    const uint256 hash = HashFromText("00000a1b2c3d4e5f60718293a4b5c6d7e8f90000000000000000000000000001");
    const CInv inv(MSG_BLOCK, hash);
    // The type, then the hash's bytes least significant first.
    EXPECT_EQ(HexOf(inv, STREAM_NETWORK, NODE_PROTOCOL_VERSION),
              "02000000"
              "0100000000000000000000000000f9e8d7c6b5a4938271605f4e3d2c1b0a0000");
    EXPECT_EQ(inv.Format(), "block 00000a1b2c3d4e5f6071");
    EXPECT_EQ(LoggedText([&] { inv.Print(); }), "CInv(block 00000a1b2c3d4e5f6071)\n");
    EXPECT_STREQ(inv.GetCommand(), "block");
    EXPECT_STREQ(CInv(MSG_TX, hash).GetCommand(), "tx");
    EXPECT_EQ(CInv("tx", hash).type, MSG_TX);
    EXPECT_EQ(CInv("block", hash).type, MSG_BLOCK);
    EXPECT_EQ(CInv("block", hash).hash, hash);

    const CInv empty;
    EXPECT_EQ(empty.type, 0);
    EXPECT_EQ(empty.hash, uint256());
    EXPECT_FALSE(empty.HasKnownType());
    EXPECT_TRUE(inv.HasKnownType());
    EXPECT_FALSE(CInv(3, hash).HasKnownType());

    // By type first, then by hash from the most significant word down.
    EXPECT_TRUE(CInv(MSG_TX, HashFromText("ff")) < CInv(MSG_BLOCK, HashFromText("01")));
    EXPECT_TRUE(CInv(MSG_TX, HashFromText("ff")) < CInv(MSG_TX, HashFromText("0100")));
    EXPECT_FALSE(CInv(MSG_TX, hash) < CInv(MSG_TX, hash));

    // A vector of items: a compact size count, then 36 bytes each.
    const std::vector<CInv> vInv = {CInv(MSG_TX, uint256(1)), inv};
    const std::string strVec = HexOf(vInv, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_EQ(strVec.size(), 2 * (1 + 2 * 36));
    EXPECT_EQ(strVec.substr(0, 2 + 16), "02"
                                        "0100000001000000");
    CDataStream s(ParseHexBytes(strVec), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    std::vector<CInv> vBack;
    s >> vBack;
    ASSERT_EQ(vBack.size(), 2u);
    EXPECT_EQ(vBack[1].type, MSG_BLOCK);
    EXPECT_EQ(vBack[1].hash, hash);
}

template <typename F> std::string OutOfRangeText(F f) {
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "no exception";
}

TEST(Inv, UnknownTypesThrow) {
    EXPECT_EQ(OutOfRangeText([] { CInv("TX", uint256()); }), "CInv::CInv(string, uint256) : unknown type 'TX'");
    EXPECT_EQ(OutOfRangeText([] { CInv("", uint256()); }), "CInv::CInv(string, uint256) : unknown type ''");
    EXPECT_EQ(OutOfRangeText([] { CInv(3, uint256()).GetCommand(); }), "CInv::GetCommand() : type=3 unknown type");
    EXPECT_EQ(OutOfRangeText([] { CInv(-1, uint256()).Format(); }), "CInv::GetCommand() : type=-1 unknown type");
    EXPECT_EQ(OutOfRangeText([] { CInv().GetCommand(); }), "CInv::GetCommand() : type=0 unknown type");
}

CPeerAddress SamplePeerAddress() {
    CPeerAddress addr(CService("1.2.3.4:9134"), 0x0000000000000401ULL);
    addr.nTime = 0x5a5b5c5d;
    addr.nLastTry = 77;
    return addr;
}

// Services, address bytes, port: the part every form ends with.
const std::string PEER_ADDRESS_TAIL = "0104000000000000"
                                      "00000000000000000000ffff01020304"
                                      "23ae";

TEST(PeerAddress, GoldenBytesInEachVersionForm) {
    const CPeerAddress addr = SamplePeerAddress();
    struct Case {
        const char* pszWhat;
        int nKind;
        int nVersion;
        std::string strHex;
    };
    const Case cases[] = {
        {"disk", STREAM_DISK, CLIENT_VERSION_NUMBER,
         "92ab1e00"
         "5d5c5b5a" +
             PEER_ADDRESS_TAIL},
        {"network with time", STREAM_NETWORK, PEER_ADDRESS_TIME_VERSION, "5d5c5b5a" + PEER_ADDRESS_TAIL},
        {"network now", STREAM_NETWORK, NODE_PROTOCOL_VERSION, "5d5c5b5a" + PEER_ADDRESS_TAIL},
        {"network before time", STREAM_NETWORK, PEER_ADDRESS_TIME_VERSION - 1, PEER_ADDRESS_TAIL},
        {"network initial", STREAM_NETWORK, 209, PEER_ADDRESS_TAIL},
        {"hashing", STREAM_HASHING, NODE_PROTOCOL_VERSION, PEER_ADDRESS_TAIL},
        {"disk, any version", STREAM_DISK, 1,
         "01000000"
         "5d5c5b5a" +
             PEER_ADDRESS_TAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexOf(addr, c.nKind, c.nVersion), c.strHex) << c.pszWhat;
        // The explicit form writes the same bytes into a stream of any kind and version.
        CDataStream s(STREAM_NETWORK, 0);
        addr.WriteTo(s, c.nKind, c.nVersion);
        EXPECT_EQ(ToHexString(s.UnreadBytes()), c.strHex) << c.pszWhat;

        CDataStream in(ParseHexBytes(c.strHex), c.nKind, c.nVersion);
        CPeerAddress back;
        back.nLastTry = 5;
        in >> back;
        EXPECT_TRUE(in.empty()) << c.pszWhat;
        EXPECT_EQ(static_cast<const CService&>(back), static_cast<const CService&>(addr)) << c.pszWhat;
        EXPECT_EQ(back.nServices, addr.nServices) << c.pszWhat;
        // Absent fields keep their defaults; nLastTry is never stored.
        const bool fTime = c.strHex.size() > PEER_ADDRESS_TAIL.size();
        EXPECT_EQ(back.nTime, fTime ? addr.nTime : PEER_ADDRESS_DEFAULT_TIME) << c.pszWhat;
        EXPECT_EQ(back.nLastTry, 0) << c.pszWhat;
    }
    EXPECT_EQ(HexOf(addr, STREAM_DISK, CLIENT_VERSION_NUMBER).size(), 2u * 34);
    EXPECT_EQ(HexOf(addr, STREAM_NETWORK, 31402).size(), 2u * 30);
    EXPECT_EQ(HexOf(addr, STREAM_NETWORK, 31401).size(), 2u * 26);
}

TEST(PeerAddress, DefaultsAndShortStreams) {
    const CPeerAddress def;
    EXPECT_EQ(static_cast<const CService&>(def), CService());
    EXPECT_EQ(def.nServices, NODE_NETWORK);
    EXPECT_EQ(def.nTime, 100000000u);
    EXPECT_EQ(def.nLastTry, 0);

    const CPeerAddress fromService(CService("5.6.7.8:1"), 0);
    EXPECT_EQ(fromService.FormatIpPort(), "5.6.7.8:1");
    EXPECT_EQ(fromService.nServices, 0u);
    EXPECT_EQ(fromService.nTime, PEER_ADDRESS_DEFAULT_TIME);

    CPeerAddress addr = SamplePeerAddress();
    addr.Reset();
    EXPECT_EQ(HexOf(addr, STREAM_DISK, 1), HexOf(def, STREAM_DISK, 1));
    EXPECT_EQ(addr.nLastTry, 0);

    // A record cut anywhere throws the stream's end-of-data failure.
    const std::string strFull = HexOf(SamplePeerAddress(), STREAM_DISK, CLIENT_VERSION_NUMBER);
    for (size_t nBytes = 0; nBytes < 34; nBytes++) {
        CDataStream in(ParseHexBytes(strFull.substr(0, 2 * nBytes)), STREAM_DISK, CLIENT_VERSION_NUMBER);
        CPeerAddress back;
        try {
            in >> back;
            ADD_FAILURE() << nBytes << " bytes read as a whole record";
        } catch (const std::ios_base::failure& e) {
            EXPECT_STREQ(e.what(), "CDataStream::read() : end of data");
        }
    }
}

} // namespace

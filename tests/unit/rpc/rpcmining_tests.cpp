// The work commands on a test chain whose tip is recent, with one listed peer, so that the node counts as
// connected and caught up; blocks are built for a wallet double with a key pool.
#include "rpc/rpcmining.h"

#include "chain/catchingup.h"
#include "chain/difficulty.h"
#include "crypto/scrypt.h"
#include "mining/blocksubmit.h"
#include "mining/miner.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "rpc/rpcvalues.h"
#include "rpcrun.h"
#include "testutil/minerwallet.h"
#include "testutil/testchain.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr int CHAIN_HEIGHT = 12;
const std::string HASH1_HEX = std::string(64, '0') + "00000080" + std::string(48, '0') + "00010000";

std::vector<unsigned char> ReverseWords(std::vector<unsigned char> vch) {
    for (size_t i = 0; i + 4 <= vch.size(); i += 4)
        std::reverse(vch.begin() + static_cast<std::ptrdiff_t>(i), vch.begin() + static_cast<std::ptrdiff_t>(i + 4));
    return vch;
}

uint32_t BitsOf(const std::string& strData) {
    const std::vector<unsigned char> vch = ReverseWords(ParseHexBytes(strData));
    return static_cast<uint32_t>(vch[72]) | static_cast<uint32_t>(vch[73]) << 8 | static_cast<uint32_t>(vch[74]) << 16 |
           static_cast<uint32_t>(vch[75]) << 24;
}

// Work data with a nonce that meets the target its bits give: the hex text a miner hands back.
std::string Solve(const std::string& strData) {
    std::vector<unsigned char> vch = ReverseWords(ParseHexBytes(strData));
    const uint32_t nBits = BitsOf(strData);
    const uint256 target = CBigNum().AssignCompact(nBits).ToUint256();
    for (uint32_t nNonce = 0;; nNonce++) {
        for (int i = 0; i < 4; i++)
            vch[76 + i] = static_cast<unsigned char>(nNonce >> (8 * i));
        if (!(ScryptBlockHash(std::span<const unsigned char, 80>(vch.data(), 80)) > target)) break;
    }
    return ToHexString(ReverseWords(vch));
}

uint256 HashAt(const std::string& strData, size_t nOffset) {
    const std::vector<unsigned char> vch = ReverseWords(ParseHexBytes(strData));
    uint256 hash;
    std::copy_n(vch.begin() + static_cast<std::ptrdiff_t>(nOffset), 32, hash.begin());
    return hash;
}
uint256 MerkleOf(const std::string& strData) { return HashAt(strData, 36); }
uint256 PrevOf(const std::string& strData) { return HashAt(strData, 4); }

std::string Hex(const CTransaction& tx) {
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << tx;
    return ToHexString(ss.begin(), ss.end());
}

std::vector<std::string> MemberNames(const JsonObject& object) {
    std::vector<std::string> vNames;
    for (const auto& member : object)
        vNames.push_back(member.first);
    return vNames;
}

// The blocks that solved work handed to block acceptance; the test chain's index has no stake modifiers, so
// acceptance itself is stood in for.
std::vector<CBlock> vSubmitted;
bool RecordSubmission(const CBlock& block) {
    vSubmitted.push_back(block);
    return true;
}

class RpcMiningTest : public TestChain {
protected:
    BlockSubmitter prevSubmitter = nullptr;

    std::unique_ptr<CTestMinerWallet> minerWallet;
    std::unique_ptr<CNetNode> peer;

    void SetUp() override {
        TestChain::SetUp();
        ExtendTo(CHAIN_HEIGHT);
        SetMockTime(CHAIN_TEST_TIME + 100);
        ResetCatchingUpState();
        ResetExtraNonceParent();
        minerWallet = std::make_unique<CTestMinerWallet>(keystore, FixtureKey(1));
        SetRpcMiningWalletForTest(minerWallet.get());
        vSubmitted.clear();
        prevSubmitter = SetBlockSubmitter(&RecordSubmission);
        peer =
            std::make_unique<CNetNode>(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("198.51.100.7", 19134)));
        AddPeer();
    }
    void TearDown() override {
        RemovePeer();
        SetRpcMiningWalletForTest(nullptr);
        SetBlockSubmitter(prevSubmitter);
        TestChain::TearDown();
    }
    void AddPeer() {
        LOCK(cs_vNodes);
        vNodes.push_back(peer.get());
    }
    void RemovePeer() {
        LOCK(cs_vNodes);
        vNodes.erase(std::remove(vNodes.begin(), vNodes.end(), peer.get()), vNodes.end());
    }
    static JsonObject Object(const std::string& strMethod, const JsonArray& params = {}) {
        return rpcCommandTable.run(strMethod, params).getObject();
    }
    static std::string Str(const JsonObject& object, const char* pszName) { return object.find(pszName)->getStr(); }
};

TEST_F(RpcMiningTest, UsageAndTheConnectedGate) {
    const std::string strData(256, '0');
    struct Case {
        const char* pszMethod;
        JsonArray params;
    };
    const Case usage[] = {
        {"getwork", {strData, strData}},
        {"getworkex", {strData, "", ""}},
        {"getblocktemplate", {JsonObject(), JsonObject()}},
        {"submitblock", {}},
        {"submitblock", {"00", JsonObject(), 1}},
    };
    for (const Case& c : usage)
        EXPECT_EQ(RunRpc(c.pszMethod, c.params), RpcUsage(c.pszMethod)) << c.pszMethod;
    RemovePeer();
    const Case gated[] = {{"getwork", {}}, {"getwork", {strData}}, {"getworkex", {}}, {"getblocktemplate", {}}};
    for (const Case& c : gated)
        EXPECT_EQ(RunRpc(c.pszMethod, c.params), RpcErrorText(RpcNotConnected, "Tovalint is not connected!"))
            << c.pszMethod;
    AddPeer();
    // A tip eight hours old that has only just arrived: still downloading.
    SetMockTime(CHAIN_TEST_TIME + 9 * 60 * 60);
    ResetCatchingUpState();
    EXPECT_EQ(RunRpc("getwork"), RpcErrorText(RpcInInitialDownload, "Tovalint is downloading blocks..."));
}

TEST_F(RpcMiningTest, GetWorkHandsOutPiecesOfOneBlockAndTakesSolutions) {
    const JsonObject first = Object("getwork");
    EXPECT_EQ(MemberNames(first), (std::vector<std::string>{"midstate", "data", "hash1", "target"}));
    EXPECT_EQ(Str(first, "hash1"), HASH1_HEX);
    const uint256 target = CBigNum().AssignCompact(BitsOf(Str(first, "data"))).ToUint256();
    EXPECT_EQ(Str(first, "target"), ToHexString(target.begin(), target.end()));
    const std::vector<unsigned char> vchData = ReverseWords(ParseHexBytes(Str(first, "data")));
    ASSERT_EQ(vchData.size(), RPC_WORK_DATA_SIZE);
    EXPECT_EQ(vchData[80], 0x80);
    EXPECT_EQ(vchData[126], 0x02);
    EXPECT_EQ(vchData[127], 0x80);
    EXPECT_EQ(PrevOf(Str(first, "data")), hashBestChain);
    EXPECT_EQ(Str(first, "midstate").size(), 64u);

    // Within the refresh interval: the same block with another extra nonce.
    const JsonObject second = Object("getwork");
    EXPECT_NE(MerkleOf(Str(second, "data")), MerkleOf(Str(first, "data")));
    EXPECT_EQ(Str(second, "data").substr(8, 64), Str(first, "data").substr(8, 64));

    // Hostile or foreign data: a clear error or false.
    const std::string strInvalid = RpcErrorText(RpcInvalidParameter, "Invalid parameter");
    EXPECT_EQ(RunRpc("getwork", {std::string(254, '0')}), strInvalid);
    EXPECT_EQ(RunRpc("getwork", {std::string(258, '0')}), strInvalid);
    EXPECT_EQ(RunRpc("getwork", {"zz" + std::string(254, '0')}), strInvalid);
    EXPECT_EQ(RunRpc("getwork", {std::string(256, '0')}), "false");
    EXPECT_EQ(RunRpc("getwork", {5}), RpcErrorText(RpcMiscError, "value is type int, expected str"));

    // Both pieces stay submittable: each solution finds its own block state, the first after the second was
    // handed out.
    for (const JsonObject* pwork : {&first, &second}) {
        const std::string strSolved = Solve(Str(*pwork, "data"));
        EXPECT_EQ(RunRpc("getwork", {strSolved}), "true");
        ASSERT_FALSE(vSubmitted.empty());
        EXPECT_EQ(vSubmitted.back().hashMerkleRoot, MerkleOf(Str(*pwork, "data")));
        EXPECT_EQ(vSubmitted.back().MakeMerkleTree(), MerkleOf(Str(*pwork, "data")));
        EXPECT_EQ(ToHexString(vSubmitted.back().HeaderBytes()),
                  ToHexString(ReverseWords(ParseHexBytes(strSolved))).substr(0, 160));
    }
    EXPECT_EQ(vSubmitted.size(), 2u);
    // A solution that misses its target is refused.
    std::string strUnsolved = Solve(Str(first, "data"));
    for (uint32_t nNonce = 0; vSubmitted.size() == 2; nNonce++) {
        std::vector<unsigned char> vch = ReverseWords(ParseHexBytes(strUnsolved));
        for (int i = 0; i < 4; i++)
            vch[76 + i] = static_cast<unsigned char>(nNonce >> (8 * i));
        const uint256 target = CBigNum().AssignCompact(BitsOf(strUnsolved)).ToUint256();
        if (!(ScryptBlockHash(std::span<const unsigned char, 80>(vch.data(), 80)) > target)) continue;
        EXPECT_EQ(RunRpc("getwork", {ToHexString(ReverseWords(vch))}), "false");
        break;
    }
    EXPECT_EQ(vSubmitted.size(), 2u);

    // After a new best block, work handed out before is stale, and the next work builds on the new tip.
    ExtendTo(CHAIN_HEIGHT + 1);
    EXPECT_EQ(RunRpc("getwork", {Solve(Str(first, "data"))}), "false");
    const JsonObject next = Object("getwork");
    EXPECT_EQ(PrevOf(Str(next, "data")), hashBestChain);
    EXPECT_EQ(RunRpc("getwork", {Solve(Str(second, "data"))}), "false");
    EXPECT_EQ(vSubmitted.size(), 2u);
}

TEST_F(RpcMiningTest, CachedBlocksFollowTheTipThePoolAndTheClock) {
    const CTransaction txPaid = Spend(FundingCoinbase(), 0);
    const JsonObject before = Object("getwork");
    const size_t nTemplateTxs = Object("getblocktemplate").find("transactions")->getArray().size();
    ASSERT_TRUE(Accept(txPaid));
    // A pool change alone, within the refresh intervals: the same blocks.
    SetMockTime(CHAIN_TEST_TIME + 100 + 5);
    EXPECT_EQ(Object("getblocktemplate").find("transactions")->getArray().size(), nTemplateTxs);
    const JsonObject sameBlock = Object("getwork");
    // Past the intervals, a pool change gives new blocks with the new transaction...
    SetMockTime(CHAIN_TEST_TIME + 100 + 61);
    EXPECT_EQ(Object("getblocktemplate").find("transactions")->getArray().size(), nTemplateTxs + 1);
    const JsonObject after = Object("getwork");
    EXPECT_NE(MerkleOf(Str(after, "data")), MerkleOf(Str(before, "data")));
    // ...while work for the older block of the same tip is still matched to that block.
    EXPECT_EQ(RunRpc("getwork", {Solve(Str(before, "data"))}), "true");
    ASSERT_EQ(vSubmitted.size(), 1u);
    EXPECT_EQ(vSubmitted[0].vtx.size(), 1u);
    EXPECT_EQ(RunRpc("getwork", {Solve(Str(after, "data"))}), "true");
    ASSERT_EQ(vSubmitted.size(), 2u);
    ASSERT_EQ(vSubmitted[1].vtx.size(), 2u);
    EXPECT_EQ(vSubmitted[1].vtx[1].GetHash(), txPaid.GetHash());
    // The work handed out within the interval came from the first block.
    EXPECT_EQ(RunRpc("getwork", {Solve(Str(sameBlock, "data"))}), "true");
    ASSERT_EQ(vSubmitted.size(), 3u);
    EXPECT_EQ(vSubmitted[2].vtx.size(), 1u);
}

TEST_F(RpcMiningTest, GetWorkExCarriesTheCoinbaseAndTakesItBack) {
    const JsonObject work = Object("getworkex");
    EXPECT_EQ(MemberNames(work), (std::vector<std::string>{"data", "target", "coinbase", "merkle"}));
    EXPECT_EQ(WriteJsonCompact(*work.find("merkle")), "[]"); // the coinbase alone
    const std::string strSolved = Solve(Str(work, "data"));
    // A coinbase that does not decode ends the command with the stream's error.
    const std::string strBad = RunRpc("getworkex", {strSolved, "0100"});
    EXPECT_NE(strBad.find("\"code\":-1"), std::string::npos) << strBad;
    EXPECT_EQ(RunRpc("getworkex", {strSolved, Str(work, "coinbase")}), "true");
    ASSERT_EQ(vSubmitted.size(), 1u);
    EXPECT_EQ(Hex(vSubmitted[0].vtx.at(0)), Str(work, "coinbase"));
    // A first transaction that is no coinbase is refused and leaves the cached block whole for the next work.
    CTransaction txNoInput = vSubmitted[0].vtx.at(0);
    txNoInput.vin.clear();
    EXPECT_EQ(RunRpc("getworkex", {strSolved, Hex(txNoInput)}), "false");
    EXPECT_EQ(Object("getworkex").size(), 4u);
    // Without a coinbase the stored one is put back.
    EXPECT_EQ(RunRpc("getworkex", {strSolved}), "true");
    EXPECT_EQ(vSubmitted.size(), 2u);
}

TEST_F(RpcMiningTest, BlockTemplateMembersModesAndDependencies) {
    const CTransaction txParent = Spend(FundingCoinbase(), 0);
    const CTransaction txChild = Spend(txParent, 0);
    ASSERT_TRUE(Accept(txParent));
    ASSERT_TRUE(Accept(txChild));
    const JsonObject tmpl = Object("getblocktemplate");
    EXPECT_EQ(MemberNames(tmpl),
              (std::vector<std::string>{"version", "previousblockhash", "transactions", "coinbaseaux", "coinbasevalue",
                                        "target", "mintime", "mutable", "noncerange", "sigoplimit", "sizelimit",
                                        "curtime", "bits", "height"}));
    EXPECT_EQ(Str(tmpl, "previousblockhash"), hashBestChain.ToHex());
    EXPECT_EQ(WriteJsonCompact(*tmpl.find("coinbaseaux")), "{\"flags\":\"\"}");
    EXPECT_EQ(WriteJsonCompact(*tmpl.find("mutable")), "[\"time\",\"transactions\",\"prevblock\"]");
    EXPECT_EQ(Str(tmpl, "noncerange"), "00000000ffffffff");
    EXPECT_EQ(tmpl.find("height")->getInt64(), CHAIN_HEIGHT + 1);
    uint32_t nBits = 0;
    {
        LOCK(cs_main);
        nBits = NextTargetBits(pindexChainTip, false, static_cast<uint32_t>(tmpl.find("curtime")->getInt64()));
    }
    EXPECT_EQ(Str(tmpl, "target"), CBigNum().AssignCompact(nBits).ToUint256().ToHex());
    EXPECT_EQ(Str(tmpl, "bits"), CompactBitsHex(nBits));
    EXPECT_EQ(tmpl.find("coinbasevalue")->kind(), JsonKind::Int);
    const JsonArray& txs = tmpl.find("transactions")->getArray();
    ASSERT_EQ(txs.size(), 2u);
    EXPECT_EQ(Str(txs[0].getObject(), "hash"), txParent.GetHash().ToHex());
    EXPECT_EQ(WriteJsonCompact(txs[0]).find("\"fee\":" + std::to_string(TEST_FEE) + ",\"depends\":[],\"sigops\":"),
              WriteJsonCompact(txs[0]).find("\"fee\""));
    EXPECT_EQ(WriteJsonCompact(*txs[1].getObject().find("depends")), "[1]");

    const std::string strInvalidMode = RpcErrorText(RpcInvalidParameter, "Invalid mode");
    EXPECT_EQ(RunRpc("getblocktemplate", {ParseJson("{\"mode\":\"proposal\"}")}), strInvalidMode);
    EXPECT_EQ(RunRpc("getblocktemplate", {ParseJson("{\"mode\":1}")}), strInvalidMode);
    EXPECT_EQ(RunRpc("getblocktemplate", {"template"}), RpcErrorText(RpcMiscError, "value is type str, expected obj"));
    for (const char* pszRequest : {"{}", "{\"mode\":null}", "{\"mode\":\"template\"}"})
        EXPECT_EQ(Object("getblocktemplate", {ParseJson(pszRequest)}).find("transactions")->getArray().size(), 2u)
            << pszRequest;
}

TEST_F(RpcMiningTest, SubmitBlockDecodesOrRefuses) {
    CBlock block;
    {
        LOCK(cs_main);
        ASSERT_TRUE(block.ReadFromDisk(pindexChainTip));
    }
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << block;
    const std::string strHex = ToHexString(ss.begin(), ss.end());
    const std::string strDecodeFailed = RpcErrorText(RpcDeserializationError, "Block decode failed");
    EXPECT_EQ(RunRpc("submitblock", {strHex.substr(0, strHex.size() - 2)}), strDecodeFailed);
    EXPECT_EQ(RunRpc("submitblock", {strHex.substr(0, 160)}), strDecodeFailed);
    EXPECT_EQ(RunRpc("submitblock", {""}), strDecodeFailed);
    EXPECT_EQ(RunRpc("submitblock", {"not hex"}), strDecodeFailed);
    // Known already: refused, and the second parameter is ignored.
    EXPECT_EQ(RunRpc("submitblock", {strHex, JsonObject()}), "\"rejected\"");
}

TEST(WorkData, OnlyExactly128BytesParse) {
    for (size_t nBytes : {0, 1, 127, 129, 256}) {
        try {
            ParseSubmittedWork(std::string(2 * nBytes, 'a'));
            ADD_FAILURE() << nBytes;
        } catch (const JsonValue& error) {
            EXPECT_EQ(WriteJsonCompact(error), RpcErrorText(RpcInvalidParameter, "Invalid parameter"));
        }
    }
    std::vector<unsigned char> vch(128);
    for (size_t i = 0; i < vch.size(); i++)
        vch[i] = static_cast<unsigned char>(i);
    const CSubmittedWork work = ParseSubmittedWork(ToHexString(ReverseWords(vch)));
    EXPECT_EQ(work.nTime, 0x47464544u);
    EXPECT_EQ(work.nNonce, 0x4f4e4d4cu);
    EXPECT_EQ(work.hashMerkleRoot.begin()[0], 36);
    EXPECT_EQ(work.hashMerkleRoot.begin()[31], 67);
}

} // namespace

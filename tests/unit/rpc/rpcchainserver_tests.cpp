// The chain and raw-transaction commands as a client meets them: over HTTP through the real RPC server on
// 127.0.0.1, against a test chain.
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpcserver.h"
#include "script/base58.h"
#include "testutil/testchain.h"
#include "unit/rpc/rpcserverfixture.h"
#include "util/options.h"
#include "util/shutdown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RpcChainServerTest : public TestChain {
protected:
    OptionMap savedOptions = mapOptions;
    uint16_t nPort = 0;

    void SetUp() override {
        TestChain::SetUp();
        mapOptions["-rpcuser"] = "alice";
        mapOptions["-rpcpassword"] = "a-password-long-enough-to-spare-the-wait";
        mapOptions["-rpcport"] = "0";
        ASSERT_TRUE(StartRpcServer());
        ASSERT_TRUE(WaitForRpcServerStart());
        nPort = RpcListenPort();
    }
    void TearDown() override {
        StopRpcServer();
        EXPECT_EQ(RpcConnectionThreadsRunning(), 0u);
        fNodeShutdown = false;
        mapOptions = savedOptions;
        TestChain::TearDown();
    }

    // The reply object of one call, as a client reads it from the body.
    JsonObject Call(const std::string& strMethod, const std::string& strParams) {
        const std::string strBody = "{\"method\":\"" + strMethod + "\",\"params\":" + strParams + ",\"id\":1}";
        CPlainClient client(nPort);
        EXPECT_TRUE(client.Connected());
        EXPECT_TRUE(client.Send(
            "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(strBody.size()) + "\r\nAuthorization: Basic " +
            EncodeBase64String(mapOptions["-rpcuser"] + ":" + mapOptions["-rpcpassword"]) + "\r\n\r\n" + strBody));
        const std::string strReply = client.ReadReply();
        JsonValue reply;
        EXPECT_TRUE(ReadJson(strReply.substr(strReply.find("\r\n\r\n") + 4), reply)) << strReply;
        return reply.kind() == JsonKind::Obj ? reply.getObject() : JsonObject();
    }
    std::string Result(const std::string& strMethod, const std::string& strParams = "[]") {
        const JsonObject reply = Call(strMethod, strParams);
        const JsonValue* pError = reply.find("error");
        EXPECT_TRUE(pError != nullptr && pError->isNull()) << strMethod << " " << WriteJsonCompact(reply);
        const JsonValue* pResult = reply.find("result");
        return pResult != nullptr ? WriteJsonCompact(*pResult) : std::string();
    }
};

std::string Unquoted(const std::string& strJsonText) { return strJsonText.substr(1, strJsonText.size() - 2); }

} // namespace

TEST_F(RpcChainServerTest, APaymentIsCreatedSignedSentAndMinedOverRpc) {
    ExtendTo(11);
    EXPECT_EQ(Result("getblockcount"), "11");
    EXPECT_EQ(Result("getblockhash", "[0]"), "\"" + NetworkGenesisHash().ToHex() + "\"");
    EXPECT_EQ(Call("getblockhash", "[12]").find("error")->getObject().find("message")->getStr(),
              "Block number out of range.");

    const CTransaction txFunding = FundingCoinbase();
    const CKey key2 = FixtureKey(2);
    const std::string strAddress2 = CBase58Address(CDestination(key2.GetPubKey().ComputeKeyID())).Encode();
    const std::string strUnsigned =
        Result("createrawtransaction",
               "[[{\"txid\":\"" + txFunding.GetHash().ToHex() + "\",\"vout\":1}],{\"" + strAddress2 + "\":999.5}]");
    bool fCompressed = false;
    const CLockedBytes vchSecret = FixtureKey(1).GetSecret(fCompressed);
    const std::string strWif = CBase58Secret(vchSecret, fCompressed).Encode();
    JsonValue signResult;
    ASSERT_TRUE(ReadJson(Result("signrawtransaction", "[" + strUnsigned + ",null,[\"" + strWif + "\"]]"), signResult));
    EXPECT_TRUE(signResult.getObject().find("complete")->getBool());
    const std::string strSigned = signResult.getObject().find("hex")->getStr();

    const std::string strId = Result("sendrawtransaction", "[\"" + strSigned + "\"]");
    EXPECT_EQ(Result("getrawmempool"), "[" + strId + "]");
    const CTransaction tx = [&] {
        CDataStream ss(ParseHexBytes(strSigned), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        CTransaction txRead;
        ss >> txRead;
        return txRead;
    }();
    EXPECT_EQ(Unquoted(strId), tx.GetHash().ToHex());
    {
        LOCK(cs_main);
        Extend(pindexChainTip, {tx});
    }
    EXPECT_EQ(Result("getrawmempool"), "[]");
    JsonValue block;
    ASSERT_TRUE(ReadJson(Result("getblockbynumber", "[12]"), block));
    EXPECT_EQ(WriteJsonCompact(block.getObject().find("tx")->getArray().at(1)), strId);
    JsonValue verbose;
    ASSERT_TRUE(ReadJson(Result("getrawtransaction", "[" + strId + ",1]"), verbose));
    EXPECT_EQ(verbose.getObject().find("confirmations")->getInt64(), 1);
}

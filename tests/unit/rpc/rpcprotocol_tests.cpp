#include "rpc/rpcprotocol.h"

#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "testutil/loggedtext.h"
#include "testutil/tempdatadir.h"
#include "util/time.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

JsonValue Parse(const std::string& text) {
    JsonValue value;
    if (!ReadJson(text, value)) throw std::runtime_error("test text is not JSON: " + text);
    return value;
}

// The error object that parseFrom throws, in compact text, or "ok".
std::string ParseError(RpcRequest& request, const std::string& text) {
    try {
        request.parseFrom(Parse(text));
    } catch (const JsonValue& error) {
        return WriteJsonCompact(error);
    }
    return "ok";
}

} // namespace

TEST(RpcProtocolTest, ErrorObjectsAndStatuses) {
    EXPECT_EQ(WriteJsonCompact(MakeRpcError(RpcMethodNotFound, "Method not found")),
              "{\"code\":-32601,\"message\":\"Method not found\"}");
    EXPECT_EQ(HttpStatusForRpcError(RpcInvalidRequest), 400);
    EXPECT_EQ(HttpStatusForRpcError(RpcMethodNotFound), 404);
    for (int32_t nCode : {RpcParseError,       RpcMiscError,           RpcForbiddenBySafeMode, RpcTypeError,
                          RpcWalletError,      RpcInvalidAddressOrKey, RpcInsufficientFunds,   RpcOutOfMemory,
                          RpcInvalidParameter, RpcNotConnected,        RpcInInitialDownload,   RpcInvalidAccountName,
                          RpcKeyPoolRanOut,    RpcUnlockNeeded,        RpcPassphraseIncorrect, RpcWrongEncryptionState,
                          RpcEncryptionFailed, RpcAlreadyUnlocked,     RpcDatabaseError,       RpcDeserializationError})
        EXPECT_EQ(HttpStatusForRpcError(nCode), 500) << nCode;
    EXPECT_EQ(HttpStatusForRpcErrorObject(Parse("{\"code\":-32600,\"message\":\"\"}")), 400);
    EXPECT_EQ(HttpStatusForRpcErrorObject(Parse("{\"code\":\"-32601\"}")), 500);
    EXPECT_EQ(HttpStatusForRpcErrorObject(Parse("{\"code\":18446744073709551615}")), 500);
    EXPECT_EQ(HttpStatusForRpcErrorObject(JsonValue()), 500);
}

TEST(RpcProtocolTest, ParseFromReadsTheIdBeforeAnyOtherCheck) {
    const struct {
        const char* pszRequest;
        const char* pszError;
        const char* pszId;
    } cases[] = {
        {"5", "{\"code\":-32600,\"message\":\"Invalid Request object\"}", "null"},
        {"[]", "{\"code\":-32600,\"message\":\"Invalid Request object\"}", "null"},
        {"{}", "{\"code\":-32600,\"message\":\"Missing method\"}", "null"},
        {"{\"id\":7,\"method\":null}", "{\"code\":-32600,\"message\":\"Missing method\"}", "7"},
        {"{\"id\":[1],\"method\":5}", "{\"code\":-32600,\"message\":\"Method must be a string\"}", "[1]"},
        {"{\"method\":\"getinfo\",\"params\":\"x\",\"id\":7}",
         "{\"code\":-32600,\"message\":\"Params must be an array\"}", "7"},
        {"{\"method\":\"a\",\"params\":{},\"id\":\"s\"}", "{\"code\":-32600,\"message\":\"Params must be an array\"}",
         "\"s\""},
        {"{\"method\":\"a\",\"id\":1,\"id\":2}", "ok", "1"},
        {"{\"method\":\"a\",\"params\":null}", "ok", "null"},
    };
    for (const auto& c : cases) {
        RpcRequest request;
        EXPECT_EQ(ParseError(request, c.pszRequest), c.pszError) << c.pszRequest;
        EXPECT_EQ(WriteJsonCompact(request.id), c.pszId) << c.pszRequest;
    }

    RpcRequest request;
    ASSERT_EQ(ParseError(request, "{\"params\":[1,\"x\"],\"method\":\"m\",\"method\":\"n\",\"params\":[]}"), "ok");
    EXPECT_EQ(request.strMethod, "m");
    EXPECT_EQ(WriteJsonCompact(request.params), "[1,\"x\"]");
    // A request without parameters after one with them: the record is filled afresh.
    ASSERT_EQ(ParseError(request, "{\"method\":\"m\"}"), "ok");
    EXPECT_TRUE(request.params.empty());
    EXPECT_TRUE(request.id.isNull());
}

TEST(RpcProtocolTest, ParseFromLogsEveryMethodButTheWorkCommands) {
    RpcRequest request;
    EXPECT_EQ(LoggedText([&] { ParseError(request, "{\"method\":\"nosuchmethod\"}"); }),
              "ThreadRPCServer method=nosuchmethod\n");
    EXPECT_EQ(LoggedText([&] { ParseError(request, "{\"method\":\"getwork\"}"); }), "");
    EXPECT_EQ(LoggedText([&] { ParseError(request, "{\"method\":\"getblocktemplate\"}"); }), "");
    EXPECT_EQ(LoggedText([&] { ParseError(request, "{\"method\":\"getworkex\"}"); }),
              "ThreadRPCServer method=getworkex\n");
}

TEST(RpcProtocolTest, RepliesPutTheResultOnlyWithoutAnError) {
    const JsonValue error = MakeRpcError(RpcMiscError, "x");
    EXPECT_EQ(WriteRpcReply(JsonValue(1.0), JsonValue(), JsonValue(3)),
              "{\"result\":1.00000000,\"error\":null,\"id\":3}\n");
    EXPECT_EQ(WriteRpcReply(JsonValue("kept out"), error, JsonValue("a")),
              "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"x\"},\"id\":\"a\"}\n");
    EXPECT_EQ(WriteJsonCompact(MakeRpcReplyObject(JsonValue(), JsonValue(), JsonValue())),
              "{\"result\":null,\"error\":null,\"id\":null}");
}

TEST(RpcProtocolTest, ErrorReplyIsACompleteHttpReply) {
    SetMockTime(1794643509);
    const struct {
        int32_t nCode;
        const char* pszStatusLine;
    } cases[] = {
        {RpcInvalidRequest, "HTTP/1.1 400 Bad Request\r\n"},
        {RpcMethodNotFound, "HTTP/1.1 404 Not Found\r\n"},
        {RpcParseError, "HTTP/1.1 500 Internal Server Error\r\n"},
        {RpcForbiddenBySafeMode, "HTTP/1.1 500 Internal Server Error\r\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream stream;
        WriteRpcErrorReply(stream, MakeRpcError(c.nCode, "m"), JsonValue(9));
        const std::string strBody =
            FormatString("{\"result\":null,\"error\":{\"code\":%d,\"message\":\"m\"},\"id\":9}\n", c.nCode);
        EXPECT_EQ(stream.str(), std::string(c.pszStatusLine) +
                                    "Date: Sat, 14 Nov 2026 08:05:09 +0000\r\n"
                                    "Connection: close\r\n"
                                    "Content-Length: " +
                                    std::to_string(strBody.size()) +
                                    "\r\n"
                                    "Content-Type: application/json\r\n"
                                    "Server: tovalint-json-rpc/" +
                                    FullVersionString() + "\r\n\r\n" + strBody);
    }
    SetMockTime(0);
}

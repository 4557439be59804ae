/*
 * Feeds request bodies to AnswerRpcRequestBody and checks the HTTP status, the exact reply text
 * and the error flag. Three small handlers, one that echoes, one that throws a plain exception and
 * one that throws a coded error, replace the node's commands through a table passed as an
 * argument. One test calls ExecuteRpcRequestBody directly to see what a throw leaves behind, and
 * the last passes no table and so reaches the node's own commands.
 */
#include "rpc/rpcdispatch.h"

#include "testutil/tempdatadir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Returning the parameters makes the reply show what the dispatcher handed over: an absent or null
// "params" arrives as an empty array.
JsonValue Echo(const JsonArray& params, bool) { return params; }
// A plain exception has no code of its own, so the reply carries -1. The line break in the message
// checks that it is escaped in the JSON text.
JsonValue FailPlain(const JsonArray&, bool) { throw std::runtime_error("fail\nits usage"); }
// Throws a JSON error object instead of a std::exception; its own code, -5 in the replies, is
// kept.
JsonValue FailCoded(const JsonArray&, bool) { throw MakeRpcError(RpcInvalidAddressOrKey, "Block not found"); }

const RpcCommandEntry TEST_ENTRIES[] = {
    {"echo", &Echo, true, true},
    {"fail", &FailPlain, true, true},
    {"coded", &FailCoded, true, true},
};

class RpcDispatchTest : public ::testing::Test {
protected:
    const RpcCommandTable table{TEST_ENTRIES};
};

} // namespace

// For a single request the error decides the status: -32600 gives 400, -32601 gives 404 and the
// others 500. A batch answers 200 even if every entry fails, as [[]] does, with the errors inside
// the array and one line break after it. Where a key is repeated the first one counts, so the row
// with two methods runs echo with id 1. A body cut short has a null id, although its text contains
// one.
TEST_F(RpcDispatchTest, BodiesGiveTheirRepliesAndStatuses) {
    const struct {
        const char* pszBody;
        int nStatus;
        const char* pszReply;
    } cases[] = {
        {"{}", 400, "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Missing method\"},\"id\":null}\n"},
        {"{\"method\":\"getinfo\",\"params\":\"x\",\"id\":7}", 400,
         "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Params must be an array\"},\"id\":7}\n"},
        {"{\"method\":5,\"id\":3}", 400,
         "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Method must be a string\"},\"id\":3}\n"},
        {"{\"method\":\"echo\",\"id\":1}", 200, "{\"result\":[],\"error\":null,\"id\":1}\n"},
        {"{\"method\":\"echo\",\"params\":null,\"id\":1}", 200, "{\"result\":[],\"error\":null,\"id\":1}\n"},
        {"{\"method\":\"echo\",\"params\":[1.5,\"a\",{\"k\":[]}],\"id\":{\"x\":[null]}}", 200,
         "{\"result\":[1.50000000,\"a\",{\"k\":[]}],\"error\":null,\"id\":{\"x\":[null]}}\n"},
        {"{\"id\":1,\"method\":\"echo\",\"params\":[1],\"id\":2,\"method\":\"fail\",\"params\":\"x\"}", 200,
         "{\"result\":[1],\"error\":null,\"id\":1}\n"},
        {"{\"method\":\"nosuch\",\"id\":\"a\"}", 404,
         "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":\"a\"}\n"},
        {"{\"method\":\"fail\",\"id\":4}", 500,
         "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"fail\\nits usage\"},\"id\":4}\n"},
        {"{\"method\":\"coded\",\"id\":4}", 500,
         "{\"result\":null,\"error\":{\"code\":-5,\"message\":\"Block not found\"},\"id\":4}\n"},
        {"true", 500,
         "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Top-level object parse error\"},\"id\":null}\n"},
        {"\"echo\"", 500,
         "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Top-level object parse error\"},\"id\":null}\n"},
        {"this is not JSON", 500,
         "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}\n"},
        // The body that an oversized content length leaves.
        {"", 500, "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}\n"},
        {"{\"method\":\"echo\",\"id\":1", 500,
         "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}\n"},
        {"[]", 200, "[]\n"},
        {"[{\"method\":\"echo\",\"params\":[1],\"id\":1},{\"method\":\"nosuch\",\"id\":2}]", 200,
         "[{\"result\":[1],\"error\":null,\"id\":1},"
         "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":2}]\n"},
        {"[5,{\"method\":\"fail\",\"id\":9},{\"method\":\"echo\",\"params\":\"x\",\"id\":8},{\"method\":\"echo\"}]",
         200,
         "[{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request object\"},\"id\":null},"
         "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"fail\\nits usage\"},\"id\":9},"
         "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Params must be an array\"},\"id\":8},"
         "{\"result\":[],\"error\":null,\"id\":null}]\n"},
        {"[[]]", 200,
         "[{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request object\"},\"id\":null}]\n"},
    };
    for (const auto& c : cases) {
        const RpcBodyAnswer answer = AnswerRpcRequestBody(c.pszBody, table);
        EXPECT_EQ(answer.nHttpStatus, c.nStatus) << c.pszBody;
        EXPECT_EQ(answer.strReplyBody, c.pszReply) << c.pszBody;
        // The flag follows the status, so a batch with failed entries is not an error reply.
        EXPECT_EQ(answer.fErrorReply, c.nStatus != 200) << c.pszBody;
    }
}

// The request is an output argument: its id must be stored before the command runs, since the
// throw skips everything after it. An array as id checks that any JSON value is kept whole.
TEST_F(RpcDispatchTest, AFailedSingleRequestLeavesItsIdForTheErrorReply) {
    RpcRequest request;
    try {
        ExecuteRpcRequestBody("{\"id\":[\"x\"],\"method\":\"coded\"}", request, table);
        FAIL() << "no error";
    } catch (const JsonValue& error) {
        EXPECT_EQ(error.getObject().find("code")->getInt64(), RpcInvalidAddressOrKey);
    }
    EXPECT_EQ(request.id, JsonValue(JsonArray{"x"}));
}

TEST(RpcDispatchNodeTableTest, CommandsNotBuiltYetAnswerWithAnError) {
    const RpcBodyAnswer answer = AnswerRpcRequestBody("{\"method\":\"getaccountaddress\",\"params\":[\"a\"],\"id\":1}");
    EXPECT_EQ(answer.nHttpStatus, 500);
    // Built now, it answers from the handler: the node under test has no wallet.
    EXPECT_EQ(answer.strReplyBody,
              "{\"result\":null,\"error\":{\"code\":-4,\"message\":\"Error: No wallet is loaded.\"},\"id\":1}\n");
    // With no parameters the usage text wins over the missing wallet, so the handler checks the
    // parameter count first.
    EXPECT_EQ(AnswerRpcRequestBody("{\"method\":\"getaccountaddress\",\"params\":[],\"id\":1}").strReplyBody,
              "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"getaccountaddress <account>\\nReturns the "
              "current Tovalint address for receiving payments to this account.\"},\"id\":1}\n");
}

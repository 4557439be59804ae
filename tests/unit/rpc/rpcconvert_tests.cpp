/*
 * Runs lists of text parameters through ConvertCliParams and single values through
 * ConvertRpcParam, then compares the outcome with one expected string. Two helpers turn both a
 * converted value and a std::runtime_error into text, so a table row can expect success or failure
 * in the same column. The rows share no state, so their order does not matter.
 */
#include "rpc/rpcconvert.h"

#include "rpc/jsonwriter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The compact text of the converted parameters, or the text of the error.
std::string Convert(const std::string& strMethod, const std::vector<std::string>& vTexts) {
    try {
        return WriteJsonCompact(ConvertCliParams(strMethod, vTexts));
    } catch (const std::runtime_error& e) {
        return std::string("error: ") + e.what();
    }
}

// The value comes in as a copy because ConvertRpcParam changes its argument in place. The kind is
// written after the text, so a row checks the resulting type as well as the digits: the text "5"
// gives "5 int" or "5.00000000 real".
std::string ConvertOne(JsonValue value, JsonKind kind, bool fAllowNull) {
    try {
        ConvertRpcParam(value, kind, fAllowNull);
        return WriteJsonCompact(value) + " " + JsonKindName(value.kind());
    } catch (const std::runtime_error& e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace

// Method and position together choose the expected kind. The second parameter of sendtoaddress is
// real and takes "2" as 2.00000000, while that of listtransactions is int and refuses "10.5". Null
// passes at the later positions of signrawtransaction but not where createrawtransaction wants an
// object. A list shorter than the table's positions is accepted, as walletpassphrase shows with
// one parameter.
TEST(ConvertCliParamsTest, ConvertsThePositionsOfTheTable) {
    const struct {
        const char* pszMethod;
        std::vector<std::string> vTexts;
        const char* pszExpected;
    } cases[] = {
        {"sendtoaddress", {"TAddr", "1.5"}, "[\"TAddr\",1.50000000]"},
        {"sendtoaddress", {"TAddr", "2"}, "[\"TAddr\",2.00000000]"},
        {"sendtoaddress", {"TAddr", "abc"}, "error: Error parsing JSON:abc"},
        {"sendtoaddress", {"TAddr", ""}, "error: Error parsing JSON:"},
        {"sendtoaddress", {"TAddr", "true"}, "error: value is type bool, expected real"},
        {"listtransactions", {"*", "10.5"}, "error: value is type real, expected int"},
        {"listtransactions", {"*", "10", "-3"}, "[\"*\",10,-3]"},
        {"signrawtransaction", {"00", "null", "null"}, "[\"00\",null,null]"},
        {"signrawtransaction", {"00", "[{\"txid\":\"ab\"}]"}, "[\"00\",[{\"txid\":\"ab\"}]]"},
        {"createrawtransaction", {"[]", "null"}, "error: value is type null, expected obj"},
        {"sendmany", {"", "{\"a\":1,\"b\":0.5}", "3"}, "[\"\",{\"a\":1,\"b\":0.50000000},3]"},
        {"sendmany", {"", "[1]"}, "error: value is type array, expected obj"},
        // A text in JSON quotes is unwrapped first, at every level of quoting.
        {"getblockhash", {"\"5\""}, "[5]"},
        {"getblockhash", {"\"\\\"5\\\"\""}, "[5]"},
        {"getblockhash", {"\"x\""}, "error: Error parsing JSON:x"},
        {"stop", {"true"}, "[true]"},
        {"stop", {"1"}, "error: value is type int, expected bool"},
        {"walletpassphrase", {"secret", "60", "false"}, "[\"secret\",60,false]"},
        {"walletpassphrase", {"secret"}, "[\"secret\"]"},
        {"getblocktemplate", {"{\"mode\":\"template\"}"}, "[{\"mode\":\"template\"}]"},
        {"addmultisigaddress", {"2", "[\"k1\",\"k2\"]", "acc"}, "[2,[\"k1\",\"k2\"],\"acc\"]"},
        {"listunspent", {"1", "9999999", "[\"a\"]"}, "[1,9999999,[\"a\"]]"},
        {"reservebalance", {"true", "100"}, "[true,100.00000000]"},
        {"sendalert", {"m", "k", "1", "2", "3", "4", "5"}, "[\"m\",\"k\",1,2,3,4,5]"},
        {"keypoolrefill", {"18446744073709551615"}, "[18446744073709551615]"},
        // Commands outside the table, and a name in another case, keep every parameter a string.
        {"getinfo", {"1", "true", "{}"}, "[\"1\",\"true\",\"{}\"]"},
        {"SENDTOADDRESS", {"a", "1"}, "[\"a\",\"1\"]"},
        {"getbalance", {}, "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Convert(c.pszMethod, c.vTexts), c.pszExpected) << c.pszMethod;
}

// An int widens to real, but a real is refused as int, even 5.0. UINT64_MAX is 2^64 - 1, which a
// double cannot hold, so it rounds to 2^64 and prints as 18446744073709551616. A null passes
// unchanged only with fAllowNull; the text "null" is parsed first and then follows the same rule.
TEST(ConvertRpcParamTest, KindsNullsAndTexts) {
    const struct {
        JsonValue value;
        JsonKind kind;
        bool fAllowNull;
        const char* pszExpected;
    } cases[] = {
        {JsonValue("5"), JsonKind::Int, false, "5 int"},
        {JsonValue("5"), JsonKind::Real, false, "5.00000000 real"},
        {JsonValue("5.0"), JsonKind::Int, false, "error: value is type real, expected int"},
        {JsonValue("[1,2]"), JsonKind::Array, false, "[1,2] array"},
        {JsonValue("{"), JsonKind::Obj, false, "error: Error parsing JSON:{"},
        {JsonValue(), JsonKind::Array, true, "null null"},
        {JsonValue(), JsonKind::Array, false, "error: value is type null, expected array"},
        {JsonValue("null"), JsonKind::Int, true, "null null"},
        {JsonValue(true), JsonKind::Bool, false, "true bool"},
        {JsonValue("true"), JsonKind::Bool, false, "true bool"},
        {JsonValue(7), JsonKind::Real, false, "7.00000000 real"},
        {JsonValue(UINT64_MAX), JsonKind::Real, false, "18446744073709551616.00000000 real"},
        {JsonValue(7.5), JsonKind::Int, false, "error: value is type real, expected int"},
        {JsonValue(JsonArray()), JsonKind::Obj, false, "error: value is type array, expected obj"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertOne(c.value, c.kind, c.fAllowNull), c.pszExpected) << WriteJsonCompact(c.value);

    // Deeply quoted text costs no stack: each level is one pass of a loop.
    std::string strText = "1";
    // Each pass adds two outer quotes and a backslash before every quote or backslash already
    // there, so n characters become 2n + 1: 1, 3, 7 and so on, up to 8191 after twelve passes.
    for (int i = 0; i < 12; i++)
        strText = WriteJsonCompact(strText);
    EXPECT_EQ(ConvertOne(JsonValue(strText), JsonKind::Int, false), "1 int");
}

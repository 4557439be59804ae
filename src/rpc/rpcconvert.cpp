/*
 * Turns text parameters into typed JSON by looking up command name and position in a constant
 * table. ConvertCliParams first wraps each text as a JSON string, then lets ConvertRpcParam
 * rewrite the listed positions in place. Nothing is kept between calls, and the first parameter
 * that cannot be converted ends the call with an exception.
 */
#include "rpc/rpcconvert.h"

#include "rpc/jsonreader.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// One typed position of one command, counted from 0; a command with several typed parameters has
// several rows.
struct CConversionRow {
    std::string_view strMethod;
    size_t nPosition;
    JsonKind kind;
    bool fAllowNull;
};

// No pair of method and position occurs twice, so the order of rows only decides which failure is
// reported first.
constexpr CConversionRow CONVERSIONS[] = {
    {"stop", 0, JsonKind::Bool, false},
    {"sendtoaddress", 1, JsonKind::Real, false},
    {"settxfee", 0, JsonKind::Real, false},
    {"getreceivedbyaddress", 1, JsonKind::Int, false},
    {"getreceivedbyaccount", 1, JsonKind::Int, false},
    {"listreceivedbyaddress", 0, JsonKind::Int, false},
    {"listreceivedbyaddress", 1, JsonKind::Bool, false},
    {"listreceivedbyaccount", 0, JsonKind::Int, false},
    {"listreceivedbyaccount", 1, JsonKind::Bool, false},
    {"getbalance", 1, JsonKind::Int, false},
    {"getblock", 1, JsonKind::Bool, false},
    {"getblockbynumber", 0, JsonKind::Int, false},
    {"getblockbynumber", 1, JsonKind::Bool, false},
    {"getblockhash", 0, JsonKind::Int, false},
    {"move", 2, JsonKind::Real, false},
    {"move", 3, JsonKind::Int, false},
    {"sendfrom", 2, JsonKind::Real, false},
    {"sendfrom", 3, JsonKind::Int, false},
    {"listtransactions", 1, JsonKind::Int, false},
    {"listtransactions", 2, JsonKind::Int, false},
    {"listaccounts", 0, JsonKind::Int, false},
    {"walletpassphrase", 1, JsonKind::Int, false},
    {"walletpassphrase", 2, JsonKind::Bool, false},
    {"getblocktemplate", 0, JsonKind::Obj, false},
    {"listsinceblock", 1, JsonKind::Int, false},
    {"sendalert", 2, JsonKind::Int, false},
    {"sendalert", 3, JsonKind::Int, false},
    {"sendalert", 4, JsonKind::Int, false},
    {"sendalert", 5, JsonKind::Int, false},
    {"sendalert", 6, JsonKind::Int, false},
    {"sendmany", 1, JsonKind::Obj, false},
    {"sendmany", 2, JsonKind::Int, false},
    {"reservebalance", 0, JsonKind::Bool, false},
    {"reservebalance", 1, JsonKind::Real, false},
    {"addmultisigaddress", 0, JsonKind::Int, false},
    {"addmultisigaddress", 1, JsonKind::Array, false},
    {"listunspent", 0, JsonKind::Int, false},
    {"listunspent", 1, JsonKind::Int, false},
    {"listunspent", 2, JsonKind::Array, false},
    {"getrawtransaction", 1, JsonKind::Int, false},
    {"createrawtransaction", 0, JsonKind::Array, false},
    {"createrawtransaction", 1, JsonKind::Obj, false},
    {"signrawtransaction", 1, JsonKind::Array, true},
    {"signrawtransaction", 2, JsonKind::Array, true},
    {"keypoolrefill", 0, JsonKind::Int, false},
    {"sendtostealthaddress", 1, JsonKind::Real, false},
};

} // namespace

void ConvertRpcParam(JsonValue& value, JsonKind kindWanted, bool fAllowNull) {
    // A loop rather than recursion: every pass unwraps one level of quoting, and a text of nested quotes must
    // not cost a stack frame per level.
    while (true) {
        // Tested on every pass, so the text null, still a string on the first pass, is accepted
        // once it has been read.
        if (fAllowNull && value.isNull()) return;
        if (value.kind() != JsonKind::Str) break;
        // A separate value, because the text being parsed belongs to value itself.
        JsonValue parsed;
        if (!ReadJson(value.getStr(), parsed)) throw std::runtime_error("Error parsing JSON:" + value.getStr());
        value = std::move(parsed);
    }
    if (value.kind() == kindWanted) return;
    // For sendtoaddress, position 1, the text 5 is read as an integer and becomes the real 5.
    // Nothing converts the other way, so 1.5 in an integer position is a type error.
    if (kindWanted == JsonKind::Real && value.kind() == JsonKind::Int) {
        value = JsonValue(value.getReal());
        return;
    }
    ThrowJsonTypeError(value.kind(), kindWanted);
}

JsonArray ConvertCliParams(const std::string& strMethod, const std::vector<std::string>& vTexts) {
    JsonArray params;
    params.reserve(vTexts.size());
    for (const std::string& strText : vTexts)
        params.emplace_back(strText);
    // The size test passes over optional parameters that were left out; they are not filled in
    // here.
    for (const CConversionRow& row : CONVERSIONS)
        if (row.strMethod == strMethod && row.nPosition < params.size())
            ConvertRpcParam(params[row.nPosition], row.kind, row.fAllowNull);
    return params;
}

// Hostile HTTP request bodies through the JSON-RPC dispatch and the node's own command table, on the fuzz chain
// with a node's wallets (common/fuzzwallet.h): every body gets a reply that is JSON, with a status that fits it,
// the request's id echoed, one reply per batch element, and the node lock free afterwards. Bodies of odd length
// run in safe mode. Everything the commands changed is put back after each body.
//
// Three commands are given their real handler with one change, so that nothing is written or read outside the
// fuzz target's own folder: the file that backupwallet, dumpwallet and importwallet are named is looked for in
// FuzzWallet::FilesDir(), under its name with everything but letters, digits, '.', '-' and '_' taken out (and no
// leading dot). keypoolrefill fills to at most MAX_FUZZ_KEYPOOL keys, so that a body cannot ask for hours of
// key making; stop, whose shutdown request nothing in the target answers, only sets what Reset clears.
#include "fuzzwallet.h"

#include "chain/chainstate.h"
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpckeys.h"
#include "rpc/rpcwalletlock.h"
#include "rpc/rpcwalletmaint.h"
#include "util/options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

constexpr int64_t MAX_FUZZ_KEYPOOL = 20;

// The name of a file inside FilesDir: what remains of the requested path's characters.
JsonArray WithConfinedPath(const JsonArray& params) {
    if (params.empty() || params[0].kind() != JsonKind::Str) return params;
    std::string strName;
    for (char c : params[0].getStr())
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            (c == '.' && !strName.empty()))
            strName += c;
    if (strName.empty()) strName = "file";
    JsonArray confined = params;
    confined[0] = JsonValue((FuzzWallet::FilesDir() / strName.substr(0, 64)).string());
    return confined;
}

JsonValue BackupWalletConfined(const JsonArray& params, bool fHelp) {
    return RpcBackupWallet(WithConfinedPath(params), fHelp);
}
JsonValue DumpWalletConfined(const JsonArray& params, bool fHelp) {
    return RpcDumpWallet(WithConfinedPath(params), fHelp);
}
JsonValue ImportWalletConfined(const JsonArray& params, bool fHelp) {
    return RpcImportWallet(WithConfinedPath(params), fHelp);
}
JsonValue KeyPoolRefillBounded(const JsonArray& params, bool fHelp) {
    if (params.empty() || params[0].kind() != JsonKind::Int || params[0].getInt64() <= MAX_FUZZ_KEYPOOL)
        return RpcKeyPoolRefill(params, fHelp);
    JsonArray bounded = params;
    bounded[0] = JsonValue(MAX_FUZZ_KEYPOOL);
    return RpcKeyPoolRefill(bounded, fHelp);
}

// The node's table, then the entries that replace four of its commands (a later entry of a name wins); each keeps
// the flags of the command it replaces.
RpcCommandTable MakeFuzzTable() {
    std::vector<RpcCommandEntry> vEntries(rpcCommandEntries.begin(), rpcCommandEntries.end());
    const std::pair<std::string_view, RpcHandlerFn> replacements[] = {
        {"backupwallet", &BackupWalletConfined},
        {"dumpwallet", &DumpWalletConfined},
        {"importwallet", &ImportWalletConfined},
        {"keypoolrefill", &KeyPoolRefillBounded},
    };
    for (const auto& [strName, pfn] : replacements) {
        const RpcCommandEntry* pentry = rpcCommandTable.find(std::string(strName));
        if (pentry == nullptr) std::abort();
        vEntries.push_back({strName, pfn, pentry->fAllowedInSafeMode, pentry->fRunsUnlocked});
    }
    return RpcCommandTable(vEntries);
}

// The first member of that name in a request object, or null.
JsonValue IdOf(const JsonValue& request) {
    if (request.kind() != JsonKind::Obj) return JsonValue();
    const JsonValue* pId = request.getObject().find("id");
    return pId ? *pId : JsonValue();
}

void CheckReplyObject(const JsonValue& reply, const JsonValue& request) {
    const JsonObject& object = reply.getObject();
    Check(object.size() == 3 && object[0].first == "result" && object[1].first == "error" && object[2].first == "id");
    // Compared as written: a real id comes back with eight decimals.
    Check(WriteJsonCompact(object[2].second) == WriteJsonCompact(IdOf(request)));
    const JsonValue& error = object[1].second;
    if (error.isNull()) return;
    Check(object[0].second.isNull());
    const JsonObject& errorObject = error.getObject();
    Check(errorObject.size() == 2 && errorObject[0].first == "code" && errorObject[1].first == "message");
    Check(errorObject[0].second.kind() == JsonKind::Int && errorObject[1].second.kind() == JsonKind::Str);
}

void CheckAnswer(const std::string& strBody, const RpcBodyAnswer& answer) {
    Check(!cs_main.IsHeldByCurrentThread());
    Check(answer.fErrorReply == (answer.nHttpStatus != 200));
    Check(answer.nHttpStatus == 200 || answer.nHttpStatus == 400 || answer.nHttpStatus == 404 ||
          answer.nHttpStatus == 500);
    Check(!answer.strReplyBody.empty() && answer.strReplyBody.back() == '\n');

    JsonValue reply;
    Check(ReadJson(std::string_view(answer.strReplyBody).substr(0, answer.strReplyBody.size() - 1), reply));
    JsonValue request;
    const bool fJson = ReadJson(strBody, request);

    if (answer.fErrorReply) {
        // One error reply for the single request (or for a body that is no request at all).
        CheckReplyObject(reply, fJson ? request : JsonValue());
        Check(!reply.getObject()[1].second.isNull());
        return;
    }
    Check(fJson);
    if (request.kind() == JsonKind::Obj) {
        CheckReplyObject(reply, request);
        Check(reply.getObject()[1].second.isNull());
        return;
    }
    const JsonArray& vRequests = request.getArray();
    const JsonArray& vReplies = reply.getArray();
    Check(vReplies.size() == vRequests.size());
    for (size_t i = 0; i < vRequests.size(); i++)
        CheckReplyObject(vReplies[i], vRequests[i]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every request's method is logged; the log goes into the throw-away data directory of the chain.
    FuzzWallet::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const RpcCommandTable table = MakeFuzzTable();
    const std::string strBody(reinterpret_cast<const char*>(data), size);
    if (size % 2 == 1)
        mapOptions["-testsafemode"] = "1";
    else
        mapOptions.erase("-testsafemode");

    const RpcBodyAnswer answer = AnswerRpcRequestBody(strBody, table);
    CheckAnswer(strBody, answer);
    FuzzWallet::Reset();
    return 0;
}

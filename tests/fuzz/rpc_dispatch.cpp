// Hostile HTTP request bodies through the JSON-RPC dispatch, over a small table of stand-in commands: every body
// gets a reply that is JSON, with a status that fits it, the request's id echoed, one reply per batch element, and
// the node lock free afterwards. Bodies of odd length run in safe mode.
#include "fuzzdatadir.h"

#include "chain/chainstate.h"
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpcdispatch.h"
#include "util/options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

JsonValue Echo(const JsonArray& params, bool) { return params; }
JsonValue FailPlain(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1) throw std::runtime_error("fail [x]\nusage");
    return params.empty() ? JsonValue() : JsonValue(params[0].getStr());
}
JsonValue FailCoded(const JsonArray&, bool) { throw MakeRpcError(RpcInvalidParameter, "coded"); }
JsonValue Locked(const JsonArray&, bool) { return cs_main.IsHeldByCurrentThread(); }

const RpcCommandEntry STAND_INS[] = {
    {"echo", &Echo, true, true},
    {"fail", &FailPlain, true, false},
    {"coded", &FailCoded, false, true},
    {"locked", &Locked, false, false},
};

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every request's method is logged; the log goes into a throw-away data directory.
    FuzzDataDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const RpcCommandTable table(STAND_INS);
    const std::string strBody(reinterpret_cast<const char*>(data), size);
    if (size % 2 == 1)
        mapOptions["-testsafemode"] = "1";
    else
        mapOptions.erase("-testsafemode");

    const RpcBodyAnswer answer = AnswerRpcRequestBody(strBody, table);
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
        return 0;
    }
    Check(fJson);
    if (request.kind() == JsonKind::Obj) {
        CheckReplyObject(reply, request);
        Check(reply.getObject()[1].second.isNull());
        return 0;
    }
    const JsonArray& vRequests = request.getArray();
    const JsonArray& vReplies = reply.getArray();
    Check(vReplies.size() == vRequests.size());
    for (size_t i = 0; i < vRequests.size(); i++)
        CheckReplyObject(vReplies[i], vRequests[i]);
    return 0;
}

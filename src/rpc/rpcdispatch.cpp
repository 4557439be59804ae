/*
 * Reads a request body as JSON, runs one request or each element of a batch through the command
 * table, and builds the reply text. Failures inside a batch become element replies, while those of
 * a single request travel as exceptions up to AnswerRpcRequestBody, which turns them into an error
 * reply with a status.
 */
#include "rpc/rpcdispatch.h"

#include "rpc/httpreply.h"
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"

#include <exception>

namespace {

JsonValue RunBatchElement(const JsonValue& element, const RpcCommandTable& table) LOCKS_EXCLUDED(cs_main) {
    RpcRequest request;
    try {
        // Parsed inside the try, so a malformed element also gets its own reply, with whatever id
        // was read before the failure.
        request.parseFrom(element);
        JsonValue result = table.run(request.strMethod, request.params);
        return MakeRpcReplyObject(result, JsonValue(), request.id);
    } catch (const JsonValue& error) {
        return MakeRpcReplyObject(JsonValue(), error, request.id);
    } catch (const std::exception& e) {
        return MakeRpcReplyObject(JsonValue(), MakeRpcError(RpcParseError, e.what()), request.id);
    }
}

} // namespace

std::string ExecuteRpcRequestBody(const std::string& strBody, RpcRequest& request, const RpcCommandTable& table) {
    JsonValue body;
    if (!ReadJson(strBody, body)) throw MakeRpcError(RpcParseError, "Parse error");

    if (body.kind() == JsonKind::Obj) {
        request.parseFrom(body);
        JsonValue result = table.run(request.strMethod, request.params);
        return WriteRpcReply(result, JsonValue(), request.id);
    }
    if (body.kind() == JsonKind::Array) {
        // An empty batch gives an empty array of replies.
        JsonArray replies;
        replies.reserve(body.getArray().size());
        for (const JsonValue& element : body.getArray())
            replies.push_back(RunBatchElement(element, table));
        return WriteJsonCompact(JsonValue(std::move(replies))) + "\n";
    }
    throw MakeRpcError(RpcParseError, "Top-level object parse error");
}

RpcBodyAnswer AnswerRpcRequestBody(const std::string& strBody, const RpcCommandTable& table) {
    // Declared outside the try, so the id read before a failure is still there for the error
    // reply.
    RpcRequest request;
    JsonValue error;
    try {
        return RpcBodyAnswer{HTTP_OK, ExecuteRpcRequestBody(strBody, request, table), false};
    } catch (const JsonValue& e) {
        error = e;
    } catch (const std::exception& e) {
        error = MakeRpcError(RpcParseError, e.what());
    }
    return RpcBodyAnswer{HttpStatusForRpcErrorObject(error), WriteRpcReply(JsonValue(), error, request.id), true};
}

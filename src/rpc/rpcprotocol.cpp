#include "rpc/rpcprotocol.h"

#include "rpc/httpreply.h"
#include "rpc/jsonwriter.h"
#include "util/logging.h"

#include <ostream>
#include <stdexcept>

int HttpStatusForRpcError(int64_t nCode) {
    if (nCode == RpcInvalidRequest) return HTTP_BAD_REQUEST;
    if (nCode == RpcMethodNotFound) return HTTP_NOT_FOUND;
    return HTTP_INTERNAL_SERVER_ERROR;
}

JsonValue MakeRpcError(int32_t nCode, const std::string& strMessage) {
    JsonObject error;
    error.push_back("code", nCode);
    error.push_back("message", strMessage);
    return error;
}

void RpcRequest::parseFrom(const JsonValue& request) {
    if (request.kind() != JsonKind::Obj) throw MakeRpcError(RpcInvalidRequest, "Invalid Request object");
    const JsonObject& object = request.getObject();

    const JsonValue* pId = object.find("id");
    id = pId ? *pId : JsonValue();

    const JsonValue* pMethod = object.find("method");
    if (!pMethod || pMethod->isNull()) throw MakeRpcError(RpcInvalidRequest, "Missing method");
    if (pMethod->kind() != JsonKind::Str) throw MakeRpcError(RpcInvalidRequest, "Method must be a string");
    strMethod = pMethod->getStr();
    if (strMethod != "getwork" && strMethod != "getblocktemplate")
        DebugLogPrintf("ThreadRPCServer method=%s\n", strMethod.c_str());

    const JsonValue* pParams = object.find("params");
    if (!pParams || pParams->isNull())
        params.clear();
    else if (pParams->kind() == JsonKind::Array)
        params = pParams->getArray();
    else
        throw MakeRpcError(RpcInvalidRequest, "Params must be an array");
}

JsonValue MakeRpcReplyObject(const JsonValue& result, const JsonValue& error, const JsonValue& id) {
    JsonObject reply;
    reply.push_back("result", error.isNull() ? result : JsonValue());
    reply.push_back("error", error);
    reply.push_back("id", id);
    return reply;
}

std::string WriteRpcReply(const JsonValue& result, const JsonValue& error, const JsonValue& id) {
    return WriteJsonCompact(MakeRpcReplyObject(result, error, id)) + "\n";
}

int HttpStatusForRpcErrorObject(const JsonValue& error) {
    if (error.kind() != JsonKind::Obj) return HTTP_INTERNAL_SERVER_ERROR;
    const JsonValue* pCode = error.getObject().find("code");
    if (!pCode || pCode->kind() != JsonKind::Int) return HTTP_INTERNAL_SERVER_ERROR;
    try {
        return HttpStatusForRpcError(pCode->getInt64());
    } catch (const std::runtime_error&) {
        // An unsigned code above the signed range is none of the two codes with a status of their own.
        return HTTP_INTERNAL_SERVER_ERROR;
    }
}

void WriteRpcErrorReply(std::ostream& stream, const JsonValue& error, const JsonValue& id) {
    stream << BuildHttpReply(HttpStatusForRpcErrorObject(error), WriteRpcReply(JsonValue(), error, id), false);
    stream.flush();
}

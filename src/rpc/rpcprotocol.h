// JSON-RPC 1.0 as the server speaks it: requests, replies, error objects and their codes.
//
//   request := {"method": text, "params": array | null | absent, "id": any | absent}   (other members ignored;
//              for a repeated name the first member counts)
//   reply   := {"result": any, "error": null | error, "id": any}                       (members in this order)
//   error   := {"code": integer, "message": text}
// A body holds one request or an array of them (a batch), answered by one reply or an array of replies.
//
// Handlers raise an error by throwing the error object itself (a JsonValue made by MakeRpcError). It is no
// std::exception, so it passes every standard-exception handler untouched and reaches the client as it is.
#pragma once

#include "rpc/jsonvalue.h"

#include <cstdint>
#include <iosfwd>
#include <string>

enum RpcErrorCode : int32_t {
    // The body is not JSON, its top level is neither object nor array, or a standard exception came up while
    // processing a request (the message is its text).
    RpcParseError = -32700,
    RpcInvalidRequest = -32600,
    RpcMethodNotFound = -32601,
    // A standard exception escaped a command handler; among them every usage text.
    RpcMiscError = -1,
    RpcForbiddenBySafeMode = -2,
    RpcTypeError = -3,
    RpcWalletError = -4,
    RpcInvalidAddressOrKey = -5,
    RpcInsufficientFunds = -6,
    RpcOutOfMemory = -7,
    RpcInvalidParameter = -8,
    RpcNotConnected = -9,
    RpcInInitialDownload = -10,
    RpcInvalidAccountName = -11,
    RpcKeyPoolRanOut = -12,
    RpcUnlockNeeded = -13,
    RpcPassphraseIncorrect = -14,
    RpcWrongEncryptionState = -15,
    RpcEncryptionFailed = -16,
    RpcAlreadyUnlocked = -17,
    RpcDatabaseError = -20,
    RpcDeserializationError = -22,
};

// 400 for RpcInvalidRequest, 404 for RpcMethodNotFound, 500 for every other code.
int HttpStatusForRpcError(int64_t nCode);

// {"code": nCode, "message": strMessage}.
JsonValue MakeRpcError(int32_t nCode, const std::string& strMessage);

class RpcRequest {
public:
    JsonValue id; // null until read
    std::string strMethod;
    JsonArray params; // empty until read

    // Fills the request from one request value, or throws an error object (RpcInvalidRequest). The id is read
    // first, so that every later error of the request can still carry it. Logs the method, except for the two
    // work commands, which miners call many times a second.
    void parseFrom(const JsonValue& request);
};

// {"result": null when there is an error, else the result; "error": the error; "id": the id}.
JsonValue MakeRpcReplyObject(const JsonValue& result, const JsonValue& error, const JsonValue& id);

// The compact text of the reply object and a line feed.
std::string WriteRpcReply(const JsonValue& result, const JsonValue& error, const JsonValue& id);

// The HTTP status of an error reply for this error object (500 when it carries no integer code).
int HttpStatusForRpcErrorObject(const JsonValue& error);

// Writes the whole HTTP error reply for the error and the id (connection closed after it) and flushes.
void WriteRpcErrorReply(std::ostream& stream, const JsonValue& error, const JsonValue& id);

// One HTTP request body through the command table: a single request or a batch in, the reply body out.
//
// A single request answers with its reply and status 200, or on any failure with an error reply whose status
// follows the error code (after which the connection ends). A batch always answers 200 with an array holding one
// reply per element, in order: an element's failure never stops the batch.
#pragma once

#include "rpc/rpccommands.h"
#include "rpc/rpcprotocol.h"

#include <string>

// The reply body of a body that worked: the reply of the single request, or the array of element replies, each
// followed by a line feed. Throws an error object or a standard exception for a body that is not JSON, a top
// level that is neither object nor array, or a single request that failed; request then holds what was read of
// the single request, its id first (null when it was never parsed).
std::string ExecuteRpcRequestBody(const std::string& strBody, RpcRequest& request, const RpcCommandTable& table)
    LOCKS_EXCLUDED(cs_main);

struct RpcBodyAnswer {
    int nHttpStatus;
    std::string strReplyBody;
    // The reply is an error reply: the server closes the connection after it.
    bool fErrorReply;
};

// ExecuteRpcRequestBody with its failures turned into the error reply of WriteRpcErrorReply: an error object as
// it is, a standard exception as RpcParseError with its text, each with the single request's id.
RpcBodyAnswer AnswerRpcRequestBody(const std::string& strBody, const RpcCommandTable& table = rpcCommandTable)
    LOCKS_EXCLUDED(cs_main);

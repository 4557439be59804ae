// Running commands through the command table as the server does, with results and errors as compact JSON text.
#pragma once

#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcprotocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The command's result in compact text, or the error object it threw.
inline std::string RunRpc(const std::string& strMethod, const JsonArray& params = {}) {
    try {
        return WriteJsonCompact(rpcCommandTable.run(strMethod, params));
    } catch (const JsonValue& error) {
        return WriteJsonCompact(error);
    }
}

inline std::string RpcErrorText(int32_t nCode, const std::string& strMessage) {
    return WriteJsonCompact(MakeRpcError(nCode, strMessage));
}

inline std::string RpcUsage(const std::string& strMethod) {
    return RpcErrorText(RpcMiscError, rpcCommandTable.helpText(strMethod));
}

inline JsonValue ParseJson(const std::string& strText) {
    JsonValue value;
    EXPECT_TRUE(ReadJson(strText, value)) << strText;
    return value;
}

// The command-line client: one JSON-RPC call to a running server, its result or error printed, an exit code.
//
//   tovalint-cli [switches] method [parameter ...]
// Switches are the node's own options (-datadir, -conf, -rpcuser, -rpcpassword, -rpcssl, -rpcconnect, -rpcport);
// everything from the method on is the call, also arguments that begin with "-" or "/". Parameters are texts,
// converted to the kinds the method reads (ConvertCliParams).
#pragma once

#include "rpc/jsonvalue.h"

#include <string>

// A JSON-RPC error from the server exits with the absolute value of its code; any other failure with this.
inline constexpr int CLI_EXIT_FAILURE = 87;

// Runs the call named by the arguments (argv[0] is the program). Prints the result to standard output (exit code
// 0), or "error: " and the error to standard error.
int CommandLineRPC(int argc, const char* const argv[]);

// Posts {"method", "params", "id": 1} with Basic authentication to -rpcconnect (default 127.0.0.1) and -rpcport
// (default DefaultRpcPort), over TLS with -rpcssl, and returns the reply object. Failures are std::runtime_error
// with the texts the user sees.
JsonObject SendRpcCall(const std::string& strMethod, const JsonArray& params);

// The compact text of {"method": strMethod, "params": params, "id": id} and a line feed.
std::string WriteRpcRequest(const std::string& strMethod, const JsonArray& params, const JsonValue& id);

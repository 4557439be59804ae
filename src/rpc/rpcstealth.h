// The stealth-address commands: new, list and import owned stealth addresses of the main wallet, pay one (also
// reached through sendtoaddress with a stealth-address text), and walk the best chain for payments to them.
#pragma once

#include "rpc/jsonvalue.h"

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetNewStealthAddress(const JsonArray& params, bool fHelp);
JsonValue RpcListStealthAddresses(const JsonArray& params, bool fHelp);
JsonValue RpcImportStealthAddress(const JsonArray& params, bool fHelp);
JsonValue RpcSendToStealthAddress(const JsonArray& params, bool fHelp);
JsonValue RpcScanForStealthTxns(const JsonArray& params, bool fHelp);

// Keeping the main wallet sound from outside: a backup copy of its file, the check and repair of its spent flags
// against the transaction index, and an immediate rebroadcast of its unconfirmed transactions.
#pragma once

#include "rpc/jsonvalue.h"

// The command handlers (rpc/rpccommands.h).
JsonValue RpcBackupWallet(const JsonArray& params, bool fHelp);
JsonValue RpcCheckWallet(const JsonArray& params, bool fHelp);
JsonValue RpcRepairWallet(const JsonArray& params, bool fHelp);
JsonValue RpcResendTx(const JsonArray& params, bool fHelp);

// The raw-transaction commands (decode, create, sign and merge, look up, send) and the two JSON writers that
// every command showing a transaction shares.
//
// A raw transaction is the hex text (lower case, two digits per byte) of a transaction in its network form
// (script/txtypes.h) at protocol version NODE_PROTOCOL_VERSION. signrawtransaction takes one or more such forms
// back to back, each a variant of one transaction carrying some of its signatures:
//   variants := transaction+                     (read until no byte is left)
#pragma once

#include "chain/chainstate.h"
#include "rpc/jsonvalue.h"
#include "script/txtypes.h"
#include "util/uint256.h"

#include <cstdint>
#include <functional>
#include <vector>

// Appends "asm", "hex" (only with fIncludeHex), then "reqSigs", "type" and "addresses" for a script with
// destinations, or only "type" for a nonstandard or null-data script.
void OutputScriptJson(const CScript& script, JsonObject& out, bool fIncludeHex);

// Appends "txid", "version", "time", "locktime", "vin", "vout"; with a block hash other than 0 also "blockhash"
// and, for an indexed block, "confirmations" (0 off the best chain) and on the best chain the block's "time" and
// "blocktime". Reads the block index when a block hash is given: the caller then holds cs_main.
void TransactionJson(const CTransaction& tx, const uint256& hashBlock, JsonObject& out);

// Announces a transaction to every connected peer as an inventory item; the peers fetch it from the memory pool.
void RelayTransaction(const uint256& hashTx);

// One output that the main wallet can spend now, with the depth of its transaction (0: in the memory pool).
struct CRpcSpendableOutput {
    CTransaction tx;
    uint32_t n = 0;
    int nDepth = 0;
};
// What listunspent lists: every output the main wallet can spend now, unconfirmed ones included, without a
// coin-control choice. Called under cs_main and the main wallet's cs_wallet. Node start-up installs it over the
// wallet's spendable outputs; without one (null: no wallet was started) listunspent answers that no wallet is
// loaded.
typedef std::function<std::vector<CRpcSpendableOutput>()> RpcSpendableOutputSource;
void SetRpcSpendableOutputSource(RpcSpendableOutputSource source);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcDecodeScript(const JsonArray& params, bool fHelp);
JsonValue RpcDecodeRawTransaction(const JsonArray& params, bool fHelp);
JsonValue RpcSendRawTransaction(const JsonArray& params, bool fHelp);
JsonValue RpcCreateRawTransaction(const JsonArray& params, bool fHelp);
JsonValue RpcGetRawTransaction(const JsonArray& params, bool fHelp);
JsonValue RpcSignRawTransaction(const JsonArray& params, bool fHelp);
JsonValue RpcListUnspent(const JsonArray& params, bool fHelp);

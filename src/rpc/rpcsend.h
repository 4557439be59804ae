// The commands that pay from the main wallet or change how it may be used: sendtoaddress, sendfrom, sendmany,
// move (two accounting entries in one database transaction), reservebalance and setstakesplitthreshold.
#pragma once

#include "rpc/jsonvalue.h"

#include <cstddef>
#include <cstdint>

// An address text at least this long may be a stealth address.
inline constexpr size_t STEALTH_ADDRESS_MIN_TEXT = 76;
// The highest stake split threshold, in whole coins.
inline constexpr uint64_t MAX_STAKE_SPLIT_THRESHOLD = 999999;

// The command handlers (rpc/rpccommands.h).
JsonValue RpcSendToAddress(const JsonArray& params, bool fHelp);
JsonValue RpcSendFrom(const JsonArray& params, bool fHelp);
JsonValue RpcSendMany(const JsonArray& params, bool fHelp);
JsonValue RpcMove(const JsonArray& params, bool fHelp);
JsonValue RpcReserveBalance(const JsonArray& params, bool fHelp);
JsonValue RpcSetStakeSplitThreshold(const JsonArray& params, bool fHelp);

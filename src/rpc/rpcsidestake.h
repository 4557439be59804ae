// The commands that keep the side-stake list: addstakeout, liststakeout and delstakeout. The list lives in the
// side-stake wallet (pStakeWallet: its address book holds the names, its percentage map the percentages) and in
// the side-stake file; every command keys an entry by the address's canonical text, so that an address given
// with surrounding blanks names the same entry as without them.
#pragma once

#include "rpc/jsonvalue.h"

#include <cstddef>
#include <string>

// The longest name a side-stake entry may carry.
inline constexpr size_t MAX_SIDE_STAKE_NAME_SIZE = 100;
// The most digits a percentage keeps after its decimal point.
inline constexpr size_t SIDE_STAKE_PERCENT_DECIMALS = 6;

// The number a percentage text stands for, as the C library's text-to-double conversion reads it in the "C"
// locale whatever locale the process runs in: leading white space and a sign are allowed, the longest number at
// the start counts, and a text that begins with no number gives 0. Out of range: infinity, or 0 for a number too
// close to 0.
double SideStakePercentValue(const std::string& strPercent);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcAddStakeOut(const JsonArray& params, bool fHelp);
JsonValue RpcListStakeOut(const JsonArray& params, bool fHelp);
JsonValue RpcDelStakeOut(const JsonArray& params, bool fHelp);

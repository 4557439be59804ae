// The commands that keep the side-stake list: addstakeout, liststakeout and delstakeout. The list lives in the
// side-stake wallet (pStakeWallet: its address book holds the names, its percentage map the percentages) and in
// the side-stake file; every command keys an entry by the address's canonical text, so that an address given
// with surrounding blanks names the same entry as without them.
#pragma once

#include "rpc/jsonvalue.h"
#include "script/destination.h"

#include <cstddef>
#include <initializer_list>
#include <map>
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

// Why a percentage text cannot be stored.
enum class SideStakePercentFault {
    None,
    Negative,      // begins with "-"
    NotRealNumber, // empty, more than one point, or no digit at all
    OutOfRange,    // below 0 or above 100
};
// The percentage text as it is stored: every character that is no decimal digit becomes the point; at most one
// point, at most six digits after it, and a "0" before a leading point. strPercentOut is set only when the fault
// is None.
SideStakePercentFault NormaliseSideStakePercent(const std::string& strText, std::string& strPercentOut);
// 100 less the percentages of a wallet's side-stake map (read under its cs_wallet) other than those of the given
// destinations: what one entry for them may still take.
double AvailableSideStakePercent(const std::map<CDestination, std::string>& mapSideStakePercent,
                                 std::initializer_list<const CDestination*> vExcluded);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcAddStakeOut(const JsonArray& params, bool fHelp);
JsonValue RpcListStakeOut(const JsonArray& params, bool fHelp);
JsonValue RpcDelStakeOut(const JsonArray& params, bool fHelp);

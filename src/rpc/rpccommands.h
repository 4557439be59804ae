// The command table: every RPC command by name, with the two flags that say whether it may run in safe mode and
// whether it runs without the node and wallet locks, and the dispatch through which the server and the debug
// console run every command.
//
// Handler contract: a handler takes the positional parameters and a help flag and returns one JSON value. With
// the help flag, or a parameter count outside its range, it throws std::runtime_error with its usage text (first
// line: the command and its parameters) before it touches any shared state, since the help listing calls it
// without locks. Other failures are thrown as error objects (MakeRpcError) or, for programming-level failures,
// as standard exceptions; run answers a standard exception with RpcMiscError and its text.
//
// Lock order: cs_main, then the main wallet's cs_wallet (both recursive).
#pragma once

#include "chain/chainstate.h"
#include "rpc/jsonvalue.h"
#include "util/threadsafety.h"

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

class CWalletInterface;

typedef JsonValue (*RpcHandlerFn)(const JsonArray& params, bool fHelp);

struct RpcCommandEntry {
    std::string_view strName;
    RpcHandlerFn pfnHandler;
    bool fAllowedInSafeMode;
    bool fRunsUnlocked;
};

// Every command of the node, in its fixed order (rpc/rpccommandlist.cpp); never changed at run time.
extern const std::span<const RpcCommandEntry> rpcCommandEntries;

class RpcCommandTable {
public:
    // From rpcCommandEntries.
    RpcCommandTable();
    // From any list of entries (tests, fuzzing); a later entry of a repeated name replaces the earlier one.
    explicit RpcCommandTable(std::span<const RpcCommandEntry> entries);

    // The entry of that name, or null.
    const RpcCommandEntry* find(const std::string& strName) const;

    // Runs one command: RpcMethodNotFound for a name not in the table; RpcForbiddenBySafeMode ("Safe mode: " and
    // the warning) while the chain's RPC warning is set, -disablesafemode is off and the command is not allowed
    // in safe mode; else the handler, under cs_main and the main wallet's cs_wallet unless the entry runs
    // unlocked. Error objects pass through; a standard exception becomes RpcMiscError with its text.
    JsonValue run(const std::string& strMethod, const JsonArray& params) const LOCKS_EXCLUDED(cs_main);

    // With a name, that command's whole usage text; without, the first usage line of every command in name
    // order, one per line; "help: unknown command: <name>" when nothing answered. Commands whose name holds
    // "label" are left out; a handler that returns normally in help mode adds nothing.
    std::string helpText(const std::string& strCommand) const;

private:
    // Byte-wise name order, the order of the help listing.
    std::map<std::string, RpcCommandEntry> mapByName;
};

// The table of rpcCommandEntries, built at program start.
extern const RpcCommandTable rpcCommandTable;

// The wallet whose cs_wallet the locked commands hold after cs_main. Node start-up sets it before the RPC server
// and the console start and clears it after they stopped; while it is null they hold cs_main alone.
void SetRpcMainWallet(CWalletInterface* pwallet);

// The two commands of the server itself.
JsonValue RpcHelp(const JsonArray& params, bool fHelp);
JsonValue RpcStop(const JsonArray& params, bool fHelp);

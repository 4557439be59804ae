#include "rpc/rpccommands.h"

#include "chain/walletinterface.h"
#include "chain/warnings.h"
#include "rpc/rpcprotocol.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "wallet/dbenv.h"

#include <atomic>
#include <exception>
#include <set>
#include <stdexcept>

namespace {

std::atomic<CWalletInterface*> pRpcMainWallet{nullptr};

JsonValue CallUnderLocks(RpcHandlerFn pfnHandler, const JsonArray& params) LOCKS_EXCLUDED(cs_main) {
    LOCK(cs_main);
    if (CWalletInterface* pwallet = pRpcMainWallet.load()) {
        LOCK(pwallet->cs_wallet);
        return pfnHandler(params, false);
    }
    return pfnHandler(params, false);
}

} // namespace

void SetRpcMainWallet(CWalletInterface* pwallet) { pRpcMainWallet.store(pwallet); }

RpcCommandTable::RpcCommandTable() : RpcCommandTable(rpcCommandEntries) {}

RpcCommandTable::RpcCommandTable(std::span<const RpcCommandEntry> entries) {
    for (const RpcCommandEntry& entry : entries)
        mapByName[std::string(entry.strName)] = entry;
}

const RpcCommandEntry* RpcCommandTable::find(const std::string& strName) const {
    auto it = mapByName.find(strName);
    return it == mapByName.end() ? nullptr : &it->second;
}

JsonValue RpcCommandTable::run(const std::string& strMethod, const JsonArray& params) const {
    const RpcCommandEntry* pEntry = find(strMethod);
    if (!pEntry) throw MakeRpcError(RpcMethodNotFound, "Method not found");

    const std::string strWarning = GetWarnings("rpc");
    if (!strWarning.empty() && !GetOptionBool("-disablesafemode", false) && !pEntry->fAllowedInSafeMode)
        throw MakeRpcError(RpcForbiddenBySafeMode, "Safe mode: " + strWarning);

    try {
        if (pEntry->fRunsUnlocked) return pEntry->pfnHandler(params, false);
        return CallUnderLocks(pEntry->pfnHandler, params);
    } catch (const std::exception& e) {
        throw MakeRpcError(RpcMiscError, e.what());
    }
}

std::string RpcCommandTable::helpText(const std::string& strCommand) const {
    std::string strOut;
    std::set<RpcHandlerFn> setAsked;
    for (const auto& [strName, entry] : mapByName) {
        if (strName.find("label") != std::string::npos) continue;
        if (!strCommand.empty() && strName != strCommand) continue;
        if (!setAsked.insert(entry.pfnHandler).second) continue;
        try {
            entry.pfnHandler(JsonArray(), true);
        } catch (const std::exception& e) {
            std::string strUsage = e.what();
            if (strCommand.empty()) strUsage = strUsage.substr(0, strUsage.find('\n'));
            strOut += strUsage + "\n";
        }
    }
    if (strOut.empty()) strOut = "help: unknown command: " + strCommand + "\n";
    strOut.pop_back();
    return strOut;
}

JsonValue RpcHelp(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error("help [command]\nList commands, or get help for a command.");
    std::string strCommand;
    if (!params.empty()) strCommand = params[0].getStr();
    return rpcCommandTable.helpText(strCommand);
}

JsonValue RpcStop(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error("stop <detach>\n<detach> is true or false to detach the database or not for this "
                                 "stop only\nStop Tovalint server (and possibly override the detachdb config value).");
    // For this stop only: the start-up value came from -detachdb.
    if (params.size() == 1) dbEnvironment.fDetachAll = params[0].getBool();
    RequestShutdown();
    return "Tovalint server stopping";
}

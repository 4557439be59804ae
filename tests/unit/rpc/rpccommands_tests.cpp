#include "rpc/rpccommands.h"

#include "chain/chainstate.h"
#include "chain/warnings.h"
#include "mining/nullminerwallet.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpcprotocol.h"
#include "testutil/tempdatadir.h"
#include "util/coreuisignals.h"
#include "util/options.h"
#include "wallet/dbenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/signals2.hpp>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The 98 commands in their fixed order.
const std::vector<std::string> ALL_COMMANDS = {"help",
                                               "stop",
                                               "getbestblockhash",
                                               "getblockcount",
                                               "getconnectioncount",
                                               "getnodes",
                                               "getpeerinfo",
                                               "getdifficulty",
                                               "getinfo",
                                               "getsubsidy",
                                               "getmininginfo",
                                               "getstakinginfo",
                                               "getnewaddress",
                                               "getnewpubkey",
                                               "getaccountaddress",
                                               "setaccount",
                                               "getaccount",
                                               "getaddressesbyaccount",
                                               "sendtoaddress",
                                               "getreceivedbyaddress",
                                               "getreceivedbyaccount",
                                               "listreceivedbyaddress",
                                               "listreceivedbyaccount",
                                               "backupwallet",
                                               "keypoolrefill",
                                               "walletpassphrase",
                                               "walletpassphrasechange",
                                               "walletlock",
                                               "encryptwallet",
                                               "validateaddress",
                                               "validatepubkey",
                                               "getbalance",
                                               "move",
                                               "sendfrom",
                                               "sendmany",
                                               "addmultisigaddress",
                                               "addredeemscript",
                                               "getrawmempool",
                                               "getblock",
                                               "getblockbynumber",
                                               "getblockhash",
                                               "gettransaction",
                                               "listtransactions",
                                               "listaddressgroupings",
                                               "signmessage",
                                               "verifymessage",
                                               "getwork",
                                               "getworkex",
                                               "listaccounts",
                                               "settxfee",
                                               "getblocktemplate",
                                               "submitblock",
                                               "listsinceblock",
                                               "dumpprivkey",
                                               "dumpwallet",
                                               "importwallet",
                                               "importprivkey",
                                               "listunspent",
                                               "getrawtransaction",
                                               "createrawtransaction",
                                               "decoderawtransaction",
                                               "decodescript",
                                               "signrawtransaction",
                                               "sendrawtransaction",
                                               "getcheckpoint",
                                               "reservebalance",
                                               "checkwallet",
                                               "repairwallet",
                                               "resendtx",
                                               "makekeypair",
                                               "sendalert",
                                               "setstakesplitthreshold",
                                               "getstakesplitthreshold",
                                               "getnewstealthaddress",
                                               "liststealthaddresses",
                                               "importstealthaddress",
                                               "sendtostealthaddress",
                                               "clearwallettransactions",
                                               "scanforalltxns",
                                               "scanforstealthtxns",
                                               "getwalletinfo",
                                               "addstakeout",
                                               "delstakeout",
                                               "liststakeout",
                                               "getstakeoutinfo",
                                               "smsgenable",
                                               "smsgdisable",
                                               "smsglocalkeys",
                                               "smsgoptions",
                                               "smsgscanchain",
                                               "smsgscanbuckets",
                                               "smsgaddkey",
                                               "smsggetpubkey",
                                               "smsgsend",
                                               "smsgsendanon",
                                               "smsginbox",
                                               "smsgoutbox",
                                               "smsgbuckets"};

const std::set<std::string> SAFE_MODE_COMMANDS = {"help",
                                                  "stop",
                                                  "getbestblockhash",
                                                  "getblockcount",
                                                  "getconnectioncount",
                                                  "getnodes",
                                                  "getpeerinfo",
                                                  "getdifficulty",
                                                  "getinfo",
                                                  "getsubsidy",
                                                  "getmininginfo",
                                                  "getstakinginfo",
                                                  "getnewaddress",
                                                  "getnewpubkey",
                                                  "getaccountaddress",
                                                  "setaccount",
                                                  "getaddressesbyaccount",
                                                  "backupwallet",
                                                  "keypoolrefill",
                                                  "walletpassphrase",
                                                  "walletlock",
                                                  "validateaddress",
                                                  "validatepubkey",
                                                  "getrawmempool",
                                                  "getwork",
                                                  "getworkex",
                                                  "getblocktemplate",
                                                  "dumpwallet",
                                                  "getcheckpoint",
                                                  "getwalletinfo"};

const std::set<std::string> UNLOCKED_COMMANDS = {"help",         "stop",     "reservebalance", "checkwallet",
                                                 "repairwallet", "resendtx", "makekeypair"};

// The error object that run throws, in compact text, or the compact result.
std::string RunCommand(const RpcCommandTable& table, const std::string& strMethod, const JsonArray& params = {}) {
    try {
        return WriteJsonCompact(table.run(strMethod, params));
    } catch (const JsonValue& error) {
        return WriteJsonCompact(error);
    }
}

std::string ErrorText(int32_t nCode, const std::string& strMessage) {
    return WriteJsonCompact(MakeRpcError(nCode, strMessage));
}

std::string UsageOf(const RpcCommandEntry& entry) {
    try {
        entry.pfnHandler(JsonArray(), true);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Alerts that the warning texts read; one above priority 1,000 puts the node in safe mode.
class CSafeModeAlert : public CAlertWarningSource {
public:
    void ForEachApplicableAlert(const std::function<void(int32_t, const std::string&)>& fn) override {
        fn(2000, "URGENT: upgrade required");
    }
};

class RpcCommandTableTest : public ::testing::Test {
protected:
    OptionMap savedOptions = mapOptions;
    CSafeModeAlert alert;

    void TearDown() override {
        SetAlertWarningSource(nullptr);
        SetRpcMainWallet(nullptr);
        mapOptions = savedOptions;
    }
};

} // namespace

TEST_F(RpcCommandTableTest, HoldsTheNodesCommandsInTheirOrderWithTheirFlags) {
    std::vector<std::string> vNames;
    std::set<std::string> setSafe, setUnlocked;
    std::set<RpcHandlerFn> setHandlers;
    for (const RpcCommandEntry& entry : rpcCommandEntries) {
        vNames.emplace_back(entry.strName);
        if (entry.fAllowedInSafeMode) setSafe.emplace(entry.strName);
        if (entry.fRunsUnlocked) setUnlocked.emplace(entry.strName);
        setHandlers.insert(entry.pfnHandler);
        ASSERT_NE(rpcCommandTable.find(std::string(entry.strName)), nullptr) << entry.strName;
    }
    EXPECT_EQ(vNames, ALL_COMMANDS);
    EXPECT_EQ(setSafe, SAFE_MODE_COMMANDS);
    EXPECT_EQ(setUnlocked, UNLOCKED_COMMANDS);
    // Every command has a handler of its own.
    EXPECT_EQ(setHandlers.size(), 98u);
    // Names match exactly.
    EXPECT_EQ(rpcCommandTable.find("getinfo "), nullptr);
    EXPECT_EQ(rpcCommandTable.find("GETINFO"), nullptr);
}

TEST_F(RpcCommandTableTest, EveryCommandAnswersTheHelpFlagWithItsUsage) {
    for (const RpcCommandEntry& entry : rpcCommandEntries) {
        const std::string strUsage = UsageOf(entry);
        // The first line is the command and its parameter synopsis.
        EXPECT_EQ(strUsage.substr(0, entry.strName.size()), entry.strName);
        EXPECT_TRUE(strUsage.size() == entry.strName.size() || strUsage[entry.strName.size()] == ' ' ||
                    strUsage[entry.strName.size()] == '\n')
            << strUsage;
        EXPECT_EQ(rpcCommandTable.helpText(std::string(entry.strName)), strUsage);
    }
}

TEST_F(RpcCommandTableTest, CommandsNotBuiltYetKeepTheHandlerContract) {
    const std::string strUsage = rpcCommandTable.helpText("getaccountaddress");
    EXPECT_EQ(
        strUsage,
        "getaccountaddress <account>\nReturns the current Tovalint address for receiving payments to this account.");
    EXPECT_EQ(RunCommand(rpcCommandTable, "getaccountaddress"), ErrorText(RpcMiscError, strUsage));
    EXPECT_EQ(RunCommand(rpcCommandTable, "getaccountaddress", {"a", "b"}), ErrorText(RpcMiscError, strUsage));
    // Built now: inside its range the handler itself answers (here: no wallet).
    EXPECT_EQ(RunCommand(rpcCommandTable, "getaccountaddress", {"a"}),
              ErrorText(RpcWalletError, "Error: No wallet is loaded."));
    // The ranges of a few commands: below, inside and above.
    EXPECT_EQ(RunCommand(rpcCommandTable, "sendtostealthaddress", {"a"}),
              ErrorText(RpcMiscError, UsageOf(*rpcCommandTable.find("sendtostealthaddress"))));
    EXPECT_EQ(RunCommand(rpcCommandTable, "sendtostealthaddress", {1, 2, 3, 4, 5, 6}),
              ErrorText(RpcMiscError, UsageOf(*rpcCommandTable.find("sendtostealthaddress"))));
    // Any count reaches the handler.
    EXPECT_EQ(RunCommand(rpcCommandTable, "listsinceblock", {1, 2, 3, 4}),
              ErrorText(RpcWalletError, "Error: No wallet is loaded."));
}

TEST_F(RpcCommandTableTest, HelpListsTheFirstUsageLineOfEveryCommandInNameOrder) {
    const std::string strListing = rpcCommandTable.helpText("");
    std::vector<std::string> vLines;
    std::istringstream stream(strListing);
    for (std::string strLine; std::getline(stream, strLine);)
        vLines.push_back(strLine);
    ASSERT_EQ(vLines.size(), 98u);
    EXPECT_NE(strListing.back(), '\n');
    EXPECT_EQ(vLines.front(), "addmultisigaddress <nrequired> <'[\"key\",\"key\"]'> [account]");
    EXPECT_EQ(vLines.back(), "walletpassphrasechange <oldpassphrase> <newpassphrase>");
    EXPECT_TRUE(std::is_sorted(vLines.begin(), vLines.end()));
    EXPECT_NE(std::find(vLines.begin(), vLines.end(), "help [command]"), vLines.end());
    EXPECT_NE(std::find(vLines.begin(), vLines.end(), "stop <detach>"), vLines.end());
    EXPECT_NE(std::find(vLines.begin(), vLines.end(), "getblocktemplate [params]"), vLines.end());

    EXPECT_EQ(RunCommand(rpcCommandTable, "help"), WriteJsonCompact(strListing));
    EXPECT_EQ(RunCommand(rpcCommandTable, "help", {"getinfo"}),
              "\"getinfo\\nReturns an object containing various state info.\"");
    EXPECT_EQ(RunCommand(rpcCommandTable, "help", {"nosuchcommand"}), "\"help: unknown command: nosuchcommand\"");
    EXPECT_EQ(RunCommand(rpcCommandTable, "help", {"a", "b"}),
              ErrorText(RpcMiscError, "help [command]\nList commands, or get help for a command."));
    EXPECT_EQ(RunCommand(rpcCommandTable, "help", {5}), ErrorText(RpcMiscError, "value is type int, expected str"));
}

TEST_F(RpcCommandTableTest, HelpSkipsLabelNamesSilentCommandsAndSharedHandlers) {
    static std::vector<std::string> vAsked;
    vAsked.clear();
    struct Handlers {
        static JsonValue Usage(const JsonArray&, bool) {
            vAsked.push_back("usage");
            throw std::runtime_error("zeta <x>\nmore");
        }
        static JsonValue Silent(const JsonArray&, bool) { return true; }
        static JsonValue Label(const JsonArray&, bool) { throw std::runtime_error("setlabel"); }
    };
    const RpcCommandEntry entries[] = {
        {"zeta", &Handlers::Usage, true, true},
        {"alpha", &Handlers::Usage, true, true},
        {"quiet", &Handlers::Silent, true, true},
        {"setlabel", &Handlers::Label, true, true},
    };
    const RpcCommandTable table(entries);
    // alpha and zeta share a handler: it is asked once, for the first name in name order.
    EXPECT_EQ(table.helpText(""), "zeta <x>");
    EXPECT_EQ(vAsked.size(), 1u);
    EXPECT_EQ(table.helpText("zeta"), "zeta <x>\nmore");
    EXPECT_EQ(table.helpText("quiet"), "help: unknown command: quiet");
    EXPECT_EQ(table.helpText("setlabel"), "help: unknown command: setlabel");
}

TEST_F(RpcCommandTableTest, SafeModeRefusesWhatItMust) {
    SetAlertWarningSource(&alert);
    const std::string strRefusal = ErrorText(RpcForbiddenBySafeMode, "Safe mode: URGENT: upgrade required");
    for (const RpcCommandEntry& entry : rpcCommandEntries) {
        const std::string strName(entry.strName);
        if (strName == "stop") continue; // it would ask for a shutdown
        const std::string strResult = RunCommand(rpcCommandTable, strName);
        if (entry.fAllowedInSafeMode)
            EXPECT_NE(strResult, strRefusal) << strName;
        else
            EXPECT_EQ(strResult, strRefusal) << strName;
    }
    EXPECT_EQ(RunCommand(rpcCommandTable, "getbalance"), strRefusal);
    EXPECT_EQ(RunCommand(rpcCommandTable, "getblock", {"00"}), strRefusal);
    EXPECT_EQ(RunCommand(rpcCommandTable, "getaccountaddress", {"a"}),
              ErrorText(RpcWalletError, "Error: No wallet is loaded."));
    EXPECT_EQ(RunCommand(rpcCommandTable, "getblockcount"), "-1");
    EXPECT_EQ(RunCommand(rpcCommandTable, "misspelt"), ErrorText(RpcMethodNotFound, "Method not found"));

    mapOptions["-disablesafemode"] = "1";
    EXPECT_EQ(RunCommand(rpcCommandTable, "getbalance"), ErrorText(RpcWalletError, "Error: No wallet is loaded."));
    mapOptions.erase("-disablesafemode");

    // -testsafemode alone gives the warning "test".
    SetAlertWarningSource(nullptr);
    EXPECT_EQ(RunCommand(rpcCommandTable, "getbalance"), ErrorText(RpcWalletError, "Error: No wallet is loaded."));
    mapOptions["-testsafemode"] = "1";
    EXPECT_EQ(RunCommand(rpcCommandTable, "getbalance"), ErrorText(RpcForbiddenBySafeMode, "Safe mode: test"));
}

TEST_F(RpcCommandTableTest, LockedCommandsRunUnderTheNodeAndWalletLocks) {
    static CNullMinerWallet wallet;
    static std::vector<std::string> vSeen;
    vSeen.clear();
    struct Handlers {
        static JsonValue Report(const JsonArray&, bool) {
            vSeen.push_back(std::string(cs_main.IsHeldByCurrentThread() ? "main" : "-") + "," +
                            (wallet.cs_wallet.IsHeldByCurrentThread() ? "wallet" : "-"));
            return JsonValue();
        }
        static JsonValue Report2(const JsonArray& params, bool f) { return Report(params, f); }
        static JsonValue Throw(const JsonArray&, bool) { throw std::logic_error("broken"); }
        static JsonValue ThrowCoded(const JsonArray&, bool) { throw MakeRpcError(RpcWalletError, "coded"); }
    };
    const RpcCommandEntry entries[] = {
        {"locked", &Handlers::Report, false, false},
        {"unlocked", &Handlers::Report2, false, true},
        {"throws", &Handlers::Throw, false, false},
        {"coded", &Handlers::ThrowCoded, false, false},
    };
    const RpcCommandTable table(entries);

    RunCommand(table, "locked");
    SetRpcMainWallet(&wallet);
    RunCommand(table, "locked");
    RunCommand(table, "unlocked");
    EXPECT_EQ(vSeen, (std::vector<std::string>{"main,-", "main,wallet", "-,-"}));

    // A failing handler leaves both locks free, and its error comes through.
    EXPECT_EQ(RunCommand(table, "throws"), ErrorText(RpcMiscError, "broken"));
    EXPECT_EQ(RunCommand(table, "coded"), ErrorText(RpcWalletError, "coded"));
    bool fFree = false;
    std::thread([&] {
        fFree = cs_main.try_lock() && wallet.cs_wallet.try_lock();
        if (fFree) {
            wallet.cs_wallet.unlock();
            cs_main.unlock();
        }
    }).join();
    EXPECT_TRUE(fFree);
}

TEST_F(RpcCommandTableTest, StopAsksTheNodeToShutDown) {
    int nQuits = 0;
    boost::signals2::scoped_connection quit = coreUiSignals.RequestQuit.connect([&] { nQuits++; });
    const bool fSavedDetach = dbEnvironment.fDetachAll;
    dbEnvironment.fDetachAll = false;
    EXPECT_EQ(RunCommand(rpcCommandTable, "stop"), "\"Tovalint server stopping\"");
    EXPECT_FALSE(dbEnvironment.fDetachAll);
    EXPECT_EQ(RunCommand(rpcCommandTable, "stop", {true}), "\"Tovalint server stopping\"");
    EXPECT_TRUE(dbEnvironment.fDetachAll);
    EXPECT_EQ(RunCommand(rpcCommandTable, "stop", {false}), "\"Tovalint server stopping\"");
    EXPECT_FALSE(dbEnvironment.fDetachAll);
    EXPECT_EQ(nQuits, 3);
    // Refusals ask for nothing.
    EXPECT_EQ(RunCommand(rpcCommandTable, "stop", {"true"}),
              ErrorText(RpcMiscError, "value is type str, expected bool"));
    EXPECT_EQ(RunCommand(rpcCommandTable, "stop", {true, false}),
              ErrorText(RpcMiscError, "stop <detach>\n<detach> is true or false to detach the database or not for "
                                      "this stop only\nStop Tovalint server (and possibly override the detachdb "
                                      "config value)."));
    EXPECT_EQ(nQuits, 3);
    EXPECT_FALSE(dbEnvironment.fDetachAll);
    dbEnvironment.fDetachAll = fSavedDetach;
}

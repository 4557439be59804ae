/*
 * Drives the start-up functions that turn command-line options into global settings, one function
 * at a time, mostly through tables of cases. A case parses its arguments into mapOptions with
 * SetOptions, calls the function under test, then reads the globals it wrote and the message boxes
 * it raised, which the fixture records through coreUiSignals. Since the settings are process-wide,
 * the fixture saves and restores some of them and the tests put back others themselves. Where
 * options influence each other, ApplyOptionInteractions has to run after parsing and before the
 * function that reads the result.
 */
#include "node/startupsettings.h"

#include "chain/chainparams.h"
#include "chain/checkpoints.h"
#include "net/chainmessages.h"
#include "net/connect.h"
#include "net/discovery.h"
#include "net/localaddr.h"
#include "net/resolve.h"
#include "node/init.h"
#include "smsg/smsgstate.h"
#include "testutil/tempdatadir.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/testnet.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>
#include <limits>
#include <string>
#include <vector>

namespace {

// The three arguments of one ShowMessageBox signal, kept so that a test can check the text,
// caption and style after the call.
struct ShownBox {
    std::string strMessage;
    std::string strCaption;
    int nStyle;
};

// The options of one case, and the message boxes start-up shows meanwhile.
class StartupSettingsTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;
    std::vector<ShownBox> vShown;
    // Declared after vShown, so it is destroyed first and the slot is gone before the vector it
    // writes to.
    boost::signals2::scoped_connection connection;
    // The three saved values are read when the fixture is constructed, before SetUp and the test
    // body. GoogleTest makes a new fixture for each test, so each saves what it found.
    int64_t nSavedFee = nUserTxFee;
    int32_t nSavedTimeout = nConnectTimeout;
    int32_t nSavedPolicy = Checkpoints::syncCheckpointPolicy;

    void SetUp() override {
        // The slot captures this and appends in the order the boxes appear, which lets a test tell
        // the first error from the second by index.
        connection = coreUiSignals.ShowMessageBox.connect([this](const std::string& m, const std::string& c, int s) {
            vShown.push_back({m, c, s});
        });
    }
    // Runs after a fatal assertion too, so a test that stops halfway still gives these settings
    // back. The chain is set to a fixed choice instead of a saved one, which undoes the -testnet
    // and -devnet cases.
    void TearDown() override {
        nUserTxFee = nSavedFee;
        nConnectTimeout = nSavedTimeout;
        Checkpoints::syncCheckpointPolicy = nSavedPolicy;
        SelectChainParameters(false);
    }

    // Replaces the options of the case before. The loops count on this: after the case with
    // -listen=0, the -externalip case expects -listen to be absent. Program name first, as in a
    // real argv; the pointers refer to the strings in vArgs, which outlive the parse.
    void SetOptions(const std::vector<std::string>& vArgs) {
        std::vector<const char*> argv{"tovalintd"};
        for (const std::string& s : vArgs)
            argv.push_back(s.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // Set after the parse so that it holds whatever the arguments were, and points the options
        // at the temporary directory.
        mapOptions["-datadir"] = dataDir.Path().string();
    }
};

// Tries each limit from both sides: 0 and 600000 are refused, 1 and 599999 are taken. A negative
// number and an option without a value also end as the default.
TEST_F(StartupSettingsTest, TimeoutIsTakenOnlyFromOneTo599999) {
    const struct {
        std::vector<std::string> vArgs;
        int32_t nExpected;
    } cases[] = {
        {{}, DEFAULT_CONNECT_TIMEOUT_MS},
        {{"-timeout=0"}, DEFAULT_CONNECT_TIMEOUT_MS},
        {{"-timeout=600000"}, DEFAULT_CONNECT_TIMEOUT_MS},
        {{"-timeout=-1"}, DEFAULT_CONNECT_TIMEOUT_MS},
        {{"-timeout"}, DEFAULT_CONNECT_TIMEOUT_MS},
        {{"-timeout=599999"}, 599999},
        {{"-timeout=1"}, 1},
    };
    for (const auto& c : cases) {
        // A refused value is expected to end as the default, so each case starts there and not
        // from what an earlier case or test left.
        nConnectTimeout = DEFAULT_CONNECT_TIMEOUT_MS;
        SetOptions(c.vArgs);
        ApplyConnectTimeout();
        EXPECT_EQ(nConnectTimeout, c.nExpected) << (c.vArgs.empty() ? "none" : c.vArgs[0]);
    }
}

// Amounts are given in coins and stored in units of a hundred millionth: 0.25 becomes 25000000 and
// brings no box. One unit more is still accepted, but with a warning. Text that is no amount
// returns false and brings an error box.
TEST_F(StartupSettingsTest, PayTxFeeAboveTheLimitWarnsAndIsKept) {
    const struct {
        const char* pszArg;
        bool fOk;
        int64_t nFee;
        int nBoxes;
    } cases[] = {
        {"-paytxfee=0.25", true, 25000000, 0},
        {"-paytxfee=0.25000001", true, 25000001, 1},
        {"-paytxfee=abc", false, -1, 1},
    };
    for (const auto& c : cases) {
        vShown.clear();
        // No case with a valid amount gives -1, so finding it afterwards shows that the refused
        // text did not write the fee.
        nUserTxFee = -1;
        SetOptions({c.pszArg});
        EXPECT_EQ(ApplyPayTxFee(), c.fOk) << c.pszArg;
        EXPECT_EQ(nUserTxFee, c.nFee) << c.pszArg;
        // Fatal, because vShown[0] is read after the loop. The last case has to remain one that
        // shows a box.
        ASSERT_EQ(static_cast<int>(vShown.size()), c.nBoxes) << c.pszArg;
    }
    // The last case's box: the option's own text in the error, as an error.
    EXPECT_EQ(vShown[0].strMessage, "Invalid amount for -paytxfee=<amount>: 'abc'");
    EXPECT_EQ(vShown[0].strCaption, "Tovalint");
    EXPECT_EQ(vShown[0].nStyle, MSGBOX_STARTUP_ERROR);

    vShown.clear();
    SetOptions({"-paytxfee=1"});
    ASSERT_TRUE(ApplyPayTxFee());
    ASSERT_EQ(vShown.size(), 1u);
    EXPECT_EQ(vShown[0].strMessage, PAY_TX_FEE_HIGH_WARNING);
    EXPECT_EQ(vShown[0].nStyle, MSGBOX_STARTUP_WARNING);
}

// Applies a valid set of options first and a refused set second, so that the second half can tell
// a kept setting from one that was never written.
TEST_F(StartupSettingsTest, AmountOptionsThatAreNoAmountStopStartUp) {
    SetOptions({"-mininput=0.01", "-reservebalance=5", "-confchange"});
    EXPECT_TRUE(ApplyWalletAmountOptions());
    EXPECT_TRUE(ApplyReserveBalance());
    EXPECT_TRUE(vShown.empty());
    // The wallet's own settings hold what was given.
    EXPECT_EQ(nIgnoreInputsBelow, CENT);
    EXPECT_EQ(nStakeReserve, 5 * COIN);
    EXPECT_TRUE(fConfirmedChangeOnly);

    // Both calls must fail on their own, giving two boxes in call order. The -mininput message
    // quotes the refused text, while the -reservebalance message does not.
    SetOptions({"-mininput=x1", "-reservebalance=1.2.3"});
    EXPECT_FALSE(ApplyWalletAmountOptions());
    EXPECT_FALSE(ApplyReserveBalance());
    ASSERT_EQ(vShown.size(), 2u);
    EXPECT_EQ(vShown[0].strMessage, "Invalid amount for -mininput=<amount>: 'x1'");
    EXPECT_EQ(vShown[1].strMessage, "Invalid amount for -reservebalance=<amount>");
    // A refused text leaves the settings as they were.
    EXPECT_EQ(nIgnoreInputsBelow, CENT);
    EXPECT_EQ(nStakeReserve, 5 * COIN);
    // Unlike the two amounts, this flag does change: -confchange is missing from the second set,
    // and the call that refuses -mininput still brings the flag back to false.
    EXPECT_FALSE(fConfirmedChangeOnly);
    // TearDown does not cover these two settings, so the test clears them itself.
    nIgnoreInputsBelow = 0;
    nStakeReserve = 0;
}

// -port and -rpcport must be ports, and so must the ports that the address options name; the first refused value
// is named, with its option, in one error.
TEST_F(StartupSettingsTest, PortsThatAreNoPortStopStartUp) {
    // The accepted rows hold the limits 1 and 65535 and addresses without a port, with or without
    // brackets. The refused rows include a leading space, an empty port after the colon, and a
    // second -bind value after a good one, which shows that the check does not stop at the first
    // value of a repeated option.
    const struct {
        std::vector<std::string> vArgs;
        const char* pszRefused; // the message's option and value, or null when start-up goes on
    } cases[] = {
        {{"-port=1", "-rpcport=65535", "-bind=[::1]:9", "-connect=::1", "-addnode=host", "-seednode=[::1]"}, nullptr},
        {{"-connect=127.0.0.1:80", "-addnode=a:1", "-bind=127.0.0.1"}, nullptr},
        {{"-port=abc"}, "-port: 'abc'"},
        {{"-port"}, "-port: ''"},
        {{"-port=0"}, "-port: '0'"},
        {{"-rpcport=65536"}, "-rpcport: '65536'"},
        {{"-rpcport= 80"}, "-rpcport: ' 80'"},
        {{"-bind=127.0.0.1", "-bind=127.0.0.1:x"}, "-bind: '127.0.0.1:x'"},
        {{"-connect=a:0"}, "-connect: 'a:0'"},
        {{"-addnode=[::1]:70000"}, "-addnode: '[::1]:70000'"},
        {{"-seednode=a:"}, "-seednode: 'a:'"},
    };
    for (const auto& c : cases) {
        vShown.clear();
        SetOptions(c.vArgs);
        const std::string strCase = ::testing::PrintToString(c.vArgs);
        EXPECT_EQ(CheckPortOptions(), c.pszRefused == nullptr) << strCase;
        if (c.pszRefused == nullptr) {
            EXPECT_TRUE(vShown.empty()) << strCase;
            continue;
        }
        // Exactly one box, also where an option was given twice; fatal because the box is read
        // next.
        ASSERT_EQ(vShown.size(), 1u) << strCase;
        EXPECT_EQ(vShown[0].strMessage,
                  std::string("Invalid port in ") + c.pszRefused + " (a port is a number from 1 to 65535)");
        EXPECT_EQ(vShown[0].nStyle, MSGBOX_STARTUP_ERROR);
    }
}

// Any spelling other than the three exact names falls back to strict, including a capital letter,
// a trailing space or no value at all. A mistyped name therefore brings the strict policy and not
// an error.
TEST_F(StartupSettingsTest, CheckpointPolicyNamesAreExactAndCaseSensitive) {
    const struct {
        const char* pszArg;
        int32_t nPolicy;
    } cases[] = {
        {"-cppolicy=strict", Checkpoints::CPPOLICY_STRICT},
        {"-cppolicy=advisory", Checkpoints::CPPOLICY_ADVISORY},
        {"-cppolicy=permissive", Checkpoints::CPPOLICY_PERMISSIVE},
        {"-cppolicy=Strict", Checkpoints::CPPOLICY_STRICT},
        {"-cppolicy=Advisory", Checkpoints::CPPOLICY_STRICT},
        {"-cppolicy=permissive ", Checkpoints::CPPOLICY_STRICT},
        {"-cppolicy", Checkpoints::CPPOLICY_STRICT},
    };
    for (const auto& c : cases) {
        // Overwrites the result of the case before, so that a strict result must come from this
        // call.
        Checkpoints::syncCheckpointPolicy = -1;
        SetOptions({c.pszArg});
        ApplyPlainSettings();
        EXPECT_EQ(Checkpoints::syncCheckpointPolicy, c.nPolicy) << c.pszArg;
    }
}

// -devnet turns on the test flag as well as its own, and -testnet=0 beside it does not take the
// test flag away.
TEST_F(StartupSettingsTest, NetworkOptionsSelectTheChain) {
    const struct {
        std::vector<std::string> vArgs;
        bool fTest;
        bool fDev;
    } cases[] = {
        {{}, false, false},
        {{"-testnet"}, true, false},
        {{"-devnet"}, true, true},
        {{"-devnet", "-testnet=0"}, true, true},
    };
    for (const auto& c : cases) {
        SetOptions(c.vArgs);
        ApplyPlainSettings();
        EXPECT_EQ(fTestNet.load(), c.fTest);
        EXPECT_EQ(fDevNet.load(), c.fDev);
        // fDev is asked first because fTest is also true in the development cases; the other way
        // round they would expect the test network's port.
        EXPECT_EQ(DefaultPeerPort(), c.fDev ? PEER_PORT_DEV : c.fTest ? PEER_PORT_TEST : PEER_PORT_MAIN);
        // The network layer listens there and assumes it for peers named without a port.
        EXPECT_EQ(DefaultPort(), DefaultPeerPort());
        // No case gives -port, so the listening port has to be the default of the chosen chain.
        EXPECT_EQ(ListenPort(), DefaultPeerPort());
    }
}

// An option the user gave keeps its value, and only absent ones are filled in. The effects chain:
// -connect sets -listen to 0, which in turn sets -upnp and -discover to 0, but with an explicit
// -listen=1 the chain stops and -upnp stays absent. With both -proxy and -bind, -bind decides and
// -listen becomes 1. Each row lists just the options it checks.
TEST_F(StartupSettingsTest, ExplicitOptionsWinOverTheInteractions) {
    const struct {
        std::vector<std::string> vArgs;
        std::vector<std::pair<std::string, std::string>> vExpected; // "" for absent
    } cases[] = {
        {{}, {{"-listen", ""}, {"-upnp", ""}, {"-discover", ""}, {"-dnsseed", ""}, {"-rescan", ""}}},
        {{"-bind=127.0.0.1"}, {{"-listen", "1"}, {"-upnp", ""}, {"-discover", ""}}},
        {{"-connect=127.0.0.1"}, {{"-dnsseed", "0"}, {"-listen", "0"}, {"-upnp", "0"}, {"-discover", "0"}}},
        {{"-connect=127.0.0.1", "-listen=1"}, {{"-dnsseed", "0"}, {"-listen", "1"}, {"-upnp", ""}}},
        {{"-proxy=127.0.0.1:9050"}, {{"-listen", "0"}, {"-upnp", "0"}, {"-discover", "0"}}},
        {{"-proxy=127.0.0.1:9050", "-bind=127.0.0.1"}, {{"-listen", "1"}, {"-upnp", ""}, {"-discover", ""}}},
        {{"-listen=0", "-upnp=1"}, {{"-upnp", "1"}, {"-discover", "0"}}},
        {{"-externalip=1.2.3.4"}, {{"-discover", "0"}, {"-listen", ""}}},
        {{"-salvagewallet"}, {{"-rescan", "1"}}},
        {{"-salvagewallet", "-rescan=0"}, {{"-rescan", "0"}}},
    };
    for (const auto& c : cases) {
        SetOptions(c.vArgs);
        ApplyOptionInteractions();
        for (const auto& [strName, strValue] : c.vExpected) {
            // Looked up with find, since operator[] would add the missing name to mapOptions while
            // checking for it.
            const auto it = mapOptions.find(strName);
            EXPECT_EQ(it == mapOptions.end() ? std::string() : it->second, strValue)
                << (c.vArgs.empty() ? "none" : c.vArgs[0]) << " " << strName;
        }
    }
}

// Follows the options one step further, into the flags the network code reads. With -listen=0 UPnP
// goes off although the user never named it, while -upnp=1 beside -proxy keeps it on without
// listening.
TEST_F(StartupSettingsTest, NetworkSwitchesFollowTheirOptionsAfterTheInteractions) {
    const struct {
        std::vector<std::string> vArgs;
        bool fListen, fDiscover, fLookup, fUpnp;
    } cases[] = {
        {{}, true, true, true, true},
        {{"-upnp=0"}, true, true, true, false},
        {{"-listen=0"}, false, false, true, false},
        {{"-proxy=127.0.0.1:9050"}, false, false, true, false},
        {{"-proxy=127.0.0.1:9050", "-upnp=1"}, false, false, true, true},
        {{"-connect=127.0.0.1", "-listen=1"}, true, true, true, true},
        {{"-externalip=1.2.3.4", "-dns=0"}, true, false, false, true},
    };
    // The order here must match the four assignments at the end of the test, which restore by
    // index.
    const bool fSaved[] = {fNoListen, fDiscover, fNameLookup, fUseUPnP};
    for (const auto& c : cases) {
        SetOptions(c.vArgs);
        // Must come before ApplyNetworkSwitches, which has no other way to learn in this test that
        // -proxy means no listening.
        ApplyOptionInteractions();
        ApplyNetworkSwitches();
        const std::string strCase = c.vArgs.empty() ? "none" : c.vArgs[0];
        // The global is the negative of the table's column, hence the "!".
        EXPECT_EQ(!fNoListen, c.fListen) << strCase;
        EXPECT_EQ(fDiscover.load(), c.fDiscover) << strCase;
        EXPECT_EQ(fNameLookup.load(), c.fLookup) << strCase;
        EXPECT_EQ(fUseUPnP.load(), c.fUpnp) << strCase;
    }
    fNoListen = fSaved[0];
    fDiscover = fSaved[1];
    fNameLookup = fSaved[2];
    fUseUPnP = fSaved[3];
}

// The long numbers have twenty digits and exceed even a 64-bit integer, yet must end at the
// nearest 32-bit limit instead of wrapping round. The -fastindex row stands for a command line
// without -addrlifespan and expects the default of 7 days.
TEST_F(StartupSettingsTest, AddressLifespanIsKeptInTheIntRange) {
    const struct {
        const char* pszArg;
        int32_t nDays;
    } cases[] = {
        {"-addrlifespan=3", 3},
        {"-addrlifespan=0", 0},
        {"-addrlifespan=99999999999999999999", std::numeric_limits<int32_t>::max()},
        {"-addrlifespan=-99999999999999999999", std::numeric_limits<int32_t>::min()},
        {"-fastindex=0", 7},
    };
    for (const auto& c : cases) {
        SetOptions({c.pszArg});
        ApplyPlainSettings();
        EXPECT_EQ(nAddrRelayMaxAgeDays.load(), c.nDays) << c.pszArg;
    }
    nAddrRelayMaxAgeDays = static_cast<int32_t>(DEFAULT_ADDR_LIFESPAN_DAYS);
}

// -debug wins over an explicit =0 for both logs, as the last row shows, whereas -debugnet and
// -debugsmsg each switch on just their own.
TEST_F(StartupSettingsTest, DebugImpliesTheNetworkAndMessagingLogs) {
    const bool fSavedConsole = fLogToConsole;
    const struct {
        std::vector<std::string> vArgs;
        bool fNet;
        bool fSmsg;
    } cases[] = {
        {{}, false, false},
        {{"-debugnet"}, true, false},
        {{"-debugsmsg"}, false, true},
        {{"-debug", "-debugnet=0", "-debugsmsg=0"}, true, true},
    };
    for (const auto& c : cases) {
        SetOptions(c.vArgs);
        ApplyLoggingSwitches();
        EXPECT_EQ(fVerboseNetLog.load(), c.fNet);
        EXPECT_EQ(secMsgVerbose.load(), c.fSmsg);
    }
    // Applying an empty command line turns both logs off again, as the first row shows. The
    // console flag is restored after that call, so the saved value is the one that stays.
    SetOptions({});
    ApplyLoggingSwitches();
    fLogToConsole = fSavedConsole;
}

// Dots inside a name are fine, but any slash makes it a path, and ".", ".." and the empty string
// name no file.
TEST(WalletFileNameTest, OnlyBareFileNamesAreInTheDataDirectory) {
    const struct {
        const char* pszName;
        bool fBare;
    } cases[] = {
        {"wallet.dat", true},
        {"wallet", true},
        {"my.wallet.dat", true},
        {"sub/wallet.dat", false},
        {"/wallet.dat", false},
        {"../wallet.dat", false},
        {"..", false},
        {".", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsBareFileName(c.pszName), c.fBare) << c.pszName;
}

} // namespace

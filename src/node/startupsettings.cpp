/*
 * Copies the parsed options into the globals that the network, mining, wallet, RPC and logging
 * code read. Steps that can fail return false after reporting the bad text, while the others fall
 * back to a default, clamp the value or ignore it. ApplyOptionInteractions changes the options
 * themselves, so it has to run before ApplyNetworkSwitches reads -listen, -discover and -upnp.
 */
#include "node/startupsettings.h"

#include "chain/chainparams.h"
#include "chain/checkpoints.h"
#include "chain/txdbrecords.h"
#include "mining/stakeloop.h"
#include "net/chainmessages.h"
#include "net/connect.h"
#include "net/discovery.h"
#include "net/localaddr.h"
#include "net/resolve.h"
#include "smsg/smsgstate.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/testnet.h"
#include "wallet/coinselection.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <limits>

bool fSecMsgDisabled = false;
bool fRpcServerEnabled = false;

namespace {

// Tests presence, not value: an entry counts as given whatever text it holds.
bool OptionGiven(const char* pszName) { return mapOptions.count(pszName) != 0; }

// Parses the option's amount into nAmount; a text that is no amount stops start-up with the message, filled
// with the text when it has a "%s".
bool ParseAmountOption(const char* pszName, const char* pszError, int64_t& nAmount) {
    // The index operator adds an empty entry for an absent name, which OptionGiven would from then
    // on take as given. Callers therefore test OptionGiven first.
    const std::string& strValue = mapOptions[pszName];
    // Parsing goes into a local, so the caller's setting keeps its old value when the text is
    // refused.
    int64_t nParsed = 0;
    if (!ParseMoneyAmount(strValue, nParsed))
        return ReportInitError(FormatStringFromString(TranslateText(pszError), strValue.c_str()));
    nAmount = nParsed;
    return true;
}

} // namespace

void ShowStartupWarning(const std::string& strMessage) {
    coreUiSignals.ShowMessageBox(strMessage, TranslateText("Tovalint"), MSGBOX_STARTUP_WARNING);
}

void ApplyPlainSettings() {
    // Days become seconds in the network layer: an int range keeps that product far from overflowing.
    nAddrRelayMaxAgeDays = static_cast<int32_t>(
        std::clamp<int64_t>(GetOptionInt64("-addrlifespan", DEFAULT_ADDR_LIFESPAN_DAYS),
                            std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    fFastIndex = GetOptionBool("-fastindex", true);
    // Read as a signed 64-bit number so that both ends can be clamped: -500 becomes 0, where a
    // bare cast would give 4294966796, and 5000000000 becomes 4294967295.
    const int64_t nSleep = GetOptionInt64("-minersleep", DEFAULT_MINER_SLEEP);
    // A negative pause would wrap to weeks in the unsigned setting; it means no pause.
    nMinerSleep = static_cast<uint32_t>(std::clamp<int64_t>(nSleep, 0, std::numeric_limits<uint32_t>::max()));
    Checkpoints::syncCheckpointPolicy = Checkpoints::CPPOLICY_STRICT;
    Checkpoints::syncCheckpointPolicy = Checkpoints::CheckpointPolicyFromText(GetOptionString("-cppolicy", "strict"));
    // -devnet alone passes (true, true), -testnet alone (true, false) and neither (false, false);
    // -devnet wins even when -testnet is explicitly off.
    const bool fDev = GetOptionBool("-devnet", false);
    SelectChainParameters(fDev || GetOptionBool("-testnet", false), fDev);
}

void ApplyOptionInteractions() {
    if (OptionGiven("-bind")) SoftSetOptionBool("-listen", true);
    if (OptionGiven("-connect") && !mapMultiOptions["-connect"].empty()) {
        SoftSetOptionBool("-dnsseed", false);
        SoftSetOptionBool("-listen", false);
    }
    if (OptionGiven("-proxy")) SoftSetOptionBool("-listen", false);
    // Reads -listen after the soft sets above, so a derived value counts too: -proxy alone turns
    // -listen off, and that in turn turns off -upnp and -discover.
    if (!GetOptionBool("-listen", true)) {
        SoftSetOptionBool("-upnp", false);
        SoftSetOptionBool("-discover", false);
    }
    if (OptionGiven("-externalip")) SoftSetOptionBool("-discover", false);
    // RescanMainWallet later reads this -rescan and starts from the genesis block instead of the
    // wallet's stored position.
    if (GetOptionBool("-salvagewallet", false)) SoftSetOptionBool("-rescan", true);
}

void ApplyLoggingSwitches() {
    // Must be set before the next two lines, which OR it in: with -debug on, -debugnet=0 does not
    // silence the network log.
    fVerboseLog = GetOptionBool("-debug", false);
    fVerboseNetLog = fVerboseLog || GetOptionBool("-debugnet", false);
    secMsgVerbose = fVerboseLog || GetOptionBool("-debugsmsg", false);
    fSecMsgDisabled = GetOptionBool("-nosmsg", false);
    dbEnvironment.fDetachAll = GetOptionBool("-detachdb", false);
    fRpcServerEnabled = GetOptionBool("-server", false);
    fLogToConsole = GetOptionBool("-printtoconsole", false);
    fLogToDebugger = GetOptionBool("-printtodebugger", false);
    fTimestampLogLines = GetOptionBool("-logtimestamps", false);
}

void ApplyNetworkSwitches() {
    fNoListen = !GetOptionBool("-listen", true);
    fDiscover = GetOptionBool("-discover", true);
    fNameLookup = GetOptionBool("-dns", true);
    fUseUPnP = GetOptionBool("-upnp", true);
}

void ApplyConnectTimeout() {
    if (!OptionGiven("-timeout")) return;
    const int64_t nTimeout = GetOptionInt64("-timeout", DEFAULT_CONNECT_TIMEOUT_MS);
    // The range is tested on the 64-bit value before the cast; otherwise 4294967297 would shrink
    // to 1 and pass. 599999 is taken, while 0 and 600000 are ignored without a message.
    if (nTimeout > 0 && nTimeout <= CONNECT_TIMEOUT_MAX_MS) nConnectTimeout = static_cast<int32_t>(nTimeout);
}

bool ApplyPayTxFee() {
    if (!OptionGiven("-paytxfee")) return true;
    if (!ParseAmountOption("-paytxfee", PAY_TX_FEE_INVALID, nUserTxFee)) return false;
    // The limit itself passes quietly: 25000000 gives no warning, 25000001 does. The fee is
    // already in force when the warning shows.
    if (nUserTxFee > PAY_TX_FEE_WARNING_ABOVE) ShowStartupWarning(TranslateText(PAY_TX_FEE_HIGH_WARNING));
    return true;
}

bool ApplyWalletAmountOptions() {
    // Set before the early return, so -confchange works without -mininput.
    fConfirmedChangeOnly = GetOptionBool("-confchange", false);
    if (!OptionGiven("-mininput")) return true;
    int64_t nAmount = 0;
    if (!ParseAmountOption("-mininput", MIN_INPUT_INVALID, nAmount)) return false;
    nIgnoreInputsBelow = nAmount;
    return true;
}

bool CheckPortOptions() {
    const auto Refuse = [](const char* pszName, const std::string& strValue) {
        return ReportInitError(FormatStringFromString(TranslateText(PORT_INVALID), pszName, strValue.c_str()));
    };
    for (const char* pszName : {"-port", "-rpcport"}) {
        if (OptionGiven(pszName) && !IsPortText(mapOptions[pszName])) return Refuse(pszName, mapOptions[pszName]);
    }
    for (const char* pszName : {"-bind", "-connect", "-addnode", "-seednode"}) {
        // Looked up with find, so that checking an option that was not given leaves no empty entry
        // behind.
        const auto it = mapMultiOptions.find(pszName);
        if (it == mapMultiOptions.end()) continue;
        for (const std::string& strValue : it->second) {
            std::string strPort;
            // Only the port part is judged, and a value that names no port passes. For
            // "host:70000" the port text is "70000", which is refused, and the message shows the
            // whole value.
            if (FindPortText(strValue, strPort) && !IsPortText(strPort)) return Refuse(pszName, strValue);
        }
    }
    return true;
}

bool ApplyReserveBalance() {
    if (!OptionGiven("-reservebalance")) return true;
    int64_t nAmount = 0;
    // This message has no "%s", so unlike the other amount errors it does not quote the refused
    // text.
    if (!ParseAmountOption("-reservebalance", RESERVE_BALANCE_INVALID, nAmount)) return false;
    nStakeReserve = nAmount;
    return true;
}

// The settings that node start-up reads from the options once, before any other thread runs, and the
// interactions between options that it applies first. Each function is one step of the start-up sequence and
// runs in the order of node/init.cpp.
#pragma once

#include <cstdint>
#include <string>

// Read by start-up itself when it decides which subsystems to start.
extern bool fSecMsgDisabled;   // -nosmsg: secure messaging is not started
extern bool fRpcServerEnabled; // -server: the RPC listener is started

// A -paytxfee above this many base units (0.25 coin) is accepted with a warning.
inline constexpr int64_t PAY_TX_FEE_WARNING_ABOVE = 25000000;
// -timeout values outside 1..CONNECT_TIMEOUT_MAX_MS leave the connect time-out as it is.
inline constexpr int64_t CONNECT_TIMEOUT_MAX_MS = 599999;

inline constexpr const char PAY_TX_FEE_INVALID[] = "Invalid amount for -paytxfee=<amount>: '%s'";
inline constexpr const char PAY_TX_FEE_HIGH_WARNING[] =
    "Warning: -paytxfee is set very high! This is the transaction fee you will pay if you send a transaction.";
inline constexpr const char MIN_INPUT_INVALID[] = "Invalid amount for -mininput=<amount>: '%s'";
inline constexpr const char RESERVE_BALANCE_INVALID[] = "Invalid amount for -reservebalance=<amount>";
inline constexpr const char PORT_INVALID[] = "Invalid port in %s: '%s' (a port is a number from 1 to 65535)";

// -fastindex, -minersleep, -cppolicy, then the network: -devnet (which implies the test network's rules) and
// -testnet select the chain parameters, so that everything after this step sees the network in force.
void ApplyPlainSettings();

// Soft sets, so that an explicit option always wins: -bind listens; -connect neither seeds nor listens; -proxy
// does not listen; not listening means no port mapping and no discovery; -externalip does not discover;
// -salvagewallet rescans.
void ApplyOptionInteractions();

// -debug (with -debugnet and -debugsmsg implied), -detachdb, -server, -nosmsg and the three logging switches.
void ApplyLoggingSwitches();

// After the option interactions: listening, discovery of own addresses, name lookups and the port mapping of
// the network layer, each on unless its option is off.
void ApplyNetworkSwitches();

// -timeout replaces the connect time-out only with a value from 1 to 599,999 ms.
void ApplyConnectTimeout();

// -paytxfee (stops on a text that is no amount, warns above the limit and goes on).
[[nodiscard]] bool ApplyPayTxFee();

// -confchange, then -mininput (stops on a text that is no amount).
[[nodiscard]] bool ApplyWalletAmountOptions();

// -port and -rpcport, and the ports that values of -bind, -connect, -addnode and -seednode name, must be numbers
// from 1 to 65535: any other text stops start-up with the option and its value, before anything is opened (the
// listeners would otherwise take a port of the system's choice, and peers a port nobody listens on).
[[nodiscard]] bool CheckPortOptions();

// -reservebalance, when given (stops on a text that is no amount).
[[nodiscard]] bool ApplyReserveBalance();

// Shows a warning of start-up (modal, caption "Tovalint" translated) and goes on.
void ShowStartupWarning(const std::string& strMessage);

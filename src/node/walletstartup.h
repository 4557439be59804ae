// The main wallet's steps of node start-up: the file check before anything is loaded, the load with its results,
// the upgrade and the first run's default key, the rescan, the summary lines and the re-offer of its unconfirmed
// transactions. The side-stake wallet has its own steps (node/stakestartup.h).
#pragma once

#include <sstream>

// -salvagewallet and the verification of the wallet file with its recovery; false when start-up stops (already
// reported, or silently after a failed salvage).
bool VerifyMainWalletFile();
// "Loading wallet...": makes pwalletMain and loads it, collecting its non-fatal errors in strErrors; false when
// start-up stops (a file that needs a rewrite). Registers the wallet for chain notifications.
bool LoadMainWallet(std::ostringstream& strErrors);
// From the wallet's "bestblock" locator (or the genesis block with -rescan) to the tip.
void RescanMainWallet();
void LogMainWalletSummary();
void ReacceptMainWalletTransactions();

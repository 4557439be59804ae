// The side-stake wallet's steps of node start-up: the check of its file beside the wallet file, and its load
// after the main wallet as pStakeWallet.
#pragma once

#include <sstream>

// When the side-stake file exists, verifies it with its recovery; false when start-up stops (already reported).
bool VerifyStakeWalletFile();
// Makes pStakeWallet and loads it, collecting its non-fatal errors in strErrors; false when start-up stops (a
// file that needs a rewrite). Registers the wallet for chain notifications.
bool LoadStakeWallet(std::ostringstream& strErrors);

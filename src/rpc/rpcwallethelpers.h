// What the commands that use the main wallet share: the check every command that signs or reveals keys makes
// first (with the wallet's staking-only flag), the usage-text suffix of commands that need
// an unlocked wallet, and two small utilities.
#pragma once

#include "script/script.h"

#include <cstddef>
#include <span>
#include <string>

class CWallet;

// The main wallet, when it may use its private keys: RpcWalletError "Error: No wallet is loaded." without one;
// RpcUnlockNeeded "Error: Please enter the wallet passphrase with walletpassphrase first." when it is encrypted
// and locked; RpcUnlockNeeded "Error: Wallet is unlocked for staking only." while fUnlockedForStakingOnly is set.
CWallet& RequireUnlockedWallet();

// "\nrequires wallet passphrase to be set with walletpassphrase first" when the main wallet is encrypted, else
// the empty text; commands append it to their usage texts.
std::string PassphraseHelpSuffix();

// A script holding a copy of the bytes, in order.
CScript ScriptFromBytes(std::span<const unsigned char> bytes);

// Size of the buffer FormatToBuffer writes: at most one less character, then a terminating zero.
inline constexpr size_t FORMAT_BUFFER_SIZE = 256;
// printf-style formatting into the buffer; longer output is cut.
void FormatToBuffer(char (&buffer)[FORMAT_BUFFER_SIZE], const char* pszFormat, ...)
    __attribute__((format(printf, 2, 3)));

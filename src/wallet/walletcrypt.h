// Passphrase encryption of the wallet: encrypting it once, unlocking, locking and changing the passphrase. The
// operations themselves are members of CWallet (declared with it, defined in walletcrypt.cpp); this header holds
// what they share with their callers and tests: the rounds calibration and the test seams.
//
// A random 32-byte master key encrypts every private key ("ckey") and the spend secret of every stealth address
// of the wallet ("sxAddr"); it is stored only encrypted under a key derived from the passphrase ("mkey", the
// CMasterKey record of crypto/keycrypter.h). Passphrases, the master key and derived keys live in locked memory
// (CLockedString, CLockedBytes) and are wiped when released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Rounds of a new master key before calibration, and the fewest a calibration ever gives.
inline constexpr uint32_t WALLET_MIN_DERIVE_ROUNDS = 25000;
// What one derivation of a calibrated key should take.
inline constexpr int64_t WALLET_DERIVE_TARGET_MILLIS = 100;

// The first estimate of the rounds that take WALLET_DERIVE_TARGET_MILLIS, from nMillis measured for nRounds: a
// measured time below 1 ms counts as 1 ms, and the result is kept within [WALLET_MIN_DERIVE_ROUNDS, UINT32_MAX].
uint32_t EstimateDeriveRounds(uint32_t nRounds, int64_t nMillis);
// The second step: the mean of nRounds and the estimate from nMillis measured for nRounds, the product
// nRounds × 100 taken modulo 2^32 as the file format's calibration always has; the same bounds as above.
uint32_t RefineDeriveRounds(uint32_t nRounds, int64_t nMillis);

// The clock (milliseconds) the calibration times derivations with: GetTimeMillisecs unless a test installs its
// own (the pinned test clock would time every derivation at 0 ms). Null restores it; returns the previous one.
using DeriveClockFn = int64_t (*)();
DeriveClockFn SetDeriveClock(DeriveClockFn fn);

// Test seam for failures that cannot be caused from outside: asked before each step; true makes the step fail
// as the database would. An empty function (the default) lets every step run.
enum class WalletCryptStep {
    ENCRYPT_TXN_BEGIN,    // the transaction of an encryption
    ENCRYPT_MASTER_KEY,   // the "mkey" write inside it
    REENCRYPT_MASTER_KEY, // the "mkey" write of a passphrase change
};
using WalletCryptFault = std::function<bool(WalletCryptStep step)>;
void SetWalletCryptFault(WalletCryptFault fault);

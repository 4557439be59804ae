#ifndef TOVALINT_TESTS_GUI_HARNESS_DEVWALLET_H
#define TOVALINT_TESTS_GUI_HARNESS_DEVWALLET_H

#include "testutil/tempdatadir.h"
#include "wallet/dbenv.h"
#include "wallet/walletcrypt.h"

#include <QString>

#include <memory>

class CWallet;
class CRandomSource;
class CSeededRandomSource;

// A real wallet file of the development network in a temporary data directory, without a chain: it holds the
// fixture keys 1 (compressed) and 2 (uncompressed) and a small key pool, is the node's main wallet (for the
// command table's wallet commands) while it lives, and can be encrypted with PASSPHRASE. Key derivation runs on
// a stepping clock, so that encrypting and unlocking take the fewest rounds and stay quick; the clock and the
// random source are seeded.
class DevWallet {
public:
    static constexpr const char* PASSPHRASE = "correct horse";

    DevWallet();
    ~DevWallet();
    DevWallet(const DevWallet&) = delete;
    DevWallet& operator=(const DevWallet&) = delete;

    CWallet* Wallet() const { return pwallet.get(); }
    // Encrypts with PASSPHRASE; the wallet is locked afterwards.
    bool Encrypt();

    // The development network's address of fixture key n, in its compressed or uncompressed form.
    static QString AddressOfKey(int n, bool fCompressed = true);

private:
    CTempDataDir dataDir;
    CDBEnv env;
    std::unique_ptr<CSeededRandomSource> random;
    std::unique_ptr<CWallet> pwallet;
    CRandomSource* pPreviousRandom = nullptr;
    DeriveClockFn pfnPreviousClock = nullptr;
};

#endif

/*
 * Builds a small repeatable wallet and publishes it as the main wallet of the program and of the
 * RPC commands. The constructor first sets process-wide state (time, chain parameters, random
 * source, derivation clock, key pool size), then creates the file and its keys. The destructor
 * withdraws the wallet before it resets that state. Because the state is shared, two of these
 * objects must not live at once.
 */
#include "harness/devwallet.h"

#include "chain/chainparams.h"
#include "rpc/rpccommands.h"
#include "script/base58.h"
#include "testutil/chainfixtures.h"
#include "testutil/scriptfixtures.h"
#include "util/options.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <atomic>
#include <stdexcept>

namespace {

// Every timed key derivation takes half a second on this clock, so the calibration ends at the fewest rounds.
std::atomic<int64_t> nStepClock{0};
int64_t SteppingClock() { return nStepClock += 500; }

} // namespace

DevWallet::DevWallet() : random(std::make_unique<CSeededRandomSource>(11)) {
    SetMockTime(CHAIN_TEST_TIME);
    SelectChainParameters(true, true);
    pPreviousRandom = SetRandomSource(random.get());
    pfnPreviousClock = SetDeriveClock(SteppingClock);
    mapOptions["-keypool"] = "3";
    fUnlockedForStakingOnly = false;
    { CWalletDB create("wallet.dat", "cr+", env); }
    pwallet = std::make_unique<CWallet>("wallet.dat", env);
    if (!pwallet->AddKey(FixtureKey(1)) || !pwallet->AddKey(FixtureKey(2, false)) || !pwallet->TopUpKeyPool(3))
        throw std::runtime_error("the development wallet could not take its keys");
    pwalletMain = pwallet.get();
    SetRpcMainWallet(pwallet.get());
}

DevWallet::~DevWallet() {
    // Both global pointers are cleared before the wallet they point to is destroyed, and the
    // environment is flushed only after that.
    SetRpcMainWallet(nullptr);
    pwalletMain = nullptr;
    pwallet.reset();
    env.Flush(true);
    fUnlockedForStakingOnly = false;
    mapOptions.erase("-keypool");
    SetDeriveClock(pfnPreviousClock);
    SetRandomSource(pPreviousRandom);
    SelectChainParameters(false);
    SetMockTime(0);
}

bool DevWallet::Encrypt() { return pwallet->EncryptWithPassphrase(CLockedString(PASSPHRASE)); }

// The flag must match the form in which the key was added: the address hashes the serialized
// public key, so the two forms give different addresses.
QString DevWallet::AddressOfKey(int n, bool fCompressed) {
    return QString::fromStdString(
        CBase58Address(CDestination(FixtureKey(n, fCompressed).GetPubKey().ComputeKeyID())).Encode());
}

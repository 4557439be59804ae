// What block production asks of a wallet beyond the chain's wallet interface: its lock state, a key from its key
// pool for a work block's coinbase, and the coinstake search. The wallet layer's wallet provides these; tests
// drive block production with a double that searches kernels with the chain's stake-kernel code.
#pragma once

#include "chain/chainstate.h"
#include "chain/walletinterface.h"
#include "crypto/key.h"
#include "script/txtypes.h"

#include <cstdint>
#include <memory>

// A key reserved from a wallet's key pool for one use. Destroying an unconsumed reservation returns the key to the
// pool.
class CKeyReservation {
public:
    virtual ~CKeyReservation() = default;
    // False when no key can be had.
    virtual bool GetReservedKey(CPublicKey& pubKey) = 0;
    // Keeps the key for good.
    virtual void Consume() = 0;
};

class CMinerWallet : public CWalletInterface {
public:
    // Encrypted and without its master key (the key store's lock is taken briefly).
    virtual bool IsLocked() const = 0;
    virtual std::unique_ptr<CKeyReservation> ReserveKey() = 0;
    // Searches the wallet's coins for a stake kernel under the compact target nBits within the nSearchInterval
    // seconds before txNew's time and, when one is found, builds and signs the coinstake (setting its time) and
    // returns in key the key that must sign the block. Called with no lock held.
    virtual bool CreateCoinStake(uint32_t nBits, int64_t nSearchInterval, int64_t nFees, CTransaction& txNew, CKey& key)
        LOCKS_EXCLUDED(cs_main) = 0;
};

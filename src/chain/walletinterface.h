// What the chain asks of a wallet. The wallet layer's wallet derives from this class and registers itself with
// AddWalletListener (chain/notifications.h) at start-up; the chain never includes wallet code.
//
// Lock order: cs_main, then the wallet's cs_wallet, then its key store's cs_KeyStore. The chain calls these
// operations holding cs_main (except a forced resend from the RPC command), never cs_wallet.
#pragma once

#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>

class CBlock;
class CChainLocator;
class CTransaction;

class CWalletInterface {
public:
    // The wallet's recursive lock.
    mutable CRecursiveMutex cs_wallet;
    // Transaction or block hash to the number of times peers asked for it. The wallet enters
    // the hashes it wants counted; the chain raises the count of a present hash and never inserts one, except
    // that the staking loop enters a block it produced with the count 0.
    std::map<uint256, int32_t> mapPeerRequests GUARDED_BY(cs_wallet);

    virtual ~CWalletInterface() = default;

    // Takes the transaction (of the block, or of the memory pool when the block is null) into the wallet when
    // it pays or spends the wallet's coins, updating a known one when fUpdate is set; otherwise only updates
    // spent flags. The chain does not use the result.
    virtual bool AddTxIfRelevant(const CTransaction& tx, const CBlock* pblock, bool fUpdate) = 0;
    // For a disconnected coinstake of this wallet: makes the outputs it spent unspent again in the wallet.
    virtual void RevertTxSpends(const CTransaction& tx) = 0;
    // The sum of the wallet's outputs that the transaction's inputs spend. Throws std::runtime_error
    // "CWallet::GetDebit() : value out of range" for a value out of range.
    virtual int64_t GetDebit(const CTransaction& tx) const = 0;
    // When the wallet holds the transaction, raises its transaction-changed signal with the kind "updated".
    virtual void AnnounceTxUpdate(const uint256& hashTx) = 0;
    // Writes the locator of the new best tip as the wallet record "bestblock".
    virtual void StoreBestBlockLocator(const CChainLocator& locator) = 0;
    // Rebroadcasts the wallet's unconfirmed transactions when their time has come (at once when forced).
    virtual void ResendWalletTransactions(bool fForce) = 0;
    // Logs the wallet's note on an imported block (its mined or staked credit), ending with a newline.
    virtual void LogWalletForBlock(const CBlock& block) = 0;
    // Whether the wallet holds the transaction, and in fFromMe whether it is one of the wallet's own. The
    // announcement of own transactions waits for the peer's trickle turn. A wallet that does not say holds none.
    virtual bool FindWalletTx(const uint256& hashTx, bool& fFromMe) const {
        (void)hashTx;
        fFromMe = false;
        return false;
    }
};

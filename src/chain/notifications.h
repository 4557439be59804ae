// The registry of wallets that hear about chain events, and the two broadcasts that run over it here: a
// peer's interest in an item, and the rebroadcast of unconfirmed wallet transactions.
//
// Wallets register during start-up, before the network, staking and RPC threads start, and unregister during
// shutdown after the network stopped, so a registered wallet outlives every notice. The notifiers (under cs_main,
// except a forced resend from the RPC command) walk a copy of registeredWallets: cs_registeredWallets is a leaf
// lock, held only to register, unregister and copy, never while a wallet is called (a wallet may take cs_main,
// which a forced resend does not hold on entry).
#pragma once

#include "chain/chainstate.h"
#include "chain/walletinterface.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <set>
#include <vector>

extern CRecursiveMutex cs_registeredWallets;
// Ordered by address, so a wallet registered twice is held once.
extern std::set<CWalletInterface*> registeredWallets GUARDED_BY(cs_registeredWallets);

// The registered wallets in set order, copied under cs_registeredWallets.
std::vector<CWalletInterface*> RegisteredWallets();

void AddWalletListener(CWalletInterface* pwallet);
// Nothing happens for a wallet that is not registered.
void RemoveWalletListener(CWalletInterface* pwallet);

// For each registered wallet, under its cs_wallet: raises the peer-request count of the hash when the wallet
// counts it. The caller holds cs_main.
void NotifyWalletsOfInventory(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// CWalletInterface::ResendWalletTransactions (fForce) of every registered wallet, in set order.
void ResendAllWalletTransactions(bool fForce);

// The registry of wallets that hear about chain events, and the two broadcasts that run over it here: a
// peer's interest in an item, and the rebroadcast of unconfirmed wallet transactions.
//
// Wallets register during start-up, before the network, staking and RPC threads start, and unregister during
// shutdown after the network stopped. The notifiers therefore walk registeredWallets without its lock (under
// cs_main, except a forced resend from the RPC command); cs_registeredWallets is taken only to register and
// unregister.
#pragma once

#include "chain/walletinterface.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <set>

// Ordered by address, so a wallet registered twice is held once.
extern std::set<CWalletInterface*> registeredWallets;
extern CRecursiveMutex cs_registeredWallets;

void AddWalletListener(CWalletInterface* pwallet);
// Nothing happens for a wallet that is not registered.
void RemoveWalletListener(CWalletInterface* pwallet);

// For each registered wallet, under its cs_wallet: raises the peer-request count of the hash when the wallet
// counts it. The caller holds cs_main.
void NotifyWalletsOfInventory(const uint256& hash);
// CWalletInterface::ResendWalletTransactions (fForce) of every registered wallet, in set order.
void ResendAllWalletTransactions(bool fForce);

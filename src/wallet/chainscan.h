// Bringing the wallet back in line with the chain and the network: rescanning the best chain, re-accepting
// unconfirmed transactions and resyncing spent flags with the transaction index, checking and repairing the
// wallet against the index, reverting a disconnected coinstake's spends, attaching ancestors and relaying, and
// the periodic rebroadcast. The operations themselves are members of CWallet and CWalletTx (wallet/wallet.h,
// wallet/wallettx.h); this header holds what surrounds them.
#pragma once

#include "script/txtypes.h"

#include <cstdint>
#include <functional>

// Hands a transaction to the peers for relay. The network layer's relay of transactions is not part of the node
// yet: until one is installed (and in tests that install their own) a relayed transaction goes nowhere.
using WalletTxRelayFn = std::function<void(const CTransaction& tx)>;
// Installs the relay (empty: none); returns the previous one. Called before the threads that relay start.
WalletTxRelayFn SetWalletTxRelay(WalletTxRelayFn fnRelay);
void RelayWalletTx(const CTransaction& tx);

// Rescans skip blocks older than the wallet's earliest key by more than this.
inline constexpr int64_t RESCAN_KEY_TIME_MARGIN_SECONDS = 7200;
// A transaction this much older than its display time counts as old to the check and repair.
inline constexpr int64_t FIX_SPENT_AGE_SECONDS = 600;
// The rebroadcast waits a random time below this between passes...
inline constexpr uint64_t REBROADCAST_INTERVAL_SECONDS = 1800;
// ...and leaves out transactions received less than this before the current tip arrived.
inline constexpr int64_t REBROADCAST_MIN_AGE_SECONDS = 300;

// The rebroadcast timers are process-wide: this puts them back to a fresh start (tests).
void ResetRebroadcastTimers();

// The commands that encrypt, unlock, lock and re-key the main wallet, the relock that ends an RPC unlock by
// itself, and the key-pool refill.
//
// An RPC unlock starts two short-lived threads: one tops the key pool up, the other locks the wallet again once
// nWalletRelockTime has passed. walletlock clears the time (cancelling the relock); a later, longer unlock moves
// it. Both threads end on StopWalletLockThreads, which the node's shutdown calls before the wallets and the
// database environment go.
//
// Lock order, on the command side as in the relock thread: cs_main, then the wallet's cs_wallet, then
// cs_walletRelock, then cs_KeyStore. The threads' own bookkeeping mutex is a leaf.
#pragma once

#include "rpc/jsonvalue.h"
#include "util/sync.h"

#include <cstddef>
#include <cstdint>

// Milliseconds since 1970 (GetTimeMillisecs) at which the wallet is to be locked again; 0: no relock pending.
extern CRecursiveMutex cs_walletRelock;
extern int64_t nWalletRelockTime GUARDED_BY(cs_walletRelock);

// The longest unlock walletpassphrase takes, in seconds, so that the wake-up time stays within 64 bits.
inline constexpr int64_t MAX_UNLOCK_SECONDS = 9223372035;

// Thread bodies; they run only when started by StartWalletUnlockThreads, which counts them. The relock thread's
// argument is a new int64_t, the relock time it was started for, that it owns and deletes; it follows
// nWalletRelockTime, which may have moved since.
void KeyPoolTopUpThread(void* parg);
void WalletRelockThread(void* parg);

// Starts the top-up thread, then arms the relock for nSeconds from now: with no relock pending it sets
// nWalletRelockTime (before returning, so that the time shows at once) and starts the relock thread, both
// detached; with one pending it only moves the time later. False (no relock armed) once StopWalletLockThreads
// has run, or when the system refuses the relock thread.
bool StartWalletUnlockThreads(int64_t nSeconds);
// Makes sleeping relock threads read the time and the relock time again: after walletlock, and in tests after
// the pinned clock was moved.
void WakeWalletRelockers();
// For the node's shutdown: refuses new threads, makes every running one end without locking, and returns once
// none is left.
void StopWalletLockThreads();
// Lets threads start again after a stop (tests).
void ResetWalletLockThreads();
// Threads started and not yet ended.
size_t WalletLockThreadsRunning();
// Waits, at most nMillis, until no thread runs; true when none does (tests).
bool WaitForWalletLockThreads(int64_t nMillis);

JsonValue RpcWalletPassphrase(const JsonArray& params, bool fHelp);
JsonValue RpcWalletPassphraseChange(const JsonArray& params, bool fHelp);
JsonValue RpcWalletLock(const JsonArray& params, bool fHelp);
JsonValue RpcEncryptWallet(const JsonArray& params, bool fHelp);
JsonValue RpcKeyPoolRefill(const JsonArray& params, bool fHelp);

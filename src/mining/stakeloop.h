// The staking thread ("tovalint-miner"): waits until the wallet is unlocked and the node is connected and caught
// up, then asks for stake templates, lets the wallet search a coinstake, and submits the blocks it signs.
#pragma once

#include "chain/minerwallet.h"

#include <atomic>
#include <cstdint>

// Pause after a search that found nothing, in milliseconds (-minersleep, read at start-up).
inline constexpr uint32_t DEFAULT_MINER_SLEEP = 800;
extern std::atomic<uint32_t> nMinerSleep;

// The waits of the loop, in milliseconds.
inline constexpr int64_t STAKE_WAIT_STEP = 1000;
inline constexpr int64_t STAKE_CATCH_UP_WAIT = 60000;
inline constexpr int64_t STAKE_FOUND_PAUSE = 500;
// Peers the main network needs before staking resumes after a wait.
inline constexpr int STAKE_MIN_PEERS_MAIN = 7;

// The thread body for the wallet. Returns when shutdown is requested or when no template can be made.
void StakeMintingLoop(CMinerWallet& wallet);

// The staking thread's entry, for StartDetachedThread with the wallet (a CMinerWallet*) as its argument. Logs
// "ThreadStakeMiner started\n", counts itself in the network's THREAD_MINER slot while StakeMintingLoop runs (StopNode
// waits for it), and after the loop returns logs "ThreadStakeMiner exiting, %d threads remaining\n". An exception of
// any kind is reported with LogExceptionAndRethrow ("ThreadStakeMiner()") and goes on out of the thread, which ends the
// process after the report: the loop's state cannot be trusted after an exception, and a node that silently stopped
// staking would go unnoticed.
void ThreadStakeMiner(void* pwallet);

// Suspends the calling thread for that long, or until the node shutdown (SetNodeShutdown) wakes it.
void SleepMilliseconds(int64_t nMilliseconds);

// Tests replace the sleep with their own (which must not sleep); nullptr restores the real one. Returns the one
// installed before.
typedef void (*MillisecondSleeper)(int64_t nMilliseconds);
MillisecondSleeper SetMillisecondSleeper(MillisecondSleeper sleeper);

// Connected peers as the chain sees them.
int ConnectedPeerCount();

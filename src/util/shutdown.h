// Shutdown flags and requests that every layer uses; the start-up and shutdown sequences themselves live above.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Set once by the node shutdown; loops and handlers poll it and stop.
extern std::atomic<bool> fNodeShutdown;
// Asks for an orderly shutdown: the block-index loader and the block import stop early when it is set, and the
// network's message loop passes it on to the front end (RequestShutdown) at every pass while it stays set.
extern std::atomic<bool> fShutdownRequested;

// Sleeps the calling thread for nMilliseconds, returning early once fNodeShutdown is set and the sleepers are
// woken; true when it returned for the shutdown. Every sleep of a network loop goes through it, so that a
// shutdown never waits out a long pause.
bool SleepUnlessShutdown(int64_t nMilliseconds);
// Wakes every SleepUnlessShutdown at once; called after fNodeShutdown is set.
void WakeShutdownSleepers();
// Sets fNodeShutdown and wakes the sleepers.
void SetNodeShutdown();

// Asks the front end to leave its event loop and run the node shutdown (CCoreUiSignals::RequestQuit).
void RequestShutdown();

// Set by a stop asked because the node cannot go on as the user asked (the RPC server refuses to serve, the disk
// is full): the front end still stops in order, and then exits with status 1, not 0.
extern std::atomic<bool> fShutdownForFailure;
// Sets fShutdownForFailure, then RequestShutdown.
void RequestShutdownForFailure();

// Stops a running node for a fault it cannot run on (a full disk, an index database that refuses writes): sets
// fNodeShutdown, keeps the message as the status warning (getinfo's "errors"), logs it, shows it as a warning (the
// console handler also writes it to standard error) and asks for the shutdown as a failure.
void StopNodeForFault(const std::string& strMessage);

// Shows a start-up error (modal, caption "Tovalint" translated) and returns false.
bool ReportInitError(const std::string& strMessage);

// The orderly stop of the node, once per process, the thread that turns a stop request into interrupting the
// start-up threads, and the watchdog that bounds the time from the stop to the end of the process.
#pragma once

#include <cstdint>

namespace boost {
class thread_group;
}

// Milliseconds from the end of ShutdownNode to the watchdog's end of the process.
inline constexpr int64_t EXIT_WATCHDOG_MS = 5000;
// Poll step of the shutdown watcher.
inline constexpr int64_t SHUTDOWN_WATCHER_POLL_MS = 200;

// Stops the node: sets fNodeShutdown, stops secure messaging, the network and the database environment, removes
// the pid file, unregisters and deletes both wallets, starts the exit watchdog and logs "Tovalint exited". Runs
// once per process; a step that throws is logged and the later steps still run, so that one failure never
// leaves the wallets unflushed. A later (or concurrent) caller does not run the steps: it waits until the first
// run is done, then ends its own thread; the call never returns to it.
void ShutdownNode();

// Starts the network's start-up (StartNetwork) on a detached thread, which the stop waits for, so that it never
// stops the network while threads are still being started. False when the thread cannot be made.
[[nodiscard]] bool StartNetworkInBackground();

// Unregisters the main and the side-stake wallet from the chain's notifications and deletes them (each only when
// present), leaving both pointers null.
void UnregisterAndDeleteWallets();

// Thread body of the start-up group: polls fShutdownRequested every 200 ms and, once it is set, interrupts every
// thread of the group and ends. Its waits are interruption points, so interrupting the group ends it at once.
void ShutdownWatcher(boost::thread_group* pThreadGroup);

// Thread body (for StartDetachedThread, argument unused): after EXIT_WATCHDOG_MS ends the whole process with
// exit status 0, whatever still runs.
void ExitWatchdog(void*);

// The two background threads of secure messaging: housekeeping ("tovalint-smsg": every 20 s it drops buckets
// older than 48 hours with their files and counts bucket locks down) and proof of work ("tovalint-smsg-pow": it
// stamps each queued outgoing message, files it in its bucket and scans it for own addresses, 1 s between
// passes). Both end within a trial of the proof-of-work search once secure messaging is disabled (and woken), or
// within a second once the node shuts down; they are detached, so a stop waits for them through the progress
// calls below.
#pragma once

#include "smsg/smsgstate.h"

#include <cstdint>

// Seconds a peer whose bucket lock ran out is ignored; housekeeping passes a lock lasts.
inline constexpr int64_t SMSG_IGNORE_SECONDS = 90;
inline constexpr uint32_t SMSG_BUCKET_LOCK_PASSES = 3;
// The housekeeping period, slept in 1 s steps; the pause between two proof-of-work passes.
inline constexpr int SMSG_HOUSEKEEPING_STEPS = 20;
inline constexpr int64_t SMSG_THREAD_STEP_MS = 1000;

// The thread bodies (the argument is ignored); each counts itself as running while it runs.
void ThreadSecureMsg(void* parg);
void ThreadSecureMsgPow(void* parg);

// Starts the housekeeping thread, then the proof-of-work thread, detached; false when either could not be made
// (the first may then run). Each is counted as running from before it is made, so WaitForSecMsgThreadsEnded
// never passes a thread that has not begun yet.
bool StartSecureMsgThreads();
// Wakes both threads from their pauses; called after secMsgEnabled was cleared.
void WakeSecureMsgThreads();

// One housekeeping pass: expired buckets and their files go, locks count down; a lock that runs out has its
// peer ignored for SMSG_IGNORE_SECONDS and told so with "smsgIgnore".
void SecureMsgHousekeepingPass();
// One proof-of-work pass over the send queue as it stands; false when the database could not be opened.
bool SecureMsgPowPass();

// Progress of the threads, for tests: the number of finished passes of each and of running thread bodies.
uint64_t SecMsgHousekeepingPasses();
uint64_t SecMsgPowPasses();
int SecMsgRunningThreads();
// Waits until the proof-of-work passes exceed nPasses, respectively no thread body runs; false at the time-out.
bool WaitForSecMsgPowPass(uint64_t nPasses, int64_t nTimeoutMs);
bool WaitForSecMsgThreadsEnded(int64_t nTimeoutMs);

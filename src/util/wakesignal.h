// A wake-up for a loop that sleeps until it has work: another thread calls Wake when it hands the loop something,
// and the loop's WaitFor returns then, or after its longest sleep. A wake that comes while the loop is busy is
// kept for its next wait, so that no hand-over is missed between a pass and the sleep after it.
//
// The node shutdown wakes every signal (WakeShutdownSleepers), so that no loop waits out its sleep at a stop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CWakeSignal {
public:
    CWakeSignal();
    ~CWakeSignal();
    CWakeSignal(const CWakeSignal&) = delete;
    CWakeSignal& operator=(const CWakeSignal&) = delete;

    void Wake();
    // Returns once a wake came (since the last wait returned) or nMilliseconds passed; true for a wake. The wake
    // is used up.
    bool WaitFor(int64_t nMilliseconds);
    // A wake waits for the next WaitFor.
    bool IsPending();

private:
    std::mutex cs;
    std::condition_variable cv;
    bool fPending = false;
};

// Wakes every signal that exists.
void WakeAllSignals();

/*
 * Holds the process-wide shutdown flags and a sleep that shutdown can cut short. SetNodeShutdown
 * stores its flag before waking the sleepers, while RequestShutdown only signals the front end and
 * leaves fNodeShutdown as it is.
 */
#include "util/shutdown.h"

#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/wakesignal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

std::atomic<bool> fNodeShutdown{false};
std::atomic<bool> fShutdownRequested{false};
std::atomic<bool> fShutdownForFailure{false};

namespace {

std::mutex csShutdownSleep;
std::condition_variable cvShutdownSleep;

} // namespace

bool SleepUnlessShutdown(int64_t nMilliseconds) {
    std::unique_lock<std::mutex> lock(csShutdownSleep);
    // The predicate is tested before waiting, so a flag already set returns at once, and a
    // spurious wake-up resumes the wait. Zero or a negative time skips the wait and just polls the
    // flag.
    if (nMilliseconds > 0)
        cvShutdownSleep.wait_for(lock, std::chrono::milliseconds(nMilliseconds), [] { return fNodeShutdown.load(); });
    return fNodeShutdown;
}

void WakeShutdownSleepers() {
    // Taking the mutex orders the flag's store before the wake-up, so that no sleeper misses it.
    { std::lock_guard<std::mutex> lock(csShutdownSleep); }
    cvShutdownSleep.notify_all();
    WakeAllSignals();
}

void SetNodeShutdown() {
    fNodeShutdown = true;
    WakeShutdownSleepers();
}

void RequestShutdown() { coreUiSignals.RequestQuit(); }

void RequestShutdownForFailure() {
    // Stored before the request, so the front end finds it set when it reacts.
    fShutdownForFailure = true;
    RequestShutdown();
}

void StopNodeForFault(const std::string& strMessage) {
    fNodeShutdown = true;
    SetStatusWarning(strMessage);
    DebugLogPrintf("*** %s\n", strMessage.c_str());
    coreUiSignals.ShowMessageBox(strMessage, "Tovalint", MSGBOX_STARTUP_WARNING);
    RequestShutdownForFailure();
}

bool ReportInitError(const std::string& strMessage) {
    coreUiSignals.ShowMessageBox(strMessage, TranslateText("Tovalint"), MSGBOX_STARTUP_ERROR);
    return false;
}

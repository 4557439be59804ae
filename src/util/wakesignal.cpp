#include "util/wakesignal.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

std::mutex csSignals;
std::vector<CWakeSignal*>& Signals() {
    static std::vector<CWakeSignal*>* p = new std::vector<CWakeSignal*>; // never destroyed: see CWakeSignal
    return *p;
}

} // namespace

CWakeSignal::CWakeSignal() {
    std::lock_guard<std::mutex> lock(csSignals);
    Signals().push_back(this);
}

CWakeSignal::~CWakeSignal() {
    std::lock_guard<std::mutex> lock(csSignals);
    std::vector<CWakeSignal*>& v = Signals();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void CWakeSignal::Wake() {
    {
        std::lock_guard<std::mutex> lock(cs);
        fPending = true;
    }
    cv.notify_all();
}

bool CWakeSignal::WaitFor(int64_t nMilliseconds) {
    std::unique_lock<std::mutex> lock(cs);
    if (nMilliseconds > 0) cv.wait_for(lock, std::chrono::milliseconds(nMilliseconds), [this] { return fPending; });
    const bool fWoken = fPending;
    fPending = false;
    return fWoken;
}

bool CWakeSignal::IsPending() {
    std::lock_guard<std::mutex> lock(cs);
    return fPending;
}

void WakeAllSignals() {
    std::lock_guard<std::mutex> lock(csSignals);
    for (CWakeSignal* p : Signals())
        p->Wake();
}

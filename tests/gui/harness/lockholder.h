#ifndef TOVALINT_TESTS_GUI_HARNESS_LOCKHOLDER_H
#define TOVALINT_TESTS_GUI_HARNESS_LOCKHOLDER_H

#include "util/sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Holds a lock on a thread of its own, as a core thread would, until released; at the latest after a guard
// time, so that an interface call that waited for the lock shows as a failure (TimedOut) instead of a hung test.
class LockHolder {
public:
    explicit LockHolder(CRecursiveMutex& csIn) : cs(csIn), worker([this] { Run(); }) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return fHeld; });
    }
    ~LockHolder() {
        Release();
        worker.join();
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        fRelease = true;
        changed.notify_all();
    }
    bool TimedOut() {
        std::lock_guard<std::mutex> lock(mutex);
        return fTimedOut;
    }

private:
    void Run() {
        LOCK(cs);
        std::unique_lock<std::mutex> lock(mutex);
        fHeld = true;
        changed.notify_all();
        fTimedOut = !changed.wait_for(lock, std::chrono::seconds(20), [this] { return fRelease; });
    }
    CRecursiveMutex& cs;
    std::mutex mutex;
    std::condition_variable changed;
    bool fHeld = false;
    bool fRelease = false;
    bool fTimedOut = false;
    std::thread worker;
};

#endif

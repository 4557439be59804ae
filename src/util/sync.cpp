/*
 * Scoped locks acquire in the constructor and release in the destructor, so leaving the scope by
 * return or exception unlocks too; the semaphore pairs a count with a condition variable.
 */
#include "util/sync.h"

#include <cstdio>
#include <cstdlib>

CScopedMutexLock::CScopedMutexLock(CRecursiveMutex& mutexIn, const char* /*pszName*/, const char* /*pszFile*/,
                                   int /*nLine*/)
    : mutex(mutexIn) {
    mutex.lock();
}

CScopedMutexLock::~CScopedMutexLock() { mutex.unlock(); }

CScopedTryLock::CScopedTryLock(CRecursiveMutex& mutexIn, const char* /*pszName*/, const char* /*pszFile*/,
                               int /*nLine*/)
    : mutex(mutexIn), fOwns(mutex.try_lock()) {}

CScopedTryLock::~CScopedTryLock() {
    // After a failed try this object owns nothing, and unlocking would release a mutex held by
    // another thread.
    if (fOwns) mutex.unlock();
}

void AssertLockHeldFailed(const char* pszName, const char* pszFile, int nLine) {
    std::fprintf(stderr, "Assertion failed: lock %s not held in %s:%d\n", pszName, pszFile, nLine);
    std::abort();
}

CThreadSemaphore::CThreadSemaphore(int32_t nInitialCount) : nCount(nInitialCount) {}

void CThreadSemaphore::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    // The count is tested again after each wake-up, so a spurious one, or a unit taken first by
    // another thread, leads back to waiting.
    condition.wait(lock, [this] { return nCount > 0; });
    nCount--;
}

bool CThreadSemaphore::try_wait() {
    std::lock_guard<std::mutex> lock(mutex);
    if (nCount <= 0) return false;
    nCount--;
    return true;
}

void CThreadSemaphore::Post() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        nCount++;
    }
    condition.notify_one();
}

#include "util/sync.h"

CScopedMutexLock::CScopedMutexLock(CRecursiveMutex& mutexIn, const char* /*pszName*/, const char* /*pszFile*/,
                                   int /*nLine*/, bool fTry)
    : mutex(mutexIn), fOwns(false) {
    if (fTry) {
        fOwns = mutex.try_lock();
    } else {
        mutex.lock();
        fOwns = true;
    }
}

CScopedMutexLock::~CScopedMutexLock() {
    if (fOwns) mutex.unlock();
}

CThreadSemaphore::CThreadSemaphore(int32_t nInitialCount) : nCount(nInitialCount) {}

void CThreadSemaphore::wait() {
    std::unique_lock<std::mutex> lock(mutex);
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

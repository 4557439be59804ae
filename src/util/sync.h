// The node's locks: the recursive mutex behind every named lock, its scoped (or tried) lock, and the counting
// semaphore that bounds outbound connections.
//
// Lock order across the node: cs_main, then a wallet's cs_wallet, then its key store's cs_KeyStore. Nothing here
// checks it: the name, file and line that a lock site passes are accepted and not used.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A thread that owns it may lock it again; it is free after as many unlocks as locks. try_lock never blocks.
class CRecursiveMutex : public std::recursive_mutex {
public:
    CRecursiveMutex() = default;
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;
};

// Holds a CRecursiveMutex for a scope. Built blocking it always owns the mutex; built trying it owns the mutex only
// when it was free (or already held by this thread), and never waits.
class CScopedMutexLock {
public:
    CScopedMutexLock(CRecursiveMutex& mutexIn, const char* pszName, const char* pszFile, int nLine, bool fTry = false);
    ~CScopedMutexLock();
    CScopedMutexLock(const CScopedMutexLock&) = delete;
    CScopedMutexLock& operator=(const CScopedMutexLock&) = delete;

    bool owns_lock() const { return fOwns; }
    explicit operator bool() const { return fOwns; }

private:
    CRecursiveMutex& mutex;
    bool fOwns;
};

#define TOVALINT_PASTE_(a, b) a##b
#define TOVALINT_PASTE(a, b) TOVALINT_PASTE_(a, b)
#define TOVALINT_UNIQUE_LOCK_NAME TOVALINT_PASTE(criticalblock, __COUNTER__)

// Holds cs for the rest of the scope.
#define LOCK(cs) CScopedMutexLock TOVALINT_UNIQUE_LOCK_NAME(cs, #cs, __FILE__, __LINE__)
// Holds cs1, then cs2, for the rest of the scope; the order is the caller's to get right.
#define LOCK2(cs1, cs2)                                                                                                \
    CScopedMutexLock TOVALINT_UNIQUE_LOCK_NAME(cs1, #cs1, __FILE__, __LINE__);                                         \
    CScopedMutexLock TOVALINT_UNIQUE_LOCK_NAME(cs2, #cs2, __FILE__, __LINE__)
// Tries cs once; the lock object `name` tells whether it was got: TRY_LOCK(cs_vSend, lockSend); if (lockSend) ...
#define TRY_LOCK(cs, name) CScopedMutexLock name(cs, #cs, __FILE__, __LINE__, true)

// Counting semaphore. Its mutex is held only while the count changes; Post wakes a waiter after releasing it.
class CThreadSemaphore {
public:
    explicit CThreadSemaphore(int32_t nInitialCount);
    CThreadSemaphore(const CThreadSemaphore&) = delete;
    CThreadSemaphore& operator=(const CThreadSemaphore&) = delete;

    // Waits while the count is at most 0, then takes one unit.
    void wait();
    // Takes one unit when the count is above 0; never waits.
    bool try_wait();
    // Gives one unit back and wakes one waiter.
    void Post();

private:
    std::condition_variable condition;
    std::mutex mutex;
    int32_t nCount;
};

// The node's locks: the recursive mutex behind every named lock, its scoped (or tried) lock, and the counting
// semaphore that bounds outbound connections.
//
// Lock order across the node: cs_main, then a wallet's cs_wallet, then its key store's cs_KeyStore. Nothing here
// checks the order: the name, file and line that a lock site passes are kept for the report of a failed
// AssertLockHeld. Which lock guards what is declared with the attributes of util/threadsafety.h and checked by
// clang's -Wthread-safety; AssertLockHeld checks at run time what the analysis cannot see across calls.
#pragma once

#include "util/threadsafety.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A thread that owns it may lock it again; it is free after as many unlocks as locks. try_lock never blocks.
// It knows its owner, so that a function can check that its caller holds it.
class CAPABILITY("mutex") CRecursiveMutex {
public:
    CRecursiveMutex() = default;
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

    void lock() EXCLUSIVE_LOCK_FUNCTION() {
        mutex.lock();
        NoteAcquired();
    }
    bool try_lock() EXCLUSIVE_TRYLOCK_FUNCTION(true) {
        if (!mutex.try_lock()) return false;
        NoteAcquired();
        return true;
    }
    void unlock() UNLOCK_FUNCTION() {
        if (--nDepth == 0) owner.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }
    // True when the calling thread holds it (at any depth).
    bool IsHeldByCurrentThread() const { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    void NoteAcquired() {
        if (nDepth++ == 0) owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    std::recursive_mutex mutex;
    // Written only by the owning thread while it holds the mutex; read by any thread, which can see its own id
    // there only when it is the owner.
    std::atomic<std::thread::id> owner{};
    int nDepth = 0;
};

// Holds a CRecursiveMutex for a scope (LOCK, LOCK2).
class SCOPED_CAPABILITY CScopedMutexLock {
public:
    CScopedMutexLock(CRecursiveMutex& mutexIn, const char* pszName, const char* pszFile, int nLine)
        EXCLUSIVE_LOCK_FUNCTION(mutexIn);
    ~CScopedMutexLock() UNLOCK_FUNCTION();
    CScopedMutexLock(const CScopedMutexLock&) = delete;
    CScopedMutexLock& operator=(const CScopedMutexLock&) = delete;

private:
    CRecursiveMutex& mutex;
};

// Tries a CRecursiveMutex once for a scope (TRY_LOCK): it owns the mutex only when it was free (or already held by
// this thread), and never waits. The analysis does not follow a lock whose ownership is known only at run time, so
// code under a tried lock that touches guarded data states the lock with AssertLockHeld.
class CScopedTryLock {
public:
    CScopedTryLock(CRecursiveMutex& mutexIn, const char* pszName, const char* pszFile,
                   int nLine) NO_THREAD_SAFETY_ANALYSIS;
    ~CScopedTryLock() NO_THREAD_SAFETY_ANALYSIS;
    CScopedTryLock(const CScopedTryLock&) = delete;
    CScopedTryLock& operator=(const CScopedTryLock&) = delete;

    bool owns_lock() const { return fOwns; }
    explicit operator bool() const { return fOwns; }

private:
    CRecursiveMutex& mutex;
    bool fOwns;
};

// Ends the process with a report naming the lock and the place when the calling thread does not hold cs: a caller
// that breaks a function's locking contract would otherwise corrupt shared state silently.
void AssertLockHeldFailed(const char* pszName, const char* pszFile, int nLine);
inline void AssertLockHeldImpl(const CRecursiveMutex& cs, const char* pszName, const char* pszFile, int nLine)
    ASSERT_EXCLUSIVE_LOCK(cs) {
    if (!cs.IsHeldByCurrentThread()) AssertLockHeldFailed(pszName, pszFile, nLine);
}
#define AssertLockHeld(cs) AssertLockHeldImpl(cs, #cs, __FILE__, __LINE__)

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
#define TRY_LOCK(cs, name) CScopedTryLock name(cs, #cs, __FILE__, __LINE__)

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

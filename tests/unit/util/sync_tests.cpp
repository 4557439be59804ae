#include "util/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Runs TRY_LOCK on cs from a thread of its own and tells whether it got the mutex.
bool TryFromOtherThread(CRecursiveMutex& cs) {
    bool fGot = false;
    std::thread t([&] {
        TRY_LOCK(cs, lockTry);
        fGot = lockTry.owns_lock();
    });
    t.join();
    return fGot;
}

TEST(Sync, OwnerLocksAgainAndOthersTryFailsAtOnce) {
    CRecursiveMutex cs_main;
    {
        LOCK(cs_main);
        {
            LOCK(cs_main);
            TRY_LOCK(cs_main, lockAgain);
            EXPECT_TRUE(lockAgain);
            // Held three times by this thread: another thread's try fails without waiting.
            EXPECT_FALSE(TryFromOtherThread(cs_main));
        }
        // Still held once.
        EXPECT_FALSE(TryFromOtherThread(cs_main));
    }
    EXPECT_TRUE(TryFromOtherThread(cs_main));
}

TEST(Sync, BlockingLockWaitsForTheOwner) {
    CRecursiveMutex cs;
    int nShared = 0;
    int nSeen = -1;
    std::latch started(1);
    std::thread t;
    {
        LOCK(cs);
        t = std::thread([&] {
            started.count_down();
            LOCK(cs);
            nSeen = nShared;
        });
        started.wait();
        // Written while held: the waiting thread can only read it after this scope releases the mutex.
        nShared = 42;
    }
    t.join();
    EXPECT_EQ(nSeen, 42);
}

TEST(Sync, LockTwoHoldsBoth) {
    CRecursiveMutex cs_a, cs_b;
    {
        LOCK2(cs_a, cs_b);
        EXPECT_FALSE(TryFromOtherThread(cs_a));
        EXPECT_FALSE(TryFromOtherThread(cs_b));
    }
    EXPECT_TRUE(TryFromOtherThread(cs_a));
    EXPECT_TRUE(TryFromOtherThread(cs_b));
}

TEST(Sync, SemaphoreTryWaitTable) {
    struct Case {
        int32_t nInitial;
        int nPosts;
        int nExpectTaken;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {2, 0, 2}, {3, 2, 5}, {-1, 1, 0}, {-1, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nInitial << " + " << c.nPosts);
        CThreadSemaphore sem(c.nInitial);
        for (int i = 0; i < c.nPosts; i++)
            sem.Post();
        int nTaken = 0;
        while (nTaken <= c.nExpectTaken && sem.try_wait())
            nTaken++;
        EXPECT_EQ(nTaken, c.nExpectTaken);
        EXPECT_FALSE(sem.try_wait());
    }
}

TEST(Sync, SemaphoreWaiterBlocksUntilPost) {
    CThreadSemaphore sem(0);
    std::atomic<int> nShared{0};
    std::atomic<int> nSeen{-1};
    std::latch started(1);
    std::thread t([&] {
        started.count_down();
        sem.wait();
        nSeen = nShared.load();
    });
    started.wait();
    EXPECT_FALSE(sem.try_wait());
    // Only the Post below can let the waiter through, so it must see this value.
    nShared = 7;
    sem.Post();
    t.join();
    EXPECT_EQ(nSeen, 7);
    EXPECT_FALSE(sem.try_wait());
}

TEST(Sync, SemaphoreWakesEveryWaiterOncePerPost) {
    const int nWaiters = 8;
    CThreadSemaphore sem(0);
    std::atomic<int> nThrough{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < nWaiters; i++)
        threads.emplace_back([&] {
            sem.wait();
            nThrough++;
        });
    for (int i = 0; i < nWaiters; i++)
        sem.Post();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(nThrough, nWaiters);
    // Every unit posted was taken exactly once.
    EXPECT_FALSE(sem.try_wait());
}

} // namespace

namespace {
void NeedsTheLock(CRecursiveMutex& cs) EXCLUSIVE_LOCKS_REQUIRED(cs) { AssertLockHeld(cs); }
} // namespace

TEST(Sync, HeldByCurrentThreadFollowsTheDepthAndTheOwner) {
    CRecursiveMutex cs;
    EXPECT_FALSE(cs.IsHeldByCurrentThread());
    {
        LOCK(cs);
        {
            LOCK(cs);
            EXPECT_TRUE(cs.IsHeldByCurrentThread());
            bool fOtherSees = true;
            std::thread([&] { fOtherSees = cs.IsHeldByCurrentThread(); }).join();
            EXPECT_FALSE(fOtherSees);
        }
        // One release of two: still held.
        EXPECT_TRUE(cs.IsHeldByCurrentThread());
        NeedsTheLock(cs);
    }
    EXPECT_FALSE(cs.IsHeldByCurrentThread());
    {
        TRY_LOCK(cs, lockTry);
        ASSERT_TRUE(lockTry);
        EXPECT_TRUE(cs.IsHeldByCurrentThread());
    }
    EXPECT_FALSE(cs.IsHeldByCurrentThread());
}

TEST(SyncDeathTest, AssertLockHeldEndsTheProcessNamingTheLock) {
    CRecursiveMutex cs_checked;
    EXPECT_DEATH(AssertLockHeld(cs_checked), "lock cs_checked not held in .*sync_tests.cpp");
    // Held by another thread is not held by this one.
    std::latch locked(1), done(1);
    std::thread owner([&] {
        LOCK(cs_checked);
        locked.count_down();
        done.wait();
    });
    locked.wait();
    EXPECT_DEATH(AssertLockHeld(cs_checked), "not held");
    done.count_down();
    owner.join();
}

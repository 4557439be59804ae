#include "net/threadslot.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Units left: taken one by one with try_wait, then given back.
int UnitsLeft(CThreadSemaphore& sem) {
    int n = 0;
    while (sem.try_wait())
        n++;
    for (int i = 0; i < n; i++)
        sem.Post();
    return n;
}

TEST(ThreadSemaphoreSlot, HoldsAtMostOneUnitAndGivesItBack) {
    CThreadSemaphore sem(2);
    {
        CThreadSemaphoreSlot slot(sem);
        EXPECT_TRUE(slot.fHaveGrant);
        slot.Acquire(); // already held: no second unit
        slot.TryAcquire();
        EXPECT_EQ(UnitsLeft(sem), 1);
        slot.ReturnSlot();
        EXPECT_FALSE(slot);
        EXPECT_EQ(UnitsLeft(sem), 2);
        slot.ReturnSlot(); // nothing held, nothing given
        EXPECT_EQ(UnitsLeft(sem), 2);
        slot.TryAcquire();
        EXPECT_TRUE(slot);
    }
    EXPECT_EQ(UnitsLeft(sem), 2); // given back when the slot went

    CThreadSemaphoreSlot empty;
    empty.Acquire(); // no semaphore: nothing to wait for
    empty.TryAcquire();
    EXPECT_FALSE(empty);
}

TEST(ThreadSemaphoreSlot, TryingWhenNoUnitIsFreeLeavesTheSlotEmpty) {
    CThreadSemaphore sem(1);
    CThreadSemaphoreSlot first(sem);
    CThreadSemaphoreSlot second(sem, true);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.sem, &sem);
}

TEST(ThreadSemaphoreSlot, MoveHandsTheUnitOverAndTheTargetGivesBackItsOwn) {
    CThreadSemaphore semA(1);
    CThreadSemaphore semB(1);
    CThreadSemaphoreSlot target(semB);
    {
        CThreadSemaphoreSlot source(semA);
        source.MoveTo(target);
        EXPECT_FALSE(source);
        EXPECT_EQ(source.sem, nullptr);
        EXPECT_EQ(UnitsLeft(semB), 1); // the target's old unit came back
    }
    EXPECT_EQ(UnitsLeft(semA), 0); // the moved unit is still held, by the target
    EXPECT_EQ(target.sem, &semA);
    target.ReturnSlot();
    EXPECT_EQ(UnitsLeft(semA), 1);
}

TEST(ThreadSemaphoreSlot, AcquireWaitsForAUnitToComeBack) {
    CThreadSemaphore sem(1);
    auto pHolder = std::make_unique<CThreadSemaphoreSlot>(sem);
    bool fGot = false;
    std::thread waiter([&] {
        CThreadSemaphoreSlot slot(sem);
        fGot = slot.fHaveGrant;
    });
    pHolder.reset();
    waiter.join();
    EXPECT_TRUE(fGot);
    EXPECT_EQ(UnitsLeft(sem), 1);
}

} // namespace

/*
 * Taking, returning and moving a unit all keep one rule: fHaveGrant is true while a unit of sem is
 * still owed back, so each successful wait is matched by one Post.
 */
#include "net/threadslot.h"

CThreadSemaphoreSlot::CThreadSemaphoreSlot(CThreadSemaphore& semIn, bool fTry) : sem(&semIn) {
    if (fTry)
        TryAcquire();
    else
        Acquire();
}

CThreadSemaphoreSlot::~CThreadSemaphoreSlot() { ReturnSlot(); }

void CThreadSemaphoreSlot::Acquire() {
    if (sem == nullptr || fHaveGrant) return;
    sem->wait();
    fHaveGrant = true;
}

void CThreadSemaphoreSlot::TryAcquire() {
    if (sem == nullptr || fHaveGrant) return;
    fHaveGrant = sem->try_wait();
}

void CThreadSemaphoreSlot::ReturnSlot() {
    if (!fHaveGrant) return;
    sem->Post();
    fHaveGrant = false;
}

void CThreadSemaphoreSlot::MoveTo(CThreadSemaphoreSlot& target) {
    // Without this test, moving a slot to itself would post the unit and then clear sem.
    if (&target == this) return;
    target.ReturnSlot();
    target.sem = sem;
    target.fHaveGrant = fHaveGrant;
    sem = nullptr;
    fHaveGrant = false;
}

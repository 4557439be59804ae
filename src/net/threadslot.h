// One unit of a counting semaphore, held by the connection it was taken for: the outbound logic takes a unit of
// semOutbound before it connects and moves it into the new peer, which gives it back when it goes.
#pragma once

#include "util/sync.h"

class CThreadSemaphoreSlot {
public:
    CThreadSemaphore* sem = nullptr; // the semaphore the slot belongs to; null for none
    bool fHaveGrant = false;         // a unit of sem is held

    CThreadSemaphoreSlot() = default;
    // Takes a unit of semIn at once: waiting for it, or with fTry only when one is free (the slot stays empty
    // otherwise).
    explicit CThreadSemaphoreSlot(CThreadSemaphore& semIn, bool fTry = false);
    // Gives back a unit that is still held.
    ~CThreadSemaphoreSlot();
    CThreadSemaphoreSlot(const CThreadSemaphoreSlot&) = delete;
    CThreadSemaphoreSlot& operator=(const CThreadSemaphoreSlot&) = delete;

    // Waits for a unit of sem and holds it. Nothing happens without a semaphore or while a unit is held already,
    // so one slot never holds two units.
    void Acquire();
    // Takes a unit only when one is free at once.
    void TryAcquire();
    // Gives the held unit back, if any.
    void ReturnSlot();
    // Hands the semaphore and the held unit to target (which first gives back its own unit); this slot is left
    // empty.
    void MoveTo(CThreadSemaphoreSlot& target);

    explicit operator bool() const { return fHaveGrant; }
};

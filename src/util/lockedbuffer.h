// Raw locked byte buffers, for secrets handed between components as a pointer and a length rather than as a
// CLockedBytes: allocated with their pages locked in RAM, wiped and unlocked when freed.
#pragma once

#include <cstddef>

// n bytes (at least one is allocated), zeroed, their pages acquired from CPageLockManager; throws
// std::bad_alloc when the heap has no room.
unsigned char* SecureAllocLocked(std::size_t n);
// Wipes the n bytes, releases their pages from CPageLockManager and frees the buffer SecureAllocLocked(n) gave;
// a null buffer is only "freed" (nothing happens).
void SecureFreeLocked(void* p, std::size_t n);

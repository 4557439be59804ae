// Page locking: keeps the pages that hold secrets out of swap.
#pragma once

#include <cstddef>

namespace platform {

// The system page size in bytes.
size_t PageSize();

// Locks [addr, addr + len) in RAM. Returns false when the system refuses (RLIMIT_MEMLOCK, for one);
// callers treat that as best effort.
bool LockPages(const void* addr, size_t len);
bool UnlockPages(const void* addr, size_t len);

} // namespace platform

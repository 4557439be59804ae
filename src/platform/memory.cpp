/*
 * Wraps mlock and munlock, which work on whole pages and do not nest: one unlock undoes several
 * locks of a page.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

size_t PageSize() {
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : 4096;
}

bool LockPages(const void* addr, size_t len) { return mlock(addr, len) == 0; }

bool UnlockPages(const void* addr, size_t len) { return munlock(addr, len) == 0; }

} // namespace platform

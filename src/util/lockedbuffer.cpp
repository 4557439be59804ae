#include "util/lockedbuffer.h"

#include "util/allocators.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <openssl/crypto.h>

namespace {

// A request for no bytes still gets a block, so that the pointer is unique and its range is a real one.
std::size_t BlockSize(std::size_t n) { return std::max<std::size_t>(n, 1); }

} // namespace

unsigned char* SecureAllocLocked(std::size_t n) {
    void* p = std::malloc(BlockSize(n));
    if (p == nullptr) throw std::bad_alloc();
    std::memset(p, 0, BlockSize(n));
    CPageLockManager::Instance().AcquireRange(p, BlockSize(n));
    return static_cast<unsigned char*>(p);
}

void SecureFreeLocked(void* p, std::size_t n) {
    if (p == nullptr) return;
    OPENSSL_cleanse(p, BlockSize(n));
    CPageLockManager::Instance().ReleaseRange(p, BlockSize(n));
    std::free(p);
}

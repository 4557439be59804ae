#include "wallet/dbmemory.h"

#include <cstdlib>
#include <cstring>
#include <db.h>
#include <malloc.h>
#include <mutex>
#include <openssl/crypto.h>

namespace {

void* ZeroedMalloc(size_t n) { return std::calloc(1, n == 0 ? 1 : n); }

void WipingFree(void* p) {
    if (p == nullptr) return;
    OPENSSL_cleanse(p, malloc_usable_size(p));
    std::free(p);
}

// A block that grows moves to a zeroed one, the old one wiped; one that shrinks keeps its place.
void* WipingRealloc(void* p, size_t n) {
    if (p == nullptr) return ZeroedMalloc(n);
    const size_t nOld = malloc_usable_size(p);
    if (n <= nOld) return p;
    void* pNew = ZeroedMalloc(n);
    if (pNew == nullptr) return nullptr;
    std::memcpy(pNew, p, nOld);
    WipingFree(p);
    return pNew;
}

} // namespace

void InstallWipingDbAllocator() {
    static std::once_flag once;
    std::call_once(once, [] {
        db_env_set_func_malloc(ZeroedMalloc);
        db_env_set_func_realloc(WipingRealloc);
        db_env_set_func_free(WipingFree);
    });
}

#include "util/allocators.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/memory.h"

namespace {

// Always on, also in release builds: both conditions can only come from a programming fault, and going on would
// lock or unlock the wrong pages.
[[noreturn]] void PageLockAssertFailed(const char* pszExpr, const char* pszFile, int nLine) {
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", pszFile, nLine, pszExpr);
    std::fflush(stderr);
    std::abort();
}

// The text is spelled out rather than taken from the expression, so that formatting the code cannot change it.
#define PAGE_LOCK_ASSERT(cond, text)                                                                                   \
    do {                                                                                                               \
        if (!(cond)) PageLockAssertFailed(text, __FILE__, __LINE__);                                                   \
    } while (0)

// Calls f(page) for every page base from the page of p to the page of p + n - 1. Counting pages rather than
// comparing addresses keeps a range that ends in the top page of the address space from wrapping around.
template <typename F> void ForEachPage(const void* p, std::size_t n, std::size_t nPageSize, std::uintptr_t nMask, F f) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = start & nMask;
    const std::uintptr_t last = (start + (n - 1)) & nMask;
    const std::uintptr_t nPages = (last - first) / nPageSize + 1;
    for (std::uintptr_t i = 0; i < nPages; i++)
        f(first + i * nPageSize);
}

} // namespace

bool CSystemPageLocker::Lock(const void* p, std::size_t n) { return platform::LockPages(p, n); }

bool CSystemPageLocker::Unlock(const void* p, std::size_t n) { return platform::UnlockPages(p, n); }

CPageLockManager::CPageLockManager(CPageLocker& lockerIn, std::size_t nPageSizeIn)
    : pLocker(&lockerIn), nPageSize(nPageSizeIn), nPageMask(~(static_cast<std::uintptr_t>(nPageSizeIn) - 1)) {
    // A zero size would pass the power-of-two test and then never advance through a range.
    PAGE_LOCK_ASSERT(nPageSize != 0, "page_size != 0");
    PAGE_LOCK_ASSERT(!(nPageSize & (nPageSize - 1)), "!(page_size & (page_size-1))");
}

CPageLockManager& CPageLockManager::Instance() {
    // Neither object is ever destroyed: blocks held by static objects are released during exit, after the
    // destructors of function-local statics may already have run.
    static CSystemPageLocker* const pSystemLocker = new CSystemPageLocker();
    static CPageLockManager* const pInstance = new CPageLockManager(*pSystemLocker, platform::PageSize());
    return *pInstance;
}

void CPageLockManager::AcquireRange(const void* p, std::size_t n) {
    if (n == 0) return;
    std::lock_guard<std::mutex> lock(mutex);
    ForEachPage(p, n, nPageSize, nPageMask, [this](std::uintptr_t page) {
        auto it = histogram.find(page);
        if (it == histogram.end()) {
            // Not being able to lock (RLIMIT_MEMLOCK, for one) is not an error: the block is still wiped on release.
            pLocker->Lock(reinterpret_cast<const void*>(page), nPageSize);
            histogram.emplace(page, 1);
        } else {
            it->second++;
        }
    });
}

void CPageLockManager::ReleaseRange(const void* p, std::size_t n) {
    if (n == 0) return;
    std::lock_guard<std::mutex> lock(mutex);
    ForEachPage(p, n, nPageSize, nPageMask, [this](std::uintptr_t page) {
        auto it = histogram.find(page);
        PAGE_LOCK_ASSERT(it != histogram.end(), "it != histogram.end()");
        if (--it->second == 0) {
            pLocker->Unlock(reinterpret_cast<const void*>(page), nPageSize);
            histogram.erase(it);
        }
    });
}

CPageLocker& CPageLockManager::SetPageLocker(CPageLocker& lockerIn) {
    std::lock_guard<std::mutex> lock(mutex);
    CPageLocker& previous = *pLocker;
    pLocker = &lockerIn;
    return previous;
}

CLockedString& CLockedString::assign(const char* p, size_type n) {
    if (Holds(p)) {
        // Clearing first would wipe the text being assigned.
        CLockedString tmp(p, n);
        return *this = std::move(tmp);
    }
    clear();
    return append(p, n);
}

CLockedString& CLockedString::append(const char* p, size_type n) {
    if (n == 0) return *this;
    if (Holds(p)) {
        // Growing the block would free the text being appended.
        const CLockedString tmp(p, n);
        return append(tmp.data(), n);
    }
    const size_type nOld = size();
    if (n > vch.max_size() - 1 - nOld) throw std::length_error("CLockedString::append");
    vch.resize(nOld + n + 1);
    std::memcpy(vch.data() + nOld, p, n);
    vch[nOld + n] = '\0';
    return *this;
}

CLockedString& CLockedString::append(size_type n, char c) {
    const size_type nOld = size();
    if (n > vch.max_size() - 1 - nOld) throw std::length_error("CLockedString::append");
    resize(nOld + n, c);
    return *this;
}

void CLockedString::resize(size_type n, char c) {
    const size_type nOld = size();
    if (n < nOld) {
        OPENSSL_cleanse(vch.data() + n, nOld - n);
        vch.resize(n + 1);
        vch[n] = '\0';
    } else if (n > nOld) {
        if (n > vch.max_size() - 1) throw std::length_error("CLockedString::resize");
        // Without a block there is no NUL yet; with one, the old NUL becomes the first new character.
        vch.resize(n + 1, c);
        vch[nOld] = c;
        vch[n] = '\0';
    }
}

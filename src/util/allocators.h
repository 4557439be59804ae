// Allocators for memory that may hold secrets, and the process-wide page-lock manager behind the locked one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/crypto.h>

// Locks and unlocks one range of whole pages in RAM. Failures are reported but not acted upon: a secret on a page
// that could not be locked is still wiped when released.
class CPageLocker {
public:
    virtual ~CPageLocker() = default;
    virtual bool Lock(const void* p, std::size_t n) = 0;
    virtual bool Unlock(const void* p, std::size_t n) = 0;
};

// The operating system's page locking (mlock/munlock).
class CSystemPageLocker final : public CPageLocker {
public:
    bool Lock(const void* p, std::size_t n) override;
    bool Unlock(const void* p, std::size_t n) override;
};

// Counts, per page, the live blocks that touch it: a page is locked at its first block and unlocked after its last,
// so many small secrets on one page cost one lock and one unlock. Its mutex is a leaf lock: while it is held
// nothing is called but the page locker.
class CPageLockManager {
public:
    // nPageSize must be a non-zero power of two (a fatal assertion otherwise).
    CPageLockManager(CPageLocker& lockerIn, std::size_t nPageSizeIn);
    CPageLockManager(const CPageLockManager&) = delete;
    CPageLockManager& operator=(const CPageLockManager&) = delete;

    // The process-wide manager, over the system's page locking. It is built on first use and never destroyed, so
    // that secrets held in static objects can still be released while the process exits.
    static CPageLockManager& Instance();

    void AcquireRange(const void* p, std::size_t n);
    // Every page of the range must have been acquired (a fatal assertion otherwise).
    void ReleaseRange(const void* p, std::size_t n);

    // Swaps the page locker and returns the previous one. Pages already locked are unlocked through the new one.
    CPageLocker& SetPageLocker(CPageLocker& lockerIn);

private:
    CPageLocker* pLocker;
    std::mutex mutex;
    std::size_t nPageSize;
    std::uintptr_t nPageMask;
    std::map<std::uintptr_t, int32_t> histogram;
};

// Heap memory whose pages stay locked in RAM while it lives, so that key material stays out of swap; every block is
// wiped before it goes back to the heap.
template <typename T> struct CLockedAllocator {
    using value_type = T;
    CLockedAllocator() noexcept = default;
    template <typename U> CLockedAllocator(const CLockedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        T* p = std::allocator<T>().allocate(n);
        if (p != nullptr) CPageLockManager::Instance().AcquireRange(p, sizeof(T) * n);
        return p;
    }

    void deallocate(T* p, std::size_t n) {
        if (p != nullptr) {
            OPENSSL_cleanse(p, sizeof(T) * n);
            CPageLockManager::Instance().ReleaseRange(p, sizeof(T) * n);
        }
        std::allocator<T>().deallocate(p, n);
    }
};

template <typename T, typename U> bool operator==(const CLockedAllocator<T>&, const CLockedAllocator<U>&) noexcept {
    return true;
}

// Plain heap allocation; every block is wiped before it goes back to the heap. Stream buffers use it, since
// private keys pass through them on their way to the wallet file.
template <typename T> struct CWipeOnFreeAllocator : public std::allocator<T> {
    using value_type = T;
    template <typename U> struct rebind { using other = CWipeOnFreeAllocator<U>; };
    CWipeOnFreeAllocator() noexcept = default;
    template <typename U> CWipeOnFreeAllocator(const CWipeOnFreeAllocator<U>&) noexcept {}

    void deallocate(T* p, std::size_t n) {
        if (p != nullptr) OPENSSL_cleanse(p, sizeof(T) * n);
        std::allocator<T>::deallocate(p, n);
    }
};

template <typename T, typename U>
bool operator==(const CWipeOnFreeAllocator<T>&, const CWipeOnFreeAllocator<U>&) noexcept {
    return true;
}

// Secrets, master keys and DER private keys.
using CLockedBytes = std::vector<unsigned char, CLockedAllocator<unsigned char>>;
// Passphrases.
using CLockedString = std::basic_string<char, std::char_traits<char>, CLockedAllocator<char>>;

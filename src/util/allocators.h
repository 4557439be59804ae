// Allocators for memory that may hold secrets, and the process-wide page-lock manager behind the locked one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
// Passphrases and other secret text. A std::basic_string over the locked allocator would keep text of up to 15
// characters inside the string object itself, where it is neither locked nor wiped; this string keeps every
// character in one locked block, followed by a NUL for c_str(). An empty string holds no block at all (its data()
// is a NUL inside the object, which never holds anything else). Characters dropped by clear(), resize() or an
// assignment are wiped at once; the rest are wiped with the block.
class CLockedString {
public:
    using value_type = char;
    using traits_type = std::char_traits<char>;
    using allocator_type = CLockedAllocator<char>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = char&;
    using const_reference = const char&;
    using pointer = char*;
    using const_pointer = const char*;
    using iterator = char*;
    using const_iterator = const char*;

    CLockedString() noexcept = default;
    CLockedString(const char* psz) { append(psz); }
    CLockedString(const char* p, size_type n) { append(p, n); }
    explicit CLockedString(std::string_view sv) { append(sv); }
    CLockedString(size_type n, char c) { append(n, c); }
    template <std::input_iterator It> CLockedString(It first, It last) { append(first, last); }
    CLockedString(const CLockedString& other) { append(other.data(), other.size()); }
    // The block changes hands; the source is left empty, without a block.
    CLockedString(CLockedString&& other) noexcept = default;
    ~CLockedString() = default;

    CLockedString& operator=(const CLockedString& other) { return assign(other.data(), other.size()); }
    // The previous block of this string is wiped and freed.
    CLockedString& operator=(CLockedString&& other) noexcept = default;
    CLockedString& operator=(const char* psz) { return assign(psz); }
    CLockedString& operator=(std::string_view sv) { return assign(sv); }

    CLockedString& assign(const char* p, size_type n);
    CLockedString& assign(const char* psz) { return assign(psz, traits_type::length(psz)); }
    CLockedString& assign(std::string_view sv) { return assign(sv.data(), sv.size()); }
    CLockedString& assign(size_type n, char c) {
        clear();
        return append(n, c);
    }
    template <std::input_iterator It> CLockedString& assign(It first, It last) {
        // Built aside first, so that a range within this string stays valid while it is read.
        CLockedString tmp(first, last);
        return *this = std::move(tmp);
    }

    CLockedString& append(const char* p, size_type n);
    CLockedString& append(const char* psz) { return append(psz, traits_type::length(psz)); }
    CLockedString& append(std::string_view sv) { return append(sv.data(), sv.size()); }
    CLockedString& append(size_type n, char c);
    template <std::input_iterator It> CLockedString& append(It first, It last) {
        if constexpr (std::contiguous_iterator<It> && std::same_as<std::iter_value_t<It>, char>) {
            return append(std::to_address(first), static_cast<size_type>(last - first));
        } else {
            for (; first != last; ++first)
                push_back(*first);
            return *this;
        }
    }
    CLockedString& operator+=(const CLockedString& other) { return append(other.data(), other.size()); }
    CLockedString& operator+=(const char* psz) { return append(psz); }
    CLockedString& operator+=(std::string_view sv) { return append(sv); }
    CLockedString& operator+=(char c) {
        push_back(c);
        return *this;
    }
    void push_back(char c) {
        if (vch.empty()) vch.push_back('\0');
        vch.back() = c;
        vch.push_back('\0');
    }

    // Wipes the characters and keeps the block for reuse.
    void clear() noexcept { resize(0); }
    // Shrinking wipes the dropped characters; the block is kept.
    void resize(size_type n, char c = '\0');
    // Never shrinks the block.
    void reserve(size_type n) { vch.reserve(n + 1); }

    size_type size() const noexcept { return vch.empty() ? 0 : vch.size() - 1; }
    size_type length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    // Characters the block holds without growing, not counting the NUL.
    size_type capacity() const noexcept { return vch.capacity() == 0 ? 0 : vch.capacity() - 1; }

    const char* data() const noexcept { return vch.empty() ? &chNul : vch.data(); }
    char* data() noexcept { return vch.empty() ? &chNul : vch.data(); }
    const char* c_str() const noexcept { return data(); }
    char& operator[](size_type i) noexcept { return data()[i]; }
    const char& operator[](size_type i) const noexcept { return data()[i]; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    operator std::string_view() const noexcept { return {data(), size()}; }

    friend bool operator==(const CLockedString& a, const CLockedString& b) noexcept {
        return std::string_view(a) == std::string_view(b);
    }
    friend bool operator==(const CLockedString& a, std::string_view b) noexcept { return std::string_view(a) == b; }
    friend bool operator==(const CLockedString& a, const char* b) { return std::string_view(a) == b; }

private:
    // Empty, or the characters followed by one NUL.
    std::vector<char, CLockedAllocator<char>> vch;
    // What data() points at while there is no block.
    char chNul = '\0';

    // Whether p points into this string's block (comparing pointers of unrelated objects needs std::less).
    bool Holds(const char* p) const noexcept {
        const std::less<const char*> less;
        return !vch.empty() && !less(p, vch.data()) && less(p, vch.data() + vch.size());
    }
};

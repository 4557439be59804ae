// Allocators for memory that may hold secrets.
#pragma once

#include <cstddef>
#include <memory>
#include <openssl/crypto.h>

// Plain heap allocation; every block is wiped before it goes back to the heap. Stream buffers use it, since
// private keys pass through them on their way to the wallet file.
template <typename T> struct CWipeOnFreeAllocator : public std::allocator<T> {
    using value_type = T;
    template <typename U> struct rebind {
        using other = CWipeOnFreeAllocator<U>;
    };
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

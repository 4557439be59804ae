// Entropy sources of the system, for mixing into OpenSSL's pool.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A fast, fine-grained counter (CLOCK_MONOTONIC_RAW in nanoseconds); its low bits carry a little entropy.
uint64_t PerformanceCounter();

// Fills buf with up to len bytes from the kernel's generator (getrandom). Returns the count filled, which is
// len unless the kernel refused; 0 when it gave nothing.
size_t ReadSystemEntropy(unsigned char* buf, size_t len);

} // namespace platform

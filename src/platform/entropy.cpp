/*
 * Reads a nanosecond clock and the kernel's random generator, with no state shared between the
 * two.
 */
#include "platform/entropy.h"

#include <cerrno>
#include <sys/random.h>
#include <time.h>

namespace platform {

uint64_t PerformanceCounter() {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

size_t ReadSystemEntropy(unsigned char* buf, size_t len) {
    size_t done = 0;
    while (done < len) {
        // A call may fill less than asked, so each round goes on at buf + done: after 256 of 300
        // bytes, 44 remain.
        ssize_t n = getrandom(buf + done, len - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace platform

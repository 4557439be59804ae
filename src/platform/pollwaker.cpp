#include "platform/pollwaker.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

CPollWaker::CPollWaker() : hEvent(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CPollWaker::~CPollWaker() {
    if (hEvent >= 0) close(hEvent);
}

void CPollWaker::Signal() {
    if (hEvent < 0) return;
    const uint64_t nOne = 1;
    // A full counter (after 2^64 - 2 signals nobody drained) is as readable as any other: nothing is lost.
    (void)!write(hEvent, &nOne, sizeof(nOne));
}

bool CPollWaker::Drain() {
    if (hEvent < 0) return false;
    uint64_t nCount = 0;
    return read(hEvent, &nCount, sizeof(nCount)) == static_cast<ssize_t>(sizeof(nCount)) && nCount != 0;
}

} // namespace platform

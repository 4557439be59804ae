#include "qt/leakchecks.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOVALINT_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVALINT_LEAK_CHECKS 1
#endif
#endif
#ifdef TOVALINT_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace LeakChecks {

void Pause() {
#ifdef TOVALINT_LEAK_CHECKS
    __lsan_disable();
#endif
}

void Resume() {
#ifdef TOVALINT_LEAK_CHECKS
    __lsan_enable();
#endif
}

} // namespace LeakChecks

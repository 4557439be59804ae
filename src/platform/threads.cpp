/*
 * Wraps POSIX thread and Linux scheduler calls. Apart from StartDetachedThread, the functions act
 * on or ask about the calling thread, so a new thread has to name and prioritise itself from
 * within pfn.
 */
#include "platform/threads.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace platform {

bool StartDetachedThread(void (*pfn)(void*), void* arg, std::string& strError) {
    struct Start {
        void (*pfn)(void*);
        void* arg;
    };
    // pthread_create passes a single pointer, so function and argument travel together on the
    // heap. The new thread owns the block once it exists; it is freed below only when no thread
    // was started.
    Start* start = new Start{pfn, arg};
    pthread_attr_t attr;
    int err = pthread_attr_init(&attr);
    if (err == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        err = pthread_create(
            &thread, &attr,
            [](void* p) -> void* {
                // Copied out and freed before the call, so the block does not leak even if pfn
                // never returns.
                Start s = *static_cast<Start*>(p);
                delete static_cast<Start*>(p);
                s.pfn(s.arg);
                return nullptr;
            },
            start);
        pthread_attr_destroy(&attr);
    }
    if (err != 0) {
        delete start;
        strError = std::strerror(err);
        return false;
    }
    return true;
}

void SetCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, MAX_THREAD_NAME_LENGTH).c_str());
}

std::string GetCurrentThreadName() {
    char buf[MAX_THREAD_NAME_LENGTH + 1] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof(buf)) != 0) return std::string();
    return buf;
}

static bool SetPolicy(int policy) {
    sched_param param;
    // Both policies used here accept only static priority 0.
    std::memset(&param, 0, sizeof(param));
    return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

bool SetCurrentThreadIdlePriority() { return SetPolicy(SCHED_IDLE); }

bool SetCurrentThreadNormalPriority() { return SetPolicy(SCHED_OTHER); }

bool IsCurrentThreadIdlePriority() {
    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return false;
    return policy == SCHED_IDLE;
}

size_t UsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails where the kernel's mask is larger than cpu_set_t; max then covers a
    // hardware_concurrency of 0.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int nCount = CPU_COUNT(&set);
        if (nCount > 0) return static_cast<size_t>(nCount);
    }
    return std::max<size_t>(1, std::thread::hardware_concurrency());
}

} // namespace platform

// Threads: creating detached ones, naming and prioritising the calling one.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Longest thread name the kernel keeps (16 bytes with the terminator).
inline constexpr size_t MAX_THREAD_NAME_LENGTH = 15;

// Starts pfn(arg) on a new detached thread. On failure returns false with the system's error text in strError.
[[nodiscard]] bool StartDetachedThread(void (*pfn)(void*), void* arg, std::string& strError);

// Names the calling thread, cut to MAX_THREAD_NAME_LENGTH characters.
void SetCurrentThreadName(const std::string& name);
// The calling thread's name as the kernel holds it.
std::string GetCurrentThreadName();

// Lowest priority for background work. SCHED_IDLE, not a nice value, because an unprivileged thread cannot
// lower its nice value again but may leave SCHED_IDLE for SCHED_OTHER. Both return false when refused.
bool SetCurrentThreadIdlePriority();
bool SetCurrentThreadNormalPriority();
// True while the calling thread runs under SCHED_IDLE.
bool IsCurrentThreadIdlePriority();

// Processors the calling thread may run on (its affinity mask: taskset, a container's cpuset), at least 1; the
// machine's count where the mask cannot be read. More workers than this only take turns on the same processors.
size_t UsableProcessorCount();

} // namespace platform

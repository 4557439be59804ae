/*
 * Passes thread starts, thread names and shell commands to the platform layer and logs a failed
 * start or command; an atomic pointer lets another launcher replace the platform's thread starter.
 */
#include "util/threads.h"

#include "platform/process.h"
#include "platform/threads.h"
#include "util/logging.h"

#include <atomic>

namespace {

std::atomic<ThreadLauncher> installedLauncher{nullptr};

} // namespace

ThreadLauncher SetThreadLauncher(ThreadLauncher launcher) { return installedLauncher.exchange(launcher); }

bool StartDetachedThread(void (*pfn)(void*), void* parg) {
    // Loaded once into a local, so a concurrent SetThreadLauncher cannot change it between the
    // null test and the call.
    ThreadLauncher launcher = installedLauncher.load();
    if (launcher == nullptr) launcher = platform::StartDetachedThread;
    std::string strError;
    if (!launcher(pfn, parg, strError)) {
        DebugLogPrintf("Error creating thread: %s\n", strError.c_str());
        return false;
    }
    return true;
}

void NameCurrentThread(const char* pszName) { platform::SetCurrentThreadName(pszName); }

void runCommand(const std::string& strCommand) {
    int nErr = platform::RunShellCommand(strCommand);
    if (nErr != 0) DebugLogPrintf("runCommand error: system(%s) returned %d\n", strCommand.c_str(), nErr);
}

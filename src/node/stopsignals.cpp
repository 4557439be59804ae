#include "node/stopsignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signal handler's only channel.
int fdStopPipe[2] = {-1, -1};

extern "C" void HandleStopSignal(int) {
    const int nSavedErrno = errno;
    const ssize_t nWritten = write(fdStopPipe[1], "s", 1);
    (void)nWritten; // a full pipe already holds a stop request
    errno = nSavedErrno;
}

} // namespace

bool InstallStopSignals() {
    if (pipe2(fdStopPipe, O_CLOEXEC) != 0) return false;
    // The handler must never block: once the pipe is full it already holds a stop request.
    const int nFlags = fcntl(fdStopPipe[1], F_GETFL);
    if (nFlags < 0 || fcntl(fdStopPipe[1], F_SETFL, nFlags | O_NONBLOCK) != 0) return false;
    struct sigaction action = {};
    action.sa_handler = HandleStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0 &&
           sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

int StopSignalReadFd() { return fdStopPipe[0]; }

void RaiseStopSignalByte() { HandleStopSignal(0); }

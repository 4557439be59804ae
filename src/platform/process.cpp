#include "platform/process.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf));
    // A full buffer may be a cut path; an unknown path is better than a wrong one.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(buf)) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

void WriteDebuggerLine(const std::string& line) {
    // One fwrite per line, so that lines of different threads do not mix.
    std::string text = line + "\n";
    fwrite(text.data(), 1, text.size(), stderr);
}

int RunShellCommand(const std::string& command) {
    int status = std::system(command.c_str());
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

} // namespace platform

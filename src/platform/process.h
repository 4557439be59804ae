// The running process: its executable, its debugger channel and the shell.
#pragma once

#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe); empty when the system does not tell.
std::string ExecutablePath();

// Linux has no debugger output channel; the line goes to standard error, with a newline added.
void WriteDebuggerLine(const std::string& line);

// Runs the command through /bin/sh -c and waits for it. Returns the command's exit status, 128 + the signal
// number when a signal ended it (as the shell reports it), or -1 when no shell could be started.
int RunShellCommand(const std::string& command);

} // namespace platform

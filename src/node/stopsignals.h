// SIGINT and SIGTERM as a stop request of the user (Ctrl-C, a service manager, the desktop session's end): the
// signal handler only writes a byte into a pipe, and the program reads the pipe where it may do the rest (a thread
// of the headless node, the event loop of the desktop program). SIGPIPE is ignored, so that a peer that closes its
// socket costs only its connection.
#pragma once

// Installs the handlers; false when the pipe or a handler cannot be made. Once per process.
[[nodiscard]] bool InstallStopSignals();

// The pipe's end to read: a byte arrives for every signal (a full pipe already holds a stop request).
int StopSignalReadFd();

// Writes a byte as a signal would, to wake a reader that waits for one.
void RaiseStopSignalByte();

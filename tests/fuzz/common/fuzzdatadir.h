// A throw-away data directory for a fuzz target, removed when the process exits, so that nothing a target logs
// or writes lands in the user's home or stays behind in the temporary directory.
#pragma once

#include <filesystem>

// Makes the directory, points -datadir at it and returns it; later calls return the same directory.
const std::filesystem::path& FuzzDataDir();

// Sends the log to the console and the console to /dev/null: refusals log, and the log is no verdict.
void SilenceFuzzLog();

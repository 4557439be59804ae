// The lock that keeps one node per data directory: an exclusive lock on the file ".lock" in it, held until the
// process ends.
#pragma once

#include <boost/filesystem/path.hpp>

inline constexpr const char DATA_DIRECTORY_LOCK_FILE[] = ".lock";
inline constexpr const char DATA_DIRECTORY_LOCKED[] =
    "Cannot obtain a lock on data directory %s.  Tovalint is probably already running.";

// Creates ".lock" in the directory when missing and takes its lock without waiting. When another holder has it,
// shows DATA_DIRECTORY_LOCKED (translated, with the directory) through ReportInitError and returns false. The
// lock object of a directory is made on first use and kept for the life of the process, so a second call for
// the same directory answers true again. A lock file that cannot be created or opened throws.
[[nodiscard]] bool LockDataDirectory(const boost::filesystem::path& pathDataDir);

// An advisory lock on a file that one process at a time holds: the data directory's ".lock" keeps a second node
// off the same directory.
#pragma once

#include <string>

namespace platform {

// flock(2) locks belong to the open file, not to the process: two FileLock objects on one path conflict even in
// the same process, and the lock goes with the descriptor when the process ends, however it ends.
class FileLock {
public:
    // Opens the file (which must exist) for the lock; throws std::system_error when it cannot be opened.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the exclusive lock without waiting; false when another holder has it (or the system refuses).
    [[nodiscard]] bool TryLock();
    void Unlock();
    bool IsLocked() const { return fLocked; }

private:
    int fd = -1;
    bool fLocked = false;
};

} // namespace platform

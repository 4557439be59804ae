/*
 * Keeps one descriptor open from construction to destruction and locks it on demand; fLocked
 * records the outcome, so TryLock on a held lock and Unlock on a free one return without a system
 * call.
 */
#include "platform/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const std::string& path) {
    do {
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open lock file " + path);
}

FileLock::~FileLock() {
    // No unlock is needed first: a flock goes when the last descriptor of its open file is closed.
    if (fd >= 0) close(fd);
}

bool FileLock::TryLock() {
    if (fLocked) return true;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    fLocked = rc == 0;
    return fLocked;
}

void FileLock::Unlock() {
    if (!fLocked) return;
    flock(fd, LOCK_UN);
    fLocked = false;
}

} // namespace platform

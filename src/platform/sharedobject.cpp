#include "platform/sharedobject.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Where the C library keeps the objects that shm_open names.
constexpr char SHARED_OBJECT_FOLDER[] = "/dev/shm/";

enum class OpenResult { Opened, Missing, Foreign, Failed };

// Opens the object's file for its lock, never through a symbolic link, and checks that it is a plain file of this
// user that nobody else may read or write.
OpenResult OpenOwnObject(const std::string& name, int& fdOut) {
    int fd;
    do {
        fd = open(SharedObjectPath(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? OpenResult::Missing : errno == ELOOP ? OpenResult::Foreign : OpenResult::Failed;
    struct stat st = {};
    if (fstat(fd, &st) != 0) {
        const int nErr = errno;
        close(fd);
        errno = nErr;
        return OpenResult::Failed;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        errno = EPERM;
        return OpenResult::Foreign;
    }
    fdOut = fd;
    return OpenResult::Opened;
}

int FlockRetryingInterrupts(int fd, int nOperation) {
    int rc;
    do {
        rc = flock(fd, nOperation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

std::string PerUserSharedObjectName(const std::string& base) {
    return base + "-" + std::to_string(static_cast<unsigned long>(geteuid()));
}

std::string SharedObjectPath(const std::string& name) { return SHARED_OBJECT_FOLDER + name; }

SharedObjectState ProbeSharedObject(const std::string& name) {
    int fd = -1;
    switch (OpenOwnObject(name, fd)) {
    case OpenResult::Missing:
        return SharedObjectState::Missing;
    case OpenResult::Foreign:
    case OpenResult::Failed:
        return SharedObjectState::Foreign;
    case OpenResult::Opened:
        break;
    }
    const bool fFree = FlockRetryingInterrupts(fd, LOCK_SH | LOCK_NB) == 0;
    close(fd); // drops the shared lock with the descriptor
    return fFree ? SharedObjectState::Unlocked : SharedObjectState::Locked;
}

SharedObjectLock::~SharedObjectLock() { Release(); }

bool SharedObjectLock::Acquire(const std::string& name) {
    Release();
    int fdNew = -1;
    if (OpenOwnObject(name, fdNew) != OpenResult::Opened) return false;
    // A probe holds the lock shared for a moment only; nothing else of this user locks the object.
    if (FlockRetryingInterrupts(fdNew, LOCK_EX) != 0) {
        const int nErr = errno;
        close(fdNew);
        errno = nErr;
        return false;
    }
    fd = fdNew;
    return true;
}

bool SharedObjectLock::NamesHeldObject(const std::string& name) const {
    struct stat held = {};
    struct stat named = {};
    return fd >= 0 && fstat(fd, &held) == 0 && lstat(SharedObjectPath(name).c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void SharedObjectLock::Release() {
    if (fd < 0) return;
    close(fd);
    fd = -1;
}

} // namespace platform

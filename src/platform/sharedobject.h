// Named shared-memory objects of this user (POSIX shared memory: on Linux the files of /dev/shm, a folder that
// every user may write to), whose owner and permissions are checked before they are trusted, and whose life is
// told by a lock on their file: the process that serves an object holds the lock, and the system drops it when
// that process ends, however it ends. An object whose lock nobody holds was left behind by a process that died.
#pragma once

#include <string>

namespace platform {

// The base name with this user's id appended ("<base>-<uid>"), so that every user has an object of their own.
std::string PerUserSharedObjectName(const std::string& base);

// The file behind a named object.
std::string SharedObjectPath(const std::string& name);

enum class SharedObjectState {
    Missing,  // no object of that name
    Foreign,  // it is not this user's, or others may read or write it: not to be used or removed
    Unlocked, // this user's, but no process holds its lock: its server ended without removing it
    Locked,   // this user's, and a live process holds its lock
};

// Looks at the object without changing it. Probes take the lock shared and only for the look, so two probes never
// mistake each other for a server.
SharedObjectState ProbeSharedObject(const std::string& name);

// The server's exclusive hold on the lock of an object of this user, for as long as the holder lives.
class SharedObjectLock {
public:
    SharedObjectLock() = default;
    ~SharedObjectLock();
    SharedObjectLock(const SharedObjectLock&) = delete;
    SharedObjectLock& operator=(const SharedObjectLock&) = delete;

    // Takes the lock of the named object, waiting out a probe that holds it for its look. False (with errno set)
    // when the object is missing, foreign (EPERM) or cannot be locked.
    [[nodiscard]] bool Acquire(const std::string& name);
    void Release();
    bool IsHeld() const { return fd >= 0; }
    // Whether the name still leads to the locked object: another server may have removed it and made its own.
    bool NamesHeldObject(const std::string& name) const;

private:
    int fd = -1;
};

} // namespace platform

#include "platform/filemoves.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

std::mutex csFault;
FileMoveFault faultHook;

// The injected errno for this step, or 0 to run it.
int InjectedFault(FileMoveStep step, const std::string& path) {
    FileMoveFault hook;
    {
        std::lock_guard<std::mutex> lock(csFault);
        hook = faultHook;
    }
    return hook ? hook(step, path) : 0;
}

} // namespace

void SetFileMoveFault(FileMoveFault fault) {
    std::lock_guard<std::mutex> lock(csFault);
    faultHook = std::move(fault);
}

bool IsLinkUnsupported(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; }

bool LinkFile(const std::string& existingPath, const std::string& newPath) {
    if (int err = InjectedFault(FileMoveStep::LINK, existingPath)) {
        errno = err;
        return false;
    }
    return link(existingPath.c_str(), newPath.c_str()) == 0;
}

bool MoveFileOver(const std::string& src, const std::string& dest) {
    if (int err = InjectedFault(FileMoveStep::RENAME, src)) {
        errno = err;
        return false;
    }
    return ReplaceFile(src, dest);
}

bool RemoveFileByName(const std::string& path) {
    if (int err = InjectedFault(FileMoveStep::REMOVE, path)) {
        errno = err;
        return false;
    }
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace platform

#include "platform/filemoves.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

std::mutex csFault;
FileMoveFault faultHook;

// The injected errno value for this operation, or 0 to run it.
int InjectedFault(FileMoveStep step, const char* pszSrc, const char* pszDest) {
    FileMoveFault hook;
    {
        std::lock_guard<std::mutex> lock(csFault);
        hook = faultHook;
    }
    return hook ? hook(step, pszSrc, pszDest != nullptr ? pszDest : "") : 0;
}

std::string DirectoryOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

void SetFileMoveFault(FileMoveFault fault) {
    std::lock_guard<std::mutex> lock(csFault);
    faultHook = std::move(fault);
}

int RenameFile(const char* pszSrc, const char* pszDest) {
    if (int err = InjectedFault(FileMoveStep::RENAME, pszSrc, pszDest)) return err;
    if (rename(pszSrc, pszDest) != 0) return errno;
    int fd = open(DirectoryOf(pszDest).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The rename has happened; a directory that cannot be synced (some file systems refuse) does not undo it.
        fsync(fd);
        close(fd);
    }
    return 0;
}

int RemoveFile(const char* pszPath) {
    if (int err = InjectedFault(FileMoveStep::REMOVE, pszPath, nullptr)) return err;
    return unlink(pszPath) == 0 ? 0 : errno;
}

} // namespace platform

#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool CommitFile(FILE* file) {
    if (file == nullptr || fflush(file) != 0) return false;
    int fd = fileno(file);
    if (fd < 0) return false;
    while (fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

static std::string DirectoryOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool ReplaceFile(const std::string& src, const std::string& dest) {
    if (rename(src.c_str(), dest.c_str()) != 0) return false;
    int fd = open(DirectoryOf(dest).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The rename has happened; a directory that cannot be synced (some file systems refuse) does not undo it.
        fsync(fd);
        close(fd);
    }
    return true;
}

} // namespace platform

/*
 * Creates the file through open, so that a new one has its narrow mode from the first moment, then
 * wraps the descriptor in a C stream that owns it.
 */
#include "platform/privatefile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// fdopen does not truncate, so emptying depends on O_TRUNC in nFlags, not on "w".
FILE* OpenPrivate(const std::string& path, int nFlags, const char* pszMode) {
    int fd = open(path.c_str(), nFlags | O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, pszMode);
    if (file == nullptr) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return file;
}

} // namespace

FILE* OpenPrivateFileForAppend(const std::string& path) { return OpenPrivate(path, O_APPEND, "a"); }

FILE* OpenPrivateFileForWrite(const std::string& path) { return OpenPrivate(path, O_TRUNC, "w"); }

} // namespace platform

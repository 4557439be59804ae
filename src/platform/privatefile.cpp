#include "platform/privatefile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

FILE* OpenPrivateFileForAppend(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return file;
}

} // namespace platform

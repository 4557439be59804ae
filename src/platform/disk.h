// Free space of the file system that holds a path.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Bytes available to an unprivileged user on the file system of path (statvfs). False when it cannot be asked.
[[nodiscard]] bool GetFreeDiskSpace(const std::string& path, uint64_t& nBytes);

} // namespace platform

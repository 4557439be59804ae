/*
 * Multiplies the blocks open to unprivileged users by the fragment size, the unit statvfs counts
 * them in; nBytes is untouched on failure.
 */
#include "platform/disk.h"

#include <sys/statvfs.h>

namespace platform {

bool GetFreeDiskSpace(const std::string& path, uint64_t& nBytes) {
    struct statvfs st;
    if (statvfs(path.c_str(), &st) != 0) return false;
    nBytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    return true;
}

} // namespace platform

// Files that only their owner may read: the node's data directory holds wallets and what is logged about them.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens the file for appending, creating it with mode 0600 when missing (an existing file keeps its mode).
// Returns nullptr with errno set on failure.
FILE* OpenPrivateFileForAppend(const std::string& path);

} // namespace platform

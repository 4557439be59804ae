// Files that only their owner may read: the node's data directory holds wallets and what is logged about them.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens the file for appending, creating it with mode 0600 when missing (an existing file keeps its mode).
// Returns nullptr with errno set on failure.
FILE* OpenPrivateFileForAppend(const std::string& path);

// Opens the file for writing from its start, emptying it: a missing file is created with mode 0600, an existing
// one keeps its mode (never loosened). Returns nullptr with errno set on failure.
FILE* OpenPrivateFileForWrite(const std::string& path);

} // namespace platform

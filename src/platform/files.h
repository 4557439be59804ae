// File durability and atomic replacement.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Flushes the C stream and forces its data to the disk (fsync). Returns false on failure.
[[nodiscard]] bool CommitFile(FILE* file);

// Moves src over dest in one step (rename(2)), then syncs dest's directory so that the new name survives a crash.
[[nodiscard]] bool ReplaceFile(const std::string& src, const std::string& dest);

} // namespace platform

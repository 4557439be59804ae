// Renaming and removing files for a replacement made of several steps (the wallet file's rewrite). Each operation
// can be made to fail on purpose: tests stop the replacement after any step and look at what it left on disk.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class FileMoveStep {
    RENAME, // RenameFile
    REMOVE, // RemoveFile
};

// Renames src to dest (rename(2): an existing dest is replaced in one step), then syncs dest's directory so that
// the new name survives a crash. Returns 0, or the errno value of the failure (dest is then unchanged).
int RenameFile(const char* pszSrc, const char* pszDest);

// Removes the name (unlink(2)). Returns 0, or the errno value of the failure (ENOENT for a missing name).
int RemoveFile(const char* pszPath);

// Test seam. When set, it is asked before every operation above with the operation and its paths (dest is empty
// for REMOVE); a non-zero answer makes the operation fail with that errno value without touching the disk. An
// empty function (the default) lets every operation run.
using FileMoveFault = std::function<int(FileMoveStep step, const std::string& src, const std::string& dest)>;
void SetFileMoveFault(FileMoveFault fault);

} // namespace platform

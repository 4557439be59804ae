// Putting a replacement file in place by name: a second name for a file, a replacing rename, a removal. Each
// step can be made to fail on purpose, so that tests can stop a replacement after any step and look at what it
// left on disk.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class FileMoveStep {
    LINK,   // LinkFile
    RENAME, // MoveFileOver
    REMOVE, // RemoveFileByName
};

// Gives the existing file a second name (link(2)); newPath must not exist. Returns false with errno set on
// failure: EPERM or EOPNOTSUPP (through IsLinkUnsupported) when the file system has no hard links.
bool LinkFile(const std::string& existingPath, const std::string& newPath);
// True for the errno values with which a file system says it cannot link at all (as opposed to this link).
bool IsLinkUnsupported(int err);

// Renames src to dest, replacing an existing dest in one step (rename(2)), then syncs dest's directory so that
// the new name survives a crash. Returns false with errno set when the rename fails; dest is then unchanged.
bool MoveFileOver(const std::string& src, const std::string& dest);

// Removes the name (unlink(2)). A name that does not exist counts as removed. Returns false with errno set
// otherwise.
bool RemoveFileByName(const std::string& path);

// Test seam. When set, it is asked before every step above with the step and the path the step acts on (the
// existing path for LINK, the source for RENAME); a non-zero answer makes the step fail with that errno without
// touching the disk. An empty function (the default) lets every step run.
using FileMoveFault = std::function<int(FileMoveStep step, const std::string& path)>;
void SetFileMoveFault(FileMoveFault fault);

} // namespace platform

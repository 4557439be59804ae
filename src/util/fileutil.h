// Putting a finished file in place and forcing a file's data to the disk.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdio>

// Renames src to dest, replacing an existing dest in one step: a reader sees either the old file or the new
// one, never a mix or nothing. Returns false when the system refuses the move; the caller decides what that means.
[[nodiscard]] bool RenameFileOver(const boost::filesystem::path& src, const boost::filesystem::path& dest);

// Flushes the stream's buffer, then forces the file's data to the disk. Errors of either step are ignored:
// the callers (block files, the peers file) have no better course than to go on.
void CommitFile(FILE* file);

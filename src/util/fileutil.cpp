#include "util/fileutil.h"

#include "platform/files.h"

bool RenameFileOver(const boost::filesystem::path& src, const boost::filesystem::path& dest) {
    return platform::ReplaceFile(src.string(), dest.string());
}

void CommitFile(FILE* file) { (void)platform::CommitFile(file); }

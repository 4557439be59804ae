/*
 * Creates one temporary directory on first use, points the node's data directory option at it and
 * deletes it at process exit; creation and removal share the path through a function-local static.
 */
#include "fuzzdatadir.h"

#include "util/logging.h"
#include "util/options.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

std::filesystem::path& DataDir() {
    static std::filesystem::path path;
    return path;
}

void RemoveDataDir() {
    std::error_code ec;
    std::filesystem::remove_all(DataDir(), ec);
}

} // namespace

const std::filesystem::path& FuzzDataDir() {
    std::filesystem::path& path = DataDir();
    if (path.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        std::atexit(RemoveDataDir);
        mapOptions["-datadir"] = path.string();
        // The option has just changed, so a data directory cached earlier must be dropped.
        ClearDataDirectoryCache();
    }
    return path;
}

void SilenceFuzzLog() {
    fLogToConsole = true;
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

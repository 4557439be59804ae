// A data directory of its own for the life of one benchmark (or one run of it); the shared index is closed at the
// end.
#pragma once

#include "chain/blockfile.h"
#include "chain/txdb.h"
#include "util/options.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class CBenchDataDir {
public:
    CBenchDataDir() : CBenchDataDir(MakeTempDirectory(), true) {}
    // An existing directory, used the same way but left in place: a fixture that several runs share.
    explicit CBenchDataDir(const std::filesystem::path& pathIn) : CBenchDataDir(pathIn, false) {}
    ~CBenchDataDir() {
        if (pSharedTxDb != nullptr) CTxDB("r").Close();
        mapOptions = savedOptions;
        ClearDataDirectoryCache();
        if (fRemove) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
    CBenchDataDir(const CBenchDataDir&) = delete;
    CBenchDataDir& operator=(const CBenchDataDir&) = delete;

    static std::filesystem::path MakeTempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

private:
    CBenchDataDir(const std::filesystem::path& pathIn, bool fRemoveIn)
        : savedOptions(mapOptions), path(pathIn), fRemove(fRemoveIn) {
        mapOptions["-datadir"] = path.string();
        ClearDataDirectoryCache();
        nCurrentBlockFile = 1;
    }

    OptionMap savedOptions;
    std::filesystem::path path;
    bool fRemove;
};

// A data directory of its own for the life of one benchmark; the shared index is closed at the end.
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
    CBenchDataDir() : savedOptions(mapOptions) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        mapOptions["-datadir"] = path.string();
        ClearDataDirectoryCache();
        nCurrentBlockFile = 1;
    }
    ~CBenchDataDir() {
        if (pSharedTxDb != nullptr) CTxDB("r").Close();
        mapOptions = savedOptions;
        ClearDataDirectoryCache();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    CBenchDataDir(const CBenchDataDir&) = delete;
    CBenchDataDir& operator=(const CBenchDataDir&) = delete;

private:
    OptionMap savedOptions;
    std::filesystem::path path;
};

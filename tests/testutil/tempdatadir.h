// A throw-away data directory for tests, so that nothing a test logs or writes lands in the user's home.
#pragma once

#include "util/logging.h"
#include "util/options.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

// Makes a fresh directory, points -datadir at it and makes the log reopen there. The options, the data
// directory cache and the log go back to what they were when it is destroyed.
class CTempDataDir {
public:
    CTempDataDir() : savedOptions(mapOptions), savedMultiOptions(mapMultiOptions) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        mapOptions["-datadir"] = path.string();
        Reset();
    }
    ~CTempDataDir() {
        mapOptions = savedOptions;
        mapMultiOptions = savedMultiOptions;
        Reset();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    CTempDataDir(const CTempDataDir&) = delete;
    CTempDataDir& operator=(const CTempDataDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path LogPath() const { return path / DebugLogFileName(); }

    // The log file's text from byte nFrom on ("" when there is no log yet).
    std::string ReadLog(size_t nFrom = 0) const {
        // Read from nFrom on only: tests that read after every step of a long loop would read a growing log again
        // and again.
        std::ifstream in(LogPath(), std::ios::binary | std::ios::ate);
        if (!in || static_cast<size_t>(in.tellg()) <= nFrom) return std::string();
        in.seekg(static_cast<std::streamoff>(nFrom));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    static void Reset() {
        ClearDataDirectoryCache();
        CloseDebugLog();
    }

private:
    OptionMap savedOptions;
    MultiOptionMap savedMultiOptions;
    std::filesystem::path path;
};

// One data directory for a whole test binary, set up before the first test, so that a test that logs without
// asking for a directory of its own still logs into a temporary one.
// $HOME moves into it as well, so that even the default data directory is a temporary one.
class CTempDataDirEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        fHadHome = home != nullptr;
        if (fHadHome) strSavedHome = home;
        dataDir = new CTempDataDir;
        setenv("HOME", dataDir->Path().c_str(), 1);
    }
    void TearDown() override {
        if (fHadHome)
            setenv("HOME", strSavedHome.c_str(), 1);
        else
            unsetenv("HOME");
        delete dataDir;
        dataDir = nullptr;
    }

private:
    CTempDataDir* dataDir = nullptr;
    bool fHadHome = false;
    std::string strSavedHome;
};

inline ::testing::Environment* const tempDataDirEnvironment =
    ::testing::AddGlobalTestEnvironment(new CTempDataDirEnvironment);

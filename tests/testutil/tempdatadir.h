// A throw-away data directory for tests, so that nothing a test logs or writes lands in the user's home.
#pragma once

#include "util/logging.h"
#include "util/options.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>

// Names the directory that the test binary's environment (below) made for every directory of the run. A child
// process inherits it: the child of a death test makes its directories in there and dies without removing them,
// and the parent removes them with the rest of its own.
inline constexpr char TEST_ROOT_VARIABLE[] = "TOVALINT_TEST_ROOT";

// A fresh "tovalint-test-*" directory in the run's directory, or in the system's temporary directory when there
// is none (before the environment is set up, or in a program without it).
inline std::filesystem::path MakeTestDirectory() {
    const char* pszRoot = std::getenv(TEST_ROOT_VARIABLE);
    const std::filesystem::path parent = pszRoot != nullptr && *pszRoot != '\0'
                                             ? std::filesystem::path(pszRoot)
                                             : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "tovalint-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Makes a fresh directory, points -datadir at it and makes the log reopen there. The options, the data
// directory cache and the log go back to what they were when it is destroyed.
class CTempDataDir {
public:
    CTempDataDir() : savedOptions(mapOptions), savedMultiOptions(mapMultiOptions), path(MakeTestDirectory()) {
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
// Every other directory of the run is made inside one directory of the run's own, removed as a whole at the end,
// so that what the children of death tests leave behind goes with it.
class CTempDataDirEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        fHadHome = Save("HOME", strSavedHome);
        fHadRoot = Save(TEST_ROOT_VARIABLE, strSavedRoot);
        root = MakeTestDirectory();
        setenv(TEST_ROOT_VARIABLE, root.c_str(), 1);
        dataDir = new CTempDataDir;
        setenv("HOME", dataDir->Path().c_str(), 1);
    }
    void TearDown() override {
        Restore("HOME", strSavedHome, fHadHome);
        delete dataDir;
        dataDir = nullptr;
        Restore(TEST_ROOT_VARIABLE, strSavedRoot, fHadRoot);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

private:
    static bool Save(const char* pszName, std::string& strSaved) {
        const char* pszValue = std::getenv(pszName);
        if (pszValue != nullptr) strSaved = pszValue;
        return pszValue != nullptr;
    }
    static void Restore(const char* pszName, const std::string& strSaved, bool fHad) {
        if (fHad)
            setenv(pszName, strSaved.c_str(), 1);
        else
            unsetenv(pszName);
    }

    std::filesystem::path root;
    CTempDataDir* dataDir = nullptr;
    bool fHadHome = false;
    std::string strSavedHome;
    bool fHadRoot = false;
    std::string strSavedRoot;
};

inline ::testing::Environment* const tempDataDirEnvironment =
    ::testing::AddGlobalTestEnvironment(new CTempDataDirEnvironment);

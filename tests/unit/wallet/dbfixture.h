// A real database environment in a throw-away data directory, and the helpers its tests share.
#pragma once

#include "platform/filemoves.h"
#include "testutil/tempdatadir.h"
#include "util/shutdown.h"
#include "wallet/db.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every record of a file as raw key bytes to raw value bytes.
using RawRecords = std::map<std::string, std::string>;

// A CDB that shows which shared handle it uses.
class CInspectableDB : public CDB {
public:
    using CDB::CDB;
    Db* SharedHandle() const { return pHandle; }
};

class DbTest : public ::testing::Test {
protected:
    // Destroyed in reverse: the environment closes before its directory goes.
    CTempDataDir dataDir;
    CDBEnv env;

    void TearDown() override {
        platform::SetFileMoveFault(nullptr);
        if (HasFailure())
            std::cerr << "DBLOG:\n" << ReadFileBytes(PathOf("db.log")) << "\nLOG:\n" << dataDir.ReadLog() << "\n";
    }

    std::filesystem::path PathOf(const std::string& strFile) const { return dataDir.Path() / strFile; }

    int UseCount(const std::string& strFile) {
        LOCK(env.cs_env);
        auto it = env.mapFileUseCount.find(strFile);
        return it == env.mapFileUseCount.end() ? -1 : it->second;
    }

    // Closes the environment (every file detached) and opens it again, so that nothing cached in memory hides
    // what is on disk.
    void ReopenEnvironment() {
        env.Flush(true);
        ASSERT_FALSE(env.IsOpen());
        ASSERT_TRUE(env.Initialize(dataDir.Path().string()));
    }

    RawRecords ReadAll(const std::string& strFile) {
        RawRecords records;
        CDB db(strFile.c_str(), "r", env);
        Dbc* pcursor = db.OpenCursor();
        EXPECT_NE(pcursor, nullptr);
        if (pcursor == nullptr) return records;
        for (;;) {
            CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER), ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
            int ret = db.CursorNext(pcursor, ssKey, ssValue);
            if (ret != 0) {
                EXPECT_EQ(ret, DB_NOTFOUND);
                break;
            }
            records[ssKey.UnreadBytes()] = ssValue.UnreadBytes();
        }
        pcursor->close();
        return records;
    }

    static std::string Serialized(const std::string& strKind, int64_t n) {
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss << strKind << n;
        return ss.UnreadBytes();
    }
    static std::string SerializedText(const std::string& str) {
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss << str;
        return ss.UnreadBytes();
    }
    static std::string SerializedInt(int32_t n) {
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss << n;
        return ss.UnreadBytes();
    }

    static mode_t ModeOf(const std::filesystem::path& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
};

// Sets the global shutdown flag for a scope.
class CShutdownFlag {
public:
    CShutdownFlag() { fNodeShutdown = true; }
    ~CShutdownFlag() { fNodeShutdown = false; }
};

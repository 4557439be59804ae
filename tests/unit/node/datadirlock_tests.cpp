#include "node/datadirlock.h"

#include "platform/filelock.h"
#include "testutil/tempdatadir.h"
#include "util/coreuisignals.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

class DataDirLockTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;
    std::vector<std::string> vShown;
    boost::signals2::scoped_connection connection = coreUiSignals.ShowMessageBox.connect(
        [this](const std::string& strMessage, const std::string&, int) { vShown.push_back(strMessage); });

    std::string LockPath() const { return (dataDir.Path() / DATA_DIRECTORY_LOCK_FILE).string(); }
};

TEST_F(DataDirLockTest, AnotherHolderStopsStartUpWithTheLockMessage) {
    std::filesystem::create_directories(dataDir.Path() / "held");
    const boost::filesystem::path pathHeld = (dataDir.Path() / "held").string();
    {
        std::FILE* file = std::fopen((pathHeld / DATA_DIRECTORY_LOCK_FILE).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    platform::FileLock other((pathHeld / DATA_DIRECTORY_LOCK_FILE).string());
    ASSERT_TRUE(other.TryLock());

    EXPECT_FALSE(LockDataDirectory(pathHeld));
    ASSERT_EQ(vShown.size(), 1u);
    EXPECT_EQ(vShown[0], "Cannot obtain a lock on data directory " + pathHeld.string() +
                             ".  Tovalint is probably already running.");

    // Once the other holder lets go, the same process takes the lock.
    other.Unlock();
    EXPECT_TRUE(LockDataDirectory(pathHeld));
}

TEST_F(DataDirLockTest, TheLockIsCreatedAndHeldForTheRestOfTheProcess) {
    const boost::filesystem::path pathDir = dataDir.Path().string();
    ASSERT_FALSE(std::filesystem::exists(LockPath()));
    EXPECT_TRUE(LockDataDirectory(pathDir));
    EXPECT_TRUE(std::filesystem::exists(LockPath()));
    // Asking again is no conflict with itself, while anyone else is refused.
    EXPECT_TRUE(LockDataDirectory(pathDir));
    platform::FileLock other(LockPath());
    EXPECT_FALSE(other.TryLock());
    EXPECT_TRUE(vShown.empty());
}

TEST_F(DataDirLockTest, ALockFileThatCannotBeMadeThrows) {
    const boost::filesystem::path pathMissing = (dataDir.Path() / "missing").string();
    EXPECT_THROW((void)LockDataDirectory(pathMissing), std::system_error);
    EXPECT_THROW(platform::FileLock((dataDir.Path() / "missing" / ".lock").string()), std::system_error);
}

} // namespace

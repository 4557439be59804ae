#include "node/nodeshutdown.h"

#include "testutil/tempdatadir.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Exit status of a child whose checks all held. Not 0: the exit watchdog ends the process with 0, and a child
// that took that long must fail.
constexpr int CHILD_PASSED = 3;

size_t CountOf(const std::string& strText, const std::string& strPart) {
    size_t n = 0;
    for (size_t pos = strText.find(strPart); pos != std::string::npos; pos = strText.find(strPart, pos + 1))
        n++;
    return n;
}

void WriteFile(const std::filesystem::path& path) { std::ofstream(path) << "1\n"; }

// The stop runs once per process: each case runs in a child of its own.
class NodeShutdownTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void TwoCallersRunTheStepsOnce() {
    CTempDataDir dataDir;
    const std::filesystem::path pathPid = dataDir.Path() / PID_FILE_DEFAULT;
    WriteFile(pathPid);
    std::atomic<int> nReturned{0};
    std::thread first([&] {
        ShutdownNode();
        nReturned++;
    });
    std::thread second([&] {
        ShutdownNode();
        nReturned++;
    });
    first.join();
    second.join();
    const std::string strLog = dataDir.ReadLog();
    // One caller returned; the other waited for the end and ended its thread without returning.
    const bool fOk = nReturned == 1 && fNodeShutdown && CountOf(strLog, "Tovalint exited\n\n") == 1 &&
                     !std::filesystem::exists(pathPid);
    _exit(fOk ? CHILD_PASSED : 1);
}

TEST_F(NodeShutdownTest, TwoCallersRunTheStepsOnce) {
    EXPECT_EXIT(TwoCallersRunTheStepsOnce(), ::testing::ExitedWithCode(CHILD_PASSED), "");
}

void AFailingStepDoesNotSkipTheLaterOnes() {
    CTempDataDir dataDir;
    // A pid "file" that is a directory with content cannot be removed: that step throws.
    const std::filesystem::path pathPid = dataDir.Path() / PID_FILE_DEFAULT;
    std::filesystem::create_directories(pathPid);
    WriteFile(pathPid / "inside");
    ShutdownNode();
    const std::string strLog = dataDir.ReadLog();
    const size_t nException = strLog.find("removing the pid file");
    const size_t nExited = strLog.find("Tovalint exited");
    const bool fOk = nException != std::string::npos && nExited != std::string::npos && nException < nExited &&
                     strLog.find("EXCEPTION") != std::string::npos;
    _exit(fOk ? CHILD_PASSED : 1);
}

TEST_F(NodeShutdownTest, AFailingStepDoesNotSkipTheLaterOnes) {
    EXPECT_EXIT(AFailingStepDoesNotSkipTheLaterOnes(), ::testing::ExitedWithCode(CHILD_PASSED), "");
}

void TheWatchdogEndsTheProcessWithStatusZero() {
    CTempDataDir dataDir;
    ShutdownNode();
    // Whatever still runs: the watchdog ends the process.
    for (;;)
        pause();
}

TEST_F(NodeShutdownTest, TheWatchdogEndsTheProcessWithStatusZero) {
    EXPECT_EXIT(TheWatchdogEndsTheProcessWithStatusZero(), ::testing::ExitedWithCode(0), "");
}

TEST(ShutdownWatcherTest, AStopRequestInterruptsTheGroup) {
    boost::thread_group group;
    std::atomic<bool> fInterrupted{false};
    group.create_thread([&group] { ShutdownWatcher(&group); });
    group.create_thread([&fInterrupted] {
        try {
            boost::this_thread::sleep(boost::posix_time::hours(1));
        } catch (const boost::thread_interrupted&) {
            fInterrupted = true;
        }
    });
    fShutdownRequested = true;
    group.join_all();
    fShutdownRequested = false;
    EXPECT_TRUE(fInterrupted);
}

TEST(ShutdownWatcherTest, InterruptingTheGroupEndsTheWatcher) {
    boost::thread_group group;
    group.create_thread([&group] { ShutdownWatcher(&group); });
    group.interrupt_all();
    group.join_all();
    EXPECT_FALSE(fShutdownRequested);
}

} // namespace

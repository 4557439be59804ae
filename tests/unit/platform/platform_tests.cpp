/*
 * Tests the platform layer against the running system: folders, directory modes, shell commands,
 * threads, disk space and entropy. The fixture points HOME at a new temporary directory and unsets
 * XDG_CONFIG_HOME, so folder lookups stay out of the real home, and puts both back afterwards. The
 * thread test hands its results over through promises, as a detached thread cannot be joined.
 */
#include "platform/datadir.h"
#include "platform/disk.h"
#include "platform/entropy.h"
#include "platform/process.h"
#include "platform/threads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A temporary directory that also serves as $HOME while it lives.
class PlatformTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string strSavedHome, strSavedXdg;
    // Tell a variable that was unset from one set to the empty string, as the saved strings look
    // alike in both cases.
    bool fHadHome = false, fHadXdg = false;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-platform-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Both variables are saved before either is changed, since the lines below overwrite them.
        Save("HOME", strSavedHome, fHadHome);
        Save("XDG_CONFIG_HOME", strSavedXdg, fHadXdg);
        setenv("HOME", dir.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        Restore("HOME", strSavedHome, fHadHome);
        Restore("XDG_CONFIG_HOME", strSavedXdg, fHadXdg);
        std::filesystem::remove_all(dir);
    }
    // Copies the value, because the pointer from getenv may no longer be valid after a later
    // setenv or unsetenv.
    static void Save(const char* name, std::string& value, bool& fHad) {
        const char* p = std::getenv(name);
        fHad = p != nullptr;
        if (fHad) value = p;
    }
    // A variable that did not exist before is removed again and not left behind empty.
    static void Restore(const char* name, const std::string& value, bool fHad) {
        if (fHad)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    // Gives 0 when the path cannot be read, which does not match the 0700 a test expects.
    static mode_t ModeOf(const std::filesystem::path& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
};

// The application data folder is the home directory itself. For the start-up folder the flag
// decides whether it is created: with false the path is returned and nothing appears on disk, with
// true both .config and autostart are made.
TEST_F(PlatformTest, UserFolders) {
    std::string path;
    ASSERT_TRUE(platform::GetUserFolder(platform::UserFolder::APP_DATA, true, path));
    EXPECT_EQ(path, dir.string());

    ASSERT_TRUE(platform::GetUserFolder(platform::UserFolder::STARTUP, false, path));
    EXPECT_EQ(path, (dir / ".config/autostart").string());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(platform::GetUserFolder(platform::UserFolder::STARTUP, true, path));
    EXPECT_TRUE(std::filesystem::is_directory(path));

    // The variable is set between two calls, so the lookup has to read the environment anew and
    // prefer it to HOME/.config.
    setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    std::filesystem::create_directory(dir / "xdg");
    ASSERT_TRUE(platform::GetUserFolder(platform::UserFolder::STARTUP, true, path));
    EXPECT_EQ(path, (dir / "xdg/autostart").string());
}

TEST_F(PlatformTest, PrivateDirectories) {
    const std::filesystem::path sub = dir / platform::DEFAULT_DATA_DIRECTORY_NAME;
    EXPECT_TRUE(platform::MakePrivateDirectory(sub.string()));
    EXPECT_EQ(ModeOf(sub), 0700u);
    EXPECT_TRUE(platform::MakePrivateDirectory(sub.string())); // already there

    std::ofstream(dir / "file") << "x";
    // Cleared first, so that the value checked afterwards comes from this call and not from an
    // earlier failure.
    errno = 0;
    // An existing path counts as success only if it is a directory; for a plain file the call
    // fails and leaves EEXIST in errno.
    EXPECT_FALSE(platform::MakePrivateDirectory((dir / "file").string()));
    EXPECT_EQ(errno, EEXIST);
    errno = 0;
    EXPECT_FALSE(platform::MakePrivateDirectory((dir / "no/such").string())); // one level only
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PlatformTest, ShellCommandsAndExecutable) {
    struct Case {
        const char* command;
        int status;
    };
    // In the third command $$ is the shell's own process id, so the shell dies by signal 9 and the
    // status is 128 + 9 = 137. Plain exit codes come back unchanged up to 255.
    const Case cases[] = {{"true", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}, {"exit 255", 255}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::RunShellCommand(c.command), c.status) << c.command;

    std::string exe = platform::ExecutablePath();
    // Ties the test to the name of its executable; renaming the unit_platform target means
    // changing this line.
    EXPECT_EQ(std::filesystem::path(exe).filename(), "unit_platform");
    EXPECT_TRUE(std::filesystem::path(exe).is_absolute());

    testing::internal::CaptureStderr();
    platform::WriteDebuggerLine("a debugger line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a debugger line\n");
}

// Carries the results from the detached thread to the test. Each promise can be set once, and the
// matching get() waits for it.
struct CThreadResult {
    std::promise<std::string> name;
    std::promise<bool> idle, normal;
};

TEST_F(PlatformTest, ThreadsNamesAndPriority) {
    CThreadResult result;
    std::future<std::string> name = result.name.get_future();
    std::future<bool> idle = result.idle.get_future(), normal = result.normal.get_future();
    std::string strError;
    // Fatal, because without a running thread nothing would set the promises and the get() calls
    // below would wait forever. The thread works on the test's local result, so those calls also
    // keep the test from returning before the values are set.
    ASSERT_TRUE(platform::StartDetachedThread(
        [](void* p) {
            CThreadResult* r = static_cast<CThreadResult*>(p);
            // Linux keeps 15 characters of a thread name, so the 25 given here are cut to
            // "tovalint-a-very".
            platform::SetCurrentThreadName("tovalint-a-very-long-role");
            r->name.set_value(platform::GetCurrentThreadName());
            // Set first, then asked: && makes the check run only if the change was accepted. The
            // next line does the same for the way back to normal.
            bool fIdle = platform::SetCurrentThreadIdlePriority() && platform::IsCurrentThreadIdlePriority();
            bool fNormal = platform::SetCurrentThreadNormalPriority() && !platform::IsCurrentThreadIdlePriority();
            r->idle.set_value(fIdle);
            r->normal.set_value(fNormal);
        },
        &result, strError))
        << strError;
    EXPECT_EQ(name.get(), "tovalint-a-very");
    EXPECT_TRUE(idle.get());
    EXPECT_TRUE(normal.get());

    // This renames the test's own thread; the name fits and comes back whole.
    platform::SetCurrentThreadName("short");
    EXPECT_EQ(platform::GetCurrentThreadName(), "short");
}

TEST_F(PlatformTest, FreeDiskSpace) {
    uint64_t nBytes = 0;
    EXPECT_TRUE(platform::GetFreeDiskSpace(dir.string(), nBytes));
    EXPECT_GT(nBytes, 0u);
    // A path that does not exist is reported as a failure, not as zero free bytes.
    EXPECT_FALSE(platform::GetFreeDiskSpace((dir / "missing").string(), nBytes));
}

TEST_F(PlatformTest, Entropy) {
    uint64_t a = platform::PerformanceCounter();
    uint64_t b = platform::PerformanceCounter();
    EXPECT_GT(a, 0u);
    // Two reads in quick succession may be equal, so the counter only has to avoid going
    // backwards.
    EXPECT_GE(b, a);
    unsigned char x[300] = {}, y[300] = {};
    // The function returns the number of bytes it filled, and anything short of the full buffer
    // fails.
    EXPECT_EQ(platform::ReadSystemEntropy(x, sizeof(x)), sizeof(x));
    EXPECT_EQ(platform::ReadSystemEntropy(y, sizeof(y)), sizeof(y));
    // Both buffers start as zeros, so they would also match if nothing had been written. Two
    // random draws of 300 bytes agree with a chance of 1 in 2 to the power 2400, so a match means
    // the data is not fresh.
    EXPECT_NE(0, std::memcmp(x, y, sizeof(x)));
}

} // namespace

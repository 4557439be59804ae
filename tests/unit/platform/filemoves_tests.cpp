/*
 * Exercises the platform's rename, remove and private-open functions on real files in a fresh
 * temporary directory per test. Rename and remove return 0 or an errno value, and a process-wide
 * fault hook can make them fail before they touch the disk. The open functions return a FILE* that
 * the caller closes, or null, and the tests read back both the content and the permission bits.
 */
#include "platform/filemoves.h"
#include "platform/privatefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Owns the temporary directory and gives the tests short names inside it. TearDown also clears the
// fault hook, so a test that stops early cannot make later ones fail.
class FileMoves : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and
        // pattern holds the real name afterwards.
        std::string pattern = (fs::temp_directory_path() / "tovalint-filemoves-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // The hook may hold references to locals of the test body, which no longer exist at this
        // point.
        platform::SetFileMoveFault(nullptr);
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up does not fail the
        // test.
        fs::remove_all(dir, ec);
    }
    std::string P(const char* name) const { return (dir / name).string(); }
    static void Write(const std::string& path, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text can be read by
        // the next one.
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so where absence matters the tests
    // ask fs::exists instead.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(FileMoves, RenameReplacesAndRemoveReportsWhatIsMissing) {
    Write(P("new"), "new");
    // Longer than the new content, so any rest of the old file would show after the rename.
    Write(P("old"), "old and longer");
    EXPECT_EQ(platform::RenameFile(P("new").c_str(), P("old").c_str()), 0);
    EXPECT_EQ(Read(P("old")), "new");
    EXPECT_FALSE(fs::exists(P("new")));
    // The source is gone after the first rename. The failure must leave the destination as it was,
    // which the next line checks.
    EXPECT_EQ(platform::RenameFile(P("new").c_str(), P("old").c_str()), ENOENT);
    EXPECT_EQ(Read(P("old")), "new");

    EXPECT_EQ(platform::RemoveFile(P("old").c_str()), 0);
    EXPECT_FALSE(fs::exists(P("old")));
    EXPECT_EQ(platform::RemoveFile(P("old").c_str()), ENOENT);
}

TEST_F(FileMoves, InjectedFaultFailsTheStepAndTouchesNothing) {
    Write(P("a"), "a");
    std::vector<std::string> seen;
    // The hook sees the step and its paths and returns the error to report. It stays in force
    // until replaced, so it catches both calls below. A remove has no destination, which is why
    // its record ends in "|".
    platform::SetFileMoveFault([&](platform::FileMoveStep step, const std::string& src, const std::string& dest) {
        seen.push_back((step == platform::FileMoveStep::RENAME ? "rename " : "remove ") + src + "|" + dest);
        return EIO;
    });
    EXPECT_EQ(platform::RenameFile(P("a").c_str(), P("b").c_str()), EIO);
    EXPECT_EQ(platform::RemoveFile(P("a").c_str()), EIO);
    EXPECT_EQ(seen, (std::vector<std::string>{"rename " + P("a") + "|" + P("b"), "remove " + P("a") + "|"}));
    EXPECT_EQ(Read(P("a")), "a");
    EXPECT_FALSE(fs::exists(P("b")));

    platform::SetFileMoveFault(nullptr);
    // With the hook cleared the same rename succeeds, so the earlier failures came from the hook
    // alone.
    EXPECT_EQ(platform::RenameFile(P("a").c_str(), P("b").c_str()), 0);
}

TEST_F(FileMoves, PrivateFileIsTheOwnersAloneAndAppends) {
    FILE* file = platform::OpenPrivateFileForAppend(P("db.log"));
    ASSERT_NE(file, nullptr);
    fputs("one\n", file);
    fclose(file);
    file = platform::OpenPrivateFileForAppend(P("db.log"));
    ASSERT_NE(file, nullptr);
    fputs("two\n", file);
    fclose(file);
    EXPECT_EQ(Read(P("db.log")), "one\ntwo\n");
    struct stat st;
    ASSERT_EQ(stat(P("db.log").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves just the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The parent directory is not created; the open fails with null.
    EXPECT_EQ(platform::OpenPrivateFileForAppend(P("missing/db.log")), nullptr);
}

TEST_F(FileMoves, PrivateFileForWriteIsCreatedOwnerOnlyAndKeepsAnExistingMode) {
    // Even a process that lets everyone read what it creates makes the file its owner's alone.
    const mode_t nSavedMask = umask(0);
    FILE* file = platform::OpenPrivateFileForWrite(P("dump.txt"));
    umask(nSavedMask);
    ASSERT_NE(file, nullptr);
    fputs("a long first text\n", file);
    fclose(file);
    struct stat st;
    ASSERT_EQ(stat(P("dump.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An existing file is emptied and written from its start; its mode stays as its owner set it.
    for (const mode_t nMode : {0400u | 0200u, 0640u}) {
        // 0400 | 0200 is 0600, the mode the file already has; 0640 shows that a wider mode is not
        // narrowed on reopening. Both let the owner write, which the open needs.
        ASSERT_EQ(chmod(P("dump.txt").c_str(), nMode), 0);
        file = platform::OpenPrivateFileForWrite(P("dump.txt"));
        ASSERT_NE(file, nullptr);
        fputs("short\n", file);
        fclose(file);
        // Shorter than the first text, so a file that was not emptied would still show the old
        // end.
        EXPECT_EQ(Read(P("dump.txt")), "short\n");
        ASSERT_EQ(stat(P("dump.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, nMode);
    }
    EXPECT_EQ(platform::OpenPrivateFileForWrite(P("missing/dump.txt")), nullptr);
}

} // namespace

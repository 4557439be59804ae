#include "util/fileutil.h"

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

namespace fs = boost::filesystem;

// A fresh directory per test, removed with everything in it afterwards.
class FileUtil : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tovalint-fileutil-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        boost::system::error_code ec;
        fs::remove_all(dir, ec);
    }

    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream(p.string(), std::ios::binary) << text;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir;
};

TEST_F(FileUtil, RenameReplacesAnExistingTarget) {
    Write(dir / "peers.dat.new", "new contents");
    Write(dir / "peers.dat", "old contents that are longer");
    ASSERT_TRUE(RenameFileOver(dir / "peers.dat.new", dir / "peers.dat"));
    EXPECT_EQ(Read(dir / "peers.dat"), "new contents");
    EXPECT_FALSE(fs::exists(dir / "peers.dat.new"));

    // A target that does not exist yet is simply created.
    Write(dir / "bootstrap.dat", "blocks");
    ASSERT_TRUE(RenameFileOver(dir / "bootstrap.dat", dir / "bootstrap.dat.old"));
    EXPECT_EQ(Read(dir / "bootstrap.dat.old"), "blocks");
    EXPECT_FALSE(fs::exists(dir / "bootstrap.dat"));
}

TEST_F(FileUtil, RefusedRenameReturnsFalseAndLeavesFilesAlone) {
    Write(dir / "target", "kept");
    // Missing source.
    EXPECT_FALSE(RenameFileOver(dir / "missing", dir / "target"));
    EXPECT_EQ(Read(dir / "target"), "kept");
    // Target directory that does not exist.
    Write(dir / "source", "data");
    EXPECT_FALSE(RenameFileOver(dir / "source", dir / "no-such-dir" / "target"));
    EXPECT_EQ(Read(dir / "source"), "data");
    // A file cannot replace a non-empty directory.
    fs::create_directory(dir / "full");
    Write(dir / "full" / "inside", "x");
    EXPECT_FALSE(RenameFileOver(dir / "source", dir / "full"));
    EXPECT_EQ(Read(dir / "source"), "data");
    EXPECT_EQ(Read(dir / "full" / "inside"), "x");
}

TEST_F(FileUtil, CommitFileFlushesTheStreamBuffer) {
    fs::path p = dir / "blk0001.dat";
    FILE* f = fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_GE(fputs("buffered block", f), 0);
    CommitFile(f);
    // Still open: what another reader sees now came through the flush, not through fclose.
    EXPECT_EQ(Read(p), "buffered block");
    fclose(f);

    // Errors are ignored: a stream that cannot be written to is committed without complaint.
    FILE* r = fopen(p.string().c_str(), "rb");
    ASSERT_NE(r, nullptr);
    CommitFile(r);
    fclose(r);
    CommitFile(nullptr);
}

} // namespace

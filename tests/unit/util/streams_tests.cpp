/*
 * Checks the streams that serialization runs on: CDataStream in memory, CAutoFile over a FILE
 * handle, and CSha256Writer, which hashes what is written to it. The tests write raw bytes or
 * serialized values, read them back, and compare contents, state bits and the exact failure text.
 * Each file test gets a directory of its own, and a file written in one scope is closed before it
 * is opened again for reading. The hash tests take plain Sha256 applied twice as the expected
 * value.
 */
#include "testutil/streamfailure.h"
#include "util/sha256.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(DataStream, BuiltFromRangesAndKindVersion) {
    const std::vector<unsigned char> vch = {1, 2, 3};
    // None of the three bytes is zero, so building the string from a literal keeps its full
    // length.
    const std::string str = "\x01\x02\x03";
    const unsigned char raw[] = {1, 2, 3};
    const CDataStream fromVector(vch, STREAM_NETWORK, 7);
    const CDataStream fromString(str, STREAM_NETWORK, 7);
    const CDataStream fromPointers(raw, raw + 3, STREAM_NETWORK, 7);
    const CDataStream fromIterators(str.begin(), str.end(), STREAM_NETWORK, 7);
    for (const CDataStream* s : {&fromVector, &fromString, &fromPointers, &fromIterators}) {
        EXPECT_EQ(s->UnreadBytes(), str);
        EXPECT_EQ(s->GetKind(), STREAM_NETWORK);
        EXPECT_EQ(s->GetVersion(), 7);
        EXPECT_EQ(s->rdstate(), 0);
        EXPECT_EQ(s->exceptions(), STREAM_STATE_BAD | STREAM_STATE_FAIL);
    }

    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_TRUE(s.empty());
    s.SetKind(STREAM_HASHING);
    s.SetVersion(0);
    EXPECT_EQ(s.GetKind(), STREAM_HASHING);
    EXPECT_EQ(s.GetVersion(), 0);
}

TEST(DataStream, ReadingToTheEndResetsTheBuffer) {
    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    s.write("abcdefghij", 10);
    char buf[10];
    s.read(buf, 4);
    EXPECT_EQ(s.size(), 6u);
    // Writing after a partial read appends at the end.
    s.write("k", 1);
    EXPECT_EQ(s.UnreadBytes(), "efghijk");
    // Four bytes were consumed, so begin() stands at index 4 of the storage. The address is taken
    // after "k" was appended, because an append that grows the storage could move it.
    const char* base = &*s.begin() - 4; // front of the storage
    s.read(buf, 7);
    EXPECT_EQ(std::string(buf, 7), "efghijk");
    EXPECT_TRUE(s.empty());

    // The next write starts at the front of the same storage.
    s.write("xy", 2);
    // Dereferencing begin() needs at least one unread byte, hence the write first. Equal addresses
    // show that the read position went back to zero and the allocation was kept.
    EXPECT_EQ(&*s.begin(), base);
    EXPECT_EQ(s.UnreadBytes(), "xy");
}

TEST(DataStream, ReadingPastTheEndLeavesTheStreamAsItWas) {
    struct Case {
        size_t nWritten, nFirstRead, nSecondRead;
    };
    // Each second read asks for more than is left: {3, 1, 3} leaves two bytes and asks for three.
    // The huge sizes catch a bounds check that adds first: from read position 2, SIZE_MAX wraps
    // round to 1 and SIZE_MAX - 1 to 0, both of which look in range.
    const Case cases[] = {{3, 1, 3}, {3, 0, 4}, {0, 0, 1}, {5, 5, 1}, {4, 2, SIZE_MAX}, {4, 2, SIZE_MAX - 1}};
    for (const Case& c : cases) {
        CDataStream s(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        s.write("abcde", c.nWritten);
        // No case writes more than five bytes, so eight are enough for every read that succeeds.
        char buf[8];
        s.read(buf, c.nFirstRead);
        const std::string before = s.UnreadBytes();
        EXPECT_EQ(FailureText([&] { s.read(buf, c.nSecondRead); }), END_OF_DATA) << c.nWritten << c.nFirstRead;
        EXPECT_EQ(s.UnreadBytes(), before);
        // The fail bit outlasts the exception, yet it does not block the read below.
        EXPECT_EQ(s.rdstate() & STREAM_STATE_FAIL, STREAM_STATE_FAIL);
        // The bytes are still there to read.
        s.read(buf, before.size());
        EXPECT_EQ(std::string(buf, before.size()), before);
    }
}

TEST(DataStream, ClearAndCopies) {
    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    s << uint32_t{1} << std::string("x");
    // The copy is made before clear(), so the values read from it later show that it holds its own
    // bytes.
    CDataStream copy = s;
    s.clear();
    EXPECT_TRUE(s.empty());
    uint32_t n = 0;
    std::string str;
    copy >> n >> str;
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(str, "x");
}

// Fixture with a private temporary directory.
class AutoFile : public ::testing::Test {
protected:
    // The process id and test name keep runs and tests apart. Removing the directory first clears
    // what an earlier run with the same id may have left, so each test starts empty.
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("tovalint_streams_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Gives null when fopen fails. The caller owns the handle and usually passes it straight to a
    // CAutoFile.
    FILE* Open(const char* name, const char* mode) { return std::fopen((dir / name).c_str(), mode); }

    std::filesystem::path dir;
};

TEST_F(AutoFile, RoundTripAndReaderChecks) {
    {
        CAutoFile f(Open("a.dat", "wb"), STREAM_DISK, CLIENT_VERSION_NUMBER);
        ASSERT_FALSE(f.IsNull());
        f << uint256(5) << std::string("tx") << std::vector<unsigned char>{9, 8};
        WriteCompactSizeTo(f, 252);
        // The prefix 0xfd announces a two-byte little-endian value, and fc 00 is 252 again, which
        // already fits in one byte.
        f.write("\xfd\xfc\x00", 3); // a longer form than needed
    }
    CAutoFile f(Open("a.dat", "rb"), STREAM_DISK, CLIENT_VERSION_NUMBER);
    uint256 v;
    std::string str;
    std::vector<unsigned char> vch;
    // The stream carries no type tags, so the values must be read in the order they were written.
    f >> v >> str >> vch;
    EXPECT_EQ(v, uint256(5));
    EXPECT_EQ(str, "tx");
    EXPECT_EQ(vch, (std::vector<unsigned char>{9, 8}));
    EXPECT_EQ(ReadCompactSize(f), 252u);
    EXPECT_EQ(FailureText([&] { ReadCompactSize(f); }), "non-canonical ReadCompactSize()");
    // The over-long size was refused after its three bytes had been read, by the decoder and not
    // by the file, so no state bit is set. The next call finds nothing left and sets the fail bit.
    EXPECT_EQ(f.rdstate(), 0);
    EXPECT_EQ(FailureText([&] { ReadCompactSize(f); }), "CAutoFile::read : end of file");
    EXPECT_EQ(f.rdstate(), STREAM_STATE_FAIL);
}

TEST_F(AutoFile, FailureTexts) {
    CAutoFile none(nullptr, STREAM_DISK, CLIENT_VERSION_NUMBER);
    char buf[4] = {};
    uint32_t n = 0;
    EXPECT_EQ(FailureText([&] { none.read(buf, 1); }), "CAutoFile::read : file handle is NULL");
    EXPECT_EQ(FailureText([&] { none.write(buf, 1); }), "CAutoFile::write : file handle is NULL");
    EXPECT_EQ(FailureText([&] { none >> n; }), "CAutoFile::operator>> : file handle is NULL");
    EXPECT_EQ(FailureText([&] { none << n; }), "CAutoFile::operator<< : file handle is NULL");
    // A null handle is reported by exception alone; the short read below also sets the fail bit.
    EXPECT_EQ(none.rdstate(), 0);

    FILE* w = Open("short.dat", "wb");
    std::fwrite("ab", 1, 2, w);
    std::fclose(w);
    CAutoFile shortFile(Open("short.dat", "rb"), STREAM_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_EQ(FailureText([&] { shortFile.read(buf, 4); }), "CAutoFile::read : end of file");
    EXPECT_EQ(shortFile.rdstate(), STREAM_STATE_FAIL);

    // Reading a handle opened for writing fails without reaching the end of the file.
    CAutoFile writeOnly(Open("short.dat", "ab"), STREAM_DISK, CLIENT_VERSION_NUMBER);
    // Mode "ab" does not truncate, so the file keeps its two bytes. The text tells a read error
    // from the end of the file.
    EXPECT_EQ(FailureText([&] { writeOnly.read(buf, 1); }), "CAutoFile::read : fread failed");

    CAutoFile readOnly(Open("short.dat", "rb"), STREAM_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_EQ(FailureText([&] { readOnly.write(buf, 1); }), "CAutoFile::write : write failed");
    EXPECT_EQ(readOnly.rdstate(), STREAM_STATE_FAIL);
}

TEST_F(AutoFile, ReleaseAndStandardStreams) {
    FILE* raw = Open("r.dat", "wb");
    {
        CAutoFile f(raw, STREAM_DISK, CLIENT_VERSION_NUMBER);
        EXPECT_EQ(f.Get(), raw);
        EXPECT_EQ(f.release(), raw);
        EXPECT_TRUE(f.IsNull());
    }
    // Still open: the destructor did not close a released handle.
    EXPECT_EQ(std::fputc('z', raw), 'z');
    // After release() the handle belongs to the test again, which has to close it.
    EXPECT_EQ(std::fclose(raw), 0);

    for (FILE* std : {stdin, stdout, stderr}) {
        // The descriptor is noted before CloseFile(), since it is what shows afterwards whether
        // the stream was really left open.
        const int fd = fileno(std);
        if (fcntl(fd, F_GETFD) == -1) continue; // not open to begin with (a runner may close stdin)
        {
            CAutoFile f(std, STREAM_DISK, CLIENT_VERSION_NUMBER);
            // For the standard streams this only drops the handle: closing them would cut off the
            // rest of the test run.
            f.CloseFile();
            EXPECT_TRUE(f.IsNull());
        }
        EXPECT_NE(fcntl(fd, F_GETFD), -1) << fd;
        EXPECT_EQ(fileno(std), fd);
    }
    EXPECT_EQ(std::fflush(stdout), 0);
}

// The hashing writer gives the double SHA-256 of exactly the bytes a memory stream holds.
TEST(Sha256Writer, EqualsDoubleSha256OfTheSerialization) {
    {
        CSha256Writer empty(STREAM_HASHING, NODE_PROTOCOL_VERSION);
        // Digest 5df6e0e2...4c9456, shown reversed because digest byte 0 is the least significant.
        EXPECT_EQ(empty.GetHash().ToHex(), "56944c5d3f98413ef45cf54545538103cc9f298e0575820ad3591376e2e0f65d");
    }
    // Each inner vector has 300 bytes, more than the 252 that a one-byte size can express, so the
    // longer size form is hashed too.
    std::vector<std::vector<unsigned char>> vv(3, std::vector<unsigned char>(300, 0xAB));
    CDataStream s(STREAM_HASHING, NODE_PROTOCOL_VERSION);
    CSha256Writer h(STREAM_HASHING, NODE_PROTOCOL_VERSION);
    s << int32_t{1} << uint256(7) << vv << std::string("memo");
    h << int32_t{1} << uint256(7) << vv << std::string("memo");
    // One more than the largest 32-bit value, which forces the nine-byte size form.
    WriteCompactSizeTo(s, 0x100000000ULL);
    WriteCompactSizeTo(h, 0x100000000ULL);

    const std::string bytes = s.UnreadBytes();
    unsigned char first[32];
    uint256 expect;
    Sha256(bytes.data(), bytes.size(), first);
    Sha256(first, sizeof(first), expect.begin());
    EXPECT_EQ(h.GetHash(), expect);
}

// The writer gathers small writes and passes large ones straight on: any split of the same bytes into writes, on
// either side of its buffer's edge, gives the same hash.
TEST(Sha256Writer, AnySplitOfTheBytesIntoWritesGivesOneHash) {
    std::string bytes(5000, '\0');
    // On its own i * 131 repeats every 256 bytes; adding i / 7 stretches the period to 1792, so
    // neighbouring 512-byte blocks differ and a swapped or doubled block changes the hash.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>(i * 131 + i / 7);
    unsigned char first[32];
    uint256 expect;
    Sha256(bytes.data(), bytes.size(), first);
    Sha256(first, sizeof(first), expect.begin());
    // Each row is a cycle of write sizes, repeated until the bytes run out.
    const std::vector<std::vector<size_t>> vSplits = {
        {1}, {7, 1, 9}, {511}, {512}, {513}, {511, 1}, {1, 511}, {500, 100}, {4000}, {0, 5000}, {3, 1024, 5}, {5000},
    };
    for (const std::vector<size_t>& vSizes : vSplits) {
        CSha256Writer h(STREAM_HASHING, NODE_PROTOCOL_VERSION);
        size_t nPos = 0;
        // The loop ends on nPos, not on k. A zero size, as in {0, 5000}, makes no progress, so
        // each row needs at least one size above zero.
        for (size_t k = 0; nPos < bytes.size(); k++) {
            // The last write is cut to what remains: nine writes of 513 cover 4617 bytes and the
            // tenth takes 383.
            const size_t n = std::min(vSizes[k % vSizes.size()], bytes.size() - nPos);
            h.write(bytes.data() + nPos, n);
            nPos += n;
        }
        EXPECT_EQ(h.GetHash(), expect) << "write sizes starting " << vSizes[0];
    }
}

} // namespace

/*
 * Tests how the address manager is saved to its file and read back, down to single bytes. Files
 * are either written by the manager itself or put together by hand: CBody lays out the fields,
 * with counts and lists that may lie, and FileOf adds the magic and a checksum that fits. With a
 * fitting checksum a bad body gets past the outer checks and reaches the parser. The tests then
 * read the file into a manager and look at the result, the log and, through the inspector, the
 * buckets inside. Two rules run through them: a refused file leaves an empty, usable manager, and
 * a failed save does not touch the old file.
 */
#include "net/peersfile.h"

#include "addrmanfixture.h"
#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "net/addrman.h"
#include "testutil/loggedtext.h"
#include "testutil/tempdatadir.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ios>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is closed on return, so the bytes are in the file before the manager opens it.
void WriteBytes(const std::filesystem::path& path, const std::string& strBytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
}

// Lowest byte first. The shift works on the unsigned value, so negative numbers come out in two's
// complement: 256 gives 00 01 00 00 and -1 gives ff ff ff ff.
std::string Le32(int32_t n) {
    std::string s;
    for (int i = 0; i < 4; i++)
        s.push_back(static_cast<char>(static_cast<uint32_t>(n) >> (8 * i)));
    return s;
}

// The magic, the body and the checksum of both: what a writer of the file would make of the body.
std::string FileOf(const std::string& strBody, const unsigned char* pchMagic = pchNetMagic) {
    std::string strFile(reinterpret_cast<const char*>(pchMagic), PEERS_FILE_MAGIC_SIZE);
    strFile += strBody;
    // The hash is taken after the magic is put in front, so a file with another network's magic
    // still carries a checksum that fits.
    const uint256 hash = DoubleSha256(strFile.begin(), strFile.end());
    return strFile + std::string(reinterpret_cast<const char*>(hash.begin()), hash.size());
}

CAddrmanEntry FileEntry(const CService& addr, const CNetAddr& src, uint32_t nTime = 1699990000) {
    CAddrmanEntry entry(Record(addr, nTime), src);
    entry.nLastSuccess = 1699000000;
    entry.nAttempts = 1;
    return entry;
}

// A body written field by field, so that tests can make it say what no manager would write.
struct CBody {
    // The key is fixed, so the tests can work out from it which bucket an entry belongs to.
    std::vector<unsigned char> vchKey = std::vector<unsigned char>(ADDRMAN_KEY_SIZE, 0x5a);
    std::vector<CAddrmanEntry> vNew;
    std::vector<CAddrmanEntry> vTried;
    // One list for each new bucket; its numbers are positions in vNew, counted from 0.
    std::vector<std::vector<int32_t>> vLists = std::vector<std::vector<int32_t>>(ADDRMAN_NEW_BUCKET_COUNT);
    // An override changes only the count that is written; the entries and lists themselves follow
    // as they are.
    std::optional<int32_t> nNewOverride, nTriedOverride, nBucketsOverride;

    // The order is the file's layout: format, key, the three counts, the new entries, the tried
    // entries, then each list behind its own length. The reader finds the fields by position
    // alone, so a change of order here breaks every file made by hand.
    std::string Bytes() const {
        CDataStream s(STREAM_DISK, PEERS_FILE_VERSION);
        WriteLE(s, PEERS_FILE_FORMAT);
        s << vchKey;
        WriteLE(s, nNewOverride.value_or(static_cast<int32_t>(vNew.size())));
        WriteLE(s, nTriedOverride.value_or(static_cast<int32_t>(vTried.size())));
        WriteLE(s, nBucketsOverride.value_or(static_cast<int32_t>(vLists.size())));
        for (const CAddrmanEntry& e : vNew)
            e.WriteTo(s);
        for (const CAddrmanEntry& e : vTried)
            e.WriteTo(s);
        for (const std::vector<int32_t>& vList : vLists) {
            WriteLE(s, static_cast<int32_t>(vList.size()));
            for (int32_t n : vList)
                WriteLE(s, n);
        }
        return s.UnreadBytes();
    }
};

class PeersFileTest : public AddrmanTest {
protected:
    std::filesystem::path PeersPath() const { return dataDir.Path() / PEERS_FILE_NAME; }
    // The dot at the end of the prefix keeps peers.dat itself out.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> v;
        for (const auto& f : std::filesystem::directory_iterator(dataDir.Path()))
            if (f.path().filename().string().rfind("peers.dat.", 0) == 0) v.push_back(f.path().filename().string());
        return v;
    }
    // Reads the file into a fresh manager; returns the result and, through strLog, what was logged.
    bool ReadInto(CAddrman& am, std::string& strLog) const {
        bool fOk = false;
        // The text is replaced, not added to, so strLog holds the lines of this read alone.
        strLog = LoggedText([&] { fOk = CAddrman::Read(CPeersFile(), am); });
        return fOk;
    }
    // A manager with new entries of up to four references, tried entries and failures.
    void Populate(CAddrman& am) const {
        for (int i = 0; i < 300; i++)
            am.AddOne(Record(SpreadAddress(i), static_cast<uint32_t>(NOW - 100 * i)), Ipv4(60, i % 5, 0, 1), 7200);
        // Every second address comes again, 50 seconds newer and from another source. The bucket
        // of a new entry depends on the source, so this is how an entry can get into a second
        // bucket.
        for (int i = 0; i < 300; i += 2)
            am.AddOne(Record(SpreadAddress(i), static_cast<uint32_t>(NOW - 100 * i + 50)), Ipv4(61, i % 7, 0, 1));
        // Twenty successes, for i = 0, 3 and so on to 57, are what fills the tried table; the
        // round trip below asks for more than ten.
        for (int i = 0; i < 60; i += 3)
            am.RecordSuccess(SpreadAddress(i), NOW - i);
        for (int i = 1; i < 90; i += 4)
            am.NoteAttempt(SpreadAddress(i), NOW - 10);
    }

    CTempDataDir dataDir;
};

// The size adds up from 4 bytes of magic, 1 of format, 1 + 32 of key with its length, 12 for the
// three counts, 256 * 4 for the empty lists and 32 of checksum: 1106.
TEST_F(PeersFileTest, AnEmptyManagerWrites1106Bytes) {
    ASSERT_TRUE(CAddrman::Write(CPeersFile(), *addrman));
    const std::string strFile = ReadBytes(PeersPath());
    ASSERT_EQ(strFile.size(), 1106u);
    const std::vector<unsigned char> vchKey = Inspect().Key();
    std::string strExpected(reinterpret_cast<const char*>(NET_MAGIC_MAIN), 4);
    // The length is given because the literal starts with a zero byte, at which a plain C string
    // would end. 0x20 is the length of the key, 32.
    strExpected += std::string("\x00\x20", 2) + std::string(vchKey.begin(), vchKey.end());
    strExpected += Le32(0) + Le32(0) + Le32(256) + std::string(256 * 4, '\0');
    // FileOf puts the magic in front itself, so the four bytes placed first above are cut off
    // again.
    EXPECT_EQ(strFile, FileOf(strExpected.substr(4)));
    EXPECT_TRUE(TempFiles().empty());

    CAddrman back;
    std::string strLog;
    ASSERT_TRUE(ReadInto(back, strLog)) << strLog;
    EXPECT_EQ(back.Size(), 0u);
    EXPECT_EQ(CAddrmanInspector(back).Key(), vchKey);
}

TEST_F(PeersFileTest, WriteThenReadGivesAnEqualManager) {
    Populate(*addrman);
    ASSERT_GT(Inspect().TriedCount(), 10);
    ASSERT_GT(addrman->Size(), 250u);
    // Written twice: the second save replaces the first.
    ASSERT_TRUE(CAddrman::Write(CPeersFile(), *addrman));
    // Makes the second save differ from the first, so that a first file left in place would fail
    // the comparison below.
    addrman->AddOne(Record(Ipv4(99, 1, 1, 1), NOW), source);
    ASSERT_TRUE(CAddrman::Write(CPeersFile(), *addrman));
    EXPECT_TRUE(TempFiles().empty());

    CAddrman back;
    // A new manager has a key of its own; only because the two differ here does the comparison
    // after the read show that the key came from the file.
    ASSERT_NE(CAddrmanInspector(back).Key(), Inspect().Key());
    std::string strLog;
    ASSERT_TRUE(ReadInto(back, strLog)) << strLog;
    EXPECT_EQ(CAddrmanInspector(back).Canonical(), Inspect().Canonical());
    ExpectConsistent(back);

    // The ids are renumbered, new entries first in their old order: the state writes back byte for byte.
    CDataStream ssOriginal(STREAM_DISK, PEERS_FILE_VERSION), ssBack(STREAM_DISK, PEERS_FILE_VERSION);
    addrman->WriteTo(ssOriginal);
    back.WriteTo(ssBack);
    EXPECT_EQ(ssBack.UnreadBytes(), ssOriginal.UnreadBytes());
}

// The first text has to be a whole error line, from "ERROR: " to the newline; the others may stand
// anywhere in the log.
struct CRefusal {
    const char* pszName;
    std::function<std::string()> makeFile; // nullptr: no file
    std::vector<std::string> vTexts;
};

// Runs one table of bad files, each into a manager of its own, and checks after each refusal that
// the manager can still add, pick, save and load.
TEST_F(PeersFileTest, RefusedFilesLeaveAWorkingEmptyManager) {
    const std::string strCorrupt = "CAddrman::Read() : I/O error or stream data corrupted";
    const CAddrmanEntry a = FileEntry(Ipv4(1, 2, 3, 4), source), b = FileEntry(Ipv4(5, 6, 7, 8), source);
    // The body is sound, two new entries that bucket 3 lists; only the three counts in front of
    // them are replaced.
    auto withCounts = [&](int32_t nNew, int32_t nTried, int32_t nBuckets) {
        CBody body;
        body.vNew = {a, b};
        body.vLists[3] = {0, 1};
        body.nNewOverride = nNew;
        body.nTriedOverride = nTried;
        body.nBucketsOverride = nBuckets;
        return FileOf(body.Bytes());
    };
    // Body.Bytes() writes a list's true length, so a false one has to be patched into the finished
    // bytes, before FileOf takes the checksum.
    auto withList = [&](int nBucket, std::vector<int32_t> vList, int32_t nCountOverride) {
        CBody body;
        body.vNew = {a, b};
        body.vLists[nBucket] = vList;
        std::string strBody = body.Bytes();
        // The count of that list, as the writer stored it, is replaced.
        const size_t nListsStart = strBody.size() - 256 * 4 - 4 * vList.size();
        // The lists take up the end of the body, 256 lengths and the numbers of this one list. The
        // lists before it are empty, 4 bytes each, so the length for bucket 5 lies 20 bytes after
        // the start.
        strBody.replace(nListsStart + 4 * nBucket, 4, Le32(nCountOverride));
        return FileOf(strBody);
    };
    auto good = [&] {
        CBody body;
        body.vNew = {a, b};
        body.vLists[3] = {0, 1};
        return FileOf(body.Bytes());
    };
    // The byte counts in the messages follow from 62 bytes for an entry and 4 for a list length.
    // Two entries, 256 lengths and two list numbers leave 2 * 62 + 1024 + 8 = 1156 bytes after the
    // counts. Three claimed entries need 3 * 62 + 1024 = 1210, and 2147483647 of them need
    // 133143987138, a number that does not fit in 32 bits. For bucket 0, 255 further lengths leave
    // 1020 bytes.
    const CRefusal cases[] = {
        {"missing", nullptr, {"CAddrman::Read() : open failed"}},
        {"empty", [] { return std::string(); }, {"CAddrman::Read() 2 : I/O error or stream data corrupted"}},
        {"shorter than a checksum",
         [] { return std::string(31, 'x'); },
         {"CAddrman::Read() 2 : I/O error or stream data corrupted"}},
        {"last byte changed",
         [&] {
             std::string s = good();
             // The last byte belongs to the checksum, so here the data is whole and the checksum
             // is wrong.
             s.back() ^= 1;
             return s;
         },
         {"CAddrman::Read() : checksum mismatch; data corrupted"}},
        {"truncated", [&] { return good().substr(0, 700); }, {"CAddrman::Read() : checksum mismatch; data corrupted"}},
        {"of the test network",
         [&] {
             // The checksum covers the test network's magic and fits, so it is the magic that gets
             // the file refused.
             CBody body;
             return FileOf(body.Bytes(), NET_MAGIC_TEST);
         },
         {"CAddrman::Read() : invalid network magic number"}},
        {"too short for the magic",
         [] {
             // Two bytes with a checksum that fits: the file passes that test and then ends inside
             // the magic.
             const std::string strData("\xf2\xf4", 2);
             const uint256 hash = DoubleSha256(strData.begin(), strData.end());
             return strData + std::string(reinterpret_cast<const char*>(hash.begin()), hash.size());
         },
         {strCorrupt}},
        {"key cut short",
         [] { return FileOf(std::string("\x00\x20\x01\x02", 4)); },
         {strCorrupt, "CDataStream::read() : end of data"}},
        {"negative new count",
         [&] { return withCounts(-1, 0, 256); },
         {strCorrupt, "CAddrman::ReadFrom() : negative count: -1 new, 0 tried, 256 buckets"}},
        {"negative tried count",
         [&] { return withCounts(2, INT32_MIN, 256); },
         {strCorrupt, "CAddrman::ReadFrom() : negative count: 2 new, -2147483648 tried, 256 buckets"}},
        {"negative bucket count", [&] { return withCounts(2, 0, -256); }, {strCorrupt, "negative count"}},
        {"huge new count",
         [&] { return withCounts(INT32_MAX, 0, 256); },
         {strCorrupt, "CAddrman::ReadFrom() : 2147483647 new and 0 tried entries and 256 buckets need "
                      "133143987138 bytes, but 1156 follow"}},
        {"one new entry more than present",
         [&] { return withCounts(3, 0, 256); },
         {strCorrupt, "3 new and 0 tried entries and 256 buckets need 1210 bytes, but 1156 follow"}},
        {"tried entries claimed", [&] { return withCounts(2, 5, 256); }, {strCorrupt, "need"}},
        {"huge bucket count", [&] { return withCounts(2, 0, 1 << 30); }, {strCorrupt, "need"}},
        {"negative list length",
         [&] { return withList(0, {}, -1); },
         {strCorrupt, "CAddrman::ReadFrom() : new bucket 0 lists -1 entries, but 1020 bytes follow"}},
        {"huge list length",
         [&] { return withList(5, {0}, 1000000); },
         {strCorrupt, "new bucket 5 lists 1000000 entries, but"}},
        {"an address twice",
         [&] {
             // The same address is once new and once tried. The different source does not make it
             // another entry.
             CBody body;
             body.vNew = {a};
             body.vTried = {FileEntry(a, Ipv4(61, 0, 0, 1))};
             body.vLists[3] = {0};
             return FileOf(body.Bytes());
         },
         {strCorrupt, "CAddrman::ReadFrom() : address 1.2.3.4 appears twice"}},
    };
    for (const CRefusal& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The round before ended with a good save; without this a case that has no file to write
        // would read that one.
        std::filesystem::remove(PeersPath());
        if (c.makeFile) WriteBytes(PeersPath(), c.makeFile());
        CAddrman am;
        // Noted before the read, because the file brings a key of its own which a refused read
        // must not leave behind.
        const std::vector<unsigned char> vchOwnKey = CAddrmanInspector(am).Key();
        std::string strLog;
        EXPECT_FALSE(ReadInto(am, strLog));
        EXPECT_NE(strLog.find("ERROR: " + c.vTexts[0] + "\n"), std::string::npos) << strLog;
        for (const std::string& strText : c.vTexts)
            EXPECT_NE(strLog.find(strText), std::string::npos) << strLog;

        // Empty, with its own key, and working.
        EXPECT_EQ(am.Size(), 0u);
        EXPECT_EQ(CAddrmanInspector(am).Key(), vchOwnKey);
        ExpectConsistent(am);
        // A pick from an empty manager returns at once, and the default time marks the address as
        // none.
        EXPECT_EQ(am.PickAddress(50).nTime, PEER_ADDRESS_DEFAULT_TIME);
        ASSERT_TRUE(am.AddOne(Record(Ipv4(9, 9, 9, 9), NOW), source));
        EXPECT_EQ(static_cast<const CService&>(am.PickAddress(50)), Ipv4(9, 9, 9, 9));
        // The refused file must not stand in the way of the next save, which replaces it.
        ASSERT_TRUE(CAddrman::Write(CPeersFile(), am));
        CAddrman again;
        ASSERT_TRUE(ReadInto(again, strLog)) << strLog;
        EXPECT_EQ(again.Size(), 1u);
    }
}

// Calls ReadFrom on a bare stream, without the file's magic and checksum, on a manager that
// already holds entries: they are gone after the failure, but the manager's own key stays.
TEST_F(PeersFileTest, AFailedReadFromEmptiesAFilledManager) {
    Populate(*addrman);
    const std::vector<unsigned char> vchOwnKey = Inspect().Key();
    CBody body;
    body.vNew = {FileEntry(Ipv4(1, 2, 3, 4), source)};
    body.vLists[0] = {0};
    std::string strBody = body.Bytes();
    // One entry and 256 lengths need 62 + 1024 = 1086 bytes and 1089 are left, so the check of the
    // counts passes. The data runs out only in the length of the last list, when the entry and the
    // other lists have been read.
    strBody.resize(strBody.size() - 1);
    CDataStream s(strBody, STREAM_DISK, PEERS_FILE_VERSION);
    EXPECT_THROW(addrman->ReadFrom(s), std::ios_base::failure);
    EXPECT_EQ(addrman->Size(), 0u);
    EXPECT_EQ(Inspect().Key(), vchOwnKey);
    EXPECT_EQ(Inspect().NewCount(), 0);
    ExpectConsistent(*addrman);
}

TEST_F(PeersFileTest, BucketListsAreTakenAsFarAsTheyHoldTogether) {
    CBody body;
    const CService a = Ipv4(1, 2, 3, 4), b = Ipv4(5, 6, 7, 8), c = Ipv4(9, 10, 11, 12), d = Ipv4(13, 14, 15, 16);
    // The lists below name these by position: a is 0, b is 1, c is 2 and d is 3.
    body.vNew = {FileEntry(a, source), FileEntry(b, source), FileEntry(c, source), FileEntry(d, source)};
    body.vLists[7] = {0};
    body.vLists[9] = {2, 2};      // twice in one list: one reference
    body.vLists[11] = {5, -1, 4}; // no such entries
    for (int n = 20; n < 26; n++) // at most four references
        body.vLists[n] = {3};
    // Entry 1 (b) is in no list: it is dropped and the new count follows.
    WriteBytes(PeersPath(), FileOf(body.Bytes()));

    std::string strLog;
    ASSERT_TRUE(ReadInto(*addrman, strLog)) << strLog;
    EXPECT_NE(strLog.find("CAddrman::ReadFrom() : dropped 1 new entries in no bucket and 0 tried entries beyond a "
                          "full bucket\n"),
              std::string::npos)
        << strLog;
    EXPECT_EQ(addrman->Size(), 3u);
    EXPECT_EQ(Inspect().NewCount(), 3);
    EXPECT_FALSE(Inspect().Entry(b));
    EXPECT_EQ(Inspect().NewBucketsOf(a), std::vector<int>{7});
    EXPECT_EQ(Inspect().NewBucketsOf(c), std::vector<int>{9});
    // Six lists name d, from 20 to 25; the first four are taken in file order and the last two
    // passed over.
    EXPECT_EQ(Inspect().NewBucketsOf(d), (std::vector<int>{20, 21, 22, 23}));
    EXPECT_EQ(Inspect().Entry(d)->nRefCount, 4);
    // A read that succeeds takes over the file's key, even though an entry and several references
    // were dropped.
    EXPECT_EQ(Inspect().Key(), body.vchKey);
    ExpectConsistent(*addrman);
    // The entry left out must not turn up in picks either; with three addresses to choose from,
    // one pick would show little.
    for (int n = 0; n < 100; n++) {
        const CService picked = addrman->PickAddress(50);
        EXPECT_TRUE(picked == a || picked == c || picked == d);
    }
}

TEST_F(PeersFileTest, NewEntriesThatNoListNamesDoNotSendPicksIntoEmptyBuckets) {
    // Counted as new but in no bucket, these would have the search look through empty new buckets for ever.
    CBody body;
    // No list is filled in, so none of these three has a bucket.
    for (int i = 0; i < 3; i++)
        body.vNew.push_back(FileEntry(SpreadAddress(i), source));
    const CService tried = Ipv4(1, 2, 3, 4);
    body.vTried = {FileEntry(tried, source)};
    WriteBytes(PeersPath(), FileOf(body.Bytes()));

    std::string strLog;
    ASSERT_TRUE(ReadInto(*addrman, strLog)) << strLog;
    EXPECT_NE(strLog.find("dropped 3 new entries in no bucket"), std::string::npos) << strLog;
    EXPECT_EQ(Inspect().NewCount(), 0);
    EXPECT_EQ(addrman->Size(), 1u);
    // With the new entries dropped and their count at 0, each pick has to end at the one tried
    // address.
    for (int n = 0; n < 50; n++)
        EXPECT_EQ(static_cast<const CService&>(addrman->PickAddress(90)), tried);
    ExpectConsistent(*addrman);
}

TEST_F(PeersFileTest, AnotherBucketCountPutsNewEntriesInTheBucketOfTheirSource) {
    // Each of these differs from the 256 buckets in use, so the stored lists cannot be applied;
    // with 0 there are no lists at all.
    for (int32_t nBuckets : {0, 128, 1024}) {
        SCOPED_TRACE(nBuckets);
        CBody body;
        for (int i = 0; i < 40; i++)
            body.vNew.push_back(FileEntry(SpreadAddress(i), Ipv4(60, i % 3, 0, 1)));
        // If these lists were used, entries 0, 1 and 2 would have several references and the other
        // 37 would be dropped.
        body.vLists.assign(nBuckets, std::vector<int32_t>{0, 1, 2}); // read and ignored
        WriteBytes(PeersPath(), FileOf(body.Bytes()));

        CAddrman am;
        std::string strLog;
        ASSERT_TRUE(ReadInto(am, strLog)) << strLog;
        EXPECT_EQ(am.Size(), 40u);
        CAddrmanInspector inspect(am);
        // Each entry must be in exactly one bucket, the one worked out from the file's key and the
        // entry's source.
        for (const CAddrmanEntry& e : body.vNew)
            EXPECT_EQ(inspect.NewBucketsOf(e), std::vector<int>{e.NewBucket(body.vchKey, e.addrSource)});
        ExpectConsistent(am);
    }
}

TEST_F(PeersFileTest, TriedEntriesBeyondAFullBucketAreLost) {
    CBody body;
    const int nTried = FileEntry(SpreadAddress(0), source).TriedBucket(body.vchKey);
    // Looks for 66 addresses that share the tried bucket of the first, two more than a bucket
    // holds. The bound on i ends the search if too few exist, and the assertion after it reports
    // that.
    for (int i = 0; body.vTried.size() < 66 && i < 20480; i++)
        if (FileEntry(SpreadAddress(i), source).TriedBucket(body.vchKey) == nTried)
            body.vTried.push_back(FileEntry(SpreadAddress(i), source));
    ASSERT_EQ(body.vTried.size(), 66u);
    body.vNew = {FileEntry(Ipv4(1, 2, 3, 4), source)};
    body.vLists[0] = {0};
    WriteBytes(PeersPath(), FileOf(body.Bytes()));

    std::string strLog;
    ASSERT_TRUE(ReadInto(*addrman, strLog)) << strLog;
    EXPECT_NE(strLog.find("and 2 tried entries beyond a full bucket"), std::string::npos) << strLog;
    EXPECT_EQ(Inspect().TriedCount(), 64);
    // The 64 tried entries that found room and the one new entry.
    EXPECT_EQ(addrman->Size(), 65u);
    EXPECT_EQ(Inspect().TriedSlots(nTried).size(), 64u);
    // Places go in file order: number 63 gets the last one, 64 and 65 find the bucket full.
    EXPECT_TRUE(Inspect().Entry(body.vTried[63]));
    EXPECT_FALSE(Inspect().Entry(body.vTried[64]));
    EXPECT_FALSE(Inspect().Entry(body.vTried[65]));
    ExpectConsistent(*addrman);
}

// The entry has a time of 0, the largest attempt count and the earliest last success its type can
// hold; taking INT64_MIN from the current time would not fit in 64 bits. As the only address there
// is, it must still be picked every time.
TEST_F(PeersFileTest, HostileEntryFieldsCannotStallPicks) {
    CBody body;
    CAddrmanEntry entry = FileEntry(Ipv4(1, 2, 3, 4), source, 0);
    entry.nAttempts = INT32_MAX;
    entry.nLastSuccess = INT64_MIN;
    body.vNew = {entry};
    body.vLists[0] = {0};
    WriteBytes(PeersPath(), FileOf(body.Bytes()));
    std::string strLog;
    ASSERT_TRUE(ReadInto(*addrman, strLog)) << strLog;
    for (int n = 0; n < 20; n++)
        EXPECT_EQ(static_cast<const CService&>(addrman->PickAddress(50)), Ipv4(1, 2, 3, 4));
}

TEST_F(PeersFileTest, FailedWritesKeepThePreviousFile) {
    ASSERT_TRUE(addrman->AddOne(Record(Ipv4(1, 2, 3, 4), NOW), source));
    ASSERT_TRUE(CAddrman::Write(CPeersFile(), *addrman));
    const std::string strGood = ReadBytes(PeersPath());
    // Small enough for the C library's buffer: the failure shows only when the buffer is flushed.
    ASSERT_TRUE(addrman->AddOne(Record(Ipv4(5, 6, 7, 8), NOW), source));

    // No directory to open the temporary file in.
    CPeersFile missingDir;
    // Changes the path of this one object; the default one still points to the good file.
    missingDir.pathPeersFile = (dataDir.Path() / "missing" / PEERS_FILE_NAME).string();
    std::string strLog = LoggedText([&] { EXPECT_FALSE(CAddrman::Write(missingDir, *addrman)); });
    EXPECT_NE(strLog.find("ERROR: CAddrman::Write() : open failed\n"), std::string::npos) << strLog;

    // The disk fills up: the bytes stop short of the file, which must not replace the good one.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Starts from the saved limits, so only the soft one changes. The hard limit stays, and the
    // soft one can be raised again afterwards without special rights.
    struct rlimit small = saved;
    // Less than half of the 1106 bytes that even an empty manager takes, so the file cannot be
    // completed.
    small.rlim_cur = 512;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the code under test can see.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool fWritten = true;
    strLog = LoggedText([&] { fWritten = CAddrman::Write(CPeersFile(), *addrman); });
    // The limit holds for the whole process, so it is lifted before the checks, which may write
    // output of their own.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(fWritten);
    EXPECT_NE(strLog.find("ERROR: CAddrman::Write() : I/O error\n"), std::string::npos) << strLog;
    EXPECT_EQ(ReadBytes(PeersPath()), strGood);

    // Something that cannot be replaced stands at the file's place; the temporary file stays behind.
    std::filesystem::remove(PeersPath());
    // A directory stands where the file should be, and it is not empty: renaming a file over it
    // fails.
    std::filesystem::create_directories(PeersPath() / "in-the-way");
    // Clears what the failed save above may have left, so that the single temporary file counted
    // below comes from this save.
    for (const std::string& strTemp : TempFiles())
        std::filesystem::remove(dataDir.Path() / strTemp);
    strLog = LoggedText([&] { EXPECT_FALSE(CAddrman::Write(CPeersFile(), *addrman)); });
    EXPECT_NE(strLog.find("ERROR: CAddrman::Write() : Rename-into-place failed\n"), std::string::npos) << strLog;
    ASSERT_EQ(TempFiles().size(), 1u);
    // The name is peers.dat, a dot and four more characters; which ones is left open, so only the
    // length is compared.
    EXPECT_EQ(TempFiles()[0].size(), std::string("peers.dat.0000").size());
}

} // namespace

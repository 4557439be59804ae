/*
 * Exercises the on-disk message store and its in-memory bucket index, then the housekeeping, the
 * formatting helpers and the worker threads. Messages go in through Store, which appends a record
 * to the bucket's file and indexes it in secMsgBuckets; the tests compare that map, read under
 * cs_smsg, with the files. Rebuild tests clear the map first, so whatever is in it afterwards came
 * from disk. Files that the store would not write itself are planted with AppendBytes.
 */
#include "smsgbucketfixture.h"

#include "smsg/smsgbuckets.h"
#include "smsg/smsgthreads.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <xxhash.h>

namespace fs = boost::filesystem;

namespace {

// Creates the file if it is missing and otherwise adds at its end. The stream closes on return, so
// the code under test sees the complete bytes.
void AppendBytes(const fs::path& path, const std::vector<unsigned char>& vch) {
    std::ofstream out(path.string(), std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(vch.data()), static_cast<std::streamsize>(vch.size()));
}

// Gives the header without any payload, for a record whose stated length is not backed by data.
std::vector<unsigned char> HeaderBytes(const SecMsgHeader& msg) {
    std::vector<unsigned char> v(SMSG_HDR_LEN);
    msg.WriteHeader(v.data());
    return v;
}

} // namespace

TEST_F(SecMsgBucketTest, TimeWindowBoundsAreInclusive) {
    // Each limit is tried at its last accepted second and one second beyond. Both ways of storing
    // must agree: 0 for accepted, 1 for refused.
    const struct {
        int64_t nOffset;
        int nResult;
    } cases[] = {{SMSG_TIME_LEEWAY, 0}, {SMSG_TIME_LEEWAY + 1, 1}, {-SMSG_RETENTION, 0}, {-SMSG_RETENTION - 1, 1}};
    for (const auto& c : cases) {
        const SecMsgHeader msg = RawMessage(SMSG_TEST_TIME + c.nOffset);
        EXPECT_EQ(Store(msg), c.nResult) << c.nOffset;
        EXPECT_EQ(SecureMsgStoreUnscanned(msg, msg.vchPayload.data(), msg.nPayload), c.nResult) << c.nOffset;
    }
}

TEST_F(SecMsgBucketTest, StoredMessagesAreFiledHashedRetrievedAndRefusedTwice) {
    const SecMsgHeader first = RawMessage(SMSG_TEST_TIME - 5);
    const SecMsgHeader second = RawMessage(SMSG_TEST_TIME - 4, 3); // payload shorter than a sample
    ASSERT_EQ(Store(first), 0);
    ASSERT_EQ(Store(second), 0);
    const int64_t nBucket = SecMsgBucketTime(SMSG_TEST_TIME - 5);
    EXPECT_EQ(nBucket % SMSG_BUCKET_LEN, 0);
    const fs::path path = SecMsgBucketFilePath(nBucket);
    EXPECT_EQ(path.filename().string(), std::to_string(nBucket) + "_01.dat");
    const uintmax_t nSize = FileSize(path);
    // Records lie back to back with no framing: two headers of 104 bytes plus payloads of 64 and 3
    // make 275.
    EXPECT_EQ(nSize, 2 * SMSG_HDR_LEN + 64 + 3);

    // The duplicate is refused and the file is not touched.
    EXPECT_EQ(Store(first), 1);
    EXPECT_EQ(FileSize(path), nSize);

    LOCK(cs_smsg);
    const SecMsgBucket& bucket = secMsgBuckets[nBucket];
    ASSERT_EQ(bucket.entries.size(), 2u);
    // The change time is the clock at storing, not the timestamp of either message.
    EXPECT_EQ(bucket.changeTime, SMSG_TEST_TIME);
    // The bucket hash is XXH32 with seed 1 over one 8-byte sample per entry, in entry order. A
    // sample is the start of the payload, so two entries give 16 bytes.
    std::vector<unsigned char> vchSamples(first.vchPayload.begin(), first.vchPayload.begin() + 8);
    vchSamples.resize(16, 0); // the short payload's sample is all zeros
    EXPECT_EQ(bucket.hash, XXH32(vchSamples.data(), vchSamples.size(), 1));
    const SecMsgBucketEntry& entry = *bucket.entries.rbegin();
    // An entry's offset is where its record starts in the file, so the second follows the first at
    // 104 + 64 = 168.
    EXPECT_EQ(entry.offset, static_cast<int64_t>(SMSG_HDR_LEN + 64));
    std::vector<unsigned char> vchData;
    ASSERT_EQ(SecureMsgRetrieve(*bucket.entries.begin(), vchData), 0);
    EXPECT_EQ(vchData, first.ToBytes());
    ASSERT_EQ(SecureMsgRetrieve(entry, vchData), 0);
    EXPECT_EQ(vchData, second.ToBytes());
    SecMsgBucketEntry wrong = entry;
    // An offset beyond the end of the file must give an error and not an empty message.
    wrong.offset = static_cast<int64_t>(nSize) + 10;
    EXPECT_EQ(SecureMsgRetrieve(wrong, vchData), 1);
}

TEST_F(SecMsgBucketTest, RebuildGivesTheSameBucketsAndDropsExpiredFiles) {
    // Six messages, 700 seconds apart; the third, at 1400 seconds back, has a payload of 5 bytes,
    // less than a sample.
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(Store(RawMessage(SMSG_TEST_TIME - 700 * i, i == 2 ? 5 : 100)), 0);
    const auto before = BucketSummary();
    // The short-payload message is passed over by the rebuild, so its bucket loses that entry.
    const fs::path pathExpired = SecMsgBucketFilePath(SecMsgBucketTime(SMSG_TEST_TIME - SMSG_RETENTION - 600));
    // Planted directly, because a message this old would be refused by the store.
    AppendBytes(pathExpired, RawMessage(0).ToBytes());
    AppendBytes(SecMsgStoreDirectory() / "notes.txt", {1, 2, 3});
    AppendBytes(SecMsgStoreDirectory() / "junk_01.dat", {1, 2, 3});
    const SecMsgHeader locked = RawMessage(SMSG_TEST_TIME);
    // Unscanned messages go to a separate locked file, which the rebuild must leave in place.
    ASSERT_EQ(SecureMsgStoreUnscanned(locked, locked.vchPayload.data(), locked.nPayload), 0);

    {
        LOCK(cs_smsg);
        secMsgBuckets.clear();
    }
    SetMockTime(SMSG_TEST_TIME + 30);
    EXPECT_EQ(SecureMsgBuildBucketSet(), 0);
    auto after = BucketSummary();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(std::get<0>(after[i]), std::get<0>(before[i]));
        const bool fShort = std::get<0>(before[i]) == SecMsgBucketTime(SMSG_TEST_TIME - 1400);
        EXPECT_EQ(std::get<1>(after[i]), std::get<1>(before[i]) - (fShort ? 1 : 0));
        // The hash covers the samples of the entries, so it is compared only where no entry was
        // dropped.
        if (!fShort) {
            EXPECT_EQ(std::get<2>(after[i]), std::get<2>(before[i]));
        }
    }
    EXPECT_FALSE(Exists(pathExpired));
    EXPECT_TRUE(Exists(SecMsgLockedFilePath(SecMsgBucketTime(SMSG_TEST_TIME))));
    EXPECT_TRUE(Exists(SecMsgStoreDirectory() / "notes.txt"));
}

TEST_F(SecMsgBucketTest, AFailedAppendLeavesNoPartialRecordAndTheRebuildStopsAtBrokenOnes) {
    const SecMsgHeader first = RawMessage(SMSG_TEST_TIME - 10);
    ASSERT_EQ(Store(first), 0);
    const fs::path path = SecMsgBucketFilePath(SecMsgBucketTime(SMSG_TEST_TIME - 10));
    const uintmax_t nSize = FileSize(path);

    // While the hook returns true the append fails. The file must keep its old length, or the next
    // record would sit behind a fragment and be lost to the rebuild.
    SetSecMsgBucketWriteFault([] { return true; });
    EXPECT_EQ(Store(RawMessage(SMSG_TEST_TIME - 9)), 1);
    EXPECT_EQ(FileSize(path), nSize);
    SetSecMsgBucketWriteFault(nullptr);
    const SecMsgHeader third = RawMessage(SMSG_TEST_TIME - 8);
    ASSERT_EQ(Store(third), 0);
    const auto before = BucketSummary();

    // Records after a broken header (wrong version, oversized payload, cut short) are not indexed.
    const struct {
        const char* pszName;
        std::vector<unsigned char> vchTail;
        bool fMoreAfter; // a whole record follows the broken one and is not read either
    } tails[] = {
        {"version 2",
         [&] {
             SecMsgHeader m = RawMessage(SMSG_TEST_TIME - 7);
             m.version[0] = 2;
             return m.ToBytes();
         }(),
         true},
        {"payload above the limit",
         [&] {
             SecMsgHeader m = RawMessage(SMSG_TEST_TIME - 7);
             m.nPayload = 4219;
             // The header announces 4219 payload bytes but none follow; the next record starts
             // right behind it.
             return HeaderBytes(m);
         }(),
         true},
        {"cut short",
         [&] {
             std::vector<unsigned char> v = RawMessage(SMSG_TEST_TIME - 7).ToBytes();
             v.resize(v.size() - 1);
             return v;
         }(),
         false},
    };
    for (const auto& tail : tails) {
        std::vector<unsigned char> vchFile;
        {
            std::ifstream in(path.string(), std::ios::binary);
            vchFile.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Cuts the file back to the two good records, 168 + 168 bytes, which removes the tail left
        // by the previous round.
        vchFile.resize(nSize + SMSG_HDR_LEN + 64);
        std::vector<unsigned char> vchAll = vchFile;
        vchAll.insert(vchAll.end(), tail.vchTail.begin(), tail.vchTail.end());
        const std::vector<unsigned char> vchValid =
            tail.fMoreAfter ? RawMessage(SMSG_TEST_TIME - 6).ToBytes() : std::vector<unsigned char>();
        // A whole record behind the broken one shows that the rebuild stops there and does not
        // search for the next header.
        vchAll.insert(vchAll.end(), vchValid.begin(), vchValid.end());
        // AppendBytes never truncates, so the old file has to go first.
        fs::remove(path);
        AppendBytes(path, vchAll);
        {
            LOCK(cs_smsg);
            secMsgBuckets.clear();
        }
        SecureMsgBuildBucketSet();
        EXPECT_EQ(BucketSummary(), before) << tail.pszName;
    }
}

TEST_F(SecMsgBucketTest, HousekeepingExpiresBucketsAndTimesLocksOut) {
    // Ten seconds inside the retention limit: accepted now, but out of the window once the clock
    // moves on by 20.
    const SecMsgHeader old = RawMessage(SMSG_TEST_TIME - SMSG_RETENTION + 10);
    const SecMsgHeader live = RawMessage(SMSG_TEST_TIME);
    ASSERT_EQ(Store(old), 0);
    ASSERT_EQ(Store(live), 0);
    ASSERT_EQ(SecureMsgStoreUnscanned(old, old.vchPayload.data(), old.nPayload), 0);
    const int64_t nOld = SecMsgBucketTime(old.timestamp);
    const int64_t nLive = SecMsgBucketTime(live.timestamp);

    std::unique_ptr<CNetNode> peer = MakeTestPeer();
    peer->smsgData.nPeerId = 77;
    // Declared after the peer, so it is destroyed first and vNodes never holds a pointer to a
    // freed node.
    const CListedPeer listed(peer.get());
    {
        LOCK(cs_smsg);
        // Each housekeeping pass lowers the count by one: two passes take it from 3 to 1, and the
        // third releases the lock and penalises the peer.
        secMsgBuckets[nLive].lockCount = 3;
        secMsgBuckets[nLive].lockPeerId = 77;
    }
    SetMockTime(SMSG_TEST_TIME + 20);
    SecureMsgHousekeepingPass();
    SecureMsgHousekeepingPass();
    {
        LOCK(cs_smsg);
        // Looked up with count, since operator[] would create the bucket it is asking about.
        EXPECT_EQ(secMsgBuckets.count(nOld), 0u);
        EXPECT_EQ(secMsgBuckets[nLive].lockCount, 1u);
    }
    EXPECT_FALSE(Exists(SecMsgBucketFilePath(nOld)));
    EXPECT_FALSE(Exists(SecMsgLockedFilePath(nOld)));
    EXPECT_TRUE(TakeSent(*peer).empty());

    SetMockTime(SMSG_TEST_TIME + 60);
    SecureMsgHousekeepingPass();
    {
        LOCK(cs_smsg);
        EXPECT_EQ(secMsgBuckets[nLive].lockCount, 0u);
        EXPECT_EQ(secMsgBuckets[nLive].lockPeerId, 0u);
    }
    // The peer is ignored for 90 seconds from the pass that released the lock, and is told the end
    // time as 8 little-endian bytes.
    EXPECT_EQ(peer->smsgData.nIgnoreUntil, SMSG_TEST_TIME + 60 + 90);
    const std::vector<CSentMessage> vSent = TakeSent(*peer);
    ASSERT_EQ(Commands(vSent), "smsgIgnore");
    const std::vector<unsigned char> vch = vSent[0].Vector();
    ASSERT_EQ(vch.size(), 8u);
    EXPECT_EQ(static_cast<int64_t>(GetLE(vch.data(), 8)), SMSG_TEST_TIME + 150);
}

TEST(SecMsgFormat, ByteSizesAndLocalTimes) {
    // Units step by 1024 and TB is the last, so the largest value, about 2^64, becomes 2^64 / 2^40
    // = 16777216 TB.
    const struct {
        uint64_t n;
        const char* psz;
    } cases[] = {{0, "0 bytes"},          {1023, "1023 bytes"},          {1024, "1.00 KB"},
                 {1536, "1.50 KB"},       {1ULL << 20, "1.00 MB"},       {(1ULL << 30) * 3, "3.00 GB"},
                 {1ULL << 40, "1.00 TB"}, {UINT64_MAX, "16777216.00 TB"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.n), c.psz) << c.n;

    char buf[64];
    const std::string str = FormatTimeLocal(SMSG_TEST_TIME, buf, sizeof(buf));
    EXPECT_EQ(str, buf);
    ASSERT_EQ(str.size(), 25u); // "YYYY-MM-DD HH:MM:SS +hhmm"
    // Only the year is compared, because the rest depends on the machine's time zone. A buffer too
    // small for the text gives an empty string.
    EXPECT_EQ(str.substr(0, 4), "2023");
    EXPECT_EQ(FormatTimeLocal(SMSG_TEST_TIME, buf, 5), "");
}

TEST(SecMsgFileTime, TheDecimalBeforeTheFirstUnderscore) {
    int64_t n = -1;
    EXPECT_TRUE(SecMsgFileTime("1700000400_01.dat", n));
    EXPECT_EQ(n, 1700000400);
    // Refused are an empty or non-decimal prefix, a name without an underscore, and 20 nines,
    // which exceed a signed 64-bit integer.
    for (const char* psz : {"junk_01.dat", "_01.dat", "170000a_01.dat", "1700000400.dat", "99999999999999999999_x"})
        EXPECT_FALSE(SecMsgFileTime(psz, n)) << psz;
}

TEST_F(SecMsgBucketTest, ThreadsEndSoonAfterDisablingAndAnUnopenableDatabaseIsNotRetriedAtOnce) {
    // A file where the database directory belongs: every open fails.
    AppendBytes(GetDataDirectory(true) / SMSG_DB_DIRECTORY_NAME, {1});
    // Read before the threads start, so the first pass cannot be missed.
    const uint64_t nPasses = SecMsgPowPasses();
    std::thread pow(ThreadSecureMsgPow, nullptr);
    std::thread housekeeping(ThreadSecureMsg, nullptr);
    const bool fFirstPass = WaitForSecMsgPowPass(nPasses, 10000);
    // The next pass waits a second; a busy retry would make thousands within this time.
    const bool fSecondPassAtOnce = WaitForSecMsgPowPass(nPasses + 1, 200);
    secMsgEnabled = false;
    const bool fEnded = WaitForSecMsgThreadsEnded(5000);
    // Results are kept in variables and checked after both joins, since destroying a thread that
    // is still joinable ends the process.
    pow.join();
    housekeeping.join();
    secMsgEnabled = true;
    EXPECT_TRUE(fFirstPass);
    EXPECT_FALSE(fSecondPassAtOnce);
    EXPECT_TRUE(fEnded);
    EXPECT_EQ(SecMsgRunningThreads(), 0);
}

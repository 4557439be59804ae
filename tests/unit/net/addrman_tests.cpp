/*
 * Tests the address manager and its entries against results worked out separately: bucket numbers
 * from a hash formula, eviction victims from scripted random words, and pick shares from
 * probability. Most tests act on the fixture's manager with times relative to NOW and look inside
 * through an inspector. Tests that need an empty manager per case build their own, and must then
 * use that manager's key. Words put into draws.vWords are used up by the next random draws, so
 * they are queued right before the call they are meant for.
 */
#include "net/addrman.h"

#include "addrmanfixture.h"
#include "crypto/hash.h"
#include "testutil/seededdraws.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The bucket formulas written out byte by byte, independently of the code under test.
std::vector<unsigned char> WithLength(const std::vector<unsigned char>& vch) {
    // The braces make a vector of one element that holds the size; parentheses would make that
    // many zero bytes instead. The size is cut to one byte, so a part has to stay below 256 bytes.
    // The bytes {50, 60} become {2, 50, 60}, which keeps neighbouring parts from running into each
    // other in the hash input.
    std::vector<unsigned char> v{static_cast<unsigned char>(vch.size())};
    v.insert(v.end(), vch.begin(), vch.end());
    return v;
}
// Writes the low byte first whatever the byte order of the host: 3 becomes 03 followed by seven
// zero bytes. No length goes in front, unlike the other parts of the hash input.
std::vector<unsigned char> Le64(uint64_t n) {
    std::vector<unsigned char> v;
    for (int i = 0; i < 8; i++)
        v.push_back(static_cast<unsigned char>(n >> (8 * i)));
    return v;
}
// Joins the parts in the given order, hashes them once as a whole and reads the first eight bytes
// of the hash as a little-endian number. The order of the parts matters, since another order gives
// another bucket.
uint64_t LeadingWordOfHash(const std::vector<std::vector<unsigned char>>& vParts) {
    std::vector<unsigned char> vch;
    for (const auto& part : vParts)
        vch.insert(vch.end(), part.begin(), part.end());
    const uint256 hash = DoubleSha256(vch);
    uint64_t n = 0;
    // Starting at byte 7 leaves byte 0 in the lowest bits at the end. The shift binds tighter than
    // the or, so each round moves the earlier bytes up and fills in the next one.
    for (int i = 7; i >= 0; i--)
        n = n << 8 | hash.begin()[i];
    return n;
}
// The full address only picks one of 4 slots; the second hash sees just its group and that slot.
// All addresses of one group therefore share at most 4 of the 64 tried buckets.
int ExpectedTriedBucket(const std::vector<unsigned char>& vchKey, const CService& addr) {
    const uint64_t nSlot = LeadingWordOfHash({WithLength(vchKey), WithLength(addr.KeyBytes())}) % 4;
    return static_cast<int>(LeadingWordOfHash({WithLength(vchKey), WithLength(addr.GroupKey()), Le64(nSlot)}) % 64);
}
// Both groups together pick one of 32 slots, but the second hash takes only the source group and
// the slot. Whatever addresses a source group announces, they end up in at most 32 of the 256 new
// buckets.
int ExpectedNewBucket(const std::vector<unsigned char>& vchKey, const CNetAddr& addr, const CNetAddr& src) {
    const uint64_t nSlot =
        LeadingWordOfHash({WithLength(vchKey), WithLength(addr.GroupKey()), WithLength(src.GroupKey())}) % 32;
    return static_cast<int>(LeadingWordOfHash({WithLength(vchKey), WithLength(src.GroupKey()), Le64(nSlot)}) % 256);
}

// A name that does not parse marks the test as failed, but the address is still returned.
// ASSERT_TRUE cannot be used here, since it needs a function that returns void.
CNetAddr TorAddress(const char* pszName) {
    CNetAddr addr;
    EXPECT_TRUE(addr.SetOverlayName(pszName));
    return addr;
}

// Within 5 standard deviations of the binomial expectation (and one count for rounding).
void ExpectBinomial(int nHits, int nTrials, double dP, const std::string& strWhat) {
    // For 20000 trials at 0.5 the deviation is about 70.7, so counts within roughly 355 of 10000
    // pass. At a chance of 0 or 1 the deviation is zero and only the one extra count remains.
    const double dSigma = std::sqrt(nTrials * dP * (1 - dP));
    EXPECT_NEAR(nHits, nTrials * dP, 5 * dSigma + 1) << strWhat << ": " << nHits << " of " << nTrials;
}

// Checks the placement twice: first the bucket functions of a lone entry under the fixture's key,
// then where a real manager puts the same address when it is added and when it succeeds.
TEST_F(AddrmanTest, BucketPlacementFollowsTheKeyedHashes) {
    // The key is the first draw of the runtime's source.
    const std::vector<unsigned char> vchKey = SeededKey();
    ASSERT_EQ(Inspect().Key(), vchKey);

    CNetAddr onion = TorAddress("aebagbafaydqqcik.onion");
    const struct {
        CService addr;
        CNetAddr src;
    } cases[] = {
        {Ipv4(1, 2, 3, 4), Ipv4(60, 1, 2, 3)},
        {Ipv4(1, 2, 3, 4, 8333), Ipv4(61, 9, 9, 9)},
        {Ipv4(98, 76, 54, 32), Ipv4(1, 2, 3, 4)},
        {CService("[2a01:4f8:100::1]:9135"), Ipv4(60, 1, 2, 3)},
        {CService(onion, 9135), CService("[2a01:4f8:100::7]:1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr.FormatIpPort());
        const CAddrmanEntry entry(Record(c.addr, NOW), c.src);
        const int nTried = ExpectedTriedBucket(vchKey, c.addr);
        const int nNew = ExpectedNewBucket(vchKey, c.addr, c.src);
        EXPECT_EQ(entry.TriedBucket(vchKey), nTried);
        EXPECT_EQ(entry.NewBucket(vchKey, c.src), nNew);

        // The manager places the entry there, and moves it to that tried bucket on success.
        CAddrman am;
        // This manager has its own key, so the expected buckets below are computed from that one
        // and not from vchKey.
        const std::vector<unsigned char> vchOwnKey = CAddrmanInspector(am).Key();
        ASSERT_TRUE(am.AddOne(Record(c.addr, NOW), c.src));
        EXPECT_EQ(CAddrmanInspector(am).NewBucketsOf(c.addr),
                  std::vector<int>{ExpectedNewBucket(vchOwnKey, c.addr, c.src)});
        am.RecordSuccess(c.addr, NOW);
        EXPECT_EQ(CAddrmanInspector(am).TriedBucketOf(c.addr), ExpectedTriedBucket(vchOwnKey, c.addr));
        // An entry sits in one table at a time: reaching a tried bucket has to clear its new
        // buckets.
        EXPECT_TRUE(CAddrmanInspector(am).NewBucketsOf(c.addr).empty());
    }
}

// The upper limits follow from the slot counts in the bucket formulas and hold for any key. The
// lower limits are statistical: 32 slots spread over 256 buckets give about 30 distinct ones,
// because some slots land in the same bucket.
TEST_F(AddrmanTest, GroupsReachOnlyAFewBuckets) {
    const std::vector<unsigned char> vchKey = Inspect().Key();
    std::set<int> setTried, setNewOneSource, setNewManySources;
    for (int i = 0; i < 2000; i++) {
        // One /16 group: at most 4 tried buckets.
        setTried.insert(CAddrmanEntry(Record(Ipv4(50, 60, i >> 8, i & 0xff), NOW), source).TriedBucket(vchKey));
        // One source group: at most 32 new buckets, however many groups it announces.
        const CAddrmanEntry spread(Record(SpreadAddress(i), NOW), source);
        // The source is an argument of NewBucket, so one entry serves both counts: the source
        // group stays fixed here and changes with i in the next line.
        setNewOneSource.insert(spread.NewBucket(vchKey, source));
        setNewManySources.insert(spread.NewBucket(vchKey, SpreadAddress(i + 3000)));
    }
    EXPECT_LE(setTried.size(), 4u);
    EXPECT_GT(setTried.size(), 1u);
    EXPECT_LE(setNewOneSource.size(), 32u);
    EXPECT_GT(setNewOneSource.size(), 20u);
    EXPECT_GT(setNewManySources.size(), 200u);
}

TEST_F(AddrmanTest, IgnoresAddressesThatAreNotGloballyRoutable) {
    for (const char* psz : {"192.168.1.1", "127.0.0.1", "10.1.2.3", "169.254.1.1", "0.0.0.0", "[::1]", "[fe80::1]"}) {
        EXPECT_FALSE(addrman->AddOne(Record(CService(psz, 9135), NOW), source)) << psz;
    }
    // AddOne also returns false for an address it already knows, so the size is what proves that
    // nothing was stored.
    EXPECT_EQ(addrman->Size(), 0u);
}

// The penalty is subtracted from the record's time, and the result stops at 0 instead of wrapping
// around the unsigned range: 5000 less 7200 gives 0. A record without a time is still accepted and
// keeps 0.
TEST_F(AddrmanTest, NewEntriesTakeTheRecordTimeLessThePenalty) {
    const struct {
        uint32_t nRecordTime;
        int64_t nPenalty;
        uint32_t nExpected;
    } cases[] = {
        {NOW - 100, 0, NOW - 100},
        {NOW - 100, 7200, NOW - 7300},
        {5000, 7200, 0},
        {0, 0, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case takes a new address, because a second record for a known one would go through
        // the refresh rules instead.
        const CService addr = SpreadAddress(i++);
        EXPECT_TRUE(addrman->AddOne(Record(addr, c.nRecordTime), source, c.nPenalty));
        // The entry is an optional, so its presence has to be established before the next lines
        // dereference it.
        ASSERT_TRUE(Inspect().Entry(addr));
        EXPECT_EQ(Inspect().Entry(addr)->nTime, c.nExpected) << c.nRecordTime << " - " << c.nPenalty;
        EXPECT_EQ(Inspect().Entry(addr)->addrSource, source);
    }
    EXPECT_EQ(addrman->Size(), 4u);
    EXPECT_EQ(Inspect().NewCount(), 4);
}

// A newer time is taken only when it is ahead of the stored one by the interval plus the penalty.
// With the hourly interval and a penalty of 7200 that makes 10800 s: a gap of 10000 s changes
// nothing, while a gap of 20000 s stores NOW - 10000 - 7200, which is NOW - 17200. The daily
// interval turns down a gap of 80000 s and accepts one of 90000 s.
TEST_F(AddrmanTest, KnownAddressesRefreshTheirTimeAtMostHourlyOrDaily) {
    const struct {
        uint32_t nEntryTime;
        uint32_t nRecordTime;
        int64_t nPenalty;
        uint32_t nExpected;
    } cases[] = {
        {NOW - 10000, NOW - 7000, 0, NOW - 10000},     // online: within the hour
        {NOW - 10000, NOW - 6000, 0, NOW - 6000},      // online: an hour and more later
        {NOW - 200000, NOW - 120000, 0, NOW - 200000}, // offline: within the day
        {NOW - 200000, NOW - 110000, 0, NOW - 110000}, // offline: a day and more later
        {NOW - 20000, NOW - 10000, 7200, NOW - 20000}, // the penalty widens the interval
        {NOW - 30000, NOW - 10000, 7200, NOW - 17200}, // and is taken off the new time
        {0, NOW - 50, 0, NOW - 50},                    // an entry without a time takes any
        {NOW - 1000, 0, 0, NOW - 1000},                // a record without a time changes none
    };
    int i = 0;
    for (const auto& c : cases) {
        const CService addr = SpreadAddress(i++);
        ASSERT_TRUE(addrman->AddOne(Record(addr, c.nEntryTime), source));
        // Another port, and more services: the same entry, which keeps its port.
        CService otherPort(addr, 1234);
        // The result is false because no entry is created, even where the time is refreshed. The
        // service bits are merged into the stored ones regardless of what happens to the time.
        EXPECT_FALSE(addrman->AddOne(Record(otherPort, c.nRecordTime, 4), source, c.nPenalty));
        const std::optional<CAddrmanEntry> entry = Inspect().Entry(addr);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->nTime, c.nExpected) << c.nEntryTime << " <- " << c.nRecordTime;
        EXPECT_EQ(entry->nServices, NODE_NETWORK | 4);
        EXPECT_EQ(entry->Port(), 9135);
        // The same source leads to the same new bucket, so the repeated record cannot add a
        // reference.
        EXPECT_EQ(entry->nRefCount, 1);
    }
    EXPECT_EQ(addrman->Size(), std::size(cases));
}

// An address held in n new buckets gets another one with a chance of 1 in 2^n, up to the limit per
// address. The test announces 1500 addresses from 24 further source groups each and sorts the
// outcomes by the number of references held before.
TEST_F(AddrmanTest, EachFurtherReferenceIsHalfAsLikely) {
    const std::vector<unsigned char> vchKey = Inspect().Key();
    // Tries and successes of another reference, by the references held before.
    std::map<int, std::pair<int, int>> mapTally;
    for (int i = 0; i < 1500; i++) {
        const CService addr = SpreadAddress(i);
        ASSERT_TRUE(addrman->AddOne(Record(addr, NOW - 5000), source));
        for (int s = 1; s <= 24; s++) {
            // Each announcement is news (a later time) from a source group of its own.
            const CNetAddr src = Ipv4(61, s, 0, 1);
            const std::vector<int> vBefore = Inspect().NewBucketsOf(addr);
            // The target bucket is computed beforehand, because afterwards a refused reference
            // could not be told from a bucket that already held the address.
            const int nBucket = CAddrmanEntry(Record(addr, NOW), src).NewBucket(vchKey, src);
            const bool fKnownBucket = std::count(vBefore.begin(), vBefore.end(), nBucket) != 0;
            EXPECT_FALSE(addrman->AddOne(Record(addr, NOW - 5000 + s), src));
            const int nAfter = static_cast<int>(Inspect().NewBucketsOf(addr).size());
            const int nBefore = static_cast<int>(vBefore.size());
            ASSERT_LE(nAfter, ADDRMAN_NEW_BUCKETS_PER_ADDRESS);
            ASSERT_GE(nAfter, nBefore);
            EXPECT_EQ(Inspect().Entry(addr)->nRefCount, nAfter);
            // An announcement for a bucket that already holds the address cannot add a reference
            // whatever is drawn. Counting it as a try would push the measured chance below the
            // real one.
            if (fKnownBucket) {
                EXPECT_EQ(nAfter, nBefore);
            } else {
                mapTally[nBefore].first++;
                // Adds 1 when the reference was accepted and 0 when it was refused.
                mapTally[nBefore].second += nAfter - nBefore;
            }
        }
    }
    ExpectBinomial(mapTally[1].second, mapTally[1].first, 0.5, "second reference");
    ExpectBinomial(mapTally[2].second, mapTally[2].first, 0.25, "third reference");
    ExpectBinomial(mapTally[3].second, mapTally[3].first, 0.125, "fourth reference");
    // Makes sure that addresses with four references were announced again at all; otherwise the
    // zero in the next check would prove nothing.
    EXPECT_GT(mapTally[4].first, 0);
    EXPECT_EQ(mapTally[4].second, 0);
    ExpectConsistent(*addrman);
}

// The cases sit close to both sides of each limit. A try within the last 60 s keeps an entry from
// being stale, even with no time or one far ahead. Otherwise it is stale with no time, a time too
// far ahead or over 30 days old, after 3 failures without any success, or after 10 failures once
// the last success is over 7 days old. The INT64_MIN and INT64_MAX cases use times whose plain
// difference from NOW can exceed int64_t.
TEST_F(AddrmanTest, StalenessRules) {
    constexpr int64_t DAY = 24 * 60 * 60;
    const struct {
        int64_t nTime;
        int64_t nLastTry;
        int64_t nLastSuccess;
        int32_t nAttempts;
        bool fStale;
        const char* pszWhy;
    } cases[] = {
        {NOW - 100, 0, 0, 0, false, "fresh"},
        {NOW + 660, 0, 0, 0, true, "11 minutes ahead"},
        {NOW + 540, 0, 0, 0, false, "9 minutes ahead"},
        {NOW + 660, NOW - 30, 0, 0, false, "ahead, but tried 30 s ago"},
        {0, 0, 0, 0, true, "no time"},
        {0, NOW - 60, 0, 0, false, "no time, tried a minute ago"},
        {0, NOW - 61, 0, 0, true, "no time, tried over a minute ago"},
        {NOW - 30 * DAY, 0, 0, 0, false, "30 days old"},
        {NOW - 30 * DAY - 1, 0, 0, 0, true, "over 30 days old"},
        {NOW - 100, 0, 0, 2, false, "never worked, 2 failures"},
        {NOW - 100, 0, 0, 3, true, "never worked, 3 failures"},
        {NOW - 100, 0, NOW - 7 * DAY, 10, false, "worked 7 days ago, 10 failures"},
        {NOW - 100, 0, NOW - 7 * DAY - 1, 10, true, "worked over 7 days ago, 10 failures"},
        {NOW - 100, 0, NOW - 8 * DAY, 9, false, "worked 8 days ago, 9 failures"},
        {NOW - 100, 0, INT64_MIN, 10, true, "a success time from a hostile file"},
        {NOW - 100, INT64_MIN, INT64_MAX, 10, false, "hostile times"},
    };
    for (const auto& c : cases) {
        CAddrmanEntry entry(Record(Ipv4(1, 2, 3, 4), static_cast<uint32_t>(c.nTime)), source);
        // A new entry has no history yet, so tries, successes and failures are written straight
        // into its fields.
        entry.nLastTry = c.nLastTry;
        entry.nLastSuccess = c.nLastSuccess;
        entry.nAttempts = c.nAttempts;
        EXPECT_EQ(entry.IsStale(NOW), c.fStale) << c.pszWhy;
    }
}

TEST_F(AddrmanTest, SelectionWeightRules) {
    const struct {
        int64_t nTime;
        int64_t nLastTry;
        int32_t nAttempts;
        double dWeight;
    } cases[] = {
        {NOW, 0, 0, 1.0},
        {NOW - 600, 0, 0, 0.5},
        {NOW - 1800, 0, 0, 0.25},
        {NOW + 1000, 0, 0, 1.0},   // a time ahead counts as now
        {NOW, NOW - 599, 0, 0.01}, // tried in the last 600 s
        {NOW, NOW - 600, 0, 1.0},
        {NOW, NOW + 100, 0, 0.01}, // a try ahead counts as recent
        {NOW - 1800, 0, 2, 0.25 / 2.25},
        {NOW, 0, -5, 1.0},
        {NOW, 0, 64, std::pow(1.5, -64)},
        {NOW, 0, 65, std::pow(1.5, -64)}, // further failures lower it no more
        {NOW, 0, INT32_MAX, std::pow(1.5, -64)},
    };
    for (const auto& c : cases) {
        CAddrmanEntry entry(Record(Ipv4(1, 2, 3, 4), static_cast<uint32_t>(c.nTime)), source);
        entry.nLastTry = c.nLastTry;
        entry.nAttempts = c.nAttempts;
        // The tolerance is relative because the weights go down to 1.5^-64, about 5e-12, where a
        // fixed tolerance of similar size would accept wrong values.
        EXPECT_NEAR(entry.SelectionWeight(NOW), c.dWeight, c.dWeight * 1e-12)
            << c.nTime << " " << c.nLastTry << " " << c.nAttempts;
    }
}

// Follows one entry from new to tried. Entries are found by address alone, so each update also has
// to compare the port before it changes anything.
TEST_F(AddrmanTest, AttemptsConnectionsAndSuccessesFollowTheService) {
    const CService addr = Ipv4(1, 2, 3, 4);
    const CService otherPort(addr, 1234);
    ASSERT_TRUE(addrman->AddOne(Record(addr, NOW - 5000), source));

    // These three calls name the right address with a port that is not the stored one, and the
    // checks below expect the entry to be untouched by them.
    addrman->NoteAttempt(otherPort, NOW - 20);
    addrman->NoteConnected(otherPort, NOW);
    addrman->RecordSuccess(otherPort, NOW);
    EXPECT_EQ(Inspect().Entry(addr)->nAttempts, 0);
    EXPECT_EQ(Inspect().Entry(addr)->nLastTry, 0);
    EXPECT_EQ(Inspect().Entry(addr)->nTime, NOW - 5000);
    EXPECT_EQ(Inspect().TriedCount(), 0);

    addrman->NoteAttempt(addr, NOW - 20);
    addrman->NoteAttempt(addr, NOW - 10);
    EXPECT_EQ(Inspect().Entry(addr)->nAttempts, 2);
    EXPECT_EQ(Inspect().Entry(addr)->nLastTry, NOW - 10);

    // A connection refreshes a time older than 20 minutes only.
    addrman->NoteConnected(addr, NOW - 5000 + 1200);
    // Exactly 1200 s is not enough; the refresh starts at 1201 s. The age is measured against the
    // time passed in, which here lies well before NOW.
    EXPECT_EQ(Inspect().Entry(addr)->nTime, NOW - 5000);
    addrman->NoteConnected(addr, NOW - 5000 + 1201);
    EXPECT_EQ(Inspect().Entry(addr)->nTime, NOW - 5000 + 1201);

    addrman->RecordSuccess(addr, NOW);
    std::optional<CAddrmanEntry> entry = Inspect().Entry(addr);
    EXPECT_TRUE(entry->fInTried);
    // The reference count covers new buckets only, so it is 0 for an entry in the tried table.
    EXPECT_EQ(entry->nRefCount, 0);
    EXPECT_EQ(entry->nAttempts, 0);
    EXPECT_EQ(entry->nLastSuccess, NOW);
    EXPECT_EQ(entry->nLastTry, NOW);
    EXPECT_EQ(entry->nTime, NOW);
    EXPECT_EQ(Inspect().TriedCount(), 1);
    EXPECT_EQ(Inspect().NewCount(), 0);
    // Kept to show that the second success below leaves the entry in the same bucket.
    const int nTried = Inspect().TriedBucketOf(addr);

    // Already tried: only the times and the failures change.
    addrman->NoteAttempt(addr, NOW + 50);
    addrman->RecordSuccess(addr, NOW + 100);
    // The optional holds a copy of the entry, so it has to be read again to see the later changes.
    entry = Inspect().Entry(addr);
    EXPECT_EQ(entry->nAttempts, 0);
    EXPECT_EQ(entry->nLastSuccess, NOW + 100);
    EXPECT_EQ(Inspect().TriedBucketOf(addr), nTried);
    EXPECT_EQ(Inspect().TriedCount(), 1);
    ExpectConsistent(*addrman);
}

TEST_F(AddrmanTest, MovingToTriedDropsEveryNewReference) {
    const std::vector<unsigned char> vchKey = Inspect().Key();
    const CService addr = Ipv4(1, 2, 3, 4);
    ASSERT_TRUE(addrman->AddOne(Record(addr, NOW - 5000), source));
    // Three more sources whose buckets differ; the draws let every reference through.
    std::set<int> setBuckets{Inspect().NewBucketsOf(addr)[0]};
    // Goes through source groups until the address has four distinct buckets, counting the one it
    // got from its first source.
    for (int s = 1; setBuckets.size() < 4; s++) {
        const CNetAddr src = Ipv4(61, s, 0, 1);
        // A source whose bucket is already in the set is skipped before a word is queued, so that
        // no unused word is left for a later draw.
        if (!setBuckets.insert(CAddrmanEntry(Record(addr, NOW), src).NewBucket(vchKey, src)).second) continue;
        // A word of 0 lets the reference through, however many the address already holds.
        draws.vWords.push_back(0);
        addrman->AddOne(Record(addr, NOW - 5000 + s), src);
    }
    EXPECT_EQ(Inspect().Entry(addr)->nRefCount, 4);
    // The set yields its buckets in ascending order, and the comparison expects the same order
    // from the manager.
    EXPECT_EQ(Inspect().NewBucketsOf(addr), std::vector<int>(setBuckets.begin(), setBuckets.end()));

    addrman->RecordSuccess(addr, NOW);
    EXPECT_TRUE(Inspect().NewBucketsOf(addr).empty());
    EXPECT_EQ(Inspect().Entry(addr)->nRefCount, 0);
    EXPECT_EQ(Inspect().TriedBucketOf(addr), Inspect().Entry(addr)->TriedBucket(vchKey));
    ExpectConsistent(*addrman);
}

// Addresses that the manager's key puts into one new bucket (from `source`), in distinct groups.
std::vector<CService> AddressesOfNewBucket(const std::vector<unsigned char>& vchKey, const CNetAddr& src, int nBucket,
                                           size_t nWanted) {
    std::vector<CService> v;
    // One source group reaches at most 32 buckets, so about 1 in 32 candidates or more should
    // match, some 640 out of 20480. If too few turn up, the list comes back short and the test is
    // marked as failed, which is why callers check the size before indexing.
    for (int i = 0; v.size() < nWanted && i < 20480; i++)
        if (CAddrmanEntry(Record(SpreadAddress(i), 0), src).NewBucket(vchKey, src) == nBucket)
            v.push_back(SpreadAddress(i));
    EXPECT_EQ(v.size(), nWanted);
    return v;
}

// A new bucket holds 64 entries. When it is full, the first stale one in bucket order goes, so 20
// goes before 30 although the case lists 30 first. Without a stale one, four positions are drawn,
// repeats allowed, and the oldest loses: of 5, 17 and 40 that is 40, at NOW - 1400. When 40 and 17
// share a time, 17 goes because it comes first in the bucket, not because of the order of the
// draws.
TEST_F(AddrmanTest, AFullNewBucketGivesUpAStaleOrTheOldestOfFourDrawn) {
    // One day past the 30 days after which an entry counts as stale.
    constexpr int64_t STALE_TIME = NOW - 31 * 24 * 60 * 60;
    const struct {
        const char* pszName;
        std::vector<int> vStale;    // positions with a stale time
        std::vector<int> vSameTime; // positions that share the oldest time of the others
        std::vector<uint64_t> vDraws;
        int nEvicted;
    } cases[] = {
        {"the first stale one, without drawing", {30, 20}, {}, {}, 20},
        {"the oldest of four drawn", {}, {}, {5, 17, 40, 17}, 40},
        {"on equal times the first in order", {}, {40, 17}, {40, 17, 5, 5}, 17},
        {"one position drawn four times", {}, {}, {3, 3, 3, 3}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CAddrman am;
        CAddrmanInspector inspect(am);
        // Taking the bucket of an actual address guarantees that this source can reach it under
        // this manager's key.
        const int nBucket = CAddrmanEntry(Record(SpreadAddress(0), 0), source).NewBucket(inspect.Key(), source);
        const std::vector<CService> vAddr = AddressesOfNewBucket(inspect.Key(), source, nBucket, 65);
        ASSERT_EQ(vAddr.size(), 65u);
        // Ids, and so positions in the bucket, follow the order of adding; later ones are older.
        for (int k = 0; k < 64; k++) {
            int64_t nTime = NOW - 1000 - 10 * k;
            if (std::count(c.vStale.begin(), c.vStale.end(), k)) nTime = STALE_TIME;
            if (std::count(c.vSameTime.begin(), c.vSameTime.end(), k)) nTime = NOW - 5000;
            ASSERT_TRUE(am.AddOne(Record(vAddr[k], static_cast<uint32_t>(nTime)), source));
        }
        // All 64 have to be in place without an eviction, or the positions in the case table would
        // no longer match the indices in vAddr.
        ASSERT_EQ(inspect.NewBucketSize(nBucket), 64u);
        // The words are queued only after filling, so that the 64 additions cannot use them up.
        draws.vWords.assign(c.vDraws.begin(), c.vDraws.end());
        ASSERT_TRUE(am.AddOne(Record(vAddr[64], NOW), source));
        // All scripted words have to be gone: a bucket without stale entries takes exactly as many
        // draws as the case lists.
        EXPECT_TRUE(draws.vWords.empty());
        EXPECT_EQ(inspect.NewBucketSize(nBucket), 64u);
        EXPECT_EQ(am.Size(), 64u);
        // The victim's only reference was in this bucket, so losing it removes the entry from the
        // manager and the size stays at 64.
        EXPECT_FALSE(inspect.Entry(vAddr[c.nEvicted]));
        EXPECT_TRUE(inspect.Entry(vAddr[64]));
        ExpectConsistent(am);
    }
}

// Entry 20 is the only stale one and so the victim, but it has a second reference elsewhere.
// Eviction has to remove just the one in the full bucket and keep the entry alive.
TEST_F(AddrmanTest, EvictionTakesOnlyTheReferenceOfTheFullBucket) {
    const std::vector<unsigned char> vchKey = Inspect().Key();
    const int nBucket = CAddrmanEntry(Record(SpreadAddress(0), 0), source).NewBucket(vchKey, source);
    const std::vector<CService> vAddr = AddressesOfNewBucket(vchKey, source, nBucket, 65);
    ASSERT_EQ(vAddr.size(), 65u);
    constexpr uint32_t STALE_TIME = NOW - 31 * 24 * 60 * 60;
    for (int k = 0; k < 64; k++)
        ASSERT_TRUE(addrman->AddOne(Record(vAddr[k], k == 20 ? STALE_TIME : NOW - 1000), source));
    // Entry 20 also sits in a bucket of another source.
    CNetAddr other;
    // Looks for a source that sends entry 20 to another bucket. Should none be found, no second
    // reference is made and the check for a count of 2 stops the test.
    for (int s = 1; s < 100; s++) {
        other = Ipv4(61, s, 0, 1);
        if (CAddrmanEntry(Record(vAddr[20], 0), other).NewBucket(vchKey, other) != nBucket) break;
    }
    draws.vWords.push_back(0);
    // One second later makes this announcement news, which a further reference needs, while the
    // time stays stale and entry 20 remains the victim.
    addrman->AddOne(Record(vAddr[20], STALE_TIME + 1), other);
    ASSERT_EQ(Inspect().Entry(vAddr[20])->nRefCount, 2);

    ASSERT_TRUE(addrman->AddOne(Record(vAddr[64], NOW), source));
    const std::optional<CAddrmanEntry> entry = Inspect().Entry(vAddr[20]);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->nRefCount, 1);
    EXPECT_EQ(Inspect().NewBucketsOf(vAddr[20]),
              std::vector<int>{CAddrmanEntry(Record(vAddr[20], 0), other).NewBucket(vchKey, other)});
    // The 64 first entries and the newcomer are all still there; only a reference was lost.
    EXPECT_EQ(addrman->Size(), 65u);
    ExpectConsistent(*addrman);
}

// Four candidates are brought to the front by a partial shuffle, and the one with the oldest
// success gives its slot to the newcomer. Draws 10, 29, 0 and 60 swap slot 0 with 10, 1 with 30, 2
// with itself and 3 with 63. Success times rise with the index, so entry 2 loses and slot 2 goes
// to the newcomer; on equal times it is slot 0 with entry 10. The victim returns to the new table.
TEST_F(AddrmanTest, AFullTriedBucketSendsItsLeastRecentlySuccessfulCandidateBack) {
    const struct {
        const char* pszName;
        bool fEqualSuccessTimes;
        std::vector<uint64_t> vDraws; // j = i + draw for the slots i = 0 .. 3
        std::vector<int> vSlotsAfter; // the first four slots afterwards, -1 for the newcomer
        int nVictim;
    } cases[] = {
        // The shuffle brings 10, 30, 2 and 63 forward; 2 succeeded longest ago.
        {"the least recent success", false, {10, 29, 0, 60}, {10, 30, -1, 63}, 2},
        {"on equal times the first candidate", true, {10, 29, 0, 60}, {-1, 30, 2, 63}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CAddrman am;
        CAddrmanInspector inspect(am);
        const std::vector<unsigned char> vchKey = inspect.Key();
        const int nTried = CAddrmanEntry(Record(SpreadAddress(0), 0), source).TriedBucket(vchKey);
        std::vector<CService> vAddr;
        // Addresses from many groups spread over all 64 tried buckets, so about 320 of the 20480
        // candidates fall into the wanted one, well above the 65 needed.
        for (int i = 0; vAddr.size() < 65 && i < 20480; i++)
            if (CAddrmanEntry(Record(SpreadAddress(i), 0), source).TriedBucket(vchKey) == nTried)
                vAddr.push_back(SpreadAddress(i));
        ASSERT_EQ(vAddr.size(), 65u);
        // The newcomer, number 64, is added here as well, so it is already in the new table when
        // its success is recorded.
        for (int k = 0; k < 65; k++)
            ASSERT_TRUE(am.AddOne(Record(vAddr[k], NOW - 1000), source));
        // Later entries succeeded more recently.
        for (int k = 0; k < 64; k++)
            am.RecordSuccess(vAddr[k], c.fEqualSuccessTimes ? NOW - 500 : NOW - 1000 + k);
        ASSERT_EQ(inspect.TriedSlots(nTried).size(), 64u);

        draws.vWords = {0}; // the new bucket search starts at bucket 0
        draws.vWords.insert(draws.vWords.end(), c.vDraws.begin(), c.vDraws.end());
        am.RecordSuccess(vAddr[64], NOW);
        EXPECT_TRUE(draws.vWords.empty());

        const std::vector<CService> vSlots = inspect.TriedSlots(nTried);
        ASSERT_EQ(vSlots.size(), 64u);
        for (size_t i = 0; i < c.vSlotsAfter.size(); i++)
            EXPECT_EQ(vSlots[i], vAddr[c.vSlotsAfter[i] < 0 ? 64 : c.vSlotsAfter[i]]) << "slot " << i;

        const std::optional<CAddrmanEntry> victim = inspect.Entry(vAddr[c.nVictim]);
        ASSERT_TRUE(victim);
        EXPECT_FALSE(victim->fInTried);
        EXPECT_EQ(victim->nRefCount, 1);
        // The victim goes back to the bucket that its stored source assigns to it, with this one
        // reference and no others.
        EXPECT_EQ(inspect.NewBucketsOf(vAddr[c.nVictim]), std::vector<int>{victim->NewBucket(vchKey, source)});
        EXPECT_EQ(inspect.TriedCount(), 64);
        // The newcomer has left the new table and the victim has entered it, so exactly one entry
        // is there.
        EXPECT_EQ(inspect.NewCount(), 1);
        ExpectConsistent(am);
    }
}

// The table is chosen by the square root of its size and the bias, before any entry is weighed.
// With 16 new and 4 tried entries a bias of 50 gives 200 / (100 + 200), so two thirds of the picks
// are new. That the tried entries have just been tried and weigh little must not shift this share.
TEST_F(AddrmanTest, PickAddressSplitsBetweenTheTablesByTheBias) {
    std::set<CService> setNew;
    for (int i = 0; i < 20; i++) {
        ASSERT_TRUE(addrman->AddOne(Record(SpreadAddress(i), NOW), source));
        if (i < 4)
            addrman->RecordSuccess(SpreadAddress(i), NOW);
        else
            setNew.insert(SpreadAddress(i));
    }
    ASSERT_EQ(Inspect().TriedCount(), 4);
    constexpr int DRAWS = 20000;
    for (int nBias : {0, 10, 50, 90, 100}) {
        int nNewPicks = 0;
        for (int n = 0; n < DRAWS; n++)
            nNewPicks += setNew.count(addrman->PickAddress(nBias)) != 0;
        // sqrt(16) x bias against sqrt(4) x (100 - bias).
        const double dExpected = 4.0 * nBias / (2.0 * (100 - nBias) + 4.0 * nBias);
        ExpectBinomial(nNewPicks, DRAWS, dExpected, "bias " + std::to_string(nBias));
    }
}

// Chance that a pick between two equally likely candidates, A always accepted and B accepted with its weight
// raised by 1.2 per refusal, ends with B.
double ChanceOfSecond(double dWeightB) {
    // dReach is the chance that a round takes place at all. A round ends the pick if A is chosen
    // or B is accepted, and goes on only if B is refused. For a weight of 0.5 the rounds add 0.25,
    // then 0.25 x 0.5 x 0.6 = 0.075, then 0.018, and the sum settles near 0.346.
    double dReach = 1.0, dChance = 0.0, dFactor = 1.0;
    // Each round at least halves the chance of another, so what is left after 1000 rounds does not
    // matter. 1.2^1000 still fits into a double.
    for (int k = 0; k < 1000; k++) {
        const double dAcceptB = std::min(1.0, dWeightB * dFactor);
        dChance += dReach * 0.5 * dAcceptB;
        dReach *= 1.0 - 0.5 - 0.5 * dAcceptB;
        dFactor *= 1.2;
    }
    return dChance;
}

// Entry a has weight 1 and is accepted whenever it comes up, as the model in ChanceOfSecond
// requires. Both entries are in the new table and the tried table is empty, so the bias has no
// part in the result.
TEST_F(AddrmanTest, PickAddressFavoursTheHigherWeight) {
    const struct {
        const char* pszName;
        int64_t nAge;
        int nAttempts;
        double dWeight;
    } cases[] = {
        {"ten minutes old", 600, 0, 0.5},
        {"half an hour old", 1800, 0, 0.25},
        {"tried just now, once", 0, 1, 0.01 / 1.5},
    };
    constexpr int DRAWS = 20000;
    for (const auto& c : cases) {
        CAddrman am;
        const CService a = Ipv4(1, 2, 3, 4), b = Ipv4(5, 6, 7, 8);
        ASSERT_TRUE(am.AddOne(Record(a, NOW), source));
        ASSERT_TRUE(am.AddOne(Record(b, static_cast<uint32_t>(NOW - c.nAge)), source));
        for (int n = 0; n < c.nAttempts; n++)
            am.NoteAttempt(b, NOW);
        int nPicksOfB = 0;
        for (int n = 0; n < DRAWS; n++) {
            const CService picked = am.PickAddress(50);
            // Asserting inside the loop stops at the first foreign result, such as the default
            // record, instead of counting it as a pick of a.
            ASSERT_TRUE(picked == a || picked == b);
            nPicksOfB += picked == b;
        }
        ExpectBinomial(nPicksOfB, DRAWS, ChanceOfSecond(c.dWeight), c.pszName);
    }
}

// Covers the states in which a search by chance could go on without end: no entries, one empty
// table, a bias outside 0 to 100, and an entry with a tiny weight.
TEST_F(AddrmanTest, PickAddressAlwaysEnds) {
    // Empty: the default record.
    const CPeerAddress none = addrman->PickAddress(50);
    EXPECT_EQ(static_cast<const CService&>(none), CService());
    EXPECT_EQ(none.Port(), 0);
    EXPECT_EQ(none.nServices, NODE_NETWORK);
    EXPECT_EQ(none.nTime, PEER_ADDRESS_DEFAULT_TIME);

    const CService addr = Ipv4(1, 2, 3, 4);
    ASSERT_TRUE(addrman->AddOne(Record(addr, NOW - 100, 5), source));
    // Only the new table has an entry, so a bias of 0 favours the empty one. The values -7 and 250
    // lie outside the percentage range and still have to lead to the one address.
    for (int nBias : {0, 50, 100, -7, 250})
        EXPECT_EQ(static_cast<const CService&>(addrman->PickAddress(nBias)), addr) << nBias;
    const CPeerAddress picked = addrman->PickAddress(50);
    EXPECT_EQ(picked.nServices, 5u);
    EXPECT_EQ(picked.nTime, NOW - 100);

    // Only tried entries and a bias of 100: the weights alone would send the search into the empty new table.
    // An address that has failed thousands of times has a tiny weight, yet it is found.
    addrman->RecordSuccess(addr, NOW);
    EXPECT_EQ(static_cast<const CService&>(addrman->PickAddress(100)), addr);
    // The weight stops falling at 64 failures. Raised by 1.2 per refusal, 1.5^-64 reaches certain
    // acceptance after about 143 refusals, so the pick ends soon even after 3000 failures.
    for (int n = 0; n < 3000; n++)
        addrman->NoteAttempt(addr, NOW - 1000);
    EXPECT_EQ(static_cast<const CService&>(addrman->PickAddress(0)), addr);
}

// The sample size is 23 percent of all entries, stale ones included, rounded down: 10 entries give
// 2 and 4 give none. Stale entries are left out, so with 9 of 10 stale only 1 comes back, while 50
// stale ones among 100 still leave enough for the full 23.
TEST_F(AddrmanTest, SamplesTake23PercentOfTheFreshEntries) {
    constexpr uint32_t STALE_TIME = NOW - 31 * 24 * 60 * 60;
    const struct {
        int nEntries;
        int nStale;
        size_t nExpected;
    } cases[] = {
        {0, 0, 0}, {4, 0, 0}, {10, 0, 2}, {10, 8, 2}, {10, 9, 1}, {10, 10, 0}, {100, 0, 23}, {100, 50, 23},
    };
    // Every address is its own source, which spreads the entries over many new buckets, so none is
    // pushed out before the sample is taken.
    for (const auto& c : cases) {
        CAddrman am;
        for (int i = 0; i < c.nEntries; i++)
            ASSERT_TRUE(am.AddOne(Record(SpreadAddress(i), i < c.nStale ? STALE_TIME : NOW - 100), SpreadAddress(i)));
        const std::vector<CPeerAddress> vSample = am.GetAddresses();
        EXPECT_EQ(vSample.size(), c.nExpected) << c.nEntries << " entries, " << c.nStale << " stale";
        std::set<CService> setSeen;
        for (const CPeerAddress& addr : vSample) {
            // Fresh entries are the only ones with this time, so it also shows that no stale one
            // got into the sample.
            EXPECT_EQ(addr.nTime, NOW - 100);
            EXPECT_TRUE(setSeen.insert(addr).second);
        }
        ExpectConsistent(am);
    }
}

TEST_F(AddrmanTest, SamplesStopAt2500) {
    std::vector<CPeerAddress> vAddr;
    for (int i = 0; i < 14000; i++)
        vAddr.push_back(Record(SpreadAddress(i), NOW - 100));
    // Each batch of 500 comes from its own source. A single source group reaches at most 32
    // buckets of 64 places, 2048 entries, which is far too few for this test.
    for (size_t i = 0; i < vAddr.size(); i += 500)
        addrman->AddList(std::vector<CPeerAddress>(vAddr.begin() + i, vAddr.begin() + std::min(i + 500, vAddr.size())),
                         SpreadAddress(static_cast<int>(i / 500) + 15000));
    // Full buckets may have pushed some of the 14000 out, so only the size needed to exceed the
    // limit is required.
    ASSERT_GE(addrman->Size(), 10870u); // 23 % of it is over 2,500
    EXPECT_EQ(addrman->GetAddresses().size(), 2500u);
    ExpectConsistent(*addrman);
}

// Mixes all operations at random over a fixed pool and checks the manager's bookkeeping along the
// way. The fixed seed makes a failure repeatable.
TEST_F(AddrmanTest, StaysConsistentUnderChurn) {
    CSeededDraws rng(7);
    std::vector<CService> vPool;
    for (int i = 0; i < 6000; i++)
        vPool.push_back(SpreadAddress(i, 9000 + i % 3));
    // Two source groups reach only 64 new buckets: the new table overflows, and so do the tried buckets.
    const CNetAddr vSources[] = {Ipv4(60, 1, 0, 1), Ipv4(60, 2, 0, 1)};
    int64_t nNow = NOW;
    for (int nStep = 0; nStep < 40000; nStep++) {
        const CService& addr = vPool[rng() % vPool.size()];
        // Three of eight steps add an address; success, attempt, connection and pick get one each,
        // and the last one seldom takes a sample.
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2:
            // Record times go back up to 3,000,000 s, almost 35 days, so some records are stale
            // from the start and the evictions meet both kinds.
            addrman->AddOne(Record(addr, static_cast<uint32_t>(nNow - rng() % 3000000)), vSources[rng() % 2],
                            (rng() % 2) * 7200);
            break;
        case 3:
            addrman->RecordSuccess(addr, nNow);
            break;
        case 4:
            addrman->NoteAttempt(addr, nNow);
            break;
        case 5:
            addrman->NoteConnected(addr, nNow);
            break;
        case 6:
            if (addrman->Size() > 0) (void)addrman->PickAddress(static_cast<int>(rng() % 91));
            break;
        default:
            if (rng() % 50 == 0) (void)addrman->GetAddresses();
            break;
        }
        // Moves nNow and the mocked clock together by an hour every 97 steps, about 17 days in
        // all, so entries age while the churn goes on.
        if (nStep % 97 == 0) SetMockTime(nNow += 3600);
        if (nStep % 5000 == 0) ExpectConsistent(*addrman);
    }
    ExpectConsistent(*addrman);
    // 64 x 32 is half of the 4096 places in 64 buckets of 64. More than that in each table shows
    // that the churn really filled them and that the consistency checks did not run on nearly
    // empty tables.
    EXPECT_GT(Inspect().TriedCount(), 64 * 32);
    EXPECT_GT(Inspect().NewCount(), 64 * 32);
}

} // namespace

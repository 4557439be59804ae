#include "testutil/tempdatadir.h"

#include "util/random.h"
#include "util/time.h"

#include <cstring>
#include <set>

namespace {

// Installs a source for the duration of a test.
class CScopedSource {
public:
    explicit CScopedSource(CRandomSource* p) : pPrevious(SetRandomSource(p)) {}
    ~CScopedSource() { SetRandomSource(pPrevious); }

private:
    CRandomSource* pPrevious;
};

// Hands out the 64-bit words it was given, in order.
class CScriptedSource : public CRandomSource {
public:
    std::vector<uint64_t> vWords;
    size_t nNext = 0;
    void GetBytes(unsigned char* buf, size_t len) override {
        ASSERT_EQ(len, 8u);
        ASSERT_LT(nNext, vWords.size());
        std::memcpy(buf, &vWords[nNext++], 8);
    }
    void AddEntropy(const void*, size_t, double) override {}
};

TEST(Random, SeededSourceIsReproducible) {
    std::vector<uint256> a, b, c;
    {
        CSeededRandomSource source(1);
        CScopedSource scoped(&source);
        for (int i = 0; i < 3; i++)
            a.push_back(GetRandomHash256());
    }
    {
        CSeededRandomSource source(1);
        CScopedSource scoped(&source);
        for (int i = 0; i < 3; i++)
            b.push_back(GetRandomHash256());
    }
    {
        CSeededRandomSource source(2);
        CScopedSource scoped(&source);
        for (int i = 0; i < 3; i++)
            c.push_back(GetRandomHash256());
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a[0], a[1]);
    // Odd-sized reads continue the same stream.
    CSeededRandomSource whole(1), pieces(1);
    unsigned char x[45], y[45];
    whole.GetBytes(x, sizeof(x));
    pieces.GetBytes(y, 7);
    pieces.GetBytes(y + 7, 38);
    EXPECT_EQ(0, std::memcmp(x, y, sizeof(x)));
    EXPECT_EQ(0, std::memcmp(x, a[0].begin(), 32));
}

TEST(Random, ZeroBoundsDrawNothing) {
    CSeededRandomSource source(7), reference(7);
    CScopedSource scoped(&source);
    EXPECT_EQ(GetRandomBelow64(0), 0u);
    EXPECT_EQ(GetRandomIntBelow(0), 0);
    EXPECT_EQ(GetRandomIntBelow(-5), 0);
    EXPECT_EQ(GetRandomBelow64(1), 0u); // draws once
    unsigned char next[8], expected[16];
    GetRandomBytes(next, sizeof(next));
    reference.GetBytes(expected, sizeof(expected));
    EXPECT_EQ(0, std::memcmp(next, expected + 8, 8));
}

TEST(Random, BelowStaysInRange) {
    CSeededRandomSource source(42);
    CScopedSource scoped(&source);
    const uint64_t bounds[] = {1, 2, 3, 10, 1000003, (1ULL << 63) + 1, UINT64_MAX};
    for (uint64_t n : bounds)
        for (int i = 0; i < 200; i++)
            EXPECT_LT(GetRandomBelow64(n), n);
    std::set<int> seen;
    for (int i = 0; i < 200; i++) {
        int r = GetRandomIntBelow(6);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 6);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(Random, DrawsAboveTheLastFullMultipleAreRejected) {
    CScriptedSource source;
    CScopedSource scoped(&source);
    const uint64_t n = (1ULL << 63) + 1; // one full multiple fits: limit = n
    source.vWords = {UINT64_MAX, n, n - 1};
    EXPECT_EQ(GetRandomBelow64(n), n - 1);
    EXPECT_EQ(source.nNext, 3u);
    source.vWords = {UINT64_MAX - 6, 17};
    source.nNext = 0;
    EXPECT_EQ(GetRandomBelow64(10), 9u); // 18446744073709551609, just below the last multiple of 10: kept
    EXPECT_EQ(source.nNext, 1u);
    source.vWords = {UINT64_MAX - 2, 17};
    source.nNext = 0;
    EXPECT_EQ(GetRandomBelow64(10), 7u); // 18446744073709551613 is at or past it: drawn again
}

TEST(Random, SystemEntropyAtMostEvery600Seconds) {
    CTempDataDir dataDir;
    FlushCounterEntropy(); // samples of earlier tests go to the generator they were taken for
    CSeededRandomSource source(0);
    CScopedSource scoped(&source);
    // Far beyond any time an earlier call in this process can have recorded.
    const int64_t t = 4000000000LL;
    struct Step {
        int64_t nTime;
        size_t nReads; // system reads so far in this test
    };
    const Step steps[] = {{t, 1}, {t + 599, 1}, {t + 600, 2}, {t + 600, 2}, {t + 1199, 2}, {t + 1200, 3}};
    for (const Step& s : steps) {
        SetMockTime(s.nTime);
        RandAddSeed();
        EXPECT_EQ(source.EntropyAdditions(8), s.nReads) << s.nTime;
    }
    // A counter sample every time, waiting for its batch: 8 bytes a call once they go in.
    EXPECT_EQ(source.EntropyAdditions(0), 3u);
    FlushCounterEntropy();
    EXPECT_EQ(source.EntropyAdditions(0), 4u);
    EXPECT_EQ(source.EntropyAdditions(8 * std::size(steps) - 1), 4u);
    EXPECT_EQ(source.EntropyAdditions(8 * std::size(steps)), 3u);
    EXPECT_EQ(dataDir.ReadLog(), "RandAddSeed() 256 bytes\nRandAddSeed() 256 bytes\nRandAddSeed() 256 bytes\n");
    SetMockTime(0);
}

TEST(Random, CounterSamplesGoInBatchesAndBeforeEveryDraw) {
    FlushCounterEntropy();
    CSeededRandomSource source(0);
    CScopedSource scoped(&source);
    // Thirty-one samples wait; the thirty-second sends all of them, 256 bytes.
    for (int i = 0; i < 31; i++)
        AddCounterEntropy();
    EXPECT_EQ(source.EntropyAdditions(0), 0u);
    AddCounterEntropy();
    EXPECT_EQ(source.EntropyAdditions(0), 1u);
    EXPECT_EQ(source.EntropyAdditions(255), 1u);
    EXPECT_EQ(source.EntropyAdditions(256), 0u);
    // A draw takes what waits first: three samples, 24 bytes, before the bytes are made.
    for (int i = 0; i < 3; i++)
        AddCounterEntropy();
    unsigned char buf[4];
    GetRandomBytes(buf, sizeof(buf));
    EXPECT_EQ(source.EntropyAdditions(0), 2u);
    EXPECT_EQ(source.EntropyAdditions(23), 2u);
    EXPECT_EQ(source.EntropyAdditions(24), 1u);
    // Nothing waits: neither a draw nor a flush adds anything.
    (void)GetRandomHash256();
    FlushCounterEntropy();
    EXPECT_EQ(source.EntropyAdditions(0), 2u);
}

TEST(Random, OpenSslSourceGivesDistinctValues) {
    ASSERT_EQ(SetRandomSource(nullptr), nullptr);
    uint256 a = GetRandomHash256(), b = GetRandomHash256();
    EXPECT_NE(a, b);
    EXPECT_FALSE(!a);
    AddCounterEntropy();
    unsigned char buf[1000];
    GetRandomBytes(buf, sizeof(buf));
}

} // namespace

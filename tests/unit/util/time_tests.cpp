/*
 * Checks the clocks, UTC formatting, the rolling median and the filter that turns the times
 * reported by peers into a clock offset. The filter tests pin the clock at T0, so a peer reporting
 * T0 + n gives a sample of n. A filter also starts with a sample of 0, so four peers make five
 * samples. Mocked time and the status warning outlive a single test, which is why the fixture
 * resets both before and after.
 */
#include "testutil/tempdatadir.h"

#include "util/coreuisignals.h"
#include "util/rollingmedian.h"
#include "util/time.h"

#include <climits>

namespace {

constexpr int64_t T0 = 1503952801; // 2017-08-28 20:40:01 UTC

const char CLOCK_WARNING[] = "Warning: Please check that your computer's date and time are correct! If your clock "
                             "is wrong Tovalint will not work properly.";

TEST(Clock, MockTimePinsEveryClock) {
    SetMockTime(T0);
    EXPECT_EQ(GetUnixTime(), T0);
    EXPECT_EQ(GetTimeMillisecs(), T0 * 1000);
    EXPECT_EQ(GetTimeMicrosecs(), T0 * 1000000);
    // The extra 1500 microseconds are cut, not rounded: they add 1 millisecond and no whole
    // second.
    SetMockTimeMicros(T0 * 1000000 + 1500);
    EXPECT_EQ(GetUnixTime(), T0);
    EXPECT_EQ(GetTimeMillisecs(), T0 * 1000 + 1);
    EXPECT_EQ(GetTimeMicrosecs(), T0 * 1000000 + 1500);
    // Zero does not pin the clock to 1970; it turns the mock off.
    SetMockTime(0);
    // Back on the system clock, which is well past the pinned time.
    EXPECT_GT(GetUnixTime(), T0);
    EXPECT_GT(GetTimeMicrosecs(), T0 * 1000000);
    // The two clocks are read one after the other and a second may pass in between, hence the
    // tolerance.
    EXPECT_NEAR(static_cast<double>(GetTimeMillisecs() / 1000), static_cast<double>(GetUnixTime()), 2.0);
}

TEST(Clock, FormatUtcDateTime) {
    struct Case {
        const char* format;
        int64_t t;
        const char* text;
    };
    // Times before 1970 work, so -1 falls in 1969. A time too large for a calendar date gives
    // empty text.
    const Case cases[] = {
        {UTC_TIMESTAMP_FORMAT, 0, "1970-01-01 00:00:00 UTC"},
        {UTC_TIMESTAMP_FORMAT, T0, "2017-08-28 20:40:01 UTC"},
        {"%Y-%m-%dT%H:%M:%SZ", T0, "2017-08-28T20:40:01Z"},
        {"%x %H:%M:%S", T0, "08/28/17 20:40:01"},
        {"%Y", -1, "1969"},
        {"%Y", INT64_MAX, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatUtcDateTime(c.format, c.t), c.text) << c.t;
}

TEST(RollingMedian, MedianOfOddAndEvenCounts) {
    struct Case {
        std::vector<int64_t> added; // after the initial 0
        int64_t median;
    };
    // With an even count the median is the mean of the middle two: 0, 1, 5, 9 gives 3. In the rows
    // of extremes both middle values are the limit itself, so adding them directly would overflow.
    const Case cases[] = {
        {{}, 0},
        {{10}, 5},
        {{-3}, -1}, // truncation toward zero
        {{-3, -3, -3}, -3},
        {{5, 1, 9}, 3},
        {{100, 100, 100, 100}, 100},
        {{INT64_MAX, INT64_MAX, INT64_MAX}, INT64_MAX},
        {{INT64_MIN, INT64_MIN, INT64_MIN}, INT64_MIN},
    };
    for (const Case& c : cases) {
        CRollingMedian<int64_t> m(200, 0);
        for (int64_t v : c.added)
            m.AddSample(v);
        EXPECT_EQ(m.Median(), c.median);
        EXPECT_EQ(m.size(), c.added.size() + 1);
    }
    // The same overflow check for a narrower type: the mean of two INT_MAX values must again be
    // INT_MAX.
    CRollingMedian<int> heights(10, INT_MAX);
    heights.AddSample(INT_MAX);
    EXPECT_EQ(heights.Median(), INT_MAX);
}

TEST(RollingMedian, DropsTheOldestAtCapacity) {
    // The initial 0 takes one of the three places. Values are shown in sorted order but leave by
    // age, so the smallest is not necessarily the one dropped.
    CRollingMedian<int> m(3, 0);
    m.AddSample(7);
    m.AddSample(5);
    EXPECT_EQ(m.sorted(), (std::vector<int>{0, 5, 7}));
    m.AddSample(9); // the initial 0 goes
    EXPECT_EQ(m.sorted(), (std::vector<int>{5, 7, 9}));
    EXPECT_EQ(m.Median(), 7);
    m.AddSample(1); // then the 7
    EXPECT_EQ(m.sorted(), (std::vector<int>{1, 5, 9}));
}

// Four peers that all report the time t.
void AddPeersAt(CTimeOffsetFilter& f, int64_t t) {
    // With the filter's own 0 this makes five samples, the smallest count at which an offset is
    // worked out.
    for (int i = 0; i < 4; i++)
        f.AddSample("192.0.2." + std::to_string(i), t);
}

class TimeOffsetTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;
    CTimeOffsetFilter filter;
    std::vector<std::tuple<std::string, std::string, int>> vBoxes;
    // Disconnects when destroyed. Being declared after vBoxes it goes first, so the slot cannot
    // write to a vector that is gone.
    boost::signals2::scoped_connection connection;

    void SetUp() override {
        SetMockTime(T0);
        SetStatusWarning("");
        connection = coreUiSignals.ShowMessageBox.connect(
            [this](const std::string& m, const std::string& c, int s) { vBoxes.emplace_back(m, c, s); });
    }
    void TearDown() override {
        SetMockTime(0);
        SetStatusWarning("");
    }
    // Peers "10.0.0.<first>" ... each reporting the local time plus nOffset.
    void AddPeers(int nFirst, int nCount, int64_t nOffset) {
        for (int i = nFirst; i < nFirst + nCount; i++)
            filter.AddSample("10.0.0." + std::to_string(i), T0 + nOffset);
    }
};

TEST_F(TimeOffsetTest, OffsetFollowsTheMedianAtOddCountsFromFive) {
    struct Step {
        int nPeers;
        int64_t nPeerOffset;
        int64_t nExpected; // after the step
    };
    const Step steps[] = {
        {3, 100, 0},   // 4 samples: too few
        {1, 100, 100}, // 5: median of 0,100,100,100,100
        {1, 200, 100}, // 6: even, unchanged
        {1, 300, 100}, // 7: 0,100,100,100,100,200,300
        {2, 300, 100}, // 9
        {2, 300, 200}, // 11: 0,100x4,200,300x5
    };
    // Runs on across the steps, because an address seen before would not be counted.
    int nNext = 1;
    for (const Step& s : steps) {
        AddPeers(nNext, s.nPeers, s.nPeerOffset);
        nNext += s.nPeers;
        EXPECT_EQ(filter.GetOffset(), s.nExpected) << "after peer " << nNext - 1;
    }
    EXPECT_TRUE(vBoxes.empty());
}

TEST_F(TimeOffsetTest, EachAddressCountsOnce) {
    AddPeers(1, 4, 100);
    filter.AddSample("10.0.0.1", T0 + 5000); // another port of a known address
    EXPECT_EQ(filter.GetSortedSamples().size(), 5u);
    EXPECT_EQ(filter.GetOffset(), 100);
}

TEST_F(TimeOffsetTest, TrustBound) {
    struct Case {
        int64_t nPeerOffset;
        int64_t nExpected;
    };
    // The limit itself is already refused: 4199 seconds either way is accepted, 4200 gives 0. With
    // samples 0, x, x, x, x the median is x.
    const Case cases[] = {{4199, 4199}, {-4199, -4199}, {4200, 0}, {-4200, 0}};
    for (const Case& c : cases) {
        CTimeOffsetFilter f;
        for (int i = 0; i < 4; i++)
            f.AddSample("p" + std::to_string(i), T0 + c.nPeerOffset);
        EXPECT_EQ(f.GetOffset(), c.nExpected) << c.nPeerOffset;
    }
}

TEST_F(TimeOffsetTest, ClockWarningOnceWhenNoPeerIsClose) {
    AddPeers(1, 4, 5000);
    EXPECT_EQ(filter.GetOffset(), 0);
    ASSERT_EQ(vBoxes.size(), 1u);
    // The box text has a trailing space that the status warning lacks.
    EXPECT_EQ(vBoxes[0], std::make_tuple(std::string(CLOCK_WARNING) + " ", std::string("Tovalint"), 0x104));
    EXPECT_EQ(GetStatusWarning(), CLOCK_WARNING);
    EXPECT_TRUE(filter.ClockWarningGiven());
    EXPECT_NE(dataDir.ReadLog().find(std::string("*** ") + CLOCK_WARNING + "\n"), std::string::npos);
    // Right again, then wrong again: no second warning.
    AddPeers(10, 10, -10);
    // Fifteen samples, ten of them -10, so the eighth in order is -10.
    EXPECT_EQ(filter.GetOffset(), -10);
    // Now there are 45 samples, and the 23rd in order is 6000. That is beyond the limit, so the
    // offset returns to 0.
    AddPeers(30, 30, 6000);
    EXPECT_EQ(filter.GetOffset(), 0);
    EXPECT_EQ(vBoxes.size(), 1u);
}

TEST_F(TimeOffsetTest, NoWarningWhenSomePeerIsClose) {
    AddPeers(1, 3, 5000);
    // The median is still 5000 and is refused, but one peer at 120 is enough to hold back the
    // warning. The filter's own 0 does not count as such a peer, or the test above would see no
    // warning.
    AddPeers(4, 1, 120);
    EXPECT_EQ(filter.GetSortedSamples(), (std::vector<int64_t>{0, 120, 5000, 5000, 5000}));
    EXPECT_EQ(filter.GetOffset(), 0);
    EXPECT_TRUE(vBoxes.empty());
    EXPECT_FALSE(filter.ClockWarningGiven());
    EXPECT_EQ(GetStatusWarning(), "");
}

std::string Bracketed(const char* psz) { return std::string("[") + psz + "]"; }

TEST_F(TimeOffsetTest, TranslatedWarning) {
    // The scoped connection ends with the test, so other tests get the untranslated text.
    boost::signals2::scoped_connection c = coreUiSignals.TranslateCoreText.connect(&Bracketed);
    AddPeers(1, 4, -9000);
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(std::get<0>(vBoxes[0]), std::string("[") + CLOCK_WARNING + "] ");
    EXPECT_EQ(GetStatusWarning(), std::string("[") + CLOCK_WARNING + "]");
}

TEST_F(TimeOffsetTest, TheOldestSampleRollsOut) {
    // 199 peers and the initial 0 fill the filter's 200 places exactly; one more peer pushes the 0
    // out.
    AddPeers(1, 199, 10);
    std::vector<int64_t> sorted = filter.GetSortedSamples();
    ASSERT_EQ(sorted.size(), 200u);
    EXPECT_EQ(sorted.front(), 0);
    AddPeers(200, 1, 10);
    sorted = filter.GetSortedSamples();
    ASSERT_EQ(sorted.size(), 200u);
    EXPECT_EQ(sorted.front(), 10);
}

TEST_F(TimeOffsetTest, HostilePeerTimesStayDefined) {
    // Far in the past: the difference to the local clock saturates instead of overflowing.
    AddPeersAt(filter, INT64_MIN);
    EXPECT_EQ(filter.GetOffset(), 0);
    // The lower limit is -INT64_MAX and not INT64_MIN, whose absolute value does not fit in 64
    // bits.
    EXPECT_EQ(filter.GetSortedSamples().front(), -INT64_MAX);
    EXPECT_TRUE(filter.ClockWarningGiven());
    // A fresh filter keeps the samples from the far past out of this median.
    CTimeOffsetFilter future;
    AddPeersAt(future, INT64_MAX);
    EXPECT_EQ(future.GetOffset(), 0);
    // Subtracting T0 from INT64_MAX cannot overflow, so this difference is exact.
    EXPECT_EQ(future.GetSortedSamples().back(), INT64_MAX - T0);
}

TEST_F(TimeOffsetTest, LogLines) {
    fVerboseLog = true;
    fTimestampLogLines = true;
    AddPeers(1, 3, 100);
    AddPeers(4, 1, -150);
    // The flags are global, so they are cleared before the check.
    fVerboseLog = false;
    fTimestampLogLines = false;
    const std::string p = "08/28/17 20:40:01 ";
    // The count starts at 2 because of the initial 0. Minutes are cut toward zero: 100 / 60 gives
    // 1 and -150 / 60 gives -2. The summary line comes with the fifth sample, when the offset is
    // first worked out.
    EXPECT_EQ(dataDir.ReadLog(), p + "Added time data, samples 2, offset +100 (+1 minutes)\n" + p +
                                     "Added time data, samples 3, offset +100 (+1 minutes)\n" + p +
                                     "Added time data, samples 4, offset +100 (+1 minutes)\n" + p +
                                     "Added time data, samples 5, offset -150 (-2 minutes)\n" + p +
                                     "-150  +0  +100  +100  +100  |  nTimeOffset = +100  (+1 minutes)\n");
}

TEST(NetworkTime, AdjustedClockAddsTheOffset) {
    SetMockTime(T0);
    // Compared with the current offset and not with 0, so the test holds whatever samples the
    // shared filter has.
    EXPECT_EQ(GetNetworkAdjustedTime(), T0 + GetNetworkTimeOffset());
    // Each call must return the same object, or samples would be spread over several filters.
    EXPECT_EQ(&NetworkTimeFilter(), &NetworkTimeFilter());
    SetMockTime(0);
}

} // namespace

#include "testutil/chainfixtures.h"
#include "testutil/indexchain.h"

#include "chain/reward.h"
#include "util/logging.h"
#include "util/options.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

constexpr int64_t FEES = 12345;

TEST(RewardTest, WorkRewardTable) {
    struct Case {
        int32_t nHeight;
        int64_t nSubsidy;
    };
    const Case cases[] = {
        {0, 0},
        {1, 364800000 * COIN_UNITS},
        {2, 0},
        {16999, 0},
        {17000, 50 * COIN_UNITS},
        {846799, 50 * COIN_UNITS},
        {846800, 25 * COIN_UNITS},
        {2 * 846800, 1250000000},
        {64 * 846800, 0}, // a shift of 64 bits or more leaves nothing
        {INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetProofOfWorkReward(c.nHeight, 0), c.nSubsidy) << c.nHeight;
        EXPECT_EQ(GetProofOfWorkReward(c.nHeight, FEES), c.nSubsidy + FEES) << c.nHeight;
    }
}

TEST(RewardTest, StakeRewardTable) {
    const uint32_t nOneAm = TEST_DAY_START + HOUR_SECONDS;
    struct Case {
        int32_t nHeight;
        uint32_t nTime;
        int64_t nSubsidy;
    };
    const Case cases[] = {
        {0, nOneAm, 0},
        {16239, nOneAm, 0},
        {16240, nOneAm, 150 * COIN_UNITS},     // 01:00:00 UTC, the first second of a flash hour
        {16240, nOneAm - 1, 100 * COIN_UNITS}, // 00:59:59 UTC
        {16240, nOneAm + HOUR_SECONDS - 1, 150 * COIN_UNITS},
        {16240, nOneAm + HOUR_SECONDS, 100 * COIN_UNITS},
        {846799, nOneAm - 1, 100 * COIN_UNITS},
        {846800, nOneAm - 1, 50 * COIN_UNITS},
        {846800, nOneAm, 75 * COIN_UNITS},
        {64 * 846800, nOneAm, 0},
        {INT32_MAX, nOneAm, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetProofOfStakeReward(999, 0, c.nHeight, c.nTime), c.nSubsidy) << c.nHeight << " " << c.nTime;
        EXPECT_EQ(GetProofOfStakeReward(999, FEES, c.nHeight, c.nTime), c.nSubsidy + FEES) << c.nHeight;
    }
}

TEST(RewardTest, FlashHours) {
    struct Case {
        uint32_t nSecondOfDay;
        bool fFlash;
    };
    const Case cases[] = {
        {6 * HOUR_SECONDS, true},       {21 * HOUR_SECONDS - 1, true}, // 20:59:59
        {21 * HOUR_SECONDS, false},                                    // 21:00:00
        {HOUR_SECONDS / 2, false},                                     // 00:30:00
        {15 * HOUR_SECONDS - 1, false},                                // 14:59:59
        {15 * HOUR_SECONDS, true},      {2 * HOUR_SECONDS - 1, true},  {24 * HOUR_SECONDS - 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFlashHour(TEST_DAY_START + c.nSecondOfDay), c.fFlash) << c.nSecondOfDay;
        EXPECT_EQ(IsFlashHourCopy(TEST_DAY_START + c.nSecondOfDay), c.fFlash) << c.nSecondOfDay;
    }
    // Every hour of several days, and the two tables agree; the day boundary is UTC midnight.
    for (uint32_t nHour = 0; nHour < 24 * 3; nHour++) {
        const uint32_t nTime = TEST_DAY_START + nHour * HOUR_SECONDS + 1799;
        const uint32_t h = nHour % 24;
        EXPECT_EQ(IsFlashHour(nTime), h == 1 || h == 6 || h == 15 || h == 20) << nHour;
        EXPECT_EQ(IsFlashHourCopy(nTime), IsFlashHour(nTime)) << nHour;
    }
    EXPECT_FALSE(IsFlashHour(0));
    EXPECT_TRUE(IsFlashHour(HOUR_SECONDS));
}

class RewardLogTest : public ChainTest {
protected:
    void TearDown() override {
        fVerboseLog = false;
        ChainTest::TearDown();
    }
};

TEST_F(RewardLogTest, CreationLinesOnlyWithVerboseLogAndOption) {
    const size_t nStart = dataDir.ReadLog().size();
    GetProofOfStakeReward(42, 0, 16240, TEST_DAY_START);
    EXPECT_EQ(dataDir.ReadLog(nStart).find("create="), std::string::npos);

    fVerboseLog = true;
    mapOptions["-printcreation"] = "1";
    GetProofOfStakeReward(18446744073709551615ULL, 0, 16240, TEST_DAY_START);
    GetProofOfWorkReward(17000, 5);
    const std::string strLog = dataDir.ReadLog(nStart);
    EXPECT_NE(strLog.find("GetProofOfStakeReward(): create=100.00 nCoinAge=18446744073709551615\n"), std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("GetProofOfWorkReward() : create=50.00 nSubsidy=5000000000\n"), std::string::npos) << strLog;
}

} // namespace

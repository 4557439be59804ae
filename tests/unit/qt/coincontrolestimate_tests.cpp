// The coin-control arithmetic: the estimate of a hand-chosen transaction over worked cases (size, priority, fee,
// change moved into the fee, split-block sends, negative change), the seven priority words at their boundaries,
// and the figures of one listed output, including a coin dated ahead of the clock.
#include "qt/coincontrolestimate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t COIN = COIN_CONTROL_COIN;

// Equal inputs given by value, depth and size. The round brackets choose the vector constructor
// that takes a count and a value to repeat.
std::vector<CoinControlInput> Inputs(int nCount, int64_t nValue, int nDepth, int nBytes = COIN_CONTROL_INPUT_BYTES) {
    return std::vector<CoinControlInput>(size_t(nCount), CoinControlInput{nValue, nDepth, nBytes});
}

// One row of the table: the input, then the expected results. Rows are filled by position, so a
// field moved or inserted here shifts the meaning of the values after it, and two neighbours of
// the same type would change places without a compile error.
struct EstimateCase {
    const char* name;
    CoinControlEstimateInput input;
    int nQuantity;
    int64_t nAmount;
    int64_t nBytes;
    int64_t nFee;
    int64_t nAfterFee;
    int64_t nChange;
    bool fLowOutput;
    bool fHasPayments;
    bool fBytesWarn;
    bool fChangeWarn;
};

// Size is 148 per input, 34 per output and 10 more, with one output added for change: one input
// and one payment give 148 + 2 * 34 + 10 = 226. Without entries two outputs are still counted,
// hence the 78 in the rows; entries of 0 count as outputs too, hence 3 * 34 for two of them. 68
// inputs make 68 * 148 + 78 = 10142 bytes, which costs 11 times the setting of 10000. The
// split-block rows pay 1000000 instead.
TEST(CoinControlEstimate, WorkedCases) {
    // Change is the amount less payments and fee. In the second row 500500000 - 500000000 - 10000
    // leaves 490000, which is below 1000000 and joins the fee: 10000 + 490000 = 500000, and the
    // size falls by one output from 226 to 192. Where the fee is already 1000000 the small change
    // stays and ChangeWarn is set. Change of exactly 0 also drops its output, while negative
    // change keeps it and is reported as it is. Without a positive payment the change stays 0 and
    // its output remains counted.
    const std::vector<EstimateCase> cases = {
        {"ten coins pay five",
         {{5 * COIN}, Inputs(1, 10 * COIN, 10), 10000, false},
         1,
         10 * COIN,
         226,
         10000,
         999990000,
         499990000,
         false,
         true,
         false,
         false},
        {"small change moves into the fee",
         {{5 * COIN}, Inputs(1, 500500000, 10), 10000, false},
         1,
         500500000,
         192,
         500000,
         500000000,
         0,
         false,
         true,
         false,
         false},
        {"no entries",
         {{}, Inputs(2, COIN, 3), 10000, false},
         2,
         2 * COIN,
         2 * 148 + 78,
         10000,
         2 * COIN - 10000,
         0,
         false,
         false,
         false,
         false},
        {"only zero amounts",
         {{0, 0}, Inputs(1, COIN, 3), 10000, false},
         1,
         COIN,
         148 + 3 * 34 + 10,
         10000,
         COIN - 10000,
         0,
         false,
         false,
         false,
         false},
        {"uncompressed key",
         {{}, Inputs(1, COIN, 3, COIN_CONTROL_INPUT_BYTES_UNCOMPRESSED), 10000, false},
         1,
         COIN,
         180 + 78,
         10000,
         COIN - 10000,
         0,
         false,
         false,
         false,
         false},
        {"68 inputs are over the size",
         {{COIN}, Inputs(68, COIN, 1), 10000, false},
         68,
         68 * COIN,
         10142,
         110000,
         68 * COIN - 110000,
         67 * COIN - 110000,
         false,
         true,
         true,
         false},
        {"a higher fee setting",
         {{COIN}, Inputs(1, 3 * COIN, 1), 50000, false},
         1,
         3 * COIN,
         226,
         50000,
         3 * COIN - 50000,
         2 * COIN - 50000,
         false,
         true,
         false,
         false},
        {"the inputs cannot pay",
         {{5 * COIN}, Inputs(1, 2 * COIN, 1), 10000, false},
         1,
         2 * COIN,
         226,
         10000,
         2 * COIN - 10000,
         -3 * COIN - 10000,
         false,
         true,
         false,
         false},
        {"a low output",
         {{500000}, Inputs(1, COIN, 1), 10000, false},
         1,
         COIN,
         226,
         10000,
         COIN - 10000,
         COIN - 500000 - 10000,
         true,
         true,
         false,
         false},
        {"split block: the fixed fee leaves the change negative",
         {{5 * COIN}, Inputs(1, 500500000, 10), 10000, true},
         1,
         500500000,
         226,
         1000000,
         499500000,
         -500000,
         false,
         true,
         false,
         false},
        {"split block: small positive change",
         {{4 * COIN}, Inputs(1, 401500000, 10), 10000, true},
         1,
         401500000,
         226,
         1000000,
         400500000,
         500000,
         false,
         true,
         false,
         true},
        {"split block: exact change drops its output",
         {{4 * COIN}, Inputs(1, 401000000, 10), 10000, true},
         1,
         401000000,
         192,
         1000000,
         400000000,
         0,
         false,
         true,
         false,
         false},
        {"split block without entries",
         {{}, Inputs(1, COIN, 10), 10000, true},
         1,
         COIN,
         226,
         1000000,
         COIN - 1000000,
         0,
         false,
         false,
         false,
         false},
        {"fee above the small amount keeps a small change",
         {{COIN}, Inputs(1, COIN + 1000000 + 500000, 1), 1000000, false},
         1,
         COIN + 1500000,
         226,
         1000000,
         COIN + 500000,
         500000,
         false,
         true,
         false,
         true},
        {"after fee never negative",
         {{}, Inputs(1, 5000, 1), 10000, false},
         1,
         5000,
         226,
         10000,
         0,
         0,
         false,
         false,
         false,
         false},
        {"nothing chosen", {{5 * COIN}, {}, 10000, false}, 0, 0, 0, 0, 0, 0, false, true, false, false},
    };
    for (const EstimateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CoinControlEstimate e = EstimateCoinControl(c.input);
        EXPECT_EQ(e.nQuantity, c.nQuantity);
        EXPECT_EQ(e.nAmount, c.nAmount);
        EXPECT_EQ(e.nBytes, c.nBytes);
        EXPECT_EQ(e.nFee, c.nFee);
        // Unlike the change, this figure stops at 0: an input of 5000 with a fee of 10000 gives 0,
        // not -5000.
        EXPECT_EQ(e.nAfterFee, c.nAfterFee);
        EXPECT_EQ(e.nChange, c.nChange);
        // An amount of 0 is no low output: the entry of 500000 sets the flag, the two zero entries
        // do not.
        EXPECT_EQ(e.fLowOutput, c.fLowOutput);
        // Payments are judged by the entries alone: the row with nothing chosen still has them,
        // the row with only zero amounts has none.
        EXPECT_EQ(e.HasPayments(), c.fHasPayments);
        EXPECT_EQ(e.BytesWarn(), c.fBytesWarn);
        EXPECT_EQ(e.ChangeWarn(), c.fChangeWarn);
        // Not a column of the table, as it follows from the quantity: without inputs there is no
        // priority to show.
        EXPECT_EQ(e.fHasPriority, c.nQuantity > 0);
    }
}

TEST(CoinControlEstimate, PriorityOfTheWorkedCase) {
    // The depth enters as one more than given: 1000000000 * (10 + 1) / 226 = 48672566.37. That
    // lies between 576000 and 57600000, the band of Medium.
    const CoinControlEstimate e = EstimateCoinControl({{5 * COIN}, Inputs(1, 10 * COIN, 10), 10000, false});
    // 10 coins at depth 10 over 226 bytes, measured before the change output is dropped or kept.
    EXPECT_NEAR(e.dPriority, 48672566.37, 0.01);
    EXPECT_EQ(PriorityLevelFor(e.dPriority), CoinPriorityLevel::Medium);
    EXPECT_FALSE(e.PriorityWarn());
    // With no inputs chosen the estimate counts as low priority.
    EXPECT_TRUE(EstimateCoinControl({{}, {}, 10000, false}).PriorityWarn());
}

TEST(CoinControlEstimate, PriorityBoundaries) {
    struct Boundary {
        double dPriority;
        CoinPriorityLevel level;
        bool fWarn;
    };
    // Each limit is tried just above and exactly on it, since a priority equal to a limit belongs
    // to the level below. The limits fall by a factor of 10 down to 57600000 and of 100 from
    // there, except that the last is 58 and not 57.6. The warning starts with LowMedium, so
    // 576000.0 warns and 576000.01 does not.
    const std::vector<Boundary> boundaries = {
        {5760000000.01, CoinPriorityLevel::Highest, false},
        {5760000000.0, CoinPriorityLevel::High, false},
        {576000000.01, CoinPriorityLevel::High, false},
        {576000000.0, CoinPriorityLevel::MediumHigh, false},
        {57600000.01, CoinPriorityLevel::MediumHigh, false},
        {57600000.0, CoinPriorityLevel::Medium, false},
        {576000.01, CoinPriorityLevel::Medium, false},
        {576000.0, CoinPriorityLevel::LowMedium, true},
        {5760.01, CoinPriorityLevel::LowMedium, true},
        {5760.0, CoinPriorityLevel::Low, true},
        {58.01, CoinPriorityLevel::Low, true},
        {58.0, CoinPriorityLevel::Lowest, true},
        {0.0, CoinPriorityLevel::Lowest, true},
        {-1.0, CoinPriorityLevel::Lowest, true},
    };
    for (const Boundary& b : boundaries) {
        SCOPED_TRACE(std::to_string(b.dPriority));
        EXPECT_EQ(PriorityLevelFor(b.dPriority), b.level);
        // Only the priority is set, because the warning has to follow from it without any other
        // figure of the estimate.
        CoinControlEstimate e;
        e.dPriority = b.dPriority;
        EXPECT_EQ(e.PriorityWarn(), b.fWarn);
    }
}

TEST(CoinControlEstimate, FiguresOfOneCoin) {
    // The floor is one hour and the cap 30 days, both in seconds. They are handed to the function,
    // so the rows do not depend on the settings of a chain.
    constexpr int64_t FLOOR = 3600;
    constexpr int64_t CAP = 2592000;
    constexpr int64_t DAY = 86400;
    struct FigureCase {
        const char* name;
        int64_t nValue;
        int64_t nAgeSeconds;
        uint64_t nNetWeight60;
        int64_t nWeightDays;
        int64_t nWeight;
        uint64_t nDaysToStake;
    };
    // Weight days are the whole days of age beyond the floor, from 0 up to the cap, and the weight
    // is those days times whole coins: 5.5 coins at 10 days weigh 5 * 10 = 50. Days to stake
    // divide the network figure by weight * 86400, with a weight of 0 taken as 1, and stop at 999.
    // A coin below the floor first waits for it: dated 100 days ahead, it needs 100 days + 3600 s
    // + 60000 s, still 100 whole days.
    const std::vector<FigureCase> cases = {
        {"ten days, 5.5 coins", 550000000, 10 * DAY + FLOOR, 50ull * 2 * 86400, 10, 50, 2},
        {"below the floor: waits for it", 5 * COIN, 1800, 0, 0, 0, 0},
        {"long below the floor", 5 * COIN, 0, 2ull * 86400, 0, 0, 2},
        {"capped at 30 days", COIN, 400 * DAY, 0, 30, 30, 0},
        {"days to stake capped", COIN, FLOOR + DAY, 60ull * 86400 * 5000, 1, 1, 999},
        {"dated in the future", 3 * COIN, -100 * DAY, 60ull * 1000, 0, 0, 100},
        {"far in the future stays in the cap", 3 * COIN, -4000 * DAY, 60ull * 1000, 0, 0, 999},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CoinFigures f = FiguresOfCoin(c.nValue, 4, c.nAgeSeconds, 148, c.nNetWeight60, FLOOR, CAP);
        EXPECT_EQ(f.nWeightDays, c.nWeightDays);
        EXPECT_EQ(f.nWeight, c.nWeight);
        EXPECT_EQ(f.nDaysToStake, c.nDaysToStake);
        // The age is passed on without floor or cap, so a coin dated ahead of the clock shows a
        // negative one.
        EXPECT_DOUBLE_EQ(f.dAgeDays, double(c.nAgeSeconds) / 86400);
        // Depth 4 counts as 5, and 226 is the input's 148 bytes plus 78 for two outputs and the
        // rest of a transaction.
        EXPECT_DOUBLE_EQ(f.dPriority, double(c.nValue) / 226 * 5);
    }
}

TEST(CoinControlEstimate, PotentialStakeAndNetWeight) {
    EXPECT_EQ(PotentialStakeAt(-1), 20);
    EXPECT_EQ(PotentialStakeAt(423399), 20);
    // The first step falls exactly on 423400. At three times that height the result is 5, not what
    // three halvings of 20 would leave.
    EXPECT_EQ(PotentialStakeAt(423400), 10);
    EXPECT_EQ(PotentialStakeAt(3 * 423400), 5);
    EXPECT_EQ(NetWeight60(0.0), 0u);
    // The fraction goes before the multiplication: 12 * 60 = 720, where 12.9 * 60 would be 774.
    EXPECT_EQ(NetWeight60(12.9), 720u);
    // True means an uncompressed public key, which has 65 bytes instead of 33 and so adds 32 to
    // the 148.
    EXPECT_EQ(CoinInputBytes(true), 180);
    EXPECT_EQ(CoinInputBytes(false), 148);
}

} // namespace

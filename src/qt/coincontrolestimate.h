#ifndef TOVALINT_QT_COINCONTROLESTIMATE_H
#define TOVALINT_QT_COINCONTROLESTIMATE_H

// The arithmetic of coin control, apart from the widgets that show it: the figures of one spendable output in the
// coin list (age, weight, days to stake, input size, priority) and the estimate of the transaction that would spend
// exactly the chosen outputs (size, priority, fee, change). Both are advisory; the wallet builds the real
// transaction with its own rules.

#include <cstdint>
#include <vector>

// Base units of one coin.
inline constexpr int64_t COIN_CONTROL_COIN = 100000000;
// An entry below this counts as a low output and a change below it as small; the fixed fee of a split-block send.
inline constexpr int64_t COIN_CONTROL_SMALL_AMOUNT = 1000000;
// Estimated bytes of one input: signature and a compressed (33-byte) public key, or an uncompressed one.
inline constexpr int COIN_CONTROL_INPUT_BYTES = 148;
inline constexpr int COIN_CONTROL_INPUT_BYTES_UNCOMPRESSED = 180;
// Bytes of one output and of the fixed part of a transaction (version, counts, lock time).
inline constexpr int COIN_CONTROL_OUTPUT_BYTES = 34;
inline constexpr int COIN_CONTROL_TX_OVERHEAD_BYTES = 10;
// The largest size shown without warning colour, and the largest priority shown in it.
inline constexpr int64_t COIN_CONTROL_MAX_PLAIN_BYTES = 9999;
inline constexpr double COIN_CONTROL_MAX_LOW_PRIORITY = 576000.0;
// Days to stake are never shown above this.
inline constexpr uint64_t COIN_CONTROL_MAX_DAYS_TO_STAKE = 999;

// The seven priority words, lowest first.
enum class CoinPriorityLevel { Lowest, Low, LowMedium, Medium, MediumHigh, High, Highest };
CoinPriorityLevel PriorityLevelFor(double dPriority);

// The estimated bytes of an input that spends an output whose public key is known to be uncompressed or not.
inline int CoinInputBytes(bool fUncompressedKey) {
    return fUncompressedKey ? COIN_CONTROL_INPUT_BYTES_UNCOMPRESSED : COIN_CONTROL_INPUT_BYTES;
}

// The figures of one listed output. nAgeSeconds is negative when the transaction is dated ahead of the clock.
struct CoinFigures {
    double dAgeDays = 0;
    int64_t nWeightDays = 0; // whole days counted for stake weight, never negative
    int64_t nWeight = 0;     // whole coins times nWeightDays
    double dPriority = 0;
    uint64_t nDaysToStake = 0;
};
CoinFigures FiguresOfCoin(int64_t nValue, int nDepth, int64_t nAgeSeconds, int nInputBytes, uint64_t nNetWeight60,
                          int64_t nStakeAgeFloor, int64_t nStakeAgeCap);
// Whole days counted for stake weight: the age beyond the floor, at most the cap, and never below 0 (a coin dated
// in the future has no weight rather than a negative one).
int64_t StakeWeightDays(int64_t nAgeSeconds, int64_t nStakeAgeFloor, int64_t nStakeAgeCap);
// What one stake would earn at this height, the same for every output.
int64_t PotentialStakeAt(int nBestHeight);
// The network's stake weight, whole, times 60, as the days-to-stake figure divides it.
uint64_t NetWeight60(double dNetStakeWeight);

// One chosen input and the estimate's inputs.
struct CoinControlInput {
    int64_t nValue = 0;
    int nDepth = 0;
    int nInputBytes = COIN_CONTROL_INPUT_BYTES;
};
struct CoinControlEstimateInput {
    std::vector<int64_t> vPayments; // the send page's entry amounts, zero and negative ones included
    std::vector<CoinControlInput> vInputs;
    int64_t nFeeRate = 10000; // the user's fee per started 1,000 bytes
    bool fSplitBlock = false;
};

struct CoinControlEstimate {
    int nQuantity = 0;
    int64_t nAmount = 0;
    int64_t nBytes = 0;
    double dPriority = 0;
    bool fHasPriority = false; // false when nothing is chosen: the priority word stays empty
    int64_t nFee = 0;
    int64_t nAfterFee = 0;
    int64_t nChange = 0; // negative when the chosen inputs cannot pay
    int64_t nPayTotal = 0;
    bool fLowOutput = false;

    bool HasPayments() const { return nPayTotal > 0; }
    bool BytesWarn() const { return nBytes > COIN_CONTROL_MAX_PLAIN_BYTES; }
    bool PriorityWarn() const { return dPriority <= COIN_CONTROL_MAX_LOW_PRIORITY; }
    bool ChangeWarn() const { return nChange > 0 && nChange < COIN_CONTROL_SMALL_AMOUNT; }
};

CoinControlEstimate EstimateCoinControl(const CoinControlEstimateInput& input);

#endif

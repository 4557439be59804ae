/*
 * Turns plain numbers into the figures of one listed output and the estimate for a chosen set.
 * FiguresOfCoin relies on StakeWeightDays and expects a network weight already scaled by
 * NetWeight60. EstimateCoinControl works in a fixed order, since size sets the fee and the fee
 * sets the change. No state is kept between calls.
 */
#include "qt/coincontrolestimate.h"

#include "qt/walletmodel.h"

#include <algorithm>

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
// The stake reward halves its step every this many blocks.
constexpr int POTENTIAL_STAKE_HEIGHT_STEP = 423400;
constexpr int64_t POTENTIAL_STAKE_BASE = 20;

} // namespace

CoinPriorityLevel PriorityLevelFor(double dPriority) {
    // The bounds are strict and tested from the top: exactly 576000 is LowMedium, which agrees
    // with PriorityWarn still warning at that value.
    if (dPriority > 5760000000.0) return CoinPriorityLevel::Highest;
    if (dPriority > 576000000.0) return CoinPriorityLevel::High;
    if (dPriority > 57600000.0) return CoinPriorityLevel::MediumHigh;
    if (dPriority > 576000.0) return CoinPriorityLevel::Medium;
    if (dPriority > 5760.0) return CoinPriorityLevel::LowMedium;
    if (dPriority > 58.0) return CoinPriorityLevel::Low;
    return CoinPriorityLevel::Lowest;
}

int64_t StakeWeightDays(int64_t nAgeSeconds, int64_t nStakeAgeFloor, int64_t nStakeAgeCap) {
    // The floor comes off before the cap applies: with a floor of 8 days and a cap of 30, an age
    // of 20 days counts 12.
    const int64_t nCounted = std::min(nAgeSeconds - nStakeAgeFloor, nStakeAgeCap);
    return std::max<int64_t>(nCounted, 0) / SECONDS_PER_DAY;
}

int64_t PotentialStakeAt(int nBestHeight) {
    // Whole-number division: 20 below height 423400, then 10, then 6 from 846800, and 0 once the
    // divisor exceeds 20.
    return POTENTIAL_STAKE_BASE / (nBestHeight / POTENTIAL_STAKE_HEIGHT_STEP + 1);
}

uint64_t NetWeight60(double dNetStakeWeight) {
    // Written as a negation so that NaN also gives 0 instead of reaching the integer cast.
    if (!(dNetStakeWeight > 0)) return 0;
    return static_cast<uint64_t>(dNetStakeWeight) * 60;
}

CoinFigures FiguresOfCoin(int64_t nValue, int nDepth, int64_t nAgeSeconds, int nInputBytes, uint64_t nNetWeight60,
                          int64_t nStakeAgeFloor, int64_t nStakeAgeCap) {
    CoinFigures figures;
    figures.dAgeDays = double(nAgeSeconds) / 60 / 60 / 24;
    figures.nWeightDays = StakeWeightDays(nAgeSeconds, nStakeAgeFloor, nStakeAgeCap);
    figures.nWeight = (nValue / COIN_CONTROL_COIN) * figures.nWeightDays;
    // The 78 equals two outputs of 34 bytes plus the overhead of 10, as EstimateCoinControl counts
    // for one input without payments.
    figures.dPriority = double(nValue) / (nInputBytes + 78) * (nDepth + 1);
    // An output without weight divides by 1, not by zero.
    const uint64_t nDivisor = figures.nWeight > 0 ? uint64_t(figures.nWeight) : 1;
    const uint64_t nWait = uint64_t(std::max<int64_t>(0, nStakeAgeFloor - nAgeSeconds));
    figures.nDaysToStake =
        std::min((nNetWeight60 / nDivisor + nWait) / SECONDS_PER_DAY, COIN_CONTROL_MAX_DAYS_TO_STAKE);
    return figures;
}

CoinControlEstimate EstimateCoinControl(const CoinControlEstimateInput& input) {
    CoinControlEstimate estimate;
    for (int64_t nPayment : input.vPayments) {
        estimate.nPayTotal += nPayment;
        if (nPayment > 0 && nPayment < COIN_CONTROL_SMALL_AMOUNT) estimate.fLowOutput = true;
    }

    double dPriorityInputs = 0;
    int64_t nInputBytes = 0;
    for (const CoinControlInput& coin : input.vInputs) {
        ++estimate.nQuantity;
        estimate.nAmount += coin.nValue;
        dPriorityInputs += double(coin.nValue) * (coin.nDepth + 1);
        nInputBytes += coin.nInputBytes;
    }
    // The payment total and low-output flag are already set here and survive an empty choice.
    if (estimate.nQuantity == 0) return estimate;

    // One output per entry and one for change; without entries, the two outputs of a payment with change.
    const int64_t nOutputs = input.vPayments.empty() ? 2 : int64_t(input.vPayments.size()) + 1;
    estimate.nBytes = nInputBytes + nOutputs * COIN_CONTROL_OUTPUT_BYTES + COIN_CONTROL_TX_OVERHEAD_BYTES;
    estimate.dPriority = dPriorityInputs / double(estimate.nBytes);
    estimate.fHasPriority = true;

    // 999 bytes count as one started kilobyte, 1000 as two.
    const int64_t nStartedKilobytes = 1 + estimate.nBytes / 1000;
    estimate.nFee = std::max(input.nFeeRate * nStartedKilobytes,
                             WalletModel::minimumSendFee(static_cast<unsigned int>(estimate.nBytes)));

    if (input.fSplitBlock) {
        estimate.nFee = COIN_CONTROL_SMALL_AMOUNT;
        if (estimate.HasPayments()) {
            estimate.nChange = estimate.nAmount - COIN_CONTROL_SMALL_AMOUNT - estimate.nPayTotal;
            if (estimate.nChange == 0) estimate.nBytes -= COIN_CONTROL_OUTPUT_BYTES;
        }
    } else if (estimate.HasPayments()) {
        estimate.nChange = estimate.nAmount - estimate.nFee - estimate.nPayTotal;
        // A change too small to be worth an output goes to the fee.
        if (estimate.nFee < COIN_CONTROL_SMALL_AMOUNT && estimate.nChange > 0 &&
            estimate.nChange < COIN_CONTROL_SMALL_AMOUNT) {
            // For example, 5000000 chosen, 4500000 paid and a fee of 10000 leave 490000, so the
            // fee becomes 500000.
            estimate.nFee += estimate.nChange;
            estimate.nChange = 0;
        }
        if (estimate.nChange == 0) estimate.nBytes -= COIN_CONTROL_OUTPUT_BYTES;
    }
    estimate.nAfterFee = std::max<int64_t>(estimate.nAmount - estimate.nFee, 0);
    return estimate;
}

#include "chain/reward.h"

#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"

#include <algorithm>
#include <cinttypes>
#include <iterator>

namespace {

constexpr int64_t SECONDS_PER_HOUR = 60 * 60;
constexpr int64_t HOURS_PER_DAY = 24;

constexpr int FLASH_HOURS[] = {1, 6, 15, 20};
// Kept apart from FLASH_HOURS on purpose: the reward rule reads its own table.
constexpr int FLASH_HOURS_COPY[] = {1, 6, 15, 20};

// Unix time has no leap seconds, so the UTC hour is plain arithmetic on the second count.
int UtcHour(uint32_t nTime) { return static_cast<int>(nTime / SECONDS_PER_HOUR % HOURS_PER_DAY); }

template <size_t N> bool HourInTable(const int (&table)[N], uint32_t nTime) {
    return std::find(std::begin(table), std::end(table), UtcHour(nTime)) != std::end(table);
}

// The subsidy after the halvings of the height; a shift by 64 or more bits leaves nothing.
int64_t Halved(int64_t nSubsidy, int32_t nHeight) {
    const int32_t nHalvings = nHeight / REWARD_HALVING_INTERVAL;
    if (nHalvings >= 64) return 0;
    return nSubsidy >> nHalvings;
}

bool LogCreation() { return fVerboseLog && GetOptionBool("-printcreation", false); }

} // namespace

bool IsFlashHour(uint32_t nTime) { return HourInTable(FLASH_HOURS, nTime); }

bool IsFlashHourCopy(uint32_t nTime) { return HourInTable(FLASH_HOURS_COPY, nTime); }

int64_t GetProofOfWorkReward(int32_t nHeight, int64_t nFees) {
    int64_t nSubsidy = 0;
    if (nHeight == 1)
        nSubsidy = FIRST_BLOCK_GRANT;
    else if (nHeight >= WORK_REWARD_START_HEIGHT)
        nSubsidy = Halved(WORK_REWARD, nHeight);
    if (LogCreation())
        DebugLogPrintf("GetProofOfWorkReward() : create=%s nSubsidy=%" PRId64 "\n", FormatMoneyAmount(nSubsidy).c_str(),
                       nSubsidy);
    return nSubsidy + nFees;
}

int64_t GetProofOfStakeReward(uint64_t nCoinAge, int64_t nFees, int32_t nHeight, uint32_t nBlockTime) {
    int64_t nSubsidy = 0;
    if (nHeight >= STAKE_REWARD_START_HEIGHT)
        nSubsidy = Halved(IsFlashHourCopy(nBlockTime) ? FLASH_STAKE_REWARD : STAKE_REWARD, nHeight);
    if (LogCreation())
        DebugLogPrintf("GetProofOfStakeReward(): create=%s nCoinAge=%" PRIu64 "\n", FormatMoneyAmount(nSubsidy).c_str(),
                       nCoinAge);
    return nSubsidy + nFees;
}

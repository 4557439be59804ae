// Block rewards and flash hours.
//
// A work block may create its subsidy plus the fees of its transactions, a stake block its stake reward plus
// the fees. Both subsidies halve every REWARD_HALVING_INTERVAL heights. Four UTC hours of each day are flash
// hours: stake blocks then aim at a shorter spacing (chain/difficulty.h) and earn FLASH_STAKE_REWARD.
#pragma once

#include "chain/chainparams.h"

#include <cstdint>

// Both subsidies halve every this many heights.
inline constexpr int32_t REWARD_HALVING_INTERVAL = 846800;
// The work reward of height 1, which funds the chain: 364,800,000 coins.
inline constexpr int64_t FIRST_BLOCK_GRANT = 364800000 * COIN_UNITS;
// Work blocks below this height (other than height 1) create nothing.
inline constexpr int32_t WORK_REWARD_START_HEIGHT = 17000;
inline constexpr int64_t WORK_REWARD = 50 * COIN_UNITS;
// Stake blocks below this height create nothing.
inline constexpr int32_t STAKE_REWARD_START_HEIGHT = 16240;
inline constexpr int64_t STAKE_REWARD = 100 * COIN_UNITS;
inline constexpr int64_t FLASH_STAKE_REWARD = 150 * COIN_UNITS;

// Whether the UTC hour (0-23) of the time is a flash hour: 1, 6, 15 or 20, the whole hour.
bool IsFlashHour(uint32_t nTime);
// The same test with its own copy of the hour table; the stake reward uses it.
bool IsFlashHourCopy(uint32_t nTime);

// The work subsidy of the height plus the fees. Heights are not negative.
int64_t GetProofOfWorkReward(int32_t nHeight, int64_t nFees);
// The stake reward of the height and block time plus the fees. The coin age is only logged.
int64_t GetProofOfStakeReward(uint64_t nCoinAge, int64_t nFees, int32_t nHeight, uint32_t nBlockTime);

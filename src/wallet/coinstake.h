// The coin stake: the main wallet's side of a proof-of-stake block. The staking loop asks CWallet::CreateCoinStake
// for the block's coinstake; the wallet lists its stakeable coins, searches a short window of time stamps for one
// whose kernel meets the target, builds the coinstake around it, pays the side-stake shares of the reward and signs
// it. The same coin list gives the stake weight that status reports show (CWallet::ComputeStakeWeight). The
// wallet's members are declared in wallet/wallet.h; the side-stake list comes from pStakeWallet.
//
// Coinstake layout:
//   coinstake := inputs  output0  output1  [output2]  sidestake*
//   inputs    := kernel input, then the combined inputs in the order they were added (sequence 0xFFFFFFFF)
//   output0   := value 0, empty script          what makes the transaction a coinstake
//   output1   := the stake output, to the stake script
//   output2   := the second half of a split stake, to the same script
//   sidestake := one output per paid side-stake entry, in the order of mapSideStakePercent
//
// Lock order: cs_main, then the main wallet's cs_wallet; the side-stake wallet's cs_wallet is taken alone.
#pragma once

#include "chain/chainparams.h"

#include <cstdint>
#include <string>
#include <utility>

// One call never tests more time stamps per coin than this.
inline constexpr int64_t MAX_STAKE_SEARCH_SECONDS = 60;
// A coin is tested only when its block is this much older than the minimum age at the coinstake's time stamp.
inline constexpr uint32_t STAKE_SEARCH_SLACK_SECONDS = 60;
// Combining stops at this credit and never takes a coin this large: 1,000 coins.
inline constexpr int64_t STAKE_COMBINE_LIMIT = 1000 * COIN_UNITS;
// Combining stops at this many inputs.
inline constexpr size_t MAX_STAKE_INPUTS = 100;
// A coinstake of this serialized size or more is refused.
inline constexpr size_t MAX_COINSTAKE_BYTES = 100000;
// A split stake's first half is a whole number of cents.
inline constexpr int64_t STAKE_SPLIT_UNIT = CENT_UNITS;
// The reward of a stake block may not be below this once the chain pays stake rewards.
inline constexpr int32_t STAKE_REWARD_REQUIRED_ABOVE_HEIGHT = 16240;

// A side-stake percentage text as a number, read the same whatever locale the process has set (the desktop
// interface sets one, which would read "12.5" as 12): leading white space and a sign allowed, the longest decimal
// prefix taken, 0 for a text without one.
double ParseSideStakePercent(const std::string& strPercent);

// Whether a stake of the kernel's value and the reward r is split in two: (value + r) / 2 above the threshold
// (whole coins).
bool StakeSplitWanted(int64_t nKernelValue, int64_t nReward, uint64_t nSplitThresholdCoins);

// The two halves of a split stake's remainder: the first a whole number of cents not above half, the second the
// rest.
std::pair<int64_t, int64_t> SplitStakeRemainder(int64_t nRemainder);

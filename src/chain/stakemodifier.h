// The stake modifier: 64 bits of entropy that every index entry carries and that the stake kernel
// (chain/kernel.h) mixes into its hash, so that the kernel of a coin depends on blocks made after the coin.
//
// A new modifier is generated at most once per nStakeModifierPeriod slot (300 s): its bit r is the entropy bit of
// the block picked in round r from the blocks of the selection interval before the slot, each pick decided by a
// hash of the block's proof hash and the previous modifier. Section r of the interval is
// StakeModifierSectionLength(r) seconds long; the 64 sections add up to 7,753 s with a 300-second period.
//
// Selection hash input, 40 bytes hashed with double SHA-256:
//   selection := uint256 hashProof (32 bytes)  uint64 previous modifier (8 bytes, little-endian)
#pragma once

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

inline constexpr int STAKE_MODIFIER_ROUNDS = 64;

// (time, block hash) of a block that may be picked.
typedef std::pair<int64_t, uint256> StakeModifierCandidate;

// nStakeModifierPeriod * 63 / (63 + (63 - nSection) * 4) in unsigned 32-bit arithmetic: 60 s for sections 0 and
// 1, growing to 300 s for section 63. The section must lie in 0 to 63.
int64_t StakeModifierSectionLength(int nSection);
// The sum of the 64 section lengths: 7,753 s.
int64_t StakeModifierSelectionInterval();

// The modifier and time of the newest entry at or before pindex that generated one. Fails (reported) when the
// walk reaches the first entry of the chain without finding one.
[[nodiscard]] bool GetLastStakeModifier(const CBlockIndexEntry* pindex, uint64_t& nModifier, int64_t& nModifierTime);

// Picks among the sorted candidates not yet selected: the one with the smallest selection hash (stake entries'
// hashes shifted right by 32 bits), scanning until the first candidate later than nSelectionIntervalStop once
// one has been found. Fails (reported) when a candidate is not in mapBlockIndex; fails silently when every
// candidate is already selected. Under cs_main.
[[nodiscard]] bool SelectBlockFromCandidates(const std::vector<StakeModifierCandidate>& vSortedByTimestamp,
                                             const std::map<uint256, const CBlockIndexEntry*>& mapSelectedBlocks,
                                             int64_t nSelectionIntervalStop, uint64_t nStakeModifierPrev,
                                             const CBlockIndexEntry*& pindexSelected) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The modifier of the entry that will follow pindexPrev (null: the genesis block, whose modifier is 0), and
// whether it is newly generated. False (reported) when it cannot be computed; the block is then refused.
// The caller holds cs_main.
[[nodiscard]] bool ComputeNextStakeModifier(const CBlockIndexEntry* pindexPrev, uint64_t& nStakeModifier,
                                            bool& fGeneratedStakeModifier) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

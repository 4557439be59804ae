// Targets: the retarget after every block of a kind, the flash-hour state changes, the easiest target allowed
// some time after a synchronised checkpoint, and the proof-of-work test.
//
// Work and stake blocks each have their own target, retargeted after every block of that kind against the last
// two blocks of the kind. A stake block in a flash hour (chain/reward.h) aims at nFlashStakeSpacing against
// bnFlashStakeTargetLimit; when the flash state of the new block differs from the last stake block's, the new
// target resumes from the last stake block of the new state's previous period instead.
//
// Everything here is consensus arithmetic in CBigNum with truncating division, in the order of the formulas
// below; the walks read only fields that never change once an entry is indexed, so no lock is taken.
#pragma once

#include "chain/blockindex.h"
#include "util/bignum.h"
#include "util/uint256.h"

#include <cstdint>

// Retarget windows in seconds; divided by the spacing they give the averaging count N (30, 20, 10).
inline constexpr int64_t WORK_RETARGET_WINDOW = 60 * 60;
inline constexpr int64_t STAKE_RETARGET_WINDOW = 2 * 60 * 60;
inline constexpr int64_t FLASH_STAKE_RETARGET_WINDOW = 10 * 60;
// EasiestTargetAfter doubles the target once per this many seconds of span.
inline constexpr int64_t TARGET_DOUBLING_STEP = 24 * 60 * 60;

// From the entry back along pprev, the first entry of the kind; an entry without predecessor ends the walk
// and is returned whatever its kind. Null for null.
const CBlockIndexEntry* LastBlockOfKind(const CBlockIndexEntry* pindex, bool fProofOfStake);

// From the entry back along pprev, the newest entry whose time's flash state is fFlash, then from there back
// to the newest stake entry; an entry without predecessor ends either walk and is the result. Null for null.
const CBlockIndexEntry* LastStakeBlockOfFlashState(const CBlockIndexEntry* pindex, bool fFlash);

// The compact target that the next block of the kind, stamped nTime, must carry on top of pindexLast.
uint32_t NextTargetBits(const CBlockIndexEntry* pindexLast, bool fProofOfStake, uint32_t nTime);

// The base target doubled once, then once more per started TARGET_DOUBLING_STEP of a positive span, stopping
// at the limit. Callers pass spans between 32-bit block times, so at most 49,711 doublings can occur.
uint32_t EasiestTargetAfter(const CBigNum& bnLimit, uint32_t nBase, int64_t nSpan);
uint32_t MinimumWorkAfter(uint32_t nBase, int64_t nSpan);
// Against the flash-hour limit when the block time is in a flash hour.
uint32_t MinimumStakeAfter(uint32_t nBase, int64_t nSpan, uint32_t nBlockTime);

// Whether the compact target is positive, no easier than bnWorkTargetLimit, and met by the hash (a hash equal
// to the target meets it). Failures are reported.
[[nodiscard]] bool CheckProofOfWork(const uint256& hash, uint32_t nBits);

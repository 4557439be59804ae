// The stake kernel: what proves a proof-of-stake block. The output that the coinstake's first input spends must
// give a kernel hash at or below the block's target weighted by the output's coin-days, so that larger and older
// coins stake more easily. The hash mixes in a stake modifier (chain/stakemodifier.h) generated well after the
// output was confirmed, so a staker can search only over the coinstake time.
//
// Kernel record, 28 bytes (integers little-endian), hashed with double SHA-256:
//   kernel := uint64 stake modifier  uint32 time of the staked output's block
//             uint32 offset of the staked transaction in that block  uint32 staked transaction's time
//             uint32 output index  uint32 coinstake time
// The offset makes a transaction's position in its block part of consensus.
//
// Weight W (signed 64-bit, truncating, left to right):
//   (output value / COIN_UNITS) * CoinAgeWeight(staked transaction's time, coinstake time) / COIN_DAY_SECONDS
// and the kernel's target is W times the decoded compact target.
#pragma once

#include "chain/block.h"
#include "chain/chainstate.h"
#include "script/txtypes.h"
#include "util/bignum.h"
#include "util/uint256.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr size_t KERNEL_RECORD_SIZE = 28;

std::array<unsigned char, KERNEL_RECORD_SIZE> KernelRecordBytes(uint64_t nStakeModifier, uint32_t nTimeBlockFrom,
                                                                uint32_t nTxPrevOffset, uint32_t nTimeTxPrev,
                                                                uint32_t nPrevout, uint32_t nTimeTx);

// The seconds of a span that count for stake: end - begin - nStakeAgeFloor, at most nStakeAgeCap; negative for a
// span shorter than the minimum age.
int64_t CoinAgeWeight(int64_t nIntervalBeginning, int64_t nIntervalEnd);

// A stake block's time must equal its coinstake's time.
bool CoinstakeTimeMatchesBlock(int64_t nTimeBlock, int64_t nTimeTx);

// The modifier a kernel of an output in the block hashBlockFrom uses: that of the first entry after the block,
// along the best chain, that generated a modifier at least the selection interval (7,753 s) after the block,
// with the height and time of that generation. Fails while the best chain holds no such entry. The caller holds
// cs_main.
[[nodiscard]] bool GetKernelStakeModifier(const uint256& hashBlockFrom, uint64_t& nStakeModifier,
                                          int32_t& nStakeModifierHeight, int64_t& nStakeModifierTime, bool fPrint)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Whether output prevout.n of txPrev, which lies nTxPrevOffset bytes into the block with header blockFrom, makes
// a kernel for a coinstake stamped nTimeTx under the compact target nBits. Fills the kernel hash and the weighted
// target (its low 256 bits) once both are known; a kernel above its target is false without a message. The
// caller holds cs_main.
//
// hashBlockFrom is blockFrom's hash, which the caller computes once (a search checks every second of its window
// against one block, and a block hash is a whole scrypt hash). It is held to the header: the index entry under
// it must carry blockFrom's header fields and previous block, or the check fails with a message, as it does for
// a hash that is not indexed.
[[nodiscard]] bool CheckStakeKernelHash(uint32_t nBits, const CBlock& blockFrom, const uint256& hashBlockFrom,
                                        uint32_t nTxPrevOffset, const CTransaction& txPrev, const COutPoint& prevout,
                                        uint32_t nTimeTx, uint256& hashProofOfStake, uint256& targetProofOfStake,
                                        bool fPrint) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// A kernel's target: the decoded compact target times the output's weight, and how a kernel hash compares to it.
struct CKernelTarget {
    int64_t nWeight = 0;
    uint256 low; // the low 256 bits of the product, the target CheckStakeKernelHash reports
    enum Kind { NONE_MEET, LOW_BITS, ALL_MEET } kind = NONE_MEET;
};

// One coin of a staking search, which checks the coin at every second of its window: what a kernel check of the
// coin finds the same at every time stamp (the staked block's index entry, the header held to it, the stake
// modifier and the decoded target) is found once, so that each further check costs about its kernel record's
// hash, and the weighted target once per weight. Check gives what CheckStakeKernelHash gives for the same arguments,
// messages included, as long as the best chain is the one the coin was made on: the caller makes it anew once the tip
// changes. blockFrom, txPrev and hashBlockFrom must outlive it. The caller holds cs_main for both.
class CStakeKernelCoin {
public:
    CStakeKernelCoin(uint32_t nBits, const CBlock& blockFrom, const uint256& hashBlockFrom, uint32_t nTxPrevOffset,
                     const CTransaction& txPrev, const COutPoint& prevout) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    [[nodiscard]] bool Check(uint32_t nTimeTx, uint256& hashProofOfStake, uint256& targetProofOfStake, bool fPrint)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);

private:
    uint32_t nBits;
    const CBlock& blockFrom;
    const uint256& hashBlockFrom;
    uint32_t nTxPrevOffset;
    const CTransaction& txPrev;
    COutPoint prevout;
    CBigNum bnTarget;
    // Found when the coin was made; otherwise every check runs in full.
    bool fModifierKnown = false;
    uint64_t nStakeModifier = 0;
    int32_t nStakeModifierHeight = 0;
    int64_t nStakeModifierTime = 0;
    // The target of the last weight checked.
    std::optional<CKernelTarget> target;
};

// Checks a block's coinstake: its first input's signature and kernel, read through the index database. Raises
// tx.nDoSScore by 1 when the spent transaction is unknown or the kernel fails, and by 100 for a bad signature.
// The caller holds cs_main.
[[nodiscard]] bool CheckProofOfStake(const CTransaction& tx, uint32_t nBits, uint256& hashProofOfStake,
                                     uint256& targetProofOfStake) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

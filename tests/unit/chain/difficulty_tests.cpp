// Expected targets were computed apart from this code, with arbitrary-precision integers, from the retarget
// formula target * ((N - 1) * spacing + 2 * actual) / ((N + 1) * spacing).
#include "testutil/chainfixtures.h"
#include "testutil/indexchain.h"

#include "chain/chainparams.h"
#include "chain/difficulty.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint32_t WORK_LIMIT_BITS = 0x1e0fffff;
constexpr uint32_t STAKE_LIMIT_BITS = 0x1f3fffff;
constexpr uint32_t BITS_A = 0x1d00ffff;
// Its mantissa's top byte has the high bit set, so compact results need the size byte raised.
constexpr uint32_t BITS_B = 0x1c7fffff;

class DifficultyTest : public ChainTest {
protected:
    CIndexChain chain;
    CBlockIndexEntry* pgenesis = nullptr;

    void SetUp() override {
        ChainTest::SetUp();
        pgenesis = chain.Add(nullptr, TEST_DAY_START - 86400, false, WORK_LIMIT_BITS);
    }
};

TEST_F(DifficultyTest, LimitUntilTwoBlocksOfTheKindFollowTheFirstEntry) {
    const uint32_t nTime = TEST_DAY_START + 3 * HOUR_SECONDS;
    EXPECT_EQ(NextTargetBits(nullptr, false, nTime), WORK_LIMIT_BITS);
    EXPECT_EQ(NextTargetBits(nullptr, true, nTime), STAKE_LIMIT_BITS);
    EXPECT_EQ(NextTargetBits(pgenesis, false, nTime), WORK_LIMIT_BITS);
    EXPECT_EQ(NextTargetBits(pgenesis, true, nTime), STAKE_LIMIT_BITS);

    // One work block on the genesis entry: the second-last of the kind would be the first entry.
    CBlockIndexEntry* pw1 = chain.Add(pgenesis, nTime, false, BITS_A);
    EXPECT_EQ(NextTargetBits(pw1, false, nTime), WORK_LIMIT_BITS);
    // One stake block: the walk for the second one reaches the first entry.
    CBlockIndexEntry* ps1 = chain.Add(pw1, nTime + 100, true, BITS_A);
    EXPECT_EQ(NextTargetBits(ps1, true, nTime), STAKE_LIMIT_BITS);
    EXPECT_EQ(NextTargetBits(ps1, false, nTime), WORK_LIMIT_BITS);

    // With two of each the targets follow the blocks.
    CBlockIndexEntry* pw2 = chain.Add(ps1, nTime + 120, false, BITS_A);
    CBlockIndexEntry* ps2 = chain.Add(pw2, nTime + 460, true, BITS_A);
    EXPECT_EQ(NextTargetBits(ps2, false, nTime), BITS_A);
    EXPECT_EQ(NextTargetBits(ps2, true, nTime + 500), BITS_A);
}

TEST_F(DifficultyTest, WorkRetargetFollowsTheLastSpacing) {
    struct Case {
        int64_t nSpacing;
        uint32_t nExpectedA;
        uint32_t nExpectedB;
    };
    const Case cases[] = {
        {120, BITS_A, BITS_B},         // on target: unchanged
        {60, 0x1d00f7bc, 0x1c7bdef6},  // faster: harder by 30/31
        {360, 0x1d012107, 0x1d009084}, // slower: easier by 35/31
        {0, 0x1d00ef7a, 0x1c77bdee},   {1, 0x1d00ef9e, 0x1c77cf8c},
        {-5, BITS_A, BITS_B}, // a block stamped before its predecessor counts one spacing
    };
    const uint32_t t = TEST_DAY_START + 3 * HOUR_SECONDS;
    for (const Case& c : cases) {
        for (const uint32_t nBits : {BITS_A, BITS_B}) {
            CIndexChain local;
            CBlockIndexEntry* pw1 = local.Add(pgenesis, t, false, 0x1b0404cb); // its own target is not used
            CBlockIndexEntry* pw2 = local.Add(pw1, static_cast<uint32_t>(t + c.nSpacing), false, nBits);
            // Stake blocks in between do not count for the work target.
            CBlockIndexEntry* ps = local.Add(pw2, t + 5000, true, STAKE_LIMIT_BITS);
            const uint32_t nExpected = nBits == BITS_A ? c.nExpectedA : c.nExpectedB;
            EXPECT_EQ(NextTargetBits(pw2, false, t + 9999), nExpected) << c.nSpacing;
            EXPECT_EQ(NextTargetBits(ps, false, t + 9999), nExpected) << c.nSpacing;
        }
    }
}

TEST_F(DifficultyTest, StakeRetargetOutsideAndInsideFlashHours) {
    struct Case {
        uint32_t nFirst; // second of the test day of the second-last stake block
        int64_t nSpacing;
        uint32_t nNewTime;
        uint32_t nExpectedA;
        uint32_t nExpectedB;
    };
    const uint32_t nTwoAm = 2 * HOUR_SECONDS + 600, nOneAm = HOUR_SECONDS;
    const Case cases[] = {
        {nTwoAm, 360, nTwoAm + 900, BITS_A, BITS_B},
        {nTwoAm, 720, nTwoAm + 900, 0x1d011860, 0x1d008c30},
        {nTwoAm, 100, nTwoAm + 900, 0x1d00ee63, 0x1c77321c},
        {nTwoAm, -1, nTwoAm + 900, BITS_A, BITS_B}, // second-last stamped later: unchanged
        {nOneAm + 100, 60, nOneAm + 300, BITS_A, BITS_B},
        {nOneAm + 100, 30, nOneAm + 300, 0x1d00e8b9, 0x1c745d16},
        {nOneAm + 100, 0, nOneAm + 300, 0x1d00d173, 0x1c68ba2d},
        {nOneAm + 100, 600, nOneAm + 900, 0x1d02a2e6, 0x1d015174},
    };
    for (const Case& c : cases) {
        for (const uint32_t nBits : {BITS_A, BITS_B}) {
            CIndexChain local;
            CBlockIndexEntry* ps1 = local.Add(pgenesis, TEST_DAY_START + c.nFirst, true, 0x1b0404cb);
            CBlockIndexEntry* ps2 =
                local.Add(ps1, static_cast<uint32_t>(TEST_DAY_START + c.nFirst + c.nSpacing), true, nBits);
            CBlockIndexEntry* pw = local.Add(ps2, TEST_DAY_START + c.nFirst + 1, false, WORK_LIMIT_BITS);
            const uint32_t nExpected = nBits == BITS_A ? c.nExpectedA : c.nExpectedB;
            EXPECT_EQ(NextTargetBits(ps2, true, TEST_DAY_START + c.nNewTime), nExpected) << c.nSpacing;
            EXPECT_EQ(NextTargetBits(pw, true, TEST_DAY_START + c.nNewTime), nExpected) << c.nSpacing;
        }
    }
}

// A day of stake blocks across the first flash hour:
//   S0 00:20 (BITS_S0), W 00:30, S1 01:10, S2 01:20 (BITS_S2), W 01:30, S3 02:10, S4 02:16
TEST_F(DifficultyTest, FlashStateChangesResumeFromTheLastPeriodOfTheNewState) {
    const uint32_t nMinute = 60;
    const uint32_t BITS_S0 = 0x1c654321, BITS_S2 = 0x1c123456;
    CBlockIndexEntry* pw0 = chain.Add(pgenesis, TEST_DAY_START + 5 * nMinute, false, BITS_A);
    CBlockIndexEntry* ps0 = chain.Add(pw0, TEST_DAY_START + 20 * nMinute, true, BITS_S0);
    CBlockIndexEntry* pwa = chain.Add(ps0, TEST_DAY_START + 30 * nMinute, false, BITS_A);
    CBlockIndexEntry* ps1 = chain.Add(pwa, TEST_DAY_START + 70 * nMinute, true, 0x1c0a0a0a);
    CBlockIndexEntry* ps2 = chain.Add(ps1, TEST_DAY_START + 80 * nMinute, true, BITS_S2);
    CBlockIndexEntry* pwb = chain.Add(ps2, TEST_DAY_START + 90 * nMinute, false, BITS_A);
    CBlockIndexEntry* ps3 = chain.Add(pwb, TEST_DAY_START + 130 * nMinute, true, 0x1c0b0b0b);
    CBlockIndexEntry* ps4 = chain.Add(ps3, TEST_DAY_START + 136 * nMinute, true, 0x1c0c0c0c);

    // Out of the flash hour: the last stake block S2 lies in it, the new block at 02:00 does not. The walk finds
    // the newest block stamped outside a flash hour (the work block at 00:30) and the stake block S0 before it:
    // 19/21 of S0's target.
    EXPECT_EQ(LastStakeBlockOfFlashState(ps2, false), ps0);
    EXPECT_EQ(NextTargetBits(pwb, true, TEST_DAY_START + 2 * HOUR_SECONDS), 0x1c5b9e42u);

    // Into the next flash hour at 06:05: the last stake block S4 lies outside. The newest block stamped in a flash
    // hour is the work block at 01:30; the stake block at or before it is S2: 9/11 of S2's target.
    EXPECT_EQ(LastStakeBlockOfFlashState(ps4, true), ps2);
    EXPECT_EQ(NextTargetBits(ps4, true, TEST_DAY_START + 6 * HOUR_SECONDS + 5 * nMinute), 0x1c0ee500u);

    // No change within a state: the last two stake blocks decide (S4 - S3 = 360 s outside flash hours).
    EXPECT_EQ(NextTargetBits(ps4, true, TEST_DAY_START + 3 * HOUR_SECONDS), 0x1c0c0c0cu);
    // Work targets know nothing of flash hours.
    EXPECT_EQ(NextTargetBits(ps4, false, TEST_DAY_START + 6 * HOUR_SECONDS), NextTargetBits(ps4, false, 0));

    // A walk that finds no block of the wanted state ends at the first entry of the chain.
    EXPECT_EQ(LastStakeBlockOfFlashState(ps1, false), ps0);
    EXPECT_EQ(LastStakeBlockOfFlashState(pwa, true), pgenesis);
    EXPECT_EQ(LastStakeBlockOfFlashState(nullptr, true), nullptr);
    EXPECT_EQ(LastBlockOfKind(nullptr, true), nullptr);
    EXPECT_EQ(LastBlockOfKind(pwb, true), ps2);
    EXPECT_EQ(LastBlockOfKind(pwa, false), pwa);
    EXPECT_EQ(LastBlockOfKind(ps0, false), pw0);
    EXPECT_EQ(LastBlockOfKind(pw0, true), pgenesis); // the first entry, whatever its kind
}

TEST_F(DifficultyTest, ResultsAboveTheLimitOrNotPositiveBecomeTheLimit) {
    struct Case {
        bool fStake;
        uint32_t nBits;
        int64_t nSpacing;
        uint32_t nExpected;
    };
    const Case cases[] = {
        {false, WORK_LIMIT_BITS, 360, WORK_LIMIT_BITS}, // easier than the limit
        {true, STAKE_LIMIT_BITS, 720, STAKE_LIMIT_BITS},
        {false, 0x1f00ffff, 120, WORK_LIMIT_BITS}, // already beyond the limit
        {false, 0, 120, WORK_LIMIT_BITS},          // zero
        {true, 0x01003456, 360, STAKE_LIMIT_BITS}, // decodes to zero
        {false, 0x1d80ffff, 120, WORK_LIMIT_BITS}, // negative
        {true, 0x04800000, 360, STAKE_LIMIT_BITS}, // negative zero
    };
    const uint32_t t = TEST_DAY_START + 3 * HOUR_SECONDS;
    for (const Case& c : cases) {
        CIndexChain local;
        CBlockIndexEntry* p1 = local.Add(pgenesis, t, c.fStake, BITS_A);
        CBlockIndexEntry* p2 = local.Add(p1, static_cast<uint32_t>(t + c.nSpacing), c.fStake, c.nBits);
        EXPECT_EQ(NextTargetBits(p2, c.fStake, t + 1000), c.nExpected) << std::hex << c.nBits;
    }
}

TEST_F(DifficultyTest, TestNetworkWorkLimit) {
    SelectChainParameters(true);
    EXPECT_EQ(NextTargetBits(nullptr, false, TEST_DAY_START), 0x1f00ffffu);
    CBlockIndexEntry* p1 = chain.Add(pgenesis, TEST_DAY_START, false, 0x1f00ffff);
    CBlockIndexEntry* p2 = chain.Add(p1, TEST_DAY_START + 360, false, 0x1f00ffff);
    EXPECT_EQ(NextTargetBits(p2, false, TEST_DAY_START + 400), 0x1f00ffffu);
    EXPECT_EQ(MinimumWorkAfter(0x1f00ffff, 0), 0x1f00ffffu);
}

TEST(EasiestTargetTest, DoublesOncePerDayOfSpanUpToTheLimit) {
    struct Case {
        int64_t nSpan;
        uint32_t nExpected;
    };
    const Case cases[] = {
        {0, 0x1d01fffe},                                                    // the base doubled once
        {-100, 0x1d01fffe},                                                 // a block older than the checkpoint
        {1, 0x1d03fffc},      {86400, 0x1d03fffc},  {86401, 0x1d07fff8},    // two more doublings at most
        {172800, 0x1d07fff8}, {172801, 0x1d0ffff0}, {10000000, 0x1e0fffff}, // capped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EasiestTargetAfter(bnWorkTargetLimit, BITS_A, c.nSpan), c.nExpected) << c.nSpan;
        EXPECT_EQ(MinimumWorkAfter(BITS_A, c.nSpan), c.nExpected) << c.nSpan;
        const uint32_t nStakeExpected = c.nExpected == 0x1e0fffff ? STAKE_LIMIT_BITS : c.nExpected;
        EXPECT_EQ(MinimumStakeAfter(BITS_A, c.nSpan, TEST_DAY_START), nStakeExpected) << c.nSpan;
        EXPECT_EQ(MinimumStakeAfter(BITS_A, c.nSpan, TEST_DAY_START + HOUR_SECONDS), nStakeExpected) << c.nSpan;
    }
    // A base at the limit stays there, one just below is capped after its first doubling.
    EXPECT_EQ(MinimumWorkAfter(WORK_LIMIT_BITS, 0), WORK_LIMIT_BITS);
    EXPECT_EQ(MinimumWorkAfter(0x1e0a0000, 0), WORK_LIMIT_BITS);
    // The widest span two 32-bit times can have ends at the limit too.
    EXPECT_EQ(MinimumStakeAfter(0x03000001, 0xFFFFFFFFLL, TEST_DAY_START), STAKE_LIMIT_BITS);
}

class ProofOfWorkTest : public ChainTest {};

TEST_F(ProofOfWorkTest, TargetRangeAndHashAgainstTarget) {
    const CBigNum bnTarget = CBigNum().AssignCompact(BITS_A);
    const uint256 target = bnTarget.ToUint256();
    EXPECT_TRUE(CheckProofOfWork(target, BITS_A)); // equal passes
    EXPECT_TRUE(CheckProofOfWork(0, BITS_A));
    // The limit's compact form keeps only 24 bits of it: the decoded value is what a hash must meet.
    const uint256 limitTarget = CBigNum().AssignCompact(WORK_LIMIT_BITS).ToUint256();
    EXPECT_TRUE(CheckProofOfWork(limitTarget, WORK_LIMIT_BITS));
    EXPECT_FALSE(CheckProofOfWork(limitTarget + 1, WORK_LIMIT_BITS));

    const size_t nStart = dataDir.ReadLog().size();
    EXPECT_FALSE(CheckProofOfWork(target + 1, BITS_A));
    EXPECT_NE(dataDir.ReadLog(nStart).find("ERROR: CheckProofOfWork() : hash doesn't match nBits"), std::string::npos);

    for (const uint32_t nBits : {0x04800000u, 0x1d80ffffu, 0u, 0x1f00ffffu, 0x1e100000u}) {
        const size_t nFrom = dataDir.ReadLog().size();
        EXPECT_FALSE(CheckProofOfWork(0, nBits)) << std::hex << nBits;
        EXPECT_NE(dataDir.ReadLog(nFrom).find("ERROR: CheckProofOfWork() : nBits below minimum work"),
                  std::string::npos)
            << std::hex << nBits;
    }
}

} // namespace

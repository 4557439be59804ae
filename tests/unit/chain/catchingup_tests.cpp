#include "chain/catchingup.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/fixedcheckpoints.h"
#include "testutil/testindex.h"
#include "util/sync.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int64_t NOW = 1500000000;

class CatchingUpTest : public ::testing::Test {
protected:
    CTestIndex index;

    void SetUp() override {
        SetMockTime(NOW);
        ResetCatchingUpState();
    }
    void TearDown() override {
        SetMockTime(0);
        ResetCatchingUpState();
    }
    // A new tip whose block is nAge seconds old.
    void NewTipAged(int64_t nAge) {
        CBlockIndexEntry* pprev = pindexChainTip;
        index.SetBestChainTo(index.Add(pprev == nullptr ? NetworkGenesisHash() : index.NewHash(), pprev,
                                       static_cast<uint32_t>(GetUnixTime() - nAge)));
    }
};

} // namespace

TEST_F(CatchingUpTest, NoTipOrBelowTheFixedCheckpoints) {
    EXPECT_TRUE(IsCatchingUp());
    NewTipAged(0);
    EXPECT_FALSE(IsCatchingUp());
    // A tip below the last fixed checkpoint's height counts as catching up whatever its age.
    {
        LOCK(cs_main);
        nBestHeight = Checkpoints::LastFixedCheckpointHeight() - 1;
    }
    SetMockTime(NOW + 3600);
    EXPECT_TRUE(IsCatchingUp());
}

TEST_F(CatchingUpTest, OldTipsCountUntilTheTipSettles) {
    NewTipAged(CATCHING_UP_TIP_AGE_SECONDS + 1);
    EXPECT_TRUE(IsCatchingUp());
    SetMockTime(NOW + 10);
    EXPECT_TRUE(IsCatchingUp());
    SetMockTime(NOW + CATCHING_UP_SETTLE_SECONDS);
    EXPECT_FALSE(IsCatchingUp());

    // Another old tip starts the window again, measured from the first call that sees it.
    NewTipAged(CATCHING_UP_TIP_AGE_SECONDS + 1);
    SetMockTime(NOW + 100);
    EXPECT_TRUE(IsCatchingUp());
    SetMockTime(NOW + 100 + CATCHING_UP_SETTLE_SECONDS - 1);
    EXPECT_TRUE(IsCatchingUp());
    SetMockTime(NOW + 100 + CATCHING_UP_SETTLE_SECONDS);
    EXPECT_FALSE(IsCatchingUp());

    // A tip seven hours old is caught up at once; exactly eight hours is not older than eight hours.
    NewTipAged(7 * 60 * 60);
    EXPECT_FALSE(IsCatchingUp());
    NewTipAged(CATCHING_UP_TIP_AGE_SECONDS);
    EXPECT_FALSE(IsCatchingUp());
}

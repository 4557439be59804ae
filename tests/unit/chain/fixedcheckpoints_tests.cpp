/*
 * Checks, for the main network and then the test network, that the checkpoint table holds height 0
 * to the selected network's genesis hash, and that the last indexed checkpoint is found only once
 * that block is in the index.
 */
#include "chain/fixedcheckpoints.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "testutil/testindex.h"
#include "util/sync.h"

#include <gtest/gtest.h>

using namespace Checkpoints;

TEST(CheckpointTablesTest, GenesisOnlyTables) {
    LOCK(cs_main);
    for (bool fTest : {false, true}) {
        SelectChainParameters(fTest);
        const uint256 hashGenesis = fTest ? hashGenesisBlockTestNet : hashGenesisBlock;
        const uint256 hashOtherGenesis = fTest ? hashGenesisBlock : hashGenesisBlockTestNet;
        EXPECT_TRUE(MatchesFixedCheckpoint(0, hashGenesis));
        EXPECT_FALSE(MatchesFixedCheckpoint(0, hashOtherGenesis));
        // Heights without a checkpoint accept whatever hash they are given, so the hash refused at
        // height 0 passes at height 1.
        EXPECT_TRUE(MatchesFixedCheckpoint(1, hashOtherGenesis));
        EXPECT_TRUE(MatchesFixedCheckpoint(-1, uint256(7)));
        EXPECT_EQ(LastFixedCheckpointHeight(), 0);

        CTestIndex index;
        EXPECT_EQ(LastIndexedFixedCheckpoint(), nullptr);
        // An entry at height 0 is not enough: with the other network's genesis hash it must not
        // count as the checkpoint.
        index.Add(hashOtherGenesis, nullptr, 0);
        EXPECT_EQ(LastIndexedFixedCheckpoint(), nullptr);
        CBlockIndexEntry* pindexGenesis = index.Add(hashGenesis, nullptr, 0);
        EXPECT_EQ(LastIndexedFixedCheckpoint(), pindexGenesis);
    }
    // The selection outlives the loop, whose last pass chose the test network, so it is set back
    // for tests that run later in the process.
    SelectChainParameters(false);
}

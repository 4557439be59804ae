// Writes that fail: a full disk under the block files, index commits that do not happen, and a node killed
// between two database writes. Whatever failed, nothing half-written may keep a block out for good or stop the
// next start.
#include "chain/blockfile.h"
#include "chain/checkpoints.h"
#include "testutil/startednode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class WriteFailureTest : public StartedNodeTest {};

TEST_F(WriteFailureTest, BlockLargerThanTheFileBufferOnAFullDiskIsRefusedWithNothingIndexed) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    constexpr size_t SPENDS = 400;
    vFundingValues.assign(SPENDS, 1000 * COIN_UNITS);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(11);
    std::vector<CTransaction> vSpends;
    for (uint32_t n = 0; n < SPENDS; n++)
        vSpends.push_back(Spend(txFunding, n));
    const CBlock block = NextBlock(vSpends);
    ASSERT_GT(block.SerializedSize(STREAM_DISK), 8u * BUFSIZ) << "larger than any stdio buffer";
    const uint256 hash = block.GetHash();
    const uint256 hashTip = hashBestChain;

    // The next block file is the full disk.
    nCurrentBlockFile = 2;
    const std::filesystem::path pathFull = BlockFilePath(2).string();
    std::filesystem::create_symlink("/dev/full", pathFull);
    EXPECT_FALSE(Process(block));
    EXPECT_NE(strLastLog.find("ERROR: CBlock::WriteToDisk() : writing the block to blk0002.dat failed"),
              std::string::npos)
        << strLastLog;
    EXPECT_NE(strLastLog.find("ERROR: AcceptBlock() : WriteToDisk failed"), std::string::npos) << strLastLog;
    EXPECT_EQ(Entry(hash), nullptr);
    EXPECT_FALSE(HasIndexRecord(hash));
    EXPECT_EQ(hashBestChain, hashTip);
    EXPECT_EQ(StoredBestChain(), hashTip);

    // With room on the disk again the same block is simply accepted.
    std::filesystem::remove(pathFull);
    ASSERT_TRUE(Process(block)) << strLastLog;
    EXPECT_EQ(hashBestChain, hash);
    EXPECT_TRUE(HasIndexRecord(hash));
}

TEST_F(WriteFailureTest, FailedIndexCommitLeavesTheBlockAcceptableLater) {
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(11);
    const CBlock block = NextBlock({Spend(txFunding, 0)});
    const uint256 hashTip = hashBestChain;

    // The first write of the block's acceptance is its index record.
    FailWritesFrom(1);
    EXPECT_FALSE(Process(block));
    HealWrites();
    EXPECT_NE(strLastLog.find("ERROR: AddToBlockIndex() : committing the index record of " +
                              block.GetHash().ToHex().substr(0, 20) + " failed"),
              std::string::npos)
        << strLastLog;
    EXPECT_EQ(Entry(block.GetHash()), nullptr);
    EXPECT_FALSE(HasIndexRecord(block.GetHash()));
    EXPECT_EQ(hashBestChain, hashTip);

    ASSERT_TRUE(Process(block)) << strLastLog;
    EXPECT_EQ(hashBestChain, block.GetHash());
    EXPECT_EQ(nBestHeight, 12);
    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(hashBestChain, block.GetHash());
}

TEST_F(WriteFailureTest, UnwrittenHighestInvalidTrustIsReportedAndKeptForThisRun) {
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(3);
    // Spends the funding coinbase too early: indexed, then refused when it is connected.
    const CBlock block = NextBlock({Spend(txFunding, 0)});
    // The index record is the first write, the highest invalid trust the second.
    FailWritesFrom(2);
    EXPECT_FALSE(Process(block));
    HealWrites();
    ASSERT_NE(Entry(block.GetHash()), nullptr);
    EXPECT_EQ(nHighestInvalidTrust, Entry(block.GetHash())->nTrustSum);
    EXPECT_NE(strLastLog.find("ERROR: InvalidChainFound() : writing the highest invalid trust " +
                              CBigNum().AssignUint256(nHighestInvalidTrust).ToString() + " failed"),
              std::string::npos)
        << strLastLog;
    CTxDB txdb("r");
    CBigNum bnStored;
    EXPECT_FALSE(txdb.ReadBestInvalidChainTrust(bnStored));
}

TEST_F(WriteFailureTest, FirstStartKilledAtAnyWriteStartsNormallyNextTime) {
    for (const bool fTestNetwork : {true, false}) {
        SelectChainParameters(fTestNetwork);
        int nFirstStartWrites = 0;
        {
            const CTempDataDir dir;
            CountWrites();
            ASSERT_TRUE(Start()) << strLastLog;
            HealWrites();
            nFirstStartWrites = nWrites;
            ForgetChain();
        }
        // The version, the genesis block's record, the best chain, the checkpoint and the checkpoint key at least.
        ASSERT_GE(nFirstStartWrites, 5);
        for (int n = 1; n <= nFirstStartWrites; n++) {
            const std::string strCase = std::string(fTestNetwork ? "test" : "main") + " network, killed at write " +
                                        std::to_string(n) + " of " + std::to_string(nFirstStartWrites);
            const CTempDataDir dir;
            nCurrentBlockFile = 1;
            FailWritesFrom(n);
            EXPECT_FALSE(Start()) << strCase;
            HealWrites();
            for (int nStart = 0; nStart < 2; nStart++) {
                ASSERT_TRUE(Restart()) << strCase << "\n" << strLastLog;
                EXPECT_EQ(mapBlockIndex.size(), 1u) << strCase;
                EXPECT_EQ(hashBestChain, NetworkGenesisHash()) << strCase;
                EXPECT_EQ(pindexChainTip, pindexGenesisBlock) << strCase;
                EXPECT_EQ(Checkpoints::hashSyncCheckpoint, NetworkGenesisHash()) << strCase;
                CTxDB txdb("r");
                uint256 hash;
                EXPECT_TRUE(txdb.ReadBestChainHash(hash) && hash == NetworkGenesisHash()) << strCase;
                EXPECT_TRUE(txdb.ReadSyncCheckpointHash(hash) && hash == NetworkGenesisHash()) << strCase;
                std::string strKey;
                EXPECT_TRUE(txdb.ReadCheckpointPublicKey(strKey) && strKey == checkpointMasterPubKeyHex) << strCase;
            }
            ForgetChain();
        }
    }
}

TEST_F(WriteFailureTest, BlockKilledBetweenItsIndexRecordAndItsBestChainBecomesTheTipAtTheNextStart) {
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(11);
    const CTransaction spend = Spend(txFunding, 0);
    const CBlock block = NextBlock({spend});
    const uint256 hash = block.GetHash();
    const uint256 hashTip = hashBestChain;

    // The index record is the first write of the acceptance; the node dies before the second.
    FailWritesFrom(2);
    EXPECT_FALSE(Process(block));
    HealWrites();
    ASSERT_TRUE(HasIndexRecord(hash));
    ASSERT_EQ(StoredBestChain(), hashTip);

    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_NE(strLastLog.find("LoadBlockIndex() : block " + hash.ToHex().substr(0, 20) +
                              " at height 12 carries more trust than the stored best chain; making it the tip"),
              std::string::npos)
        << strLastLog;
    EXPECT_EQ(hashBestChain, hash);
    EXPECT_EQ(nBestHeight, 12);
    EXPECT_EQ(StoredBestChain(), hash);
    {
        CTxDB txdb("r");
        EXPECT_TRUE(txdb.HasTxIndex(spend.GetHash()));
    }
    ASSERT_TRUE(Process(NextBlock())) << strLastLog;
    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(nBestHeight, 13);
    EXPECT_EQ(strLastLog.find("carries more trust"), std::string::npos) << strLastLog;
}

} // namespace

#include "chain/loadindex.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/difficulty.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "testutil/startednode.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/workerpool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Bytes from a block's first header byte to the first byte of its coinbase's input script: the header, the
// transaction count, the version and time, the input count, the null outpoint and the script length.
constexpr uint32_t COINBASE_SCRIPT_OFFSET = 80 + 1 + 4 + 4 + 1 + 36 + 1;
// The coinbase scripts here are PushNumber(height) (two bytes from height 17 on) then a push of four zero
// bytes; this is one of those zero bytes.
constexpr uint32_t COINBASE_FILLER_OFFSET = COINBASE_SCRIPT_OFFSET + 4;

class LoadIndexTest : public StartedNodeTest {
protected:
    using StartedNodeTest::GrowTo;
    // Grows the chain to nHeight; the block at nSpendHeight spends the funding output.
    void GrowTo(int nHeight, int nSpendHeight) {
        ASSERT_NO_FATAL_FAILURE(GrowTo(nSpendHeight - 1));
        ASSERT_TRUE(Process(NextBlock({Spend(txFunding, 0, 100 * MIN_TX_FEE_UNITS)}))) << strLastLog;
        GrowTo(nHeight);
    }
    // Flips one byte of the block file at the entry's block.
    static void DamageByte(const CBlockIndexEntry* pindex, uint32_t nOffset) {
        const std::string path = BlockFilePath(pindex->nFile).string();
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(pindex->nBlockPos + nOffset);
        char c = 0;
        file.get(c);
        file.seekp(pindex->nBlockPos + nOffset);
        file.put(static_cast<char>(c ^ 0x5a));
    }
};

TEST_F(LoadIndexTest, FirstRunCreatesTheGenesisBlockAndARestartFindsIt) {
    ASSERT_TRUE(Start()) << strLastLog;
    ASSERT_EQ(mapBlockIndex.size(), 1u);
    ASSERT_NE(pindexChainTip, nullptr);
    EXPECT_EQ(pindexChainTip, pindexGenesisBlock);
    EXPECT_EQ(hashBestChain, NetworkGenesisHash());
    EXPECT_EQ(nBestHeight, 0);
    EXPECT_EQ(pindexChainTip->hashProof, hashGenesisBlock);
    EXPECT_EQ(Checkpoints::hashSyncCheckpoint, NetworkGenesisHash());
    EXPECT_NE(strLastLog.find("block.GetHash() == " + NetworkGenesisHash().ToHex()), std::string::npos);
    const auto nFileSize = std::filesystem::file_size(BlockFilePath(pindexChainTip->nFile).string());
    {
        CTxDB txdb("r");
        uint256 hash;
        EXPECT_TRUE(txdb.ReadBestChainHash(hash));
        EXPECT_TRUE(txdb.ReadSyncCheckpointHash(hash));
        EXPECT_EQ(hash, NetworkGenesisHash());
        std::string strKey;
        EXPECT_TRUE(txdb.ReadCheckpointPublicKey(strKey));
        EXPECT_EQ(strKey, checkpointMasterPubKeyHex);
        // The genesis block is not connected: its coinbase has no transaction record.
        CBlock genesis;
        ASSERT_TRUE(genesis.ReadFromDisk(pindexChainTip));
        EXPECT_FALSE(txdb.HasTxIndex(genesis.vtx[0].GetHash()));
    }

    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(mapBlockIndex.size(), 1u);
    EXPECT_EQ(hashBestChain, NetworkGenesisHash());
    EXPECT_EQ(pindexGenesisBlock, pindexChainTip);
    EXPECT_EQ(strLastLog.find("block.GetHash() =="), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(BlockFilePath(pindexChainTip->nFile).string()), nFileSize);
}

TEST_F(LoadIndexTest, WithoutPermissionAnEmptyDatabaseStaysEmpty) {
    EXPECT_FALSE(Start(false));
    EXPECT_TRUE(mapBlockIndex.empty());
    EXPECT_EQ(pindexChainTip, nullptr);
    EXPECT_FALSE(std::filesystem::exists(BlockFilePath(1).string()));
}

TEST_F(LoadIndexTest, RestartFindsTheSameTipTrustAndStoredState) {
    LOCK(cs_main);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(300, 50);
    const uint256 hashTip = hashBestChain;
    const uint256 trust = nTipChainTrust;
    const uint256 hashCheckpoint = Checkpoints::hashSyncCheckpoint;
    {
        CTxDB txdb("r+");
        EXPECT_TRUE(txdb.WriteBestInvalidChainTrust(CBigNum(12345)));
    }
    mapOptions["-checklevel"] = "6";
    mapOptions["-checkblocks"] = "0";

    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(hashBestChain, hashTip);
    EXPECT_EQ(nBestHeight, 300);
    EXPECT_EQ(nTipChainTrust, trust);
    EXPECT_EQ(Checkpoints::hashSyncCheckpoint, hashCheckpoint);
    EXPECT_EQ(nHighestInvalidTrust, uint256(12345));
    EXPECT_EQ(mapBlockIndex.size(), 301u);
    EXPECT_NE(strLastLog.find("Verifying last 300 blocks at level 6"), std::string::npos);
    EXPECT_EQ(strLastLog.find("***"), std::string::npos) << strLastLog;
    // The links came back both ways along the best chain.
    int nSteps = 0;
    for (const CBlockIndexEntry* p = pindexGenesisBlock; p->pnextBest != nullptr; p = p->pnextBest) {
        EXPECT_EQ(p->pnextBest->pprev, p);
        nSteps++;
    }
    EXPECT_EQ(nSteps, 300);
    EXPECT_EQ(BlockIndexAtHeight(300), pindexChainTip);
    // The chain goes on growing after the restart.
    ASSERT_TRUE(Process(NextBlock())) << strLastLog;
    EXPECT_EQ(nBestHeight, 301);
}

class DamageRepairTest : public LoadIndexTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { LoadIndexTest::SetUp(); }
    void TearDown() override { LoadIndexTest::TearDown(); }
};

TEST_P(DamageRepairTest, DamagedBlockAt95BelowTip100RepairsTo94) {
    LOCK(cs_main);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(100, 97);
    DamageByte(BlockIndexAtHeight(95), COINBASE_FILLER_OFFSET);
    mapOptions["-checklevel"] = std::to_string(GetParam());

    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_NE(strLastLog.find("LoadBlockIndex() : *** found bad block at 95"), std::string::npos) << strLastLog;
    EXPECT_NE(strLastLog.find("LoadBlockIndex() : *** moving best chain pointer back to block 94"), std::string::npos);
    EXPECT_EQ(nBestHeight, 94);
    {
        CTxDB txdb("r");
        uint256 hash;
        ASSERT_TRUE(txdb.ReadBestChainHash(hash));
        EXPECT_EQ(hash, hashBestChain);
        // The funding output is unspent again below the repair.
        CTxIndexEntry txindex;
        ASSERT_TRUE(txdb.ReadTxIndex(txFunding.GetHash(), txindex));
        EXPECT_TRUE(txindex.vSpent.at(0).IsNull());
    }
    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(nBestHeight, 94);
    EXPECT_EQ(strLastLog.find("***"), std::string::npos) << strLastLog;
}

INSTANTIATE_TEST_SUITE_P(Levels, DamageRepairTest, ::testing::Range(1, 7));

TEST_F(LoadIndexTest, FailedRepairFailsTheLoadInsteadOfKeepingTheTipAboveTheDamage) {
    LOCK(cs_main);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(100, 97);
    DamageByte(BlockIndexAtHeight(95), COINBASE_FILLER_OFFSET);
    // Without the funding output's record the spend at 97 cannot be disconnected.
    {
        CTxDB txdb("r+");
        ASSERT_TRUE(txdb.EraseTxIndexEntry(txFunding));
    }
    EXPECT_FALSE(Restart());
    EXPECT_NE(
        strLastLog.find("ERROR: LoadBlockIndex() : failed to move the best chain back to block 94 below the damage"),
        std::string::npos)
        << strLastLog;
}

TEST_F(LoadIndexTest, BlockFileCutInsideItsLastBestChainBlocksRepairsBelowThemAndTheyComeAgain) {
    LOCK(cs_main);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(20, 19);
    std::vector<CBlock> vLost;
    for (int nHeight = 18; nHeight <= 20; nHeight++) {
        CBlock block;
        ASSERT_TRUE(block.ReadFromDisk(BlockIndexAtHeight(nHeight)));
        vLost.push_back(block);
    }
    const CBlockIndexEntry* p17 = BlockIndexAtHeight(17);
    const uint256 hash17 = p17->BlockHash();
    // A checkpoint among the lost blocks moves down with the tip.
    {
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        ASSERT_TRUE(Checkpoints::WriteSyncCheckpoint(vLost[1].GetHash()));
    }
    const std::string path = BlockFilePath(pindexChainTip->nFile).string();
    // A crash cut the file inside block 18: blocks 18 to 20 are indexed and connected but cannot be read.
    const uint32_t nCut = BlockIndexAtHeight(18)->nBlockPos + 40;
    std::filesystem::resize_file(path, nCut);

    // Every check, so that the spend recorded by block 19 is looked at from block 1 too.
    mapOptions["-checklevel"] = "6";
    mapOptions["-checkblocks"] = "0";
    ASSERT_TRUE(Restart()) << strLastLog;
    for (int nHeight = 18; nHeight <= 20; nHeight++)
        EXPECT_NE(strLastLog.find("LoadBlockIndex() : *** cannot read block at " + std::to_string(nHeight)),
                  std::string::npos)
            << strLastLog;
    EXPECT_NE(strLastLog.find("LoadBlockIndex() : *** moving best chain pointer back to block 17 below the "
                              "unreadable block at 18; 3 indexed blocks are forgotten until they come again"),
              std::string::npos)
        << strLastLog;
    EXPECT_EQ(nBestHeight, 17) << strLastLog;
    EXPECT_EQ(hashBestChain, hash17);
    EXPECT_EQ(pindexChainTip->pnextBest, nullptr);
    EXPECT_EQ(mapBlockIndex.size(), 18u);
    EXPECT_EQ(Checkpoints::hashSyncCheckpoint, hash17);
    {
        CTxDB txdb("r");
        uint256 hash;
        ASSERT_TRUE(txdb.ReadBestChainHash(hash));
        EXPECT_EQ(hash, hash17);
        ASSERT_TRUE(txdb.ReadSyncCheckpointHash(hash));
        EXPECT_EQ(hash, hash17);
        CStoredBlockIndex record;
        ASSERT_TRUE(txdb.ReadRecord(PairKey(DB_KEY_BLOCK_INDEX, hash17), record));
        EXPECT_EQ(record.hashNext, uint256());
        for (const CBlock& block : vLost) {
            EXPECT_FALSE(txdb.HasRecord(PairKey(DB_KEY_BLOCK_INDEX, block.GetHash())));
            for (const CTransaction& tx : block.vtx)
                EXPECT_FALSE(txdb.HasTxIndex(tx.GetHash()));
        }
        // The spend in block 19 is undone with it.
        CTxIndexEntry txindex;
        ASSERT_TRUE(txdb.ReadTxIndex(txFunding.GetHash(), txindex));
        EXPECT_TRUE(txindex.vSpent.at(0).IsNull());
    }

    // The lost blocks come again (from a peer or an import) and are accepted as new.
    for (const CBlock& block : vLost)
        ASSERT_TRUE(Process(block)) << strLastLog;
    EXPECT_EQ(nBestHeight, 20);
    EXPECT_EQ(hashBestChain, vLost.back().GetHash());
    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(nBestHeight, 20);
    EXPECT_EQ(strLastLog.find("***"), std::string::npos) << strLastLog;
}

// A record left over from an older best chain can still name a block of the best chain as its next one. When a
// repair forgets that block, the record must stop naming it: the next start would find a block named by a record
// but with none of its own, and refuse the whole index.
TEST_F(LoadIndexTest, ARepairAlsoUnlinksOtherRecordsThatNamedAForgottenBlock) {
    LOCK(cs_main);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(20, 19);
    const uint256 hash18 = BlockIndexAtHeight(18)->BlockHash();
    uint256 hashSide;
    {
        // Block 17's record with another nonce, under that header's hash: a side block at height 17 whose record
        // still names block 18 as its next.
        CTxDB txdb("r+");
        CStoredBlockIndex side;
        ASSERT_TRUE(txdb.ReadRecord(PairKey(DB_KEY_BLOCK_INDEX, BlockIndexAtHeight(17)->BlockHash()), side));
        ASSERT_EQ(side.hashNext, hash18);
        do {
            side.nNonce++;
            side.blockHash = 0;
            hashSide = side.BlockHash();
        } while (!CheckProofOfWork(hashSide, side.nBits));
        ASSERT_TRUE(txdb.WriteBlockIndex(side));
    }
    const std::string path = BlockFilePath(pindexChainTip->nFile).string();
    std::filesystem::resize_file(path, BlockIndexAtHeight(18)->nBlockPos + 40);

    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(nBestHeight, 17) << strLastLog;
    ASSERT_EQ(mapBlockIndex.count(hashSide), 1u) << strLastLog;
    EXPECT_EQ(mapBlockIndex.at(hashSide)->pnextBest, nullptr);
    {
        CTxDB txdb("r");
        CStoredBlockIndex side;
        ASSERT_TRUE(txdb.ReadRecord(PairKey(DB_KEY_BLOCK_INDEX, hashSide), side));
        EXPECT_EQ(side.hashNext, uint256());
    }
    // The next start finds the repaired index whole.
    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(nBestHeight, 17) << strLastLog;
    EXPECT_EQ(strLastLog.find("damaged"), std::string::npos) << strLastLog;
}

TEST_F(LoadIndexTest, MissingBlockFileFailsClearlyAndUndoesNothing) {
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(5);
    const std::string path = BlockFilePath(pindexChainTip->nFile).string();
    std::filesystem::rename(path, path + ".away");

    EXPECT_FALSE(Restart());
    EXPECT_NE(strLastLog.find("ERROR: LoadBlockIndex() : block.ReadFromDisk failed: " + path + " is missing"),
              std::string::npos)
        << strLastLog;
    EXPECT_EQ(mapBlockIndex.size(), 6u);
    std::filesystem::rename(path + ".away", path);
    ASSERT_TRUE(Restart()) << strLastLog;
    EXPECT_EQ(nBestHeight, 5);
}

// Copies of the block file and the index, to start each case of a table from the same damaged chain.
class CSavedChain {
public:
    CSavedChain(const std::filesystem::path& pathDataDir, uint32_t nFile)
        : pathBlocks(BlockFilePath(nFile).string()), pathIndex(pathDataDir / TXDB_DIRECTORY_NAME),
          pathSaved(pathDataDir / "saved") {
        std::filesystem::create_directory(pathSaved);
        std::filesystem::copy(pathBlocks, pathSaved / "blocks");
        std::filesystem::copy(pathIndex, pathSaved / "index", std::filesystem::copy_options::recursive);
    }
    // With the index closed.
    void Restore() const {
        std::filesystem::remove(pathBlocks);
        std::filesystem::remove_all(pathIndex);
        std::filesystem::copy(pathSaved / "blocks", pathBlocks);
        std::filesystem::copy(pathSaved / "index", pathIndex, std::filesystem::copy_options::recursive);
    }

private:
    std::filesystem::path pathBlocks, pathIndex, pathSaved;
};

TEST_F(LoadIndexTest, DepthDecidesWhichBlocksAreReadEvenAtLevelZero) {
    LOCK(cs_main);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(10);
    // A damaged header makes the block unreadable: its hash no longer matches its entry. Once read, the best
    // chain moves back below it. Below the window it is read in full only once its header, read back without
    // hashing, differs from its entry's; then the chain moves back below it as well.
    DamageByte(BlockIndexAtHeight(4), 70);
    ForgetChain();
    const CSavedChain saved(dataDir.Path(), 1);
    struct Case {
        const char* checkblocks;
        const char* log;
        bool fReadsTheDamage;
    };
    const std::vector<Case> cases = {
        {"5", "Verifying last 5 blocks at level 0", false}, // heights 10 down to 5, then the headers below
        {"6", "Verifying last 6 blocks at level 0", true},  // down to 4
        {"0", "Verifying last 10 blocks at level 0", true}, // all
    };
    mapOptions["-checklevel"] = "0";
    for (const Case& c : cases) {
        saved.Restore();
        mapOptions["-checkblocks"] = c.checkblocks;
        EXPECT_TRUE(Restart()) << c.checkblocks << strLastLog;
        EXPECT_EQ(nBestHeight, 3) << c.checkblocks;
        EXPECT_NE(strLastLog.find(c.log), std::string::npos) << strLastLog;
        EXPECT_EQ(strLastLog.find("*** cannot read block at 4") != std::string::npos, c.fReadsTheDamage)
            << c.checkblocks << strLastLog;
        EXPECT_EQ(strLastLog.find("*** 1 blocks of the best chain below the verified ones cannot be read; the "
                                  "lowest is at 4") != std::string::npos,
                  !c.fReadsTheDamage)
            << c.checkblocks << strLastLog;
        ForgetChain();
    }
}

// A block file cut far back (an unclean end that lost a third of its records) with a verification window above
// the cut: the start reads back the headers below the window, moves the best chain below the first block it
// cannot read and says what it forgot. The next start finds nothing more to repair.
TEST_F(LoadIndexTest, BlockFileCutFarBelowTheWindowLeavesNoUnreadableBlockOnTheBestChain) {
    LOCK(cs_main);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(30);
    const uint256 hash19 = BlockIndexAtHeight(19)->BlockHash();
    // Inside block 20's transactions (its header still reads), then at the start of its record.
    for (const bool fAtRecordStart : {false, true}) {
        std::vector<CBlock> vLost;
        for (int nHeight = 20; nHeight <= 30; nHeight++) {
            CBlock block;
            ASSERT_TRUE(block.ReadFromDisk(BlockIndexAtHeight(nHeight)));
            vLost.push_back(block);
        }
        const CBlockIndexEntry* p20 = BlockIndexAtHeight(20);
        std::filesystem::resize_file(BlockFilePath(p20->nFile).string(), fAtRecordStart
                                                                             ? p20->nBlockPos - BLOCK_RECORD_HEADER_SIZE
                                                                             : p20->nBlockPos + BLOCK_HEADER_SIZE + 10);
        // Heights 30 down to 27 are verified, 26 down to 20 only read back.
        mapOptions["-checkblocks"] = "3";
        ASSERT_TRUE(Restart()) << strLastLog;
        EXPECT_NE(strLastLog.find("Verifying last 3 blocks at level 1"), std::string::npos) << strLastLog;
        EXPECT_NE(strLastLog.find("*** 7 blocks of the best chain below the verified ones cannot be read; the "
                                  "lowest is at 20"),
                  std::string::npos)
            << strLastLog;
        EXPECT_NE(strLastLog.find("*** moving best chain pointer back to block 19 below the unreadable block at 20; "
                                  "11 indexed blocks are forgotten until they come again"),
                  std::string::npos)
            << strLastLog;
        EXPECT_EQ(nBestHeight, 19) << fAtRecordStart;
        EXPECT_EQ(hashBestChain, hash19);
        for (const CBlockIndexEntry* p = pindexChainTip; p != nullptr; p = p->pprev) {
            CBlock block;
            EXPECT_TRUE(block.ReadFromDisk(p)) << p->nBlockHeight;
        }
        ASSERT_TRUE(Restart()) << strLastLog;
        EXPECT_EQ(nBestHeight, 19);
        EXPECT_EQ(strLastLog.find("***"), std::string::npos) << strLastLog;
        // The lost blocks come again and are accepted as new; the next cut is made in their new records.
        for (const CBlock& block : vLost)
            ASSERT_TRUE(Process(block)) << strLastLog;
        ASSERT_EQ(nBestHeight, 30);
    }
}

// The newest blocks are verified a window of headers at a time, hashed together on the workers: a chain longer
// than a window, with a header that no longer matches its entry and a damaged block above it, loads to the same
// end on one worker and on four, with the same log.
TEST_F(LoadIndexTest, VerificationOnOneWorkerAndOnFourEndsAlike) {
    LOCK(cs_main);
    ASSERT_TRUE(Start()) << strLastLog;
    MakeTargetsEasy();
    GrowTo(270, 20);
    mapOptions["-checklevel"] = "6";
    mapOptions["-checkblocks"] = "0";
    const CBlockIndexEntry* p30 = BlockIndexAtHeight(30);
    const CBlockIndexEntry* p262 = BlockIndexAtHeight(262);
    const std::filesystem::path pathBlocks = BlockFilePath(p30->nFile).string();
    const std::filesystem::path pathIndex = dataDir.Path() / TXDB_DIRECTORY_NAME;
    const uint32_t nFile = p30->nFile;
    const uint32_t nPos30 = p30->nBlockPos;
    const uint32_t nPos262 = p262->nBlockPos;
    ForgetChain();
    const std::filesystem::path pathSaved = dataDir.Path() / "saved";
    std::filesystem::create_directory(pathSaved);
    std::filesystem::copy(pathBlocks, pathSaved / "blocks");
    std::filesystem::copy(pathIndex, pathSaved / "index", std::filesystem::copy_options::recursive);

    struct Outcome {
        bool fOk;
        std::string log;
        int nHeight;
        uint256 hashTip;
        size_t nIndexed;
    };
    std::vector<Outcome> outcomes;
    for (const size_t nWorkers : {size_t{1}, size_t{4}}) {
        SetValidationWorkers(nWorkers);
        std::filesystem::remove(pathBlocks);
        std::filesystem::remove_all(pathIndex);
        std::filesystem::copy(pathSaved / "blocks", pathBlocks);
        std::filesystem::copy(pathSaved / "index", pathIndex, std::filesystem::copy_options::recursive);
        CBlockIndexEntry entry30;
        entry30.nFile = nFile;
        entry30.nBlockPos = nPos30;
        CBlockIndexEntry entry262;
        entry262.nFile = nFile;
        entry262.nBlockPos = nPos262;
        DamageByte(&entry30, 70);
        DamageByte(&entry262, COINBASE_FILLER_OFFSET);
        const bool fOk = Restart();
        outcomes.push_back({fOk, strLastLog, nBestHeight, hashBestChain, mapBlockIndex.size()});
    }
    SetValidationWorkers(0);
    EXPECT_EQ(outcomes[1].fOk, outcomes[0].fOk);
    EXPECT_EQ(outcomes[1].log, outcomes[0].log);
    EXPECT_EQ(outcomes[1].nHeight, outcomes[0].nHeight);
    EXPECT_EQ(outcomes[1].hashTip, outcomes[0].hashTip);
    EXPECT_EQ(outcomes[1].nIndexed, outcomes[0].nIndexed);
    // Both damages were found, and the chain moved back below the lower one.
    EXPECT_TRUE(outcomes[0].fOk) << outcomes[0].log;
    EXPECT_NE(outcomes[0].log.find("*** cannot read block at 30"), std::string::npos) << outcomes[0].log;
    EXPECT_NE(outcomes[0].log.find("*** found bad block at 262"), std::string::npos) << outcomes[0].log;
    EXPECT_EQ(outcomes[0].nHeight, 29);
}

} // namespace

TEST_F(LoadIndexTest, RecordsWhoseLinksDisagreeWithTheirHeightsFailTheLoad) {
    struct Case {
        const char* pszName;
        std::function<void(CStoredBlockIndex&)> change;
        const char* pszFault;
    };
    const std::vector<Case> cases = {
        {"a height above its predecessor's next", [](CStoredBlockIndex& s) { s.nBlockHeight = 40; },
         "does not follow its predecessor"},
        {"a height below it", [](CStoredBlockIndex& s) { s.nBlockHeight = 1; }, "does not follow its predecessor"},
        {"no predecessor", [](CStoredBlockIndex& s) { s.hashPrev = 0; }, "does not follow its predecessor"},
        {"a predecessor without a record", [](CStoredBlockIndex& s) { s.hashPrev = uint256(77); },
         "is named by a record but has none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        {
            LOCK(cs_main);
            ASSERT_TRUE(Start()) << strLastLog;
            MakeTargetsEasy();
            GrowTo(5);
            const uint256 hashTip = hashBestChain;
            CStoredBlockIndex original(*BlockIndexAtHeight(3));
            CStoredBlockIndex stored = original;
            c.change(stored);
            // A changed header is a record of its own beside the block's; a changed height replaces the block's.
            stored.blockHash = 0;
            const uint256 hashStored = CStoredBlockIndex(stored).BlockHash();
            {
                CTxDB txdb("r+");
                ASSERT_TRUE(txdb.WriteBlockIndex(stored));
            }
            EXPECT_FALSE(Restart());
            EXPECT_NE(strLastLog.find("CTxDB::LoadBlockIndex() : the index is damaged: block "), std::string::npos)
                << strLastLog;
            EXPECT_NE(strLastLog.find(c.pszFault), std::string::npos) << strLastLog;
            // The load wrote nothing: with the record put right, the node starts where it was.
            {
                CTxDB txdb("r+");
                ASSERT_TRUE(txdb.WriteBlockIndex(original));
                if (hashStored != original.BlockHash()) {
                    ASSERT_TRUE(txdb.Erase(PairKey(DB_KEY_BLOCK_INDEX, hashStored)));
                }
            }
            ASSERT_TRUE(Restart()) << strLastLog;
            EXPECT_EQ(hashBestChain, hashTip);
            EXPECT_EQ(nBestHeight, 5);
        }
        TearDown();
        SetUp();
    }
}

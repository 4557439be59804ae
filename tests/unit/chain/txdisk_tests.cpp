#include "testutil/chainfixtures.h"

#include "chain/blockfile.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "chain/txdisk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A block written to block file 1, with the position of each of its transactions.
class TxDiskTest : public ChainTest {
protected:
    CBlock block;
    std::vector<CDiskTxPos> positions;

    void SetUp() override {
        ChainTest::SetUp();
        block = MakeStakeBlock(2);
        uint32_t nFile = 0, nPos = 0;
        ASSERT_TRUE(block.WriteToDisk(nFile, nPos));
        // The transactions follow the header and the one-byte transaction count.
        uint32_t nTxPos = nPos + BLOCK_HEADER_SIZE + 1;
        for (const CTransaction& tx : block.vtx) {
            positions.emplace_back(nFile, nPos, nTxPos);
            nTxPos += static_cast<uint32_t>(TxSerializedSize(tx));
        }
    }

    uint32_t BlockFileSize(uint32_t nFile) const {
        return static_cast<uint32_t>(std::filesystem::file_size(BlockFilePath(nFile).string()));
    }

    static bool IsFresh(const CTransaction& tx) {
        const CTransaction fresh;
        return tx.GetHash() == fresh.GetHash() && tx.nDoSScore == 0;
    }
};

TEST_F(TxDiskTest, ReadFromDiskHandsTheFileOverPositionedAtTheTransaction) {
    const CTransaction& spend = block.vtx[3];
    CTransaction tx;
    FILE* file = nullptr;
    ASSERT_TRUE(ReadFromDisk(tx, positions[3], &file));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(tx.GetHash(), spend.GetHash());
    EXPECT_EQ(std::ftell(file), static_cast<long>(positions[3].nTxPos));
    // The caller may read it again from there, and the file is open for update.
    CAutoFile filein(file, STREAM_DISK, CLIENT_VERSION_NUMBER);
    CTransaction again;
    filein >> again;
    EXPECT_EQ(again.GetHash(), spend.GetHash());
    EXPECT_EQ(std::fseek(filein.Get(), 0, SEEK_END), 0);
    EXPECT_EQ(std::fputc(0, filein.Get()), 0);
}

TEST_F(TxDiskTest, ReadFromDiskFailsCleanlyOnBadPositions) {
    // A transaction announcing MAX_SIZE inputs whose data ends after the count.
    {
        std::ofstream out(BlockFilePath(2).string(), std::ios::binary);
        out << std::string("\x01\x00\x00\x00\x00\x00\x00\x00\xfe\x00\x00\x00\x02", 13);
    }
    const uint32_t nSize = BlockFileSize(1);
    struct Case {
        const char* pszName;
        CDiskTxPos pos;
        const char* pszLogged;
    };
    const Case cases[] = {
        {"null position", CDiskTxPos(), "OpenBlockFile failed"},
        {"file number 0", CDiskTxPos(0, 8, 8), "OpenBlockFile failed"},
        {"missing file", CDiskTxPos(3, 8, 8), "OpenBlockFile failed"},
        {"at the end of the file", CDiskTxPos(1, 8, nSize), "deserialize or I/O error"},
        {"past the end of the file", CDiskTxPos(1, 8, nSize + 1000), "deserialize or I/O error"},
        {"last transaction cut short", CDiskTxPos(1, 8, nSize - 3), "deserialize or I/O error"},
        {"forged input count", CDiskTxPos(2, 0, 0), "deserialize or I/O error"},
    };
    for (const Case& c : cases) {
        for (const bool fWantFile : {false, true}) {
            SCOPED_TRACE(std::string(c.pszName) + (fWantFile ? ", file wanted" : ""));
            const size_t nLogStart = dataDir.ReadLog().size();
            CTransaction tx;
            FILE* file = nullptr;
            EXPECT_FALSE(ReadFromDisk(tx, c.pos, fWantFile ? &file : nullptr));
            EXPECT_EQ(file, nullptr);
            const std::string logged = dataDir.ReadLog(nLogStart);
            EXPECT_NE(logged.find("ERROR: "), std::string::npos) << logged;
            EXPECT_NE(logged.find(c.pszLogged), std::string::npos) << logged;
        }
    }
}

TEST_F(TxDiskTest, LoadByOutpointFindsTheTransactionThroughTheIndex) {
    CTxDB db("cr+");
    for (size_t i = 0; i < block.vtx.size(); i++)
        ASSERT_TRUE(db.AddTxIndexEntry(block.vtx[i], positions[i]));
    // Indexed at a position whose block file does not exist.
    const CTransaction unreadable = MakeSpendTx(77, 2);
    ASSERT_TRUE(db.AddTxIndexEntry(unreadable, CDiskTxPos(9, 8, 8)));

    const CTransaction& spend = block.vtx[3];
    struct Case {
        const char* pszName;
        COutPoint outpoint;
        bool fFound;
        CDiskTxPos indexPos; // the record's position; null when there is no record
        bool fFreshOnFailure;
    };
    const Case cases[] = {
        {"coinbase output", COutPoint(block.vtx[0].GetHash(), 0), true, positions[0], false},
        {"last output of a spend", COutPoint(spend.GetHash(), 1), true, positions[3], false},
        {"output index past the end", COutPoint(spend.GetHash(), 2), false, positions[3], true},
        {"null outpoint index", COutPoint(spend.GetHash(), NULL_OUTPUT_INDEX), false, positions[3], true},
        {"not indexed", COutPoint(uint256(123), 0), false, CDiskTxPos(), true},
        {"unreadable position", COutPoint(unreadable.GetHash(), 0), false, CDiskTxPos(9, 8, 8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The result and what the transaction holds afterwards, the same for each of the three loaders.
        const auto expectOutcome = [&](bool fResult, const CTransaction& tx) {
            EXPECT_EQ(fResult, c.fFound);
            if (c.fFound) {
                EXPECT_EQ(tx.GetHash(), c.outpoint.hash);
            } else if (c.fFreshOnFailure) {
                EXPECT_TRUE(IsFresh(tx));
            }
        };

        CTransaction tx = block.vtx[2];
        CTxIndexEntry txindex(CDiskTxPos(5, 5, 5), 7);
        expectOutcome(LoadByOutpointWithIndex(tx, db, c.outpoint, txindex), tx);
        EXPECT_EQ(txindex.pos, c.indexPos);

        tx = block.vtx[2];
        expectOutcome(LoadByOutpointDb(tx, db, c.outpoint), tx);

        // Its own read-only handle sees what the writing handle wrote outside a batch.
        tx = block.vtx[2];
        expectOutcome(LoadByOutpoint(tx, c.outpoint), tx);
    }
}

TEST_F(TxDiskTest, LoadByOutpointSeesThePendingBatchOfItsHandle) {
    CTxDB db("cr+");
    ASSERT_TRUE(db.TxnBegin());
    ASSERT_TRUE(db.AddTxIndexEntry(block.vtx[1], positions[1]));
    CTransaction tx;
    ASSERT_TRUE(LoadByOutpointDb(tx, db, COutPoint(block.vtx[1].GetHash(), 1)));
    EXPECT_TRUE(tx.IsCoinstakeTx());
    // Another handle does not see an uncommitted batch.
    EXPECT_FALSE(LoadByOutpoint(tx, COutPoint(block.vtx[1].GetHash(), 1)));
    ASSERT_TRUE(db.TxnCommit());
    EXPECT_TRUE(LoadByOutpoint(tx, COutPoint(block.vtx[1].GetHash(), 1)));
}

} // namespace

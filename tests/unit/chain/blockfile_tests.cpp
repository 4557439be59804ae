#include "testutil/chainfixtures.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/genesis.h"
#include "chain/txdbrecords.h"
#include "chain/txdisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

class BlockFileTest : public ChainTest {
protected:
    std::filesystem::path BlockFile(uint32_t nFile) const { return BlockFilePath(nFile).string(); }

    // A block file of the given size without writing its bytes: a sparse file stands in for a full one.
    void MakeSparseBlockFile(uint32_t nFile, uintmax_t nSize) const {
        std::ofstream(BlockFile(nFile)).close();
        std::filesystem::resize_file(BlockFile(nFile), nSize);
    }

    std::string FileBytes(uint32_t nFile, size_t nOffset, size_t nLength) const {
        std::ifstream in(BlockFile(nFile), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(nOffset));
        std::string bytes(nLength, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(nLength));
        bytes.resize(static_cast<size_t>(in.gcount()));
        return bytes;
    }
};

TEST_F(BlockFileTest, RecordsAreAppendedAndReadBack) {
    LOCK(cs_main);
    const CBlock first = BuildGenesisBlock();
    const CBlock second = MakeStakeBlock(20);
    uint32_t nFile1 = 0, nPos1 = 0, nFile2 = 0, nPos2 = 0;
    ASSERT_TRUE(first.WriteToDisk(nFile1, nPos1));
    ASSERT_TRUE(second.WriteToDisk(nFile2, nPos2));
    EXPECT_EQ(nFile1, 1u);
    EXPECT_EQ(nPos1, 8u); // the first record of a file is at offset 0
    EXPECT_EQ(nFile2, 1u);
    const uint32_t nSize1 = first.SerializedSize(STREAM_DISK);
    EXPECT_EQ(nPos2, 8 + nSize1 + 8);
    EXPECT_EQ(std::filesystem::file_size(BlockFile(1)), 8u + nSize1 + 8u + second.SerializedSize(STREAM_DISK));

    // Record header: the network magic, then the size written before the block.
    const std::string header = FileBytes(1, nPos2 - 8, 8);
    EXPECT_EQ(header.substr(0, 4), std::string("\xf2\xf4\xf9\xfb", 4));
    const uint32_t nSize2 = second.SerializedSize(STREAM_DISK);
    EXPECT_EQ(header.substr(4), std::string(reinterpret_cast<const char*>(&nSize2), 4));

    CBlock readBack;
    ASSERT_TRUE(readBack.ReadFromDisk(nFile2, nPos2));
    EXPECT_EQ(readBack.GetHash(), second.GetHash());
    ASSERT_EQ(readBack.vtx.size(), second.vtx.size());
    EXPECT_EQ(readBack.vtx[21].GetHash(), second.vtx[21].GetHash());
    EXPECT_EQ(readBack.vchBlockSig, second.vchBlockSig);
    ASSERT_TRUE(readBack.ReadFromDisk(nFile1, nPos1));
    EXPECT_EQ(readBack.GetHash(), hashGenesisBlock);

    // A header-only read leaves the vectors empty.
    ASSERT_TRUE(readBack.ReadFromDisk(nFile2, nPos2, false));
    EXPECT_EQ(readBack.GetHash(), second.GetHash());
    EXPECT_TRUE(readBack.vtx.empty() && readBack.vchBlockSig.empty());
}

TEST_F(BlockFileTest, TestNetworkRecordsCarryItsMagic) {
    LOCK(cs_main);
    SelectChainParameters(true);
    uint32_t nFile = 0, nPos = 0;
    ASSERT_TRUE(BuildGenesisBlock().WriteToDisk(nFile, nPos));
    EXPECT_EQ(FileBytes(nFile, 0, 4), std::string("\x02\x04\x05\x0d", 4));
    CBlock readBack;
    ASSERT_TRUE(readBack.ReadFromDisk(nFile, nPos));
    EXPECT_EQ(readBack.GetHash(), hashGenesisBlockTestNet);
}

TEST_F(BlockFileTest, RolloverAtTheSizeLimit) {
    LOCK(cs_main);
    const CBlock block = MakeStakeBlock(2);
    // One byte below the limit: the file still takes a record.
    MakeSparseBlockFile(1, MAX_BLOCK_FILE_SIZE - 1);
    uint32_t nFile = 0, nPos = 0;
    ASSERT_TRUE(block.WriteToDisk(nFile, nPos));
    EXPECT_EQ(nFile, 1u);
    EXPECT_EQ(nPos, MAX_BLOCK_FILE_SIZE - 1 + 8);
    CBlock readBack;
    ASSERT_TRUE(readBack.ReadFromDisk(nFile, nPos));
    EXPECT_EQ(readBack.GetHash(), block.GetHash());

    // Now past the limit: the next record opens file 2 at offset 0.
    ASSERT_TRUE(block.WriteToDisk(nFile, nPos));
    EXPECT_EQ(nFile, 2u);
    EXPECT_EQ(nPos, 8u);
    EXPECT_EQ(nCurrentBlockFile, 2u);

    // A restart begins at file 1 again and walks up over every full file; exactly the limit counts as full.
    nCurrentBlockFile = 1;
    MakeSparseBlockFile(2, MAX_BLOCK_FILE_SIZE);
    ASSERT_TRUE(block.WriteToDisk(nFile, nPos));
    EXPECT_EQ(nFile, 3u);
    EXPECT_EQ(nPos, 8u);
    ASSERT_TRUE(readBack.ReadFromDisk(3, 8));
    EXPECT_EQ(readBack.GetHash(), block.GetHash());
}

TEST_F(BlockFileTest, OpenBlockFileRefusesTheReservedNumbers) {
    LOCK(cs_main);
    for (uint32_t nFile : {0u, 0xFFFFFFFFu})
        EXPECT_EQ(OpenBlockFile(nFile, 0, "ab"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(BlockFile(0)));
    EXPECT_EQ(OpenBlockFile(5, 0, "rb"), nullptr); // missing file
    uint32_t nFile = 7;
    EXPECT_NE(AppendBlockFile(nFile), nullptr) << "creates file 1";
    EXPECT_EQ(nFile, 1u);
    EXPECT_EQ(BlockFilePath(12345).filename().string(), "blk12345.dat");
    EXPECT_EQ(BlockFilePath(1).filename().string(), "blk0001.dat");
}

TEST_F(BlockFileTest, ReadFailures) {
    LOCK(cs_main);
    const size_t nLogStart = dataDir.ReadLog().size();
    CBlock block;
    EXPECT_FALSE(block.ReadFromDisk(1, 8));
    EXPECT_NE(dataDir.ReadLog(nLogStart).find("ERROR: CBlock::ReadFromDisk() : OpenBlockFile failed"),
              std::string::npos);

    // A proof-of-work block whose stored header no longer meets its target.
    CBlock work = BuildGenesisBlock();
    work.nNonce = 1;
    ASSERT_GT(work.GetHash(), uint256("00000fffff000000000000000000000000000000000000000000000000000000"));
    uint32_t nFile = 0, nPos = 0;
    ASSERT_TRUE(work.WriteToDisk(nFile, nPos));
    EXPECT_FALSE(block.ReadFromDisk(nFile, nPos));
    EXPECT_NE(dataDir.ReadLog(nLogStart).find("ERROR: CBlock::ReadFromDisk() : errors in block header"),
              std::string::npos);
    EXPECT_TRUE(block.ReadFromDisk(nFile, nPos, false)) << "a header-only read checks nothing";

    // A proof-of-stake block is not checked against its target here.
    const CBlock stake = MakeStakeBlock(1);
    ASSERT_TRUE(stake.WriteToDisk(nFile, nPos));
    EXPECT_TRUE(block.ReadFromDisk(nFile, nPos));

    // A record cut short.
    std::filesystem::resize_file(BlockFile(nFile), nPos + 100);
    EXPECT_FALSE(block.ReadFromDisk(nFile, nPos));
    EXPECT_NE(dataDir.ReadLog(nLogStart).find(
                  "ERROR: bool CBlock::ReadFromDisk(unsigned int, unsigned int, bool)() : deserialize or I/O error"),
              std::string::npos);
}

TEST_F(BlockFileTest, ReadByIndexEntry) {
    LOCK(cs_main);
    const CBlock genesis = BuildGenesisBlock();
    uint32_t nFile = 0, nPos = 0;
    ASSERT_TRUE(genesis.WriteToDisk(nFile, nPos));
    const uint256 hashGenesis = genesis.GetHash();
    CBlockIndexEntry prev, entry;
    prev.phashKey = &hashGenesis;
    entry.phashKey = &hashGenesis;
    entry.nFile = nFile;
    entry.nBlockPos = nPos;
    CBlock block;
    ASSERT_TRUE(block.ReadFromDisk(&entry));
    EXPECT_EQ(block.vtx.size(), 1u);

    const uint256 hashOther(7);
    entry.phashKey = &hashOther;
    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_FALSE(block.ReadFromDisk(&entry));
    EXPECT_NE(dataDir.ReadLog(nLogStart).find("ERROR: CBlock::ReadFromDisk() : GetHash() doesn't match index"),
              std::string::npos);

    // Without transactions the header comes from the entry, and no file is needed.
    entry.nFile = 99;
    entry.pprev = &prev;
    entry.nVersion = 3;
    entry.hashMerkleRoot = uint256(11);
    entry.nTime = 12;
    entry.nBits = 13;
    entry.nNonce = 14;
    block = MakeStakeBlock(2);
    ASSERT_TRUE(block.ReadFromDisk(&entry, false));
    EXPECT_EQ(block.nVersion, 3);
    EXPECT_EQ(block.hashPrevBlock, hashGenesis);
    EXPECT_EQ(block.hashMerkleRoot, uint256(11));
    EXPECT_EQ(block.nTime + block.nBits + block.nNonce, 12u + 13u + 14u);
    EXPECT_TRUE(block.vtx.empty() && block.vchBlockSig.empty());
    entry.pprev = nullptr;
    ASSERT_TRUE(block.ReadFromDisk(&entry, false));
    EXPECT_EQ(block.hashPrevBlock, uint256());
}

TEST_F(BlockFileTest, WriteThatDoesNotReachTheDiskIsReported) {
    LOCK(cs_main);
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::filesystem::create_symlink("/dev/full", BlockFile(1));
    uint32_t nFile = 0, nPos = 0;
    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_FALSE(MakeStakeBlock(1).WriteToDisk(nFile, nPos));
    EXPECT_NE(dataDir.ReadLog(nLogStart).find("ERROR: CBlock::WriteToDisk() : fflush failed"), std::string::npos);
}

// The same appends made one by one and within an append scope, over a file grown by someone else, a rollover, a
// restart that walks up over a full file, and a write that fails: the same answers, positions and bytes, every
// record readable as soon as it was written, and nothing left open once the scope ends.
TEST_F(BlockFileTest, AnAppendScopeWritesWhatSingleAppendsWrite) {
    LOCK(cs_main);
    const bool fFull = std::filesystem::exists("/dev/full");
    const CBlock blocks[] = {BuildGenesisBlock(), MakeStakeBlock(2), MakeStakeBlock(30)};
    struct Written {
        bool fOk;
        uint32_t nFile, nPos;
        bool operator==(const Written&) const = default;
    };
    const auto run = [&](bool fScope) {
        for (uint32_t n = 1; n <= 3; n++)
            std::filesystem::remove(BlockFile(n));
        nCurrentBlockFile = 1;
        std::vector<Written> vWritten;
        const auto write = [&](const CBlock& block) {
            Written w{false, 0, 0};
            w.fOk = block.WriteToDisk(w.nFile, w.nPos);
            CBlock readBack;
            if (w.fOk && (!readBack.ReadFromDisk(w.nFile, w.nPos) || readBack.GetHash() != block.GetHash()))
                w.fOk = false;
            vWritten.push_back(w);
        };
        std::optional<CBlockFileAppendScope> scope;
        if (fScope) scope.emplace();
        write(blocks[0]);
        write(blocks[1]);
        // Grown to one byte below the limit between two appends: the next record goes after it, then file 2.
        std::filesystem::resize_file(BlockFile(1), MAX_BLOCK_FILE_SIZE - 1);
        write(blocks[2]);
        write(blocks[0]);
        write(blocks[1]);
        // A restart's walk from file 1 over the full one.
        nCurrentBlockFile = 1;
        write(blocks[2]);
        if (fFull) {
            // A file that refuses the write, then the working one again.
            std::filesystem::create_symlink("/dev/full", BlockFile(3));
            nCurrentBlockFile = 3;
            write(blocks[1]);
            std::filesystem::remove(BlockFile(3));
            nCurrentBlockFile = 2;
        }
        write(blocks[0]);
        scope.reset();
        std::vector<std::string> vBytes = {FileBytes(1, MAX_BLOCK_FILE_SIZE - 1, 1 << 20), FileBytes(2, 0, 1 << 20)};
        return std::make_pair(vWritten, vBytes);
    };
    const auto single = run(false);
    const auto scoped = run(true);
    ASSERT_EQ(single.first.size(), fFull ? 8u : 7u);
    EXPECT_TRUE(single.first[2].fOk && single.first[2].nFile == 1 && single.first[2].nPos == MAX_BLOCK_FILE_SIZE + 7);
    EXPECT_TRUE(single.first[3].fOk && single.first[3].nFile == 2 && single.first[3].nPos == 8);
    if (fFull) {
        EXPECT_FALSE(single.first[6].fOk);
    }
    EXPECT_TRUE(single.first.back().fOk && single.first.back().nFile == 2);
    EXPECT_TRUE(scoped.first == single.first);
    EXPECT_EQ(scoped.second, single.second);
    // Closed with the scope: nothing of this process still holds the file open.
    bool fOpen = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == std::filesystem::absolute(BlockFile(2))) fOpen = true;
    }
    EXPECT_FALSE(fOpen);
}

TEST_F(BlockFileTest, TransactionsAreReadByPosition) {
    LOCK(cs_main);
    const CBlock block = MakeStakeBlock(3);
    uint32_t nFile = 0, nPos = 0;
    ASSERT_TRUE(block.WriteToDisk(nFile, nPos));
    // The transactions follow the header and the one-byte transaction count.
    uint32_t nTxPos = nPos + BLOCK_HEADER_SIZE + 1;
    for (const CTransaction& tx : block.vtx) {
        CTransaction readBack;
        ASSERT_TRUE(ReadFromDisk(readBack, CDiskTxPos(nFile, nPos, nTxPos)));
        EXPECT_EQ(readBack.GetHash(), tx.GetHash());
        nTxPos += static_cast<uint32_t>(TxSerializedSize(tx));
    }
    CTransaction tx;
    EXPECT_FALSE(ReadFromDisk(tx, CDiskTxPos(nFile + 1, nPos, nPos)));
}

} // namespace

/*
 * Checks ReadFromDisk against block files in the fixture's data directory, both when a transaction
 * is found and when the position leads nowhere. The success test goes on using the handle it
 * receives, which shows where the stream stands and that it accepts writes. The failure test runs
 * a table of positions over file 1, a hand-made file 2 and an absent file 3, and matches each
 * result with the text newly added to the log.
 */
#include "chain/txdisk.h"

#include "chain/blockfile.h"
#include "chain/txdbrecords.h"
#include "testutil/writtenblock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class TxDiskTest : public WrittenBlockTest {
protected:
    uint32_t BlockFileSize(uint32_t nFile) const {
        return static_cast<uint32_t>(std::filesystem::file_size(BlockFilePath(nFile).string()));
    }
};

TEST_F(TxDiskTest, ReadFromDiskHandsTheFileOverPositionedAtTheTransaction) {
    const CTransaction& spend = block.vtx[3];
    CTransaction tx;
    FILE* file = nullptr;
    ASSERT_TRUE(ReadFromDisk(tx, positions[3], &file));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(tx.GetHash(), spend.GetHash());
    // Deserializing moves the stream past the transaction, so this holds only if the position is
    // set back to nTxPos before the handle is passed out.
    EXPECT_EQ(std::ftell(file), static_cast<long>(positions[3].nTxPos));
    // The caller may read it again from there, and the file is open for update.
    CAutoFile filein(file, STREAM_DISK, CLIENT_VERSION_NUMBER);
    CTransaction again;
    filein >> again;
    EXPECT_EQ(again.GetHash(), spend.GetHash());
    // On an update stream C requires a positioning call between a read and a following write, so
    // the seek does more than choose the end of the file.
    EXPECT_EQ(std::fseek(filein.Get(), 0, SEEK_END), 0);
    // fputc returns the byte written, here 0, or EOF on a stream that is not writable.
    EXPECT_EQ(std::fputc(0, filein.Get()), 0);
}

TEST_F(TxDiskTest, ReadFromDiskFailsCleanlyOnBadPositions) {
    // A transaction announcing MAX_SIZE inputs whose data ends after the count.
    {
        std::ofstream out(BlockFilePath(2).string(), std::ios::binary);
        // The explicit length 13 keeps the embedded zero bytes, which would otherwise end the
        // string after its first byte. The last five bytes are the count: marker fe, then 00 00 00
        // 02 in little-endian order, which is 0x02000000.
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
            // Remembering the log length limits the search below to what this call writes, so an
            // earlier row's message cannot satisfy it.
            const size_t nLogStart = dataDir.ReadLog().size();
            CTransaction tx;
            FILE* file = nullptr;
            EXPECT_FALSE(ReadFromDisk(tx, c.pos, fWantFile ? &file : nullptr));
            // A failed read must leave the caller without a handle, even where the file was opened
            // before the error.
            EXPECT_EQ(file, nullptr);
            const std::string logged = dataDir.ReadLog(nLogStart);
            EXPECT_NE(logged.find("ERROR: "), std::string::npos) << logged;
            EXPECT_NE(logged.find(c.pszLogged), std::string::npos) << logged;
        }
    }
}

} // namespace

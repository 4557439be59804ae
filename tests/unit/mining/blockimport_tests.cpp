// Block file import over a test chain (junk between records, bad sizes, refused blocks, truncation, positions
// beyond 4 GiB) and the block-tree dump of a chain with a fork.
#include "mining/blockimport.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "mining/blocksubmit.h"
#include "testutil/testchain.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "util/workerpool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

class BlockImportTest;
BlockImportTest* pCurrentTest = nullptr;

class BlockImportTest : public TestChain {
protected:
    BlockSubmitter prevSubmitter = nullptr;
    std::vector<uint256> vSubmitted;

    void SetUp() override {
        TestChain::SetUp();
        pCurrentTest = this;
        prevSubmitter = SetBlockSubmitter(&BlockImportTest::Accept);
    }
    void TearDown() override {
        SetBlockSubmitter(prevSubmitter);
        pCurrentTest = nullptr;
        TestChain::TearDown();
    }

    // Acceptance's answer for a block whose parent is missing: refused, or kept as an orphan (true, not indexed).
    bool fKeepOrphans = false;
    // The submission (counted from 1) at which acceptance refuses the block for want of disk space, which stops
    // the node; 0 for none.
    size_t nDiskFullAt = 0;

    // Acceptance as far as the import cares: a known block or an unknown parent is refused, any other block is
    // indexed and offered to the best chain.
    static bool Accept(const CBlock& block) {
        BlockImportTest& t = *pCurrentTest;
        t.vSubmitted.push_back(block.GetHash());
        if (t.vSubmitted.size() == t.nDiskFullAt) {
            fNodeShutdown = true;
            return false;
        }
        if (mapBlockIndex.count(block.GetHash()) != 0) return false;
        const auto it = mapBlockIndex.find(block.hashPrevBlock);
        if (it == mapBlockIndex.end()) return t.fKeepOrphans;
        CBlockIndexEntry* pindex = t.Index(block, it->second);
        return t.Offer(block, pindex);
    }

    // Blocks on the tip, not yet indexed.
    std::vector<CBlock> Successors(int n) {
        std::vector<CBlock> v;
        CBlockIndexEntry* pprev = pindexChainTip;
        // Each is indexed only to build the next on it, then forgotten again.
        std::vector<uint256> vTemp;
        for (int i = 0; i < n; i++) {
            v.push_back(MakeBlock(pprev, {}));
            pprev = Index(v.back(), pprev);
            vTemp.push_back(v.back().GetHash());
        }
        for (const uint256& hash : vTemp) {
            delete mapBlockIndex[hash];
            mapBlockIndex.erase(hash);
        }
        return v;
    }

    static std::string Record(const CBlock& block, uint32_t nSizeOverride = 0) {
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss << block;
        const std::string strBlock(ss.begin(), ss.end());
        const uint32_t nSize = nSizeOverride != 0 ? nSizeOverride : static_cast<uint32_t>(strBlock.size());
        std::string s(reinterpret_cast<const char*>(pchNetMagic), NET_MAGIC_SIZE);
        for (int i = 0; i < 4; i++)
            s.push_back(static_cast<char>((nSize >> (8 * i)) & 0xff));
        return s + strBlock;
    }

    FILE* FileOf(const std::string& strBytes) const {
        const std::string strPath = (dataDir.Path() / "import.dat").string();
        FILE* f = fopen(strPath.c_str(), "wb");
        fwrite(strBytes.data(), 1, strBytes.size(), f);
        fclose(f);
        return fopen(strPath.c_str(), "rb");
    }

    // A file longer than a window of records read ahead, with two refused records that hold the next record inside
    // them: the import finds that record only by scanning the refused one again, as one record at a time does.
    void ImportsAsOneRecordAtATime(size_t nWorkers, size_t nBlocks = 280,
                                   const std::set<size_t>& setHolders = {100, 255}) {
        SetValidationWorkers(nWorkers);
        ExtendTo(1);
        const std::vector<CBlock> v = Successors(static_cast<int>(nBlocks));
        std::string strFile;
        std::vector<uint256> vExpected;
        for (size_t i = 0; i < v.size(); i++) {
            if (setHolders.count(i) != 0) {
                // A duplicate of the block before, whose size also covers the record of this block.
                CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
                ss << v[i - 1];
                const std::string strInner = Record(v[i]);
                strFile += Record(v[i - 1], static_cast<uint32_t>(ss.size() + strInner.size())) + strInner;
                vExpected.push_back(v[i - 1].GetHash());
            } else {
                strFile += Record(v[i]);
            }
            vExpected.push_back(v[i].GetHash());
            if (i % 7 == 0) strFile += std::string(13, 'j');
        }
        strFile += Record(v[0]).substr(0, 60);
        const size_t nLog = dataDir.ReadLog().size();
        EXPECT_TRUE(LoadExternalBlockFile(FileOf(strFile)));
        EXPECT_EQ(vSubmitted, vExpected);
        EXPECT_EQ(hashBestChain, v.back().GetHash());
        const std::string log = dataDir.ReadLog(nLog);
        EXPECT_NE(log.find("Deserialize or I/O error caught during load\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Loaded " + std::to_string(nBlocks) + " blocks from external file in "), std::string::npos)
            << log;
        SetValidationWorkers(0);
    }
};

TEST_F(BlockImportTest, JunkBadSizesAndRefusedBlocks) {
    ExtendTo(3);
    const std::vector<CBlock> v = Successors(3);
    // Junk without a magic byte, a lone first magic byte, a record with size 0 and one above the limit, a
    // duplicate (refused) and a block whose parent comes later (refused, then its record is scanned again).
    const std::string strJunk(100, 'x');
    const std::string strLoneByte(1, static_cast<char>(pchNetMagic[0]));
    std::string strFile = strJunk + Record(v[0]) + strLoneByte + "yy" + Record(v[0], 0xFFFFFFFF);
    std::string strZero = Record(v[1]);
    strZero[4] = strZero[5] = strZero[6] = strZero[7] = 0;
    strFile += strZero + Record(v[1], IMPORT_MAX_BLOCK_SIZE + 1) + Record(v[1]) + Record(v[0]) + strJunk +
               Record(v[2]) + strJunk;

    const size_t nLog = dataDir.ReadLog().size();
    EXPECT_TRUE(LoadExternalBlockFile(FileOf(strFile)));
    EXPECT_EQ(hashBestChain, v[2].GetHash());
    EXPECT_NE(dataDir.ReadLog(nLog).find("Loaded 3 blocks from external file in "), std::string::npos);
    // The duplicate of v[0] was offered and refused; the bad sizes never reached acceptance.
    EXPECT_EQ(vSubmitted, (std::vector<uint256>{v[0].GetHash(), v[1].GetHash(), v[0].GetHash(), v[2].GetHash()}));
}

TEST_F(BlockImportTest, ShortFilesTruncationAndRefusals) {
    ExtendTo(2);
    const std::vector<CBlock> v = Successors(2);
    struct Case {
        std::string strBytes;
        bool fResult;
        const char* pszLog;
    };
    const std::string strTruncated = Record(v[0]) + Record(v[1]).substr(0, 60);
    const Case cases[] = {
        {"", false, "Loaded 0 blocks"},
        {std::string(reinterpret_cast<const char*>(pchNetMagic), 4) + "1234", false, "Loaded 0 blocks"},
        // A block whose parent is unknown is refused and imports nothing.
        {Record(v[1]), false, "Loaded 0 blocks"},
        {strTruncated, true, "bool LoadExternalBlockFile(FILE*)() : Deserialize or I/O error caught during load\n"},
    };
    for (const Case& c : cases) {
        const size_t nLog = dataDir.ReadLog().size();
        EXPECT_EQ(LoadExternalBlockFile(FileOf(c.strBytes)), c.fResult) << c.pszLog;
        EXPECT_NE(dataDir.ReadLog(nLog).find(c.pszLog), std::string::npos) << dataDir.ReadLog(nLog);
    }
    EXPECT_EQ(hashBestChain, v[0].GetHash());
}

// What an import reports: the records it read, the blocks that joined the index (an orphan kept by acceptance is
// not imported), and whether a stop ended it early. A full disk stops the node, and the import ends at the
// refused block instead of reading the rest as orphans.
TEST_F(BlockImportTest, ResultsCountIndexedBlocksAndStopAtAFullDisk) {
    ExtendTo(2);
    struct Case {
        const char* pszName;
        std::vector<size_t> vRecords; // of four blocks on the tip, in this order; none: a file of junk
        bool fKeepOrphans;
        size_t nDiskFullAt;
        bool fStopRequested;
        int nRecords;
        int nAccepted;
        bool fStoppedEarly;
        size_t nSubmitted;
    };
    const Case cases[] = {
        {"whole", {0, 1, 2, 3}, false, 0, false, 4, 4, false, 4},
        {"orphans kept", {3, 2}, true, 0, false, 2, 0, false, 2},
        {"disk full at the third", {0, 1, 2, 3}, true, 3, false, 3, 2, true, 3},
        {"disk full at the first", {0, 1, 2, 3}, true, 1, false, 1, 0, true, 1},
        {"stop requested", {0, 1, 2, 3}, false, 0, true, 0, 0, true, 0},
        {"no records", {}, false, 0, false, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::vector<CBlock> v = Successors(4);
        std::string strFile = c.vRecords.empty() ? std::string(5000, 'x') : "";
        for (size_t i : c.vRecords)
            strFile += Record(v[i]);
        vSubmitted.clear();
        fKeepOrphans = c.fKeepOrphans;
        nDiskFullAt = c.nDiskFullAt;
        fShutdownRequested = c.fStopRequested;
        const CBlockImportResult result = ImportBlockFile(FileOf(strFile));
        fNodeShutdown = false;
        fShutdownRequested = false;
        EXPECT_EQ(result.nRecords, c.nRecords);
        EXPECT_EQ(result.nAccepted, c.nAccepted);
        EXPECT_EQ(result.fStoppedEarly, c.fStoppedEarly);
        EXPECT_EQ(vSubmitted.size(), c.nSubmitted);
    }
    nDiskFullAt = 0;
}

TEST_F(BlockImportTest, WindowsImportAsOneRecordAtATimeOnOneWorker) { ImportsAsOneRecordAtATime(1); }
TEST_F(BlockImportTest, WindowsImportAsOneRecordAtATimeOnFourWorkers) { ImportsAsOneRecordAtATime(4); }
// Windows hashed ahead on the workers while the one before is accepted, with refused records at and next to the
// windows' edges and junk between records.
TEST_F(BlockImportTest, WindowsHashedAheadImportAsOneRecordAtATimeOnTwoWorkers) {
    ImportsAsOneRecordAtATime(2, 590, {1, 256, 257, 511, 589});
}
TEST_F(BlockImportTest, WindowsHashedAheadImportAsOneRecordAtATimeOnFourWorkers) {
    ImportsAsOneRecordAtATime(4, 590, {1, 256, 257, 511, 589});
}

// The magic search as a scan of windows alone, without the look at nPos first: the answers to hold the search to.
bool WindowedRecordStart(FILE* file, uint64_t& nPos) {
    std::vector<unsigned char> buf(IMPORT_SCAN_WINDOW);
    for (;;) {
        if (fseeko(file, static_cast<off_t>(nPos), SEEK_SET) != 0) return false;
        const size_t n = fread(buf.data(), 1, buf.size(), file);
        if (n <= 8) return false;
        const size_t nStarts = n - (NET_MAGIC_SIZE - 1);
        for (size_t k = 0; k < nStarts; k++)
            if (std::memcmp(&buf[k], pchNetMagic, NET_MAGIC_SIZE) == 0) {
                nPos += k + NET_MAGIC_SIZE;
                return true;
            }
        nPos += nStarts;
    }
}

// Files where a magic lies at the start, near the end, over a window's edge, among lone first bytes, or right
// after a record: from every start (all of them in the short files), the search ends where the windows end.
TEST_F(BlockImportTest, RecordStartsAreThoseOfTheWindowedScan) {
    const std::string strMagic(reinterpret_cast<const char*>(pchNetMagic), NET_MAGIC_SIZE);
    const std::string strLone(1, strMagic[0]);
    const std::string strRecord = strMagic + std::string("\x05\0\0\0", 4) + "12345";
    // Bytes of the magic, most of them, in a seeded random order: many near misses and some hits.
    CSeededRandomSource source(17);
    CRandomSource* pSaved = SetRandomSource(&source);
    std::vector<unsigned char> vRandom(3 * IMPORT_SCAN_WINDOW);
    GetRandomBytes(vRandom.data(), vRandom.size());
    SetRandomSource(pSaved);
    std::string strRandom;
    for (const unsigned char c : vRandom)
        strRandom += c < 224 ? strMagic[c % NET_MAGIC_SIZE] : static_cast<char>(c);
    const std::string vFiles[] = {
        "",
        strMagic,
        strMagic + "1234",  // 8 bytes: too short for a window
        strMagic + "12345", // 9 bytes
        "abc" + strMagic + "12345",
        "abc" + strMagic + "1234",
        strMagic + strMagic + strMagic + "12345",
        std::string(100, strMagic[0]) + strMagic + "12345",
        strLone + strLone + strMagic.substr(0, 3) + strMagic + "12345" + strMagic,
        strRecord + strRecord + "junk" + strRecord + strRecord.substr(0, 11),
        std::string(IMPORT_SCAN_WINDOW - 2, 'x') + strMagic + "12345",
        std::string(IMPORT_SCAN_WINDOW - 3, 'x') + strMagic + "1234",
        std::string(2 * IMPORT_SCAN_WINDOW, strMagic[0]) + strMagic + std::string(5, strMagic[0]),
        strRandom,
    };
    for (size_t nFile = 0; nFile < std::size(vFiles); nFile++) {
        const std::string& strFile = vFiles[nFile];
        FILE* f = FileOf(strFile);
        ASSERT_NE(f, nullptr);
        std::vector<uint64_t> vStarts;
        if (strFile.size() < 400)
            for (uint64_t n = 0; n <= strFile.size() + 1; n++)
                vStarts.push_back(n);
        else
            vStarts = {0, 1, IMPORT_SCAN_WINDOW - 5, IMPORT_SCAN_WINDOW, strFile.size() - 9, strFile.size() - 8};
        for (const uint64_t nStart : vStarts) {
            // Followed from the start to the end of the file, one record start after another.
            uint64_t nPos = nStart, nExpected = nStart;
            for (int nStep = 0;; nStep++) {
                const bool fExpected = WindowedRecordStart(f, nExpected);
                const bool fFound = FindNextRecordStart(f, nPos);
                ASSERT_EQ(fFound, fExpected) << "file " << nFile << " start " << nStart << " step " << nStep;
                if (!fFound) break;
                ASSERT_EQ(nPos, nExpected) << "file " << nFile << " start " << nStart << " step " << nStep;
            }
        }
        fclose(f);
    }
}

// A record beyond 4 GiB in a sparse file is found where it lies; 32-bit positions would wrap to its start.
TEST_F(BlockImportTest, ScanPositionsBeyondFourGiB) {
    const std::string strPath = (dataDir.Path() / "sparse.dat").string();
    const uint64_t nRecordAt = (uint64_t(1) << 32) + 12345;
    FILE* f = fopen(strPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, static_cast<off_t>(nRecordAt), SEEK_SET), 0);
    fwrite(pchNetMagic, 1, NET_MAGIC_SIZE, f);
    fwrite("\x10\0\0\0 and some more bytes", 1, 24, f);
    fclose(f);
    f = fopen(strPath.c_str(), "rb");
    uint64_t nPos = nRecordAt - 3 * IMPORT_SCAN_WINDOW;
    EXPECT_TRUE(FindNextRecordStart(f, nPos));
    EXPECT_EQ(nPos, nRecordAt + NET_MAGIC_SIZE);
    EXPECT_FALSE(FindNextRecordStart(f, nPos));
    fclose(f);
}

TEST_F(BlockImportTest, TreeDumpOfAForkAtHeightFive) {
    LOCK(cs_main);
    RemoveWalletListener(wallet.get());
    ExtendTo(4);
    CBlockIndexEntry* p4 = pindexChainTip;
    CBlockIndexEntry* pBest5 = Extend(p4, {}, 0);
    CBlockIndexEntry* pFork5 = Extend(p4, {}, 1, true); // equal trust: no switch, Offer answers true
    CBlockIndexEntry* pBest6 = Extend(pBest5);
    ASSERT_EQ(pindexChainTip, pBest6);

    auto Line = [](const CBlockIndexEntry* pindex, int nCol) {
        CBlock block;
        EXPECT_TRUE(block.ReadFromDisk(pindex));
        std::string s;
        for (int i = 0; i < nCol; i++)
            s += "| ";
        return s + FormatString("%d (%u,%u) %s  %08x  %s  mint %7s  tx %u\n", pindex->nBlockHeight, pindex->nFile,
                                pindex->nBlockPos, block.GetHash().ToString().c_str(), block.nBits,
                                FormatUtcDateTime("%x %H:%M:%S", block.nTime).c_str(),
                                FormatMoneyAmount(pindex->nMinted).c_str(), 1u);
    };
    std::string strExpected;
    for (int h = 0; h <= 4; h++)
        strExpected += Line(BlockIndexAtHeight(h), 0);
    strExpected += "|\\\n" + Line(pFork5, 1) + "|\n" + Line(pBest5, 0) + Line(pBest6, 0);

    const size_t nLog = dataDir.ReadLog().size();
    DumpBlockTree();
    EXPECT_EQ(dataDir.ReadLog(nLog), strExpected);
}

// A block that cannot be read is shown by the header its entry holds, with no transactions, rather than as an
// empty block.
TEST_F(BlockImportTest, TreeDumpShowsAnUnreadableBlockByItsEntry) {
    LOCK(cs_main);
    RemoveWalletListener(wallet.get());
    ExtendTo(1);
    CBlockIndexEntry* p1 = pindexChainTip;
    p1->nBlockPos = 0x7F000000; // beyond the end of its file

    const size_t nLog = dataDir.ReadLog().size();
    DumpBlockTree();
    const std::string strLine = FormatString(
        "1 (%u,%u) %s  %08x  %s  mint %7s  tx 0\n", p1->nFile, p1->nBlockPos, p1->BlockHash().ToString().c_str(),
        p1->nBits, FormatUtcDateTime("%x %H:%M:%S", p1->nTime).c_str(), FormatMoneyAmount(p1->nMinted).c_str());
    const std::string strLog = dataDir.ReadLog(nLog);
    EXPECT_NE(strLog.find(strLine), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("deserialize or I/O error"), std::string::npos) << strLog;
}

} // namespace

// Kernel, proof-of-stake and coin-age tests on a chain written to a temporary data directory: the staked
// transactions lie in a real block file and the index database, as the kernel reads them back from there.
#include "testutil/chainfixtures.h"
#include "testutil/indexchain.h"

#include "chain/coinage.h"
#include "chain/kernel.h"
#include "chain/stakemodifier.h"
#include "chain/txdb.h"
#include "crypto/hash.h"
#include "script/opcodes.h"
#include "util/bignum.h"
#include "util/logging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

// The staked outputs' block, 40 days before the test day.
constexpr uint32_t T_BLOCK = TEST_DAY_START - 40 * 86400;
constexpr uint64_t MODIFIER_EARLY = 0x1111111111111111ULL; // generated too soon after the block
constexpr uint64_t MODIFIER_USED = 0x0123456789abcdefULL;
constexpr uint32_t SMALL_BITS = 0x1d00ffff;
constexpr uint32_t STAKE_LIMIT_BITS = 0x1f3fffff;

CBigNum Decode(uint32_t nBits) { return CBigNum().AssignCompact(nBits); }

CScript AnyoneCanSpend() { return CScript() << OP_1; }

// Outputs of the staked transactions: 100 coins, 0.99 coins, 1.5 coins, and 100 coins nobody can spend.
enum StakedOutput : uint32_t { OUT_100 = 0, OUT_099 = 1, OUT_150 = 2, OUT_UNSPENDABLE = 3 };

CTransaction MakeStakedTx(uint64_t nSeed, uint32_t nTime) {
    CTransaction tx;
    tx.nTime = nTime;
    tx.vin.emplace_back(uint256(nSeed), 0, CScript() << std::vector<unsigned char>(72, 0x30));
    tx.vout.emplace_back(100 * COIN_UNITS, AnyoneCanSpend());
    tx.vout.emplace_back(99 * CENT_UNITS, AnyoneCanSpend());
    tx.vout.emplace_back(150 * CENT_UNITS, AnyoneCanSpend());
    tx.vout.emplace_back(100 * COIN_UNITS, CScript() << OP_RETURN);
    return tx;
}

class KernelTest : public ChainTest {
protected:
    CIndexChain chain;
    CBlock blockFrom;
    uint256 hashBlockFrom;
    CTransaction txPrev;      // stamped with the block's time
    CTransaction txLate;      // stamped 1,000 s after the block's time
    CTransaction txMisplaced; // indexed with a block position that cannot be read
    uint32_t nFile = 0, nBlockPos = 0, nTxPos = 0;
    CBlockIndexEntry* pindexFrom = nullptr;
    CBlockIndexEntry* pindexModifier = nullptr;

    void SetUp() override {
        ChainTest::SetUp();
        LOCK(cs_main);
        CTxDB txdb("cr+");

        // A block before, so that the block's offset and the transactions' file offsets differ.
        CBlock filler = MakeStakeBlock(2, 77);
        uint32_t nFillerFile = 0, nFillerPos = 0;
        ASSERT_TRUE(filler.WriteToDisk(nFillerFile, nFillerPos));

        // The index around the block: a modifier generated 5,000 s after it (too soon), one 7,900 s after it
        // (the one kernels use), then two more entries without a generation of their own.
        CBlockIndexEntry* pgenesis = chain.Add(nullptr, T_BLOCK - 86400);
        pgenesis->nEntryFlags |= ENTRY_MODIFIER_GENERATED;

        txPrev = MakeStakedTx(1, T_BLOCK);
        txLate = MakeStakedTx(2, T_BLOCK + 1000);
        txMisplaced = MakeStakedTx(3, T_BLOCK);
        blockFrom.hashPrevBlock = pgenesis->BlockHash();
        blockFrom.nTime = T_BLOCK;
        blockFrom.nBits = SMALL_BITS;
        blockFrom.nNonce = 0x5EED;
        blockFrom.vtx = {MakeCoinbaseTx(5), MakeSpendTx(40, 3), txPrev, txLate, txMisplaced};
        blockFrom.hashMerkleRoot = blockFrom.MakeMerkleTree();
        hashBlockFrom = blockFrom.GetHash();
        ASSERT_TRUE(blockFrom.WriteToDisk(nFile, nBlockPos));
        ASSERT_GT(nBlockPos, 8u);

        uint32_t nPos = nBlockPos + BLOCK_HEADER_SIZE + 1;
        std::vector<uint32_t> vTxPos;
        for (const CTransaction& tx : blockFrom.vtx) {
            vTxPos.push_back(nPos);
            nPos += static_cast<uint32_t>(TxSerializedSize(tx));
        }
        nTxPos = vTxPos[2];
        ASSERT_TRUE(txdb.AddTxIndexEntry(txPrev, CDiskTxPos(nFile, nBlockPos, vTxPos[2])));
        ASSERT_TRUE(txdb.AddTxIndexEntry(txLate, CDiskTxPos(nFile, nBlockPos, vTxPos[3])));
        ASSERT_TRUE(txdb.AddTxIndexEntry(txMisplaced, CDiskTxPos(nFile, 0x7F000000, vTxPos[4])));

        // The staked block's entry holds its header, as block acceptance fills it.
        pindexFrom = chain.Add(pgenesis, T_BLOCK, false, SMALL_BITS, hashBlockFrom);
        pindexFrom->nVersion = blockFrom.nVersion;
        pindexFrom->hashMerkleRoot = blockFrom.hashMerkleRoot;
        pindexFrom->nNonce = blockFrom.nNonce;
        CBlockIndexEntry* pearly = chain.Add(pindexFrom, T_BLOCK + 5000);
        pearly->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
        pearly->nModifier = MODIFIER_EARLY;
        CBlockIndexEntry* pquiet = chain.Add(pearly, T_BLOCK + 7800);
        pquiet->nModifier = MODIFIER_EARLY;
        pindexModifier = chain.Add(pquiet, T_BLOCK + 7900);
        pindexModifier->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
        pindexModifier->nModifier = MODIFIER_USED;
        CBlockIndexEntry* pafter = chain.Add(pindexModifier, T_BLOCK + 9000);
        pafter->nModifier = MODIFIER_USED;
        chain.SetBestChain(chain.Add(pafter, T_BLOCK + 9100));
    }

    void TearDown() override {
        fVerboseLog = false;
        ChainTest::TearDown();
    }

    // The kernel hash of an output of txPrev for a coinstake time, from the record's definition.
    uint256 ExpectedKernelHash(uint32_t nPrevout, uint32_t nTimeTx) const {
        const auto record =
            KernelRecordBytes(MODIFIER_USED, T_BLOCK, nTxPos - nBlockPos, txPrev.nTime, nPrevout, nTimeTx);
        return DoubleSha256(std::span<const unsigned char>(record));
    }

    bool Check(uint32_t nBits, const CTransaction& tx, uint32_t nPrevout, uint32_t nTimeTx, uint256& hash,
               uint256& target, bool fPrint = false) {
        const uint32_t nOffset = nTxPos - nBlockPos;
        return CheckStakeKernelHash(nBits, blockFrom, hashBlockFrom, nOffset, tx, COutPoint(tx.GetHash(), nPrevout),
                                    nTimeTx, hash, target, fPrint);
    }

    // The smallest compact target whose weighted value reaches the hash.
    static uint32_t CompactReaching(const uint256& hash, int64_t nWeight) {
        const CBigNum bnHash = CBigNum().AssignUint256(hash);
        const CBigNum bnWeight = CBigNum().AssignInt64(nWeight);
        uint32_t nBits = (bnHash / bnWeight).ToCompact();
        while (Decode(nBits) * bnWeight < bnHash)
            nBits++;
        return nBits;
    }
};

TEST(KernelRecordTest, LayoutOfTheTwentyEightBytes) {
    const auto record =
        KernelRecordBytes(0x0102030405060708ULL, 0x11121314, 0x21222324, 0x31323334, 0x41424344, 0x51525354);
    const std::vector<unsigned char> expected = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x14, 0x13,
                                                 0x12, 0x11, 0x24, 0x23, 0x22, 0x21, 0x34, 0x33, 0x32, 0x31,
                                                 0x44, 0x43, 0x42, 0x41, 0x54, 0x53, 0x52, 0x51};
    EXPECT_EQ(std::vector<unsigned char>(record.begin(), record.end()), expected);
}

TEST(CoinAgeWeightTest, SpansAndTimeRule) {
    EXPECT_EQ(CoinAgeWeight(0, 1000), -2600);
    EXPECT_EQ(CoinAgeWeight(0, 3600), 0);
    EXPECT_EQ(CoinAgeWeight(0, 3601), 1);
    EXPECT_EQ(CoinAgeWeight(0, 2592000 + 3600), 2592000);
    EXPECT_EQ(CoinAgeWeight(0, 10000000), 2592000);
    EXPECT_EQ(CoinAgeWeight(1000, 0), -4600);
    EXPECT_TRUE(CoinstakeTimeMatchesBlock(T_BLOCK, T_BLOCK));
    EXPECT_FALSE(CoinstakeTimeMatchesBlock(T_BLOCK, T_BLOCK + 1));
    EXPECT_FALSE(CoinstakeTimeMatchesBlock(T_BLOCK + 1, T_BLOCK));
}

TEST_F(KernelTest, ModifierIsTheFirstGeneratedAtLeastTheSelectionIntervalLater) {
    LOCK(cs_main);
    uint64_t nModifier = 0;
    int32_t nHeight = 0;
    int64_t nTime = 0;
    ASSERT_TRUE(GetKernelStakeModifier(blockFrom.GetHash(), nModifier, nHeight, nTime, false));
    EXPECT_EQ(nModifier, MODIFIER_USED);
    EXPECT_EQ(nHeight, pindexModifier->nBlockHeight);
    EXPECT_EQ(nTime, T_BLOCK + 7900);

    const size_t nStart = dataDir.ReadLog().size();
    EXPECT_FALSE(GetKernelStakeModifier(uint256(12345), nModifier, nHeight, nTime, false));
    EXPECT_NE(dataDir.ReadLog(nStart).find("ERROR: GetKernelStakeModifier() : block not indexed"), std::string::npos);
}

TEST_F(KernelTest, ModifierNotYetOnTheBestChain) {
    LOCK(cs_main);
    // The best chain ends at the early generation.
    chain.SetBestChain(mapBlockIndex[pindexFrom->pnextBest->BlockHash()]);
    const CBlockIndexEntry* ptip = pindexChainTip;
    ASSERT_EQ(ptip->nTime, T_BLOCK + 5000);
    const std::string strLine = "ERROR: GetKernelStakeModifier() : reached best block " + ptip->BlockHash().ToString() +
                                " at height 2 from block " + blockFrom.GetHash().ToString();
    struct Case {
        int64_t nNow;
        bool fPrint;
        bool fLogged;
    };
    // The line appears when asked for, or when the tip is more than 4,153 s ahead of the adjusted clock.
    const int64_t nEdge = T_BLOCK + 5000 + 3600 - 7753;
    const Case cases[] = {
        {nEdge - 1, false, true}, {nEdge, false, false}, {nEdge, true, true}, {CHAIN_TEST_TIME, false, false}};
    for (const Case& c : cases) {
        SetMockTime(c.nNow);
        const size_t nStart = dataDir.ReadLog().size();
        uint64_t nModifier = 0;
        int32_t nHeight = 0;
        int64_t nTime = 0;
        EXPECT_FALSE(GetKernelStakeModifier(blockFrom.GetHash(), nModifier, nHeight, nTime, c.fPrint));
        EXPECT_EQ(dataDir.ReadLog(nStart).find(strLine) != std::string::npos, c.fLogged) << c.nNow << c.fPrint;
        uint256 hash, target;
        EXPECT_FALSE(Check(STAKE_LIMIT_BITS, txPrev, OUT_100, T_BLOCK + 86400, hash, target, c.fPrint));
    }
}

TEST_F(KernelTest, KernelAtTheBoundaryOfItsWeightedTarget) {
    LOCK(cs_main);
    const uint32_t nTimeTx = T_BLOCK + 10 * 86400 + 3600; // ten coin-days per coin
    const int64_t nWeight = 100 * 10;
    uint256 hash, target;
    // A target far too small: the kernel misses, without an error line, but both outputs are filled.
    const size_t nStart = dataDir.ReadLog().size();
    EXPECT_FALSE(Check(0x03000001, txPrev, OUT_100, nTimeTx, hash, target));
    EXPECT_EQ(dataDir.ReadLog(nStart).find("ERROR"), std::string::npos);
    EXPECT_EQ(hash, ExpectedKernelHash(OUT_100, nTimeTx));
    EXPECT_EQ(target, uint256(nWeight));

    // The smallest target that the weighted comparison accepts, and the one just below it.
    const uint32_t nBitsMeet = CompactReaching(hash, nWeight);
    const uint32_t nBitsMiss = nBitsMeet - 1;
    ASSERT_EQ(nBitsMeet >> 24, nBitsMiss >> 24);
    EXPECT_TRUE(Check(nBitsMeet, txPrev, OUT_100, nTimeTx, hash, target));
    EXPECT_EQ(target, (Decode(nBitsMeet) * CBigNum(nWeight)).ToUint256());
    EXPECT_FALSE(Check(nBitsMiss, txPrev, OUT_100, nTimeTx, hash, target));

    // The offset within the block is part of the record.
    uint256 hashOtherOffset, targetOther;
    // Only the hash is compared: it is filled whether the kernel meets its target or not.
    (void)CheckStakeKernelHash(STAKE_LIMIT_BITS, blockFrom, hashBlockFrom, nTxPos - nBlockPos + 1, txPrev,
                               COutPoint(txPrev.GetHash(), 0), nTimeTx, hashOtherOffset, targetOther, false);
    EXPECT_NE(hashOtherOffset, hash);
}

// The staked block's hash comes from the caller, so that a search hashes the block once; it is held to the
// header. The real hash gives the record's kernel; a hash that is not indexed, another block's hash, or a header
// that differs from the entry in any field or in its previous block is refused with a message, never used.
TEST_F(KernelTest, StakedBlockHashIsHeldToTheHeader) {
    LOCK(cs_main);
    const uint32_t nTimeTx = T_BLOCK + 10 * 86400 + 3600;
    const uint32_t nOffset = nTxPos - nBlockPos;
    const COutPoint prevout(txPrev.GetHash(), OUT_100);
    ASSERT_EQ(hashBlockFrom, pindexFrom->BlockHash());
    uint256 hash, target;
    ASSERT_TRUE(CheckStakeKernelHash(STAKE_LIMIT_BITS, blockFrom, hashBlockFrom, nOffset, txPrev, prevout, nTimeTx,
                                     hash, target, false));
    EXPECT_EQ(hash, ExpectedKernelHash(OUT_100, nTimeTx));

    const std::string strNotIndexed = "ERROR: GetKernelStakeModifier() : block not indexed";
    auto notTheBlocks = [](const uint256& h) {
        return "ERROR: CheckStakeKernelHash() : " + h.ToString() + " is not the hash of the staked output's block";
    };
    auto altered = [&](auto change) {
        CBlock header = blockFrom;
        change(header);
        return header;
    };
    struct Case {
        const char* pszWhat;
        CBlock header;
        uint256 hashFrom;
        std::string strError;
    };
    const uint256 hashOther = pindexModifier->BlockHash();
    const Case cases[] = {
        {"a hash that is not indexed", blockFrom, uint256(12345), strNotIndexed},
        {"another indexed block's hash", blockFrom, hashOther, notTheBlocks(hashOther)},
        {"the version", altered([](CBlock& b) { b.nVersion++; }), hashBlockFrom, notTheBlocks(hashBlockFrom)},
        {"the previous block", altered([](CBlock& b) { b.hashPrevBlock = 0; }), hashBlockFrom,
         notTheBlocks(hashBlockFrom)},
        {"the merkle root", altered([](CBlock& b) { b.hashMerkleRoot = uint256(1); }), hashBlockFrom,
         notTheBlocks(hashBlockFrom)},
        {"the time", altered([](CBlock& b) { b.nTime--; }), hashBlockFrom, notTheBlocks(hashBlockFrom)},
        {"the target", altered([](CBlock& b) { b.nBits = STAKE_LIMIT_BITS; }), hashBlockFrom,
         notTheBlocks(hashBlockFrom)},
        {"the nonce", altered([](CBlock& b) { b.nNonce++; }), hashBlockFrom, notTheBlocks(hashBlockFrom)},
    };
    for (const Case& c : cases) {
        const size_t nStart = dataDir.ReadLog().size();
        EXPECT_FALSE(CheckStakeKernelHash(STAKE_LIMIT_BITS, c.header, c.hashFrom, nOffset, txPrev, prevout, nTimeTx,
                                          hash, target, false))
            << c.pszWhat;
        EXPECT_NE(dataDir.ReadLog(nStart).find(c.strError + "\n"), std::string::npos) << c.pszWhat;
    }
}

TEST_F(KernelTest, WeightsOfValueAndAge) {
    LOCK(cs_main);
    struct Case {
        const CTransaction* ptx;
        uint32_t nPrevout;
        uint32_t nTimeTx;
        int64_t nWeight; // coin-days
    };
    const uint32_t nCap = 2592000;
    const Case cases[] = {
        {&txPrev, OUT_100, T_BLOCK + 3600, 0},                   // just old enough: no weight yet
        {&txPrev, OUT_100, T_BLOCK + 3600 + 86399, 99},          // coins times seconds before the division by a day
        {&txPrev, OUT_150, T_BLOCK + 3600 + 86399, 0},           // one coin, not yet a whole day
        {&txPrev, OUT_100, T_BLOCK + 3600 + 86400, 100},         // one day
        {&txPrev, OUT_100, T_BLOCK + 3600 + nCap, 3000},         // 30 days
        {&txPrev, OUT_100, T_BLOCK + 3600 + nCap + 86400, 3000}, // capped at 30 days
        {&txPrev, OUT_099, T_BLOCK + 3600 + nCap, 0},            // under a coin: nothing
        {&txPrev, OUT_150, T_BLOCK + 3600 + nCap, 30},           // 1.5 coins count as one
        {&txLate, OUT_100, T_BLOCK + 3600 + 86400, 98},          // the transaction's time counts, not the block's
        {&txLate, OUT_100, T_BLOCK + 3600, -1},                  // negative: no hash meets it
    };
    for (const Case& c : cases) {
        uint256 hash, target;
        const bool fOk = Check(SMALL_BITS, *c.ptx, c.nPrevout, c.nTimeTx, hash, target);
        const CBigNum bnWeighted = CBigNum().AssignInt64(c.nWeight) * Decode(SMALL_BITS);
        EXPECT_EQ(target, bnWeighted.ToUint256()) << c.nTimeTx - T_BLOCK << " " << c.nPrevout;
        EXPECT_EQ(fOk, CBigNum().AssignUint256(hash) <= bnWeighted) << c.nTimeTx - T_BLOCK;
        if (c.nWeight <= 0) {
            EXPECT_FALSE(fOk);
        }
    }
}

TEST_F(KernelTest, TimeAndAgeViolations) {
    LOCK(cs_main);
    struct Case {
        const CTransaction* ptx;
        uint32_t nTimeTx;
        const char* pszError; // nullptr: neither violation
    };
    const Case cases[] = {
        {&txLate, T_BLOCK + 999, "ERROR: CheckStakeKernelHash() : nTime violation"},
        {&txPrev, T_BLOCK + 3599, "ERROR: CheckStakeKernelHash() : min age violation"},
        {&txPrev, T_BLOCK + 3600, nullptr},
        {&txLate, T_BLOCK + 3599, "ERROR: CheckStakeKernelHash() : min age violation"},
    };
    for (const Case& c : cases) {
        const size_t nStart = dataDir.ReadLog().size();
        uint256 hash, target;
        const bool fOk = Check(STAKE_LIMIT_BITS, *c.ptx, OUT_100, c.nTimeTx, hash, target);
        const std::string strLog = dataDir.ReadLog(nStart);
        if (c.pszError != nullptr) {
            EXPECT_FALSE(fOk);
            EXPECT_NE(strLog.find(c.pszError), std::string::npos) << c.nTimeTx - T_BLOCK;
        } else {
            EXPECT_EQ(strLog.find("violation"), std::string::npos) << strLog;
        }
    }
    // An output index beyond the transaction's outputs is refused rather than read.
    uint256 hash, target;
    EXPECT_FALSE(Check(STAKE_LIMIT_BITS, txPrev, 4, T_BLOCK + 86400, hash, target));
}

TEST_F(KernelTest, PrintedAndVerboseLines) {
    LOCK(cs_main);
    const uint32_t nTimeTx = T_BLOCK + 10 * 86400 + 3600;
    const uint32_t nOffset = nTxPos - nBlockPos;
    const std::string strUsing = "CheckStakeKernelHash() : using modifier 0x0123456789abcdef at height=4 "
                                 "timestamp=2020-08-04 02:11:40 UTC for block from height=1 timestamp=2020-08-04 "
                                 "00:00:00 UTC\n";
    const std::string strFields = "modifier=0x0123456789abcdef nTimeBlockFrom=" + std::to_string(T_BLOCK) +
                                  " nTxPrevOffset=" + std::to_string(nOffset) +
                                  " nTimeTxPrev=" + std::to_string(T_BLOCK) +
                                  " nPrevout=0 nTimeTx=" + std::to_string(nTimeTx) +
                                  " hashProof=" + ExpectedKernelHash(OUT_100, nTimeTx).ToString() + "\n";
    uint256 hash, target;
    size_t nStart = dataDir.ReadLog().size();
    EXPECT_FALSE(Check(0x03000001, txPrev, OUT_100, nTimeTx, hash, target, true));
    std::string strLog = dataDir.ReadLog(nStart);
    EXPECT_NE(strLog.find(strUsing), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("CheckStakeKernelHash() : check " + strFields), std::string::npos) << strLog;

    fVerboseLog = true;
    nStart = dataDir.ReadLog().size();
    EXPECT_TRUE(Check(STAKE_LIMIT_BITS, txPrev, OUT_100, nTimeTx, hash, target, false));
    strLog = dataDir.ReadLog(nStart);
    EXPECT_NE(strLog.find(strUsing), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("CheckStakeKernelHash() : pass " + strFields), std::string::npos) << strLog;
}

// A search prepares each coin once and checks it at every second of its window: each check must give what
// CheckStakeKernelHash gives, the result, both outputs and the log lines, whatever the coin. The coins: a
// good one; one whose block hash is not indexed, or held to an altered header; one whose modifier is not yet on
// the best chain; and one output index too large. The times cross the time and age violations, a coin-day
// boundary of the weight and its cap; the targets cover weighted targets that no hash (a negative weight), some
// hashes and every hash (2^256 or more, the stake limit at the cap) meet.
TEST_F(KernelTest, APreparedCoinChecksEachSecondAsTheKernelCheckDoes) {
    LOCK(cs_main);
    const uint32_t nDay = T_BLOCK + 3600 + 10 * 86400;
    const uint32_t nCap = T_BLOCK + 3600 + 2592000;
    std::vector<uint32_t> vTimes = {T_BLOCK + 999, T_BLOCK + 3599, T_BLOCK + 3600};
    for (uint32_t nCentre : {nDay, nCap})
        for (uint32_t n = nCentre - 4; n <= nCentre + 4; n++)
            vTimes.push_back(n);
    uint256 hashDay, targetDay;
    (void)Check(STAKE_LIMIT_BITS, txPrev, OUT_100, nDay, hashDay, targetDay);
    const uint32_t nBitsEdge = CompactReaching(hashDay, 1000); // the smallest target met at nDay
    CBlock altered = blockFrom;
    altered.nNonce++;
    struct Case {
        const char* pszWhat;
        const CBlock* pheader;
        uint256 hashFrom;
        const CTransaction* ptx;
        uint32_t nPrevout;
        bool fModifierOnChain;
        bool fChecked; // the kernel's hash is reached
    };
    const Case cases[] = {
        {"a good coin", &blockFrom, hashBlockFrom, &txPrev, OUT_100, true, true},
        {"a late transaction", &blockFrom, hashBlockFrom, &txLate, OUT_100, true, true}, // negative weight first
        {"a hash not indexed", &blockFrom, uint256(12345), &txPrev, OUT_100, true, false},
        {"an altered header", &altered, hashBlockFrom, &txPrev, OUT_100, true, false},
        {"no modifier yet", &blockFrom, hashBlockFrom, &txPrev, OUT_100, false, false},
        {"an output index too large", &blockFrom, hashBlockFrom, &txPrev, 4, true, false},
    };
    const CBlockIndexEntry* ptip = pindexChainTip;
    size_t nPassed = 0, nFailed = 0;
    for (const Case& c : cases) {
        chain.SetBestChain(c.fModifierOnChain ? mapBlockIndex[ptip->BlockHash()]
                                              : mapBlockIndex[pindexFrom->pnextBest->BlockHash()]);
        for (uint32_t nBits : {0x03000001u, SMALL_BITS, nBitsEdge, STAKE_LIMIT_BITS}) {
            for (const bool fPrint : {false, true}) {
                fVerboseLog = !fPrint;
                const COutPoint prevout(c.ptx->GetHash(), c.nPrevout);
                const uint32_t nOffset = nTxPos - nBlockPos;
                CStakeKernelCoin coin(nBits, *c.pheader, c.hashFrom, nOffset, *c.ptx, prevout);
                size_t nLogged = dataDir.ReadLog().size();
                for (uint32_t nTimeTx : vTimes) {
                    uint256 hash, target, hashCoin, targetCoin;
                    const bool fOk = CheckStakeKernelHash(nBits, *c.pheader, c.hashFrom, nOffset, *c.ptx, prevout,
                                                          nTimeTx, hash, target, fPrint);
                    const std::string strLog = dataDir.ReadLog(nLogged);
                    nLogged += strLog.size();
                    EXPECT_EQ(coin.Check(nTimeTx, hashCoin, targetCoin, fPrint), fOk)
                        << c.pszWhat << " " << nBits << " " << nTimeTx - T_BLOCK;
                    const std::string strCoinLog = dataDir.ReadLog(nLogged);
                    nLogged += strCoinLog.size();
                    EXPECT_EQ(strCoinLog, strLog) << c.pszWhat << " " << nTimeTx - T_BLOCK;
                    EXPECT_EQ(hashCoin, hash) << c.pszWhat << " " << nTimeTx - T_BLOCK;
                    EXPECT_EQ(targetCoin, target) << c.pszWhat << " " << nTimeTx - T_BLOCK;
                    // Where the kernel is checked at all, against the definition: the hash at most the weight
                    // times the decoded target.
                    if (c.fChecked && nTimeTx >= c.ptx->nTime && nTimeTx >= T_BLOCK + 3600) {
                        const int64_t nWeight =
                            c.ptx->vout[c.nPrevout].nValue / COIN_UNITS * CoinAgeWeight(c.ptx->nTime, nTimeTx) / 86400;
                        const CBigNum bnWeighted = CBigNum().AssignInt64(nWeight) * Decode(nBits);
                        EXPECT_EQ(fOk, CBigNum().AssignUint256(hash) <= bnWeighted) << nTimeTx - T_BLOCK;
                        EXPECT_EQ(target, bnWeighted.ToUint256()) << nTimeTx - T_BLOCK;
                    }
                    (fOk ? nPassed : nFailed)++;
                }
            }
        }
    }
    // Both answers were given (the edge target is met at nDay).
    EXPECT_GT(nPassed, 0u);
    EXPECT_GT(nFailed, 0u);
    EXPECT_TRUE(Check(nBitsEdge, txPrev, OUT_100, nDay, hashDay, targetDay));
    EXPECT_FALSE(Check(nBitsEdge - 1, txPrev, OUT_100, nDay, hashDay, targetDay));
}

// The weighted target at its edges, for a prepared coin and the kernel check alike: compact targets that decode
// to zero, to a negative zero, to negative values (a negative weight times a negative target is positive) and to
// values far beyond 256 bits; a product of exactly 2^256 (every hash meets it, its low bits are 0) and one just
// below; weights of zero, -1 and at the cap, in an order that changes the weight back and forth.
TEST_F(KernelTest, APreparedCoinMeetsTheKernelCheckAtTheTargetsEdges) {
    LOCK(cs_main);
    const uint32_t nWeight256 = T_BLOCK + 3600 + 221184; // 100 coins for 221,184 s: a weight of exactly 256
    const uint32_t nCap = T_BLOCK + 3600 + 2592000;
    const std::vector<uint32_t> vTimes = {T_BLOCK + 3600, T_BLOCK + 4600, nWeight256, nWeight256 - 1,
                                          nWeight256,     nCap,           nCap + 1,   nWeight256 - 1};
    const uint32_t BITS_2_248 = 0x20010000;         // 2^248
    const uint32_t BITS_NEGATIVE_HUGE = 0x21ffffff; // -(0x7fffff * 2^240)
    const uint32_t vBits[] = {0x00000000, 0x01800000, 0x04923456, BITS_NEGATIVE_HUGE,
                              BITS_2_248, 0x217fffff, 0xff7fffff};
    ASSERT_EQ(Decode(BITS_2_248), CBigNum(1) << 248);
    ASSERT_TRUE(Decode(BITS_NEGATIVE_HUGE) < CBigNum(0));
    struct Coin {
        const CTransaction* ptx;
        uint32_t nPrevout;
    };
    const Coin coins[] = {{&txPrev, OUT_100}, {&txLate, OUT_100}, {&txPrev, OUT_099}};
    const uint32_t nOffset = nTxPos - nBlockPos;
    size_t nLogged = dataDir.ReadLog().size();
    for (const Coin& c : coins) {
        const COutPoint prevout(c.ptx->GetHash(), c.nPrevout);
        for (const uint32_t nBits : vBits) {
            for (const bool fPrint : {false, true}) {
                fVerboseLog = !fPrint;
                CStakeKernelCoin coin(nBits, blockFrom, hashBlockFrom, nOffset, *c.ptx, prevout);
                for (const uint32_t nTimeTx : vTimes) {
                    uint256 hash, target, hashCoin, targetCoin;
                    const bool fOk = CheckStakeKernelHash(nBits, blockFrom, hashBlockFrom, nOffset, *c.ptx, prevout,
                                                          nTimeTx, hash, target, fPrint);
                    const std::string strLog = dataDir.ReadLog(nLogged);
                    nLogged += strLog.size();
                    const std::string strWhat = std::to_string(nBits) + " " + std::to_string(c.nPrevout) + " " +
                                                std::to_string(nTimeTx - T_BLOCK);
                    EXPECT_EQ(coin.Check(nTimeTx, hashCoin, targetCoin, fPrint), fOk) << strWhat;
                    const std::string strCoinLog = dataDir.ReadLog(nLogged);
                    nLogged += strCoinLog.size();
                    EXPECT_EQ(strCoinLog, strLog) << strWhat;
                    EXPECT_EQ(hashCoin, hash) << strWhat;
                    EXPECT_EQ(targetCoin, target) << strWhat;
                    const int64_t nWeight =
                        c.ptx->vout[c.nPrevout].nValue / COIN_UNITS * CoinAgeWeight(c.ptx->nTime, nTimeTx) / 86400;
                    const CBigNum bnWeighted = CBigNum().AssignInt64(nWeight) * Decode(nBits);
                    EXPECT_EQ(fOk, CBigNum().AssignUint256(hash) <= bnWeighted) << strWhat;
                    EXPECT_EQ(target, bnWeighted.ToUint256()) << strWhat;
                    // Every hash meets a product of 2^256 or more, whose low 256 bits may be anything.
                    if (bnWeighted >= CBigNum(1) << 256) {
                        EXPECT_TRUE(fOk) << strWhat;
                    }
                    if (bnWeighted < CBigNum(0)) {
                        EXPECT_FALSE(fOk) << strWhat;
                    }
                }
            }
        }
    }
    uint256 hash, target;
    // 256 times 2^248: met by every hash, the reported target 0.
    EXPECT_TRUE(Check(BITS_2_248, txPrev, OUT_100, nWeight256, hash, target));
    EXPECT_EQ(target, uint256());
    // A weight of -1 times a negative target: a positive target beyond 256 bits.
    EXPECT_TRUE(Check(BITS_NEGATIVE_HUGE, txLate, OUT_100, T_BLOCK + 3600, hash, target));
    EXPECT_FALSE(Check(BITS_NEGATIVE_HUGE, txPrev, OUT_100, nWeight256, hash, target));
}

TEST_F(KernelTest, ProofOfStakeOfCoinstakes) {
    LOCK(cs_main);
    const uint32_t nTimeTx = T_BLOCK + 10 * 86400 + 3600;
    struct Case {
        CTransaction tx;
        uint32_t nBits;
        bool fOk;
        int32_t nScore;
        std::string strError; // empty: no error line
    };
    CTransaction notCoinstake = MakeCoinstakeTx(COutPoint(txPrev.GetHash(), OUT_100), nTimeTx);
    notCoinstake.vout.resize(1);
    const CTransaction good = MakeCoinstakeTx(COutPoint(txPrev.GetHash(), OUT_100), nTimeTx);
    const CTransaction unknown = MakeCoinstakeTx(COutPoint(uint256(424242), 0), nTimeTx);
    const CTransaction beyond = MakeCoinstakeTx(COutPoint(txPrev.GetHash(), 7), nTimeTx);
    const CTransaction unspendable = MakeCoinstakeTx(COutPoint(txPrev.GetHash(), OUT_UNSPENDABLE), nTimeTx);
    const CTransaction misplaced = MakeCoinstakeTx(COutPoint(txMisplaced.GetHash(), OUT_100), nTimeTx);
    const Case cases[] = {
        {notCoinstake, STAKE_LIMIT_BITS, false, 0,
         "ERROR: CheckProofOfStake() : called on non-coinstake " + notCoinstake.GetHash().ToString()},
        {unknown, STAKE_LIMIT_BITS, false, 1, "ERROR: CheckProofOfStake() : INFO: read txPrev failed"},
        {beyond, STAKE_LIMIT_BITS, false, 1, "ERROR: CheckProofOfStake() : INFO: read txPrev failed"},
        {unspendable, STAKE_LIMIT_BITS, false, 100,
         "ERROR: CheckProofOfStake() : VerifySignature failed on coinstake " + unspendable.GetHash().ToString()},
        {misplaced, STAKE_LIMIT_BITS, false, 0, ""},
        {good, 0x03000001, false, 1,
         "ERROR: CheckProofOfStake() : INFO: check kernel failed on coinstake " + good.GetHash().ToString() +
             ", hashProof=" + ExpectedKernelHash(OUT_100, nTimeTx).ToString()},
        {good, STAKE_LIMIT_BITS, true, 0, ""},
    };
    for (const Case& c : cases) {
        c.tx.nDoSScore = 0;
        const size_t nStart = dataDir.ReadLog().size();
        uint256 hash, target;
        EXPECT_EQ(CheckProofOfStake(c.tx, c.nBits, hash, target), c.fOk) << c.strError;
        EXPECT_EQ(c.tx.nDoSScore, c.nScore) << c.strError;
        const std::string strLog = dataDir.ReadLog(nStart);
        if (!c.strError.empty()) {
            EXPECT_NE(strLog.find(c.strError + "\n"), std::string::npos) << strLog;
        }
        if (c.fOk) {
            // The kernel is read at the transaction's offset within its block, not within its file.
            EXPECT_EQ(hash, ExpectedKernelHash(OUT_100, nTimeTx));
            EXPECT_EQ(strLog.find("ERROR"), std::string::npos) << strLog;
        }
    }
    // The unreadable block is reported only with the verbose log.
    fVerboseLog = true;
    const size_t nStart = dataDir.ReadLog().size();
    uint256 hash, target;
    EXPECT_FALSE(CheckProofOfStake(misplaced, STAKE_LIMIT_BITS, hash, target));
    EXPECT_NE(dataDir.ReadLog(nStart).find("ERROR: CheckProofOfStake() : read block failed\n"), std::string::npos);
}

TEST_F(KernelTest, CoinAgeOfTransactionsAndBlocks) {
    LOCK(cs_main);
    CTxDB txdb("r");
    uint64_t nCoinAge = 99;
    EXPECT_TRUE(CoinAgeConsumed(MakeCoinbaseTx(3), txdb, nCoinAge));
    EXPECT_EQ(nCoinAge, 0u);

    struct Case {
        std::vector<COutPoint> vSpent;
        uint32_t nTime;
        bool fOk;
        uint64_t nCoinAge;
    };
    const uint256 hashPrev = txPrev.GetHash(), hashLate = txLate.GetHash();
    const uint32_t nTenDays = 10 * 86400;
    const Case cases[] = {
        {{COutPoint(hashPrev, OUT_100)}, T_BLOCK + nTenDays, true, 1000},
        {{COutPoint(hashPrev, OUT_099)}, T_BLOCK + nTenDays, true, 9},
        // Held since the transaction's time, 1,000 s after the block's: 998.8 coin-days, cut to 998.
        {{COutPoint(hashLate, OUT_100)}, T_BLOCK + nTenDays, true, 998},
        {{COutPoint(hashPrev, OUT_100), COutPoint(hashLate, OUT_150), COutPoint(hashPrev, OUT_099)},
         T_BLOCK + nTenDays,
         true,
         1024},
        // No counting past 30 days here: coin age is not capped.
        {{COutPoint(hashPrev, OUT_100)}, T_BLOCK + 40 * 86400, true, 4000},
        // Blocks less than 3,600 s older than the transaction count nothing.
        {{COutPoint(hashPrev, OUT_100), COutPoint(hashLate, OUT_100)}, T_BLOCK + 3599, true, 0},
        // Unknown transactions and missing outputs count nothing.
        {{COutPoint(uint256(5555), 0), COutPoint(hashPrev, 9), COutPoint(hashPrev, OUT_100)},
         T_BLOCK + nTenDays,
         true,
         1000},
        // Stamped before a transaction it spends.
        {{COutPoint(hashPrev, OUT_100), COutPoint(hashLate, OUT_100)}, T_BLOCK + 999, false, 0},
        // The spent transaction's block cannot be read.
        {{COutPoint(hashPrev, OUT_100), COutPoint(txMisplaced.GetHash(), OUT_100)}, T_BLOCK + nTenDays, false, 0},
    };
    for (const Case& c : cases) {
        CTransaction tx;
        tx.nTime = c.nTime;
        for (const COutPoint& outpoint : c.vSpent)
            tx.vin.emplace_back(outpoint.hash, outpoint.n);
        tx.vout.emplace_back(COIN_UNITS, AnyoneCanSpend());
        nCoinAge = 99;
        EXPECT_EQ(CoinAgeConsumed(tx, txdb, nCoinAge), c.fOk) << c.nTime - T_BLOCK;
        if (c.fOk) {
            EXPECT_EQ(nCoinAge, c.nCoinAge) << c.nTime - T_BLOCK;
        }
    }

    // A block counts at least one coin-day, and sums its transactions.
    CBlock young;
    young.vtx.push_back(MakeCoinbaseTx(9));
    CTransaction spendYoung;
    spendYoung.nTime = T_BLOCK + 100;
    spendYoung.vin.emplace_back(hashPrev, OUT_100);
    young.vtx.push_back(spendYoung);
    EXPECT_TRUE(TotalCoinAge(young, nCoinAge));
    EXPECT_EQ(nCoinAge, 1u);

    CBlock old = young;
    old.vtx[1].nTime = T_BLOCK + nTenDays;
    CTransaction spendLate;
    spendLate.nTime = T_BLOCK + nTenDays;
    spendLate.vin.emplace_back(hashLate, OUT_100);
    old.vtx.push_back(spendLate);
    EXPECT_TRUE(TotalCoinAge(old, nCoinAge));
    EXPECT_EQ(nCoinAge, 1000u + 998u);

    old.vtx[2].nTime = T_BLOCK; // before the transaction it spends
    EXPECT_FALSE(TotalCoinAge(old, nCoinAge));
}

TEST_F(KernelTest, CoinAgeLinesWithVerboseLogAndOption) {
    LOCK(cs_main);
    fVerboseLog = true;
    mapOptions["-printcoinage"] = "1";
    CBlock block;
    CTransaction spend;
    spend.nTime = T_BLOCK + 10 * 86400;
    spend.vin.emplace_back(txPrev.GetHash(), OUT_100);
    block.vtx.push_back(spend);
    const size_t nStart = dataDir.ReadLog().size();
    uint64_t nCoinAge = 0;
    EXPECT_TRUE(TotalCoinAge(block, nCoinAge));
    const std::string strLog = dataDir.ReadLog(nStart);
    EXPECT_NE(strLog.find("coin age nValueIn=10000000000 nTimeDiff=864000 bnCentSecond=8640000000\n"),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("coin age bnCoinDay=1000\n"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("block coin age total nCoinDays=1000\n"), std::string::npos) << strLog;
}

} // namespace

#include "testutil/tempdatadir.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/orphantx.h"
#include "util/random.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// An orphan spending the given outpoints into one output; nSeed keeps ids apart.
CTransaction MakeOrphan(const std::vector<COutPoint>& vSpent, uint32_t nSeed = 0) {
    CTransaction tx;
    tx.nLockTime = nSeed;
    for (const COutPoint& prevout : vSpent)
        tx.vin.emplace_back(prevout.hash, prevout.n);
    tx.vout.emplace_back(COIN_UNITS, CScript());
    return tx;
}

// An orphan of exactly nSize serialized bytes (nSize at least 100), the padding in its signature script.
CTransaction MakeOrphanOfSize(size_t nSize) {
    CTransaction tx = MakeOrphan({COutPoint(uint256(7), 0)});
    const size_t nBase = TxSerializedSize(tx);
    // Past 252 bytes the script's length prefix grows from one byte to three.
    size_t nScript = nSize - nBase;
    if (nScript > 252) nScript -= 2;
    tx.vin[0].scriptSig.assign(nScript, 0x51);
    return tx;
}

// Every byte the same: 0xFF draws the highest hash, above every stored id.
class CConstantRandomSource : public CRandomSource {
public:
    explicit CConstantRandomSource(unsigned char byteIn) : byte(byteIn) {}
    void GetBytes(unsigned char* buf, size_t len) override { std::memset(buf, byte, len); }
    void AddEntropy(const void*, size_t, double) override {}

private:
    unsigned char byte;
};

class OrphanTxTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;
    CSeededRandomSource seeded{20240611};
    CRandomSource* pSavedSource = nullptr;

    void SetUp() override {
        SetMockTime(1600000000);
        pSavedSource = SetRandomSource(&seeded);
        Clear();
    }
    void TearDown() override {
        Clear();
        SetRandomSource(pSavedSource);
        SetMockTime(0);
    }
    static void Clear() {
        LOCK(cs_main);
        mapOrphanTxs.clear();
        mapOrphanTxsBySpentTx.clear();
    }

    // Every stored orphan is listed under each transaction it spends, and nothing else is listed.
    static void ExpectIndexConsistent() {
        std::map<uint256, std::set<uint256>> expected;
        for (const auto& [hash, tx] : mapOrphanTxs)
            for (const CTxIn& txin : tx.vin)
                expected[txin.prevout.hash].insert(hash);
        EXPECT_EQ(mapOrphanTxsBySpentTx, expected);
    }
};

TEST_F(OrphanTxTest, SizeLimitAdmitsFiveThousandBytesAndRefusesMore) {
    LOCK(cs_main);
    const struct {
        size_t nSize;
        bool fStored;
    } cases[] = {{4999, true}, {MAX_ORPHAN_TX_BYTES, true}, {MAX_ORPHAN_TX_BYTES + 1, false}, {60000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nSize);
        Clear();
        const CTransaction tx = MakeOrphanOfSize(c.nSize);
        ASSERT_EQ(TxSerializedSize(tx), c.nSize);
        const size_t nLogStart = dataDir.ReadLog().size();
        EXPECT_EQ(StoreOrphanTx(tx), c.fStored);
        EXPECT_EQ(mapOrphanTxs.size(), c.fStored ? 1u : 0u);
        EXPECT_EQ(mapOrphanTxsBySpentTx.size(), c.fStored ? 1u : 0u);
        const std::string strId = tx.GetHash().ToString().substr(0, 10);
        const std::string strExpected =
            c.fStored ? "stored orphan tx " + strId + " (mapsz 1)\n"
                      : "ignoring large orphan tx (size: " + std::to_string(c.nSize) + ", hash: " + strId + ")\n";
        EXPECT_NE(dataDir.ReadLog(nLogStart).find(strExpected), std::string::npos) << dataDir.ReadLog(nLogStart);
    }
}

TEST_F(OrphanTxTest, StoredCopyKeepsScoreAndDuplicateChangesNothing) {
    LOCK(cs_main);
    CTransaction tx = MakeOrphan({COutPoint(uint256(1), 0), COutPoint(uint256(1), 3), COutPoint(uint256(2), 0)});
    tx.nDoSScore = 17;
    ASSERT_TRUE(StoreOrphanTx(tx));
    const uint256 hash = tx.GetHash();
    ASSERT_EQ(mapOrphanTxs.count(hash), 1u);
    EXPECT_EQ(mapOrphanTxs.at(hash).nDoSScore, 17);
    // Two inputs from one transaction list the orphan once.
    EXPECT_EQ(mapOrphanTxsBySpentTx.at(uint256(1)), std::set<uint256>{hash});
    EXPECT_EQ(mapOrphanTxsBySpentTx.at(uint256(2)), std::set<uint256>{hash});

    const size_t nLogStart = dataDir.ReadLog().size();
    tx.nDoSScore = 99; // no part of the id
    EXPECT_FALSE(StoreOrphanTx(tx));
    EXPECT_EQ(mapOrphanTxs.size(), 1u);
    EXPECT_EQ(mapOrphanTxs.at(hash).nDoSScore, 17);
    EXPECT_EQ(mapOrphanTxsBySpentTx.size(), 2u);
    EXPECT_EQ(dataDir.ReadLog(nLogStart), "");
}

TEST_F(OrphanTxTest, DropRemovesListingsAndEmptyEntries) {
    LOCK(cs_main);
    const uint256 hashP(0x50), hashQ(0x51);
    const CTransaction txA = MakeOrphan({COutPoint(hashP, 0), COutPoint(hashP, 1), COutPoint(hashQ, 0)});
    const CTransaction txB = MakeOrphan({COutPoint(hashP, 2)});
    ASSERT_TRUE(StoreOrphanTx(txA));
    ASSERT_TRUE(StoreOrphanTx(txB));
    EXPECT_EQ(mapOrphanTxsBySpentTx.at(hashP), (std::set<uint256>{txA.GetHash(), txB.GetHash()}));

    DropOrphanTx(uint256(0x1234)); // not stored
    EXPECT_EQ(mapOrphanTxs.size(), 2u);
    ExpectIndexConsistent();

    DropOrphanTx(txA.GetHash());
    EXPECT_EQ(mapOrphanTxs.count(txA.GetHash()), 0u);
    EXPECT_EQ(mapOrphanTxsBySpentTx.count(hashQ), 0u); // A was its only orphan
    EXPECT_EQ(mapOrphanTxsBySpentTx.at(hashP), std::set<uint256>{txB.GetHash()});

    DropOrphanTx(txA.GetHash()); // twice: nothing more happens
    DropOrphanTx(txB.GetHash());
    EXPECT_TRUE(mapOrphanTxs.empty());
    EXPECT_TRUE(mapOrphanTxsBySpentTx.empty());
}

TEST_F(OrphanTxTest, TrimEvictsDownToTheLimitOnly) {
    LOCK(cs_main);
    for (uint32_t i = 0; i < MAX_ORPHAN_TXS + 3; i++)
        ASSERT_TRUE(StoreOrphanTx(MakeOrphan({COutPoint(uint256(i / 4 + 1), i % 4)}, i)));
    ASSERT_EQ(mapOrphanTxs.size(), MAX_ORPHAN_TXS + 3);

    EXPECT_EQ(TrimOrphanTxs(MAX_ORPHAN_TXS), 3u);
    EXPECT_EQ(mapOrphanTxs.size(), MAX_ORPHAN_TXS);
    EXPECT_EQ(TrimOrphanTxs(MAX_ORPHAN_TXS), 0u);
    EXPECT_EQ(mapOrphanTxs.size(), MAX_ORPHAN_TXS);
    ExpectIndexConsistent();

    EXPECT_EQ(TrimOrphanTxs(0), MAX_ORPHAN_TXS);
    EXPECT_TRUE(mapOrphanTxs.empty());
    EXPECT_TRUE(mapOrphanTxsBySpentTx.empty());
}

// The victim is the first stored id at or above the random hash, wrapping to the first id.
TEST_F(OrphanTxTest, TrimTakesTheFirstIdNotBelowTheRandomHash) {
    LOCK(cs_main);
    for (uint64_t nSeed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(nSeed);
        Clear();
        for (uint32_t i = 0; i < 6; i++)
            ASSERT_TRUE(StoreOrphanTx(MakeOrphan({COutPoint(uint256(100 + i), 0)}, i)));
        const std::map<uint256, CTransaction> before = mapOrphanTxs;

        // The same seed draws the same hashes for the prediction as for the trim.
        CSeededRandomSource forecast(nSeed), source(nSeed);
        SetRandomSource(&forecast);
        std::map<uint256, CTransaction> expected = before;
        for (int n = 0; n < 2; n++) {
            auto it = expected.lower_bound(GetRandomHash256());
            expected.erase(it == expected.end() ? expected.begin() : it);
        }
        SetRandomSource(&source);
        EXPECT_EQ(TrimOrphanTxs(4), 2u);
        SetRandomSource(&seeded);

        std::set<uint256> kept, wanted;
        for (const auto& entry : mapOrphanTxs)
            kept.insert(entry.first);
        for (const auto& entry : expected)
            wanted.insert(entry.first);
        EXPECT_EQ(kept, wanted);
        ExpectIndexConsistent();
    }

    // A hash above every id wraps round to the lowest id.
    CConstantRandomSource highest(0xFF);
    SetRandomSource(&highest);
    const uint256 hashLowest = mapOrphanTxs.begin()->first;
    EXPECT_EQ(TrimOrphanTxs(3), 1u);
    EXPECT_EQ(mapOrphanTxs.count(hashLowest), 0u);
    SetRandomSource(&seeded);
}

} // namespace

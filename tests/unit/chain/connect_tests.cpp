#include "chain/connect.h"

#include "chain/chainparams.h"
#include "chain/mempool.h"
#include "chain/txdisk.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "testutil/chainfixtures.h"
#include "testutil/scriptfixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Inputs checked against a chain of bare index entries: the spent transaction lies in the block at height
// SPENT_HEIGHT, at a position no other entry has.
constexpr int SPENT_HEIGHT = 100;
constexpr uint32_t SPENT_BLOCK_POS = 5000;

class ConnectInputsTest : public ChainTest {
protected:
    CBasicKeyStore keystore;
    CScript scriptPay;
    std::vector<std::unique_ptr<CBlockIndexEntry>> vEntries;

    void SetUp() override {
        ChainTest::SetUp();
        const CKey key = FixtureKey(2);
        ASSERT_TRUE(keystore.AddKey(key));
        scriptPay = CScript() << key.GetPubKey() << OP_CHECKSIG;
        for (int h = 0; h <= 130; h++) {
            auto p = std::make_unique<CBlockIndexEntry>();
            p->nBlockHeight = h;
            p->nFile = 1;
            p->nBlockPos = h == SPENT_HEIGHT ? SPENT_BLOCK_POS : 100000 + static_cast<uint32_t>(h);
            p->pprev = h > 0 ? vEntries.back().get() : nullptr;
            vEntries.push_back(std::move(p));
        }
    }

    CTransaction Generated(bool fCoinstake) const {
        CTransaction tx;
        tx.nTime = FIXTURE_TX_TIME;
        if (fCoinstake) {
            tx.vin.emplace_back(uint256(77), 0);
            tx.vout.emplace_back();
        } else {
            tx.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript() << std::vector<unsigned char>(4, 1));
        }
        tx.vout.emplace_back(COIN_UNITS, scriptPay);
        return tx;
    }
    CTransaction SpendOf(const CTransaction& txPrev, int64_t nFee) const {
        CTransaction tx;
        tx.nTime = FIXTURE_TX_TIME;
        const uint32_t n = static_cast<uint32_t>(txPrev.vout.size() - 1);
        tx.vin.emplace_back(txPrev.GetHash(), n);
        tx.vout.emplace_back(txPrev.vout[n].nValue - nFee, scriptPay);
        EXPECT_TRUE(SignInputFromTx(keystore, txPrev, tx, 0, SIGHASH_ALL));
        return tx;
    }
    static FetchedInputs InputsOf(const CTransaction& txPrev) {
        FetchedInputs inputs;
        inputs[txPrev.GetHash()] = {
            CTxIndexEntry(CDiskTxPos(1, SPENT_BLOCK_POS, SPENT_BLOCK_POS + 81), txPrev.vout.size()),
            CFetchedTx(txPrev)};
        return inputs;
    }
};

TEST_F(ConnectInputsTest, GeneratedOutputsMatureAtTheNetworksDepth) {
    LOCK(cs_main);
    struct Case {
        bool fTestNet;
        bool fCoinstake;
        int nDepth;
        bool fOk;
    };
    const Case cases[] = {
        {false, false, 20, true}, {false, false, 19, false}, {false, true, 20, true},
        {false, true, 19, false}, {true, false, 10, true},   {true, false, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fCoinstake ? "coinstake" : "coinbase") + " depth " + std::to_string(c.nDepth) +
                     (c.fTestNet ? " test network" : ""));
        SelectChainParameters(c.fTestNet);
        const CTransaction txPrev = Generated(c.fCoinstake);
        const CTransaction tx = SpendOf(txPrev, MIN_TX_FEE_UNITS);
        FetchedInputs inputs = InputsOf(txPrev);
        PendingTxIndex pending;
        CTxDB txdb("cr+");
        const size_t nLogFrom = dataDir.ReadLog().size();
        const bool fOk = ConnectInputs(tx, txdb, inputs, pending, CDiskTxPos(1, 9, 9),
                                       vEntries[SPENT_HEIGHT + c.nDepth].get(), true, false);
        EXPECT_EQ(fOk, c.fOk);
        EXPECT_EQ(tx.nDoSScore, 0);
        if (!c.fOk) {
            const std::string text = std::string("ConnectInputs() : tried to spend ") +
                                     (c.fCoinstake ? "coinstake" : "coinbase") + " at depth " +
                                     std::to_string(c.nDepth);
            EXPECT_NE(dataDir.ReadLog(nLogFrom).find(text), std::string::npos);
        } else {
            // The spent output now records the spending position, in the inputs and in the pending changes.
            EXPECT_EQ(pending.at(txPrev.GetHash()).vSpent.back(), CDiskTxPos(1, 9, 9));
        }
    }
}

TEST_F(ConnectInputsTest, RefusalsCarryTheirTextsAndScores) {
    LOCK(cs_main);
    struct Case {
        const char* name;
        int64_t nFee;
        std::function<void(CTransaction& txPrev)> alterPrev;
        bool fSpentAlready;
        bool fBlock;
        bool fTemplate;
        const char* text; // nullptr: refused without a message
        int32_t nScore;
    };
    const auto none = [](CTransaction&) {};
    const Case cases[] = {
        {"input later than spender", MIN_TX_FEE_UNITS, [](CTransaction& t) { t.nTime = FIXTURE_TX_TIME + 1; }, false,
         true, false, "ConnectInputs() : transaction timestamp earlier than input transaction", 100},
        {"fee shortfall in a block", 9999, none, false, true, false, "not paying required fee=0.0001, paid=0.00009999",
         100},
        {"fee shortfall outside a block", 9999, none, false, false, false, nullptr, 0},
        {"value in below value out", -1, none, false, true, false, "value in < value out", 100},
        {"input value out of range", MIN_TX_FEE_UNITS, [](CTransaction& t) { t.vout.back().nValue = -1; }, false, true,
         false, "ConnectInputs() : txin values out of range", 100},
        {"already spent", MIN_TX_FEE_UNITS, none, true, true, false, "prev tx already used at (nFile=1, nBlockPos=2,",
         0},
        {"already spent in a template", MIN_TX_FEE_UNITS, none, true, false, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTransaction txPrev;
        txPrev.nTime = FIXTURE_TX_TIME;
        txPrev.vin.emplace_back(uint256(55), 0);
        txPrev.vout.emplace_back(COIN_UNITS, scriptPay);
        const CTransaction tx = SpendOf(txPrev, c.nFee);
        c.alterPrev(txPrev);
        FetchedInputs inputs;
        inputs[tx.vin[0].prevout.hash] = {CTxIndexEntry(CDiskTxPos(1, 1, 1), 1), CFetchedTx(txPrev)};
        if (c.fSpentAlready) inputs.begin()->second.first.vSpent[0] = CDiskTxPos(1, 2, 3);
        PendingTxIndex pending;
        CTxDB txdb("cr+");
        const size_t nLogFrom = dataDir.ReadLog().size();
        EXPECT_FALSE(ConnectInputs(tx, txdb, inputs, pending, CDiskTxPos(1, 9, 9), nullptr, c.fBlock, c.fTemplate));
        const std::string log = dataDir.ReadLog(nLogFrom);
        if (c.text != nullptr)
            EXPECT_NE(log.find(c.text), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
        EXPECT_EQ(tx.nDoSScore, c.nScore);
    }
}

TEST_F(ConnectInputsTest, FetchInputsTellsMissingFromInvalid) {
    LOCK(cs_main);
    CTxDB txdb("cr+");
    PendingTxIndex pending;
    CTransaction txPrev;
    txPrev.vin.emplace_back(uint256(55), 0);
    txPrev.vout.emplace_back(COIN_UNITS, scriptPay);
    // The parent sits in the pending changes of a block; the child names an output it does not have.
    pending[txPrev.GetHash()] = CTxIndexEntry(POOL_POSITION, 1);
    {
        LOCK(txMemPool.cs);
        ASSERT_TRUE(txMemPool.insertValidated(txPrev.GetHash(), txPrev));
    }
    CTransaction tx;
    tx.vin.emplace_back(txPrev.GetHash(), 1);
    tx.vout.emplace_back(1, scriptPay);
    FetchedInputs inputs;
    bool fInvalid = false;
    EXPECT_FALSE(FetchInputs(tx, txdb, pending, true, false, inputs, fInvalid));
    EXPECT_TRUE(fInvalid);
    EXPECT_EQ(tx.nDoSScore, 100);
    EXPECT_NE(dataDir.ReadLog().find("prevout.n out of range 1 1 1 prev tx "), std::string::npos);

    // A parent known nowhere: missing, not invalid; in a block it is an error with its own text.
    CTransaction orphan;
    orphan.vin.emplace_back(uint256(999), 0);
    orphan.vout.emplace_back(1, scriptPay);
    for (const bool fBlock : {false, true}) {
        inputs.clear();
        EXPECT_FALSE(FetchInputs(orphan, txdb, pending, fBlock, false, inputs, fInvalid));
        EXPECT_FALSE(fInvalid);
    }
    EXPECT_NE(dataDir.ReadLog().find("index entry not found"), std::string::npos);
    // A template check of the same transaction is refused without a message.
    const size_t nLogFrom = dataDir.ReadLog().size();
    EXPECT_FALSE(FetchInputs(orphan, txdb, pending, false, true, inputs, fInvalid));
    EXPECT_EQ(dataDir.ReadLog(nLogFrom), "");
    txMemPool.clear();
}

// Disconnecting erases the transaction's own record; an erasure that fails (a full disk) fails the disconnect
// instead of leaving the record behind unreported.
TEST_F(ConnectInputsTest, DisconnectReportsAFailedErasure) {
    CTxDB txdb("cr+");
    const CTransaction coinbase = Generated(false);
    ASSERT_TRUE(txdb.AddTxIndexEntry(coinbase, CDiskTxPos(1, SPENT_BLOCK_POS, SPENT_BLOCK_POS + 81)));
    SetTxDbWriteFault([] { return true; });
    EXPECT_FALSE(DisconnectInputs(coinbase, txdb));
    SetTxDbWriteFault(nullptr);
    EXPECT_NE(dataDir.ReadLog().find("ERROR: DisconnectInputs() : EraseTxIndexEntry failed"), std::string::npos);
    EXPECT_TRUE(txdb.HasTxIndex(coinbase.GetHash()));

    EXPECT_TRUE(DisconnectInputs(coinbase, txdb));
    EXPECT_FALSE(txdb.HasTxIndex(coinbase.GetHash()));
}

} // namespace

namespace {

// The block file reader serves reads from windows of the file; whatever the windows hold, every transaction
// reads as the file's own read gives it: ones that straddle a window's end, one larger than a window, a block
// appended to the file after the reader read its end, and a position past the end, which fails.
TEST_F(ChainTest, BlockFileReaderReadsWhatTheFileHolds) {
    LOCK(cs_main);
    const auto writeBlock = [](const std::vector<CTransaction>& vtx, std::vector<CDiskTxPos>& vPos) {
        CBlock block;
        block.vtx = vtx;
        uint32_t nFile = 0, nBlockPos = 0;
        EXPECT_TRUE(block.WriteToDisk(nFile, nBlockPos));
        uint32_t nTxPos = nBlockPos + static_cast<uint32_t>(BLOCK_HEADER_SIZE) + CompactSizeLength(vtx.size());
        for (const CTransaction& tx : vtx) {
            vPos.emplace_back(nFile, nBlockPos, nTxPos);
            nTxPos += static_cast<uint32_t>(TxSerializedSize(tx));
        }
    };
    const auto spend = [](uint32_t n, size_t nScriptBytes) {
        CTransaction tx;
        tx.nTime = n;
        tx.vin.emplace_back(uint256(1000 + n), n, CScript() << std::vector<unsigned char>(nScriptBytes % 500, 0x30));
        for (size_t k = 0; k < 1 + nScriptBytes / 500; k++)
            tx.vout.emplace_back(static_cast<int64_t>(n + k), CScript() << std::vector<unsigned char>(480, 0x51));
        return tx;
    };
    std::vector<CTransaction> vtx;
    for (uint32_t n = 0; n < 600; n++)
        vtx.push_back(spend(n, 150 + (n * 37) % 300));
    vtx.insert(vtx.begin() + 300, spend(9999, 90000)); // about 90 KB, more than a window
    std::vector<CDiskTxPos> vPos;
    writeBlock(vtx, vPos);
    ASSERT_GT(vPos.back().nTxPos, 2 * CBlockFileTxReader::WINDOW_SIZE);

    CBlockFileTxReader reader;
    const auto readsAsWritten = [&reader](const CDiskTxPos& pos, const CTransaction& txWritten) {
        CTransaction tx, txFile;
        EXPECT_TRUE(reader.Read(pos, tx));
        EXPECT_TRUE(ReadFromDisk(txFile, pos));
        EXPECT_EQ(tx.GetHash(), txWritten.GetHash());
        EXPECT_EQ(txFile.GetHash(), txWritten.GetHash());
    };
    // Back to front and in strides, so that windows are loaded, evicted and loaded again.
    for (size_t n = vtx.size(); n-- > 0;)
        readsAsWritten(vPos[n], vtx[n]);
    for (size_t nStride : {7, 131})
        for (size_t n = 0; n < vtx.size(); n += nStride)
            readsAsWritten(vPos[n], vtx[n]);

    // The reader has read the file's end; a block appended now is read all the same.
    std::vector<CTransaction> vtxMore;
    for (uint32_t n = 0; n < 50; n++)
        vtxMore.push_back(spend(20000 + n, 200));
    std::vector<CDiskTxPos> vPosMore;
    writeBlock(vtxMore, vPosMore);
    for (size_t n = 0; n < vtxMore.size(); n++)
        readsAsWritten(vPosMore[n], vtxMore[n]);

    CTransaction tx;
    EXPECT_FALSE(reader.Read(CDiskTxPos(vPosMore.back().nFile, 0, vPosMore.back().nTxPos + 100000), tx));
    readsAsWritten(vPos[5], vtx[5]); // a failed read leaves the reader usable
}

} // namespace

// Script checks run ahead on the workers: a block connected with one worker (checks in the in-order pass) and
// with four (checks ahead, answered in the pass) gives the same result, the same log text, the same scores and
// the same minted figures, for good blocks and for blocks that fail at a chosen input or before or after it.
#include "chain/connect.h"
#include "chain/scriptchecks.h"
#include "script/interpreter.h"
#include "testutil/testchain.h"
#include "util/workerpool.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr size_t FAN_OUTPUTS = 100;
constexpr size_t SINGLES = 50;

class ScriptChecksTest : public TestChain {
protected:
    CTransaction fan;                  // spends the funding coinbase into FAN_OUTPUTS outputs
    std::vector<CTransaction> singles; // each spends one of the fan's upper outputs into one output

    void SetUp() override {
        TestChain::SetUp();
        mapOptions["-maxsigcachesize"] = "0"; // every run verifies every signature
        ExtendTo(11);
        fan = Spend(FundingCoinbase(), 0, TEST_FEE, FAN_OUTPUTS);
        Extend(pindexChainTip, {fan});
        for (size_t k = 0; k < SINGLES; k++)
            singles.push_back(Spend(fan, static_cast<uint32_t>(FAN_OUTPUTS - 1 - k)));
        Extend(pindexChainTip, singles);
    }
    void TearDown() override {
        SetValidationWorkers(0);
        TestChain::TearDown();
    }

    // Signs input nIn of tx again and spoils the signature: a flipped bit (a strict signature that does not
    // verify) or a negative S (a signature that is not strict, which the check logs).
    void Spoil(CTransaction& tx, unsigned int nIn, const CTransaction& txFrom, bool fNotStrict = false) const {
        const CScript& scriptFrom = txFrom.vout[tx.vin[nIn].prevout.n].scriptPubKey;
        const CKey key = FixtureKey(1);
        std::vector<unsigned char> vchSig;
        ASSERT_TRUE(key.SignHash(SignatureHash(scriptFrom, tx, nIn, SIGHASH_ALL), vchSig));
        if (fNotStrict)
            vchSig[4 + vchSig[3] + 2] |= 0x80;
        else
            vchSig[5] ^= 0x01;
        vchSig.push_back(SIGHASH_ALL);
        tx.vin[nIn].scriptSig = CScript() << vchSig << PubKeyBytes(key);
    }

    // One hundred spends in block order: the fan's outputs 0 .. 49 and the singles' outputs.
    std::vector<CTransaction> HundredSpends() const {
        std::vector<CTransaction> vtx;
        for (uint32_t k = 0; k < SINGLES; k++)
            vtx.push_back(Spend(fan, k));
        for (const CTransaction& single : singles)
            vtx.push_back(Spend(single, 0));
        return vtx;
    }
    // The transaction a spend of HundredSpends spends.
    const CTransaction& FromOf(size_t nSpend) const { return nSpend < SINGLES ? fan : singles[nSpend - SINGLES]; }

    struct Outcome {
        bool fOk = false;
        std::string log;
        std::vector<int32_t> vScores;
        int32_t nBlockScore = 0;
        int64_t nMinted = 0;
        int64_t nSupply = 0;
    };

    Outcome Connect(const CBlock& blockIn, CBlockIndexEntry* pindex, size_t nWorkers) {
        SetValidationWorkers(nWorkers);
        const CBlock block = blockIn; // scores of its own
        pindex->nMinted = pindex->nSupplyTotal = -1;
        Outcome outcome;
        const size_t nFrom = dataDir.ReadLog().size();
        {
            LOCK(cs_main);
            CTxDB txdb("r+");
            EXPECT_TRUE(txdb.TxnBegin());
            CWalletNotices notices;
            outcome.fOk = ConnectBlock(block, txdb, pindex, notices);
            txdb.TxnAbort();
        }
        outcome.log = dataDir.ReadLog(nFrom);
        for (const CTransaction& tx : block.vtx)
            outcome.vScores.push_back(tx.nDoSScore);
        outcome.nBlockScore = block.nDoSScore;
        outcome.nMinted = pindex->nMinted;
        outcome.nSupply = pindex->nSupplyTotal;
        return outcome;
    }
};

// What a case's block does when connected in order, where no transaction is named as the failing one.
constexpr int CONNECTS = -1;
constexpr int FAILS_BLOCK_RULES = -2; // refused by the block's own rules, with the block's score
constexpr int REFUSED_SILENTLY = -3;

TEST_F(ScriptChecksTest, OneWorkerAndFourGiveTheSameOutcome) {
    struct Case {
        const char* name;
        std::function<std::vector<CTransaction>()> build;
        int nFailingTx;       // the failing transaction, or one of the outcomes above
        const char* pszText;  // what the failure logs
        int32_t nScore;       // the failing transaction's (or block's) score
        const char* pszQuiet; // nullptr, or a text the log must not hold
        bool fBadMerkleRoot = false;
    };
    const auto spoilAt = [this](std::vector<size_t> vAt, bool fNotStrict = false) {
        return [this, vAt, fNotStrict] {
            std::vector<CTransaction> vtx = HundredSpends();
            for (size_t n : vAt)
                Spoil(vtx[n], 0, FromOf(n), fNotStrict);
            return vtx;
        };
    };
    const auto withShortFee = [this](std::vector<size_t> vAt, size_t nShort) {
        return [this, vAt, nShort] {
            std::vector<CTransaction> vtx = HundredSpends();
            vtx[nShort] = Spend(FromOf(nShort), nShort < SINGLES ? nShort : 0, TEST_FEE - 1);
            for (size_t n : vAt)
                Spoil(vtx[n], 0, FromOf(n));
            return vtx;
        };
    };
    const Case cases[] = {
        {"a hundred good spends", [this] { return HundredSpends(); }, CONNECTS, nullptr, 0, nullptr},
        {"a wrong merkle root around a bad signature", spoilAt({37}), FAILS_BLOCK_RULES,
         "CheckBlock() : hashMerkleRoot mismatch", 100, "VerifySignature failed", true},
        {"a transaction the index holds unspent, again, before a bad signature",
         [this] {
             std::vector<CTransaction> vtx = HundredSpends();
             Spoil(vtx[70], 0, FromOf(70));
             vtx.insert(vtx.begin() + 10, fan);
             return vtx;
         },
         REFUSED_SILENTLY, nullptr, 0, nullptr},
        {"bad signature at input 37 of 100", spoilAt({37}), 38, "VerifySignature failed", 100, nullptr},
        {"bad signatures at inputs 37 and 80", spoilAt({80, 37}), 38, "VerifySignature failed", 100, nullptr},
        {"signature not strict at input 37", spoilAt({37}, true), 38, "Non-canonical signature: S value negative", 100,
         nullptr},
        {"fee short at 20 before a bad signature at 37", withShortFee({37}, 20), 21, "not paying required fee", 100,
         "VerifySignature failed"},
        {"bad signature at 37 before a fee short at 60", withShortFee({37}, 60), 38, "VerifySignature failed", 100,
         "not paying required fee"},
        {"double spend at 50 before a bad signature at 70",
         [this] {
             std::vector<CTransaction> vtx = HundredSpends();
             vtx[50] = Spend(FromOf(10), 10, 2 * TEST_FEE);
             Spoil(vtx[70], 0, FromOf(70));
             return vtx;
         },
         51, "prev tx already used", 0, "VerifySignature failed"},
        {"one transaction of 100 inputs, bad at input 37",
         [this] {
             std::vector<std::pair<CTransaction, uint32_t>> vFrom;
             for (size_t n = 0; n < 100; n++)
                 vFrom.emplace_back(FromOf(n), n < SINGLES ? static_cast<uint32_t>(n) : 0);
             CTransaction tx = Spend(vFrom);
             const CScript& scriptFrom = fan.vout[0].scriptPubKey;
             const CKey key = FixtureKey(1);
             std::vector<unsigned char> vchSig;
             EXPECT_TRUE(key.SignHash(SignatureHash(scriptFrom, tx, 37, SIGHASH_ALL), vchSig));
             vchSig[5] ^= 0x01;
             vchSig.push_back(SIGHASH_ALL);
             tx.vin[37].scriptSig = CScript() << vchSig << PubKeyBytes(key);
             return std::vector<CTransaction>{tx};
         },
         1, "VerifySignature failed", 100, nullptr},
        {"a spend of a transaction earlier in the block, badly signed",
         [this] {
             std::vector<CTransaction> vtx = HundredSpends();
             CTransaction child = Spend(vtx[30], 0);
             Spoil(child, 0, vtx[30]);
             vtx.insert(vtx.begin() + 40, child);
             return vtx;
         },
         41, "VerifySignature failed", 100, nullptr},
        {"good spends of transactions earlier in the block",
         [this] {
             std::vector<CTransaction> vtx = HundredSpends();
             vtx.push_back(Spend(vtx[3], 0));
             vtx.push_back(Spend(vtx.back(), 0));
             return vtx;
         },
         CONNECTS, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlock block = MakeBlock(pindexChainTip, c.build());
        if (c.fBadMerkleRoot) {
            block.hashMerkleRoot = uint256(1);
            GrindNonce(block);
        }
        CBlockIndexEntry* pindex = Index(block, pindexChainTip);
        const Outcome one = Connect(block, pindex, 1);
        const Outcome four = Connect(block, pindex, 4);
        EXPECT_EQ(four.fOk, one.fOk);
        EXPECT_EQ(four.log, one.log);
        EXPECT_EQ(four.vScores, one.vScores);
        EXPECT_EQ(four.nBlockScore, one.nBlockScore);
        EXPECT_EQ(four.nMinted, one.nMinted);
        EXPECT_EQ(four.nSupply, one.nSupply);

        // The in-order outcome is the one the case describes.
        EXPECT_EQ(one.fOk, c.nFailingTx == CONNECTS) << one.log;
        std::vector<int32_t> vExpected(block.vtx.size(), 0);
        if (c.nFailingTx >= 0) {
            const std::string strHash = HexPrefix(block.vtx[c.nFailingTx].GetHash());
            EXPECT_NE(one.log.find(c.pszText), std::string::npos) << one.log;
            EXPECT_NE(one.log.find(strHash), std::string::npos) << one.log;
            vExpected[c.nFailingTx] = c.nScore;
        } else if (c.nFailingTx == FAILS_BLOCK_RULES) {
            EXPECT_NE(one.log.find(c.pszText), std::string::npos) << one.log;
            EXPECT_EQ(one.nBlockScore, c.nScore);
        } else {
            EXPECT_EQ(one.log, "");
        }
        EXPECT_EQ(one.vScores, vExpected);
        if (c.nFailingTx == CONNECTS) {
            EXPECT_GE(one.nMinted, 0);
        }
        if (c.pszQuiet != nullptr) {
            EXPECT_EQ(one.log.find(c.pszQuiet), std::string::npos) << one.log;
        }
    }
}

// The block's own rules run beside the checks and score the transaction they refuse while its check may be
// running; the outcome is still the in-order one.
TEST_F(ScriptChecksTest, ATransactionRefusedByTheBlockRulesBesideTheChecks) {
    std::vector<CTransaction> vtx = HundredSpends();
    Spoil(vtx[37], 0, FromOf(37));
    vtx[60].vout[0].nValue = -1; // its signature no longer verifies either
    const CBlock block = MakeBlock(pindexChainTip, vtx);
    CBlockIndexEntry* pindex = Index(block, pindexChainTip);
    const Outcome one = Connect(block, pindex, 1);
    const Outcome four = Connect(block, pindex, 4);
    EXPECT_FALSE(one.fOk);
    EXPECT_NE(one.log.find("txout.nValue negative"), std::string::npos) << one.log;
    EXPECT_EQ(one.log.find("VerifySignature failed"), std::string::npos) << one.log;
    std::vector<int32_t> vExpected(block.vtx.size(), 0);
    vExpected[61] = 100;
    EXPECT_EQ(one.vScores, vExpected);
    EXPECT_EQ(one.nBlockScore, 100);
    EXPECT_EQ(four.fOk, one.fOk);
    EXPECT_EQ(four.log, one.log);
    EXPECT_EQ(four.vScores, one.vScores);
    EXPECT_EQ(four.nBlockScore, one.nBlockScore);
}

TEST_F(ScriptChecksTest, AnswersComeOnlyForTheTransactionTheCheckRanAgainst) {
    std::vector<CTransaction> vtx = HundredSpends();
    Spoil(vtx[37], 0, FromOf(37));
    const CBlock block = MakeBlock(pindexChainTip, vtx);
    CWorkerPool pool(3, "tovalint-test");
    CPrevTxCache cache;
    LOCK(cs_main);
    CTxDB txdb("r");
    CBlockScriptChecks checks;
    EXPECT_TRUE(checks.Start(block, txdb, pool, [] { return true; }));
    for (const CTransaction& tx : block.vtx)
        checks.FillCache(tx, cache);
    // Every spent transaction was read ahead once; the fan serves all fifty of its spends.
    const CTxIndexEntry* pfanIndex = cache.FindIndexEntry(fan.GetHash());
    ASSERT_NE(pfanIndex, nullptr);
    const CFetchedTx* pfan = cache.FindTx(fan.GetHash(), pfanIndex->pos);
    ASSERT_NE(pfan, nullptr);
    EXPECT_EQ(pfan->hash, fan.GetHash());
    for (size_t n = 0; n <= 37; n++) {
        SCOPED_TRACE(n);
        const CTransaction& tx = block.vtx[n + 1];
        const uint256 hashFrom = tx.vin[0].prevout.hash;
        const CFetchedTx* pfetched = cache.FindTx(hashFrom, cache.FindIndexEntry(hashFrom)->pos);
        ASSERT_NE(pfetched, nullptr);
        EXPECT_EQ(checks.Answer(tx, 0, *pfetched), std::optional<bool>(n != 37));
        // The same transaction fetched anew is another object: the pass checks that input itself.
        EXPECT_EQ(checks.Answer(tx, 0, CFetchedTx(**pfetched)), std::nullopt);
    }
    EXPECT_EQ(checks.Answer(block.vtx[1], 1, *pfan), std::nullopt);
    EXPECT_EQ(checks.Answer(fan, 0, *pfan), std::nullopt);
}

} // namespace

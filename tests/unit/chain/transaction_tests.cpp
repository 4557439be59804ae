/*
 * Tests the rules for transactions on their own and together with the outputs they spend:
 * structure, lock times, fees, relay policy, value sums and signature operation counts. Most tests
 * walk a table whose cases change a fresh ordinary transaction in one respect and state the
 * expected verdict, so a failure points to one rule. The structure tests also compare the penalty
 * score left on the transaction and the exact text added to the log. Tests that need spent outputs
 * put a previous transaction into a map under its hash and spend its outputs by index. The lock
 * time test changes the global best height and the mock clock, and puts both back at the end.
 */
#include "chain/transaction.h"
#include "testutil/scriptfixtures.h"
#include "testutil/scripttext.h"
#include "testutil/tempdatadir.h"

#include "chain/chainparams.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A pay-to-key-hash script of 25 bytes: two opcodes, the push length 0x14, twenty bytes of 0x22
// and two closing opcodes. It has to match a standard template, because the policy tests expect
// the unchanged transaction to pass.
const CScript PAY_SCRIPT = ParseScriptText("DUP HASH160 0x14 0x22*20 EQUALVERIFY CHECKSIG");

// An ordinary transaction: one input spending (7, 0), one output of one coin.
CTransaction OrdinaryTx() {
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.vin.push_back(CTxIn(uint256(7), 0));
    tx.vout.push_back(CTxOut(COIN, PAY_SCRIPT));
    return tx;
}

// The null hash together with NULL_OUTPUT_INDEX is what makes this a coinbase. The script is
// nScript filler bytes, so callers can aim at the length limits; its content plays no part.
CTransaction CoinbaseTx(size_t nScript) {
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.vin.push_back(CTxIn(uint256(0), NULL_OUTPUT_INDEX, RepeatedBytes(nScript, 0x01)));
    tx.vout.push_back(CTxOut(COIN, PAY_SCRIPT));
    return tx;
}

// One change to an ordinary transaction and its expected outcome. A null pszMessage means that
// nothing at all may be logged, which is not the same as success: the doubly spent outpoint is
// rejected with an empty log and a score of 0.
struct CheckCase {
    const char* pszName;
    std::function<void(CTransaction&)> change;
    bool fValid;
    const char* pszMessage; // the logged reason after "CTransaction::CheckTransaction() : ", or nullptr
    int nScore;
};

TEST(CheckTransaction, RulesMessagesAndScores) {
    CTempDataDir dataDir;
    // The 63 fixed bytes in the size cases are version 4, time 4, input count 1, outpoint 36,
    // empty script length 1, sequence 4, output count 1, value 8 and lock time 4. With 5 + 999,932
    // more the total is exactly 1,000,000, which still passes.
    const std::vector<CheckCase> cases = {
        {"ordinary", [](CTransaction&) {}, true, nullptr, 0},
        {"no inputs, no outputs",
         [](CTransaction& tx) {
             // Both lists are emptied to pin the order of the checks: the inputs are looked at
             // first, and the check stops there, so the score is 10 and not 20.
             tx.vin.clear();
             tx.vout.clear();
         },
         false, "vin empty", 10},
        {"no outputs", [](CTransaction& tx) { tx.vout.clear(); }, false, "vout empty", 10},
        // 63 bytes of fixed parts, a 5-byte script length and the script.
        {"exactly 1,000,000 bytes", [](CTransaction& tx) { tx.vout[0].scriptPubKey = RepeatedBytes(999932, 0x61); },
         true, nullptr, 0},
        {"1,000,001 bytes", [](CTransaction& tx) { tx.vout[0].scriptPubKey = RepeatedBytes(999933, 0x61); }, false,
         "size limits failed", 100},
        {"empty output in an ordinary transaction", [](CTransaction& tx) { tx.vout.push_back(CTxOut()); }, false,
         "txout empty for user transaction", 100},
        {"value 0 with a script", [](CTransaction& tx) { tx.vout[0].nValue = 0; }, true, nullptr, 0},
        {"negative value", [](CTransaction& tx) { tx.vout[0].nValue = -1; }, false, "txout.nValue negative", 100},
        {"value above the cap", [](CTransaction& tx) { tx.vout[0].nValue = MONEY_CAP + 1; }, false,
         "txout.nValue too high", 100},
        {"value at the cap", [](CTransaction& tx) { tx.vout[0].nValue = MONEY_CAP; }, true, nullptr, 0},
        {"two outputs of 300,000,000 coins",
         [](CTransaction& tx) {
             // Each value is within the cap by itself, as the message shows; only the sum of
             // 600,000,000 coins exceeds it.
             tx.vout[0].nValue = 300000000 * COIN;
             tx.vout.push_back(CTxOut(300000000 * COIN, PAY_SCRIPT));
         },
         false, "txout total out of range", 100},
        {"an empty output before a negative one fails as empty",
         [](CTransaction& tx) {
             // The outputs are checked in order, so the empty one at index 1 ends the check before
             // the -5 at index 2 is seen.
             tx.vout.push_back(CTxOut());
             tx.vout.push_back(CTxOut(-5, PAY_SCRIPT));
         },
         false, "txout empty for user transaction", 100},
        {"one outpoint spent twice", [](CTransaction& tx) { tx.vin.push_back(tx.vin[0]); }, false, nullptr, 0},
        {"null prevout in an ordinary transaction", [](CTransaction& tx) { tx.vin.push_back(CTxIn()); }, false,
         "prevout is null", 10},
        {"coinstake with its empty first output", [](CTransaction& tx) { tx.vout.insert(tx.vout.begin(), CTxOut()); },
         true, nullptr, 0},
        {"coinbase script of 1 byte", [](CTransaction& tx) { tx = CoinbaseTx(1); }, false,
         "coinbase script size is invalid", 100},
        {"coinbase script of 2 bytes", [](CTransaction& tx) { tx = CoinbaseTx(2); }, true, nullptr, 0},
        {"coinbase script of 200 bytes", [](CTransaction& tx) { tx = CoinbaseTx(200); }, true, nullptr, 0},
        {"coinbase script of 201 bytes", [](CTransaction& tx) { tx = CoinbaseTx(201); }, false,
         "coinbase script size is invalid", 100},
        {"coinbase with an empty output",
         [](CTransaction& tx) {
             // The change replaces the whole transaction and then blanks its output. The same
             // empty output that costs an ordinary transaction 100 points is accepted in a
             // coinbase.
             tx = CoinbaseTx(2);
             tx.vout[0] = CTxOut();
         },
         true, nullptr, 0},
    };
    for (const CheckCase& c : cases) {
        // A new transaction per case keeps the score at 0 before the call; CheckTransaction adds
        // to the score it finds.
        CTransaction tx = OrdinaryTx();
        c.change(tx);
        // The log grows through all cases, so its length is noted here and only the text after it
        // is compared. The comparison is for equality, so a second message would fail the case
        // too.
        const size_t nLogBefore = dataDir.ReadLog().size();
        EXPECT_EQ(CheckTransaction(tx), c.fValid) << c.pszName;
        EXPECT_EQ(tx.nDoSScore, c.nScore) << c.pszName;
        const std::string strLogged = dataDir.ReadLog(nLogBefore);
        if (c.pszMessage)
            EXPECT_EQ(strLogged, std::string("ERROR: CTransaction::CheckTransaction() : ") + c.pszMessage + "\n")
                << c.pszName;
        else
            EXPECT_EQ(strLogged, "") << c.pszName;
    }
}

// The score is a running sum on the transaction object: two failed checks at 100 each leave 200.
// Checking the same object again therefore raises its penalty.
TEST(CheckTransaction, ScoresAccumulate) {
    CTempDataDir dataDir;
    CTransaction tx = OrdinaryTx();
    tx.vout[0].nValue = -1;
    EXPECT_FALSE(CheckTransaction(tx));
    EXPECT_FALSE(CheckTransaction(tx));
    EXPECT_EQ(tx.nDoSScore, 200);
}

TEST(IsLockFinal, HeightsTimesAndSequences) {
    // nBestHeight is a global, so cs_main is held for as long as the test changes and uses it. The
    // checks below are EXPECTs, which carry on after a failure and so let the restoring lines at
    // the end run.
    LOCK(cs_main);
    const int nSavedBestHeight = nBestHeight;
    SetMockTime(600000000);
    // The sequence goes on the single input, which alone then decides whether the lock time
    // counts.
    auto locked = [](uint32_t nLockTime, uint32_t nSequence) {
        CTransaction tx = OrdinaryTx();
        tx.nLockTime = nLockTime;
        tx.vin[0].nSequence = nSequence;
        return tx;
    };
    // Any sequence other than SEQUENCE_FINAL keeps the lock time in force; 0 is simply one such
    // value.
    const uint32_t NOT_FINAL = 0;
    struct Case {
        CTransaction tx;
        int nHeight;
        int64_t nTime;
        bool fFinal;
    };
    // With no input left there is no sequence that could hold the transaction back, so it is final
    // at height 100 although its lock time of 100 has not passed.
    CTransaction txNoInputs = locked(100, NOT_FINAL);
    txNoInputs.vin.clear();
    nBestHeight = 100;
    // The comparison is strict: lock time 100 is not final at height 100 but is at 101. For
    // 0xFFFFFFFF, a signed 32-bit reading would give -1, which lies below every height and would
    // wrongly make the transaction final.
    const std::vector<Case> cases = {
        {locked(0, NOT_FINAL), 1, 1, true},
        {locked(100, NOT_FINAL), 100, 1, false},
        {locked(100, SEQUENCE_FINAL), 100, 1, true},
        {locked(100, NOT_FINAL), 101, 1, true},
        {txNoInputs, 100, 1, true},
        // Lock times from 500,000,000 on are times.
        {locked(500000000, NOT_FINAL), 1000, 500000000, false},
        {locked(500000000, NOT_FINAL), 1000, 500000001, true},
        {locked(499999999, NOT_FINAL), 499999999, 1, false},
        {locked(499999999, NOT_FINAL), 500000000, 1, true},
        // Height 0 is the best height (100), time 0 the network-adjusted time (600,000,000).
        {locked(100, NOT_FINAL), 0, 1, false},
        {locked(99, NOT_FINAL), 0, 1, true},
        {locked(600000000, NOT_FINAL), 1, 0, false},
        {locked(599999999, NOT_FINAL), 1, 0, true},
        // The largest lock time, compared as a signed 64-bit number, is never reached.
        {locked(0xFFFFFFFF, NOT_FINAL), 1, INT64_C(0xFFFFFFFF), false},
    };
    for (size_t i = 0; i < cases.size(); i++)
        EXPECT_EQ(IsLockFinal(cases[i].tx, cases[i].nHeight, cases[i].nTime), cases[i].fFinal) << i;
    // Without arguments the height falls back to the best height of 100, so 101 is still locked
    // and 99 has passed.
    EXPECT_FALSE(IsLockFinal(locked(101, NOT_FINAL)));
    EXPECT_TRUE(IsLockFinal(locked(99, NOT_FINAL)));
    nBestHeight = nSavedBestHeight;
    SetMockTime(0);
}

// The fee is 10,000 for each started 1,000 bytes, so 999 bytes cost 10,000 and 1,000 bytes cost
// 20,000. Once block size plus transaction size reaches 250,000, it is multiplied by 500,000
// divided by the room left up to 500,000; at 500,000 it becomes MONEY_CAP.
TEST(MinimumFee, Table) {
    struct Case {
        unsigned int nBlockSize;
        MinimumFeeMode mode;
        unsigned int nBytes;
        int64_t nFee;
    };
    // At 400,000 the room is 100,000, so the factor is 5 and the fee 50,000. A block size of 1
    // switches the scaling off: 600,000 bytes cost 601 × 10,000 = 6,010,000 instead of the cap. In
    // the 260,000-byte case, 261 × 10,000 × 2 = 5,220,000; multiplying before dividing would give
    // 5,437,500.
    const std::vector<Case> cases = {
        {1000, FEE_MODE_RELAY, 999, 10000},
        {1000, FEE_MODE_RELAY, 1000, 20000},
        {1000, FEE_MODE_RELAY, 0, 10000},
        {300000, FEE_MODE_BLOCK, 0, 20000},
        {249999, FEE_MODE_BLOCK, 0, 10000},
        {250000, FEE_MODE_BLOCK, 0, 20000},
        {400000, FEE_MODE_SEND, 0, 50000},
        {499999, FEE_MODE_BLOCK, 0, 5000000000},
        {499999, FEE_MODE_RELAY, 1, MONEY_CAP},
        {500000, FEE_MODE_BLOCK, 0, MONEY_CAP},
        {1, FEE_MODE_SEND, 600000, 6010000},
        {1, FEE_MODE_BLOCK, 0, 10000},
        // The multiplier is divided out first: 500,000 / 240,000 = 2.
        {0, FEE_MODE_RELAY, 260000, 5220000},
        // The new size wraps around in 32 bits, as the sizes are unsigned 32-bit values.
        {0xFFFFFFFF, FEE_MODE_RELAY, 1, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinimumFee(c.nBlockSize, c.mode, c.nBytes), c.nFee) << c.nBlockSize << " " << c.nBytes;
}

TEST(PassesStandardPolicy, Table) {
    // The cases capture this script by reference, so it must outlive the table and the loop that
    // runs it.
    const CScript dataOut = ParseScriptText("RETURN 'data'");
    struct Case {
        const char* pszName;
        std::function<void(CTransaction&)> change;
        bool fStandard;
    };
    // BYTES(497) takes a three-byte push prefix, which makes 500 bytes, the largest signature
    // script accepted. "0x02 0x01" announces two bytes but holds one. "0x4c01 0x33" spends an
    // extra opcode on a single byte that a direct push could carry, and is refused in output
    // scripts as well.
    const std::vector<Case> cases = {
        {"ordinary", [](CTransaction&) {}, true},
        {"version 2", [](CTransaction& tx) { tx.nVersion = 2; }, false},
        {"version -1", [](CTransaction& tx) { tx.nVersion = -1; }, true},
        {"signature script of 500 bytes", [](CTransaction& tx) { tx.vin[0].scriptSig = ParseScriptText("BYTES(497)"); },
         true},
        {"signature script of 501 bytes", [](CTransaction& tx) { tx.vin[0].scriptSig = ParseScriptText("BYTES(498)"); },
         false},
        {"signature script with an operation", [](CTransaction& tx) { tx.vin[0].scriptSig = ParseScriptText("1 DUP"); },
         false},
        {"signature script with a truncated push",
         [](CTransaction& tx) { tx.vin[0].scriptSig = ParseScriptText("0x02 0x01"); }, false},
        {"signature script with a needless long push",
         [](CTransaction& tx) { tx.vin[0].scriptSig = ParseScriptText("0x4c01 0x33"); }, false},
        {"signature script with small numbers", [](CTransaction& tx) { tx.vin[0].scriptSig = ParseScriptText("0 16"); },
         true},
        {"nonstandard output", [](CTransaction& tx) { tx.vout[0].scriptPubKey = ParseScriptText("1 ADD"); }, false},
        {"1-of-4 multisig output",
         [](CTransaction& tx) { tx.vout[0].scriptPubKey = ParseScriptText("1 (0x21 0x02*33)*4 4 CHECKMULTISIG"); },
         false},
        {"1-of-3 multisig output",
         [](CTransaction& tx) { tx.vout[0].scriptPubKey = ParseScriptText("1 (0x21 0x02*33)*3 3 CHECKMULTISIG"); },
         true},
        {"ordinary output of value 0", [](CTransaction& tx) { tx.vout[0].nValue = 0; }, false},
        {"one data output beside one ordinary output", [&](CTransaction& tx) { tx.vout.push_back(CTxOut(0, dataOut)); },
         true},
        {"two data outputs beside one ordinary output",
         [&](CTransaction& tx) {
             // Either data output would pass alone, as the case before shows; it is their number
             // that fails.
             tx.vout.push_back(CTxOut(0, dataOut));
             tx.vout.push_back(CTxOut(0, dataOut));
         },
         false},
        {"data output with a value", [&](CTransaction& tx) { tx.vout.push_back(CTxOut(5, dataOut)); }, true},
        {"output script with a needless long push",
         [](CTransaction& tx) { tx.vout.push_back(CTxOut(0, ParseScriptText("RETURN 0x4c01 0x33"))); }, false},
    };
    for (const Case& c : cases) {
        CTransaction tx = OrdinaryTx();
        c.change(tx);
        EXPECT_EQ(PassesStandardPolicy(tx), c.fStandard) << c.pszName;
    }
}

// The outputs of 1 and 2 coins add up to 3. Adding MONEY_CAP, which is valid by itself, pushes the
// total out of range and must throw rather than return a sum.
TEST(GetValueOut, SumsOrThrows) {
    CTransaction tx = OrdinaryTx();
    tx.vout.push_back(CTxOut(2 * COIN, PAY_SCRIPT));
    EXPECT_EQ(GetValueOut(tx), 3 * COIN);
    tx.vout.push_back(CTxOut(MONEY_CAP, PAY_SCRIPT));
    try {
        GetValueOut(tx);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the catch block below does not hide it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CTransaction::GetValueOut() : value out of range");
    }
    // The total would now be 3 coins minus 1 unit, which is in range, so this throw can only come
    // from the check on the single value.
    tx.vout.back().nValue = -1;
    EXPECT_THROW(GetValueOut(tx), std::runtime_error);
}

// A stand-in index record: the functions on fetched inputs never look at it.
using TestInputs = FetchedInputsOf<int>;

TEST(FetchedInputs, OutputsValuesAndScriptHashSigOps) {
    const CScript redeem = ParseScriptText("2 (0x21 0x02*33)*3 3 CHECKMULTISIG");
    // The output commits to the hash of the redeem script, and the script itself comes with the
    // spending input.
    const uint160 id = KeyHash160(redeem);
    const CScript p2sh = CScript() << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUAL;
    CTransaction txPrev = OrdinaryTx();
    txPrev.vout.push_back(CTxOut(2 * COIN, p2sh));
    TestInputs inputs;
    // The map is keyed by the hash of the previous transaction, so txPrev must be complete before
    // it is hashed. The 0 fills the place of the index record.
    inputs[txPrev.GetHash()] = {0, CFetchedTx(txPrev)};

    CTransaction tx = OrdinaryTx();
    tx.vin[0] = CTxIn(txPrev.GetHash(), 0);
    // Bytes(redeem) pushes the script as one data item. It has to be the last push, since that is
    // where the redeem script is taken from.
    tx.vin.push_back(CTxIn(txPrev.GetHash(), 1, CScript() << OP_0 << Bytes(72, 1) << Bytes(redeem)));
    EXPECT_EQ(GetOutputFor(tx.vin[1], inputs), txPrev.vout[1]);
    EXPECT_EQ(InputValueTotal(tx, inputs), 3 * COIN);
    // The count is the 3 keys of the redeem script, not the 2 required signatures. The first input
    // spends a key hash output and adds nothing.
    EXPECT_EQ(CountScriptHashSigOps(tx, inputs), 3u);

    const CTxIn unknown(uint256(99), 0);
    // txPrev has outputs 0 and 1, so index 2 is the first one out of range.
    const CTxIn beyond(txPrev.GetHash(), 2);
    try {
        GetOutputFor(unknown, inputs);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CTransaction::GetOutputFor() : prevout.hash not found");
    }
    try {
        GetOutputFor(beyond, inputs);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CTransaction::GetOutputFor() : prevout.n out of range");
    }
    // A coinbase has no previous output to fetch. The empty map proves that it is never looked up,
    // because a lookup would throw.
    const CTransaction coinbase = CoinbaseTx(2);
    EXPECT_EQ(InputValueTotal(coinbase, TestInputs()), 0);
    EXPECT_EQ(CountScriptHashSigOps(coinbase, TestInputs()), 0u);
}

// The number of items a signature script leaves must fit the spent output: 2 for a key hash, and
// for a script hash the needs of the redeem script plus the script itself. A 1-of-1 multisig takes
// an extra item and one signature, so 3 in all.
TEST(InputsPassStandardPolicy, PushCountsFollowTheSpentOutput) {
    const CKey key = FixtureKey(0);
    const CKeyID keyId = key.GetPubKey().ComputeKeyID();
    const CScript p2pkh = CScript() << OP_DUP << OP_HASH160 << Bytes(keyId.begin(), keyId.end()) << OP_EQUALVERIFY
                                    << OP_CHECKSIG;
    const CScript redeem = CScript() << OP_1 << PubKeyBytes(key) << OP_1 << OP_CHECKMULTISIG;
    const uint160 id = KeyHash160(redeem);
    const CScript p2sh = CScript() << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUAL;
    // The pushes 1 and 2 would satisfy this script, as 1 + 2 = 3. The case still fails, because
    // the redeem script must itself be of a standard form.
    const CScript nonstandardRedeem = ParseScriptText("ADD 3 EQUAL");
    const uint160 idNonstandard = KeyHash160(nonstandardRedeem);
    const CScript p2shNonstandard = CScript()
                                    << OP_HASH160 << Bytes(idNonstandard.begin(), idNonstandard.end()) << OP_EQUAL;

    CTransaction txPrev = OrdinaryTx();
    // The cases refer to these outputs by position, 0 to 3, so the order matters.
    txPrev.vout = {CTxOut(COIN, p2pkh), CTxOut(COIN, p2sh), CTxOut(COIN, p2shNonstandard),
                   CTxOut(COIN, ParseScriptText("1 ADD"))};
    TestInputs inputs;
    inputs[txPrev.GetHash()] = {0, CFetchedTx(txPrev)};
    // Filler of a plausible length, not a real signature. The passing cases show that the policy
    // counts items and does not verify signatures.
    const Bytes sig(72, 1);

    struct Case {
        const char* pszName;
        uint32_t nOut;
        CScript scriptSig;
        bool fStandard;
    };
    const std::vector<Case> cases = {
        {"key hash: signature and key", 0, CScript() << sig << PubKeyBytes(key), true},
        {"key hash: one push short", 0, CScript() << sig, false},
        {"key hash: one push too many", 0, CScript() << sig << sig << PubKeyBytes(key), false},
        {"script hash of 1-of-1: extra item, signature, redeem script", 1, CScript() << OP_0 << sig << Bytes(redeem),
         true},
        {"script hash of 1-of-1 without the extra item", 1, CScript() << sig << Bytes(redeem), false},
        {"script hash without anything", 1, CScript(), false},
        {"script hash of a nonstandard redeem script", 2, CScript() << OP_1 << OP_2 << Bytes(nonstandardRedeem), false},
        {"nonstandard spent output", 3, CScript() << OP_1, false},
        {"a signature script that fails to run", 0, ParseScriptText("RETURN"), false},
    };
    for (const Case& c : cases) {
        CTransaction tx = OrdinaryTx();
        tx.vin[0] = CTxIn(txPrev.GetHash(), c.nOut, c.scriptSig);
        EXPECT_EQ(InputsPassStandardPolicy(tx, inputs), c.fStandard) << c.pszName;
    }
    // The coinbase is accepted without a lookup, and a transaction without inputs has nothing that
    // could be refused, so the empty map is enough for both.
    EXPECT_TRUE(InputsPassStandardPolicy(CoinbaseTx(2), TestInputs()));
    CTransaction txNoInputs = OrdinaryTx();
    txNoInputs.vin.clear();
    EXPECT_TRUE(InputsPassStandardPolicy(txNoInputs, TestInputs()));
}

} // namespace

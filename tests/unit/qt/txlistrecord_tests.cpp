// The lines of the transaction list, made from wallet transactions of a real wallet on a test chain: the wallet
// owns key 1 (which the chain's funding coinbase pays) and key 2; keys 3 and 4 belong to others.
#include "qt/txlistrecord.h"

#include "chain/mempool.h"
#include "script/base58.h"
#include "testutil/testchain.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Height of the tip in every test until one extends the chain; depths in the tables are turned
// into block heights by counting back from it.
constexpr int BEST_HEIGHT = 20;

CDestination DestOf(int nKey) { return CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()); }
std::string AddressOf(int nKey) { return CBase58Address(DestOf(nKey)).Encode(); }
CScript PayToKey(int nKey) {
    CScript script;
    script.PayToDestination(DestOf(nKey));
    return script;
}
// A 1-of-2 bare multisig output: it has no single destination.
CScript Multisig(int nKeyA, int nKeyB) {
    return CScript() << OP_1 << PubKeyBytes(FixtureKey(nKeyA)) << PubKeyBytes(FixtureKey(nKeyB)) << OP_2
                     << OP_CHECKMULTISIG;
}
// A data output that pays nobody; it stands for the note outputs that must not become lines of
// their own.
CScript NoteScript() { return CScript() << OP_RETURN << std::vector<unsigned char>{'h', 'i'}; }

// Each test gets its own chain of 20 blocks and a wallet that knows one transaction, the funding
// coinbase. Its outputs 0 and 1 are worth 1000 coins each and are the wallet's own inputs in the
// tests. The helpers build wallet transactions around it and take the locks that the called code
// needs, cs_main before cs_wallet.
class TxListRecordTest : public TestChain {
protected:
    // Declared before the wallet, which is built on it, so that the wallet is also the first to go
    // when the members are destroyed.
    CDBEnv env;
    std::unique_ptr<CWallet> pwallet;
    CTransaction funding;

    void SetUp() override {
        TestChain::SetUp();
        // A fixed clock makes ages exact to the second, which the limits at 120 and 121 seconds
        // need.
        SetMockTime(CHAIN_TEST_TIME);
        { CWalletDB create("wallet.dat", "cr+", env); }
        // The database handle above lives only inside its braces: the file has been created and
        // the handle is gone before the wallet opens it.
        pwallet = std::make_unique<CWallet>("wallet.dat", env);
        ASSERT_TRUE(pwallet->AddKey(FixtureKey(1)));
        ASSERT_TRUE(pwallet->AddKey(FixtureKey(2)));
        ExtendTo(BEST_HEIGHT);
        funding = FundingCoinbase();
        CWalletTx wtxFunding(pwallet.get(), funding);
        {
            LOCK(cs_main);
            // The funding transaction is placed in block 1, at position 0 as a coinbase, with its
            // merkle proof marked as checked. The wallet must know it, or the inputs that spend it
            // would have no debit.
            wtxFunding.hashBlock = BlockIndexAtHeight(1)->BlockHash();
        }
        wtxFunding.nIndex = 0;
        wtxFunding.fMerkleVerified = true;
        LOCK(cs_main);
        ASSERT_TRUE(pwallet->AddToWallet(wtxFunding));
    }
    void TearDown() override {
        // The reverse of SetUp: the wallet goes before its environment is flushed, and the mock
        // time is cleared so that it does not leak into later tests.
        pwallet.reset();
        env.Flush(true);
        SetMockTime(0);
        TestChain::TearDown();
    }

    // Places the transaction in the best-chain block that gives it nDepth confirmations.
    void ConfirmAtDepth(CWalletTx& wtx, int nDepth) {
        LOCK(cs_main);
        // Counts back from the tip, which itself has one confirmation: with the best height at 20,
        // depth 1 is block 20 and depth 5 is block 16. The depth must lie between 1 and the best
        // height. Position 1 suits any transaction but a coinbase, whose caller sets 0 afterwards.
        wtx.hashBlock = BlockIndexAtHeight(nBestHeight - nDepth + 1)->BlockHash();
        wtx.nIndex = 1;
        wtx.fMerkleVerified = true;
    }
    void Pool(const CTransaction& tx) {
        LOCK2(cs_main, txMemPool.cs);
        // Goes straight into the pool, which here accepts transactions whose inputs exist nowhere.
        ASSERT_TRUE(txMemPool.insertValidated(tx.GetHash(), tx));
    }
    // The hash is that of a transaction or of a block, depending on which one the status looks up.
    // Without an entry the wallet has no count, which is not the same as a count of 0.
    void CountRequests(const uint256& hash, int32_t nCount) {
        LOCK(pwallet->cs_wallet);
        pwallet->mapPeerRequests[hash] = nCount;
    }
    // The locks are released on return, so the records are copies that do not follow later changes
    // of the wallet transaction until they are refreshed.
    std::vector<TxListRecord> Split(const CWalletTx& wtx) {
        LOCK2(cs_main, pwallet->cs_wallet);
        return TxListRecord::fromWalletTx(*pwallet, wtx);
    }
    TxListRecord Refreshed(const CWalletTx& wtx) {
        std::vector<TxListRecord> records = Split(wtx);
        EXPECT_FALSE(records.empty());
        // ASSERT_ cannot be used in a function that returns a value. This return keeps the access
        // to the first record valid after the failed expectation.
        if (records.empty()) return TxListRecord();
        LOCK2(cs_main, pwallet->cs_wallet);
        records[0].refreshStatus(wtx);
        return records[0];
    }
};

// ---- Splitting ----

enum class In { OwnFirst, OwnSecond, Foreign, Null };

struct Out {
    CScript script;
    int64_t nValue;
};

// The expected part of a record that differs between rows. Debits are zero or negative and credits
// zero or positive, so a line's net effect is their sum.
struct Line {
    TxListRecord::Kind kind;
    std::string address;
    std::string note;
    int64_t debit;
    int64_t credit;
};

// The extra map holds the notes by key: "n_" with an output's index belongs to that output, while
// "from" and "to" name the other side when an output has no address to show.
struct SplitCase {
    std::string name;
    std::vector<In> inputs;
    std::vector<Out> outputs;
    std::map<std::string, std::string> extra;
    std::vector<Line> lines;
};

// The kind follows from who owns the inputs and outputs. An empty first output marks a coin stake
// and a null input a coinbase; these come first. If no input is the wallet's, each own output is a
// received line. If all inputs are, the result is a payment to self when the outputs are its own
// too, note outputs aside, and otherwise a sent line per output that is not change. A mixture of
// own and foreign inputs gives one line of kind Other with the net amount.
TEST_F(TxListRecordTest, SplittingFollowsTheKindOfTransaction) {
    const int64_t C = COIN_UNITS;
    // Used as the fee in most rows. In the payment to two addresses 300 + 100 coins go out and 600
    // - 0.001 come back from an input of 1000, so 0.001 is the fee; the first line carries it and
    // the lines add up to -400.001.
    const int64_t nMilli = COIN_UNITS / 1000;
    // Payments to self take the change out of both sides. With one addressed output all of it is
    // change, leaving the fee as debit and a credit of 0. With inputs of 2000, a multisig output
    // of 1500 has no address and is not change, while the other, 500 - 0.001, is: the debit is
    // -(2000 - 499.999) = -1500.001 and the credit 1500. The net is the fee in both cases. A
    // multisig of keys 1 and 2 counts as the wallet's own, one of keys 3 and 4 does not.
    const std::vector<SplitCase> cases = {
        {"coin stake: one line, all outputs as credit, the wallet's inputs as debit",
         {In::OwnFirst},
         {{CScript(), 0}, {PayToKey(1), 1003 * C}, {PayToKey(3), 2 * C}},
         {{"n_1", "ignored"}},
         {{TxListRecord::KindMinted, AddressOf(1), "", -1000 * C, 1005 * C}}},
        {"coin stake whose second output has no destination",
         {In::OwnFirst},
         {{CScript(), 0}, {Multisig(1, 2), 1003 * C}},
         {},
         {{TxListRecord::KindMinted, "", "", -1000 * C, 1003 * C}}},
        {"immature coinbase: a mined line per own output with its value",
         {In::Null},
         {{PayToKey(1), 4 * C}, {PayToKey(3), 1 * C}, {PayToKey(2), 2 * C}},
         {{"n_2", "reward"}, {"n_0", ""}},
         {{TxListRecord::KindMined, AddressOf(1), "", 0, 4 * C},
          {TxListRecord::KindMined, AddressOf(2), "reward", 0, 2 * C}}},
        {"received: own address, own script without destination, others' output skipped",
         {In::Foreign},
         {{PayToKey(2), 5 * C}, {Multisig(1, 2), 3 * C}, {PayToKey(3), 7 * C}},
         {{"from", "Alice"}, {"n_0", "thanks"}},
         {{TxListRecord::KindReceivedWithAddress, AddressOf(2), "thanks", 0, 5 * C},
          {TxListRecord::KindReceivedFromScript, "Alice", "", 0, 3 * C}}},
        {"received from a script without a from note",
         {In::Foreign},
         {{Multisig(2, 1), 3 * C}},
         {},
         {{TxListRecord::KindReceivedFromScript, "", "", 0, 3 * C}}},
        {"payment to two addresses with change: the fee on the first line, the change unlisted",
         {In::OwnFirst},
         {{PayToKey(3), 300 * C}, {PayToKey(2), 600 * C - nMilli}, {PayToKey(4), 100 * C}},
         {{"n_2", "rent"}, {"n_1", "change note"}},
         {{TxListRecord::KindSentToAddress, AddressOf(3), "", -300 * C - nMilli, 0},
          {TxListRecord::KindSentToAddress, AddressOf(4), "rent", -100 * C, 0}}},
        {"payment to a script without destination carries the to note",
         {In::OwnFirst},
         {{Multisig(3, 4), 1000 * C - 10 * nMilli}},
         {{"to", "Bob"}},
         {{TxListRecord::KindSentToScript, "Bob", "", -1000 * C, 0}}},
        {"payment with a note output: the note output is never a line",
         {In::OwnFirst},
         {{NoteScript(), 0}, {PayToKey(3), 1000 * C - nMilli}},
         {},
         {{TxListRecord::KindSentToAddress, AddressOf(3), "", -1000 * C, 0}}},
        {"payment to self with a note output: the first n_ note in key order",
         {In::OwnFirst},
         {{PayToKey(2), 1000 * C - nMilli}, {NoteScript(), 0}},
         {{"comment", "c"}, {"n_1", "memo"}, {"n_5", "later"}},
         {{TxListRecord::KindSentToSelf, AddressOf(2), "memo", -nMilli, 0}}},
        {"payment to self whose first output has no destination",
         {In::OwnFirst, In::OwnSecond},
         {{Multisig(1, 2), 1500 * C}, {PayToKey(1), 500 * C - nMilli}},
         {},
         {{TxListRecord::KindSentToSelf, "", "", -1500 * C - nMilli, 1500 * C}}},
        {"mixed inputs paying others: the net as debit",
         {In::OwnSecond, In::Foreign},
         {{PayToKey(3), 1500 * C}},
         {{"n_0", "x"}},
         {{TxListRecord::KindOther, "", "", -1000 * C, 0}}},
        {"mixed inputs paying the wallet less than it put in",
         {In::Foreign, In::OwnSecond},
         {{PayToKey(2), 900 * C}},
         {},
         {{TxListRecord::KindOther, "", "", -100 * C, 0}}},
    };

    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTransaction tx;
        // Gives each foreign input a previous transaction of its own that the wallet does not
        // know, so it adds nothing to the debit.
        uint32_t nForeign = 1;
        for (In in : c.inputs) {
            switch (in) {
            case In::OwnFirst:
                tx.vin.emplace_back(funding.GetHash(), 0);
                break;
            case In::OwnSecond:
                tx.vin.emplace_back(funding.GetHash(), 1);
                break;
            case In::Foreign:
                tx.vin.emplace_back(uint256(nForeign++), 0, CScript() << OP_0);
                break;
            case In::Null:
                // The null hash together with the null index is what makes the transaction a
                // coinbase.
                tx.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript() << OP_0 << OP_0);
                break;
            }
        }
        for (const Out& out : c.outputs)
            tx.vout.emplace_back(out.nValue, out.script);
        CWalletTx wtx(pwallet.get(), tx);
        wtx.mapExtra = c.extra;
        // The two times differ on purpose: the record must show the smart time, 40 seconds in, and
        // not the time of reception.
        wtx.nReceivedTime = static_cast<uint32_t>(CHAIN_TEST_TIME + 50);
        wtx.nSmartTime = static_cast<uint32_t>(CHAIN_TEST_TIME + 40);

        const std::vector<TxListRecord> records = Split(wtx);
        // Must stop the test here, since the loop indexes the expected lines by the number of
        // records.
        ASSERT_EQ(records.size(), c.lines.size());
        for (size_t i = 0; i < records.size(); i++) {
            SCOPED_TRACE(i);
            const TxListRecord& r = records[i];
            EXPECT_EQ(r.hash, tx.GetHash());
            EXPECT_EQ(r.time, CHAIN_TEST_TIME + 40);
            EXPECT_EQ(r.kind, c.lines[i].kind);
            EXPECT_EQ(r.address, c.lines[i].address);
            EXPECT_EQ(r.note, c.lines[i].note);
            EXPECT_EQ(r.debit, c.lines[i].debit);
            EXPECT_EQ(r.credit, c.lines[i].credit);
            // Numbers the lines and not the outputs, so it has no gap where an output was skipped
            // as change, as a note or as somebody else's.
            EXPECT_EQ(r.partIndex, static_cast<int>(i));
            // Splitting does not compute a status. A height of -1 matches no chain, so the first
            // staleness check asks for a refresh.
            EXPECT_EQ(r.status.state, TxListStatus::StateOffline);
            EXPECT_EQ(r.status.computedAtHeight, -1);
            EXPECT_TRUE(r.status.sortKey.empty());
        }
        // The value map of the transaction is read, never written.
        EXPECT_EQ(wtx.mapExtra, c.extra);
        if (!tx.IsCoinbaseTx()) {
            // Shows that the split worked out the debit through the cache of the wallet
            // transaction, although it takes the transaction as const. Coinbases are left out, as
            // their lines need no debit.
            EXPECT_TRUE(wtx.fDebitCacheValid);
        }
    }
}

TEST_F(TxListRecordTest, TheCachedDebitAndChangeAreUsed) {
    CTransaction tx;
    tx.vin.emplace_back(funding.GetHash(), 0);
    tx.vout.emplace_back(1000 * COIN_UNITS - 1000, PayToKey(2));
    CWalletTx wtx(pwallet.get(), tx);
    // The change cache contradicts the outputs: worked out afresh, the whole output would be
    // change and the line would be a debit of -1000 with no credit. With a cached change of 0 the
    // debit is the full 1000 coins and the credit the full output, so the result proves that the
    // cache was read.
    wtx.nDebitCache = 1000 * COIN_UNITS;
    wtx.fDebitCacheValid = true;
    wtx.nChangeCache = 0; // as if the output had a label
    wtx.fChangeCacheValid = true;
    const std::vector<TxListRecord> records = Split(wtx);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, TxListRecord::KindSentToSelf);
    EXPECT_EQ(records[0].debit, -1000 * COIN_UNITS);
    EXPECT_EQ(records[0].credit, 1000 * COIN_UNITS - 1000);
}

// ---- Which transactions are listed ----

TEST_F(TxListRecordTest, ACoinbaseIsListedOnlyInTheMainChain) {
    CTransaction coinbase = Coinbase(BEST_HEIGHT, 9, 1, 4 * COIN_UNITS);
    CWalletTx wtx(pwallet.get(), coinbase);
    LOCK2(cs_main, pwallet->cs_wallet);
    EXPECT_FALSE(TxListRecord::isListed(wtx)); // in no block
    // Hash, position and merkle flag together place the coinbase in the tip block.
    wtx.hashBlock = pindexChainTip->BlockHash();
    wtx.nIndex = 0;
    wtx.fMerkleVerified = true;
    EXPECT_TRUE(TxListRecord::isListed(wtx));
    wtx.hashBlock = uint256(12345); // a block that left the chain
    EXPECT_FALSE(TxListRecord::isListed(wtx));

    CTransaction stake;
    stake.vin.emplace_back(funding.GetHash(), 0);
    // The empty first output makes this a coin stake. Unlike a coinbase it stays listed when its
    // block is not in the chain, and its status then tells that it was not accepted.
    stake.vout.emplace_back();
    stake.vout.emplace_back(1001 * COIN_UNITS, PayToKey(1));
    CWalletTx wtxStake(pwallet.get(), stake);
    wtxStake.hashBlock = uint256(12345);
    EXPECT_TRUE(TxListRecord::isListed(wtxStake));
    CTransaction pay;
    pay.vin.emplace_back(funding.GetHash(), 0);
    pay.vout.emplace_back(COIN_UNITS, PayToKey(3));
    // A plain payment is listed without being in a block or in the pool.
    EXPECT_TRUE(TxListRecord::isListed(CWalletTx(pwallet.get(), pay)));
}

// ---- Status ----

enum class Place { InBlock, Pooled, Nowhere };
// How nLockTime is set: left at 0, as a height counted from the best one, or as a time counted
// from the moment of the refresh.
enum class Lock { None, HeightAboveBest, TimeAfterNow };

// One payment to build and the status expected of it. A depth of -1 stands for a transaction that
// is neither in the chain nor in the pool.
struct StatusCase {
    std::string name;
    Place place;
    int nDepth; // for InBlock
    Lock lock;
    int64_t nLockOffset; // added to the best height or to the time
    bool fFinalSequences;
    int64_t nAge;      // seconds since it was received
    int32_t nRequests; // -1: not counted
    TxListStatus::State state;
    int64_t depth;
    int64_t openFor; // relative to the lock's reference for the open states
};

// The rows pair conditions that hold at once to show which one wins: a transaction still open by
// its lock time is open even if it would be offline, and a conflicted one is conflicted before it
// is offline. Offline needs an age above 120 seconds, a request count of exactly 0 and no
// confirmation. Confirming turns into confirmed at a depth of 5.
TEST_F(TxListRecordTest, PaymentStatusPrecedenceAtItsEdges) {
    using S = TxListStatus;
    // The lock counts as passed only when it lies below the reference: with the best height at 20
    // a lock of 19 is final, while 20 is still open for 1 block and 23 for 23 - 20 + 1 = 4. Times
    // behave alike, so a lock on the present second is still open.
    const std::vector<StatusCase> cases = {
        {"five confirmations confirm", Place::InBlock, 5, Lock::None, 0, false, 0, -1, S::StateConfirmed, 5, 0},
        {"four confirmations are confirming", Place::InBlock, 4, Lock::None, 0, false, 0, -1, S::StateConfirming, 4, 0},
        {"one confirmation is confirming", Place::InBlock, 1, Lock::None, 0, false, 0, -1, S::StateConfirming, 1, 0},
        {"in a block, old and never requested, is no longer offline", Place::InBlock, 1, Lock::None, 0, false, 500, 0,
         S::StateConfirming, 1, 0},
        {"pooled at 120 seconds is unconfirmed", Place::Pooled, 0, Lock::None, 0, false, 120, 0, S::StateUnconfirmed, 0,
         0},
        {"pooled at 121 seconds unrequested is offline", Place::Pooled, 0, Lock::None, 0, false, 121, 0,
         S::StateOffline, 0, 0},
        {"pooled at 121 seconds and requested is unconfirmed", Place::Pooled, 0, Lock::None, 0, false, 121, 2,
         S::StateUnconfirmed, 0, 0},
        {"pooled at 121 seconds and not counted is unconfirmed", Place::Pooled, 0, Lock::None, 0, false, 121, -1,
         S::StateUnconfirmed, 0, 0},
        {"neither in the chain nor pooled conflicts, before offline", Place::Nowhere, 0, Lock::None, 0, false, 121, 0,
         S::StateConflicted, -1, 0},
        {"locked to the best height is open for one block", Place::Pooled, 0, Lock::HeightAboveBest, 0, false, 0, -1,
         S::StateOpenForBlocks, 0, 1},
        {"locked three above the best height is open for four blocks", Place::Pooled, 0, Lock::HeightAboveBest, 3,
         false, 0, -1, S::StateOpenForBlocks, 0, 4},
        {"locked below the best height is final", Place::Pooled, 0, Lock::HeightAboveBest, -1, false, 0, -1,
         S::StateUnconfirmed, 0, 0},
        {"a height lock with final sequences is final", Place::Pooled, 0, Lock::HeightAboveBest, 3, true, 0, -1,
         S::StateUnconfirmed, 0, 0},
        {"locked to a later time is open until that time", Place::Pooled, 0, Lock::TimeAfterNow, 1000, false, 0, -1,
         S::StateOpenUntilDate, 0, 1000},
        {"locked to the present second is still open", Place::Pooled, 0, Lock::TimeAfterNow, 0, false, 0, -1,
         S::StateOpenUntilDate, 0, 0},
        {"locked to the second before is final", Place::Pooled, 0, Lock::TimeAfterNow, -1, false, 0, -1,
         S::StateUnconfirmed, 0, 0},
        {"an open transaction is open even when offline", Place::Pooled, 0, Lock::HeightAboveBest, 0, false, 500, 0,
         S::StateOpenForBlocks, 0, 1},
    };

    // Never reset between rows, as earlier transactions stay in the pool.
    uint32_t nSeed = 100;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have moved the clock forward; each one starts from the same time of
        // reception.
        SetMockTime(CHAIN_TEST_TIME);
        const int64_t nNow = CHAIN_TEST_TIME + c.nAge;
        // Inputs of others, so that the pooled cases do not spend one coin twice.
        CTransaction tx;
        tx.vin.emplace_back(uint256(nSeed++), 0, CScript() << OP_0);
        tx.vin.emplace_back(uint256(nSeed++), 0, CScript() << OP_0);
        // One input that is not final is enough to make the lock time count. Rows without a lock
        // also get it, but there nLockTime is 0 and the transaction is final all the same.
        if (!c.fFinalSequences) tx.vin[1].nSequence = 0;
        tx.vout.emplace_back(2 * COIN_UNITS, PayToKey(3));
        if (c.lock == Lock::HeightAboveBest) tx.nLockTime = static_cast<uint32_t>(BEST_HEIGHT + c.nLockOffset);
        // Measured from the time of the refresh and not of the reception, so the row's age does
        // not shift the lock.
        if (c.lock == Lock::TimeAfterNow) tx.nLockTime = static_cast<uint32_t>(nNow + c.nLockOffset);
        CWalletTx wtx(pwallet.get(), tx);
        wtx.nReceivedTime = static_cast<uint32_t>(CHAIN_TEST_TIME);
        if (c.place == Place::InBlock) ConfirmAtDepth(wtx, c.nDepth);
        if (c.place == Place::Pooled) Pool(tx);
        if (c.nRequests >= 0) CountRequests(tx.GetHash(), c.nRequests);
        // The clock moves only after the transaction was received, pooled and counted, which gives
        // it the age of the row.
        SetMockTime(nNow);

        const TxListRecord r = Refreshed(wtx);
        EXPECT_EQ(r.status.state, c.state);
        EXPECT_EQ(r.status.depth, c.depth);
        int64_t nOpenFor = c.openFor;
        // The table holds an offset for times, while the record holds the absolute time. Block
        // counts are compared as they stand.
        if (c.state == S::StateOpenUntilDate) nOpenFor += nNow;
        EXPECT_EQ(r.status.openFor, nOpenFor);
        EXPECT_EQ(r.status.computedAtHeight, BEST_HEIGHT);
    }
}

enum class StakePlace { InChain, Orphaned };

// A generated transaction and its expected state. The request count here belongs to the block that
// holds it, not to the transaction as in the payment rows.
struct GeneratedCase {
    std::string name;
    bool fCoinbase;
    StakePlace place;
    int nDepth;
    int64_t nAge;
    int32_t nBlockRequests; // -1: not counted
    TxListStatus::State state;
};

TEST_F(TxListRecordTest, MinedAndMintedLinesByMaturity) {
    using S = TxListStatus;
    // The first depth at which a generated output counts as mature; the row one block below it
    // must still be immature.
    const int nMature = nGeneratedMaturity + 1;
    // Keeps the deepest row inside the chain: a depth of 19 would be block 2, still above block 1
    // with the funding that the stakes spend.
    ASSERT_LE(nMature, BEST_HEIGHT - 1);
    // The warning needs three things together: an immature stake in the chain, more than 120
    // seconds since reception and a block request count of exactly 0. The rows around it take away
    // one condition at a time, the age at 120 seconds and the count at 1.
    const std::vector<GeneratedCase> cases = {
        {"young stake is immature", false, StakePlace::InChain, 3, 0, -1, S::StateImmature},
        {"young stake unheard after 120 seconds still immature", false, StakePlace::InChain, 3, 120, 0,
         S::StateImmature},
        {"young stake whose block nobody asked for after 121 seconds", false, StakePlace::InChain, 3, 121, 0,
         S::StateMaturesWarning},
        {"young stake whose block was asked for", false, StakePlace::InChain, 3, 121, 1, S::StateImmature},
        {"stake one block short of maturity", false, StakePlace::InChain, nMature - 1, 0, -1, S::StateImmature},
        {"stake at maturity is confirmed", false, StakePlace::InChain, nMature, 0, -1, S::StateConfirmed},
        {"orphaned stake is not accepted", false, StakePlace::Orphaned, 0, 0, -1, S::StateNotAccepted},
        {"young coinbase is immature", true, StakePlace::InChain, 2, 0, -1, S::StateImmature},
    };

    // Runs on over all rows, so that no two coinbases or stakes built here are the same
    // transaction.
    uint32_t nBranch = 50;
    for (const GeneratedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetMockTime(CHAIN_TEST_TIME);
        CTransaction tx;
        if (c.fCoinbase) {
            tx = Coinbase(BEST_HEIGHT, static_cast<int>(nBranch++), 1, 4 * COIN_UNITS);
        } else {
            tx.vin.emplace_back(funding.GetHash(), 0);
            tx.vin.emplace_back(uint256(nBranch++), 0, CScript() << OP_0); // keeps each stake's hash its own
            tx.vout.emplace_back();
            tx.vout.emplace_back(1003 * COIN_UNITS, PayToKey(1));
        }
        CWalletTx wtx(pwallet.get(), tx);
        wtx.nReceivedTime = static_cast<uint32_t>(CHAIN_TEST_TIME);
        if (c.place == StakePlace::InChain) {
            ConfirmAtDepth(wtx, c.nDepth);
            // Overrides the position 1 that ConfirmAtDepth has just set, as a coinbase is the
            // first transaction of its block.
            if (c.fCoinbase) wtx.nIndex = 0;
        } else {
            // No block of this hash is in the index, so the stake hangs on a block outside the
            // chain.
            wtx.hashBlock = uint256(777);
        }
        // Has to come after the block was chosen, because the count is stored under the block's
        // hash.
        if (c.nBlockRequests >= 0) CountRequests(wtx.hashBlock, c.nBlockRequests);
        SetMockTime(CHAIN_TEST_TIME + c.nAge);

        const TxListRecord r = Refreshed(wtx);
        EXPECT_EQ(r.kind, c.fCoinbase ? TxListRecord::KindMined : TxListRecord::KindMinted);
        EXPECT_EQ(r.status.state, c.state);
        LOCK(cs_main);
        const int nUntilMature = wtx.BlocksUntilMature();
        if (c.state == S::StateImmature || c.state == S::StateMaturesWarning) {
            // Compared with the wallet's own figure instead of a fixed number, so the test holds
            // for whatever maturity the chain sets.
            EXPECT_EQ(r.status.maturesIn, nUntilMature);
            EXPECT_GT(r.status.maturesIn, 0);
        } else {
            // The countdown is shown only in the two immature states; a confirmed and an orphaned
            // stake both leave it at 0.
            EXPECT_EQ(r.status.maturesIn, 0);
        }
    }
}

// A status is good for the height it was computed at. One block more makes it stale, and a refresh
// brings it up to date.
TEST_F(TxListRecordTest, BalanceFlagAndStaleness) {
    CTransaction tx;
    tx.vin.emplace_back(funding.GetHash(), 0);
    tx.vout.emplace_back(COIN_UNITS, PayToKey(2));
    CWalletTx wtx(pwallet.get(), tx);
    ConfirmAtDepth(wtx, 1);
    std::vector<TxListRecord> records = Split(wtx);
    ASSERT_EQ(records.size(), 1u);
    TxListRecord& r = records[0];
    {
        LOCK2(cs_main, pwallet->cs_wallet);
        EXPECT_TRUE(r.statusIsStale()); // never computed
        r.refreshStatus(wtx);
        EXPECT_FALSE(r.statusIsStale());
        EXPECT_TRUE(r.status.countsForBalance);
    }
    // Adds block 21. The payment sits in block 20, so its depth grows from 1 to 2, but the record
    // shows that only after the refresh.
    Extend(pindexChainTip);
    LOCK2(cs_main, pwallet->cs_wallet);
    EXPECT_TRUE(r.statusIsStale());
    r.refreshStatus(wtx);
    EXPECT_FALSE(r.statusIsStale());
    EXPECT_EQ(r.status.depth, 2);

    // An immature stake does not count towards the balance.
    CTransaction stake;
    stake.vin.emplace_back(funding.GetHash(), 1);
    stake.vout.emplace_back();
    stake.vout.emplace_back(1003 * COIN_UNITS, PayToKey(1));
    CWalletTx wtxStake(pwallet.get(), stake);
    // In the tip block the stake has one confirmation and is far from mature.
    wtxStake.hashBlock = pindexChainTip->BlockHash();
    wtxStake.nIndex = 1;
    wtxStake.fMerkleVerified = true;
    // With at(), an empty result throws and fails the test instead of reading past the end.
    TxListRecord rs = TxListRecord::fromWalletTx(*pwallet, wtxStake).at(0);
    rs.refreshStatus(wtxStake);
    EXPECT_FALSE(rs.status.countsForBalance);
}

// ---- Sort key and id text ----

TEST_F(TxListRecordTest, SortKeyOrdersByHeightCoinbaseTimeAndPosition) {
    // A block of height 12345 known to the index.
    const uint256 hashBlock(0xB10C);
    {
        LOCK(cs_main);
        // The entry is only put in the index and not linked into the chain: the key needs no more
        // than the height found under the block's hash.
        auto* pindex = new CBlockIndexEntry();
        pindex->nBlockHeight = 12345;
        mapBlockIndex[hashBlock] = pindex; // the chain reset of the fixture deletes it
    }
    CTransaction tx;
    tx.vin.emplace_back(uint256(5), 0, CScript() << OP_0);
    tx.vout.emplace_back(COIN_UNITS, PayToKey(1));
    tx.vout.emplace_back(COIN_UNITS, PayToKey(3));
    tx.vout.emplace_back(COIN_UNITS, PayToKey(2));
    tx.vout.emplace_back(COIN_UNITS, PayToKey(1));
    CWalletTx wtx(pwallet.get(), tx);
    wtx.hashBlock = hashBlock;
    wtx.nReceivedTime = 1500000000;
    std::vector<TxListRecord> records = Split(wtx);
    ASSERT_EQ(records.size(), 3u);
    LOCK2(cs_main, pwallet->cs_wallet);
    for (TxListRecord& r : records)
        r.refreshStatus(wtx);
    // Height in ten digits, 1 for a coinbase or 0, time of reception in ten digits and the line in
    // three. The leading zeros make the order of the texts the order of the numbers; without them
    // 9 would sort after 12345.
    EXPECT_EQ(records[2].status.sortKey, "0000012345-0-1500000000-002");
    EXPECT_EQ(records[0].status.sortKey, "0000012345-0-1500000000-000");

    // Unconfirmed transactions sort after every confirmed one; a coinbase last within its block.
    wtx.hashBlock = 0;
    TxListRecord unconfirmed = records[1];
    unconfirmed.refreshStatus(wtx);
    // Without a block the height is replaced by 2147483647, the largest 32-bit signed value.
    EXPECT_EQ(unconfirmed.status.sortKey, "2147483647-0-1500000000-001");
    CWalletTx wtxCoinbase(pwallet.get(), Coinbase(12345, 1, 1, COIN_UNITS));
    wtxCoinbase.hashBlock = hashBlock;
    // Earlier than the payment's 1500000000, yet the coinbase must sort after it: the coinbase
    // digit stands before the time and decides first.
    wtxCoinbase.nReceivedTime = 1400000000;
    TxListRecord mined = TxListRecord::fromWalletTx(*pwallet, wtxCoinbase).at(0);
    mined.refreshStatus(wtxCoinbase);
    EXPECT_EQ(mined.status.sortKey, "0000012345-1-1400000000-000");
    EXPECT_LT(records[2].status.sortKey, mined.status.sortKey);
    EXPECT_LT(mined.status.sortKey, unconfirmed.status.sortKey);
}

TEST(TxListRecordText, TxIdIsTheUsualHexText) {
    uint256 hash;
    // The low byte is ff and stands at the end of the text, so reading and writing both put the
    // most significant digit first.
    hash.AssignHex("00000000000000000000000000000000000000000000000000000000000000ff");
    TxListRecord r(hash, 0, TxListRecord::KindOther, "", "", 0, 0);
    EXPECT_EQ(r.txIdText(), "00000000000000000000000000000000000000000000000000000000000000ff");
    // Capital letters are accepted on input and come back in lower case.
    hash.AssignHex("ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(TxListRecord(hash, 0, TxListRecord::KindOther, "", "", 0, 0).txIdText(),
              "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(r.partIndex, 0);
    EXPECT_EQ(r.status.state, TxListStatus::StateOffline);
    EXPECT_EQ(r.status.computedAtHeight, -1);
    EXPECT_EQ(r.status.maturesIn, 0);
    EXPECT_FALSE(r.status.countsForBalance);
}

} // namespace

// The details page of wallet transactions on a wallet over a chain built in the test: one case per branch of the
// page (a payment received on an address of the book, with and without a stored sender, a payment to self with
// its fee, an immature and a rejected coinbase, a mixed transaction, notes, the debug section), the escaping of
// every stored text, amounts outside the money range, the status texts, and the dialog that shows the page.
// The wallet owns keys 1 (paid twice 1,000 coins by the funding coinbase) and 2; keys 3 and 4 are others'.
#include "harness/guitest.h"
#include "harness/screenshot.h"

#include "qt/ardlumeunits.h"
#include "qt/guiutil.h"
#include "qt/transactiondescdialog.h"
#include "qt/transactiontablemodel.h"
#include "script/base58.h"
#include "testutil/testchain.h"
#include "util/logging.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

// The height of the tip after Start. It serves as a lock height in the status cases, and the
// depths used here must stay within it.
constexpr int BEST_HEIGHT = 20;
const int64_t C = COIN_UNITS;

// Fixture keys are named by number throughout, and the same number gives the same key, so address,
// script and wallet key agree.
CDestination DestOf(int nKey) { return CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()); }
QString AddressOf(int nKey) { return QString::fromStdString(CBase58Address(DestOf(nKey)).Encode()); }
CScript PayToKey(int nKey) {
    CScript script;
    script.PayToDestination(DestOf(nKey));
    return script;
}
// Expected amounts go through the same formatter as the page, so these tests check which amount is
// shown and with which sign, not how digits are grouped.
QString Zorv(int64_t n, bool fPlus = false) { return ArdlumeUnits::formatAmountWithUnit(ArdlumeUnits::Zorv, n, fPlus); }
// One line of the page. The value is inserted as it is, so a caller expecting escaped text has to
// pass it already escaped, as in "Alice &lt;script&gt;".
QString Field(const QString& label, const QString& value) {
    return QStringLiteral("<b>%1:</b> %2<br>").arg(label, value);
}

// A test chain with a wallet on top, used as an ordinary object instead of being run as a test of
// its own: Start and Stop call SetUp and TearDown by hand. Start must come before any other use,
// and Stop before the object is destroyed.
class DescChain : public TestChain {
public:
    // Declared before the wallet so that it is destroyed after it, because the wallet is opened in
    // this environment.
    CDBEnv env;
    std::unique_ptr<CWallet> pwallet;
    CTransaction funding;

    // The case builders return a CWalletTx, so they cannot use QVERIFY, which leaves a function
    // with a bare return. A failed label is noted here and checked once the builder is done.
    bool fSetUpFailed = false;

    using TestChain::Coinbase;
    void TestBody() override {}
    // An empty label still enters the address in the book, which the page treats differently from
    // an address that is not there at all.
    void Label(int nKey, const std::string& strLabel) {
        if (!pwallet->SetAddressLabel(DestOf(nKey), strLabel)) fSetUpFailed = true;
    }
    void Start() {
        SetUp();
        { CWalletDB create("wallet.dat", "cr+", env); }
        // The CWalletDB above creates the file and goes out of scope first, so the wallet opens a
        // database that already exists.
        pwallet = std::make_unique<CWallet>("wallet.dat", env);
        QVERIFY(pwallet->AddKey(FixtureKey(1)));
        QVERIFY(pwallet->AddKey(FixtureKey(2)));
        ExtendTo(BEST_HEIGHT);
        funding = FundingCoinbase();
        // Later cases spend the two outputs of this transaction. The wallet must hold it to
        // recognise such an input as its own and to know its value of 1,000 coins.
        CWalletTx wtxFunding(pwallet.get(), funding);
        {
            LOCK(cs_main);
            // The funding coinbase belongs to block 1, so with the tip at 20 it lies 20 blocks
            // deep.
            wtxFunding.hashBlock = BlockIndexAtHeight(1)->BlockHash();
        }
        wtxFunding.nIndex = 0;
        // No merkle branch is filled in, so the link to the block is marked as already checked.
        wtxFunding.fMerkleVerified = true;
        LOCK(cs_main);
        QVERIFY(pwallet->AddToWallet(wtxFunding));
    }
    // The order matters: the wallet lets go of its database first, then the environment is
    // flushed, and the chain underneath goes last.
    void Stop() {
        pwallet.reset();
        env.Flush(true);
        TearDown();
    }
    // Makes a transaction look confirmed by recording a block for it; the block itself is not
    // changed. The depth counts the block itself: with the tip at 20, depth 3 gives 20 - 3 + 1 =
    // 18, and blocks 18, 19 and 20 are the three confirmations. Depth 0 would ask for a block
    // above the tip.
    void ConfirmAtDepth(CWalletTx& wtx, int nDepth) {
        LOCK(cs_main);
        wtx.hashBlock = BlockIndexAtHeight(nBestHeight - nDepth + 1)->BlockHash();
        // Position 0 in a block is the coinbase's, so an ordinary transaction takes 1.
        wtx.nIndex = 1;
        wtx.fMerkleVerified = true;
    }
};

// One page to render and what it must and must not hold.
struct PageCase {
    const char* name;
    // A function and not a finished transaction, because each case runs on a chain and wallet
    // created just before it.
    std::function<CWalletTx(DescChain&)> build;
    // Each snippet is searched for behind the end of the one before, so snippets must not overlap.
    QStringList present; // in this order
    QStringList absent;
};

} // namespace

class TransactionDescTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pagePerBranch();
    void amountsOutOfRange();
    void statusTexts();
    void debugSectionListsReadableInputs();
    void dialogShowsThePage();

private:
    QString Render(CWalletTx& wtx) { return TransactionTableModel::detailsHtml(chain->pwallet.get(), wtx); }
    // The two times differ by ten seconds, so a page that dates a transaction by the wrong one can
    // be told apart.
    CWalletTx Wtx(const CTransaction& tx) {
        CWalletTx wtx(chain->pwallet.get(), tx);
        wtx.nReceivedTime = static_cast<uint32_t>(CHAIN_TEST_TIME + 50);
        wtx.nSmartTime = static_cast<uint32_t>(CHAIN_TEST_TIME + 40);
        return wtx;
    }
    // Replaced for each test function, and for each case in the tests that call cleanup and init
    // themselves.
    std::unique_ptr<DescChain> chain;
};

void TransactionDescTests::init() {
    chain = std::make_unique<DescChain>();
    chain->Start();
    // Ten seconds after the received time that Wtx sets, so those transactions count as recent.
    SetMockTime(CHAIN_TEST_TIME + 60);
    // This global switches the debug section on, so each test starts with it off and turns it on
    // itself where needed.
    fVerboseLog = false;
}

// Also called directly between the cases of a loop. Every call needs an init before it, since it
// uses the chain without checking the pointer.
void TransactionDescTests::cleanup() {
    fVerboseLog = false;
    chain->Stop();
    chain.reset();
}

void TransactionDescTests::pagePerBranch() {
    const QString date = GUIUtil::formatTimestamp(static_cast<quint32>(CHAIN_TEST_TIME + 40));
    // A payment from strangers: the input names a transaction the wallet does not hold, so there
    // is no debit. The 3 coins to key 3 come first and must be passed over, leaving a credit of 5
    // coins.
    auto received = [](DescChain& c, int nKey) {
        CTransaction tx;
        tx.vin.emplace_back(uint256(77), 0, CScript() << OP_0);
        tx.vout.emplace_back(3 * C, PayToKey(3));
        tx.vout.emplace_back(5 * C, PayToKey(nKey));
        CWalletTx wtx(c.pwallet.get(), tx);
        wtx.nSmartTime = static_cast<uint32_t>(CHAIN_TEST_TIME + 40);
        c.ConfirmAtDepth(wtx, 3);
        return wtx;
    };
    const std::vector<PageCase> cases = {
        {"received on a book address with a label",
         [&](DescChain& c) {
             // The label holds each kind of character that HTML needs escaped, including the
             // quotes.
             c.Label(2, "rent <b>&\"co\"");
             return received(c, 2);
         },
         {QStringLiteral("<html><font face='verdana, arial, helvetica, sans-serif'><b>Status:</b> 3/unconfirmed<br>"),
          Field("Date", date), Field("From", "unknown"),
          "<b>To:</b> " + AddressOf(2) + " (own address, label: rent &lt;b&gt;&amp;&quot;co&quot;)<br>",
          Field("Credit", Zorv(5 * C)), Field("Net amount", Zorv(5 * C, true)), "<b>Transaction ID:</b> ",
          "</font></html>"},
         {"Debit", "Generated", "rent <b>"}},
        {"received on a book address without a label",
         [&](DescChain& c) {
             c.Label(2, "");
             return received(c, 2);
         },
         {Field("From", "unknown"), "<b>To:</b> " + AddressOf(2) + " (own address)<br>"},
         {"label:"}},
        {"received on an address outside the book: no source line",
         [&](DescChain& c) { return received(c, 2); },
         {Field("Credit", Zorv(5 * C))},
         {"From", "<b>To:</b>"}},
        {"the stored sender and recipient replace the outputs' address",
         [&](DescChain& c) {
             // Key 2 is in the book and would be shown as the own address, so its absence proves
             // that the stored recipient took over.
             c.Label(2, "mine");
             c.Label(3, "Bob <i>");
             CWalletTx wtx = received(c, 2);
             wtx.mapExtra["from"] = "Alice <script>";
             // The stored recipient is a valid address with a label in the book, so the page shows
             // the label in front of it.
             wtx.mapExtra["to"] = CBase58Address(DestOf(3)).Encode();
             return wtx;
         },
         {Field("From", "Alice &lt;script&gt;"), "<b>To:</b> Bob &lt;i&gt; " + AddressOf(3) + "<br>",
          Field("Credit", Zorv(5 * C))},
         {"own address", "unknown", "<script>"}},
        {"a stored recipient that is no address is shown escaped, without label",
         [&](DescChain& c) {
             CWalletTx wtx = received(c, 2);
             // Text that does not parse as an address has no label to look up, but it still comes
             // from outside and must be escaped.
             wtx.mapExtra["to"] = "<img src=x>";
             return wtx;
         },
         {"<b>To:</b> &lt;img src=x&gt;<br>"},
         {"<img"}},
        {"payment to self with a fee",
         [&](DescChain& c) {
             c.Label(2, "savings");
             CTransaction tx;
             tx.vin.emplace_back(c.funding.GetHash(), 0);
             tx.vout.emplace_back(600 * C, PayToKey(2));        // labelled: not change
             // The change goes back to key 1, which has no label. Leaving it out gives 600 coins
             // for both debit and credit: 1,000 less the change of 400 coins less 7,000 units is
             // 600 coins plus the fee of 7,000, which has its own line. The net amount is the fee
             // alone.
             tx.vout.emplace_back(400 * C - 7000, PayToKey(1)); // change
             CWalletTx wtx(c.pwallet.get(), tx);
             wtx.nSmartTime = static_cast<uint32_t>(CHAIN_TEST_TIME + 40);
             return wtx;
         },
         {Field("Debit", Zorv(-600 * C)), Field("Credit", Zorv(600 * C)), Field("Transaction fee", Zorv(-7000)),
          Field("Net amount", Zorv(-7000))},
         {"<b>To:</b>", "From", "Source"}},
        {"payment to others: a To and a Debit line per foreign output, labels escaped",
         [&](DescChain& c) {
             c.Label(3, "shop & co");
             CTransaction tx;
             tx.vin.emplace_back(c.funding.GetHash(), 0);
             tx.vout.emplace_back(300 * C, PayToKey(3));
             // The 690 coins return to the wallet and get no line. The outputs add up to 1,000
             // coins less 5,000 units, which is the fee, and the net amount is 690 - 1,000 = -310
             // coins.
             tx.vout.emplace_back(690 * C, PayToKey(1));
             tx.vout.emplace_back(10 * C - 5000, PayToKey(4));
             return CWalletTx(c.pwallet.get(), tx);
         },
         {"<b>To:</b> shop &amp; co " + AddressOf(3) + "<br>", Field("Debit", Zorv(-300 * C)),
          "<b>To:</b> " + AddressOf(4) + "<br>", Field("Debit", Zorv(-10 * C + 5000)),
          Field("Transaction fee", Zorv(-5000)), Field("Net amount", Zorv(-310 * C))},
         {"Credit"}},
        {"immature coinbase in the chain",
         [&](DescChain& c) {
             // The expected credit is 2 times 4, that is 8 coins. Immature coins do not count yet,
             // so the net amount stays 0.
             CTransaction coinbase = c.Coinbase(BEST_HEIGHT, 9, 2, 4 * C);
             CWalletTx wtx(c.pwallet.get(), coinbase);
             LOCK(cs_main);
             // The coinbase sits in the tip itself, so the full maturity is still ahead of it.
             wtx.hashBlock = pindexChainTip->BlockHash();
             wtx.nIndex = 0;
             wtx.fMerkleVerified = true;
             return wtx;
         },
         {Field("Source", "Generated"),
          "<b>Credit:</b> " + Zorv(8 * C) + " (matures in " + QString::number(nGeneratedMaturity) +
              " more block(s))<br>",
          Field("Net amount", Zorv(0)), "<br>Generated coins must mature 20 blocks before they can be spent."},
         {"not accepted)"}},
        {"coinbase outside the chain",
         [&](DescChain& c) { return CWalletTx(c.pwallet.get(), c.Coinbase(BEST_HEIGHT, 9, 1, 4 * C)); },
         {Field("Source", "Generated"), "<b>Credit:</b> (not accepted)<br>", "state will change to \"not accepted\""},
         {"matures in"}},
        {"mixed inputs: a Debit per own input, a Credit per own output, no fee",
         [&](DescChain& c) {
             CTransaction tx;
             tx.vin.emplace_back(c.funding.GetHash(), 1);
             // The value of this foreign input is unknown to the wallet, so no fee can be worked
             // out. The net amount covers the own side only: 300 + 200 - 1,000 = -500 coins.
             tx.vin.emplace_back(uint256(78), 0, CScript() << OP_0);
             tx.vout.emplace_back(1200 * C, PayToKey(3));
             tx.vout.emplace_back(300 * C, PayToKey(2));
             tx.vout.emplace_back(200 * C, PayToKey(1));
             return CWalletTx(c.pwallet.get(), tx);
         },
         {Field("Debit", Zorv(-1000 * C)), Field("Credit", Zorv(300 * C)), Field("Credit", Zorv(200 * C)),
          Field("Net amount", Zorv(-500 * C))},
         {"Transaction fee", "<b>To:</b>"}},
        {"notes only for existing outputs, escaped on several lines; message and comment",
         [&](DescChain& c) {
             CWalletTx wtx = received(c, 2);
             // One output is left, so the note n_0 has an output to belong to and n_1 has none.
             wtx.vout.resize(1);
             wtx.vout[0] = CTxOut(5 * C, PayToKey(2));
             // A line break in stored text becomes a br tag followed by the break, and the
             // escaping must not touch that tag.
             wtx.mapExtra["n_0"] = "thanks\n<for> all";
             wtx.mapExtra["n_1"] = "never shown";
             wtx.mapExtra["message"] = "hello\nthere & <you>";
             wtx.mapExtra["comment"] = "a \"quote\"";
             return wtx;
         },
         {"<br><b>Message:</b><br>hello<br>\nthere &amp; &lt;you&gt;<br>",
          "<br><b>Comment:</b><br>a &quot;quote&quot;<br>", "<br><b>n_0:</b> thanks<br>\n&lt;for&gt; all<br>",
          "<b>Transaction ID:</b> "},
         {"never shown", "n_1"}},
        {"a display time of 0 leaves the date empty; an unseen broadcast is said",
         [&](DescChain& c) {
             CWalletTx wtx = received(c, 2);
             // Both times are cleared, since the display time must come out as 0 for the date to
             // stay empty.
             wtx.nSmartTime = 0;
             wtx.nReceivedTime = 0;
             wtx.hashBlock = uint256(); // a transaction in a block counts as broadcast
             LOCK(c.pwallet->cs_wallet);
             // A count of 0 means the broadcast is tracked but no peer has asked yet. Without an
             // entry the page would say nothing about it. The transaction is in neither a block
             // nor the pool, hence "conflicted".
             c.pwallet->mapPeerRequests[wtx.GetHash()] = 0;
             return wtx;
         },
         {"<b>Status:</b> conflicted, has not been successfully broadcast yet<br><b>Date:</b> <br>"},
         {"Debug information"}},
        {"a broadcast through peers is counted",
         [&](DescChain& c) {
             CWalletTx wtx = received(c, 2);
             LOCK(c.pwallet->cs_wallet);
             c.pwallet->mapPeerRequests[wtx.GetHash()] = 3;
             return wtx;
         },
         {"3/unconfirmed, broadcast through 3 node(s)<br>"},
         {}},
    };

    for (const PageCase& c : cases) {
        // QtTest has already run init before this function, so the loop first takes that chain
        // down. The chain of the last case is left for the cleanup that QtTest runs afterwards.
        cleanup();
        init();
        CWalletTx wtx = c.build(*chain);
        QVERIFY2(!chain->fSetUpFailed, c.name);
        const QString html = Render(wtx);
        // Moving the start forward checks the order and also that repeated labels are separate
        // lines: the two Credit lines of the mixed case must appear one after the other.
        int nFrom = 0;
        for (const QString& snippet : c.present) {
            const int nAt = html.indexOf(snippet, nFrom);
            QVERIFY2(nAt >= 0, qPrintable(QStringLiteral("%1: missing %2 in %3").arg(c.name, snippet, html)));
            nFrom = nAt + snippet.size();
        }
        for (const QString& snippet : c.absent)
            QVERIFY2(!html.contains(snippet), qPrintable(QStringLiteral("%1: holds %2").arg(c.name, snippet)));
        // Whatever branch a page takes, it must reach the transaction ID and close its tags.
        QVERIFY2(html.contains(Field("Transaction ID", QString::fromStdString(wtx.GetHash().ToHex()))), c.name);
        QVERIFY2(html.endsWith(QLatin1String("</font></html>")), c.name);
    }
}

// An amount outside the money range replaces the amount lines with a notice, but the rest of the
// page must still follow, with the debug section too when it is on.
void TransactionDescTests::amountsOutOfRange() {
    struct RangeCase {
        const char* name;
        bool fOwnInput;
        int nPayee;
        bool fDebug;
    };
    const std::vector<RangeCase> cases = {
        {"received beyond the money limit", false, 2, false},
        {"sent beyond the money limit", true, 3, false},
        {"sent beyond the money limit, with the debug section", true, 3, true},
    };
    for (const RangeCase& c : cases) {
        cleanup();
        init();
        // Set after init, which switches it off.
        fVerboseLog = c.fDebug;
        CTransaction tx;
        if (c.fOwnInput)
            tx.vin.emplace_back(chain->funding.GetHash(), 0);
        else
            tx.vin.emplace_back(uint256(79), 0, CScript() << OP_0);
        // One unit above the limit is the smallest amount that is out of range.
        tx.vout.emplace_back(WALLET_MONEY_LIMIT + 1, PayToKey(c.nPayee));
        CWalletTx wtx = Wtx(tx);
        const QString html = Render(wtx);
        QVERIFY2(html.contains(QLatin1String("<b>Amount out of range</b><br>")), c.name);
        QVERIFY2(!html.contains(QLatin1String("Net amount")), c.name);
        QVERIFY2(html.contains(QLatin1String("<b>Transaction ID:</b>")), c.name);
        QCOMPARE(html.contains(QLatin1String("Debug information")), c.fDebug);
        QVERIFY2(html.endsWith(QLatin1String("</font></html>")), c.name);
    }
}

// All cases share one chain and one pool, so each must set the clock itself and use a transaction
// of its own.
void TransactionDescTests::statusTexts() {
    struct StatusCase {
        const char* name;
        uint32_t nLockTime;
        bool fFinalSequence;
        int nDepth; // -1: nowhere, 0: pooled
        // Seconds between receiving the transaction and asking for its status.
        int64_t nAge;
        int32_t nRequests; // -1 not counted
        QString text;
    };
    // Later than the clock at any moment of these cases, so the lock has not run out when the
    // status is read.
    const uint32_t nLockAt = static_cast<uint32_t>(CHAIN_TEST_TIME + 1000);
    const std::vector<StatusCase> cases = {
        {"locked to the best height: open for one block", BEST_HEIGHT, false, 0, 0, -1, "Open for 1 block(s)"},
        {"locked three above: open for four blocks", BEST_HEIGHT + 3, false, 0, 0, -1, "Open for 4 block(s)"},
        {"a lock with final sequences is final", BEST_HEIGHT + 3, true, 0, 0, -1, "0/unconfirmed"},
        {"locked to a later time", nLockAt, false, 0, 0, -1, "Open until " + GUIUtil::formatTimestamp(nLockAt)},
        {"in no chain and not pooled", 0, true, -1, 0, -1, "conflicted"},
        {"old and never asked for", 0, true, 0, 121, 0, "0/offline"},
        {"120 seconds old and never asked for", 0, true, 0, 120, 0, "0/unconfirmed"},
        {"nine confirmations", 0, true, 9, 0, -1, "9/unconfirmed"},
        {"ten confirmations", 0, true, 10, 0, -1, "10 confirmations"},
    };
    // A new previous hash for each case gives each transaction its own hash, and no two in the
    // pool spend the same output.
    uint32_t nSeed = 200;
    for (const StatusCase& c : cases) {
        // The case before may have moved the clock forward, by up to 121 seconds.
        SetMockTime(CHAIN_TEST_TIME);
        CTransaction tx;
        tx.vin.emplace_back(uint256(nSeed++), 0, CScript() << OP_0);
        // A lock time only counts while some input is not final. With the sequence left as
        // constructed the input is final, and a lock three blocks ahead no longer keeps the
        // transaction open.
        if (!c.fFinalSequence) tx.vin[0].nSequence = 0;
        // For a lock by height the blocks still open are lock - best + 1: 20 - 20 + 1 = 1 and 23 -
        // 20 + 1 = 4.
        tx.nLockTime = c.nLockTime;
        tx.vout.emplace_back(2 * C, PayToKey(3));
        CWalletTx wtx(chain->pwallet.get(), tx);
        wtx.nReceivedTime = static_cast<uint32_t>(CHAIN_TEST_TIME);
        if (c.nDepth > 0) chain->ConfirmAtDepth(wtx, c.nDepth);
        if (c.nDepth == 0) {
            LOCK2(cs_main, txMemPool.cs);
            // Without a block the transaction has to be in the pool, or its status would be
            // "conflicted". It is put there directly, as its input refers to a transaction that
            // does not exist.
            QVERIFY(txMemPool.insertValidated(tx.GetHash(), tx));
        }
        if (c.nRequests >= 0) {
            LOCK(chain->pwallet->cs_wallet);
            // An entry of 0 is what lets an old transaction count as offline; with -1 there is no
            // entry at all.
            chain->pwallet->mapPeerRequests[tx.GetHash()] = c.nRequests;
        }
        // The age comes from moving the clock after the received time is set. The limit is strict:
        // 120 seconds is still "unconfirmed", 121 is "offline".
        SetMockTime(CHAIN_TEST_TIME + c.nAge);
        // Unlike Render, the status is asked for with both locks held by the caller, cs_main
        // first.
        LOCK2(cs_main, chain->pwallet->cs_wallet);
        QVERIFY2(TransactionTableModel::detailsStatus(wtx) == c.text,
                 qPrintable(QStringLiteral("%1: %2").arg(c.name, TransactionTableModel::detailsStatus(wtx))));
    }
}

// Of three inputs only the first can be looked up: the second names an output the funding does not
// have, the third an unknown transaction. The other two are skipped and must not end the list.
void TransactionDescTests::debugSectionListsReadableInputs() {
    QVERIFY(chain->pwallet->SetAddressLabel(DestOf(1), "cold <store>"));
    CTransaction tx;
    tx.vin.emplace_back(chain->funding.GetHash(), 1);
    tx.vin.emplace_back(chain->funding.GetHash(), 7);       // beyond its outputs
    tx.vin.emplace_back(uint256(80), 0, CScript() << OP_0); // in no index
    tx.vout.emplace_back(999 * C, PayToKey(3));
    CWalletTx wtx = Wtx(tx);

    // The same transaction is rendered before and after the switch, so the flag alone accounts for
    // the section.
    QVERIFY(!Render(wtx).contains(QLatin1String("Debug information")));
    fVerboseLog = true;
    const QString html = Render(wtx);
    const QString item = "<li>cold &lt;store&gt; " + AddressOf(1) + " Amount=" + Zorv(1000 * C) + " IsMine=true</li>";
    // The debug section lists the debit of the own input in full, 1,000 coins, without taking off
    // change or fee.
    QVERIFY2(html.contains("<hr><br>Debug information<br><br>" + Field("Debit", Zorv(-1000 * C))), qPrintable(html));
    QVERIFY2(html.contains("<br><b>Transaction:</b><br>CTransaction(hash="), qPrintable(html));
    QVERIFY2(html.contains("<br><b>Inputs:</b><ul>" + item + "</ul></font></html>"), qPrintable(html));
    // Exactly one item proves that the unreadable inputs leave no empty entries behind.
    QCOMPARE(html.count(QLatin1String("<li>")), 1);
}

void TransactionDescTests::dialogShowsThePage() {
    CTransaction tx;
    tx.vin.emplace_back(uint256(81), 0, CScript() << OP_0);
    tx.vout.emplace_back(12 * C + C / 2, PayToKey(2));
    QVERIFY(chain->pwallet->SetAddressLabel(DestOf(2), "Savings"));
    CWalletTx wtx = Wtx(tx);
    chain->ConfirmAtDepth(wtx, 12);
    wtx.mapExtra["message"] = "For the <garden> tools";
    wtx.mapExtra["n_0"] = "first instalment";

    // A plain model stands in for the transaction table: the dialog only needs an index that
    // returns the page under the details role.
    QStandardItemModel model(1, 6);
    model.setData(model.index(0, 0), Render(wtx), TransactionTableModel::RoleDetailsHtml);
    TransactionDescDialog dialog(model.index(0, 0));
    QCOMPARE(dialog.objectName(), QStringLiteral("TransactionDescDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Transaction details"));
    QCOMPARE(dialog.size(), QSize(620, 250));
    auto* text = dialog.findChild<QTextEdit*>(QStringLiteral("detailText"));
    QVERIFY(text != nullptr);
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->toolTip(), QStringLiteral("This pane shows a detailed description of the transaction"));
    // The plain text shows the angle brackets again, so the message was escaped once, neither
    // taken as a tag nor escaped twice.
    QVERIFY(text->toPlainText().contains(QLatin1String("Message:\nFor the <garden> tools")));
    QVERIFY(text->toPlainText().contains("To: " + AddressOf(2) + " (own address, label: Savings)"));

    // Made taller only after the initial size was checked, to give the screenshot more of the
    // page.
    dialog.resize(620, 420);
    dialog.show();
    QVERIFY(!SaveScreenshot(&dialog, QStringLiteral("transactiondescdialog")).isEmpty());

    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QCOMPARE(buttons->buttons().size(), 1);
    // Close has the reject role, so the result is Rejected. A dialog holds that value from the
    // start, so the visibility check below is what shows that the click closed it.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

TOVALINT_GUI_TEST_MAIN(TransactionDescTests)
#include "transactiondesc_tests.moc"

// The transaction table model of a wallet on the development network, reached through its wallet model, so that
// rows come and go through the wallet's real change signals: the load in hash order, insertions and removals
// (a transaction of three lines in one insertion, a coinbase leaving and re-entering the main chain), statuses
// served from the cache while the core holds a lock, the status, type, address and amount texts with their
// icons, colours and tool tips, the headers, the details page, and Qt's model checks through all of it.
#include "harness/faketransactiontablemodel.h"
#include "harness/guitest.h"
#include "harness/lockholder.h"
#include "harness/walletchain.h"

#include "qt/addresstablemodel.h"
#include "qt/ardlumeunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/transactiontablemodel.h"
#include "qt/txlistrecord.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "util/coreuisignals.h"
#include "util/time.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>

#include <memory>

namespace {

// DestOfKey, AddressOfKey and PayToKey all start from the same numbered fixture key, so the
// address text a test expects and the script an output pays belong together whenever the number is
// the same. In these tests key 1 receives into the wallet, and keys 3 to 7 stand for payees
// outside it.
CDestination DestOfKey(int nKey) { return CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()); }
QString AddressOfKey(int nKey) { return QString::fromStdString(CBase58Address(DestOfKey(nKey)).Encode()); }
CScript PayToKey(int nKey) {
    CScript script;
    script.PayToDestination(DestOfKey(nKey));
    return script;
}

// Hands over the events queued for this thread at once, without running an event loop. Wallet
// changes reach the table as queued events, so a test has to call this between changing the wallet
// and looking at rows.
void Deliver() { QCoreApplication::sendPostedEvents(); }
std::string Utf8Of(const QString& text) { return text.toUtf8().toStdString(); }

// QIcon has no equality operator, so both icons are rendered at 16 by 16 and compared pixel by
// pixel. The exact type check comes on top of canConvert, which also accepts values that could
// merely be turned into an icon.
bool SameIcon(const QVariant& value, const QString& path) {
    if (!value.canConvert<QIcon>() || value.userType() != qMetaTypeId<QIcon>()) return false;
    const QImage shown = value.value<QIcon>().pixmap(16, 16).toImage();
    const QImage expected = QIcon(path).pixmap(16, 16).toImage();
    // A resource path that does not exist renders to a null image, and two null images compare
    // equal. Without the null check a missing icon would pass as a match.
    return !expected.isNull() && shown == expected;
}

// A decoration as the tables below write it: an icon's resource path, or "r,g,b" for a colour.
bool SameDecoration(const QVariant& value, const QString& expected) {
    // The leading colon of a resource path decides the case; a colour text such as "64,64,255"
    // starts with a digit, so the two forms cannot be confused.
    if (expected.startsWith(QLatin1Char(':'))) return SameIcon(value, expected);
    if (value.userType() != QMetaType::QColor) return false;
    const QColor colour = value.value<QColor>();
    // Only red, green and blue take part; a difference in transparency goes unnoticed here.
    return QStringLiteral("%1,%2,%3").arg(colour.red()).arg(colour.green()).arg(colour.blue()) == expected;
}

} // namespace

// Qt Test calls init and cleanup around each test slot, and around each data row of statusTexts,
// so every run has its own chain, wallet, options and model and leaves no rows to the next. Tests
// change the wallet through chain, send or receiveFromOutside, call Deliver, and then read the
// table that the wallet model owns.
class TransactionTableModelTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void loadFollowsHashOrder();
    void rowsFollowWalletNotifications();
    void statusServedWhileCoreBusy();
    void sideStakeAmountServedWhileWalletBusy();
    void statusTexts_data();
    void statusTexts();
    void typeTexts();
    void receiptAmountsAddressesAndColours();
    void paymentsAndMixedTransactions();
    void headers();
    void detailsPage();
    void fakeServesThePages();

private:
    QString send(const QList<QPair<int, qint64>>& payees);
    QList<int> rowsOf(const QString& hash) const;
    TransactionTableModel* table() const { return model->transactionTableModel(); }
    // A transaction of someone else paying key 1 1.5 coins, in the memory pool and the wallet.
    QString receiveFromOutside();

    // The order matters: model is built on raw pointers to the wallet inside chain and to options,
    // so both must outlive it. Members are destroyed in reverse order of declaration, which agrees
    // with the explicit resets in cleanup.
    std::unique_ptr<WalletChain> chain;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    // The value of the global pwalletMain before the test, put back by cleanup so that the global
    // does not keep pointing at a wallet that is gone.
    CWallet* pSavedMainWallet = nullptr;
    // Kept so that cleanup can disconnect the fee answer; otherwise each test would add one more
    // handler to the global signal.
    boost::signals2::connection feeAnswer;
};

// Builds from the bottom up: the chain with its wallet first, then the globals that refer to it,
// then the options, and last the model that needs both wallet and options.
void TransactionTableModelTests::init() {
    chain = std::make_unique<WalletChain>();
    // Set before Start, so that the choice of network is already in place when the chain comes up.
    chain->fDevNetwork = true;
    chain->Start();
    pSavedMainWallet = pwalletMain;
    pwalletMain = chain->pwallet.get();
    // With 100000000 units to a coin this is 0.0001 coin, the fee that the expected texts
    // "-5.0001" and "-0.0001 ZORV" contain. Changing it means changing those texts.
    nUserTxFee = 10000;
    // Says yes to any question about a fee, so a payment goes on without a person or a dialog to
    // answer it.
    feeAnswer = coreUiSignals.ConfirmFee.connect([](int64_t, const std::string&) { return true; });
    options = std::make_unique<OptionsModel>();
    // Amount texts such as "1.50" are written for this unit. One test switches to another unit, so
    // each test sets its starting unit itself and does not rely on what an earlier one left.
    options->setData(options->index(OptionsModel::AmountUnit), int(ArdlumeUnits::Zorv));
    model = std::make_unique<WalletModel>(chain->pwallet.get(), options.get());
}

// Undoes init in reverse. Queued events are delivered while the model still exists, the model goes
// before the options and wallet it points to, and pwalletMain is restored before the chain
// destroys its wallet.
void TransactionTableModelTests::cleanup() {
    Deliver();
    feeAnswer.disconnect();
    model.reset();
    options.reset();
    pwalletMain = pSavedMainWallet;
    chain->Stop();
    chain.reset();
}

// Pays each pair of key number and amount in one transaction, with targets in list order, and
// returns the transaction's hash text. A failure prints a warning and does not end the test. The
// new rows are not in the table until the caller runs Deliver.
QString TransactionTableModelTests::send(const QList<QPair<int, qint64>>& payees) {
    QList<SendCoinsTarget> targets;
    for (const auto& [nKey, nAmount] : payees) {
        SendCoinsTarget target;
        target.address = AddressOfKey(nKey);
        target.amount = nAmount;
        targets.append(target);
    }
    const WalletModel::SendOutcome outcome = model->sendPayment(targets, 1, nullptr);
    if (outcome.result != WalletModel::Sent) qWarning("the payment failed with %d", int(outcome.result));
    return outcome.txHashText;
}

// Scans the whole table and returns the matching row numbers in ascending order, or an empty list
// for an unknown hash; callers that take element 0 rely on the transaction being there. The
// numbers hold only until rows are inserted or removed, so look them up again after a Deliver.
QList<int> TransactionTableModelTests::rowsOf(const QString& hash) const {
    QList<int> rows;
    for (int row = 0; row < table()->rowCount(); row++)
        if (table()->index(row, 0).data(TransactionTableModel::RoleTxHash).toString() == hash) rows.append(row);
    return rows;
}

// Bypasses sendPayment: the transaction is put into the pool and then into the wallet by hand,
// each step under its own pair of locks, which are released before Deliver lets the model react.
QString TransactionTableModelTests::receiveFromOutside() {
    CTransaction tx;
    // The input names a made-up previous transaction, so it spends nothing the wallet owns and the
    // line is a pure receipt.
    tx.vin.emplace_back(uint256(0xF00D), 0, CScript() << OP_0);
    tx.vout.emplace_back(150000000, PayToKey(1));
    {
        LOCK2(cs_main, txMemPool.cs);
        if (!txMemPool.insertValidated(tx.GetHash(), tx)) qWarning("the pool refused the receipt");
    }
    CWalletTx wtx(chain->pwallet.get(), tx);
    wtx.nReceivedTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
    {
        LOCK2(cs_main, chain->pwallet->cs_wallet);
        if (!chain->pwallet->AddToWallet(wtx)) qWarning("the wallet refused the receipt");
    }
    Deliver();
    return QString::fromStdString(tx.GetHash().ToHex());
}

void TransactionTableModelTests::loadFollowsHashOrder() {
    // The funding coinbase pays the wallet twice: two mined lines.
    QCOMPARE(table()->rowCount(), 2);
    const QString hashA = send({{3, 5 * COIN_UNITS}, {4, 6 * COIN_UNITS}, {5, 7 * COIN_UNITS}});
    const QString hashB = send({{3, 1 * COIN_UNITS}});
    chain->MinePool();
    Deliver();
    // Two funding lines, three lines for the first payment and one for the second make six;
    // nothing else, such as the newly mined block, adds a row.
    QCOMPARE(table()->rowCount(), 6);

    // A new model loads the same rows in the same order: by hash as a 256-bit number, one transaction's lines
    // together in the order they were made.
    WalletModel loaded(chain->pwallet.get(), options.get());
    // Read without a Deliver in between, so these rows come from the load at construction, while
    // those of table() arrived through notifications. The two paths have to agree.
    TransactionTableModel* fresh = loaded.transactionTableModel();
    QCOMPARE(fresh->rowCount(), table()->rowCount());
    uint256 previous;
    for (int row = 0; row < fresh->rowCount(); row++) {
        const QString hash = fresh->index(row, 0).data(TransactionTableModel::RoleTxHash).toString();
        QCOMPARE(hash, table()->index(row, 0).data(TransactionTableModel::RoleTxHash).toString());
        QCOMPARE(fresh->index(row, 0).data(Qt::EditRole), table()->index(row, 0).data(Qt::EditRole));
        const uint256 current(hash.toStdString());
        // Tests for "not smaller" instead of "greater", because the lines of one transaction share
        // a hash and stand next to each other.
        QVERIFY(!(current < previous));
        previous = current;
    }
    const QList<int> rowsA = rowsOf(hashA);
    QCOMPARE(rowsA.size(), 3);
    // rowsOf returns ascending numbers, so three rows whose last and first differ by 2 are
    // adjacent, with no other transaction's line between them.
    QCOMPARE(rowsA.last() - rowsA.first(), 2);
    QStringList addresses;
    for (int row : rowsA) {
        addresses << table()->index(row, 0).data(TransactionTableModel::RoleAddressText).toString();
        // The sort key ends in the line's position within its transaction.
        QVERIFY(table()
                    ->index(row, 0)
                    .data(Qt::EditRole)
                    .toString()
                    .endsWith(QStringLiteral("-%1").arg(row - rowsA.first(), 3, 10, QLatin1Char('0'))));
    }
    QCOMPARE(addresses, (QStringList{AddressOfKey(3), AddressOfKey(4), AddressOfKey(5)}));
    QCOMPARE(rowsOf(hashB).size(), 1);
}

// Counts are cumulative over the whole test: the spies for insertions and removals are not
// cleared, so each expected size includes the steps before it.
void TransactionTableModelTests::rowsFollowWalletNotifications() {
    // Stays attached to the table throughout and checks each announced insertion, removal and
    // change against what the model then reports; a mismatch fails the test.
    QAbstractItemModelTester tester(table(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(table(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(table(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(table(), &QAbstractItemModel::dataChanged);

    // Three lines of one payment arrive in one insertion of three adjacent rows.
    const QString hashThree = send({{3, 5 * COIN_UNITS}, {4, 6 * COIN_UNITS}, {5, 7 * COIN_UNITS}});
    QCOMPARE(inserted.size(), 0); // the signal is queued to the interface thread
    Deliver();
    QCOMPARE(inserted.size(), 1);
    // The arguments of rowsInserted and rowsRemoved are the parent, the first row and the last
    // row, both inclusive. A difference of 2 therefore means three rows.
    QCOMPARE(inserted[0][2].toInt() - inserted[0][1].toInt(), 2);
    QCOMPARE(rowsOf(hashThree),
             (QList<int>{inserted[0][1].toInt(), inserted[0][1].toInt() + 1, inserted[0][1].toInt() + 2}));
    const QString hashOne = send({{6, 2 * COIN_UNITS}});
    Deliver();
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(table()->rowCount(), 6);

    // A block confirms both: the wallet says they changed, which moves no row; the poll's new height makes the
    // views read the statuses again.
    const int nStatusBefore = table()->index(rowsOf(hashOne)[0], 0).data(TransactionTableModel::RoleState).toInt();
    QCOMPARE(nStatusBefore, int(TxListStatus::StateUnconfirmed));
    chain->MinePool();
    Deliver();
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(removed.size(), 0);
    // Forgets the changes announced so far, so that the next count covers the poll alone.
    changed.clear();
    model->pollBalanceChanged();
    // The poll announces two ranges, one for the status column and one for the address column. The
    // first is checked to reach down to the last row, since a new height can alter the status of
    // every line.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[0][0].value<QModelIndex>().column(), int(TransactionTableModel::StatusColumn));
    QCOMPARE(changed[0][1].value<QModelIndex>().row(), table()->rowCount() - 1);
    QCOMPARE(changed[1][0].value<QModelIndex>().column(), int(TransactionTableModel::AddressColumn));
    QCOMPARE(table()->index(rowsOf(hashOne)[0], 0).data(TransactionTableModel::RoleState).toInt(),
             int(TxListStatus::StateConfirming));

    // The funding coinbase leaves the main chain (the wallet moves it to a block no chain has): its lines go;
    // back in its block, they return.
    const CTransaction funding = chain->FundingCoinbase();
    const QString hashFunding = QString::fromStdString(funding.GetHash().ToHex());
    QCOMPARE(rowsOf(hashFunding).size(), 2);
    uint256 hashFundingBlock;
    {
        LOCK2(cs_main, chain->pwallet->cs_wallet);
        // Works on a copy and hands it back through AddToWallet, which compares it with the stored
        // entry and announces the change. Editing the map entry in place would tell the table
        // nothing.
        CWalletTx moved = chain->pwallet->mapWallet.at(funding.GetHash());
        // Remembered before it is overwritten, because the second half of this step needs the real
        // block to bring the coinbase back.
        hashFundingBlock = moved.hashBlock;
        moved.hashBlock = uint256(0xDEAD);
        QVERIFY(chain->pwallet->AddToWallet(moved));
    }
    Deliver();
    QCOMPARE(removed.size(), 1);
    // Both lines of the coinbase go in a single removal: last minus first is 1.
    QCOMPARE(removed[0][2].toInt() - removed[0][1].toInt(), 1);
    QVERIFY(rowsOf(hashFunding).isEmpty());
    {
        LOCK2(cs_main, chain->pwallet->cs_wallet);
        CWalletTx back = chain->pwallet->mapWallet.at(funding.GetHash());
        back.hashBlock = hashFundingBlock;
        QVERIFY(chain->pwallet->AddToWallet(back));
    }
    Deliver();
    // The third insertion, after those of the two payments; both coinbase lines come back together
    // in it.
    QCOMPARE(inserted.size(), 3);
    QCOMPARE(rowsOf(hashFunding).size(), 2);

    // A new transaction already in the table, a deletion of one that is not, an update of one that stays: no
    // row moves.
    const int nRows = table()->rowCount();
    // These calls go straight to the table and take effect at once, so no Deliver is needed before
    // the counts are compared.
    table()->updateTransaction(hashOne, CT_NEW);
    table()->updateTransaction(QString(64, QLatin1Char('a')), CT_DELETED);
    // This hash is in neither the table nor the wallet, so even an announcement of a new
    // transaction gives the table nothing to build lines from.
    table()->updateTransaction(QString(64, QLatin1Char('a')), CT_NEW);
    table()->updateTransaction(hashOne, CT_UPDATED);
    QCOMPARE(inserted.size(), 3);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(table()->rowCount(), nRows);
    // A deletion the wallet announces removes all of a transaction's lines at once.
    table()->updateTransaction(hashThree, CT_DELETED);
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed[1][2].toInt() - removed[1][1].toInt(), 2);
    QCOMPARE(table()->rowCount(), nRows - 3);
}

void TransactionTableModelTests::statusServedWhileCoreBusy() {
    const QString hash = send({{3, 5 * COIN_UNITS}});
    chain->MinePool();
    Deliver();
    auto statusOf = [&] {
        return table()->index(rowsOf(hash)[0], TransactionTableModel::StatusColumn).data(Qt::ToolTipRole).toString();
    };
    // This read comes before the next block on purpose: it leaves the status for one confirmation
    // in the cache, which the reads under a held lock then have to return.
    QVERIFY(statusOf().contains(QStringLiteral("Confirming (1 of 5 recommended confirmations)")));
    chain->MineEmpty();
    CRecursiveMutex* locks[] = {&cs_main, &chain->pwallet->cs_wallet};
    // Each lock is held by itself, since either one being busy must be enough to fall back on the
    // cache. No read happens with both free between the two rounds, so the second round still
    // expects one confirmation although the chain is already at two.
    for (CRecursiveMutex* cs : locks) {
        LockHolder holder(*cs);
        QVERIFY(statusOf().contains(QStringLiteral("Confirming (1 of 5 recommended confirmations)")));
        holder.Release();
        QVERIFY2(!holder.TimedOut(), "reading a row waited for a lock");
    }
    // With both locks free again the status is computed anew and catches up with the block mined
    // before the loop.
    QVERIFY(statusOf().contains(QStringLiteral("Confirming (2 of 5 recommended confirmations)")));
}

void TransactionTableModelTests::sideStakeAmountServedWhileWalletBusy() {
    // Someone else's stake that pays this wallet a side stake: its line shows what reached the wallet, 2 coins
    // of the 12 staked.
    CTransaction tx;
    tx.vin.emplace_back(uint256(0xBEEF), 0, CScript() << OP_0);
    // An empty first output is part of what makes a transaction a coinstake; the check below
    // confirms that the shape is right before the test depends on it.
    tx.vout.emplace_back();
    tx.vout.emplace_back(10 * COIN_UNITS, PayToKey(7));
    tx.vout.emplace_back(2 * COIN_UNITS, PayToKey(1));
    QVERIFY(tx.IsCoinstakeTx());
    CWalletTx wtx(chain->pwallet.get(), tx);
    wtx.nReceivedTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
    {
        LOCK2(cs_main, chain->pwallet->cs_wallet);
        QVERIFY(chain->pwallet->AddToWallet(wtx));
    }
    Deliver();
    const QList<int> rows = rowsOf(QString::fromStdString(tx.GetHash().ToHex()));
    // The 10 coins for key 7 are not the wallet's and give no line, so only the side stake of 2
    // coins shows.
    QCOMPARE(rows.size(), 1);
    const QModelIndex amount = table()->index(rows[0], TransactionTableModel::AmountColumn);
    QCOMPARE(amount.data(TransactionTableModel::RoleKind).toInt(), int(TxListRecord::KindMinted));
    QCOMPARE(amount.data(TransactionTableModel::RoleAmountValue).toLongLong(), qint64(2 * COIN_UNITS));

    // A rescan holds the wallet's lock for long: the line is painted meanwhile, without waiting for it.
    LockHolder holder(chain->pwallet->cs_wallet);
    // The amount column may put brackets around an amount that does not count yet, so only the
    // number inside is looked for. The role on the next line gives the plain text and can be
    // compared whole.
    QVERIFY(amount.data(Qt::DisplayRole).toString().contains(QStringLiteral("2.00")));
    QCOMPARE(amount.data(TransactionTableModel::RoleAmountText).toString(), QStringLiteral("2.00"));
    QCOMPARE(amount.data(TransactionTableModel::RoleAmountValue).toLongLong(), qint64(2 * COIN_UNITS));
    holder.Release();
    QVERIFY2(!holder.TimedOut(), "painting a minted line waited for the wallet's lock");
}

// Each row gives the status fields and the text and decoration they must produce. The meaning of
// openFor depends on the state: a time for "open until a date", a number of blocks for "open for
// one block".
void TransactionTableModelTests::statusTexts_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("depth");
    QTest::addColumn<int>("maturesIn");
    QTest::addColumn<qint64>("openFor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoration");

    const QString open = QStringLiteral("64,64,255");
    const qint64 until = 1700000000;
    QTest::newRow("confirmed") << int(TxListStatus::StateConfirmed) << qint64(7) << 0 << qint64(0)
                               << "Confirmed (7 confirmations)"
                               << ":/icons/transaction_confirmed";
    QTest::newRow("open until a date") << int(TxListStatus::StateOpenUntilDate) << qint64(0) << 0 << until
                                       << "Open until " + GUIUtil::formatTimestamp(quint32(until)) << open;
    QTest::newRow("open for one block") << int(TxListStatus::StateOpenForBlocks) << qint64(0) << 0 << qint64(1)
                                        << "Open for 1 more block(s)" << open;
    QTest::newRow("offline") << int(TxListStatus::StateOffline) << qint64(0) << 0 << qint64(0) << "Offline"
                             << "192,192,192";
    QTest::newRow("unconfirmed") << int(TxListStatus::StateUnconfirmed) << qint64(0) << 0 << qint64(0) << "Unconfirmed"
                                 << ":/icons/transaction_0";
    for (int depth = 1; depth <= 4; depth++)
        QTest::addRow("confirming at depth %d", depth)
            << int(TxListStatus::StateConfirming) << qint64(depth) << 0 << qint64(0)
            << QStringLiteral("Confirming (%1 of 5 recommended confirmations)").arg(depth)
            << QStringLiteral(":/icons/transaction_%1").arg(depth);
    // Depths 1 to 4 each have an icon of their own; a confirming line at any other depth, here 9,
    // is expected to show icon 5.
    QTest::newRow("confirming at another depth") << int(TxListStatus::StateConfirming) << qint64(9) << 0 << qint64(0)
                                                 << "Confirming (9 of 5 recommended confirmations)"
                                                 << ":/icons/transaction_5";
    QTest::newRow("conflicted") << int(TxListStatus::StateConflicted) << qint64(-1) << 0 << qint64(0) << "Conflicted"
                                << ":/icons/transaction_conflicted";
    // The "available after" figure is depth plus maturesIn, 20 in all three immature rows. Their
    // icons fit depth * 4 / 20 + 1 in whole numbers: 10 gives 2 + 1 = 3, 1 gives 0 + 1 = 1, and 19
    // gives 3 + 1 = 4.
    QTest::newRow("immature half way") << int(TxListStatus::StateImmature) << qint64(10) << 10 << qint64(0)
                                       << "Immature (10 confirmations, will be available after 20)"
                                       << ":/icons/transaction_3";
    QTest::newRow("immature at the start") << int(TxListStatus::StateImmature) << qint64(1) << 19 << qint64(0)
                                           << "Immature (1 confirmations, will be available after 20)"
                                           << ":/icons/transaction_1";
    QTest::newRow("immature, one block left") << int(TxListStatus::StateImmature) << qint64(19) << 1 << qint64(0)
                                              << "Immature (19 confirmations, will be available after 20)"
                                              << ":/icons/transaction_4";
    QTest::newRow("matures warning") << int(TxListStatus::StateMaturesWarning) << qint64(2) << 18 << qint64(0)
                                     << "This block was not received by any other nodes and will probably not be "
                                        "accepted!"
                                     << ":/icons/transaction_0";
    QTest::newRow("not accepted") << int(TxListStatus::StateNotAccepted) << qint64(0) << 0 << qint64(0)
                                  << "Generated but not accepted"
                                  << ":/icons/transaction_0";
    // Pins the fallback for an unknown state: an empty text and plain black instead of an icon.
    QTest::newRow("a state outside the list") << 42 << qint64(0) << 0 << qint64(0) << ""
                                              << "0,0,0";
}

void TransactionTableModelTests::statusTexts() {
    QFETCH(int, state);
    QFETCH(qint64, depth);
    QFETCH(int, maturesIn);
    QFETCH(qint64, openFor);
    QFETCH(QString, text);
    QFETCH(QString, decoration);
    // The record is never added to the table; the formatting functions take it directly, so states
    // that are hard to reach with a real chain can be tested too. Only the status fields vary
    // between data rows.
    TxListRecord rec(uint256(1), 0, TxListRecord::KindMined, "", "", 0, 0);
    rec.status.state = TxListStatus::State(state);
    rec.status.depth = depth;
    rec.status.maturesIn = maturesIn;
    rec.status.openFor = openFor;
    QCOMPARE(table()->statusText(rec), text);
    QVERIFY(SameDecoration(table()->statusDecoration(rec), decoration));
}

void TransactionTableModelTests::typeTexts() {
    struct Case {
        TxListRecord::Kind kind;
        const char* text;
        const char* icon;
    };
    const Case cases[] = {
        {TxListRecord::KindOther, "", ":/icons/tx_inout"},
        {TxListRecord::KindMined, "Mined", ":/icons/tx_mined"},
        {TxListRecord::KindMinted, "Minted", ":/icons/tx_mined"},
        {TxListRecord::KindSentToAddress, "Sent to", ":/icons/tx_output"},
        {TxListRecord::KindSentToScript, "Sent to", ":/icons/tx_output"},
        {TxListRecord::KindReceivedWithAddress, "Received with", ":/icons/tx_input"},
        {TxListRecord::KindReceivedFromScript, "Received from", ":/icons/tx_input"},
        {TxListRecord::KindSentToSelf, "Payment to yourself", ":/icons/tx_inout"},
    };
    for (const Case& c : cases) {
        const TxListRecord rec(uint256(1), 0, c.kind, "", "", 0, 0);
        QCOMPARE(table()->typeText(rec), QString::fromLatin1(c.text));
        // All kinds run in one loop without data row names, so the icon path serves as the failure
        // message that tells which kind went wrong.
        QVERIFY2(SameIcon(table()->typeIcon(rec), QString::fromLatin1(c.icon)), c.icon);
    }
}

void TransactionTableModelTests::receiptAmountsAddressesAndColours() {
    const QString hash = receiveFromOutside();
    QCOMPARE(rowsOf(hash).size(), 1);
    const int row = rowsOf(hash)[0];
    // Asks the model afresh on every call, so the same cell can be read before and after a label
    // or unit change. The row number can stay fixed because no row is added or removed in the rest
    // of this test.
    auto cell = [&](int column, int role) { return table()->index(row, column).data(role); };
    const QString address = AddressOfKey(1);

    QCOMPARE(cell(0, TransactionTableModel::RoleState).toInt(), int(TxListStatus::StateUnconfirmed));
    QCOMPARE(cell(0, TransactionTableModel::RoleKind).toInt(), int(TxListRecord::KindReceivedWithAddress));
    QCOMPARE(cell(TransactionTableModel::TypeColumn, Qt::DisplayRole).toString(), QStringLiteral("Received with"));
    // An unconfirmed receipt: bracketed in the column, plain in the role, grey everywhere.
    QCOMPARE(cell(TransactionTableModel::AmountColumn, Qt::DisplayRole).toString(), QStringLiteral("[1.50]"));
    QCOMPARE(cell(0, TransactionTableModel::RoleAmountText).toString(), QStringLiteral("1.50"));
    QCOMPARE(cell(0, TransactionTableModel::RoleAmountValue).toLongLong(), qint64(150000000));
    QCOMPARE(cell(TransactionTableModel::AmountColumn, Qt::EditRole).toLongLong(), qint64(150000000));
    QCOMPARE(cell(0, TransactionTableModel::RoleCountsForBalance).toBool(), false);
    for (int column = 0; column < 6; column++)
        QCOMPARE(cell(column, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    QCOMPARE(cell(TransactionTableModel::AmountColumn, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(cell(TransactionTableModel::NoteColumn, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    QVERIFY(
        SameIcon(cell(TransactionTableModel::AddressColumn, Qt::DecorationRole), QStringLiteral(":/icons/tx_input")));
    QVERIFY(SameIcon(cell(TransactionTableModel::StatusColumn, Qt::DecorationRole),
                     QStringLiteral(":/icons/transaction_0")));
    // Compared to the exact second, so this relies on the adjusted time not moving on between the
    // receipt and this line.
    QCOMPARE(cell(0, TransactionTableModel::RoleWhen).toDateTime().toSecsSinceEpoch(),
             qint64(GetNetworkAdjustedTime()));
    // Only the front of the sort key is pinned for an unconfirmed line; 2147483647 is the largest
    // signed 32-bit number. The end of the key, the line's position, is checked in
    // loadFollowsHashOrder.
    QVERIFY(cell(0, Qt::EditRole).toString().startsWith(QStringLiteral("2147483647-0-")));

    // Without a label: the address in brackets; with one, the label in the list and both in tool tips. A label
    // that looks like markup is shown as it is.
    QCOMPARE(cell(TransactionTableModel::AddressColumn, Qt::DisplayRole).toString(), "(" + address + ")");
    QCOMPARE(cell(0, TransactionTableModel::RoleLabelText).toString(), QString());
    QVERIFY(chain->pwallet->SetAddressLabel(DestOfKey(1), "<b>me</b>"));
    Deliver();
    // The list text of a labelled address ends in a space and leaves the address out; the edit
    // role below gives label and address together.
    QCOMPARE(cell(TransactionTableModel::AddressColumn, Qt::DisplayRole).toString(), QStringLiteral("<b>me</b> "));
    QCOMPARE(cell(TransactionTableModel::AddressColumn, Qt::EditRole).toString(), "<b>me</b> (" + address + ")");
    QCOMPARE(cell(0, TransactionTableModel::RoleLabelText).toString(), QStringLiteral("<b>me</b>"));
    QCOMPARE(cell(0, TransactionTableModel::RoleAddressText).toString(), address);
    // Qt shows a tool tip as rich text when it looks like markup, so the label has to pass through
    // plainTextToolTip to keep its angle brackets visible. The tip joins the status text and the
    // type with the address on two lines.
    QCOMPARE(cell(TransactionTableModel::DateColumn, Qt::ToolTipRole).toString(),
             GUIUtil::plainTextToolTip("Unconfirmed\nReceived with <b>me</b> (" + address + ")"));

    // The display unit changes: the amount column is announced and reads in the new unit.
    QSignalSpy changed(table(), &QAbstractItemModel::dataChanged);
    QVERIFY(options->setData(options->index(OptionsModel::AmountUnit), int(ArdlumeUnits::MilliZorv)));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].value<QModelIndex>().column(), int(TransactionTableModel::AmountColumn));
    // The amount itself is unchanged: 1.5 coins are 1500 thousandths, and the brackets stay
    // because the receipt is still unconfirmed.
    QCOMPARE(cell(TransactionTableModel::AmountColumn, Qt::DisplayRole).toString(), QStringLiteral("[1500.00]"));
}

void TransactionTableModelTests::paymentsAndMixedTransactions() {
    // A confirmed payment to an address without a label: counts, its amount red, its address grey.
    const QString hashPaid = send({{3, 5 * COIN_UNITS}});
    chain->MinePool();
    Deliver();
    const int rowPaid = rowsOf(hashPaid)[0];
    auto cell = [&](int row, int column, int role) { return table()->index(row, column).data(role); };
    QCOMPARE(cell(rowPaid, 0, TransactionTableModel::RoleCountsForBalance).toBool(), true);
    QCOMPARE(cell(rowPaid, TransactionTableModel::AmountColumn, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    // This grey marks an address without a label and differs from the 128 grey that covers all
    // columns of a line not yet counted.
    QCOMPARE(cell(rowPaid, TransactionTableModel::AddressColumn, Qt::ForegroundRole).value<QColor>(),
             QColor(140, 140, 140));
    // An invalid value means the model has no opinion, and the view uses its normal text colour.
    QVERIFY(!cell(rowPaid, TransactionTableModel::TypeColumn, Qt::ForegroundRole).isValid());
    // The 5 coins sent and the fee of 0.0001 are shown as one negative amount, without brackets
    // because the line counts for the balance.
    QCOMPARE(cell(rowPaid, TransactionTableModel::AmountColumn, Qt::DisplayRole).toString(), QStringLiteral("-5.0001"));
    // With a label the address takes no colour.
    QVERIFY(chain->pwallet->SetAddressLabel(DestOfKey(3), "Carol"));
    Deliver();
    QVERIFY(!cell(rowPaid, TransactionTableModel::AddressColumn, Qt::ForegroundRole).isValid());
    QCOMPARE(cell(rowPaid, TransactionTableModel::AddressColumn, Qt::DisplayRole).toString(), QStringLiteral("Carol "));

    // A transaction with someone else's input besides the wallet's: one line, no address, no type.
    const CTransaction funding = chain->FundingCoinbase();
    CTransaction mixed;
    // Spends output 1 of the funding coinbase, which is the wallet's; the second input has a
    // made-up source and so belongs to someone else.
    mixed.vin.emplace_back(funding.GetHash(), 1);
    mixed.vin.emplace_back(uint256(0xBEEF), 0, CScript() << OP_0);
    mixed.vout.emplace_back(1500 * COIN_UNITS, PayToKey(4));
    {
        LOCK2(cs_main, chain->pwallet->cs_wallet);
        QVERIFY(chain->pwallet->AddToWallet(CWalletTx(chain->pwallet.get(), mixed)));
    }
    Deliver();
    const QList<int> rowsMixed = rowsOf(QString::fromStdString(mixed.GetHash().ToHex()));
    QCOMPARE(rowsMixed.size(), 1);
    const int rowMixed = rowsMixed[0];
    QCOMPARE(cell(rowMixed, TransactionTableModel::AddressColumn, Qt::DisplayRole).toString(), QStringLiteral("(n/a)"));
    QCOMPARE(cell(rowMixed, TransactionTableModel::TypeColumn, Qt::DisplayRole).toString(), QString());
    QVERIFY(SameIcon(cell(rowMixed, TransactionTableModel::AddressColumn, Qt::DecorationRole),
                     QStringLiteral(":/icons/tx_inout")));
    // The line shows what the wallet lost, the 1000 coins of its own input, and not the 1500 paid
    // to key 4, part of which came from the other input.
    QCOMPARE(cell(rowMixed, 0, TransactionTableModel::RoleAmountValue).toLongLong(), qint64(-1000 * COIN_UNITS));
    // The mined lines of the funding coinbase show the address they paid.
    QVERIFY(SameIcon(cell(rowsOf(QString::fromStdString(funding.GetHash().ToHex()))[0],
                          TransactionTableModel::AddressColumn, Qt::DecorationRole),
                     QStringLiteral(":/icons/tx_mined")));
}

void TransactionTableModelTests::headers() {
    struct Case {
        const char* title;
        const char* tooltip;
        int alignment;
    };
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const Case cases[] = {
        {"", "Transaction status. Hover over this field to show number of confirmations.", left},
        {"Date", "Date and time that the transaction was received.", left},
        {"Type", "Type of transaction.", left},
        {"Address", "Destination address of transaction.", left},
        {"Note", nullptr, left},
        {"Amount", "Amount removed from or added to balance.", int(Qt::AlignRight | Qt::AlignVCenter)},
    };
    QCOMPARE(table()->columnCount(), 6);
    for (int section = 0; section < 6; section++) {
        const Case& c = cases[section];
        QCOMPARE(table()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString::fromLatin1(c.title));
        QCOMPARE(table()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), c.alignment);
        const QVariant tooltip = table()->headerData(section, Qt::Horizontal, Qt::ToolTipRole);
        // A header without a tool tip must return an invalid value, not an empty string; the null
        // pointer in the Note row stands for that case.
        QCOMPARE(tooltip.isValid(), c.tooltip != nullptr);
        if (c.tooltip != nullptr) QCOMPARE(tooltip.toString(), QString::fromLatin1(c.tooltip));
    }
    // From here on the edges: no row headers, no seventh column, and invalid indexes one past the
    // last column and one past the last row.
    QVERIFY(!table()->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    QVERIFY(!table()->headerData(6, Qt::Horizontal, Qt::DisplayRole).isValid());
    QVERIFY(!table()->index(0, 6).isValid());
    QVERIFY(!table()->index(table()->rowCount(), 0).isValid());
    // The table is flat, so a valid cell has no rows beneath it.
    QCOMPARE(table()->rowCount(table()->index(0, 0)), 0);
}

void TransactionTableModelTests::detailsPage() {
    const QString hash = send({{3, 5 * COIN_UNITS}});
    Deliver();
    const int row = rowsOf(hash)[0];
    const QString html = table()->index(row, 0).data(TransactionTableModel::RoleDetailsHtml).toString();
    QVERIFY(html.startsWith(QStringLiteral("<html>")));
    QVERIFY(html.contains(QStringLiteral("<b>Transaction ID:</b> ") + hash));
    // The page keeps apart what the amount column joins: a debit of 5 coins and a fee of 0.0001
    // add up to the net amount of 5.0001. Single fragments are searched for, which leaves the rest
    // of the page free to change.
    QVERIFY(html.contains(QStringLiteral("<b>Debit:</b> -5.00 ZORV<br>")));
    QVERIFY(html.contains(QStringLiteral("<b>Transaction fee:</b> -0.0001 ZORV<br>")));
    QVERIFY(html.contains(QStringLiteral("<b>Net amount:</b> -5.0001 ZORV<br>")));
    QVERIFY(html.endsWith(QStringLiteral("</font></html>")));
}

void TransactionTableModelTests::fakeServesThePages() {
    FakeTransactionTableModel fake;
    QAbstractItemModelTester tester(&fake, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The last two arguments are what left and what reached the wallet. Here only the first is
    // set, which gives "-5.00"; the mined record below has only the second.
    TxListRecord paid(uint256(7), 1700000000, TxListRecord::KindSentToAddress, Utf8Of(AddressOfKey(3)), "rent",
                      -5 * COIN_UNITS, 0);
    paid.status.state = TxListStatus::StateConfirmed;
    paid.status.depth = 9;
    paid.status.countsForBalance = true;
    TxListRecord mined(uint256(3), 1700000100, TxListRecord::KindMined, Utf8Of(AddressOfKey(1)), "", 0, COIN_UNITS);
    mined.status.state = TxListStatus::StateImmature;
    mined.status.depth = 10;
    mined.status.maturesIn = 10;
    // Added in the wrong order on purpose for the check below: hash 7 goes in first, yet the
    // record with hash 3 must come out as row 0.
    fake.addRecord(paid);
    fake.addRecord(mined);
    QCOMPARE(fake.rowCount(), 2);
    // In hash order, with the status as given.
    QCOMPARE(fake.index(0, 0).data(TransactionTableModel::RoleKind).toInt(), int(TxListRecord::KindMined));
    // Depth 10 with 10 blocks to go is half way to maturity, the same case and icon as in
    // statusTexts_data.
    QVERIFY(SameIcon(fake.index(0, 0).data(Qt::DecorationRole), QStringLiteral(":/icons/transaction_3")));
    QCOMPARE(fake.index(1, TransactionTableModel::AmountColumn).data().toString(), QStringLiteral("-5.00"));
    QCOMPARE(fake.index(1, TransactionTableModel::NoteColumn).data().toString(), QStringLiteral("rent"));
    QCOMPARE(fake.index(1, 0).data(TransactionTableModel::RoleState).toInt(), int(TxListStatus::StateConfirmed));
}

// Supplies the program's main function. The moc file included after it holds the meta-object code
// of the class; it is needed because a class with Q_OBJECT is defined in this source file and not
// in a header, and Qt Test finds the test slots through it.
TOVALINT_GUI_TEST_MAIN(TransactionTableModelTests)
#include "transactiontablemodel_tests.moc"

// The coin control dialog on a fake wallet model: the list and the tree filled from coinsByAddress (change rows,
// a disabled immature stake, group sums), ticks and the shared choice, select all, sorting by header clicks, the
// filters, Space and Escape, the context menu and summary copies, and the summary labels the estimate writes.
#include "harness/clipboardprobe.h"
#include "harness/fakeoptionsmodel.h"
#include "harness/fakewalletmodel.h"
#include "harness/guitest.h"
#include "harness/screenshot.h"

#include "chain/chainparams.h"
#include "qt/coincontroldialog.h"
#include "qt/coincontroltreewidget.h"
#include "qt/guiutil.h"
#include "script/base58.h"
#include "testutil/scriptfixtures.h"
#include "util/time.h"
#include "wallet/coinselection.h"
#include "wallet/wallettx.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <deque>
#include <memory>

namespace {

// Amounts are whole numbers of the smallest unit, so COIN / 2 is exactly half a coin.
constexpr int64_t COIN = 100000000;
// The clock is fixed at this time, so ages, dates and weights in the expected texts do not move
// with the day of the run.
constexpr int64_t NOW = 1700000000;
constexpr int64_t DAY = 86400;

// The id is a hash of the public key's bytes. The compressed and the uncompressed form of one key
// differ, so they give two different addresses.
CDestination DestOf(int nKey, bool fCompressed = true) {
    return CDestination(FixtureKey(nKey, fCompressed).GetPubKey().ComputeKeyID());
}
QString AddressOf(int nKey, bool fCompressed = true) {
    return QString::fromStdString(CBase58Address(DestOf(nKey, fCompressed)).Encode());
}
CScript PayTo(int nKey, bool fCompressed = true) {
    CScript script;
    script.PayToDestination(DestOf(nKey, fCompressed));
    return script;
}

// Wallet transactions that the fake model lists; they stay where they are while the book lives.
class CoinBook {
public:
    // Builds a transaction whose last output is the coin and returns a handle that points into the
    // book. A negative age gives a time in the future.
    CSpendableOutput Add(const CScript& script, int64_t nValue, int nDepth, int64_t nAgeSeconds,
                         bool fCoinStake = false) {
        CTransaction tx;
        tx.nTime = uint32_t(NOW - nAgeSeconds);
        tx.vin.resize(1);
        // The number of transactions so far goes into the input, so two transactions with the same
        // content still get different ids.
        tx.vin[0].prevout = COutPoint(uint256(), uint32_t(txs.size()));
        // A first output that is empty, together with a real input, is the shape of a coin stake.
        // The coin moves to output 1, which is why the index below is worked out from the size.
        if (fCoinStake) {
            tx.vin[0].prevout.hash.AssignHex("01");
            tx.vout.push_back(CTxOut(0, CScript()));
        }
        tx.vout.push_back(CTxOut(nValue, script));
        txs.emplace_back(nullptr, tx);
        txs.back().nReceivedTime = uint32_t(NOW - nAgeSeconds);
        // The handle keeps a pointer, not a copy, so the book has to outlive the coins made from
        // it.
        return CSpendableOutput(&txs.back(), int32_t(tx.vout.size() - 1), nDepth);
    }

private:
    // A deque does not move its elements when it grows at the end. In a vector a later Add could
    // move them and leave earlier coins with dangling pointers.
    std::deque<CWalletTx> txs;
};

// The choice is stored by transaction id and output index, so tests can put a coin into it without
// going through a row.
COutPoint OutPointOf(const CSpendableOutput& coin) { return COutPoint(coin.pWtx->GetHash(), uint32_t(coin.nOut)); }

QString Hex(const CSpendableOutput& coin) { return QString::fromStdString(coin.pWtx->GetHash().ToHex()); }

} // namespace

// The choice and the pending amounts are static members of the dialog class and outlive any one
// dialog, so init and cleanup both empty them. The coins point into the book, and the model refers
// to the coins.
class CoinControlDialogTests : public QObject {
    Q_OBJECT

    FakeOptionsModel* options = nullptr;
    // Made anew in init and deleted in cleanup.
    FakeWalletModel* model = nullptr;
    std::unique_ptr<CoinBook> book;
    // Key 1 received 10 coins (and 0.5 more that came back to key 3 as change), key 2 holds 2 coins and a stake
    // that is still maturing.
    CSpendableOutput ten, change, two, stake;

    CoinControlTreeWidget* Tree(CoinControlDialog& dialog) {
        return dialog.findChild<CoinControlTreeWidget*>("treeWidget");
    }
    QString Label(QDialog& dialog, const char* name) { return dialog.findChild<QLabel*>(name)->text(); }
    // The top-level row of list mode that shows the coin.
    QTreeWidgetItem* RowOf(CoinControlDialog& dialog, const CSpendableOutput& coin) {
        QTreeWidget* tree = Tree(dialog);
        QTreeWidgetItemIterator it(tree);
        for (; *it; ++it) {
            if ((*it)->text(CoinControlDialog::ColumnTxHash) == Hex(coin) &&
                (*it)->text(CoinControlDialog::ColumnVoutIndex) == QString::number(coin.nOut))
                return *it;
        }
        return nullptr;
    }
    void SetTreeMode(CoinControlDialog& dialog) { dialog.findChild<QRadioButton*>("radioTreeMode")->setChecked(true); }
    // Gives the texts in the order shown, top-level rows only, so the sorting tests can compare
    // whole columns.
    QStringList ColumnTexts(CoinControlDialog& dialog, int column) {
        QStringList texts;
        QTreeWidget* tree = Tree(dialog);
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(column);
        return texts;
    }
    // Clicks five pixels inside the section's left edge at half height. The positions come from
    // the laid-out header, so the dialog has to be shown first.
    void ClickHeader(CoinControlDialog& dialog, int column) {
        QHeaderView* header = Tree(dialog)->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }

private slots:
    void init() {
        SetMockTime(NOW);
        options = new FakeOptionsModel();
        model = new FakeWalletModel(options);
        // Address 1 alone gets a label, so the others show what the dialog puts in its place.
        model->mapLabels[AddressOf(1)] = "Savings";
        book = std::make_unique<CoinBook>();
        ten = book->Add(PayTo(1), 10 * COIN, 10, 12 * DAY);
        // Pays to key 3 but is listed under address 1 below: the dialog must notice that the
        // coin's own address differs from its group's and mark it as change.
        change = book->Add(PayTo(3), COIN / 2, 4, 2 * DAY);
        two = book->Add(PayTo(2), 2 * COIN, 3, DAY / 4);
        stake = book->Add(PayTo(2), 7 * COIN, 5, DAY, true);
        model->mapCoins[AddressOf(1)] = {ten, change};
        model->mapCoins[AddressOf(2)] = {two, stake};
        model->vSpendable = {ten, change, two, stake};
        // Marks the coin by transaction and output index; this is what makes its row disabled.
        model->setImmatureStakes.insert({stake.pWtx, stake.nOut});
        model->nBestHeightValue = 1000;
        model->dNetworkStakeWeight = 0;
        // Starts with an empty choice, since the static one could still hold coins from another
        // test.
        CoinControlDialog::selection->UnSelectAll();
        CoinControlDialog::pendingAmounts.clear();
        // 10000 units are 0.0001 coin, the fee that the summary tests expect.
        nUserTxFee = 10000;
    }
    void cleanup() {
        CoinControlDialog::selection->UnSelectAll();
        CoinControlDialog::pendingAmounts.clear();
        // The model was built with the options, so it is deleted first. The book goes after it,
        // because the model's lists point to its transactions.
        delete model;
        delete options;
        book.reset();
        SetMockTime(0);
    }

    void listModeRows() {
        CoinControlDialog dialog;
        // Binding the model fills the tree at once; no separate refresh is needed.
        dialog.bindModel(model);
        QTreeWidget* tree = Tree(dialog);
        // The maturing stake is listed as well, though it cannot be chosen.
        QCOMPARE(tree->topLevelItemCount(), 4);
        QVERIFY(tree->alternatingRowColors());

        QTreeWidgetItem* rowTen = RowOf(dialog, ten);
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnAmount), QString("10.00"));
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnLabel), QString("Savings"));
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnAddress), AddressOf(1));
        // Padded to eight characters because the column sorts as text: unpadded, "10" would come
        // before "3".
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnConfirmations), QString("      10"));
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnAge), QString("12.00"));
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnWeight), QString("110")); // 10 coins x 11 whole days
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnPotentialStake), QString("20").rightJustified(15));
        // A helper column for sorting by amount. As text "10.00" stands before "2.00", but the
        // padded number of units sorts by value.
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnAmountKey), QString("1000000000").rightJustified(15));
        // Formatted in UTC, so the test gives the same text in any time zone.
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnDate),
                 QDateTime::fromSecsSinceEpoch(NOW - 12 * DAY, Qt::UTC).toString("yy-MM-dd hh:mm"));
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnPriority), QString("medium")); // 1e9 x 11 / 226
        // 1000000000 units x 11 days / 226 bytes is 48672566.37, cut to a whole number and padded
        // for sorting.
        QCOMPARE(rowTen->text(CoinControlDialog::ColumnPriorityKey), QString("48672566").rightJustified(20));
        QVERIFY(!rowTen->isDisabled());

        QTreeWidgetItem* rowChange = RowOf(dialog, change);
        QCOMPARE(rowChange->text(CoinControlDialog::ColumnLabel), QString("(change)"));
        // The tooltip names the address whose coin produced the change, while the address column
        // shows where the change itself lies.
        QCOMPARE(rowChange->toolTip(CoinControlDialog::ColumnLabel),
                 GUIUtil::plainTextToolTip(QString("change from Savings (%1)").arg(AddressOf(1))));
        QCOMPARE(rowChange->text(CoinControlDialog::ColumnAddress), AddressOf(3));

        QCOMPARE(RowOf(dialog, two)->text(CoinControlDialog::ColumnLabel), QString("(no label)"));
        QTreeWidgetItem* rowStake = RowOf(dialog, stake);
        QVERIFY(rowStake->isDisabled());
        // Red marks why the row is disabled.
        QCOMPARE(rowStake->background(CoinControlDialog::ColumnConfirmations).color(), QColor(Qt::red));
    }

    void treeModeGroups() {
        CoinControlDialog dialog;
        dialog.bindModel(model);
        // Switching the mode rebuilds the tree, so rows have to be looked up after it.
        SetTreeMode(dialog);
        QTreeWidget* tree = Tree(dialog);
        // Two groups, not three: the change paid to key 3 stays under address 1 and gets no group
        // of its own.
        QCOMPARE(tree->topLevelItemCount(), 2);
        QVERIFY(!tree->alternatingRowColors());
        QTreeWidgetItem* group = tree->findItems(AddressOf(1), Qt::MatchExactly, CoinControlDialog::ColumnAddress)[0];
        QCOMPARE(group->childCount(), 2);
        QCOMPARE(group->text(CoinControlDialog::ColumnCheckbox), QString("(2)"));
        // The visible amount is left empty; the sum goes into the sort column below, 1000000000 +
        // 50000000 = 1050000000.
        QCOMPARE(group->text(CoinControlDialog::ColumnAmount), QString());
        QCOMPARE(group->text(CoinControlDialog::ColumnLabel), QString("Savings"));
        QCOMPARE(group->text(CoinControlDialog::ColumnAmountKey), QString("1050000000").rightJustified(15));
        // Padded to 20 here and to 15 in the coin rows, so a comparison has to use the width of
        // the row's kind.
        QCOMPARE(group->text(CoinControlDialog::ColumnPotentialStake), QString("40").rightJustified(20));
        QCOMPARE(group->text(CoinControlDialog::ColumnPotentialStakeKey), QString("40").rightJustified(20));
        // 110 of the ten coins; the half coin has no whole coin of weight
        QCOMPARE(group->text(CoinControlDialog::ColumnWeight), QString("110").rightJustified(8));
        QCOMPARE(group->background(CoinControlDialog::ColumnDate).color(), QColor(248, 247, 246));
        // With this flag Qt works out the group's tick from its children: ticked, unticked or
        // partly ticked.
        QVERIFY(group->flags() & Qt::ItemIsAutoTristate);

        QTreeWidgetItem* childTen = RowOf(dialog, ten);
        QCOMPARE(childTen->parent(), group);
        // Label and address are blank where they would repeat the group's.
        QCOMPARE(childTen->text(CoinControlDialog::ColumnLabel), QString());
        QCOMPARE(childTen->text(CoinControlDialog::ColumnAddress), QString());
        QTreeWidgetItem* childChange = RowOf(dialog, change);
        // The change differs from its group, so this child keeps its own label and address.
        QCOMPARE(childChange->text(CoinControlDialog::ColumnLabel), QString("(change)"));
        QCOMPARE(childChange->text(CoinControlDialog::ColumnAddress), AddressOf(3));

        QTreeWidgetItem* other = tree->findItems(AddressOf(2), Qt::MatchExactly, CoinControlDialog::ColumnAddress)[0];
        QCOMPARE(other->text(CoinControlDialog::ColumnLabel), QString("(no label)"));
        QVERIFY(RowOf(dialog, stake)->isDisabled());
    }

    void ticksFollowTheChoice() {
        CoinControlDialog dialog;
        dialog.bindModel(model);
        // Setting the state in code sends the same change signal as a user's tick, so the dialog
        // updates the choice and the summary.
        RowOf(dialog, ten)->setCheckState(0, Qt::Checked);
        QVERIFY(CoinControlDialog::selection->IsSelected(ten.pWtx->GetHash(), uint32_t(ten.nOut)));
        QCOMPARE(Label(dialog, "labelCoinControlQuantity"), QString("1"));
        QCOMPARE(Label(dialog, "labelCoinControlAmount"), QString("10.00 ZORV"));

        // A maturing stake cannot stay ticked and never enters the choice.
        RowOf(dialog, stake)->setCheckState(0, Qt::Checked);
        QCOMPARE(RowOf(dialog, stake)->checkState(0), Qt::Unchecked);
        QVERIFY(!CoinControlDialog::selection->IsSelected(stake.pWtx->GetHash(), uint32_t(stake.nOut)));

        RowOf(dialog, ten)->setCheckState(0, Qt::Unchecked);
        QVERIFY(!CoinControlDialog::selection->HasSelected());
        QCOMPARE(Label(dialog, "labelCoinControlQuantity"), QString("0"));
    }

    void ticksSurviveRefillsAndModes() {
        // Chosen before any dialog exists, as if by an earlier one.
        CoinControlDialog::selection->Select(OutPointOf(change));
        CoinControlDialog::selection->Select(OutPointOf(stake)); // chosen while it was listed as mature, say
        {
            CoinControlDialog dialog;
            dialog.bindModel(model);
            QCOMPARE(RowOf(dialog, change)->checkState(0), Qt::Checked);
            QCOMPARE(RowOf(dialog, stake)->checkState(0), Qt::Unchecked);
            // Filling the tree also removes the stake from the choice. Otherwise a coin that
            // cannot be spent would stay chosen without a visible tick.
            QVERIFY(!CoinControlDialog::selection->IsSelected(stake.pWtx->GetHash(), uint32_t(stake.nOut)));
            SetTreeMode(dialog);
            QCOMPARE(RowOf(dialog, change)->checkState(0), Qt::Checked);
            QTreeWidgetItem* group = RowOf(dialog, change)->parent();
            // One of the two coins in the group is chosen, hence partly ticked.
            QCOMPARE(group->checkState(0), Qt::PartiallyChecked);
            // A group with a chosen coin opens by itself so that the tick can be seen; the other
            // group stays closed.
            QVERIFY(group->isExpanded());
            QVERIFY(!RowOf(dialog, two)->parent()->isExpanded());
            dialog.findChild<QRadioButton*>("radioListMode")->setChecked(true);
            QCOMPARE(RowOf(dialog, change)->checkState(0), Qt::Checked);
        }
        // The first dialog is gone by now. The tick comes from the static choice, not from any
        // row.
        CoinControlDialog again;
        again.bindModel(model);
        QCOMPARE(RowOf(again, change)->checkState(0), Qt::Checked);
        QCOMPARE(Label(again, "labelCoinControlQuantity"), QString("1"));
    }

    void selectAllForgetsWhatIsNotListed() {
        // An outpoint that matches no listed coin, such as one spent in the meantime.
        COutPoint stale(uint256(), 7);
        stale.hash.AssignHex("abcdef");
        CoinControlDialog::selection->Select(stale);
        CoinControlDialog dialog;
        dialog.bindModel(model);
        QPushButton* selectAll = dialog.findChild<QPushButton*>("pushButtonSelectAll");
        // Nothing listed is ticked: everything is ticked but the stake, and the stale outpoint is gone.
        selectAll->click();
        QCOMPARE(int(CoinControlDialog::selection->setSelected.size()), 3);
        QVERIFY(!CoinControlDialog::selection->setSelected.count(stale));
        QVERIFY(!CoinControlDialog::selection->IsSelected(stake.pWtx->GetHash(), uint32_t(stake.nOut)));
        QCOMPARE(Label(dialog, "labelCoinControlQuantity"), QString("3"));
        // All that can be ticked is ticked now, so the same button unticks.
        selectAll->click();
        QVERIFY(!CoinControlDialog::selection->HasSelected());
        QCOMPARE(Label(dialog, "labelCoinControlQuantity"), QString("0"));

        SetTreeMode(dialog);
        selectAll->click();
        QCOMPARE(int(CoinControlDialog::selection->setSelected.size()), 3);
        // The stake stays unticked beside its ticked neighbour, so its group can be no more than
        // partly ticked.
        QCOMPARE(RowOf(dialog, stake)->parent()->checkState(0), Qt::PartiallyChecked);
    }

    void headerClicksSort() {
        CoinControlDialog dialog;
        dialog.bindModel(model);
        dialog.show();
        // The header has to be laid out before clicks can be aimed at its sections.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QHeaderView* header = Tree(dialog)->header();
        // Opens sorted by confirmations, descending.
        QCOMPARE(ColumnTexts(dialog, CoinControlDialog::ColumnConfirmations),
                 QStringList({"      10", "       5", "       4", "       3"}));
        ClickHeader(dialog, CoinControlDialog::ColumnAmount);
        // The order is by value: sorted as text, "7.00" would come before "10.00". The sort
        // therefore uses the helper column.
        QCOMPARE(ColumnTexts(dialog, CoinControlDialog::ColumnAmount), QStringList({"10.00", "7.00", "2.00", "0.50"}));
        // The arrow stands on the clicked column although the rows are sorted by a hidden one.
        QCOMPARE(header->sortIndicatorSection(), int(CoinControlDialog::ColumnAmount));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // A second click on the same column turns the order round, and a click on a new one starts
        // from that column's own default.
        ClickHeader(dialog, CoinControlDialog::ColumnAmount);
        QCOMPARE(ColumnTexts(dialog, CoinControlDialog::ColumnAmount), QStringList({"0.50", "2.00", "7.00", "10.00"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

        ClickHeader(dialog, CoinControlDialog::ColumnAge);
        QCOMPARE(ColumnTexts(dialog, CoinControlDialog::ColumnAge), QStringList({"12.00", "2.00", "1.00", "0.25"}));
        QCOMPARE(header->sortIndicatorSection(), int(CoinControlDialog::ColumnAge));
        // The tick column sorts nothing and leaves the indicator where it was.
        ClickHeader(dialog, CoinControlDialog::ColumnCheckbox);
        QCOMPARE(header->sortIndicatorSection(), int(CoinControlDialog::ColumnAge));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(ColumnTexts(dialog, CoinControlDialog::ColumnAge), QStringList({"12.00", "2.00", "1.00", "0.25"}));

        ClickHeader(dialog, CoinControlDialog::ColumnPriority);
        QCOMPARE(header->sortIndicatorSection(), int(CoinControlDialog::ColumnPriority));
        // The coin of ten has the highest priority, and this column starts descending, so it comes
        // first.
        QCOMPARE(ColumnTexts(dialog, CoinControlDialog::ColumnAmount).first(), QString("10.00"));
        // Labels start ascending.
        ClickHeader(dialog, CoinControlDialog::ColumnLabel);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // "(change)" sorts before "(no label)" and "Savings", so ascending order puts it first.
        QCOMPARE(ColumnTexts(dialog, CoinControlDialog::ColumnLabel).first(), QString("(change)"));
    }

    void filters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("ticked"); // amounts of the ticked rows, besides the one ticked before
        // The stake holds 7 coins and meets the condition too, but it is missing here because a
        // filter cannot tick a disabled row.
        QTest::newRow("more than one coin") << "> Amount"
                                            << "1" << QStringList({"10.00", "2.00", "0.50"});
        QTest::newRow("less than one coin") << "< Amount"
                                            << "1" << QStringList({"0.50"});
        // The coin of two is a quarter of a day old. The half coin is two days old and appears
        // because it was ticked before.
        QTest::newRow("younger than half a day") << "< Age"
                                                 << "0.5" << QStringList({"2.00", "0.50"});
        // The stake is exactly one day old. The twelve-day coin passes, and the half coin was
        // ticked already.
        QTest::newRow("older than a day") << "> Age"
                                          << "1" << QStringList({"10.00", "0.50"});
        // Weight counts fractional coins here: the half coin of 2 days has 0.5 x 1 day
        QTest::newRow("weight above 1") << "> Weight"
                                        << "1" << QStringList({"10.00", "0.50"});
        // The coin of two is younger than a day and has no weight yet; the half coin has 0.5.
        QTest::newRow("weight below 1") << "< Weight"
                                        << "1" << QStringList({"2.00", "0.50"});
        // Zero counts as no value at all, although each coin's amount is above it.
        QTest::newRow("zero selects nothing") << "> Amount"
                                              << "0" << QStringList({"0.50"});
        QTest::newRow("no number selects nothing") << "> Amount"
                                                   << "abc" << QStringList({"0.50"});
    }
    void filters() {
        QFETCH(QString, filter);
        QFETCH(QString, value);
        QFETCH(QStringList, ticked);
        // Chosen in each row, so a filter that cleared earlier ticks would fail even where it
        // finds nothing.
        CoinControlDialog::selection->Select(OutPointOf(change)); // earlier ticks stay
        CoinControlDialog dialog;
        dialog.bindModel(model);
        dialog.findChild<QComboBox*>("QComboBoxFilterCoins")->setCurrentText(filter);
        dialog.findChild<QLineEdit*>("lineEditCustomCC")->setText(value);
        dialog.findChild<QPushButton*>("pushButtonCustomCC")->click();
        QStringList amounts;
        // Visits ticked rows only.
        QTreeWidgetItemIterator it(Tree(dialog), QTreeWidgetItemIterator::Checked);
        for (; *it; ++it)
            amounts << (*it)->text(CoinControlDialog::ColumnAmount);
        // The rows come in the dialog's sort order, so both lists are sorted before they are
        // compared.
        amounts.sort();
        ticked.sort();
        QCOMPARE(amounts, ticked);
        // The shared choice has to hold as many coins as there are ticks.
        QCOMPARE(int(CoinControlDialog::selection->setSelected.size()), ticked.size());
    }

    void spaceAndEscape() {
        CoinControlDialog dialog;
        dialog.bindModel(model);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CoinControlTreeWidget* tree = Tree(dialog);
        tree->setFocus();
        // Space acts on the current row, so it has to be set as well as the focus.
        tree->setCurrentItem(RowOf(dialog, two));
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(RowOf(dialog, two)->checkState(0), Qt::Checked);
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(RowOf(dialog, two)->checkState(0), Qt::Unchecked);

        SetTreeMode(dialog);
        RowOf(dialog, ten)->setCheckState(0, Qt::Checked);
        QTreeWidgetItem* group = RowOf(dialog, ten)->parent();
        QCOMPARE(group->checkState(0), Qt::PartiallyChecked);
        tree->setCurrentItem(group);
        // Space on a partly ticked group ticks the rest instead of clearing it, so both coins are
        // chosen.
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(RowOf(dialog, change)->checkState(0), Qt::Checked);
        QCOMPARE(int(CoinControlDialog::selection->setSelected.size()), 2);

        QTest::keyClick(tree, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        // Escape gives Accepted, not Rejected: ticks take effect at once, so closing has nothing
        // to undo.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void okCloses() {
        CoinControlDialog dialog;
        dialog.bindModel(model);
        dialog.show();
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void contextMenuCopies_data() {
        QTest::addColumn<bool>("fTree");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("copied");
        QTest::newRow("amount") << false << "Copy amount"
                                << "10.00";
        QTest::newRow("label") << false << "Copy label"
                               << "Savings";
        QTest::newRow("address") << false << "Copy address" << AddressOf(1);
        // Stands for the real id, which is not known yet: Qt Test fills this table before init
        // creates the coins. The test replaces the text.
        QTest::newRow("transaction id") << false << "Copy transaction ID"
                                        << "the id of the ten coins";
        // The child row has a blank label in tree mode, so the copy has to fall back on its
        // group's; the next row checks the same for the address.
        QTest::newRow("label of the group") << true << "Copy label"
                                            << "Savings";
        QTest::newRow("address of the group") << true << "Copy address" << AddressOf(1);
    }
    void contextMenuCopies() {
        QFETCH(bool, fTree);
        QFETCH(QString, action);
        QFETCH(QString, copied);
        if (copied == "the id of the ten coins") copied = Hex(ten);
        CoinControlDialog dialog;
        dialog.bindModel(model);
        if (fTree) SetTreeMode(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CoinControlTreeWidget* tree = Tree(dialog);
        // A row inside a closed group has no rectangle to aim at.
        tree->expandAll();
        const QPoint point = tree->visualItemRect(RowOf(dialog, ten)).center();
        ClipboardProbe probe;
        bool fEnabledHash = false;
        // showMenu does not return while the menu is open, so the timer has to be set beforehand
        // and does its work from inside the menu's event loop.
        QTimer::singleShot(50, [&]() {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* item : menu->actions()) {
                // Starts as false and becomes true only if the menu opened and offers the entry
                // enabled, so a menu that did not appear fails the test.
                if (item->text() == "Copy transaction ID") fEnabledHash = item->isEnabled();
                if (item->text() == action) item->trigger();
            }
            // Ends the menu's loop, and with it the call to showMenu.
            menu->close();
        });
        // Called by name through the meta-object, with a point in the tree's own coordinates.
        QMetaObject::invokeMethod(&dialog, "showMenu", Q_ARG(QPoint, point));
        QVERIFY(fEnabledHash);
        QCOMPARE(probe.Text(), copied);
    }

    void groupRowHasNoTransactionToCopy() {
        CoinControlDialog dialog;
        dialog.bindModel(model);
        SetTreeMode(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CoinControlTreeWidget* tree = Tree(dialog);
        const QPoint point = tree->visualItemRect(tree->topLevelItem(0)).center();
        // Starts as true, the opposite of the test above, because this one expects false: a menu
        // that did not open must not pass.
        bool fEnabledHash = true;
        QTimer::singleShot(50, [&]() {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // Takes the last entry, so the transaction id has to stay at the end of the menu.
            fEnabledHash = menu->actions().last()->isEnabled();
            menu->close();
        });
        QMetaObject::invokeMethod(&dialog, "showMenu", Q_ARG(QPoint, point));
        QVERIFY(!fEnabledHash);
    }

    void summaryLabels() {
        CoinControlDialog::selection->Select(OutPointOf(ten));
        CoinControlDialog::pendingAmounts = {5 * COIN};
        CoinControlDialog dialog;
        dialog.bindModel(model);
        QCOMPARE(Label(dialog, "labelCoinControlQuantity"), QString("1"));
        // One input of 148 bytes, two outputs of 34 and 10 bytes around them make 226.
        QCOMPARE(Label(dialog, "labelCoinControlBytes"), QString("~226"));
        QCOMPARE(Label(dialog, "labelCoinControlPriority"), QString("medium"));
        QCOMPARE(Label(dialog, "labelCoinControlFee"), QString("0.0001 ZORV"));
        QCOMPARE(Label(dialog, "labelCoinControlAfterFee"), QString("9.9999 ZORV"));
        // 10 coins less the payment of 5 and the fee of 0.0001 leave 4.9999.
        QCOMPARE(Label(dialog, "labelCoinControlChange"), QString("4.9999 ZORV"));
        QCOMPARE(Label(dialog, "labelCoinControlLowOutput"), QString("no"));
        QLabel* priority = dialog.findChild<QLabel*>("labelCoinControlPriority");
        QCOMPARE(priority->styleSheet(), QString());
        QVERIFY(priority->toolTip().contains("0.01 ZORV per kb"));
        QCOMPARE(dialog.findChild<QLabel*>("labelCoinControlPriorityText")->toolTip(), priority->toolTip());
        QVERIFY(dialog.findChild<QLabel*>("labelCoinControlChange")->isEnabled());
        QVERIFY(dialog.findChild<QLabel*>("labelCoinControlLowOutputText")->isEnabled());

        // A low payment, an uncompressed key (180 bytes), the display unit mZORV.
        CoinControlDialog::selection->UnSelectAll();
        // Coins can be added while a dialog is open, since the book does not move the earlier
        // ones.
        const CSpendableOutput loose = book->Add(PayTo(5, false), COIN, 0, DAY);
        model->vSpendable.push_back(loose);
        // The size of the input depends on the form of the key, which an address does not tell, so
        // the model must be able to supply the public key.
        model->mapPublicKeys[FixtureKey(5, false).GetPubKey().ComputeKeyID()] = FixtureKey(5, false).GetPubKey();
        CoinControlDialog::selection->Select(OutPointOf(loose));
        // 500000 units are 0.005 coin.
        CoinControlDialog::pendingAmounts = {500000};
        options->nUnit = 1;
        // A change made directly to the static choice sends no signal, so the labels have to be
        // refreshed by hand.
        CoinControlDialog::refreshSummaryLabels(model, &dialog);
        // An input of 180 bytes in place of 148 adds 32: 226 + 32 = 258.
        QCOMPARE(Label(dialog, "labelCoinControlBytes"), QString("~258"));
        QCOMPARE(Label(dialog, "labelCoinControlLowOutput"), QString("yes"));
        QCOMPARE(dialog.findChild<QLabel*>("labelCoinControlLowOutput")->styleSheet(), QString("color:red;"));
        // One coin is 1000 of the smaller unit.
        QCOMPARE(Label(dialog, "labelCoinControlAmount"), QString("1000.00 mZORV"));
        QCOMPARE(priority->styleSheet(), QString("color:red;")); // 1e8 x 1 / 258: low-medium
        QCOMPARE(Label(dialog, "labelCoinControlPriority"), QString("low-medium"));

        // Nothing chosen, no entries: zeros, an empty priority word and the pairs disabled.
        CoinControlDialog::selection->UnSelectAll();
        CoinControlDialog::pendingAmounts.clear();
        options->nUnit = 0;
        CoinControlDialog::refreshSummaryLabels(model, &dialog);
        QCOMPARE(Label(dialog, "labelCoinControlQuantity"), QString("0"));
        QCOMPARE(Label(dialog, "labelCoinControlBytes"), QString("0"));
        QCOMPARE(Label(dialog, "labelCoinControlPriority"), QString());
        // With nothing chosen no fee is shown, although one is set.
        QCOMPARE(Label(dialog, "labelCoinControlFee"), QString("0.00 ZORV"));
        QVERIFY(!dialog.findChild<QLabel*>("labelCoinControlChange")->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>("labelCoinControlLowOutputText")->isEnabled());

        // A null model touches nothing.
        dialog.findChild<QLabel*>("labelCoinControlQuantity")->setText("kept");
        CoinControlDialog::refreshSummaryLabels(nullptr, &dialog);
        QCOMPARE(Label(dialog, "labelCoinControlQuantity"), QString("kept"));
    }

    void insufficientFundsLabel() {
        // A form of the send page's kind: the summary labels and the insufficient-funds label.
        QDialog form;
        const char* names[] = {
            "labelCoinControlQuantity",      "labelCoinControlAmount",       "labelCoinControlFee",
            "labelCoinControlAfterFee",      "labelCoinControlBytes",        "labelCoinControlBytesText",
            "labelCoinControlPriority",      "labelCoinControlPriorityText", "labelCoinControlLowOutput",
            "labelCoinControlLowOutputText", "labelCoinControlChange",       "labelCoinControlChangeText",
            "labelCoinControlInsuffFunds"};
        // The form becomes the parent and deletes the labels.
        for (const char* name : names)
            (new QLabel(&form))->setObjectName(name);
        // Needed for the isVisible checks, as a label in a hidden form counts as not visible.
        form.show();
        QLabel* insufficient = form.findChild<QLabel*>("labelCoinControlInsuffFunds");
        CoinControlDialog::selection->Select(OutPointOf(two));
        CoinControlDialog::pendingAmounts = {5 * COIN};
        CoinControlDialog::refreshSummaryLabels(model, &form);
        QVERIFY(insufficient->isVisible());
        // 2 coins less 5 and less the fee of 0.0001 are -3.0001; the shortfall is shown with its
        // sign.
        QCOMPARE(Label(form, "labelCoinControlChange"), QString("-3.0001 ZORV"));
        QCOMPARE(form.findChild<QLabel*>("labelCoinControlChange")->styleSheet(), QString());
        // With a payment of 1 coin the 2 chosen coins suffice, so the warning has to disappear
        // again.
        CoinControlDialog::pendingAmounts = {COIN};
        CoinControlDialog::refreshSummaryLabels(model, &form);
        QVERIFY(!insufficient->isVisible());
    }

    void summaryCopies_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("copied");
        QTest::newRow("quantity") << "Copy quantity"
                                  << "1";
        // The unit is left out of copied amounts, so they can be pasted as plain numbers.
        QTest::newRow("amount without unit") << "Copy amount"
                                             << "10.00";
        QTest::newRow("fee") << "Copy fee"
                             << "0.0001";
        QTest::newRow("after fee") << "Copy after fee"
                                   << "9.9999";
        // The tilde is part of the copied text; only the unit of amounts is dropped.
        QTest::newRow("bytes with tilde") << "Copy bytes"
                                          << "~226";
        QTest::newRow("priority") << "Copy priority"
                                  << "medium";
        QTest::newRow("low output") << "Copy low output"
                                    << "no";
        QTest::newRow("change") << "Copy change"
                                << "4.9999";
    }
    void summaryCopies() {
        QFETCH(QString, action);
        QFETCH(QString, copied);
        CoinControlDialog::selection->Select(OutPointOf(ten));
        CoinControlDialog::pendingAmounts = {5 * COIN};
        CoinControlDialog dialog;
        dialog.bindModel(model);
        ClipboardProbe probe;
        int nFound = 0;
        // The copy actions hang on the summary labels, so the test looks through the labels of the
        // whole dialog.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            for (QAction* item : label->actions()) {
                if (item->text() != action) continue;
                ++nFound;
                item->trigger();
            }
        }
        // Exactly one label must offer the action, or a second one could overwrite the clipboard.
        QCOMPARE(nFound, 1);
        QCOMPARE(probe.Text(), copied);
    }

    void futureCoinHasNoWeight() {
        // Dated 100 days ahead of the clock: no weight, and days to stake within the cap.
        const CSpendableOutput future = book->Add(PayTo(4), 3 * COIN, 1, -100 * DAY);
        model->mapCoins[AddressOf(4)] = {future};
        // So large a network weight would put the expected stake very far away, which makes the
        // cap of 999 days visible.
        model->dNetworkStakeWeight = 1e12;
        CoinControlDialog dialog;
        dialog.bindModel(model);
        QTreeWidgetItem* row = RowOf(dialog, future);
        // The weight stops at zero, while the age column below keeps its negative value.
        QCOMPARE(row->text(CoinControlDialog::ColumnWeight), QString("0"));
        QCOMPARE(row->text(CoinControlDialog::ColumnDaysToStake), QString("999").rightJustified(15));
        QCOMPARE(row->text(CoinControlDialog::ColumnAge), QString("-100.00"));
    }

    void noModelFillsNothing() {
        CoinControlDialog dialog;
        dialog.bindModel(nullptr);
        SetTreeMode(dialog);
        QCOMPARE(Tree(dialog)->topLevelItemCount(), 0);
        // A model without an options model fills nothing either.
        FakeWalletModel bare(nullptr);
        // The model does have coins, so the empty tree is due to the absent options.
        bare.mapCoins = model->mapCoins;
        dialog.bindModel(&bare);
        QCOMPARE(Tree(dialog)->topLevelItemCount(), 0);
    }

    void padLeft_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("padding");
        QTest::addColumn<QString>("padded");
        QTest::newRow("short") << "12" << 5 << " "
                               << "   12";
        QTest::newRow("long enough") << "123456" << 5 << " "
                                     << "123456";
        // The padding is put in front as a whole while the text is too short: "1" becomes "ab1"
        // with 3 characters, then "abab1" with 5, past the 4 asked for.
        QTest::newRow("two-character padding passes the length") << "1" << 4 << "ab"
                                                                 << "abab1";
        // An empty padding can never reach the length, so the text comes back as it is instead of
        // looping without end.
        QTest::newRow("empty padding") << "1" << 4 << ""
                                       << "1";
    }
    void padLeft() {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, padding);
        QFETCH(QString, padded);
        QCOMPARE(CoinControlDialog::padLeft(text, length, padding), padded);
    }

    void screenshotTreeMode() {
        CoinControlDialog::selection->Select(OutPointOf(ten));
        CoinControlDialog::pendingAmounts = {5 * COIN};
        CoinControlDialog dialog;
        dialog.bindModel(model);
        SetTreeMode(dialog);
        // Groups without a chosen coin stay closed by default, so they are opened to get every row
        // into the picture.
        Tree(dialog)->expandAll();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!SaveScreenshot(&dialog, "coincontroldialog_tree").isEmpty());
    }
};

TOVALINT_GUI_TEST_MAIN(CoinControlDialogTests)
#include "coincontroldialog_tests.moc"

// The transaction list over a table of records the test sets: the filter proxy's rules (kinds, inclusive dates,
// the address or label text, the smallest amount, inactive rows, the row limit, the running total), the date
// choices on chosen days (a Sunday, a Monday, January), the view's filter widgets in the display unit, the CSV
// export, focusTransaction, the copy actions and the details dialog; and a screenshot of the list.
#include "harness/clipboardprobe.h"
#include "harness/fakewalletfixture.h"
#include "harness/filedialogstub.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"
#include "harness/txlines.h"

#include "qt/ardlumeunits.h"
#include "qt/transactionfilterproxy.h"
#include "qt/transactionview.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>

namespace {

// Base units in one coin. Amounts are whole qint64 counts of these, so 150 * COIN / 100 is exactly
// 1.50, with no floating point involved.
constexpr qint64 COIN = 100000000;

// The QDateTime is in local time, so the midnights expected by the date tests are local midnights,
// and the CSV test reads back the same clock time it put in.
QDateTime At(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Fills the five fields most tests need. State, hash, note and countsForBalance keep the defaults
// of TxLine, and a test that depends on one of them sets it afterwards.
TxLine Record(TxListRecord::Kind kind, const QDateTime& when, qint64 amount, const QString& address = QString(),
              const QString& label = QString()) {
    TxLine r;
    r.kind = kind;
    r.when = when;
    r.amount = amount;
    r.address = address;
    r.label = label;
    return r;
}

// The text expected in the total label: no plus sign and up to eight decimals.
QString Zorv(qint64 amount) { return ArdlumeUnits::formatAmount(ArdlumeUnits::Zorv, amount, false, 8); }

// Rows accepted by the proxy, by their amounts, in source order.
QList<qint64> Amounts(const TransactionFilterProxy& proxy) {
    QList<qint64> amounts;
    for (int i = 0; i < proxy.rowCount(); i++)
        amounts.append(proxy.index(i, 0).data(TransactionTableModel::RoleAmountValue).toLongLong());
    // Sorting makes the comparison independent of the proxy's row order, so every expected list
    // has to be written in ascending order, negative amounts first.
    std::sort(amounts.begin(), amounts.end());
    return amounts;
}

} // namespace

// Two kinds of test share this class. Some put a TransactionFilterProxy of their own over the
// fixture's table to check the rules alone; the others call Bind and work through the view, its
// widgets and its proxy. The table, address book, wallet and options come from the fixture.
class TransactionViewTests : public QObject, protected FakeWalletFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void kindMasks();
    void datesAreInclusive();
    void dateChoices_data();
    void dateChoices();
    void textAndAmountFilters();
    void inactiveRowsAndTheRowLimit();
    void viewFiltersAndTotal();
    void csvExport();
    void csvWriteFailure();
    void focusTransaction();
    void copyActionsAndDetails();
    void screenshotOfTheList();

private:
    void Bind(const QList<TxLine>& rows);
    // Rebuilt for each test and not bound to a wallet until Bind is called, so kindMasks can read
    // the kind box of a view that has no model.
    std::unique_ptr<TransactionView> view;
};

// Qt Test calls this before every test function and every data row, so rows, filters and the
// display unit set by one test do not reach the next.
void TransactionViewTests::init() {
    makeFakeWallet();
    view = std::make_unique<TransactionView>();
}

void TransactionViewTests::cleanup() {
    // The view goes first, because it may still refer to the wallet and table that dropFakeWallet
    // takes away.
    view.reset();
    dropFakeWallet();
}

// Puts the rows in the table first and binds second, so the view meets a table that is already
// filled. Tests with a proxy of their own call Lines without this.
void TransactionViewTests::Bind(const QList<TxLine>& rows) {
    Lines(*table, *book, rows);
    view->bindModel(wallet.get());
}

void TransactionViewTests::kindMasks() {
    QList<TxLine> rows;
    // One row per kind, 0 to 7, with kind + 1 as its amount. The amounts 1 to 8 are distinct and
    // not zero, so an amount names its kind and each missing row changes the total.
    for (int kind = TxListRecord::KindOther; kind <= TxListRecord::KindSentToSelf; kind++)
        rows.append(Record(static_cast<TxListRecord::Kind>(kind), At(2024, 5, 1), kind + 1));
    Lines(*table, *book, rows);
    TransactionFilterProxy proxy;
    proxy.setSourceModel(table.get());
    struct MaskCase {
        const char* name;
        quint32 mask;
        QList<qint64> kindsPlusOne;
    };
    // Bit k of a mask admits kind k. "Received with" is 96 = 32 + 64, bits 5 and 6, so the rows
    // with amounts 6 and 7 pass; an empty mask admits nothing.
    const QList<MaskCase> cases = {
        {"All", TransactionFilterProxy::ALL_KINDS, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Received with", 96, {6, 7}},
        {"Sent to", 24, {4, 5}},
        {"To yourself", 128, {8}},
        {"Minted", 4, {3}},
        {"Mined", 2, {2}},
        {"Other", 1, {1}},
        {"none", 0, {}},
    };
    for (const MaskCase& c : cases) {
        proxy.filterByTypes(c.mask);
        QVERIFY2(Amounts(proxy) == c.kindsPlusOne, c.name);
        // The total must follow the filter: for "Sent to" it is 4 + 5 = 9, and for the empty mask
        // 0.
        qint64 total = 0;
        for (qint64 n : c.kindsPlusOne)
            total += n;
        QCOMPARE(proxy.acceptedTotal(), total);
    }
    // The kind box offers exactly these masks, in this order.
    auto* kinds = view->findChildren<QComboBox*>().value(1);
    // The lookup relies on the kind box being the second combo box in the view; value(1) gives
    // null if there are fewer than two, and the check stops the test there.
    QVERIFY(kinds != nullptr);
    // The last case, the empty mask, is tested on the proxy only and is not a choice in the box,
    // hence one less.
    QCOMPARE(kinds->count(), cases.size() - 1);
    for (int i = 0; i < kinds->count(); i++) {
        QCOMPARE(kinds->itemText(i), QString::fromLatin1(cases[i].name));
        QCOMPARE(kinds->itemData(i).toUInt(), cases[i].mask);
    }
}

void TransactionViewTests::datesAreInclusive() {
    const QDateTime from = At(2024, 3, 1);
    const QDateTime to = At(2024, 4, 1);
    // One row on each bound, one between them, and one a second outside either end. The amounts
    // are powers of two, so a sum tells which rows passed: 14 can only be 2 + 4 + 8.
    Lines(*table, *book,
          {Record(TxListRecord::KindMined, from.addSecs(-1), 1), Record(TxListRecord::KindMined, from, 2),
           Record(TxListRecord::KindMined, At(2024, 3, 15, 12), 4), Record(TxListRecord::KindMined, to, 8),
           Record(TxListRecord::KindMined, to.addSecs(1), 16)});
    TransactionFilterProxy proxy;
    proxy.setSourceModel(table.get());
    QCOMPARE(proxy.rowCount(), 5);
    proxy.filterByDates(from, to);
    QCOMPARE(Amounts(proxy), (QList<qint64>{2, 4, 8}));
    QCOMPARE(proxy.acceptedTotal(), 14);
    // The widest range works as "no date filter" and brings back the two outer rows. Its ends are
    // second 0 and the largest unsigned 32-bit number of seconds.
    proxy.filterByDates(TransactionFilterProxy::earliestTime, TransactionFilterProxy::latestTime);
    QCOMPARE(proxy.rowCount(), 5);
    QCOMPARE(TransactionFilterProxy::earliestTime.toSecsSinceEpoch(), 0);
    QCOMPARE(TransactionFilterProxy::latestTime.toSecsSinceEpoch(), 4294967295LL);
}

// Each row gives a choice, the day taken as today, and the range expected. Passing the day in
// keeps the results independent of the clock. Only "last month" ends before latestTime.
void TransactionViewTests::dateChoices_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    const QDateTime latest = TransactionFilterProxy::latestTime;
    QTest::newRow("all") << int(TransactionView::All) << QDate(2024, 5, 15) << TransactionFilterProxy::earliestTime
                         << latest;
    QTest::newRow("today") << int(TransactionView::Today) << QDate(2024, 5, 15) << At(2024, 5, 15) << latest;
    // Weeks begin on Monday: 15 May 2024 is a Wednesday, so the start lies two days back, on the
    // 13th.
    QTest::newRow("this week on a Wednesday")
        << int(TransactionView::ThisWeek) << QDate(2024, 5, 15) << At(2024, 5, 13) << latest;
    QTest::newRow("this week on a Monday")
        << int(TransactionView::ThisWeek) << QDate(2024, 5, 13) << At(2024, 5, 13) << latest;
    // Sunday closes the week instead of opening one, so from 19 May the start is six days back,
    // still the 13th.
    QTest::newRow("this week on a Sunday")
        << int(TransactionView::ThisWeek) << QDate(2024, 5, 19) << At(2024, 5, 13) << latest;
    // 2 January 2025 is a Thursday; three days back crosses the year to 30 December 2024.
    QTest::newRow("this week across a new year")
        << int(TransactionView::ThisWeek) << QDate(2025, 1, 2) << At(2024, 12, 30) << latest;
    QTest::newRow("this month") << int(TransactionView::ThisMonth) << QDate(2024, 5, 31) << At(2024, 5, 1) << latest;
    // The 31st has no counterpart in February, so the range must come from the first of the month:
    // 1 February to 1 March.
    QTest::newRow("last month") << int(TransactionView::LastMonth) << QDate(2024, 3, 31) << At(2024, 2, 1)
                                << At(2024, 3, 1);
    // The month before January is December of the year before, so both the month and the year have
    // to step back.
    QTest::newRow("last month in January")
        << int(TransactionView::LastMonth) << QDate(2025, 1, 20) << At(2024, 12, 1) << At(2025, 1, 1);
    QTest::newRow("this year") << int(TransactionView::ThisYear) << QDate(2024, 12, 31) << At(2024, 1, 1) << latest;
}

void TransactionViewTests::dateChoices() {
    QFETCH(int, choice);
    QFETCH(QDate, today);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QDateTime gotFrom;
    QDateTime gotTo;
    QVERIFY(TransactionView::dateRangeFor(choice, today, &gotFrom, &gotTo));
    QCOMPARE(gotFrom, from);
    QCOMPARE(gotTo, to);
    // Range has no dates that follow from today, since it takes them from the two date inputs, and
    // 17 is no choice at all; both are answered with false.
    QVERIFY(!TransactionView::dateRangeFor(TransactionView::Range, today, &gotFrom, &gotTo));
    QVERIFY(!TransactionView::dateRangeFor(17, today, &gotFrom, &gotTo));
}

void TransactionViewTests::textAndAmountFilters() {
    // The amounts surround the one-coin minimum used below: exactly 1, then -1.5, 0.99 just under
    // it, and the smallest qint64, whose magnitude does not fit in a qint64.
    Lines(*table, *book,
          {Record(TxListRecord::KindReceivedWithAddress, At(2024, 5, 1), 1 * COIN, "PAddrOne", "rent"),
           Record(TxListRecord::KindSentToAddress, At(2024, 5, 2), -3 * COIN / 2, "PQxyz", "Groceries"),
           Record(TxListRecord::KindReceivedWithAddress, At(2024, 5, 3), 99 * COIN / 100, "PAbc", ""),
           Record(TxListRecord::KindSentToAddress, At(2024, 5, 4), std::numeric_limits<qint64>::min(), "PHuge", "")});
    TransactionFilterProxy proxy;
    proxy.setSourceModel(table.get());
    struct TextCase {
        const char* name;
        QString text;
        QList<qint64> amounts;
    };
    // The text may stand anywhere in the address or the label, in either case: "paddr" finds
    // PAddrOne and "OCER" finds Groceries. Empty text lets all four rows through.
    const QList<TextCase> cases = {
        {"empty text", "", {std::numeric_limits<qint64>::min(), -3 * COIN / 2, 99 * COIN / 100, COIN}},
        {"address, other case", "paddr", {COIN}},
        {"label in the middle, upper case", "OCER", {-3 * COIN / 2}},
        {"no match", "zzz", {}},
    };
    for (const TextCase& c : cases) {
        proxy.filterByAddress(c.text);
        QVERIFY2(Amounts(proxy) == c.amounts, c.name);
    }
    proxy.filterByAddress(QString());
    // The minimum is compared with the size of an amount, not its sign, so -1.5 coins passes a
    // minimum of 1 while 0.99 does not.
    proxy.filterByMinAmount(COIN);
    // The exact sum of these three would be half a coin below the smallest qint64, which is why
    // the total has to stop there instead of wrapping round.
    QCOMPARE(Amounts(proxy), (QList<qint64>{std::numeric_limits<qint64>::min(), -3 * COIN / 2, COIN}));
    // The most negative amount passes without overflow, and the total stops at the limit.
    QCOMPARE(proxy.acceptedTotal(), std::numeric_limits<qint64>::min());
}

void TransactionViewTests::inactiveRowsAndTheRowLimit() {
    QList<TxLine> rows;
    for (int i = 0; i < 8; i++)
        rows.append(Record(TxListRecord::KindMinted, At(2024, 5, 1 + i), i + 1));
    // These are the rows with amounts 3, 6 and 7. Conflicted and not accepted count as inactive;
    // immature does not, so 7 stays in the list below.
    rows[2].state = TxListStatus::StateConflicted;
    rows[5].state = TxListStatus::StateNotAccepted;
    rows[6].state = TxListStatus::StateImmature;
    Lines(*table, *book, rows);
    TransactionFilterProxy proxy;
    proxy.setSourceModel(table.get());
    QCOMPARE(proxy.rowCount(), 8);
    proxy.includeInactive(false);
    QCOMPARE(Amounts(proxy), (QList<qint64>{1, 2, 4, 5, 7, 8}));
    // As the overview page sets it up: the newest five of the active rows.
    proxy.limitRows(5);
    proxy.setDynamicSortFilter(true);
    proxy.setSortRole(Qt::EditRole);
    // Descending order on this column puts the newest row first. The six active rows become 8, 7,
    // 5, 4, 2, 1, and the limit of five cuts off the 1, which leaves 2 at index 4.
    proxy.sort(TransactionTableModel::StatusColumn, Qt::DescendingOrder);
    QCOMPARE(proxy.rowCount(), 5);
    QCOMPARE(proxy.index(0, 0).data(TransactionTableModel::RoleAmountValue).toLongLong(), 8);
    QCOMPARE(proxy.index(4, 0).data(TransactionTableModel::RoleAmountValue).toLongLong(), 2);
    // Lines adds to the rows already there. The June record is newer than the rest, so it must
    // take the first place and push the 2 out while the count stays at five.
    Lines(*table, *book, {Record(TxListRecord::KindMinted, At(2024, 6, 1), 100)});
    QCOMPARE(proxy.rowCount(), 5);
    QCOMPARE(proxy.index(0, 0).data(TransactionTableModel::RoleAmountValue).toLongLong(), 100);
    // A limit of -1 means no limit: six active rows and the new one make seven, and the two
    // inactive rows stay hidden.
    proxy.limitRows(-1);
    QCOMPARE(proxy.rowCount(), 7);
}

void TransactionViewTests::viewFiltersAndTotal() {
    // Relies on the total being the last label in the view; a label added after it would break
    // this lookup.
    auto* total = view->findChildren<QLabel*>().last();
    QCOMPARE(total->text(), QStringLiteral("0"));
    Bind({Record(TxListRecord::KindSentToAddress, At(2024, 5, 2), -1250 * COIN / 100, "PShop", "Shop"),
          Record(TxListRecord::KindReceivedWithAddress, At(2024, 5, 3), 1 * COIN, "PMine", ""),
          Record(TxListRecord::KindReceivedWithAddress, At(2024, 5, 4), 99 * COIN / 100, "PMine", ""),
          Record(TxListRecord::KindSentToScript, At(2024, 5, 5), -150 * COIN / 100, "", "")});
    // The sends are -12.50 and -1.50, together -14, and the receipts 1.00 and 0.99, so the label
    // should read -12.01.
    QCOMPARE(total->text(), Zorv(1 * COIN + 99 * COIN / 100 - 14 * COIN));
    auto boxes = view->findChildren<QComboBox*>();
    auto edits = view->findChildren<QLineEdit*>();
    QLineEdit* search = nullptr;
    QLineEdit* minimum = nullptr;
    // The date inputs contain line edits of their own, so the search by type returns more than
    // these two; the placeholder text picks out the right ones.
    for (QLineEdit* e : edits) {
        if (e->placeholderText() == QLatin1String("Enter address or label to search")) search = e;
        if (e->placeholderText() == QLatin1String("Min amount")) minimum = e;
    }
    QVERIFY(search != nullptr && minimum != nullptr);

    // "Sent to": the total of the shown rows is negative, in whole coins.
    QComboBox* kinds = boxes.value(1);
    // Sets the box and then calls chooseType directly, so the result does not depend on which
    // combo box signal the view listens to. Index 2 covers sends to an address and to a script, so
    // both negative rows show.
    kinds->setCurrentIndex(2);
    view->chooseType(2);
    QCOMPARE(view->proxy()->rowCount(), 2);
    QCOMPARE(total->text(), QStringLiteral("-14.00"));
    view->chooseType(0);

    // A minimum of 1 in ZORV admits -1.5 and 1, not 0.99; in mZORV, 1000 means the same.
    QTest::keyClicks(minimum, "1");
    QCOMPARE(view->proxy()->rowCount(), 3);
    QCOMPARE(total->text(), QStringLiteral("-13.00"));
    minimum->clear();
    // The minimum is read in the display unit: 1000 mZORV is 1000 * 100000 base units, which is
    // one coin again, so the same three rows pass.
    options->SetDisplayUnit(ArdlumeUnits::MilliZorv);
    QTest::keyClicks(minimum, "1000");
    QCOMPARE(view->proxy()->rowCount(), 3);
    options->SetDisplayUnit(ArdlumeUnits::Zorv);
    // setText puts the text in as it is, whereas typed keys would have to pass any validator on
    // the field.
    minimum->setText("1.2.3"); // no number: no minimum
    QCOMPARE(view->proxy()->rowCount(), 4);
    minimum->clear();

    QTest::keyClicks(search, "SHOP");
    QCOMPARE(view->proxy()->rowCount(), 1);
    QCOMPARE(total->text(), QStringLiteral("-12.50"));
    search->clear();
    QCOMPARE(view->proxy()->rowCount(), 4);

    // The range inputs show only for "Range..."; a range of one day holds the whole day.
    auto* range = view->findChild<QFrame*>(QStringLiteral("rangeFrame"));
    QVERIFY(range != nullptr);
    auto dates = view->findChildren<QDateTimeEdit*>();
    QCOMPARE(dates.size(), 2);
    // isVisibleTo is used because this test never shows the view: isVisible would be false for
    // every child, while this asks whether the child would appear along with its parent. The total
    // label is the counter-check.
    QVERIFY(!dates[0]->isVisibleTo(view.get()));
    QVERIFY(total->isVisibleTo(view.get()));
    boxes[0]->setCurrentIndex(TransactionView::Range);
    view->chooseDate(TransactionView::Range);
    QVERIFY(dates[0]->isVisibleTo(view.get()));
    dates[0]->setDate(QDate(2024, 5, 3));
    dates[1]->setDate(QDate(2024, 5, 3));
    // The whole day, up to and including 00:00 of the next, where the record of 4 May stands.
    QCOMPARE(view->proxy()->rowCount(), 2);
    // 1.00 from 3 May and 0.99 from 4 May at 00:00.
    QCOMPARE(total->text(), QStringLiteral("1.99"));
    view->chooseDate(TransactionView::All);
    QVERIFY(!dates[0]->isVisibleTo(view.get()));
    QCOMPARE(view->proxy()->rowCount(), 4);
}

void TransactionViewTests::csvExport() {
    // The label holds quotes and a comma, the two characters that need care in CSV: the field is
    // quoted as a whole and each inner quote is doubled.
    TxLine received = Record(TxListRecord::KindReceivedWithAddress, At(2024, 5, 3, 14, 5, 9), 150 * COIN / 100, "PMine",
                             "Pay \"day\", May");
    received.hash = uint256(std::string(64, 'a'));
    TxLine sent = Record(TxListRecord::KindSentToAddress, At(2024, 5, 4, 8, 0, 0), -2 * COIN, "PShop", "");
    // Shows up in the "Confirmed" column, which is "false" for this row and "true" for the other.
    sent.countsForBalance = false;
    sent.hash = uint256(std::string(64, 'b'));
    Bind({received, sent});
    QTemporaryDir dir;
    // The answer has no suffix, yet the file is looked for as export.csv below, so the export must
    // add the suffix itself.
    FileDialogStub dialog(dir.filePath("export"));
    view->exportClicked();
    QCOMPARE(dialog.Calls().size(), 1);
    QCOMPARE(dialog.LastCall().caption, QStringLiteral("Export Transaction Data"));
    QCOMPARE(dialog.LastCall().filter, QStringLiteral("Comma separated file (*.csv)"));
    QFile file(dir.filePath("export.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Newest first, as the view sorts.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("\"Confirmed\",\"Date\",\"Type\",\"Label\",\"Address\",\"Amount\",\"ID\"\n"
                            "\"false\",\"2024-05-04T08:00:00\",\"Sent to\",\"\",\"PShop\",\"-2.00\",\"%1\"\n"
                            "\"true\",\"2024-05-03T14:05:09\",\"Received with\",\"Pay \"\"day\"\", May\",\"PMine\","
                            "\"1.50\",\"%2\"\n")
                 .arg(QString(64, 'b'), QString(64, 'a')));

    // Cancelled: no file.
    dialog.SetAnswer(QString());
    // Removing the first export leaves the folder empty, so an empty folder after the second call
    // shows that nothing was written.
    QVERIFY(QFile::remove(dir.filePath("export.csv")));
    view->exportClicked();
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TransactionViewTests::csvWriteFailure() {
    Bind({Record(TxListRecord::KindMined, At(2024, 5, 3), COIN)});
    // The folder does not exist, so the file cannot be opened. The name already ends in .csv and
    // must appear unchanged in the message.
    const QString path = QStringLiteral("/nonexistent-folder/tx.csv");
    FileDialogStub dialog(path);
    // Has to exist before the export starts, because the modal box holds up exportClicked until
    // somebody answers it.
    ModalResponder responder(QMessageBox::Abort);
    view->exportClicked();
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Error exporting"));
    QCOMPARE(responder.Seen()[0].text, QStringLiteral("Could not write to file %1.").arg(path));
    QCOMPARE(responder.Seen()[0].buttons, QStringList{QStringLiteral("Abort")});
    QCOMPARE(responder.Seen()[0].icon, QMessageBox::Critical);
}

void TransactionViewTests::focusTransaction() {
    QList<TxLine> rows;
    // Each amount equals the row's number in the table, which identifies it after sorting. Even
    // rows are minted and odd ones mined, and sixty rows do not fit in a view 300 pixels high.
    for (int i = 0; i < 60; i++)
        rows.append(Record(i % 2 ? TxListRecord::KindMined : TxListRecord::KindMinted, At(2024, 1, 1).addDays(i), i));
    Bind(rows);
    view->resize(800, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // An index of the source table, not of the view's proxy; focusTransaction has to map it before
    // the list can use it.
    const QModelIndex oldest = table->index(0, 0);
    view->focusTransaction(oldest);
    const QModelIndex current = view->table()->currentIndex();
    QVERIFY(current.isValid());
    QCOMPARE(current.data(TransactionTableModel::RoleAmountValue).toLongLong(), 0);
    QCOMPARE(current.row(), 59); // newest first: the oldest is last
    // Row 59 begins far below the visible part, so this holds only if the list scrolled to it.
    QVERIFY(view->table()->viewport()->rect().intersects(view->table()->visualRect(current)));
    QVERIFY(view->table()->hasFocus());

    // Hidden by the filter: no current index.
    view->chooseType(4); // Minted: kind 2 only, and the oldest row is minted; choose Mined instead
    // Replaces the mask set by chooseType. Only the odd, mined rows remain, so source row 0 has no
    // place in the proxy and the earlier current index must go as well.
    view->proxy()->filterByTypes(1u << TxListRecord::KindMined);
    view->focusTransaction(oldest);
    QVERIFY(!view->table()->currentIndex().isValid());
}

void TransactionViewTests::copyActionsAndDetails() {
    TxLine row = Record(TxListRecord::KindReceivedWithAddress, At(2024, 5, 3), 150 * COIN / 100, "PMine", "Label <b>");
    row.hash = uint256(std::string(64, 'c'));
    Bind({row});
    ClipboardProbe probe;
    // A known text, so that the check after the first round can tell an untouched clipboard from
    // one that was overwritten or emptied.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    // Without a selection the actions do nothing, and no details open.
    auto* menu = view->findChild<QMenu*>();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 6);
    {
        // The braces end this responder before the second one is created further down.
        ModalResponder responder;
        for (QAction* action : menu->actions())
            action->trigger();
        QVERIFY(responder.Seen().isEmpty());
    }
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    view->table()->selectRow(0);
    const QStringList names = {"Copy address", "Copy label", "Copy amount", "Copy transaction ID"};
    // The label has to arrive with its <b> as plain characters, and the amount without a unit
    // name.
    const QStringList copied = {"PMine", "Label <b>", "1.50", QString(64, 'c')};
    for (int i = 0; i < names.size(); i++) {
        QCOMPARE(menu->actions()[i]->text(), names[i]);
        menu->actions()[i]->trigger();
        QCOMPARE(QApplication::clipboard()->text(), copied[i]);
    }
    QCOMPARE(menu->actions()[4]->text(), QStringLiteral("Edit label"));
    QCOMPARE(menu->actions()[5]->text(), QStringLiteral("Show transaction details"));
    QString shown;
    // Runs while the dialog is open: it takes the text first and then rejects, which lets the
    // trigger call below return. The cast relies on the window being a QDialog.
    ModalResponder responder([&](QWidget* modal) {
        if (auto* text = modal->findChild<QTextEdit*>(QStringLiteral("detailText"))) shown = text->toPlainText();
        static_cast<QDialog*>(modal)->reject();
    });
    menu->actions()[5]->trigger();
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Transaction details"));
    // A table without a wallet has no page to show; the details tests render real ones.
    QVERIFY(shown.trimmed().isEmpty());
}

void TransactionViewTests::screenshotOfTheList() {
    QList<TxLine> rows;
    const QStringList labels = {"Savings", "", "Groceries", "Rent for May", "", "Stake"};
    for (int i = 0; i < 12; i++) {
        // Six kinds in turn, so each appears twice in the twelve rows.
        const auto kind = static_cast<TxListRecord::Kind>(QList<int>{5, 3, 2, 7, 6, 1}[i % 6]);
        // Amounts grow by 1.25 coins a row and are negative for kind 3: row 1 gets -2.50. The hour
        // is 9 + i, at most 20 here; from sixteen rows on it would pass 23 and give an invalid
        // time.
        TxLine r = Record(kind, At(2024, 5, 1 + i, 9 + i, 15), (kind == 3 ? -1 : 1) * (i + 1) * 125 * COIN / 100,
                          QStringLiteral("PAt4zg6EaGgG7wvYCh1K7bsgLbsroSR%1").arg(i), labels[i % 6]);
        r.note = i % 4 == 0 ? QStringLiteral("invoice %1").arg(100 + i) : QString();
        // Only the last row does not count for the balance; being the newest, it stands at the top
        // of the picture.
        r.countsForBalance = i != 11;
        rows.append(r);
    }
    Bind(rows);
    view->resize(900, 420);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Checks only that a picture was saved, not what it looks like.
    QVERIFY(!SaveScreenshot(view.get(), QStringLiteral("transactionview")).isEmpty());
}

// The class is declared in this .cpp with Q_OBJECT, so its moc output has to be included here,
// after the full class.
TOVALINT_GUI_TEST_MAIN(TransactionViewTests)
#include "transactionview_tests.moc"

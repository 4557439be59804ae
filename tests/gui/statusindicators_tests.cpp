// What the status bar and the notices show, from plain values: the connection icon at each edge of its bands, the
// age texts, the synchronisation text and the catching-up threshold one second either side, the staking chance
// (a flash hour included, and weights whose products pass 64 bits), the reasons for not staking, and the texts of
// the notices for a new transaction and a new message.
#include "harness/guitest.h"

#include "qt/ardlumeunits.h"
#include "qt/statusindicators.h"

#include <QStandardItemModel>

using namespace StatusIndicators;

namespace {

// One row of the transaction list as the table model shows it.
void AddTransactionRow(QStandardItemModel& model, const QString& date, const QString& type, const QString& address,
                       qint64 nAmount) {
    // Taken before the insertion, the row count is the index of the new last row.
    const int nRow = model.rowCount();
    model.insertRow(nRow);
    model.setData(model.index(nRow, TX_DATE_COLUMN), date);
    model.setData(model.index(nRow, TX_TYPE_COLUMN), type);
    model.setData(model.index(nRow, TX_ADDRESS_COLUMN), address);
    // The amount is stored as a whole number of the smallest unit and not as formatted text,
    // because the notice formats it in the unit it is asked for. QStandardItemModel keeps one
    // value for the edit and display roles, so either role reads the number.
    model.setData(model.index(nRow, TX_AMOUNT_COLUMN), nAmount, Qt::EditRole);
}

} // namespace

// The functions under test take plain numbers, texts and item models, so no wallet or network is
// set up and there is no state shared between tests. Each function ending in _data supplies the
// rows for its namesake, and Qt Test runs that once per row. Most rows sit on or right beside a
// limit, so moving a limit by one shows up.
class StatusIndicatorsTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectionIcons_data();
    void connectionIcons();
    void ageTexts_data();
    void ageTexts();
    void syncStatus_data();
    void syncStatus();
    void warningsReplaceTheSyncText();
    void stakingChance_data();
    void stakingChance();
    void stakingTexts();
    void transactionNotices_data();
    void transactionNotices();
    void messageNotices();
};

void StatusIndicatorsTests::connectionIcons_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("icon");
    // Each band is tested at its ends: 0 alone, 1 to 3, 4 to 6, 7 to 9, and from 10 upwards. A
    // negative count gets the same icon as the top band.
    const QList<QPair<int, const char*>> edges = {
        {-1, "connect_4"}, {0, "connect_0"}, {1, "connect_1"}, {3, "connect_1"},  {4, "connect_2"},
        {6, "connect_2"},  {7, "connect_3"}, {9, "connect_3"}, {10, "connect_4"}, {125, "connect_4"},
    };
    // The count itself becomes the row's name, so a failure message names the edge that moved.
    for (const auto& [count, icon] : edges)
        QTest::addRow("%d", count) << count << QStringLiteral(":/icons/") + QLatin1String(icon);
}

void StatusIndicatorsTests::connectionIcons() {
    QFETCH(int, count);
    QFETCH(QString, icon);
    QCOMPARE(ConnectionIconName(count), icon);
    // The name alone could be right while the image is missing from the resources; a pixmap that
    // is not null shows that the file is really built in and can be loaded.
    QVERIFY(!QIcon(icon).pixmap(16, 16).isNull());
}

void StatusIndicatorsTests::ageTexts_data() {
    QTest::addColumn<qint64>("age");
    QTest::addColumn<QString>("text");
    // Zero and negative ages give an empty text, which the tool tip takes as a sign to leave its
    // age line out.
    QTest::newRow("in the future") << qint64(-30) << QString();
    QTest::newRow("now") << qint64(0) << QString();
    QTest::newRow("one second") << qint64(1) << QStringLiteral("1 second(s) ago");
    QTest::newRow("59 seconds") << qint64(59) << QStringLiteral("59 second(s) ago");
    QTest::newRow("one minute") << qint64(60) << QStringLiteral("1 minute(s) ago");
    // Units are whole and rounded down: 3599 / 60 is 59.98 and shows as 59 minutes, and one second
    // more changes to the hour unit.
    QTest::newRow("just under an hour") << qint64(3599) << QStringLiteral("59 minute(s) ago");
    QTest::newRow("one hour") << qint64(3600) << QStringLiteral("1 hour(s) ago");
    // 86399 / 3600 is just under 24 and shows as 23 hours.
    QTest::newRow("just under a day") << qint64(86399) << QStringLiteral("23 hour(s) ago");
    QTest::newRow("one day") << qint64(86400) << QStringLiteral("1 day(s) ago");
    // Days are the largest unit, so a year stays a count of days.
    QTest::newRow("a year") << qint64(365 * 86400) << QStringLiteral("365 day(s) ago");
}

void StatusIndicatorsTests::ageTexts() {
    QFETCH(qint64, age);
    QFETCH(QString, text);
    QCOMPARE(BlockAgeText(age), text);
}

void StatusIndicatorsTests::syncStatus_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("catchingUp");
    QTest::addColumn<bool>("barVisible");
    QTest::addColumn<QString>("toolTip");
    const QString synced = QStringLiteral("Up to date.<br>Downloaded 500 blocks of transaction history.");
    // 5400 seconds are 90 minutes, the age from which a tip counts as old. One second below it,
    // with all blocks present, nothing is reported as behind. The age text reads 1 hour on both
    // sides, as it is rounded down.
    QTest::newRow("a tip 5,399 s old is up to date")
        << 500 << 500 << qint64(5399) << false << false
        << QStringLiteral("<nobr>") + synced +
               QStringLiteral("<br>Last received block was generated 1 hour(s) ago.</nobr>");
    // Age alone sets the catching-up state here. The bar stays hidden because the block count
    // equals the total and there is no progress to show.
    QTest::newRow("a tip 5,400 s old is catching up")
        << 500 << 500 << qint64(5400) << true << false
        << QStringLiteral("<nobr>Catching up...<br>Downloaded 500 blocks of transaction history.<br>Last received "
                          "block was generated 1 hour(s) ago.</nobr>");
    // A negative age is below the threshold, so the tip counts as up to date, and the empty age
    // text removes the whole line together with its break.
    QTest::newRow("a tip in the future has no age line")
        << 500 << 500 << qint64(-100) << false << false
        << QStringLiteral("<nobr>") + synced + QStringLiteral("</nobr>");
    // The opposite case: the tip is only 10 seconds old, but missing blocks are enough for
    // catching up. 250 of 1000 gives 25.00%.
    QTest::newRow("blocks behind the peers")
        << 250 << 1000 << qint64(10) << true << true
        << QStringLiteral("<nobr>Catching up...<br>Downloaded 250 of 1000 blocks of transaction history (25.00% "
                          "done).<br>Last received block was generated 10 second(s) ago.</nobr>");
    // 2 / 3 is 66.666...%, shown with two decimals and rounded to 66.67, unlike the ages, which
    // are cut off.
    QTest::newRow("one block behind") << 2 << 3 << qint64(1) << true << true
                                      << QStringLiteral("<nobr>Catching up...<br>Downloaded 2 of 3 blocks of "
                                                        "transaction history (66.67% done).<br>Last received block "
                                                        "was generated 1 second(s) ago.</nobr>");
}

void StatusIndicatorsTests::syncStatus() {
    QFETCH(int, count);
    QFETCH(int, total);
    QFETCH(qint64, age);
    QFETCH(bool, catchingUp);
    QFETCH(bool, barVisible);
    QFETCH(QString, toolTip);
    // The empty third argument means that there is no warning, so the label can show nothing but
    // the progress text.
    const SyncStatus status = ComputeSyncStatus(count, total, QString(), age);
    QCOMPARE(status.fCatchingUp, catchingUp);
    QCOMPARE(status.fBarVisible, barVisible);
    // Without a warning, label and bar appear and vanish together; the next test covers the case
    // where they part.
    QCOMPARE(status.fLabelVisible, barVisible);
    QCOMPARE(status.toolTip, toolTip);
    // The texts and the bar's values are compared only while they can be seen, so their content in
    // the hidden state is left open.
    if (barVisible) {
        QCOMPARE(status.labelText, QStringLiteral("Synchronizing with network..."));
        // With 250 of 1000 blocks, for example, the bar reads "~750 block(s) remaining" while its
        // value is 250 and its maximum 1000.
        QCOMPARE(status.barFormat, QStringLiteral("~%1 block(s) remaining").arg(total - count));
        QCOMPARE(status.nBarMaximum, total);
        QCOMPARE(status.nBarValue, count);
    }
}

void StatusIndicatorsTests::warningsReplaceTheSyncText() {
    const QString warning = QStringLiteral("Warning: the sync checkpoint is invalid");
    // The first count is far behind and the second complete. The outcome must be the same: the
    // warning takes the label in both, and the progress bar gives way to it even when blocks are
    // missing.
    for (const int count : {100, 1000}) {
        const SyncStatus status = ComputeSyncStatus(count, 1000, warning, 60);
        QVERIFY(status.fLabelVisible);
        QCOMPARE(status.labelText, warning);
        QVERIFY(!status.fBarVisible);
    }
}

void StatusIndicatorsTests::stakingChance_data() {
    QTest::addColumn<quint64>("weight");
    QTest::addColumn<quint64>("networkWeight");
    QTest::addColumn<int>("chance");
    QTest::addColumn<int>("flashHourChance");
    // About 1 - (1 - w/n)^11 and 1 - (1 - w/n)^61, truncated at every step.
    QTest::newRow("no network weight") << quint64(5) << quint64(0) << 100 << 100;
    // Next to the row above, this fixes the order of the special cases: no network weight gives
    // 100, while no own weight against a real network gives 0.
    QTest::newRow("no own weight") << quint64(0) << quint64(1000) << 0 << 0;
    // 0.99 to the 11th power is about 0.895, leaving 10.4%, cut to 10; to the 61st it is about
    // 0.542, leaving 45.8%, cut to 45 and not rounded to 46.
    QTest::newRow("1 in 100") << quint64(1) << quint64(100) << 10 << 45;
    QTest::newRow("5 in 1000") << quint64(5) << quint64(1000) << 5 << 26;
    QTest::newRow("1 in 3") << quint64(1) << quint64(3) << 98 << 99;
    // The exact result lies within a tiny fraction of 100%, but truncation keeps it at 99. The
    // full 100 is kept for weights that reach the network's.
    QTest::newRow("just below the network's") << quint64(999) << quint64(1000) << 99 << 99;
    QTest::newRow("the network's own") << quint64(1000) << quint64(1000) << 100 << 100;
    QTest::newRow("above the network's") << quint64(5000) << quint64(1000) << 100 << 100;
    QTest::newRow("too small to count") << quint64(1) << quint64(1000000000) << 0 << 0;
    // The ratio is 1 in 1000, giving about 1.09% and 5.9%, cut to 1 and 5. The result must depend
    // on the ratio and not on the size of the numbers.
    QTest::newRow("large weights") << quint64(1000000000000) << quint64(1000000000000000) << 1 << 5;
    // The ratio is one half, so the exact chance is 99.95%. Multiplying 2^62 by as little as 4
    // already passes the range of quint64, and a wrapped product would give a quite different
    // percentage.
    QTest::newRow("products beyond 64 bits") << (quint64(1) << 62) << (quint64(1) << 63) << 99 << 99;
}

void StatusIndicatorsTests::stakingChance() {
    QFETCH(quint64, weight);
    QFETCH(quint64, networkWeight);
    QFETCH(int, chance);
    QFETCH(int, flashHourChance);
    QCOMPARE(StakingChancePercent(weight, networkWeight, false), chance);
    QCOMPARE(StakingChancePercent(weight, networkWeight, true), flashHourChance);
}

void StatusIndicatorsTests::stakingTexts() {
    QCOMPARE(StakingOnToolTip(1234, 987654321, 7),
             QStringLiteral("Staking.<br>Your weight is: 1234<br>Network weight is: 987654321<br>Chance to stake "
                            "within an hour: 7%"));
    // The first reason that applies.
    QCOMPARE(StakingOffToolTip(true, true, true, 0), QStringLiteral("Not staking because wallet is locked"));
    // Each line drops the highest remaining reason, which fixes the order: locked, offline,
    // syncing, and last a weight of zero. The zero passed here must stay unmentioned as long as an
    // earlier reason holds.
    QCOMPARE(StakingOffToolTip(false, true, true, 0), QStringLiteral("Not staking because wallet is offline"));
    QCOMPARE(StakingOffToolTip(false, false, true, 0), QStringLiteral("Not staking because wallet is syncing"));
    // With a weight and no obstacle there is no reason to name, so the text stops after the plain
    // statement.
    QCOMPARE(StakingOffToolTip(false, false, false, 10), QStringLiteral("Not staking"));
    QCOMPARE(StakingOffToolTip(false, false, false, 0),
             QStringLiteral("Not staking because you don't have mature coins"));
}

void StatusIndicatorsTests::transactionNotices_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("catchingUp");
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("title"); // empty: no notice
    QTest::addColumn<QString>("amountText");
    // The level is handed over as its text, so these strings must match the ones TransactionNotice
    // compares with, letter for letter.
    const QString all = QStringLiteral("Notify on All");
    const QString coins = QStringLiteral("Notify on Send/Receipt of Coins Only");
    const QString none = QStringLiteral("Disable Notifications");
    const QString received = QStringLiteral("Received with");
    const QString incoming = QStringLiteral("Incoming transaction");
    // One whole coin is 100000000 of the smallest unit, so 150000000 reads 1.50; at least two
    // decimals are kept.
    QTest::newRow("received") << all << false << received << qint64(150000000) << 0 << incoming
                              << QStringLiteral("+1.50 ZORV");
    // Unit 1 is a thousandth of a coin, or 100000 of the smallest unit: -25000000 / 100000 is
    // -250.00. The negative sign also selects the title for a sent transaction.
    QTest::newRow("sent, in mZORV") << all << false << QStringLiteral("Sent to") << qint64(-25000000) << 1
                                    << QStringLiteral("Sent transaction") << QStringLiteral("-250.00 mZORV");
    QTest::newRow("zero is incoming, without sign")
        << all << false << received << qint64(0) << 0 << incoming << QStringLiteral("0.00 ZORV");
    QTest::newRow("minted with all") << all << false << QStringLiteral("Minted") << qint64(100000000) << 0 << incoming
                                     << QStringLiteral("+1.00 ZORV");
    // The same transaction gives a notice one row earlier. At this level the type decides, and
    // minted or mined coins are held back while a receipt still passes.
    QTest::newRow("minted with coins only")
        << coins << false << QStringLiteral("Minted") << qint64(100000000) << 0 << QString() << QString();
    QTest::newRow("mined with coins only")
        << coins << false << QStringLiteral("Mined") << qint64(100000000) << 0 << QString() << QString();
    // All eight decimals appear when they are needed; the short form in the other rows comes from
    // dropping trailing zeros.
    QTest::newRow("received with coins only")
        << coins << false << received << qint64(12345678) << 0 << incoming << QStringLiteral("+0.12345678 ZORV");
    QTest::newRow("disabled") << none << false << received << qint64(1) << 0 << QString() << QString();
    // The most talkative level is set, so it is the catching-up state that suppresses the notice.
    QTest::newRow("catching up") << all << true << received << qint64(1) << 0 << QString() << QString();
}

void StatusIndicatorsTests::transactionNotices() {
    QFETCH(QString, level);
    QFETCH(bool, catchingUp);
    QFETCH(QString, type);
    QFETCH(qint64, amount);
    QFETCH(int, unit);
    QFETCH(QString, title);
    QFETCH(QString, amountText);
    QStandardItemModel model(0, 6);
    // The angle brackets in the address would be altered by HTML escaping; the expected text has
    // them unchanged.
    AddTransactionRow(model, QStringLiteral("29/12/2026 21:04"), type, QStringLiteral("Alice <alice@example>"), amount);
    const QIcon icon(QStringLiteral(":/icons/tx_input"));
    // The notice takes its icon from the address column's decoration, so it has to be set on that
    // very cell.
    model.setData(model.index(0, TX_ADDRESS_COLUMN), icon, Qt::DecorationRole);

    const std::optional<Notice> notice = TransactionNotice(model, 0, level, unit, catchingUp);
    // An empty title in the table stands for no notice at all. Such rows end at the return below,
    // as an empty optional must not be dereferenced.
    QCOMPARE(notice.has_value(), !title.isEmpty());
    if (!notice) return;
    QCOMPARE(notice->title, title);
    QCOMPARE(notice->text, QStringLiteral("Date: 29/12/2026 21:04\nAmount: %1\nType: %2\nAddress: Alice "
                                          "<alice@example>\n")
                               .arg(amountText, type));
    // QIcon has no equality operator. Copies of one icon share the cache key, so equal keys show
    // that the icon was handed through and not loaded anew.
    QCOMPARE(notice->icon.cacheKey(), icon.cacheKey());
}

void StatusIndicatorsTests::messageNotices() {
    // Columns 2 received, 4 to, 5 from, 6 the message as HTML, 7 the kind (0 sent, 1 received).
    QStandardItemModel model(2, 8);
    // The two rows differ in column 7 alone, so a different result for them can come only from the
    // kind of message.
    for (int nRow = 0; nRow < 2; ++nRow) {
        model.setData(model.index(nRow, 2), QStringLiteral("29/12/2026 21:05"));
        model.setData(model.index(nRow, 4), QStringLiteral("ToAddr"));
        // The "%1" here and the "%2" in the message look like place markers. Filling the text by
        // chained arg() calls would replace them with other values.
        model.setData(model.index(nRow, 5), QStringLiteral("FromAddr %1"));
        // The notice shows plain text: the tags must vanish and the entity must turn into a single
        // ampersand.
        model.setData(model.index(nRow, 6), QStringLiteral("<p>Hello <b>there</b> &amp; %2</p>"));
        model.setData(model.index(nRow, 7), nRow == 0 ? 0 : 1);
    }
    QVERIFY(!MessageNotice(model, 0).has_value());
    const std::optional<Notice> notice = MessageNotice(model, 1);
    // A failed check returns here, before the optional is dereferenced below.
    QVERIFY(notice.has_value());
    QCOMPARE(notice->title, QStringLiteral("Incoming Message"));
    // The values go in at once: a "%1" inside one of them stays as it is.
    QCOMPARE(notice->text, QStringLiteral("Date: 29/12/2026 21:05\nFrom Address: FromAddr %1\nTo Address: "
                                          "ToAddr\nMessage: Hello there & %2\n"));
    QVERIFY(notice->icon.isNull());
}

TOVALINT_GUI_TEST_MAIN(StatusIndicatorsTests)
#include "statusindicators_tests.moc"

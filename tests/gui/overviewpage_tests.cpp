// The overview page on fake models: the balance captions, visibility, two-decimal cut and total; the display unit;
// the out-of-sync notices; the recent list (five newest active records, drawn by TxViewDelegate with its texts
// and colours); the click that names the source row; and the price line, hidden without a price service and
// written from the ticker's prices with one. A screenshot shows the page with a price line.
#include "harness/fakewalletfixture.h"
#include "harness/guitest.h"
#include "harness/screenshot.h"
#include "harness/txlines.h"

#include "qt/ardlumeunits.h"
#include "qt/overviewpage.h"
#include "qt/priceticker.h"
#include "qt/resources.h"
#include "qt/txviewdelegate.h"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>

#include <memory>

namespace {

// Amounts are whole numbers of the smallest unit, and this many make 1 ZORV: 5 * COIN is shown as
// "5.00 ZORV".
constexpr qint64 COIN = 100000000;

// The day sets both the date and the end of the address, so records made with different days
// differ in age and can be told apart. It must be a valid day of May, 1 to 31.
TxLine Recent(TxListRecord::Kind kind, int nDay, qint64 amount,
              TxListStatus::State state = TxListStatus::StateConfirmed, bool fCounts = true) {
    TxLine r;
    r.kind = kind;
    r.when = QDateTime(QDate(2024, 5, nDay), QTime(10, 30));
    r.amount = amount;
    r.state = state;
    r.countsForBalance = fCounts;
    r.address = QStringLiteral("PAt4zg6EaGgG7wvYCh1K7bsgLbsroSRD%1").arg(nDay);
    return r;
}

// Labels are found by their object names, so the name must be that of a label on the page.
// Renaming one in the page breaks these tests at run time, not when compiling.
QString Text(OverviewPage& page, const char* name) { return page.findChild<QLabel*>(name)->text(); }
// isVisibleTo() tells whether the label would be seen if the page were shown. isVisible() would be
// false for every label in the tests that never show the page.
bool Shown(OverviewPage& page, const char* name) { return page.findChild<QLabel*>(name)->isVisibleTo(&page); }

// How many pixels of the colour the rectangle of the image holds.
int CountColour(const QImage& image, const QRect& rect, const QColor& colour) {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. A rectangle at
    // 300, 6 of size 100 by 26 covers columns 300 to 399 and rows 6 to 31.
    for (int y = rect.top(); y <= rect.bottom(); y++)
        for (int x = rect.left(); x <= rect.right(); x++)
            if (image.pixelColor(x, y) == colour) n++;
    return n;
}

} // namespace

// QObject has to be the first base for moc. The fixture brings the wallet, options, table and book
// that the tests use.
class OverviewPageTests : public QObject, protected FakeWalletFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void balanceLayout_data();
    void balanceLayout();
    void displayUnitRedraws();
    void outOfSyncNotices();
    void recentListAndClicks();
    void delegateTextsAndColours();
    void priceLine();

private:
    std::unique_ptr<OverviewPage> page;
};

// The wallet is made before the page, and cleanup() goes the other way round: the page is bound to
// the wallet's models and must be gone before they are dropped.
void OverviewPageTests::init() {
    makeFakeWallet();
    page = std::make_unique<OverviewPage>();
}

void OverviewPageTests::cleanup() {
    page.reset();
    dropFakeWallet();
}

void OverviewPageTests::balanceLayout_data() {
    QTest::addColumn<qint64>("spendable");
    QTest::addColumn<qint64>("stake");
    QTest::addColumn<qint64>("unconfirmed");
    QTest::addColumn<qint64>("confirming");
    QTest::addColumn<qint64>("immature");
    QTest::addColumn<QString>("caption"); // empty: hidden
    QTest::addColumn<QString>("unconfirmedText");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("immatureShown");
    QTest::newRow("nothing unconfirmed") << 5 * COIN << qint64(0) << qint64(0) << qint64(0) << qint64(0) << QString()
                                         << "0.00 ZORV"
                                         << "5.00 ZORV" << false;
    // The line shows the larger of the two amounts and its caption says which one it is, here 3
    // confirming over 1 unconfirmed. The total takes only the unconfirmed one: 5 + 2 + 1 = 8.
    QTest::newRow("less unconfirmed than confirming")
        << 5 * COIN << 2 * COIN << 1 * COIN << 3 * COIN << qint64(0) << "Confirming"
        << "3.00 ZORV"
        << "8.00 ZORV" << false;
    // On a tie the caption is "Unconfirmed". Immature coins count towards the total: 5 + 3 + 4 =
    // 12.
    QTest::newRow("as much unconfirmed as confirming")
        << 5 * COIN << qint64(0) << 3 * COIN << 3 * COIN << 4 * COIN << "Unconfirmed"
        << "3.00 ZORV"
        << "12.00 ZORV" << true;
    // Confirming coins alone bring up the line but leave the total at zero.
    QTest::newRow("only confirming") << qint64(0) << qint64(0) << qint64(0) << COIN / 2 << qint64(0) << "Confirming"
                                     << "0.50 ZORV"
                                     << "0.00 ZORV" << false;
    // Amounts are cut, not rounded. The total is 12600000 + 99999 = 12699999, or 0.12699999, which
    // rounding would turn into 0.13. The line stays visible although its text reads 0.00, since
    // the amount behind it is not zero.
    QTest::newRow("digits beyond the second cut")
        << 12600000LL << qint64(0) << 99999LL << qint64(0) << qint64(0) << "Unconfirmed"
        << "0.00 ZORV"
        << "0.12 ZORV" << false;
}

void OverviewPageTests::balanceLayout() {
    QFETCH(qint64, spendable);
    QFETCH(qint64, stake);
    QFETCH(qint64, unconfirmed);
    QFETCH(qint64, confirming);
    QFETCH(qint64, immature);
    QFETCH(QString, caption);
    QFETCH(QString, unconfirmedText);
    QFETCH(QString, total);
    QFETCH(bool, immatureShown);
    page->bindModel(wallet.get());
    // The balances arrive after the page was bound, so this checks that the page follows a change.
    // The order is spendable, minted, stake, unconfirmed, confirming, immature.
    wallet->setBalances({spendable, 7 * COIN, stake, unconfirmed, confirming, immature});
    QCOMPARE(Text(*page, "labelBalance"), ArdlumeUnits::formatAmountWithUnit(0, spendable, false, 2));
    // The minted sum is fixed at 7 and is not part of the total, which is 5.00 in the first row.
    QCOMPARE(Text(*page, "labelTotalMinted"), QStringLiteral("7.00 ZORV"));
    QCOMPARE(Text(*page, "labelTotal"), total);
    QCOMPARE(Shown(*page, "label_3"), !caption.isEmpty());
    QCOMPARE(Shown(*page, "labelUnconfirmed"), !caption.isEmpty());
    if (!caption.isEmpty()) QCOMPARE(Text(*page, "label_3"), caption);
    // The text is compared even when the label is hidden: it then still holds "0.00 ZORV".
    QCOMPARE(Text(*page, "labelUnconfirmed"), unconfirmedText);
    QCOMPARE(Shown(*page, "labelImmature"), immatureShown);
    QCOMPARE(Shown(*page, "labelImmatureText"), immatureShown);
}

void OverviewPageTests::displayUnitRedraws() {
    // Here the balances are set before the page is bound, so the first text comes from binding
    // alone.
    wallet->balances = {12600000, 0, 0, 0, 0, 0};
    page->bindModel(wallet.get());
    QCOMPARE(Text(*page, "labelBalance"), QStringLiteral("0.12 ZORV"));
    options->SetDisplayUnit(ArdlumeUnits::MilliZorv);
    // The page must redraw from the amount and not from the text it shows: 0.126 ZORV is 126.00
    // mZORV, whereas the cut 0.12 would give 120.00.
    QCOMPARE(Text(*page, "labelBalance"), QStringLiteral("126.00 mZORV"));
}

void OverviewPageTests::outOfSyncNotices() {
    // No model is bound: a new page shows both notices until it is told otherwise.
    QCOMPARE(Text(*page, "labelWalletStatus"), QStringLiteral("(out of sync)"));
    QCOMPARE(Text(*page, "labelTransactionsStatus"), QStringLiteral("(out of sync)"));
    QVERIFY(Shown(*page, "labelWalletStatus") && Shown(*page, "labelTransactionsStatus"));
    for (const char* name : {"labelWalletStatus", "labelTransactionsStatus"})
        QCOMPARE(page->findChild<QLabel*>(name)->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    page->setOutOfSyncVisible(false);
    QVERIFY(!Shown(*page, "labelWalletStatus") && !Shown(*page, "labelTransactionsStatus"));
    page->setOutOfSyncVisible(true);
    QVERIFY(Shown(*page, "labelWalletStatus") && Shown(*page, "labelTransactionsStatus"));
}

void OverviewPageTests::recentListAndClicks() {
    QList<TxLine> rows;
    // Row i holds day i + 1 with an amount of as many coins, so an amount read from the list later
    // names its day.
    for (int day = 1; day <= 9; day++)
        rows.append(Recent(TxListRecord::KindMinted, day, day * COIN));
    rows[8].state = TxListStatus::StateConflicted; // the newest, never shown
    rows[6].state = TxListStatus::StateNotAccepted;
    Lines(*table, *book, rows);
    page->bindModel(wallet.get());
    QListView* list = page->findChild<QListView*>(QStringLiteral("listTransactions"));
    QAbstractItemModel* recent = list->model();
    // Nine records less the two inactive ones leave seven, of which the list keeps five.
    QCOMPARE(recent->rowCount(), 5);
    QList<qint64> amounts;
    for (int i = 0; i < recent->rowCount(); i++)
        amounts.append(recent->index(i, 0).data(TransactionTableModel::RoleAmountValue).toLongLong() / COIN);
    // Newest first, with day 9 conflicted and day 7 not accepted: 8, 6, 5, 4, 3.
    QCOMPARE(amounts, (QList<qint64>{8, 6, 5, 4, 3}));
    QCOMPARE(list->modelColumn(), int(TransactionTableModel::AddressColumn));

    QSignalSpy clicked(page.get(), &OverviewPage::transactionClicked);
    page->resize(701, 700);
    // The page has to be on screen before the row's rectangle is asked for, as the list is laid
    // out only then.
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // The index must be in the column the list displays, because QListView returns an empty
    // rectangle for any other.
    const QRect second = list->visualRect(recent->index(1, TransactionTableModel::AddressColumn));
    QCOMPARE(second.height(), TxViewDelegate::ICON_SIZE);
    // The click goes to the viewport, since visualRect() is given in its coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QCOMPARE(clicked.size(), 1);
    const QModelIndex source = clicked[0][0].toModelIndex();
    // The signal must carry an index of the full table, not of the shortened list. The click was
    // on list row 1, which is day 6 and so row 5 of the table.
    QCOMPARE(source.model(), static_cast<QAbstractItemModel*>(table.get()));
    QCOMPARE(source.row(), 5); // the record of day 6
}

void OverviewPageTests::delegateTextsAndColours() {
    // 150 * COIN / 100 is 1.5 coins in whole numbers. Square brackets mark an amount that does not
    // count for the balance, and a receipt gets a plus sign.
    QCOMPARE(TxViewDelegate::amountText(ArdlumeUnits::Zorv, 150 * COIN / 100, true), QStringLiteral("+1.50 ZORV"));
    QCOMPARE(TxViewDelegate::amountText(ArdlumeUnits::Zorv, 150 * COIN / 100, false), QStringLiteral("[+1.50 ZORV]"));
    QCOMPARE(TxViewDelegate::amountText(ArdlumeUnits::Zorv, -2 * COIN, true), QStringLiteral("-2.00 ZORV"));
    QCOMPARE(TxViewDelegate::amountText(ArdlumeUnits::Zorv, -2 * COIN, false), QStringLiteral("[-2.00 ZORV]"));

    struct ColourCase {
        const char* name;
        qint64 amount;
        bool fCounts;
        QColor amountColour;
    };
    const QColor red(255, 0, 0);
    const QColor grey(128, 128, 128);
    const QColor text = QApplication::palette().color(QPalette::Text);
    // Red wins over grey: a payment is red whether it counts or not, and only an uncounted receipt
    // is grey.
    const QList<ColourCase> cases = {
        {"counted receipt", 150 * COIN / 100, true, text},
        {"uncounted receipt", 150 * COIN / 100, false, grey},
        {"counted payment", -2 * COIN, true, red},
        {"uncounted payment", -2 * COIN, false, red},
    };
    for (const ColourCase& c : cases) {
        FakeTransactionTableModel model(wallet.get());
        Lines(model, *book,
              {Recent(TxListRecord::KindReceivedWithAddress, 3, c.amount, TxListStatus::StateConfirmed, c.fCounts)});
        TxViewDelegate delegate;
        QImage image(400, 64, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font = QApplication::font();
        font.setStyleStrategy(QFont::NoAntialias); // whole pixels of the pen's colour
        painter.setFont(font);
        // The delegate is called directly, without a view, so the rectangle and palette a view
        // would supply are filled in by hand.
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 64);
        option.palette = QApplication::palette();
        delegate.paint(&painter, option, model.index(0, TransactionTableModel::AddressColumn));
        painter.end();
        // The amount stands at the right of the upper half, the time at its left.
        const QRect amountArea(300, 6, 100, 26);
        // More than ten pixels are asked for, so that a few stray ones do not pass as drawn text.
        QVERIFY2(CountColour(image, amountArea, c.amountColour) > 10, c.name);
        for (const QColor& other : {red, grey})
            if (other != c.amountColour) QVERIFY2(CountColour(image, amountArea, other) == 0, c.name);
        // The time keeps the normal text colour in every case, whatever colour the amount has.
        QVERIFY2(CountColour(image, QRect(72, 6, 100, 26), text) > 10, c.name);
    }
    TxViewDelegate delegate;
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(64, 64));
}

void OverviewPageTests::priceLine() {
    // Without a price service the line is hidden and the ticker has no URL.
    page->bindModel(wallet.get());
    QVERIFY(!Shown(*page, "labelZvqValue"));
    QVERIFY(!Shown(*page, "labelZvqValueText"));
    QVERIFY(!page->priceTicker()->hasHost());

    // A service on a port where nothing listens: the line shows the stored prices meanwhile.
    options->strTickerHost = QStringLiteral("127.0.0.1:1");
    // The page is built anew after the host was set, because the first one was already bound
    // without a service.
    page = std::make_unique<OverviewPage>();
    wallet->balances = {250 * COIN, 12 * COIN, 3 * COIN, COIN, 0, 2 * COIN};
    Lines(*table, *book,
          {Recent(TxListRecord::KindReceivedWithAddress, 3, 150 * COIN / 100),
           Recent(TxListRecord::KindSentToAddress, 4, -2 * COIN),
           Recent(TxListRecord::KindMinted, 5, 3 * COIN, TxListStatus::StateImmature, false),
           Recent(TxListRecord::KindSentToAddress, 6, -75 * COIN / 100, TxListStatus::StateConfirmed, false)});
    page->bindModel(wallet.get());
    QVERIFY(Shown(*page, "labelZvqValue"));
    QCOMPARE(page->priceTicker()->tickerUrl().toString(), QStringLiteral("https://127.0.0.1:1/v1/ticker/tovalint/"));
    // The reply is handed to the ticker directly, so the prices do not depend on the network. Both
    // prices are strings inside an object in an array.
    QVERIFY(page->priceTicker()->readPrices("[{\"price_usd\": \"0.05\", \"price_zvq\": \"0.0000123\", \"name\": \"" +
                                            QByteArray(80, 'n') + "\"}]"));
    page->updateZvqValueLabel(page->priceTicker()->zvqPrice(), page->priceTicker()->usdPrice());
    // Only the spendable 250 are valued: 250 * 0.0000123 = 0.003075 and 250 * 0.05 = 12.50. With
    // stake, unconfirmed and immature coins it would be 256 and $12.80.
    QCOMPARE(Text(*page, "labelZvqValue"), QStringLiteral("0.003075 ZVQ / $12.50 USD"));
    page->setOutOfSyncVisible(false);
    page->resize(760, 700);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QVERIFY(!SaveScreenshot(page.get(), QStringLiteral("overviewpage")).isEmpty());
    // The request to the dead port may still be open, so the test waits up to five seconds for it
    // to end before cleanup() destroys the page.
    QTRY_VERIFY_WITH_TIMEOUT(!PriceTicker::requestPending(), 5000);
}

TOVALINT_GUI_TEST_MAIN(OverviewPageTests)
#include "overviewpage_tests.moc"

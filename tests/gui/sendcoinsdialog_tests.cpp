// The send page and its entries on a fake wallet model: invalid fields coloured without a box, the order of the
// split-block refusals, the confirmation text (escaped label and address, the split text, always in ZORV), the box
// of every send result, the cleared page, the change options, payment URIs (also one that comes during a send),
// Enter and Escape, the tab order, the coin-control panel, and an entry's pick from the real address book.
#include "harness/addressbookchooser.h"
#include "harness/clipboardprobe.h"
#include "harness/fakeaddresstablemodel.h"
#include "harness/fakeoptionsmodel.h"
#include "harness/fakewalletmodel.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"

#include "chain/chainparams.h"
#include "crypto/key.h"
#include "qt/ardlumeamountfield.h"
#include "qt/coincontroldialog.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/sendcoinsdialog.h"
#include "qt/sendcoinsentry.h"
#include "script/base58.h"
#include "script/stealth.h"
#include "testutil/scriptfixtures.h"
#include "wallet/coinselection.h"
#include "wallet/wallettx.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <deque>
#include <memory>

namespace {

// Amounts are whole numbers of hundred-millionths of a coin, so 150000000 is the "1.50 ZORV" that
// confirmationText expects. Tests that need fractions multiply first and divide last, to stay in
// integers.
constexpr int64_t COIN = 100000000;
// Address fields are compared with this string as a whole, while AmountLooksInvalid searches for
// the colour alone. If the page's colour changes, both places have to follow.
const QString INVALID_LOOK = "background:#FF8080";

// The key number is the identity used throughout the tests: 1 and 2 belong to the fake wallet, 5
// is Carol, 6 is Dave, and 4 is an address the wallet neither owns nor has a label for.
CDestination DestOf(int nKey) { return CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()); }
QString AddressOf(int nKey) { return QString::fromStdString(CBase58Address(DestOf(nKey)).Encode()); }
// The same key's address on the test network.
QString TestNetAddressOf(int nKey) {
    // The selected chain is global, and encoding an address depends on it. It has to be switched
    // back before returning, or every later AddressOf in the test would yield test-network text as
    // well.
    SelectChainParameters(true);
    const QString address = AddressOf(nKey);
    SelectChainParameters(false);
    return address;
}
// Builds the address from two public keys, one for scanning and one for spending, so two different
// fixture keys are needed. The raw key bytes go in, not their hashes as in DestOf.
QString StealthAddressOf(int nScanKey, int nSpendKey) {
    CStealthAddress sx;
    sx.vchScanPubKey = FixtureKey(nScanKey).GetPubKey().Raw();
    sx.vchSpendPubKey = FixtureKey(nSpendKey).GetPubKey().Raw();
    return QString::fromStdString(sx.ToBase58());
}
// An address that names a script instead of a key. In changeAddressTexts it is accepted as a
// destination but still draws the unknown-address warning, since it is not among the model's owned
// addresses.
QString ScriptAddress() { return QString::fromStdString(CBase58Address(CDestination(CScriptID(uint160()))).Encode()); }

// What the send flow's boxes showed, answering the question with Yes (or Cancel) and every warning with OK.
class BoxAnswers {
public:
    // Must be constructed before the click that starts a send: a message box runs its own event
    // loop, so the click does not return until something has answered it. The callback given as
    // during runs while the question is still open.
    explicit BoxAnswers(QMessageBox::StandardButton question = QMessageBox::Yes, std::function<void()> during = {})
        : responder([this, question, during](QWidget* modal) {
              QMessageBox* box = qobject_cast<QMessageBox*>(modal);
              // Modal widgets that are not message boxes are neither recorded nor answered here,
              // so a test that opens the address chooser needs a responder of its own.
              if (!box) return;
              texts << box->text();
              titles << box->windowTitle();
              // The icon tells the confirmation from the warnings. Texts and titles are recorded
              // before the button is clicked, so they are kept in the order shown: the question
              // comes first and a result box last.
              if (box->icon() == QMessageBox::Question) {
                  // Runs before the click that closes the question, so whatever the callback does
                  // happens in the middle of a send. The URI tests depend on this order.
                  if (during) during();
                  box->button(question)->click();
              } else {
                  // Assumes that a box with any other icon has an OK button, because
                  // QMessageBox::button returns null for a button the box does not have.
                  box->button(QMessageBox::Ok)->click();
              }
          }) {}
    QStringList texts;
    QStringList titles;

private:
    // Declared last on purpose of order: members are constructed in declaration order and
    // destroyed in reverse, so the two lists the callback writes to exist before the responder
    // does and outlive it.
    ModalResponder responder;
};

} // namespace

// Qt Test runs init before and cleanup after every test function and every data row, so each row
// starts with a fresh options model, wallet model and address book. The coin-control selection,
// the address picker and the fee are static or global and are not renewed that way; init and
// cleanup set them by hand.
class SendCoinsDialogTests : public QObject {
    Q_OBJECT

    FakeOptionsModel* options = nullptr;
    // The fixture owns this and the two neighbouring pointers: init allocates them and cleanup
    // deletes them. Pages and entries are locals of the test functions, so they are gone before
    // the model they were bound to.
    FakeWalletModel* model = nullptr;
    FakeAddressTableModel* book = nullptr;
    // A deque because Coin hands out pointers to its elements. Appending to a deque leaves
    // existing elements where they are, whereas a growing vector would move them and leave earlier
    // outputs dangling.
    std::deque<CWalletTx> txs;

    // Searches the page's widget tree afresh on every call, so the result reflects entries added
    // or removed since. The tests take first() and last() as the oldest and the newest entry.
    QList<SendCoinsEntry*> Entries(SendCoinsDialog& page) { return page.findChildren<SendCoinsEntry*>(); }
    // The fields are found by object name. Renaming one in the entry's form makes findChild return
    // null, and the tests then crash on the pointer instead of failing a comparison.
    QValidatedLineEdit* PayTo(SendCoinsEntry* entry) { return entry->findChild<QValidatedLineEdit*>("payTo"); }
    QValidatedLineEdit* Label(SendCoinsEntry* entry) { return entry->findChild<QValidatedLineEdit*>("addAsLabel"); }
    QValidatedLineEdit* Note(SendCoinsEntry* entry) { return entry->findChild<QValidatedLineEdit*>("note"); }
    ArdlumeAmountField* Amount(SendCoinsEntry* entry) { return entry->findChild<ArdlumeAmountField*>("payAmount"); }
    // The colour may sit on the composite field itself or on a widget inside it, so the children
    // are searched first and the field last. One match is enough.
    bool AmountLooksInvalid(SendCoinsEntry* entry) {
        for (QWidget* w : Amount(entry)->findChildren<QWidget*>())
            if (w->styleSheet().contains("#FF8080")) return true;
        return Amount(entry)->styleSheet().contains("#FF8080");
    }
    // Goes through setRecipient rather than typing, so the label given here replaces any looked-up
    // one, including when it is empty. Filling Carol's address without a label therefore leaves
    // the label field empty.
    void Fill(SendCoinsEntry* entry, const QString& address, qint64 nAmount, const QString& label = QString()) {
        SendCoinsTarget target;
        target.address = address;
        target.label = label;
        target.amount = nAmount;
        entry->setRecipient(target);
    }
    QPushButton* Button(SendCoinsDialog& page, const char* name) { return page.findChild<QPushButton*>(name); }
    QCheckBox* Box(SendCoinsDialog& page, const char* name) { return page.findChild<QCheckBox*>(name); }
    // A spendable coin the fake lists.
    CSpendableOutput Coin(int nKey, int64_t nValue) {
        CTransaction tx;
        // The time grows with the number of transactions already made, so two coins with the same
        // key and value still get different hashes and can be selected separately.
        tx.nTime = FIXTURE_TX_TIME + uint32_t(txs.size());
        tx.vin.resize(1);
        CScript script;
        script.PayToDestination(DestOf(nKey));
        tx.vout.push_back(CTxOut(nValue, script));
        txs.emplace_back(nullptr, tx);
        // Points into txs, so the returned value is good only until cleanup clears the deque.
        return CSpendableOutput(&txs.back(), 0, 6);
    }

private slots:
    void init() {
        options = new FakeOptionsModel();
        model = new FakeWalletModel(options);
        // Ownership is a plain list of address strings in the fake. Tests of the split tool must
        // pay key 1 or 2 to get past its ownership check.
        model->ownedAddresses << AddressOf(1) << AddressOf(2);
        model->mapPublicKeys[FixtureKey(1).GetPubKey().ComputeKeyID()] = FixtureKey(1).GetPubKey();
        // Carol is entered twice, here and in the book below, and the two have to agree. Dave is
        // in the book alone, which lets a test tell which of the two a label came from.
        model->mapLabels[AddressOf(5)] = "Carol";
        // The address book the entries look labels up in and pick from.
        book = new FakeAddressTableModel();
        book->addRow(AddressTableRow::RowSending, "Carol", AddressOf(5));
        book->addRow(AddressTableRow::RowSending, "Dave", AddressOf(6));
        book->addRow(AddressTableRow::RowReceiving, "Mine", AddressOf(1));
        model->addressTable = book;
        // The selection is a static member of the dialog class, so inputs or a change address
        // chosen in one test would otherwise carry over into the next one.
        CoinControlDialog::selection->UnSelectAll();
        CoinControlDialog::selection->destChange = CDestination();
        CoinControlDialog::selection->fReturnChange = false;
        CoinControlDialog::pendingAmounts.clear();
        // A fee of 10000 is 0.0001 of a coin. The coin-control figures are built on it, such as
        // the change of 0.9999 and the amount after fee of 1.9999.
        nUserTxFee = 10000;
    }
    void cleanup() {
        // The picker is static and some tests install lambdas, one of which holds a reference to a
        // local counter. It has to be dropped before the next test, and
        // entryPicksFromTheSendingBook needs the real chooser back.
        SendCoinsEntry::setAddressPicker(nullptr);
        // Repeats the reset of init because cleanup also runs when a check fails halfway through a
        // test, with inputs still selected.
        CoinControlDialog::selection->UnSelectAll();
        CoinControlDialog::selection->destChange = CDestination();
        CoinControlDialog::selection->fReturnChange = false;
        // The model holds pointers to the book and the options, so it goes first. The transactions
        // go last, since the model's spendable outputs point into them.
        delete model;
        delete book;
        delete options;
        txs.clear();
    }

    void emptyEntryShowsInvalidFieldsWithoutABox() {
        SendCoinsDialog page;
        page.bindModel(model);
        // No box is expected, but the responder is still needed: an unexpected one would otherwise
        // block the click forever instead of failing the check on boxes.texts.
        BoxAnswers boxes;
        Button(page, "sendButton")->click();
        SendCoinsEntry* entry = Entries(page).first();
        QCOMPARE(PayTo(entry)->styleSheet(), INVALID_LOOK);
        QVERIFY(AmountLooksInvalid(entry));
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(model->sendCalls.isEmpty());
    }

    void everyEntryIsExamined() {
        SendCoinsDialog page;
        page.bindModel(model);
        Fill(Entries(page).first(), AddressOf(4), COIN);
        SendCoinsEntry* second = page.addEntry();
        // Both fields of the second entry are bad and both must be coloured, so the check may stop
        // neither at the first entry nor at the first bad field. The valid first entry shows that
        // the colour is not spread to its neighbours.
        Fill(second, "not-an-address", 0);
        BoxAnswers boxes;
        Button(page, "sendButton")->click();
        QCOMPARE(PayTo(Entries(page).first())->styleSheet(), QString());
        QVERIFY(!AmountLooksInvalid(Entries(page).first()));
        QCOMPARE(PayTo(second)->styleSheet(), INVALID_LOOK);
        QVERIFY(AmountLooksInvalid(second));
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(model->sendCalls.isEmpty());
    }

    void entryChecks_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("fPasses");
        QTest::addColumn<bool>("fAddressInvalid");
        QTest::addColumn<bool>("fAmountInvalid");
        QTest::addColumn<int>("kind");
        QTest::newRow("valid") << AddressOf(4) << "1.5" << true << false << false << 1;
        QTest::newRow("zero amount") << AddressOf(4) << "0" << false << false << true << 1;
        QTest::newRow("amount not a number") << AddressOf(4) << "" << false << false << true << 1;
        QTest::newRow("other network") << TestNetAddressOf(4) << "1" << false << true << false << 1;
        // These four characters are exactly the letters and digits that Base58 leaves out.
        QTest::newRow("not base58") << "0OIl"
                                    << "1" << false << true << false << 1;
        // The last column is the address kind the entry reports: 2 for a stealth address, 1 for
        // the rest, including texts that are no address at all.
        QTest::newRow("stealth address") << StealthAddressOf(6, 7) << "1" << true << false << false << 2;
        // Every character is valid Base58 and the text is long, yet it must fail and keep kind 1.
        // Length alone does not make a stealth address.
        QTest::newRow("long text, no stealth address") << QString(76, '2') << "1" << false << true << false << 1;
    }
    void entryChecks() {
        QFETCH(QString, address);
        QFETCH(QString, amount);
        QFETCH(bool, fPasses);
        QFETCH(bool, fAddressInvalid);
        QFETCH(bool, fAmountInvalid);
        QFETCH(int, kind);
        SendCoinsEntry entry;
        entry.bindModel(model);
        // QLineEdit::setText does not refuse text the validator would reject, so a row like "0OIl"
        // reaches checkFields. Typed characters would be filtered first.
        PayTo(&entry)->setText(address);
        Amount(&entry)->setAmountText(amount);
        QCOMPARE(entry.checkFields(), fPasses);
        QCOMPARE(PayTo(&entry)->styleSheet() == INVALID_LOOK, fAddressInvalid);
        QCOMPARE(AmountLooksInvalid(&entry), fAmountInvalid);
        // The kind is compared for rejected rows too, so a failed check must still leave a defined
        // kind behind.
        QCOMPARE(entry.recipient().addressKind, kind);
    }

    void entryWithoutModelStopsAtTheValidator() {
        SendCoinsEntry entry;
        PayTo(&entry)->setText(TestNetAddressOf(4));
        Amount(&entry)->setAmountValue(COIN);
        // The other network's address passes here although the same address fails in entryChecks.
        // The network is judged through the model, and without one just the field's validator is
        // left.
        QVERIFY(entry.checkFields());
        int nPicks = 0;
        // The stub counts its calls and would report a pick each time, so a count of 0 shows that
        // the button did nothing, not that the pick was cancelled.
        SendCoinsEntry::setAddressPicker([&](QWidget*, WalletModel*, QString*) { return ++nPicks > 0; });
        entry.findChild<QToolButton*>("addressBookButton")->click();
        QCOMPARE(nPicks, 0);
    }

    void entryLabelsAndFields() {
        SendCoinsEntry entry;
        entry.bindModel(model);
        // Typing a known address fills its label; an unknown one afterwards leaves it.
        QTest::keyClicks(PayTo(&entry), AddressOf(5));
        QCOMPARE(Label(&entry)->text(), QString("Carol"));
        // Key 4 has no label anywhere. The lookup changes the label when it finds one and does not
        // clear it when it finds none, so Carol remains from the address before.
        PayTo(&entry)->setText(AddressOf(4));
        QCOMPARE(Label(&entry)->text(), QString("Carol"));
        // A recipient's empty label wins over the looked-up one.
        SendCoinsTarget target;
        target.address = AddressOf(5);
        // Thirty characters against a field that holds 24: the note is cut to its first 24 on the
        // way in, and no error is raised.
        target.note = QString(30, 'n');
        target.amount = 3 * COIN;
        entry.setRecipient(target);
        QCOMPARE(Label(&entry)->text(), QString());
        QCOMPARE(Note(&entry)->text(), QString(24, 'n'));
        QCOMPARE(entry.recipient().amount, 3 * COIN);
        QVERIFY(!entry.isEmptyEntry());

        ClipboardProbe probe;
        QApplication::clipboard()->setText(AddressOf(6));
        entry.findChild<QToolButton*>("pasteButton")->click();
        QCOMPARE(PayTo(&entry)->text(), AddressOf(6));

        // The picker answers in two ways: the return value says whether a pick was made, and the
        // string receives the address. The entry may use the string only after true.
        SendCoinsEntry::setAddressPicker([](QWidget*, WalletModel*, QString* address) {
            *address = AddressOf(7);
            return true;
        });
        entry.findChild<QToolButton*>("addressBookButton")->click();
        QCOMPARE(PayTo(&entry)->text(), AddressOf(7));
        // Writes to the string and still returns false, which proves that the return value decides
        // and not whether the string was filled.
        SendCoinsEntry::setAddressPicker([](QWidget*, WalletModel*, QString* address) {
            *address = "ignored";
            return false;
        });
        entry.findChild<QToolButton*>("addressBookButton")->click();
        QCOMPARE(PayTo(&entry)->text(), AddressOf(7));

        entry.clear();
        QVERIFY(entry.isEmptyEntry());
        QCOMPARE(entry.recipient().amount, 0);
    }

    void entryPicksFromTheSendingBook() {
        SendCoinsDialog page;
        page.bindModel(model);
        page.resize(900, 500);
        page.show();
        SendCoinsEntry* entry = Entries(page).first();
        QToolButton* button = entry->findChild<QToolButton*>("addressBookButton");
        {
            // The real chooser, over the sending book only, from the send page.
            AddressBookChooser chooser(AddressOf(6), "addressbookpage_pick_from_send_page");
            // Has to exist before the click, because the chooser is modal and the click returns
            // only after it has closed. The inner scope ends the responder before the next one is
            // made.
            ModalResponder responder(chooser.Answer());
            button->click();
            QCOMPARE(chooser.nChoosers, 1);
            QVERIFY(!chooser.fMissed);
            QCOMPARE(chooser.title, QString("Address Book"));
            // "Mine" is missing although it is in the book, because its row is a receiving one.
            // Both sending rows are listed, in the order they were added.
            QCOMPARE(chooser.listed, (QStringList{AddressOf(5), AddressOf(6)}));
        }
        QCOMPARE(PayTo(entry)->text(), AddressOf(6));
        // Dave's label exists only in the address table and not in the model's label map, so this
        // text can only have come through the book.
        QCOMPARE(Label(entry)->text(), QString("Dave"));
        // The amount is next.
        QVERIFY(page.focusWidget() == Amount(entry) || Amount(entry)->isAncestorOf(page.focusWidget()));
        // Escape leaves the fields as they were.
        {
            AddressBookChooser chooser; // nothing to pick: Escape
            ModalResponder responder(chooser.Answer());
            button->click();
            QCOMPARE(chooser.nChoosers, 1);
            QVERIFY(!chooser.fMissed);
        }
        QCOMPARE(PayTo(entry)->text(), AddressOf(6));
        QCOMPARE(Label(entry)->text(), QString("Dave"));
        // A second pick replaces the address, and its label follows.
        {
            AddressBookChooser chooser(AddressOf(5));
            ModalResponder responder(chooser.Answer());
            button->click();
        }
        QCOMPARE(PayTo(entry)->text(), AddressOf(5));
        QCOMPARE(Label(entry)->text(), QString("Carol"));
    }

    void removeButtonsAndRemoval() {
        SendCoinsDialog page;
        page.bindModel(model);
        QToolButton* firstDelete = Entries(page).first()->findChild<QToolButton*>("deleteButton");
        // The last remaining entry cannot be removed. The button is enabled from two entries on,
        // and the state of the first entry's button has to follow as others come and go.
        QVERIFY(!firstDelete->isEnabled());
        SendCoinsEntry* second = page.addEntry();
        QVERIFY(firstDelete->isEnabled());
        QVERIFY(second->findChild<QToolButton*>("deleteButton")->isEnabled());
        second->findChild<QToolButton*>("deleteButton")->click();
        // Counted straight after the click, without returning to the event loop. The page must
        // take a removed entry out of its widget tree at once; a merely deferred deletion would
        // still be found here.
        QCOMPARE(Entries(page).size(), 1);
        QVERIFY(!firstDelete->isEnabled());
    }

    void splitBlockRefusals_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("message");
        const QString outside = "The split block tool does not work when sending to outside addresses. Try again.";
        const QString multiple = "The split block tool does not work with multiple addresses. Try again.";
        QTest::newRow("another wallet's address") << QStringList({AddressOf(4)}) << outside;
        QTest::newRow("stealth address") << QStringList({StealthAddressOf(6, 7)}) << outside;
        // An empty address is not one of the wallet's own, so the ownership refusal comes first
        // and the field is not coloured as it would be in an ordinary send.
        QTest::newRow("empty address: ownership before the fields") << QStringList({QString()}) << outside;
        // Breaks two rules at once, being two addresses with one of them foreign. The outside
        // message must win, so ownership is settled for all entries before their number is looked
        // at.
        QTest::newRow("own, then outside") << QStringList({AddressOf(1), AddressOf(4)}) << outside;
        QTest::newRow("two own addresses") << QStringList({AddressOf(1), AddressOf(2)}) << multiple;
    }
    void splitBlockRefusals() {
        QFETCH(QStringList, addresses);
        QFETCH(QString, message);
        SendCoinsDialog page;
        page.bindModel(model);
        Box(page, "splitBlockCheckBox")->setChecked(true);
        // Ticking the box reaches the model immediately, not only on sending. That is why a
        // refusal has to clear both the box and the model's flag.
        QVERIFY(model->splitOutputs());
        for (int i = 0; i < addresses.size(); ++i)
            Fill(i == 0 ? Entries(page).first() : page.addEntry(), addresses[i], COIN);
        BoxAnswers boxes;
        Button(page, "sendButton")->click();
        // Comparing the whole list also proves that no confirmation follows the refusal.
        QCOMPARE(boxes.texts, QStringList({message}));
        QCOMPARE(boxes.titles, QStringList({"Send Coins"}));
        QVERIFY(!Box(page, "splitBlockCheckBox")->isChecked());
        QVERIFY(!model->splitOutputs());
        QVERIFY(model->sendCalls.isEmpty());
        // No entry is coloured, not even the one with the empty address: the refusal ends the send
        // before the fields are examined.
        for (SendCoinsEntry* entry : Entries(page))
            QCOMPARE(PayTo(entry)->styleSheet(), QString());
    }

    void confirmationText() {
        options->nUnit = 1; // mZORV on the page, ZORV in the question
        SendCoinsDialog page;
        page.bindModel(model);
        // The label holds the characters that matter in rich text. The question uses bold tags, so
        // an unescaped "<Alice & Bob>" would be read as markup and vanish from the text.
        Fill(Entries(page).first(), AddressOf(4), 150000000, "<Alice & Bob>");
        Fill(page.addEntry(), AddressOf(5), COIN / 4, "Carol");
        BoxAnswers boxes(QMessageBox::Cancel);
        Button(page, "sendButton")->click();
        QCOMPARE(boxes.titles, QStringList({"Confirm send coins"}));
        QCOMPARE(boxes.texts.first(),
                 QString("Are you sure you want to send <b>1.50 ZORV</b> to &lt;Alice &amp; Bob&gt; "
                         "(%1) and <b>0.25 ZORV</b> to Carol (%2)?")
                     .arg(AddressOf(4), AddressOf(5)));
        QVERIFY(model->sendCalls.isEmpty());
        // Filling is barred while a send runs. After a cancelled question it must be allowed
        // again, or later payment URIs would never reach the page.
        QVERIFY(page.fillAllowed());
        QCOMPARE(Entries(page).size(), 2);
    }

    void splitConfirmationAndBlockCount_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("nBlocks");
        QTest::addColumn<QString>("each");
        QTest::newRow("4") << "4" << 4 << "25.00 ZORV";
        // The count is cut to a whole number, so 2.9 gives 2 blocks of 100 / 2 = 50 coins. Text
        // that is no number and values below 1 all end up as 1, which also keeps the division from
        // meeting zero.
        QTest::newRow("2.9 is 2") << "2.9" << 2 << "50.00 ZORV";
        QTest::newRow("empty is 1") << "" << 1 << "100.00 ZORV";
        QTest::newRow("0 is 1") << "0" << 1 << "100.00 ZORV";
        QTest::newRow("-3 is 1") << "-3" << 1 << "100.00 ZORV";
        QTest::newRow("abc is 1") << "abc" << 1 << "100.00 ZORV";
    }
    void splitConfirmationAndBlockCount() {
        QFETCH(QString, count);
        QFETCH(int, nBlocks);
        QFETCH(QString, each);
        SendCoinsDialog page;
        page.bindModel(model);
        Box(page, "splitBlockCheckBox")->setChecked(true);
        page.findChild<QLineEdit*>("splitBlockLineEdit")->setText(count);
        // Pays key 1 because a split send to an address the wallet does not own would be refused
        // before the question appears.
        Fill(Entries(page).first(), AddressOf(1), 100 * COIN, "me");
        BoxAnswers boxes;
        Button(page, "sendButton")->click();
        // Each arg call fills the lowest markers left: the number takes %1, and the call with two
        // arguments then takes %2 and %3 in a single pass.
        QCOMPARE(boxes.texts.first(),
                 QString("Are you sure you want to send <b>100.00 ZORV</b> in %1 blocks of %2 each "
                         "to me (%3)??")
                     .arg(nBlocks)
                     .arg(each, AddressOf(1)));
        QCOMPARE(model->sendCalls.size(), 1);
        // The model must receive the same count that the question showed, so both have to come
        // from one reading of the text.
        QCOMPARE(model->sendCalls.first().nSplitCount, nBlocks);
        // A send that was confirmed leaves the split choice on, unlike a refused one, which takes
        // it off.
        QVERIFY(Box(page, "splitBlockCheckBox")->isChecked());
        QVERIFY(model->splitOutputs());
    }

    void thirdOfACoin() {
        SendCoinsDialog page;
        page.bindModel(model);
        Box(page, "splitBlockCheckBox")->setChecked(true);
        page.findChild<QLineEdit*>("splitBlockLineEdit")->setText("3");
        Fill(Entries(page).first(), AddressOf(1), COIN);
        BoxAnswers boxes(QMessageBox::Cancel);
        Button(page, "sendButton")->click();
        // 100000000 / 3 is 33333333 in whole units, rounded down. The amount is shown with all
        // eight decimals here, while round ones such as 0.25 stop at two.
        QVERIFY(boxes.texts.first().contains("in 3 blocks of 0.33333333 ZORV each"));
    }

    void sendResults_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad amount") << int(WalletModel::BadAmount) << "The amount to pay must be larger than 0.";
        QTest::newRow("bad address") << int(WalletModel::BadAddress)
                                     << "The recipient address is not valid, please recheck.";
        QTest::newRow("over balance") << int(WalletModel::OverBalance) << "The amount exceeds your balance.";
        QTest::newRow("over balance with fee")
            << int(WalletModel::OverBalanceWithFee)
            << "The total exceeds your balance when the 0.0002 ZORV transaction fee is included.";
        QTest::newRow("repeated address")
            << int(WalletModel::RepeatedAddress)
            << "Duplicate address found, can only send to each address once per send operation.";
        QTest::newRow("build failed") << int(WalletModel::BuildFailed) << "Error: Transaction creation failed.";
        QTest::newRow("commit rejected") << int(WalletModel::CommitRejected)
                                         << "Error: The transaction was rejected. This might happen if some of the "
                                            "coins in your wallet were already spent, such as if you used a copy of "
                                            "wallet.dat and coins were spent in the copy but not marked as spent here.";
        QTest::newRow("note too long") << int(WalletModel::NoteTooLong) << "Error: Note is too long.";
        // An empty message stands for no box at all: when the model itself reports a cancelled
        // send, nothing more is shown after the question.
        QTest::newRow("cancelled") << int(WalletModel::Cancelled) << QString();
    }
    void sendResults() {
        QFETCH(int, result);
        QFETCH(QString, message);
        options->nUnit = 2; // the fee is still in ZORV
        SendCoinsDialog page;
        page.bindModel(model);
        Fill(Entries(page).first(), AddressOf(4), COIN, "Dave");
        model->sendOutcome.result = WalletModel::SendResult(result);
        // 20000 units are 0.0002 of a coin. The fee is set for every row, but only the message
        // about the balance with fee quotes it.
        model->sendOutcome.requiredFee = 20000;
        BoxAnswers boxes;
        Button(page, "sendButton")->click();
        QCOMPARE(model->sendCalls.size(), 1);
        // One box is the question alone, two are the question and the warning for the result.
        QCOMPARE(boxes.texts.size(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty()) {
            QCOMPARE(boxes.texts.last(), message);
            QCOMPARE(boxes.titles.last(), QString("Send Coins"));
        }
        // The entries stay for correction.
        QCOMPARE(PayTo(Entries(page).first())->text(), AddressOf(4));
        QVERIFY(page.fillAllowed());
    }

    void sentClearsThePageAndForgetsTheInputs() {
        options->fCoinControl = true;
        const CSpendableOutput coin = Coin(1, 5 * COIN);
        model->vSpendable = {coin};
        CoinControlDialog::selection->Select(COutPoint(coin.pWtx->GetHash(), 0));
        // Set on the selection directly, not through the custom-change checkbox. That box stays
        // clear, so return change can be ticked below without raising the message that the two
        // exclude each other.
        CoinControlDialog::selection->destChange = DestOf(2);
        SendCoinsDialog page;
        page.bindModel(model);
        page.show();
        // The checks on visible labels and on the focus need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Box(page, "returnChangeCheckBox")->setChecked(true);
        Fill(Entries(page).first(), AddressOf(4), COIN);
        page.addEntry();
        Fill(Entries(page).last(), AddressOf(5), COIN);
        model->sendOutcome.result = WalletModel::Sent;
        BoxAnswers boxes;
        Button(page, "sendButton")->click();
        QCOMPARE(model->sendCalls.size(), 1);
        // Compares pointers: the model gets the shared selection itself, not a copy. The page may
        // therefore drop the chosen inputs only after the model has returned.
        QCOMPARE(model->sendCalls.first().coinControl, CoinControlDialog::selection);
        QCOMPARE(model->sendCalls.first().recipients.size(), 2);
        // Only the question was shown; success is announced by no box, just by the cleared page.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(Entries(page).size(), 1);
        QVERIFY(Entries(page).first()->isEmptyEntry());
        // The chosen inputs have just been spent, so they must not be offered for the next send.
        // The change address and the return-change option are preferences and stay.
        QVERIFY(!CoinControlDialog::selection->HasSelected());
        QVERIFY(CoinControlDialog::selection->destChange == DestOf(2));
        QVERIFY(CoinControlDialog::selection->fReturnChange);
        QVERIFY(Box(page, "returnChangeCheckBox")->isChecked());
        QVERIFY(page.findChild<QLabel*>("labelCoinControlAutomaticallySelected")->isVisible());
        QVERIFY(!page.findChild<QWidget*>("widgetCoinControl")->isVisible());
        // The cast is there for QCOMPARE, which wants both sides to have the same type.
        QCOMPARE(page.focusWidget(), static_cast<QWidget*>(PayTo(Entries(page).first())));
    }

    void coinControlOffSendsWithoutTheChoice() {
        SendCoinsDialog page;
        page.bindModel(model);
        Fill(Entries(page).first(), AddressOf(4), COIN);
        BoxAnswers boxes;
        Button(page, "sendButton")->click();
        QCOMPARE(model->sendCalls.size(), 1);
        // With coin control off the model is given null, not an empty selection, and so picks the
        // inputs itself.
        QCOMPARE(model->sendCalls.first().coinControl, static_cast<const CCoinControlSelection*>(nullptr));
    }

    void lockedWalletCancelledUnlockSendsNothing() {
        // Written directly, before the page is bound. Nothing answers requireUnlock yet, so the
        // wallet is still locked after the request and the page has to take that as a cancelled
        // unlock.
        model->state = WalletModel::CryptLocked;
        SendCoinsDialog page;
        page.bindModel(model);
        Fill(Entries(page).first(), AddressOf(4), COIN);
        BoxAnswers boxes;
        Button(page, "sendButton")->click();
        QCOMPARE(model->nUnlockRequests, 1);
        QVERIFY(model->sendCalls.isEmpty());
        QVERIFY(page.fillAllowed());
        // Unlocked by the answer to requireUnlock: sent, and locked again afterwards.
        connect(model, &WalletModel::requireUnlock, model, [this]() { model->setState(WalletModel::CryptUnlocked); });
        Button(page, "sendButton")->click();
        QCOMPARE(model->sendCalls.size(), 1);
        // The count covers both attempts. The cancelled one unlocked nothing and so must not
        // relock anything; the single relock belongs to the send that went through.
        QCOMPARE(model->nRelocks, 1);
    }

    void changeOptionsExclude_data() {
        QTest::addColumn<bool>("fReturnFirst");
        QTest::newRow("return change, then custom") << true;
        QTest::newRow("custom, then return change") << false;
    }
    void changeOptionsExclude() {
        QFETCH(bool, fReturnFirst);
        SendCoinsDialog page;
        page.bindModel(model);
        QCheckBox* returnChange = Box(page, "returnChangeCheckBox");
        QCheckBox* custom = Box(page, "checkBoxCoinControlChange");
        QCheckBox* first = fReturnFirst ? returnChange : custom;
        QCheckBox* second = fReturnFirst ? custom : returnChange;
        first->setChecked(true);
        // Made only after the first tick, which must not open a box. The second tick opens one
        // inside setChecked, so the answer has to be ready before it.
        BoxAnswers boxes;
        second->setChecked(true);
        // Exactly one message: the page unticks the second box itself, and that must not set off
        // the check again.
        QCOMPARE(boxes.texts,
                 QStringList({"Cannot use custom change address and return change at the same time. Try again."}));
        QVERIFY(first->isChecked());
        QVERIFY(!second->isChecked());
        QCOMPARE(CoinControlDialog::selection->fReturnChange, fReturnFirst);
    }

    void changeAddressTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("fRed");
        QTest::addColumn<bool>("fDestination");
        QTest::newRow("own, no label") << AddressOf(1) << "(no label)" << false << true;
        // The warning does not block anything. A foreign address is shown in red but still becomes
        // the change destination, as the last column says.
        QTest::newRow("foreign, no label") << AddressOf(4) << "WARNING: unknown change address" << true << true;
        QTest::newRow("with a label") << AddressOf(5) << "Carol" << false << true;
        QTest::newRow("script address") << ScriptAddress() << "WARNING: unknown change address" << true << true;
        QTest::newRow("no address") << "2MvkQe7"
                                    << "WARNING: Invalid Tovalint address" << true << false;
        // Key 1 is the wallet's own, but encoded for the other network. It must be refused as
        // invalid, not recognised as owned.
        QTest::newRow("other network") << TestNetAddressOf(1) << "WARNING: Invalid Tovalint address" << true << false;
    }
    void changeAddressTexts() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, fRed);
        QFETCH(bool, fDestination);
        SendCoinsDialog page;
        page.bindModel(model);
        QLineEdit* edit = page.findChild<QLineEdit*>("lineEditCoinControlChange");
        QVERIFY(!edit->isEnabled());
        Box(page, "checkBoxCoinControlChange")->setChecked(true);
        QVERIFY(edit->isEnabled());
        // Typed key by key, so the edit passes through many incomplete texts and only the last
        // state is compared. Typing also emits textEdited, which setText would not.
        QTest::keyClicks(edit, text);
        QLabel* label = page.findChild<QLabel*>("labelCoinControlChangeLabel");
        QCOMPARE(label->text(), shown);
        // The label may come from the address book, and plain text keeps any markup in it from
        // being rendered.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->styleSheet(), fRed ? QString("QLabel{color:red;}") : QString("QLabel{color:black;}"));
        QCOMPARE(!(CoinControlDialog::selection->destChange == CDestination()), fDestination);
        edit->selectAll();
        // Emptying the edit must reset both: a destination left behind would still receive the
        // change although the page no longer shows an address.
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(label->text(), QString());
        QVERIFY(CoinControlDialog::selection->destChange == CDestination());
        // Unchecking forgets the destination and disables the edit.
        QTest::keyClicks(edit, AddressOf(1));
        Box(page, "checkBoxCoinControlChange")->setChecked(false);
        QVERIFY(CoinControlDialog::selection->destChange == CDestination());
        QVERIFY(!edit->isEnabled());
    }

    void paymentUris() {
        SendCoinsDialog page;
        page.bindModel(model);
        // Into the one empty entry.
        QVERIFY(page.handlePaymentUri("tovalint:" + AddressOf(4) + "?amount=2&label=Erin"));
        // The page starts with one empty entry, and a URI uses that one up before a new entry is
        // added.
        QCOMPARE(Entries(page).size(), 1);
        QCOMPARE(PayTo(Entries(page).first())->text(), AddressOf(4));
        QCOMPARE(Label(Entries(page).first())->text(), QString("Erin"));
        // The amount in a URI is counted in coins, so amount=2 becomes 200000000 units, whatever
        // unit the page displays.
        QCOMPARE(Entries(page).first()->recipient().amount, 2 * COIN);
        // A filled entry: a new one.
        QVERIFY(page.handlePaymentUri("tovalint://" + AddressOf(5)));
        QCOMPARE(Entries(page).size(), 2);
        QCOMPARE(PayTo(Entries(page).last())->text(), AddressOf(5));
        // Refused: a stealth address, the other network, no URI.
        QVERIFY(!page.handlePaymentUri("tovalint:" + StealthAddressOf(6, 7)));
        QVERIFY(!page.handlePaymentUri("tovalint:" + TestNetAddressOf(4)));
        QVERIFY(!page.handlePaymentUri("bitcoin:" + AddressOf(4)));
        // The refused URIs must not leave an empty entry behind either.
        QCOMPARE(Entries(page).size(), 2);
    }

    void uriDuringASendIsKept() {
        SendCoinsDialog page;
        page.bindModel(model);
        Fill(Entries(page).first(), AddressOf(4), COIN);
        bool fAccepted = false;
        int nEntriesDuring = 0;
        // The callback delivers the URI while the question is open. The page has to answer that it
        // accepted it but put it aside, since changing the entries now would alter a payment the
        // user is being asked to confirm.
        BoxAnswers boxes(QMessageBox::Cancel, [&]() {
            fAccepted = page.handlePaymentUri("tovalint:" + AddressOf(6) + "?amount=3");
            nEntriesDuring = Entries(page).size();
        });
        Button(page, "sendButton")->click();
        QVERIFY(fAccepted);
        // Still one entry inside the callback. After the cancel the first entry remains filled, so
        // the kept URI gets an entry of its own and the count becomes 2.
        QCOMPARE(nEntriesDuring, 1);
        // Filled in once the send had ended.
        QCOMPARE(Entries(page).size(), 2);
        QCOMPARE(PayTo(Entries(page).last())->text(), AddressOf(6));
        QCOMPARE(Entries(page).last()->recipient().amount, 3 * COIN);
    }

    void uriDuringASuccessfulSendFillsTheClearedPage() {
        SendCoinsDialog page;
        page.bindModel(model);
        Fill(Entries(page).first(), AddressOf(4), COIN);
        model->sendOutcome.result = WalletModel::Sent;
        BoxAnswers boxes(QMessageBox::Yes, [&]() { page.handlePaymentUri("tovalint:" + AddressOf(6)); });
        Button(page, "sendButton")->click();
        QCOMPARE(model->sendCalls.size(), 1);
        // The order at the end of a send matters: the page is cleared first and the kept URI
        // filled in afterwards, which reuses the one empty entry. The other way round, clearing
        // would wipe the URI's address.
        QCOMPARE(Entries(page).size(), 1);
        QCOMPARE(PayTo(Entries(page).first())->text(), AddressOf(6));
    }

    void enterSendsAndEscapeClears() {
        SendCoinsDialog page;
        page.bindModel(model);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Fill(Entries(page).first(), AddressOf(4), COIN);
        {
            BoxAnswers boxes(QMessageBox::Cancel);
            QTest::keyClick(Label(Entries(page).first()), Qt::Key_Return);
            // value(0) gives an empty string if no box appeared, so the test fails with a readable
            // comparison and not with an index out of range.
            QCOMPARE(boxes.titles.value(0), QString("Confirm send coins"));
        }
        page.addEntry();
        QTest::keyClick(Label(Entries(page).first()), Qt::Key_Escape);
        QCOMPARE(Entries(page).size(), 1);
        QVERIFY(Entries(page).first()->isEmptyEntry());
        // Escape closes a QDialog by default. The page is part of a larger window, so the key may
        // clear it but must not hide it.
        QVERIFY(page.isVisible());
    }

    void tabOrder() {
        SendCoinsDialog page;
        page.bindModel(model);
        // The second entry is more than another round of names: with a single entry its delete
        // button would be disabled and drop out of the walk.
        page.addEntry();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QStringList expected;
        for (int i = 0; i < 2; ++i)
            expected << "payTo"
                     << "addressBookButton"
                     << "pasteButton"
                     << "deleteButton"
                     << "addAsLabel"
                     << "note"
                     << "amount"; // the amount field keeps its unit selector out of the chain
        expected << "addButton"
                 << "sendButton";
        // Walks the focus chain from the first pay-to field, naming the widgets that Tab stops at.
        QStringList walked;
        QWidget* w = PayTo(Entries(page).first());
        // The focus chain is a ring and never ends in null, so the walk stops once it has as many
        // names as expected.
        while (w && walked.size() < expected.size()) {
            // Keeps just the widgets where Tab would really stop. One with a focus proxy passes
            // the focus on, like the line edit inside a spin box, and would otherwise show up as
            // an extra stop.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&page) && !w->focusProxy() && w->isEnabled()) {
                // No "unit" is expected, so a unit selector that slips into the chain shows up by
                // name in the failed comparison.
                if (qobject_cast<QComboBox*>(w))
                    walked << "unit";
                else if (qobject_cast<QDoubleSpinBox*>(w))
                    walked << "amount";
                else
                    walked << w->objectName();
            }
            w = w->nextInFocusChain();
        }
        // Joined into one string, so that a failure prints both orders in full and not just the
        // first difference.
        QCOMPARE(walked.join(' '), expected.join(' '));
    }

    void balanceInTheDisplayUnit() {
        // Multiplied before dividing to stay exact in integers: 12345 * COIN / 100 is 123.45
        // coins.
        model->balances.spendable = 12345 * COIN / 100;
        SendCoinsDialog page;
        page.bindModel(model);
        QLabel* balance = page.findChild<QLabel*>("labelBalance");
        QCOMPARE(balance->text(), QString("123.45 ZORV"));
        // The label must follow a change of unit and a change of balance without the page being
        // bound again: 123.45 coins are 123450.00 in the thousandth unit.
        options->SetDisplayUnit(1);
        QCOMPARE(balance->text(), QString("123450.00 mZORV"));
        model->setBalances({COIN, 0, 0, 0, 0, 0});
        QCOMPARE(balance->text(), QString("1000.00 mZORV"));
    }

    void coinControlPanel() {
        options->fCoinControl = true;
        const CSpendableOutput coin = Coin(1, 2 * COIN);
        model->vSpendable = {coin};
        SendCoinsDialog page;
        page.bindModel(model);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget* frame = page.findChild<QWidget*>("frameCoinControl");
        QLabel* automatic = page.findChild<QLabel*>("labelCoinControlAutomaticallySelected");
        QLabel* insufficient = page.findChild<QLabel*>("labelCoinControlInsuffFunds");
        QWidget* summary = page.findChild<QWidget*>("widgetCoinControl");
        QVERIFY(frame->isVisible());
        QVERIFY(automatic->isVisible());
        QVERIFY(!summary->isVisible());
        QVERIFY(!insufficient->isVisible());

        // Changing the selection directly does not tell the page anything. The panel catches up
        // when the Fill after it changes the amount.
        CoinControlDialog::selection->Select(COutPoint(coin.pWtx->GetHash(), 0));
        Fill(Entries(page).first(), AddressOf(4), 5 * COIN); // the amount edit refreshes the panel
        QVERIFY(!automatic->isVisible());
        QVERIFY(summary->isVisible());
        // 2 coins are selected and 5 are to be paid, so the summary and the warning are shown
        // together.
        QVERIFY(insufficient->isVisible());
        QCOMPARE(CoinControlDialog::pendingAmounts, QList<qint64>({5 * COIN}));
        QCOMPARE(page.findChild<QLabel*>("labelCoinControlQuantity")->text(), QString("1"));
        Fill(Entries(page).first(), AddressOf(4), COIN);
        QVERIFY(!insufficient->isVisible());
        // 2 coins selected, less 1 paid, less the fee of 0.0001, leaves 0.9999.
        QCOMPARE(page.findChild<QLabel*>("labelCoinControlChange")->text(), QString("0.9999 ZORV"));

        // The block size: the amount after fee over the block count.
        Box(page, "splitBlockCheckBox")->setChecked(true);
        // Changing the count alone must recompute the size. The payment of 1 coin plays no part in
        // it: the selected 2 coins less the fee make 1.99, and a quarter of that is 0.4975.
        page.findChild<QLineEdit*>("splitBlockLineEdit")->setText("4");
        // 2 coins less the split-block fee of 0.01, in 4 blocks.
        QCOMPARE(page.findChild<QLabel*>("labelBlockSize")->text(), QString("0.4975"));

        SaveScreenshot(&page, "sendcoinsdialog_coincontrol");

        // Switched off: the panel goes, and so do the chosen inputs and the change address.
        CoinControlDialog::selection->destChange = DestOf(2);
        // The page reacts to the option's change while it is open. Once the panel is hidden the
        // user could no longer see or undo a choice, so none may stay in force.
        options->SetCoinControlEnabled(false);
        QVERIFY(!frame->isVisible());
        QVERIFY(!CoinControlDialog::selection->HasSelected());
        QVERIFY(CoinControlDialog::selection->destChange == CDestination());
        // Splitting is not part of the coin-control choice and survives the switch.
        QVERIFY(Box(page, "splitBlockCheckBox")->isChecked());
    }

    void panelCopies() {
        options->fCoinControl = true;
        const CSpendableOutput coin = Coin(1, 2 * COIN);
        model->vSpendable = {coin};
        CoinControlDialog::selection->Select(COutPoint(coin.pWtx->GetHash(), 0));
        SendCoinsDialog page;
        page.bindModel(model);
        Fill(Entries(page).first(), AddressOf(4), COIN);
        // The copied text is the figure without its unit: the change copies as "0.9999" while the
        // panel shows "0.9999 ZORV". The byte count keeps its tilde, which marks it as an
        // estimate.
        const QList<QPair<QString, QString>> copies = {
            {"Copy quantity", "1"}, {"Copy amount", "2.00"},   {"Copy fee", "0.0001"},   {"Copy after fee", "1.9999"},
            {"Copy bytes", "~226"}, {"Copy low output", "no"}, {"Copy change", "0.9999"}};
        for (const auto& [action, copied] : copies) {
            ClipboardProbe probe;
            int nFound = 0;
            // The copy commands are actions attached to the labels, so they can be triggered
            // without opening a context menu or showing the page.
            for (QLabel* label : page.findChildren<QLabel*>())
                for (QAction* item : label->actions())
                    if (item->text() == action) {
                        ++nFound;
                        item->trigger();
                    }
            // Each command must sit on exactly one label. A second one with the same text would
            // also be triggered and could hide a wrong result from the first.
            QCOMPARE(nFound, 1);
            QCOMPARE(probe.Text(), copied);
        }
    }
};

// The test class is declared with Q_OBJECT in a source file and not in a header, so its moc output
// is included below, after the class definition it needs.
TOVALINT_GUI_TEST_MAIN(SendCoinsDialogTests)
#include "sendcoinsdialog_tests.moc"

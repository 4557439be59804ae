// The address book page in its three books and two uses: which buttons and menu items each shows with and
// without a selection, the filter and the columns, the new-entry flow (the side-stake warning first, the new row
// selected once it arrives), copying, the messaging key, delete, sign and verify, the QR code dialog, picking an
// address, and the CSV export byte for byte. The screenshot shows the receiving book.
#include "harness/clipboardprobe.h"
#include "harness/fakeaddresstablemodel.h"
#include "harness/fakeoptionsmodel.h"
#include "harness/filedialogstub.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"

#include "qt/addressbookpage.h"
#include "qt/editaddressdialog.h"
#include "qt/qrcodedialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace {

// In the sorted table the B address of a pair comes before the A address, because the rows are
// ordered by label: view row 0 of the sending book is SEND_B and view row 1 is SEND_A, and
// likewise RECV_B and RECV_A in the receiving book. The row numbers in the tests below rely on
// this.
const QString SEND_A = QStringLiteral("TA1sendAaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString SEND_B = QStringLiteral("TB2sendBbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString RECV_A = QStringLiteral("TC3recvAaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString RECV_B = QStringLiteral("TD4recvBbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString STAKE_A = QStringLiteral("TE5stakeAaaaaaaaaaaaaaaaaaaaaaaaaa");

// A model with rows of every kind; the labels sort the other way round from the addresses.
void Fill(FakeAddressTableModel& model) {
    model.addRow(AddressTableRow::RowSending, QStringLiteral("zeta shop"), SEND_A);
    // The quotes inside this label are there for the CSV export, which has to double them.
    model.addRow(AddressTableRow::RowSending, QStringLiteral("Alpha \"the\" baker"), SEND_B);
    model.addRow(AddressTableRow::RowReceiving, QStringLiteral("savings"), RECV_A, QString(), QStringLiteral("pmA"));
    // The empty label is shown as "(no label)" but has to be copied and exported as empty text, so
    // this row tells the displayed label from the raw one.
    model.addRow(AddressTableRow::RowReceiving, QString(), RECV_B, QString(), QStringLiteral("pmB"));
    model.addRow(AddressTableRow::RowSideStake, QStringLiteral("pool"), STAKE_A, QStringLiteral("12.5"));
}

// Looks up the page's widgets by object name once, so that the tests can use them directly. The
// pointers are borrowed: the page owns the widgets and has to outlive this object. The menu is
// found by type alone, so a second QMenu below the page could make the lookup return the wrong
// one.
struct PageWidgets {
    explicit PageWidgets(AddressBookPage& page)
        : table(page.findChild<QTableView*>("tableView")), explanation(page.findChild<QLabel*>("labelExplanation")),
          newAddress(page.findChild<QPushButton*>("newAddressButton")),
          copy(page.findChild<QPushButton*>("copyToClipboard")), qr(page.findChild<QPushButton*>("showQRCode")),
          sign(page.findChild<QPushButton*>("signMessage")), verify(page.findChild<QPushButton*>("verifyMessage")),
          remove(page.findChild<QPushButton*>("deleteButton")),
          buttonBox(page.findChild<QDialogButtonBox*>("buttonBox")), menu(page.findChild<QMenu*>()) {
        // A renamed or missing widget is reported here, where the cause is plain, and not first as
        // a null pointer inside some test.
        QVERIFY(table && explanation && newAddress && copy && qr && sign && verify && remove && buttonBox && menu);
    }
    // Compares the whole text including the "&" of the shortcut, so "Delete" does not find
    // "&Delete". Null means that the book's menu does not have the item, which buttonsPerBook uses
    // as a valid answer.
    QAction* MenuItem(const QString& text) const {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // Separators become "-" so that a comparison with the expected list also checks where the
    // groups are divided.
    QStringList MenuTexts() const {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
    // Reads column 1 through the table's own model, so the result holds only the rows that pass
    // the book's filter, in the order in which they are displayed.
    QStringList ShownAddresses() const {
        QStringList addresses;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            addresses << table->model()->index(row, 1).data().toString();
        return addresses;
    }
    QTableView* table;
    QLabel* explanation;
    QPushButton* newAddress;
    QPushButton* copy;
    QPushButton* qr;
    QPushButton* sign;
    QPushButton* verify;
    QPushButton* remove;
    QDialogButtonBox* buttonBox;
    QMenu* menu;
};

// A page of one use and book over a filled fake model, as the main window binds it.
struct BookFixture {
    // The rows are added before the model is bound, so the page meets them as existing content and
    // not as arriving rows. Passing false for fFill binds an empty model.
    BookFixture(int use, int book, bool fFill = true) : page(use, book), w(page) {
        if (fFill) Fill(model);
        page.bindModel(&model);
    }
    // The order of these three members matters. They are constructed from top to bottom, and w
    // searches the finished page for its widgets; they are destroyed from bottom to top, so the
    // model outlives the page that is bound to it.
    FakeAddressTableModel model;
    AddressBookPage page;
    PageWidgets w;
};

// "s" shown and enabled, "h" hidden and disabled, "d" shown but disabled, "x" hidden but enabled.
QString StateOf(const QWidget* widget) {
    // Uses isHidden() and not isVisible(), because most of these pages are never shown and every
    // child of an unshown window counts as not visible. isHidden() tells whether the widget itself
    // was hidden.
    if (widget->isHidden()) return widget->isEnabled() ? QStringLiteral("x") : QStringLiteral("h");
    return widget->isEnabled() ? QStringLiteral("s") : QStringLiteral("d");
}

// The buttons delete, sign, verify, copy, QR in this order.
QString ButtonStates(const PageWidgets& w) {
    // For example "shhss" means that delete, copy and QR can be used while sign and verify are
    // hidden, which is the side-stake book with a row selected.
    return StateOf(w.remove) + StateOf(w.sign) + StateOf(w.verify) + StateOf(w.copy) + StateOf(w.qr);
}

// Gives a null string when the file cannot be opened, so a missing export fails the comparison
// with the expected text. The file is opened without the Text flag, so line endings reach the
// comparison untranslated.
QString ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Each test builds its own fake model and page, acts on the page's buttons, menu items, keys or
// slots, and then checks what the table shows or what the model, clipboard, dialogs or file
// received. A slot ending in _data supplies the rows for the test of the same name, which runs
// once for each row. Row numbers passed to the table count after filtering and sorting, so they
// differ from the order in which Fill adds the rows.
class AddressBookPageTests : public QObject {
    Q_OBJECT

private slots:
    // The three state strings are snapshots of the same page: before any selection, with row 0
    // selected, and after the selection is cleared.
    void buttonsPerBook_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<bool>("explanation");
        QTest::addColumn<QString>("unselected");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("deselected");
        QTest::addColumn<bool>("deleteAction");
        // delete, sign, verify, copy, QR
        QTest::newRow("sending") << int(AddressBookPage::SendingBook) << false << "dhddd"
                                 << "shsss"
                                 << "dhddd" << true;
        // The one book whose first and last snapshots differ. Verify starts out shown but disabled
        // (third letter "d"), the first selection hides it, and clearing the selection does not
        // bring it back ("h").
        QTest::newRow("receiving") << int(AddressBookPage::ReceivingBook) << true << "hdddd"
                                   << "hshss"
                                   << "hdhdd" << false;
        QTest::newRow("side stakes") << int(AddressBookPage::SideStakeBook) << false << "dhhdd"
                                     << "shhss"
                                     << "dhhdd" << true;
    }

    void buttonsPerBook() {
        QFETCH(int, book);
        QFETCH(bool, explanation);
        QFETCH(QString, unselected);
        QFETCH(QString, selected);
        QFETCH(QString, deselected);
        QFETCH(bool, deleteAction);

        BookFixture f(AddressBookPage::ManageAddresses, book);
        PageWidgets& w = f.w;
        QCOMPARE(!w.explanation->isHidden(), explanation);
        QCOMPARE(ButtonStates(w), unselected);
        // Adding an entry needs no selected row, so this button has to stay usable in all three
        // snapshots.
        QCOMPARE(StateOf(w.newAddress), QStringLiteral("s"));

        w.table->selectRow(0);
        QCOMPARE(ButtonStates(w), selected);
        // The side-stake row has deleteAction set, yet its context menu holds no "&Delete" item,
        // so the book is tested as well. The null check comes first because MenuItem gives null
        // for the two books without the item.
        QCOMPARE(w.MenuItem(QStringLiteral("&Delete")) != nullptr && w.MenuItem(QStringLiteral("&Delete"))->isEnabled(),
                 deleteAction && book == AddressBookPage::SendingBook);

        // Without a selection the buttons are disabled; what the first selection hid stays hidden.
        w.table->clearSelection();
        QCOMPARE(ButtonStates(w), deselected);
        QCOMPARE(StateOf(w.newAddress), QStringLiteral("s"));
    }

    void contextMenuPerBook_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("sending") << int(AddressBookPage::SendingBook)
                                 << QStringList{"&Copy Address", "Copy &Label",    "&Edit", "&Delete", "-",
                                                "Show &QR Code", "&Verify Message"};
        // Only this book offers the PM key and signing, while "&Delete" is left out. The order of
        // the items counts, since the lists are compared as a whole.
        QTest::newRow("receiving") << int(AddressBookPage::ReceivingBook)
                                   << QStringList{"&Copy Address", "Copy &PM Key", "Copy &Label", "&Edit", "-",
                                                  "Show &QR Code", "Sign &Message"};
        QTest::newRow("side stakes") << int(AddressBookPage::SideStakeBook)
                                     << QStringList{"&Copy Address", "Copy &Label", "&Edit", "-", "Show &QR Code"};
    }

    void contextMenuPerBook() {
        QFETCH(int, book);
        QFETCH(QStringList, items);
        // No model is bound here: the menu has to be complete as soon as the page is constructed.
        AddressBookPage page(AddressBookPage::ManageAddresses, book);
        PageWidgets w(page);
        QCOMPARE(w.MenuTexts(), items);
    }

    void filterSortAndColumns_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("pmKeyShown");
        QTest::addColumn<bool>("percentShown");
        // The expected order is the reverse of both the order of adding and the order of the
        // addresses, so a page that does not sort, or sorts by the wrong column, fails here.
        QTest::newRow("sending") << int(AddressBookPage::SendingBook) << QStringList{SEND_B, SEND_A} << false << false;
        QTest::newRow("receiving") << int(AddressBookPage::ReceivingBook) << QStringList{RECV_B, RECV_A} << true
                                   << false;
        QTest::newRow("side stakes") << int(AddressBookPage::SideStakeBook) << QStringList{STAKE_A} << false << true;
    }

    void filterSortAndColumns() {
        QFETCH(int, book);
        QFETCH(QStringList, addresses);
        QFETCH(bool, pmKeyShown);
        QFETCH(bool, percentShown);
        BookFixture f(AddressBookPage::ManageAddresses, book);
        FakeAddressTableModel& model = f.model;
        PageWidgets& w = f.w;
        QCOMPARE(w.ShownAddresses(), addresses); // by label, case-insensitive: "(no label)" and "Alpha" first
        QHeaderView* header = w.table->horizontalHeader();
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(header->sectionResizeMode(1), QHeaderView::Fixed);
        // At least 320 pixels, and wide enough for a whole address in the address font.
        QVERIFY(header->sectionSize(1) >= 320);
        const QModelIndex first = w.table->model()->index(0, 1);
        // The width is measured with the font the model gives for the cell, because the address
        // may be drawn in another font than the rest of the table.
        QVERIFY(header->sectionSize(1) >=
                QFontMetrics(first.data(Qt::FontRole).value<QFont>()).horizontalAdvance(first.data().toString()));
        QCOMPARE(!w.table->isColumnHidden(2), pmKeyShown);
        QCOMPARE(!w.table->isColumnHidden(3), percentShown);
        if (percentShown) QCOMPARE(header->sectionSize(3), 50);

        // A row of another book that arrives stays out.
        model.addRow(AddressTableRow::RowSending, QStringLiteral("late"), QStringLiteral("TF6late"));
        // The same late row checks both directions: the sending book has to show it, while the
        // receiving and side-stake books have to filter it out although the model is already
        // bound.
        QCOMPARE(w.ShownAddresses().contains(QStringLiteral("TF6late")), book == AddressBookPage::SendingBook);
    }

    // The use decides about the button box and editing in place, and both are settled by the
    // constructor, so neither page needs a model.
    void usesDifferInEditingAndButtonBox() {
        AddressBookPage manage(AddressBookPage::ManageAddresses, AddressBookPage::SendingBook);
        PageWidgets m(manage);
        QVERIFY(m.buttonBox->isHidden());
        QVERIFY(m.table->editTriggers() != QAbstractItemView::NoEditTriggers);
        AddressBookPage pick(AddressBookPage::PickAddress, AddressBookPage::SendingBook);
        PageWidgets p(pick);
        QVERIFY(!p.buttonBox->isHidden());
        QCOMPARE(p.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void pickReturnsTheDoubleClickedAddress() {
        BookFixture f(AddressBookPage::PickAddress, AddressBookPage::SendingBook);
        AddressBookPage& page = f.page;
        PageWidgets& w = f.w;
        page.show();
        // The cell's position is only meaningful once the window is laid out and on screen, so the
        // test waits before it asks for the rectangle.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QRect cell = w.table->visualRect(w.table->model()->index(1, 1));
        // A real double click begins with a plain click, which makes the row current, so the same
        // sequence is sent here. The events go to the viewport because visualRect() gives its
        // coordinates.
        QTest::mouseClick(w.table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w.table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(page.result(), int(QDialog::Accepted));
        QVERIFY(page.isHidden());
        // View row 1 is SEND_A, since "Alpha" sorts before "zeta". The address has to remain
        // readable after the page has closed, as that is when a caller asks for it.
        QCOMPARE(page.chosenAddress(), SEND_A);
    }

    void pickWithoutSelectionIsRejected() {
        BookFixture f(AddressBookPage::PickAddress, AddressBookPage::ReceivingBook);
        AddressBookPage& page = f.page;
        PageWidgets& w = f.w;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Pressing OK with nothing selected has to end as Rejected, so that a caller never gets an
        // accepted result together with an empty address.
        w.buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(page.result(), int(QDialog::Rejected));
        QVERIFY(page.chosenAddress().isEmpty());
    }

    void managePageIgnoresEnterAndEscape() {
        BookFixture f(AddressBookPage::ManageAddresses, AddressBookPage::SendingBook);
        AddressBookPage& page = f.page;
        PageWidgets& w = f.w;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // With a row selected, the empty chosen address at the end cannot be explained by an empty
        // selection: a page in the managing use must not pick anything.
        w.table->selectRow(0);
        // Has to exist before the first key is sent, so that a dialog opened by Enter is recorded
        // and makes the check of Seen() fail.
        ModalResponder responder;
        // Enter presses none of the page's buttons (no new-address dialog opens) and neither key closes it.
        for (QWidget* target : std::initializer_list<QWidget*>{&page, w.table, w.newAddress}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
        }
        // Closing a QDialog by button or key ends in done(), so calling it directly checks that
        // the page refuses to close by this path too.
        page.done(QDialog::Accepted);
        // Runs the event loop for a moment, so that a dialog or a close that was merely queued
        // would show up before the checks.
        QTest::qWait(30);
        QVERIFY(responder.Seen().isEmpty());
        QVERIFY(page.isVisible());
        QCOMPARE(w.ShownAddresses(), (QStringList{SEND_B, SEND_A}));
        QVERIFY(page.chosenAddress().isEmpty());
    }

    void copiesAddressAndLabel() {
        BookFixture f(AddressBookPage::ManageAddresses, AddressBookPage::ReceivingBook);
        PageWidgets& w = f.w;
        {
            // Each step has its own probe in its own scope, so that a copy made by one step is not
            // taken for the result of the next.
            ClipboardProbe probe;
            w.MenuItem(QStringLiteral("&Copy Address"))->trigger();
            QVERIFY(!probe.Changed()); // nothing selected
        }
        w.table->selectRow(0); // the entry without a label
        {
            ClipboardProbe probe;
            w.copy->click();
            QCOMPARE(probe.Text(), RECV_B);
        }
        {
            ClipboardProbe probe;
            w.MenuItem(QStringLiteral("Copy &Label"))->trigger();
            // An empty text alone would not show whether anything was copied, so the change itself
            // is checked first.
            QVERIFY(probe.Changed());
            QCOMPARE(probe.Text(), QString()); // the raw label, not "(no label)"
        }
    }

    void copiesTheMessagingKey() {
        FakeAddressTableModel model;
        Fill(model);
        // Set for RECV_A only, which is view row 1. Row 0 is RECV_B, has no entry here and so
        // shows the successful case with "pmB".
        model.pmKeyResults[RECV_A] = 4; // the wallet does not have the key
        AddressBookPage page(AddressBookPage::ManageAddresses, AddressBookPage::ReceivingBook);
        PageWidgets w(page);
        page.bindModel(&model);
        w.table->selectRow(0);
        {
            ClipboardProbe probe;
            w.MenuItem(QStringLiteral("Copy &PM Key"))->trigger();
            QCOMPARE(probe.Text(), QStringLiteral("pmB"));
        }
        w.table->selectRow(1);
        {
            ClipboardProbe probe;
            w.MenuItem(QStringLiteral("Copy &PM Key"))->trigger();
            // The failed lookup still writes to the clipboard: it replaces the key copied before
            // with empty text, so the user cannot paste the key of another address by mistake.
            QVERIFY(probe.Changed());
            QCOMPARE(probe.Text(), QString());
        }
    }

    void deleteRemovesThroughTheModel_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("removed");
        QTest::newRow("sending") << int(AddressBookPage::SendingBook) << SEND_B << true;
        QTest::newRow("side stakes") << int(AddressBookPage::SideStakeBook) << STAKE_A << true;
        // The refusal comes from the model, not from the page: the call still has to be made and
        // recorded, and the row has to remain.
        QTest::newRow("receiving refused") << int(AddressBookPage::ReceivingBook) << RECV_B << false;
    }

    void deleteRemovesThroughTheModel() {
        QFETCH(int, book);
        QFETCH(QString, address);
        QFETCH(bool, removed);
        BookFixture f(AddressBookPage::ManageAddresses, book);
        FakeAddressTableModel& model = f.model;
        AddressBookPage& page = f.page;
        PageWidgets& w = f.w;
        // Taken before the deletion, because afterwards the address can no longer be found. The
        // table selects view row 0 but the model has to receive its own row number, so this checks
        // that the page translates between the two.
        const int sourceRow = model.findAddressRow(address);
        w.table->selectRow(0);
        // The slot is invoked by name because the receiving book hides and disables the button,
        // and a click on a disabled button does nothing.
        QMetaObject::invokeMethod(&page, "on_deleteButton_clicked");
        QCOMPARE(model.removeCalls, QList<int>{sourceRow});
        QCOMPARE(model.findAddressRow(address) < 0, removed);
    }

    void signAndVerifySayTheAddress() {
        FakeAddressTableModel model;
        Fill(model);
        AddressBookPage receiving(AddressBookPage::ManageAddresses, AddressBookPage::ReceivingBook);
        PageWidgets r(receiving);
        receiving.bindModel(&model);
        QSignalSpy sign(&receiving, &AddressBookPage::signMessage);
        r.table->selectRow(1);
        r.sign->click();
        QCOMPARE(sign.count(), 1);
        QCOMPARE(sign.at(0).at(0).toString(), RECV_A);

        AddressBookPage sending(AddressBookPage::ManageAddresses, AddressBookPage::SendingBook);
        PageWidgets s(sending);
        sending.bindModel(&model);
        QSignalSpy verify(&sending, &AddressBookPage::verifyMessage);
        // The menu item still works without a selection, unlike the button, and sends the signal
        // with an empty address. That is why two signals are expected below.
        s.MenuItem(QStringLiteral("&Verify Message"))->trigger(); // no selection: an empty address
        s.table->selectRow(0);
        s.verify->click();
        QCOMPARE(verify.count(), 2);
        QCOMPARE(verify.at(0).at(0).toString(), QString());
        QCOMPARE(verify.at(1).at(0).toString(), SEND_B);
    }

    // The payment request box belongs to the user's own addresses, so the dialog offers it from
    // the receiving book and hides it from the sending book.
    void qrCodeDialogPerAddress_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<bool>("request");
        QTest::newRow("receiving") << int(AddressBookPage::ReceivingBook) << true;
        QTest::newRow("sending") << int(AddressBookPage::SendingBook) << false;
    }

    void qrCodeDialogPerAddress() {
        QFETCH(int, book);
        QFETCH(bool, request);
        FakeAddressTableModel model;
        Fill(model);
        FakeOptionsModel options;
        options.nUnit = 1;
        AddressBookPage page(AddressBookPage::ManageAddresses, book);
        PageWidgets w(page);
        page.bindModel(&model);
        page.bindOptionsModel(&options);
        w.table->selectRow(1);
        w.qr->click();
        QList<QRCodeDialog*> dialogs = page.findChildren<QRCodeDialog*>();
        QCOMPARE(dialogs.size(), 1);
        // The pointer turns null by itself when the dialog is deleted, which is how the last check
        // can see that closing also destroyed it.
        QPointer<QRCodeDialog> dialog = dialogs.first();
        QVERIFY(dialog->isVisible());
        // As the dialog is not modal, the click returns while it is still open, and the test needs
        // no ModalResponder.
        QVERIFY(!dialog->isModal());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        const QString address = w.table->model()->index(1, 1).data().toString();
        QCOMPARE(dialog->windowTitle(), address);
        // Compared with the edit role, which holds the raw label, and not with the display text,
        // which may be "(no label)".
        QCOMPARE(dialog->findChild<QLineEdit*>("lnLabel")->text(),
                 w.table->model()->index(1, 0).data(Qt::EditRole).toString());
        QCOMPARE(!dialog->findChild<QCheckBox*>("chkReqPayment")->isHidden(), request);
        dialog->close();
        // Qt deletes a dialog closed with WA_DeleteOnClose later, from the event loop, so the
        // check has to be repeated for a while.
        QTRY_VERIFY(dialog.isNull());
    }

    void newSideStakeWarnsFirst() {
        FakeAddressTableModel model;
        AddressBookPage page(AddressBookPage::ManageAddresses, AddressBookPage::SideStakeBook);
        PageWidgets w(page);
        page.bindModel(&model);
        // Both windows are modal and hold up the click below until they are closed. The handler
        // presses OK where it finds such a button and rejects the window otherwise.
        ModalResponder responder([](QWidget* modal) {
            if (!ModalResponder::PressButtonText(modal, QStringLiteral("OK"))) qobject_cast<QDialog*>(modal)->reject();
        });
        w.newAddress->click();
        // The order of the two entries is part of the check: the warning has to be answered before
        // the dialog for the new address opens.
        QCOMPARE(responder.Seen().size(), 2);
        const SeenModal& warning = responder.Seen()[0];
        QCOMPARE(warning.className, QStringLiteral("QMessageBox"));
        QCOMPARE(warning.icon, QMessageBox::Warning);
        QCOMPARE(warning.title, QStringLiteral("Warning"));
        // The length, the number of line breaks and the opening words together pin the long text
        // without repeating all of it here.
        QCOMPARE(warning.text.length(), 286);
        QCOMPARE(warning.text.count(QLatin1Char('\n')), 3);
        QVERIFY(warning.text.startsWith(QStringLiteral("Please Note: Most services such as Exchanges")));
        QCOMPARE(warning.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(responder.Seen()[1].className, QStringLiteral("EditAddressDialog"));
        QCOMPARE(responder.Seen()[1].title, QStringLiteral("New Address for Side-Stake"));
        QVERIFY(model.createCalls.isEmpty()); // cancelled
    }

    void newEntryIsSelectedWhenItArrives_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<QString>("title");
        QTest::newRow("sending") << int(AddressBookPage::SendingBook) << "New sending address";
        QTest::newRow("receiving") << int(AddressBookPage::ReceivingBook) << "New receiving address";
    }

    void newEntryIsSelectedWhenItArrives() {
        QFETCH(int, book);
        QFETCH(QString, title);
        FakeAddressTableModel model;
        Fill(model);
        // Has to be set before the dialog is accepted, so that the creation is reported while the
        // new row is still on its way.
        model.fQueuedUpdates = true; // rows arrive later, as the wallet's signal brings them
        const QString created =
            book == AddressBookPage::SendingBook ? QStringLiteral("TA0new") : QStringLiteral("TC0new");
        // The address the model reports as created. In the receiving book it is "TC0new" although
        // the handler types "TA0new", so the page has to select by the model's answer and not by
        // the typed text.
        model.createReply = created;
        AddressBookPage page(AddressBookPage::ManageAddresses, book);
        PageWidgets w(page);
        page.bindModel(&model);
        ModalResponder responder([](QWidget* modal) {
            auto* dialog = qobject_cast<EditAddressDialog*>(modal);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>("labelEdit")->setText(QStringLiteral("new one"));
            dialog->findChild<QLineEdit*>("addressEdit")->setText(QStringLiteral("TA0new"));
            dialog->accept();
        });
        w.newAddress->click();
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].title, title);
        QCOMPARE(model.createCalls.size(), 1);
        // The row is not there yet, so there is nothing to select, and the page has to remember
        // the address until it arrives.
        QVERIFY(w.table->selectionModel()->selectedRows().isEmpty());

        // Another address arriving first selects nothing; the new one is selected once, when it arrives.
        model.fQueuedUpdates = false;
        // Kind 0 goes with the sending book and kind 1 with the receiving book. With queueing
        // switched off, this row arrives at once and so overtakes the one still waiting.
        model.addRow(AddressTableRow::Kind(book == AddressBookPage::SendingBook ? 0 : 1), QStringLiteral("other"),
                     book == AddressBookPage::SendingBook ? QStringLiteral("TA9other") : QStringLiteral("TC9other"));
        QVERIFY(w.table->selectionModel()->selectedRows().isEmpty());
        // Delivers the queued calls now, and with them the waiting row. Only this type of event is
        // sent, so nothing else that is pending runs in between.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const QModelIndexList selected = w.table->selectionModel()->selectedRows(1);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].data().toString(), created);

        // Selected once only: the same address arriving again selects nothing.
        model.updateEntry(created, QString(), book == AddressBookPage::ReceivingBook, CT_DELETED);
        // Starts from an empty selection whatever the removal left behind, so that a selected row
        // in the last check could only come from the new arrival.
        w.table->clearSelection();
        model.addRow(AddressTableRow::Kind(book == AddressBookPage::SendingBook ? 0 : 1), QString(), created);
        QVERIFY(w.table->selectionModel()->selectedRows().isEmpty());
    }

    void editOpensTheDialogOnTheRow() {
        BookFixture f(AddressBookPage::ManageAddresses, AddressBookPage::SideStakeBook);
        PageWidgets& w = f.w;
        QString seenLabel, seenAddress;
        // The fields are read while the dialog is open, since the trigger below returns only after
        // it has closed. Rejecting it leaves the entry as it was.
        ModalResponder responder([&](QWidget* modal) {
            seenLabel = modal->findChild<QLineEdit*>("labelEdit")->text();
            seenAddress = modal->findChild<QLineEdit*>("addressEdit")->text();
            qobject_cast<QDialog*>(modal)->reject();
        });
        w.MenuItem(QStringLiteral("&Edit"))->trigger(); // nothing selected: no dialog
        // Gives a dialog that was opened with a delay time to appear before its absence is
        // checked.
        QTest::qWait(30);
        QVERIFY(responder.Seen().isEmpty());
        w.table->selectRow(0);
        w.MenuItem(QStringLiteral("&Edit"))->trigger();
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("New Address for Side-Stake"));
        QCOMPARE(seenLabel, QStringLiteral("pool"));
        QCOMPARE(seenAddress, STAKE_A);
    }

    void exportWritesTheFourColumns_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<QString>("expected");
        // Every field is quoted and a quote inside a field is doubled, so the label Alpha "the"
        // baker is written as "Alpha ""the"" baker". The rows follow the order of the table, and
        // all four columns are written even where the table hides one.
        QTest::newRow("sending") << int(AddressBookPage::SendingBook)
                                 << "\"Label\",\"Address\",\"PM KEY\",\"Percent\"\n"
                                    "\"Alpha \"\"the\"\" baker\",\"" +
                                        SEND_B +
                                        "\",\"\",\"\"\n"
                                        "\"zeta shop\",\"" +
                                        SEND_A + "\",\"\",\"\"\n";
        // The entry without a label is written as an empty field and not as "(no label)", yet it
        // still sorts first.
        QTest::newRow("receiving") << int(AddressBookPage::ReceivingBook)
                                   << "\"Label\",\"Address\",\"PM KEY\",\"Percent\"\n"
                                      "\"\",\"" +
                                          RECV_B +
                                          "\",\"pmB\",\"\"\n"
                                          "\"savings\",\"" +
                                          RECV_A + "\",\"pmA\",\"\"\n";
        QTest::newRow("side stakes") << int(AddressBookPage::SideStakeBook)
                                     << "\"Label\",\"Address\",\"PM KEY\",\"Percent\"\n"
                                        "\"pool\",\"" +
                                            STAKE_A + "\",\"\",\"12.5\"\n";
    }

    void exportWritesTheFourColumns() {
        QFETCH(int, book);
        QFETCH(QString, expected);
        FakeAddressTableModel model;
        Fill(model);
        AddressBookPage page(AddressBookPage::ManageAddresses, book);
        page.bindModel(&model);
        // Each book writes to a file of its own, so the output of one data row cannot satisfy the
        // check of another.
        const QString base = GuiTestHome() + "/book-" + QString::number(book);
        // The path is given without a suffix, while the file is looked for under the same name
        // with ".csv" added.
        FileDialogStub stub(base);
        ModalResponder responder;
        QMetaObject::invokeMethod(&page, "exportClicked");
        QCOMPARE(stub.LastCall().caption, QStringLiteral("Export Address Book Data"));
        QCOMPARE(stub.LastCall().filter, QStringLiteral("Comma separated file (*.csv)"));
        QCOMPARE(ReadFile(base + ".csv"), expected);
        QVERIFY(responder.Seen().isEmpty());
    }

    void failedExportIsReported() {
        FakeAddressTableModel model;
        Fill(model);
        AddressBookPage page(AddressBookPage::ManageAddresses, AddressBookPage::SendingBook);
        page.bindModel(&model);
        // The "missing" folder is not created here, so the file cannot be opened for writing. The
        // path already ends in ".csv", and the message has to quote it unchanged, without a second
        // suffix.
        const QString path = GuiTestHome() + "/missing/book.csv";
        FileDialogStub stub(path);
        ModalResponder responder(QMessageBox::Abort);
        QMetaObject::invokeMethod(&page, "exportClicked");
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].icon, QMessageBox::Critical);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("Error exporting"));
        QCOMPARE(responder.Seen()[0].text, "Could not write to file " + path + ".");
        QCOMPARE(responder.Seen()[0].buttons, QStringList{QStringLiteral("Abort")});

        // An empty name stands for a cancelled file dialog. It has to end the export silently, so
        // the number of messages stays at the one from the failed attempt.
        FileDialogStub cancelled{QString()};
        QMetaObject::invokeMethod(&page, "exportClicked");
        QTest::qWait(30);
        QCOMPARE(responder.Seen().size(), 1);
    }

    void screenshotOfTheReceivingBook() {
        FakeAddressTableModel model;
        model.addRow(AddressTableRow::RowReceiving, QStringLiteral("Savings"),
                     QStringLiteral("TQmvDsTe9aLuBGxVbWSFjvPUBCAhdqr6Ha"), QString(),
                     QStringLiteral("pB4qY8DkV2tNxr5iUcEoZ7aWmFhJgL3sK9dTyXbRnQe1"));
        model.addRow(AddressTableRow::RowReceiving, QString(), QStringLiteral("TJ2Xr7pUc4kLwN9sHdE3yBqF6vGmZ8aT5o"),
                     QString(), QStringLiteral("qK7nW2eR5tYuI8oP3aSdF6gHjL9zXcV4bN1mQwE2rT"));
        model.addRow(AddressTableRow::RowReceiving, QStringLiteral("Mining pool payouts"),
                     QStringLiteral("TW8dLq3Nf6Hs1Kv9Rb4Xc7Gm2Jp5Yz8EaU"), QString(),
                     QStringLiteral("rT5yU8iO2pA4sD6fG9hJ1kL3zX7cV5bN8mQ2wE4rTy"));
        // Belongs to another book, so the filter has to keep it out of the picture.
        model.addRow(AddressTableRow::RowSending, QStringLiteral("not shown"), SEND_A);
        AddressBookPage page(AddressBookPage::ManageAddresses, AddressBookPage::ReceivingBook);
        PageWidgets w(page);
        page.bindModel(&model);
        // A fixed size keeps the picture the same from run to run and leaves room for the long
        // address and key columns.
        page.resize(1000, 380);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The order is "(no label)", "Mining pool payouts", "Savings", so row 1 is the pool entry.
        // Selecting it shows the buttons in their enabled state.
        w.table->selectRow(1);
        QVERIFY(!SaveScreenshot(&page, QStringLiteral("addressbookpage_receiving")).isEmpty());
    }
};

TOVALINT_GUI_TEST_MAIN(AddressBookPageTests)
#include "addressbookpage_tests.moc"

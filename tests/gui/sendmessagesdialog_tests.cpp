// The send-messages dialog and its entries over a real secure-messaging store: adding, removing and clearing
// entries, the field checks that colour every bad field without a box, the key and label lookup, the escaped
// confirmation and its cancel path, the status boxes, the sender picked from the wallet's own addresses, and a
// screenshot.
#include "harness/addressbookchooser.h"
#include "harness/guitest.h"
#include "harness/messagestore.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"

#include "qt/addresstablemodel.h"
#include "qt/messagemodel.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/qvalidatedtextedit.h"
#include "qt/sendmessagesdialog.h"
#include "qt/sendmessagesentry.h"
#include "qt/walletmodel.h"
#include "smsg/smsgkeys.h"

#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <memory>

namespace {

// LooksInvalid compares this text with a field's whole style sheet, so it has to match what the
// fields set character for character. A space after the colon would already make every field look
// valid.
const QString INVALID_LOOK = QStringLiteral("background:#FF8080");

// Searches the whole subtree by object name and type. A missing child ends the test program
// through qFatal instead of failing one test, so callers use the result without a null check.
// Every entry uses the same names for its fields, so look those up under their entry, not under
// the dialog, where any entry's field could match.
template <typename T> T* Child(QWidget* parent, const char* pszName) {
    T* child = parent->findChild<T*>(QString::fromLatin1(pszName));
    if (child == nullptr) qFatal("no child %s", pszName);
    return child;
}

bool LooksInvalid(QWidget* field) { return field->styleSheet() == INVALID_LOOK; }

} // namespace

// Qt Test runs each private slot below as a test, with init before and cleanup after every one and
// every data row, so no test sees entries or messages left by another. The tests work through the
// real widgets: they set fields, click buttons and then look at the boxes a ModalResponder saw and
// at the queue records in the store.
class SendMessagesDialogTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void entriesAddRemoveClear();
    void fieldChecksColourEveryBadField_data();
    void fieldChecksColourEveryBadField();
    void blankMessageStaysBlank();
    void addressFillsKeyAndLabel();
    void confirmationIsEscapedAndCancelSendsNothing();
    void sentClosesTheDialog();
    void refusalsKeepTheDialogOpen();
    void statusTexts_data();
    void statusTexts();
    void addressBookButtonFillsTheSender();
    void addressBookOffersTheOwnAddresses();
    void screenshot();

private:
    // The order of these three members matters: the model points into the store and the dialog at
    // the model. Members are destroyed in reverse, so the dialog goes first and the store last,
    // the same order cleanup uses.
    std::unique_ptr<MessageStore> store;
    std::unique_ptr<MessageModel> model;
    std::unique_ptr<SendMessagesDialog> dialog;
    std::string strMine;
    // Despite its name this is an address of the same wallet, so its key can be looked up locally.
    // The key in other stands for the outsider: neither the wallet nor the message store knows it
    // at the start of a test.
    std::string strFriend;
    CKey other;

    // The tests read this straight after a click, with no events processed in between, so a
    // removed entry has to be out of the dialog's tree by then. The order is that of the child
    // objects; where the position on screen matters, ask the layout named "entries".
    QList<SendMessagesEntry*> entries() const { return dialog->findChildren<SendMessagesEntry*>(); }
    // The parameters are in another order than the members of SendMessagesTarget: address, label,
    // key, message. All four are strings, so the compiler would not notice a mix-up. A key or
    // label left out is passed on as an empty string.
    static void fill(SendMessagesEntry* entry, const QString& address, const QString& message,
                     const QString& key = QString(), const QString& label = QString()) {
        entry->setRecipient(SendMessagesTarget{address, label, key, message});
    }
    // The lookup returns 0 for success. On failure the result is a null string, which a test would
    // then pass on as an empty key.
    static QString keyOf(const std::string& strAddress) {
        std::string strKey;
        if (SecureMsgLocalKeyBase58(strAddress, strKey) != 0) return QString();
        return QString::fromStdString(strKey);
    }
    void makeDialog(SendMessagesDialog::Mode mode = SendMessagesDialog::Signed) {
        dialog = std::make_unique<SendMessagesDialog>(mode, SendMessagesDialog::AsDialog);
        dialog->bindModel(model.get());
        dialog->show();
        // Focus and scroll checks need a window that is really on screen. A QVERIFY in a helper
        // returns only from the helper, but the failure is recorded, and since init calls this, Qt
        // Test then skips the test itself.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
};

void SendMessagesDialogTests::init() {
    store = std::make_unique<MessageStore>();
    strMine = store->OwnAddress("me");
    strFriend = store->OwnAddress("friend");
    other = store->NewKey();
    // The model takes raw pointers into the store, which therefore has to exist first.
    model = std::make_unique<MessageModel>(&store->wallet, store->walletModel.get());
    makeDialog();
}

void SendMessagesDialogTests::cleanup() {
    // The picker is static and outlives the dialog, and a test's picker captures that test's
    // locals by reference. Cleanup also runs after a failed check has left a test early, so no
    // later test can call a picker whose captures are gone.
    SendMessagesDialog::SetAddressPicker(nullptr);
    dialog.reset();
    model.reset();
    store.reset();
}

void SendMessagesDialogTests::entriesAddRemoveClear() {
    QCOMPARE(entries().size(), 1);
    // The last entry cannot be deleted, which keeps the dialog from ever being without one.
    QVERIFY(!Child<QToolButton>(entries()[0], "deleteButton")->isEnabled());

    // In Qt a widget has the focus only while its window is the active one, so the hasFocus checks
    // below depend on this.
    QApplication::setActiveWindow(dialog.get());
    for (int i = 0; i < 3; ++i)
        Child<QPushButton>(dialog.get(), "addButton")->click();
    // One entry from the start and three clicks make four, so the newest sits at index 3 of the
    // layout.
    QCOMPARE(entries().size(), 4);
    for (SendMessagesEntry* entry : entries())
        QVERIFY(Child<QToolButton>(entry, "deleteButton")->isEnabled());
    // The newest entry has the focus, and the scroll area shows it.
    SendMessagesEntry* newest =
        qobject_cast<SendMessagesEntry*>(dialog->findChild<QLayout*>("entries")->itemAt(3)->widget());
    QVERIFY(newest != nullptr);
    QTRY_VERIFY(Child<QValidatedLineEdit>(newest, "sendTo")->hasFocus());
    QScrollBar* bar = Child<QScrollArea>(dialog.get(), "scrollArea")->verticalScrollBar();
    // This comes after the wait for the focus, which runs the event loop and so lets the new
    // entry's layout and scrolling settle.
    QCOMPARE(bar->value(), bar->maximum());

    // Deleting down to one entry disables its delete button again.
    while (entries().size() > 1)
        Child<QToolButton>(entries()[0], "deleteButton")->click();
    QVERIFY(!Child<QToolButton>(entries()[0], "deleteButton")->isEnabled());

    // A filled entry and a second one give the clear button both things to do: remove the surplus
    // entry and empty the one that stays.
    fill(entries()[0], QString::fromStdString(strFriend), "text");
    Child<QPushButton>(dialog.get(), "addButton")->click();
    Child<QPushButton>(dialog.get(), "clearButton")->click();
    QCOMPARE(entries().size(), 1);
    QVERIFY(entries()[0]->isEmptyEntry());
    QVERIFY(Child<QPushButton>(dialog.get(), "sendButton")->isDefault());
    QTRY_VERIFY(Child<QValidatedLineEdit>(entries()[0], "sendTo")->hasFocus());
}

// Qt Test calls this before init, when the store and its addresses do not exist yet. The rows
// therefore hold the words "friend" and "lookup", which the test replaces once the addresses are
// there.
void SendMessagesDialogTests::fieldChecksColourEveryBadField_data() {
    QTest::addColumn<bool>("fromGiven");
    QTest::addColumn<QString>("address"); // "friend", or a literal text
    QTest::addColumn<QString>("key");     // "lookup": the field keeps what the lookup filled in
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("badFields");
    QTest::newRow("no sender, entry fine") << false << "friend"
                                           << "lookup"
                                           << "hi" << QStringList{"addressFrom"};
    // Two bad fields in different places: the missing sender must not stop the check of the entry.
    QTest::newRow("no sender, blank message") << false << "friend"
                                              << "lookup"
                                              << "" << QStringList{"addressFrom", "messageText"};
    // These four characters are the ones Base58 leaves out, so the text fails on its characters
    // alone. The key field only has to be filled to pass here, which keeps sendTo the single bad
    // field.
    QTest::newRow("validator refuses") << true << "0OIl"
                                       << "somekey"
                                       << "hi" << QStringList{"sendTo"};
    // The digit 1 is a legal Base58 character, so this text passes a check of characters and fails
    // only when it is read as an address.
    QTest::newRow("not an address of the network") << true << "1111111111111111111111111111111111"
                                                   << "somekey"
                                                   << "hi" << QStringList{"sendTo"};
    QTest::newRow("everything wrong") << true << ""
                                      << ""
                                      << "" << QStringList{"sendTo", "publicKey", "messageText"};
}

void SendMessagesDialogTests::fieldChecksColourEveryBadField() {
    QFETCH(bool, fromGiven);
    QFETCH(QString, address);
    QFETCH(QString, key);
    QFETCH(QString, message);
    QFETCH(QStringList, badFields);
    if (fromGiven) Child<QValidatedLineEdit>(dialog.get(), "addressFrom")->setText(QString::fromStdString(strMine));
    SendMessagesEntry* entry = entries()[0];
    Child<QValidatedLineEdit>(entry, "sendTo")
        ->setText(address == "friend" ? QString::fromStdString(strFriend) : address);
    // Set after the address, because typing an address can fill this field. In the "lookup" rows
    // the found key stays.
    if (key != "lookup") Child<QValidatedLineEdit>(entry, "publicKey")->setText(key);
    Child<QValidatedTextEdit>(entry, "messageText")->setPlainText(message);

    // No box is expected. If one opened all the same, the responder would answer and record it,
    // and the test would fail instead of hanging in a modal dialog.
    ModalResponder responder(QMessageBox::Yes);
    Child<QPushButton>(dialog.get(), "sendButton")->click();
    QCoreApplication::processEvents();
    QVERIFY(responder.Seen().isEmpty()); // no question, no box
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_QUEUE), size_t(0));
    QCOMPARE(LooksInvalid(Child<QWidget>(dialog.get(), "addressFrom")), badFields.contains("addressFrom"));
    // The comparison works both ways: a field in the list must be coloured, and one that is not in
    // the list must not be.
    for (const char* pszField : {"sendTo", "publicKey", "messageText"})
        QCOMPARE(LooksInvalid(Child<QWidget>(entry, pszField)), badFields.contains(pszField));
}

void SendMessagesDialogTests::blankMessageStaysBlank() {
    Child<QValidatedLineEdit>(dialog.get(), "addressFrom")->setText(QString::fromStdString(strMine));
    SendMessagesEntry* entry = entries()[0];
    Child<QValidatedLineEdit>(entry, "sendTo")->setText(QString::fromStdString(strFriend));
    QValidatedTextEdit* text = Child<QValidatedTextEdit>(entry, "messageText");
    ModalResponder responder(QMessageBox::Yes);
    // The refusal writes its notice into the message field itself. The first click finds the field
    // empty; the second finds the notice there and has to refuse again, or the notice would go out
    // as the message.
    for (int i = 0; i < 2; ++i) {
        Child<QPushButton>(dialog.get(), "sendButton")->click();
        QCOMPARE(text->toPlainText(), QStringLiteral("You cannot send a blank message!"));
        QVERIFY(LooksInvalid(text));
    }
    QCoreApplication::processEvents();
    QVERIFY(responder.Seen().isEmpty());
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_QUEUE), size_t(0));
}

void SendMessagesDialogTests::addressFillsKeyAndLabel() {
    SendMessagesEntry* entry = entries()[0];
    QValidatedLineEdit* sendTo = Child<QValidatedLineEdit>(entry, "sendTo");
    QValidatedLineEdit* key = Child<QValidatedLineEdit>(entry, "publicKey");
    QValidatedLineEdit* label = Child<QValidatedLineEdit>(entry, "addAsLabel");

    // An address with neither key nor label leaves both fields as they are.
    key->setText("typed key");
    label->setText("typed label");
    // Nothing is known about this address yet, so the lookup finds nothing and must not wipe what
    // was typed.
    sendTo->setText(QString::fromStdString(MessageStore::AddressOf(other)));
    QCOMPARE(key->text(), QStringLiteral("typed key"));
    QCOMPARE(label->text(), QStringLiteral("typed label"));

    // Once the store knows the key, typing the address fills it in; the book's label comes with an own address.
    QCOMPARE(SecureMsgAddPeerKey(MessageStore::AddressOf(other), MessageStore::PublicKeyText(other).toStdString()), 0);
    // QLineEdit reports a change only when the text differs. Setting the same address again would
    // not start the lookup, so the field is emptied first.
    sendTo->setText(QString());
    sendTo->setText(QString::fromStdString(MessageStore::AddressOf(other)));
    QCOMPARE(key->text(), MessageStore::PublicKeyText(other));
    // The key was replaced but the label was not: a peer key in the message store does not put the
    // address into the address book.
    QCOMPARE(label->text(), QStringLiteral("typed label"));
    sendTo->setText(QString::fromStdString(strFriend));
    QCOMPARE(label->text(), QStringLiteral("friend"));
    std::string strFriendKey;
    QCOMPARE(SecureMsgLocalKeyBase58(strFriend, strFriendKey), 0);
    QCOMPARE(key->text().toStdString(), strFriendKey);
}

void SendMessagesDialogTests::confirmationIsEscapedAndCancelSendsNothing() {
    Child<QValidatedLineEdit>(dialog.get(), "addressFrom")->setText(QString::fromStdString(strMine));
    fill(entries()[0], QString::fromStdString(strFriend), "<i>hi</i> & bye", keyOf(strFriend), "A<B & C");
    SendMessagesEntry* second = dialog->addEntry();
    // The store has no key for this address, so the entry brings it along.
    fill(second, QString::fromStdString(MessageStore::AddressOf(other)), "second", MessageStore::PublicKeyText(other),
         "other");

    // The result is carried out of the responder and checked later. A failing QVERIFY inside it
    // would return before Cancel is pressed and leave the question open.
    bool fFillWhileAsked = false;
    ModalResponder responder([&](QWidget* modal) {
        // A fill request while the question is open is ignored.
        dialog->fillRecipient(SendMessagesTarget{"ignored", "", "", ""});
        // Both entries are filled, so a fill that was taken would have added a third and made the
        // count 3.
        fFillWhileAsked = entries().size() != 2;
        ModalResponder::PressButtonText(modal, "Cancel");
    });
    Child<QPushButton>(dialog.get(), "sendButton")->click();
    QCOMPARE(responder.Seen().size(), 1);
    const SeenModal& box = responder.Seen()[0];
    QCOMPARE(box.title, QStringLiteral("Confirm send messages"));
    QCOMPARE(box.text,
             QStringLiteral("Are you sure you want to send <b>&lt;i&gt;hi&lt;/i&gt; &amp; bye</b> to "
                            "A&lt;B &amp; C (%1) and <b>second</b> to other (%2)?")
                 .arg(QString::fromStdString(strFriend), QString::fromStdString(MessageStore::AddressOf(other))));
    // The order of buttons in a box depends on the platform's style, so the names are sorted
    // before they are compared.
    QStringList buttons = box.buttons;
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Cancel", "Yes"}));
    QVERIFY(!fFillWhileAsked);
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_QUEUE), size_t(0));
    QVERIFY(dialog->isVisible());
    // Escaping is for the question only; the entry still holds the text as it was typed.
    QCOMPARE(entries()[0]->recipient().message, QStringLiteral("<i>hi</i> & bye"));
    // After the answer, fills are taken again: the second entry is not empty, so a third one takes it.
    dialog->fillRecipient(SendMessagesTarget{"taken", "", "", ""});
    QCOMPARE(entries().size(), 3);
}

void SendMessagesDialogTests::sentClosesTheDialog() {
    Child<QValidatedLineEdit>(dialog.get(), "addressFrom")->setText(QString::fromStdString(strMine));
    fill(entries()[0], QString::fromStdString(strFriend), "hello friend", keyOf(strFriend));
    ModalResponder responder(QMessageBox::Yes);
    Child<QPushButton>(dialog.get(), "sendButton")->click();
    // The confirmation is the only box: a message that was sent brings up no second one.
    QCOMPARE(responder.Seen().size(), 1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_QUEUE), size_t(1));
    QCoreApplication::processEvents();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->data(model->index(0, MessageModel::Message), Qt::DisplayRole).toString(),
             QStringLiteral("hello friend"));
    QCOMPARE(model->data(model->index(0, MessageModel::FromAddress), Qt::DisplayRole).toString(),
             QString::fromStdString(strMine));
}

void SendMessagesDialogTests::refusalsKeepTheDialogOpen() {
    // Two entries to one address: the model's duplicate check, the dialog's warning.
    Child<QValidatedLineEdit>(dialog.get(), "addressFrom")->setText(QString::fromStdString(strMine));
    // A braced list is evaluated from left to right before the loop starts, so the first entry is
    // fetched before the second is added.
    for (SendMessagesEntry* entry : {entries()[0], dialog->addEntry()}) {
        // This leaves the key empty; the address typed afterwards makes the lookup supply it. Both
        // entries are then complete, and only the repeated address is wrong.
        fill(entry, QString(), "twice");
        Child<QValidatedLineEdit>(entry, "sendTo")->setText(QString::fromStdString(strFriend));
    }
    {
        ModalResponder responder(QMessageBox::Yes);
        Child<QPushButton>(dialog.get(), "sendButton")->click();
        // Box 0 is the confirmation and box 1 the warning, so the duplicate is found only after
        // the user has said Yes. The wait allows for a box that opens after the click has
        // returned.
        QTRY_COMPARE(responder.Seen().size(), 2);
        QCOMPARE(responder.Seen()[1].title, QStringLiteral("Send Message"));
        QCOMPARE(responder.Seen()[1].text,
                 QStringLiteral("Duplicate address found, can only send to each address once per send operation."));
        QCOMPARE(responder.Seen()[1].buttons, QStringList{"OK"});
    }
    QVERIFY(dialog->isVisible());
    QCOMPARE(entries().size(), 2);

    // A sender the wallet has no key for: secure messaging refuses, only the model's own box shows.
    Child<QToolButton>(entries()[1], "deleteButton")->click();
    // With the second entry deleted no address is repeated, so the sender is the only thing left
    // to refuse.
    Child<QValidatedLineEdit>(dialog.get(), "addressFrom")
        ->setText(QString::fromStdString(MessageStore::AddressOf(other)));
    {
        ModalResponder responder(QMessageBox::Yes);
        Child<QPushButton>(dialog.get(), "sendButton")->click();
        QTRY_COMPARE(responder.Seen().size(), 2);
        // Events run once more and the count is taken again, so that a second warning from the
        // dialog, on top of the model's box, would be caught.
        QCoreApplication::processEvents();
        QCOMPARE(responder.Seen().size(), 2);
        QCOMPARE(responder.Seen()[1].title, QStringLiteral("Send Secure Message"));
        // Only the start is compared, because the reason that follows comes from secure messaging.
        QVERIFY(responder.Seen()[1].text.startsWith("Send failed: "));
    }
    QVERIFY(dialog->isVisible());
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_QUEUE), size_t(0));
}

void SendMessagesDialogTests::statusTexts_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // An empty text means the dialog has nothing to say: here the message went out, and for
    // FailedShown the model has already put up its own box.
    QTest::newRow("sent") << int(MessageModel::Sent) << QString();
    QTest::newRow("bad address") << int(MessageModel::BadAddress)
                                 << "The recipient address is not valid, please recheck.";
    QTest::newRow("empty") << int(MessageModel::EmptyMessage) << "The message can't be empty.";
    QTest::newRow("repeated") << int(MessageModel::RepeatedAddress)
                              << "Duplicate address found, can only send to each address once per send operation.";
    QTest::newRow("create failed") << int(MessageModel::CreateFailed) << "Error: Message creation failed.";
    QTest::newRow("rejected") << int(MessageModel::Rejected) << "Error: The message was rejected.";
    QTest::newRow("shown by the model") << int(MessageModel::FailedShown) << QString();
}

void SendMessagesDialogTests::statusTexts() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(SendMessagesDialog::sendStatusText(status), text);
}

void SendMessagesDialogTests::addressBookButtonFillsTheSender() {
    QToolButton* button = Child<QToolButton>(dialog.get(), "addressBookButton");
    QValidatedLineEdit* from = Child<QValidatedLineEdit>(dialog.get(), "addressFrom");
    WalletModel* seen = nullptr;
    SendMessagesDialog::SetAddressPicker([&](QWidget*, WalletModel* walletModel) {
        seen = walletModel;
        return QString::fromStdString(strMine);
    });
    button->click();
    // The dialog was given only the message model, so this also shows that the wallet model
    // reaches the picker through it.
    QCOMPARE(seen, store->walletModel.get());
    QCOMPARE(from->text(), QString::fromStdString(strMine));
    // Nothing chosen leaves the field.
    SendMessagesDialog::SetAddressPicker([](QWidget*, WalletModel*) { return QString(); });
    button->click();
    QCOMPARE(from->text(), QString::fromStdString(strMine));
}

void SendMessagesDialogTests::addressBookOffersTheOwnAddresses() {
    // Someone else's address in the book, which a message cannot be sent from.
    (void)store->wallet.SetAddressLabel(CBase58Address(MessageStore::AddressOf(other)).ToDestination(), "stranger");
    store->walletModel->addressTableModel()->refreshAddresses();
    // "me", "friend" and "stranger" make three rows. The chooser below must list only the first
    // two, so the count proves that the third was there to be left out.
    QCOMPARE(store->walletModel->addressTableModel()->rowCount(), 3);
    QToolButton* button = Child<QToolButton>(dialog.get(), "addressBookButton");
    QValidatedLineEdit* from = Child<QValidatedLineEdit>(dialog.get(), "addressFrom");
    {
        AddressBookChooser chooser(QString::fromStdString(strMine));
        ModalResponder responder(chooser.Answer());
        button->click();
        QCOMPARE(chooser.nChoosers, 1);
        // A failed step in the chooser is noted in this flag and checked here, after the modal
        // dialog has closed.
        QVERIFY(!chooser.fMissed);
        // The receiving book, by label: "friend", then "me".
        QCOMPARE(chooser.listed, (QStringList{QString::fromStdString(strFriend), QString::fromStdString(strMine)}));
    }
    QCOMPARE(from->text(), QString::fromStdString(strMine));
    // The recipient is next, and the sender's key is not the recipient's: no entry was filled.
    QCOMPARE(dialog->focusWidget(), Child<QValidatedLineEdit>(entries()[0], "sendTo"));
    QVERIFY(entries()[0]->isEmptyEntry());
    QVERIFY(Child<QValidatedLineEdit>(entries()[0], "publicKey")->text().isEmpty());
    // Escape leaves the sender.
    {
        // Without an address to pick, the chooser is dismissed, which the dialog has to treat like
        // an empty choice.
        AddressBookChooser chooser;
        ModalResponder responder(chooser.Answer());
        button->click();
        QCOMPARE(chooser.nChoosers, 1);
        QVERIFY(!chooser.fMissed);
    }
    QCOMPARE(from->text(), QString::fromStdString(strMine));
}

void SendMessagesDialogTests::screenshot() {
    Child<QValidatedLineEdit>(dialog.get(), "addressFrom")->setText(QString::fromStdString(strMine));
    // The address is typed after the fill, so that the lookup completes the first entry and it
    // shows no coloured field.
    fill(entries()[0], QString(), "Dinner on Friday at eight?\nBring the maps.");
    Child<QValidatedLineEdit>(entries()[0], "sendTo")->setText(QString::fromStdString(strFriend));
    SendMessagesEntry* second = dialog->addEntry();
    Child<QValidatedLineEdit>(second, "sendTo")->setText("0OIl");
    // No responder is needed here: the second entry is refused before the question, so no modal
    // box can block the click.
    Child<QPushButton>(dialog.get(), "sendButton")->click(); // colours the second entry's bad fields
    // A fixed size keeps the picture's dimensions independent of what the layout would choose.
    dialog->resize(850, 560);
    QVERIFY(!SaveScreenshot(dialog.get(), "sendmessagesdialog").isEmpty());
}

TOVALINT_GUI_TEST_MAIN(SendMessagesDialogTests)
#include "sendmessagesdialog_tests.moc"

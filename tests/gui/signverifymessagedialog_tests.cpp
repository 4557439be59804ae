// The sign and verify message dialog on a real wallet file of the development network: signing and verifying
// round trips with compressed and uncompressed keys, every failure text with its colour and the field it marks,
// a locked wallet whose unlock is cancelled or given, signatures that the commands signmessage and verifymessage
// accept and make, the status cleared and the signature selected by a click, the clear, paste and copy
// buttons, and the two address-book buttons, each picking from its own book.
#include "harness/addressbookchooser.h"
#include "harness/clipboardprobe.h"
#include "harness/devwallet.h"
#include "harness/fakeaddresstablemodel.h"
#include "harness/fakewalletmodel.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"

#include "chain/chainparams.h"
#include "qt/askpassphrasedialog.h"
#include "qt/guiutil.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/signverifymessagedialog.h"
#include "qt/walletmodel.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcconvert.h"
#include "script/base58.h"
#include "util/strencodings.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

namespace {

// The tests compare these texts with styleSheet() character by character, so a change of spacing
// in the dialog's own style strings fails them even if the colour stays the same.
const QString RED = QStringLiteral("QLabel { color: red; }");
const QString GREEN = QStringLiteral("QLabel { color: green; }");
// A field that is not marked has an empty style sheet, so the tests compare with either this text
// or QString(), with nothing in between.
const QString INVALID_LOOK = QStringLiteral("background:#FF8080");
// The leading blank belongs to the text: the tests append this to a first sentence, and the status
// label shows both as one string.
const QString CHECK_ADDRESS = QStringLiteral(" Please check the address and try again.");
const QString CHECK_SIGNATURE = QStringLiteral(" Please check the signature and try again.");

// Looks a widget up by object name and type. T may be a base class of the real widget:
// signatureIn_VM is fetched both as QLineEdit and as QValidatedLineEdit. A missing name or wrong
// type ends the whole run through qFatal, so callers use the result without a null check.
template <typename T> T* Child(QWidget* dialog, const char* name) {
    T* child = dialog->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no child %s", name);
    return child;
}

// A pay-to-script address of the development network.
QString ScriptAddress() {
    // The hash 42 is an arbitrary value and no script has to exist for it: the rows that use this
    // address expect to be refused because of the address's type.
    return QString::fromStdString(CBase58Address(CDestination(CScriptID(uint160(42)))).Encode());
}

// The main network's address of fixture key 1.
QString MainNetworkAddress() {
    // The chain parameters are global state, which the wallet and dialog of the running test
    // share. They must be back on the development network before this returns, so nothing may
    // leave the function between the two calls.
    SelectChainParameters(false);
    const QString address = DevWallet::AddressOfKey(1);
    SelectChainParameters(true, true);
    return address;
}

// Addresses of the data tables, made once the test's network is chosen: "@1", "@3" the compressed addresses of
// fixture keys 1 and 3, "@2u" the uncompressed one of key 2, "@1broken" that of key 1 with a character changed,
// "@main" key 1's on the main network, "@script" a pay-to-script address; any other text stands for itself.
QString Resolve(const QString& text) {
    // The named markers have to be tested before the general "@" branch. toInt() yields 0 for text
    // that is not wholly a number, so "@main" or "@2u" would otherwise ask for the address of key
    // 0.
    if (text == QLatin1String("@main")) return MainNetworkAddress();
    if (text == QLatin1String("@script")) return ScriptAddress();
    // Replaces the sixth character. The letter z is part of the base58 alphabet, so the text still
    // looks like an address and fails on its checksum; this relies on key 1's address having
    // another character in that place.
    if (text == QLatin1String("@1broken")) return DevWallet::AddressOfKey(1).replace(5, 1, QLatin1Char('z'));
    if (text == QLatin1String("@2u")) return DevWallet::AddressOfKey(2, false);
    // For "@3", mid(1) leaves "3" and the result is the address of key 3. The key's form is not
    // passed here, so the default of AddressOfKey decides it.
    if (text.startsWith(QLatin1Char('@'))) return DevWallet::AddressOfKey(text.mid(1).toInt());
    return text;
}

// Each byte is 0x1f, or 31, a header value that a real signature can have, so the length is what
// sets these apart. The text length does not give it away: 64, 65 and 66 bytes all encode to 22
// groups of four, 88 characters, and differ in their padding.
QString Base64OfBytes(size_t nBytes) {
    const std::vector<unsigned char> bytes(nBytes, 0x1f);
    return QString::fromStdString(EncodeBase64String(bytes.data(), bytes.size()));
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for the data-driven ones
// around each row, so every case gets a fresh wallet, model and dialog. A function ending in _data
// fills the table for the one it is named after. The tests work the dialog through its child
// widgets with Sign() and Verify(), then read labels, fields and style sheets.
class SignVerifyMessageDialogTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void form();
    void signThenVerify_data();
    void signThenVerify();
    void signFailures_data();
    void signFailures();
    void verifyFailures_data();
    void verifyFailures();
    void lockedWallet();
    void commandsAcceptWhatTheDialogSigns();
    void clickClearsTheStatus();
    void clearPasteAndCopy();
    void addressBookButtons_data();
    void addressBookButtons();
    void screenshots();

private:
    // Signs on the sign tab; returns the status text.
    QString Sign(const QString& address, const QString& message);
    // The counterpart for the verify tab. The signature is the Base64 text as it would be typed,
    // so malformed text can be passed as well.
    QString Verify(const QString& address, const QString& signature, const QString& message);

    // Members are destroyed in reverse order of declaration. The dialog is bound to the model and
    // the model is built on the wallet, so this order lets each go before what it points to; keep
    // it when adding a member.
    std::unique_ptr<DevWallet> devWallet;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<SignVerifyMessageDialog> dialog;
};

// If a check in here fails, Qt Test skips the test function for this row, so the tests can take
// the three objects as present.
void SignVerifyMessageDialogTests::init() {
    devWallet = std::make_unique<DevWallet>();
    model = std::make_unique<WalletModel>(devWallet->Wallet(), nullptr);
    dialog = std::make_unique<SignVerifyMessageDialog>(nullptr);
    dialog->bindModel(model.get());
    // Focus goes only to the fields of the active window.
    dialog->show();
    dialog->activateWindow();
    // activateWindow() merely asks the window system, which answers later. Without the wait, the
    // hasFocus() checks and the look that changes with the focus would depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
}

// Runs after failed tests too. The explicit order matches the destructors' order: the dialog goes
// first, as it still refers to the model, and the wallet last.
void SignVerifyMessageDialogTests::cleanup() {
    dialog.reset();
    model.reset();
    devWallet.reset();
}

// Returns the text and leaves the comparison to the caller, because QCOMPARE and QVERIFY contain a
// bare return and do not compile in a function that returns a value.
QString SignVerifyMessageDialogTests::Sign(const QString& address, const QString& message) {
    // The sign page must be in front before the click, since the page of an unselected tab is
    // hidden. The argument true also shows the dialog if it was hidden.
    dialog->openSignTab(true);
    Child<QLineEdit>(dialog.get(), "addressIn_SM")->setText(address);
    Child<QPlainTextEdit>(dialog.get(), "messageIn_SM")->setPlainText(message);
    // The click is delivered synchronously: the button's handler has finished when this returns,
    // including a modal unlock dialog it may have opened, so the label can be read at once.
    QTest::mouseClick(Child<QPushButton>(dialog.get(), "signMessageButton_SM"), Qt::LeftButton);
    return Child<QLabel>(dialog.get(), "statusLabel_SM")->text();
}

QString SignVerifyMessageDialogTests::Verify(const QString& address, const QString& signature, const QString& message) {
    // Most callers come here straight from Sign(), with the other tab in front, so the page has to
    // be changed before the button can be clicked.
    dialog->openVerifyTab(true);
    Child<QLineEdit>(dialog.get(), "addressIn_VM")->setText(address);
    Child<QLineEdit>(dialog.get(), "signatureIn_VM")->setText(signature);
    // The message travels as plain text, so line breaks, tabs and trailing blanks reach the check
    // as given. Rows in both data tables depend on that.
    Child<QPlainTextEdit>(dialog.get(), "messageIn_VM")->setPlainText(message);
    QTest::mouseClick(Child<QPushButton>(dialog.get(), "verifyMessageButton_VM"), Qt::LeftButton);
    return Child<QLabel>(dialog.get(), "statusLabel_VM")->text();
}

void SignVerifyMessageDialogTests::form() {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Signatures - Sign / Verify a Message"));
    auto* tabs = Child<QTabWidget>(dialog.get(), "tabWidget");
    QCOMPARE(tabs->tabText(0), QStringLiteral("&Sign Message"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("&Verify Message"));
    // No open call has been made yet, so this pins the tab a new dialog starts on: the verify tab,
    // index 1.
    QCOMPARE(tabs->currentIndex(), 1);
    // Hiding first makes the argument's effect visible. With false the tab changes while the
    // dialog stays hidden; with true, as in the verify call below, the dialog is shown as well.
    dialog->hide();
    dialog->openSignTab(false);
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!dialog->isVisible());
    dialog->openVerifyTab(true);
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(dialog->isVisible());

    const QString strPlaceholder =
        QStringLiteral("Enter an Tovalint address (e.g. 2MvkQe7RtHnaDs4Lw9ZcPbUfJxKgT3YrEq)");
    // Both address fields must be set up alike; the loop keeps a change to one of them from
    // passing unnoticed.
    for (const char* name : {"addressIn_SM", "addressIn_VM"}) {
        auto* edit = Child<QLineEdit>(dialog.get(), name);
        QCOMPARE(edit->placeholderText(), strPlaceholder);
        QCOMPARE(edit->maxLength(), 128);
        QVERIFY(edit->validator() != nullptr);
        QCOMPARE(edit->font().family(), GUIUtil::addressFont().family());
    }
    auto* signatureOut = Child<QLineEdit>(dialog.get(), "signatureOut_SM");
    QVERIFY(signatureOut->isReadOnly());
    QCOMPARE(signatureOut->placeholderText(), QStringLiteral("Click \"Sign Message\" to generate signature"));
    QCOMPARE(signatureOut->font().family(), GUIUtil::addressFont().family());
    QCOMPARE(Child<QLineEdit>(dialog.get(), "signatureIn_VM")->placeholderText(),
             QStringLiteral("Enter Tovalint signature"));
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    // The search goes through both pages, hidden or not: five buttons with names ending in _SM and
    // three ending in _VM. A new button has to raise this number, which also brings it under the
    // auto-default check.
    QCOMPARE(buttons.size(), 8);
    // Push buttons in a QDialog are auto-default unless told otherwise, and then Enter in a line
    // edit can press one of them. The object name in the message tells which button failed.
    for (QPushButton* button : buttons)
        QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
    QCOMPARE(Child<QPushButton>(dialog.get(), "pasteButton_SM")->shortcut(), QKeySequence(QStringLiteral("Alt+P")));
}

void SignVerifyMessageDialogTests::signThenVerify_data() {
    // The flag also picks the key: true uses fixture key 1 and false uses key 2, the forms in
    // which the wallet can sign for them.
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<QString>("message");

    QTest::newRow("compressed key") << true << QStringLiteral("I own this address.");
    QTest::newRow("uncompressed key") << false << QStringLiteral("I own this address.");
    // An empty message is a valid one: it gets an ordinary signature and no error.
    QTest::newRow("empty message") << true << QString();
    // White space is part of what is signed. Were it trimmed or normalised on one tab and not on
    // the other, this row would fail to verify.
    QTest::newRow("lines, tabs and trailing blanks") << false << QStringLiteral("first\n\tsecond  \nthird ");
    // These characters take two or three bytes each in UTF-8, so the byte count differs from the
    // character count; both tabs must encode the text the same way.
    QTest::newRow("beyond ASCII") << true << QString::fromUtf8("Grüße, €100 — 署名");
    QTest::newRow("long message") << true << QString(5000, QLatin1Char('m'));
}

void SignVerifyMessageDialogTests::signThenVerify() {
    QFETCH(bool, compressed);
    QFETCH(QString, message);

    // Key and form go together: the wallet holds key 1 as compressed and key 2 as uncompressed, so
    // compressed gives (1, true) and otherwise (2, false).
    const QString strAddress = DevWallet::AddressOfKey(compressed ? 1 : 2, compressed);
    QCOMPARE(Sign(strAddress, message), QStringLiteral("<nobr>Message signed.</nobr>"));
    QCOMPARE(Child<QLabel>(dialog.get(), "statusLabel_SM")->styleSheet(), GREEN);
    const QString strSignature = Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text();
    // 65 bytes make 21 full groups of three with two bytes left over, so Base64 needs 22 groups of
    // four characters: 88, the last one being padding.
    QCOMPARE(strSignature.size(), 88);
    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64String(strSignature.toStdString().c_str(), &fInvalid);
    QVERIFY(!fInvalid);
    // A mismatch returns from the test here, so the read of byte 0 below cannot touch an empty
    // vector.
    QCOMPARE(vchSig.size(), size_t(65));
    // The header byte tells the key's form: 31 to 34 for a compressed key, 27 to 30 otherwise.
    QCOMPARE(vchSig[0] >= 31, compressed);

    QCOMPARE(Verify(strAddress, strSignature, message), QStringLiteral("<nobr>Message verified.</nobr>"));
    QCOMPARE(Child<QLabel>(dialog.get(), "statusLabel_VM")->styleSheet(), GREEN);
    // The other form of the same key has another address, which the signature does not verify against.
    const QString strOtherForm = DevWallet::AddressOfKey(compressed ? 1 : 2, !compressed);
    // Verifying recovers the public key from the signature, in the form the header byte names, and
    // compares its address with the one entered. The same key in its other form hashes to another
    // address, so the outcome is a plain failure without advice about a field.
    QCOMPARE(Verify(strOtherForm, strSignature, message), QStringLiteral("<nobr>Message verification failed.</nobr>"));
    QCOMPARE(Child<QLabel>(dialog.get(), "statusLabel_VM")->styleSheet(), RED);
}

void SignVerifyMessageDialogTests::signFailures_data() {
    // Addresses are kept as markers because Qt Test calls this function before init() has run for
    // any row. The test resolves them later, with the wallet and network in place.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("addressMarked");

    QTest::newRow("not an address") << QStringLiteral("notanaddress")
                                    << QStringLiteral("The entered address is invalid.") + CHECK_ADDRESS << true;
    QTest::newRow("empty") << QString() << QStringLiteral("The entered address is invalid.") + CHECK_ADDRESS << true;
    QTest::newRow("checksum broken") << QStringLiteral("@1broken")
                                     << QStringLiteral("The entered address is invalid.") + CHECK_ADDRESS << true;
    // The text is a well-formed address with a correct checksum; what makes it invalid is its
    // network.
    QTest::newRow("main network") << QStringLiteral("@main")
                                  << QStringLiteral("The entered address is invalid.") + CHECK_ADDRESS << true;
    // Decoding succeeds here, so the message differs from the rows above. A script hash names no
    // single key, and therefore there is nothing to sign with.
    QTest::newRow("script address") << QStringLiteral("@script")
                                    << QStringLiteral("The entered address does not refer to a key.") + CHECK_ADDRESS
                                    << true;
    // Key 3's address is correct in itself but the wallet lacks the key. The field therefore keeps
    // its normal look and the status gives no advice to check the address.
    QTest::newRow("no key in the wallet")
        << QStringLiteral("@3") << QStringLiteral("Private key for the entered address is not available.") << false;
}

void SignVerifyMessageDialogTests::signFailures() {
    QFETCH(QString, address);
    QFETCH(QString, status);
    QFETCH(bool, addressMarked);

    // A signature from before goes when signing starts.
    Sign(DevWallet::AddressOfKey(1), QStringLiteral("before"));
    // Makes sure there was a signature to remove. Without this, the emptiness check after the
    // failing attempt would also pass if signing had never filled the field.
    QVERIFY(!Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text().isEmpty());

    QCOMPARE(Sign(Resolve(address), QStringLiteral("message")), status);
    QCOMPARE(Child<QLabel>(dialog.get(), "statusLabel_SM")->styleSheet(), RED);
    QVERIFY(Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text().isEmpty());
    // Sign() sets the text without giving the field the focus, which matters because focus takes
    // the invalid look away, as clickClearsTheStatus shows for the signature field.
    QCOMPARE(Child<QLineEdit>(dialog.get(), "addressIn_SM")->styleSheet(), addressMarked ? INVALID_LOOK : QString());
}

void SignVerifyMessageDialogTests::verifyFailures_data() {
    QTest::addColumn<QString>("address");
    // The signature cannot be stored in the table, as no wallet exists yet when the rows are made;
    // the marker has the test create it first.
    QTest::addColumn<QString>("signature"); // "@" stands for the signature of "message" by key 1
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("marked"); // the field given the invalid look, if any

    const QString key1 = QStringLiteral("@1");
    const QString strInvalid = QStringLiteral("The entered address is invalid.") + CHECK_ADDRESS;
    const QString strMismatch = QStringLiteral("The signature did not match the message digest.") + CHECK_SIGNATURE;
    const QString strFailed = QStringLiteral("<nobr>Message verification failed.</nobr>");
    // The plain literals land in QString columns because Qt Test's stream operator converts a
    // const char* for them. The signature is genuine in this row, so the address alone causes the
    // failure.
    QTest::newRow("not an address") << QStringLiteral("notanaddress") << "@"
                                    << "message" << strInvalid << "addressIn_VM";
    QTest::newRow("main network") << QStringLiteral("@main") << "@"
                                  << "message" << strInvalid << "addressIn_VM";
    QTest::newRow("script address") << QStringLiteral("@script") << "@"
                                    << "message"
                                    << QStringLiteral("The entered address does not refer to a key.") + CHECK_ADDRESS
                                    << "addressIn_VM";
    // One Base64 character carries 6 bits, less than a byte, so the text cannot be decoded
    // whatever it is.
    QTest::newRow("one character left over")
        << key1 << "A"
        << "message" << QStringLiteral("The signature could not be decoded.") + CHECK_SIGNATURE << "signatureIn_VM";
    // Six characters: the first four form a complete group, and the last two would need two
    // padding signs to make another.
    QTest::newRow("padding missing") << key1 << "QUJD" + QStringLiteral("RA") << "message"
                                     << QStringLiteral("The signature could not be decoded.") + CHECK_SIGNATURE
                                     << "signatureIn_VM";
    // This row and the next sit on either side of the valid 65 bytes. Both texts decode without
    // error, so they get the mismatch message and not the decoding one, and the signature field is
    // marked.
    QTest::newRow("64 bytes") << key1 << Base64OfBytes(64) << "message" << strMismatch << "signatureIn_VM";
    QTest::newRow("66 bytes") << key1 << Base64OfBytes(66) << "message" << strMismatch << "signatureIn_VM";
    // Empty text decodes without error to zero bytes, so it counts as a signature of the wrong
    // length and not as undecodable.
    QTest::newRow("empty signature") << key1 << ""
                                     << "message" << strMismatch << "signatureIn_VM";
    // From here on address and signature are both well formed and just do not belong together.
    // Nothing shows which of the entries is wrong, so no field is marked.
    QTest::newRow("one character changed") << key1 << "@"
                                           << "messagE" << strFailed << "";
    QTest::newRow("a trailing blank") << key1 << "@"
                                      << "message " << strFailed << "";
    QTest::newRow("a line break") << key1 << "@"
                                  << "message\n"
                                  << strFailed << "";
    // The wallet has no key 3, yet the answer is a plain failure: verifying compares addresses and
    // does not ask for a private key.
    QTest::newRow("another key's address") << QStringLiteral("@3") << "@"
                                           << "message" << strFailed << "";
}

void SignVerifyMessageDialogTests::verifyFailures() {
    QFETCH(QString, address);
    QFETCH(QString, signature);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(QString, marked);

    // The marker is swapped for a real signature of "message" by key 1. The status is compared
    // too, so a row cannot fail later on account of a signature that was never made.
    if (signature == QLatin1String("@")) {
        QCOMPARE(Sign(DevWallet::AddressOfKey(1), QStringLiteral("message")),
                 QStringLiteral("<nobr>Message signed.</nobr>"));
        signature = Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text();
    }
    QCOMPARE(Verify(Resolve(address), signature, message), status);
    QCOMPARE(Child<QLabel>(dialog.get(), "statusLabel_VM")->styleSheet(), RED);
    // Both fields are checked in each row, so a mark on the wrong field, or on a second one, is
    // caught as well. An empty name in the table matches neither and expects both unmarked.
    for (const char* name : {"addressIn_VM", "signatureIn_VM"})
        QCOMPARE(Child<QLineEdit>(dialog.get(), name)->styleSheet(),
                 marked == QLatin1String(name) ? INVALID_LOOK : QString());
}

void SignVerifyMessageDialogTests::lockedWallet() {
    // Once encrypted, the wallet is locked, and every signature from here on needs the passphrase;
    // the first Sign() call below already runs into that.
    QVERIFY(devWallet->Encrypt());
    // The window answers an unlock request with the passphrase dialog; here a person cancels it first, then
    // gives the passphrase.
    bool fGivePassphrase = false;
    int nAsked = 0;
    // The lambda captures locals by reference, so the signal may come only while this function
    // runs; deleting the model in cleanup() ends the connection. The call is direct, and the
    // signing code continues after exec() has returned, with the wallet unlocked or not.
    connect(model.get(), &WalletModel::requireUnlock, this, [&]() {
        ++nAsked;
        AskPassphraseDialog unlock(AskPassphraseDialog::UnlockWallet, dialog.get());
        unlock.bindModel(model.get());
        unlock.exec();
    });
    // exec() blocks inside the button click, so the test cannot answer from its own next line. The
    // responder has to exist before Sign() is called and acts from within the dialog's event loop.
    // It captures the flag by reference, so changing the flag later changes the answer.
    ModalResponder responder([&fGivePassphrase](QWidget* modal) {
        auto* unlock = qobject_cast<AskPassphraseDialog*>(modal);
        // Any other modal window is left alone, so that it is not mistaken for an unlock request.
        if (unlock == nullptr) return;
        if (!fGivePassphrase) {
            unlock->reject();
            return;
        }
        unlock->findChild<QLineEdit*>(QStringLiteral("passEdit1"))->setText(QString::fromLatin1(DevWallet::PASSPHRASE));
        unlock->accept();
    });

    QCOMPARE(Sign(DevWallet::AddressOfKey(1), QStringLiteral("message")),
             QStringLiteral("Wallet unlock was cancelled."));
    // A cancelled unlock is reported like the other failures, in red and with an empty signature
    // field.
    QCOMPARE(Child<QLabel>(dialog.get(), "statusLabel_SM")->styleSheet(), RED);
    QVERIFY(Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text().isEmpty());
    // One attempt leads to one request: after the cancel the dialog gives up and does not ask
    // again.
    QCOMPARE(nAsked, 1);

    fGivePassphrase = true;
    QCOMPARE(Sign(DevWallet::AddressOfKey(1), QStringLiteral("message")),
             QStringLiteral("<nobr>Message signed.</nobr>"));
    QCOMPARE(nAsked, 2);
    QCOMPARE(Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text().size(), 88);
    // The unlock was for this signature only.
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);

    // Verifying needs no unlock.
    const QString strSignature = Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text();
    QCOMPARE(Verify(DevWallet::AddressOfKey(1), strSignature, QStringLiteral("message")),
             QStringLiteral("<nobr>Message verified.</nobr>"));
    // Still 2 although the wallet is locked again, which shows that the verification raised no
    // request.
    QCOMPARE(nAsked, 2);
}

void SignVerifyMessageDialogTests::commandsAcceptWhatTheDialogSigns() {
    // The uncompressed key and the line break in the message are the less common cases; the other
    // direction below uses a compressed key and a single line.
    const QString strAddress = DevWallet::AddressOfKey(2, false);
    const QString strMessage = QStringLiteral("signed in the dialog\nwith two lines");
    QCOMPARE(Sign(strAddress, strMessage), QStringLiteral("<nobr>Message signed.</nobr>"));
    const QString strSignature = Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text();
    // The arguments take the route of command-line text. The message goes over as UTF-8 bytes,
    // since a signature covers bytes and the command must hash the same ones as the dialog.
    const JsonValue verified = rpcCommandTable.run(
        "verifymessage", ConvertCliParams("verifymessage", {strAddress.toStdString(), strSignature.toStdString(),
                                                            strMessage.toUtf8().toStdString()}));
    QVERIFY(verified.getBool());

    const std::string strCommandMessage = "signed by the command";
    // Now the command signs and the dialog checks, so an error shared by the dialog's own two tabs
    // would show up in one of the directions.
    const JsonValue signature = rpcCommandTable.run(
        "signmessage", ConvertCliParams("signmessage", {DevWallet::AddressOfKey(1).toStdString(), strCommandMessage}));
    QCOMPARE(Verify(DevWallet::AddressOfKey(1), QString::fromStdString(signature.getStr()),
                    QString::fromStdString(strCommandMessage)),
             QStringLiteral("<nobr>Message verified.</nobr>"));
}

void SignVerifyMessageDialogTests::clickClearsTheStatus() {
    QCOMPARE(Sign(DevWallet::AddressOfKey(1), QStringLiteral("message")),
             QStringLiteral("<nobr>Message signed.</nobr>"));
    auto* signatureOut = Child<QLineEdit>(dialog.get(), "signatureOut_SM");
    // Rules out a selection left by the signing itself, so the one found after the click must come
    // from the click.
    QVERIFY(!signatureOut->hasSelectedText());
    QTest::mouseClick(signatureOut, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(Child<QLabel>(dialog.get(), "statusLabel_SM")->text().isEmpty());
    QCOMPARE(signatureOut->selectedText(), signatureOut->text());

    // Key 3's address is valid, so the signature is what fails and its field is the one marked.
    // Leaving it there sets up the status and the look that the next click has to remove.
    QCOMPARE(Verify(DevWallet::AddressOfKey(3), QStringLiteral("A"), QStringLiteral("message")),
             QStringLiteral("The signature could not be decoded.") + CHECK_SIGNATURE);
    auto* signatureIn = Child<QValidatedLineEdit>(dialog.get(), "signatureIn_VM");
    // Confirms the starting state; otherwise the empty style sheet checked at the end would prove
    // nothing.
    QCOMPARE(signatureIn->styleSheet(), INVALID_LOOK);
    QTest::mouseClick(signatureIn, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(Child<QLabel>(dialog.get(), "statusLabel_VM")->text().isEmpty());
    // The field keeps its text, and the focus the click gave it takes the invalid look away.
    QCOMPARE(signatureIn->text(), QStringLiteral("A"));
    QCOMPARE(signatureIn->styleSheet(), QString());
}

void SignVerifyMessageDialogTests::clearPasteAndCopy() {
    ClipboardProbe probe;
    QCOMPARE(Sign(DevWallet::AddressOfKey(1), QStringLiteral("message")),
             QStringLiteral("<nobr>Message signed.</nobr>"));
    QTest::mouseClick(Child<QPushButton>(dialog.get(), "copySignatureButton_SM"), Qt::LeftButton);
    QCOMPARE(probe.Text(), Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text());

    // The field still holds key 1's address from signing, so finding key 2's there afterwards
    // shows that the paste replaced the text.
    QApplication::clipboard()->setText(DevWallet::AddressOfKey(2, false));
    QTest::mouseClick(Child<QPushButton>(dialog.get(), "pasteButton_SM"), Qt::LeftButton);
    QCOMPARE(Child<QLineEdit>(dialog.get(), "addressIn_SM")->text(), DevWallet::AddressOfKey(2, false));
    // Pasting moves on to the message, the next thing to fill in.
    QVERIFY(Child<QPlainTextEdit>(dialog.get(), "messageIn_SM")->hasFocus());

    // A failing attempt leaves a marked address, a message and a status behind, which gives the
    // clear button something to remove.
    Sign(QStringLiteral("bad"), QStringLiteral("message"));
    QTest::mouseClick(Child<QPushButton>(dialog.get(), "clearButton_SM"), Qt::LeftButton);
    for (const char* name : {"addressIn_SM", "signatureOut_SM"})
        QVERIFY(Child<QLineEdit>(dialog.get(), name)->text().isEmpty());
    QCOMPARE(Child<QLineEdit>(dialog.get(), "addressIn_SM")->styleSheet(), QString());
    QVERIFY(Child<QPlainTextEdit>(dialog.get(), "messageIn_SM")->toPlainText().isEmpty());
    QVERIFY(Child<QLabel>(dialog.get(), "statusLabel_SM")->text().isEmpty());
    QVERIFY(Child<QLineEdit>(dialog.get(), "addressIn_SM")->hasFocus());

    Verify(DevWallet::AddressOfKey(1), QStringLiteral("A"), QStringLiteral("message"));
    // A failed verification marks one field at most, here the signature. The address is marked by
    // hand so that clearing has to reset both.
    Child<QValidatedLineEdit>(dialog.get(), "addressIn_VM")->setValid(false);
    QTest::mouseClick(Child<QPushButton>(dialog.get(), "clearButton_VM"), Qt::LeftButton);
    for (const char* name : {"addressIn_VM", "signatureIn_VM"}) {
        QVERIFY(Child<QLineEdit>(dialog.get(), name)->text().isEmpty());
        QCOMPARE(Child<QLineEdit>(dialog.get(), name)->styleSheet(), QString());
    }
    QVERIFY(Child<QPlainTextEdit>(dialog.get(), "messageIn_VM")->toPlainText().isEmpty());
    QVERIFY(Child<QLabel>(dialog.get(), "statusLabel_VM")->text().isEmpty());
    // After clearing, the focus is back on the address, so that a new entry can start at once.
    QVERIFY(Child<QLineEdit>(dialog.get(), "addressIn_VM")->hasFocus());
}

void SignVerifyMessageDialogTests::addressBookButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("next");   // the field that has the focus after a pick
    // The order is alphabetical by label and not the order of adding: the test adds Savings (@2)
    // before Main (@1), yet "@1 @2" is expected.
    QTest::addColumn<QString>("listed"); // the book's addresses, in the chooser's order
    QTest::addColumn<QString>("pick");
    // Signing needs an own address; a signature is checked against anyone's.
    QTest::newRow("sign: the receiving book") << "addressBookButton_SM"
                                              << "addressIn_SM"
                                              << "messageIn_SM"
                                              << "@1 @2"
                                              << "@2";
    // Landlord (@4) comes before Shop (@3). The receiving rows must be absent, which the exact
    // comparison of the list checks as well.
    QTest::newRow("verify: the sending book") << "addressBookButton_VM"
                                              << "addressIn_VM"
                                              << "messageIn_VM"
                                              << "@4 @3"
                                              << "@3";
}

void SignVerifyMessageDialogTests::addressBookButtons() {
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, next);
    QFETCH(QString, listed);
    QFETCH(QString, pick);
    // This test uses a dialog and model of its own, because it needs known book entries. They are
    // declared before the dialog so that they outlive it.
    FakeWalletModel wallet;
    FakeAddressTableModel book;
    wallet.addressTable = &book;
    book.addRow(AddressTableRow::RowReceiving, QStringLiteral("Savings"), Resolve(QStringLiteral("@2")));
    book.addRow(AddressTableRow::RowReceiving, QStringLiteral("Main"), Resolve(QStringLiteral("@1")));
    book.addRow(AddressTableRow::RowSending, QStringLiteral("Shop"), Resolve(QStringLiteral("@3")));
    book.addRow(AddressTableRow::RowSending, QStringLiteral("Landlord"), Resolve(QStringLiteral("@4")));
    SignVerifyMessageDialog picking(nullptr);
    picking.bindModel(&wallet);
    picking.show();
    picking.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&picking));
    // The suffix of the field name tells the tab. The argument is false because the window is
    // already visible and active.
    if (field.endsWith(QLatin1String("_SM")))
        picking.openSignTab(false);
    else
        picking.openVerifyTab(false);
    QStringList expected;
    for (const QString& address : listed.split(QLatin1Char(' ')))
        expected << Resolve(address);
    auto* edit = Child<QLineEdit>(&picking, qPrintable(field));
    {
        // The block ends the life of this responder before the second one is made, so that each
        // click is answered by exactly one chooser.
        AddressBookChooser chooser(Resolve(pick));
        ModalResponder responder(chooser.Answer());
        QTest::mouseClick(Child<QPushButton>(&picking, qPrintable(button)), Qt::LeftButton);
        QCOMPARE(chooser.nChoosers, 1);
        QVERIFY(!chooser.fMissed);
        // Compares contents and order together, so an address from the other book or a missing
        // sort fails here.
        QCOMPARE(chooser.listed, expected);
    }
    QCOMPARE(edit->text(), Resolve(pick));
    // focusWidget() gives the window's own focus child even while the window is not active, which
    // it may not yet be again right after the modal chooser has closed; hasFocus() would depend on
    // that.
    QCOMPARE(picking.focusWidget(), Child<QPlainTextEdit>(&picking, qPrintable(next)));
    // Escape leaves the field as it was.
    {
        // Made without an address, so it picks nothing. The field still has the earlier pick,
        // which makes an unwanted overwrite or clearing visible.
        AddressBookChooser chooser;
        ModalResponder responder(chooser.Answer());
        QTest::mouseClick(Child<QPushButton>(&picking, qPrintable(button)), Qt::LeftButton);
        QCOMPARE(chooser.nChoosers, 1);
        QVERIFY(!chooser.fMissed);
    }
    QCOMPARE(edit->text(), Resolve(pick));
}

void SignVerifyMessageDialogTests::screenshots() {
    // The text is a realistic one for the picture. Verify() below gets it with the final full stop
    // turned into an exclamation mark, so the second picture shows the failure status.
    QCOMPARE(Sign(DevWallet::AddressOfKey(1), QStringLiteral("I, the owner of this address, agree to the terms of "
                                                             "29 December 2026.")),
             QStringLiteral("<nobr>Message signed.</nobr>"));
    // An empty result counts as a picture that was not saved. The saving follows the status check,
    // so a picture of the wrong state is not stored.
    QVERIFY(!SaveScreenshot(dialog.get(), QStringLiteral("signverify_sign_tab")).isEmpty());
    const QString strSignature = Child<QLineEdit>(dialog.get(), "signatureOut_SM")->text();
    QCOMPARE(Verify(DevWallet::AddressOfKey(1), strSignature,
                    QStringLiteral("I, the owner of this address, agree to the terms of 29 December 2026!")),
             QStringLiteral("<nobr>Message verification failed.</nobr>"));
    QVERIFY(!SaveScreenshot(dialog.get(), QStringLiteral("signverify_verify_tab")).isEmpty());
}

// The class has Q_OBJECT inside a .cpp file, so the generated moc code must be included after it;
// without that include the class's meta-object would be undefined at link time.
TOVALINT_GUI_TEST_MAIN(SignVerifyMessageDialogTests)
#include "signverifymessagedialog_tests.moc"

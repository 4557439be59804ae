// The passphrase dialog on a real wallet file of the development network: the fields and OK of each purpose, the
// field limit, encryption with its question, its mismatch box and the end of the program's event loop, unlocking
// with a wrong and the right passphrase, the staking-only flag after each kind of unlock (a plain unlock after
// one for staking only is a full one), changing the passphrase, decryption refused as unsupported, the Caps
// Lock guess, and the fields overwritten and emptied when the dialog goes.
#include "harness/devwallet.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"

#include "qt/askpassphrasedialog.h"
#include "qt/walletmodel.h"
#include "wallet/wallet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

// addColumn and QFETCH carry the enum through Qt's meta-type system, so it has to be registered
// before the first data slot. The macro specialises a template in the global namespace and cannot
// move into the anonymous namespace below.
Q_DECLARE_METATYPE(AskPassphraseDialog::Purpose)

namespace {

// Compared with the whole label text, so a change of the dialog's wording has to be made here too.
const QString CAPS_WARNING = QStringLiteral("Warning: The Caps Lock key is on!");

// Looks the field up by object name. The result is used without a null check, so n has to be 1, 2
// or 3 and the names in the form must stay passEdit1 to passEdit3.
QLineEdit* Field(QDialog* dialog, int n) { return dialog->findChild<QLineEdit*>(QStringLiteral("passEdit%1").arg(n)); }

// Asks the button box for its standard OK button, so the lookup depends neither on the button's
// text nor on its place in the row.
QPushButton* OkButton(QDialog* dialog) {
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

QString CapsText(QDialog* dialog) { return dialog->findChild<QLabel*>(QStringLiteral("capsLabel"))->text(); }

// Fills the given fields (1 to 3; an empty text leaves a field alone) and presses OK as a person would.
void FillAndPressOk(QDialog* dialog, const QString& text1, const QString& text2 = QString(),
                    const QString& text3 = QString()) {
    // Fields count from 1 and the array from 0, so text2 at index 1 goes to passEdit2. A skipped
    // field keeps whatever an earlier call left in it.
    const QString texts[] = {text1, text2, text3};
    for (int n = 1; n <= 3; ++n)
        if (!texts[n - 1].isEmpty()) Field(dialog, n)->setText(texts[n - 1]);
    // The click travels as mouse events, so a disabled OK ignores it as it would a real one. Boxes
    // opened by the dialog are answered before this returns, which is why callers look at the
    // responder and the dialog straight afterwards.
    QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
}

// Presses Yes on a question and OK on every other box.
void AnswerYes(QWidget* modal) {
    // A modal widget that is not a message box gives null here and is left open.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* button = box->button(QMessageBox::Yes);
        // button() returns null when the box lacks that button. The encryption question has Cancel
        // and Yes, so Yes is taken; the mismatch box has OK alone, so the fallback is used.
        if (button == nullptr) button = box->button(QMessageBox::Ok);
        button->click();
    }
}

// text() also works on hidden fields, so this covers the ones that the dialog's purpose does not
// show.
bool AllFieldsEmpty(QDialog* dialog) {
    return Field(dialog, 1)->text().isEmpty() && Field(dialog, 2)->text().isEmpty() &&
           Field(dialog, 3)->text().isEmpty();
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and again for every data row, so
// a wallet encrypted or unlocked by one row is not the wallet of the next. A slot ending in _data
// fills the table for the slot of the same name.
class AskPassphraseDialogTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void purposeForms_data();
    void purposeForms();
    void okEnablement_data();
    void okEnablement();
    void fieldLimit();
    void withoutModelNothingHappens();
    void encryptMismatch();
    void encryptCancelled();
    void encryptEndsTheEventLoop();
    void unlockWrongThenRight();
    void stakingOnlyFlag_data();
    void stakingOnlyFlag();
    void changePassphrase();
    void decryptIsNotSupported();
    void capsLockGuess_data();
    void capsLockGuess();
    void destroyingWipesTheFields();

private:
    // The model works on this object's wallet, so the wallet has to outlive it. Members are
    // destroyed in reverse order of declaration, so keep this one above the model.
    std::unique_ptr<DevWallet> devWallet;
    std::unique_ptr<WalletModel> model;
};

void AskPassphraseDialogTests::init() {
    // A new unencrypted wallet for each row: the dialog offers no way back from encryption, as
    // decryptIsNotSupported shows, so a shared wallet would make the tests depend on their order.
    devWallet = std::make_unique<DevWallet>();
    model = std::make_unique<WalletModel>(devWallet->Wallet(), nullptr);
}

void AskPassphraseDialogTests::cleanup() {
    // The model goes first, while the wallet it was built on still exists.
    model.reset();
    devWallet.reset();
}

void AskPassphraseDialogTests::purposeForms_data() {
    // The column types have to match the types named in QFETCH. A plain string literal streamed
    // into a row is stored as a QString, so it fits the text columns.
    QTest::addColumn<AskPassphraseDialog::Purpose>("purpose");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("warningStart");
    QTest::addColumn<QString>("shownFields"); // the digits of the fields shown
    QTest::addColumn<bool>("stakingBoxShown");

    // The shown fields are 2 and 3, the new passphrase and its repeat; there is no old one to ask
    // for. The warning is given only up to the middle of its markup because the test compares the
    // start.
    QTest::newRow("encrypt") << AskPassphraseDialog::EncryptWallet << "Encrypt wallet"
                             << "Enter the new passphrase to the wallet.<br/>Please use a passphrase of <b>10 or more"
                             << "23" << false;
    // Title, warning and field are the same as for the plain unlock in the next row, so the
    // staking box is what tells the two forms apart.
    QTest::newRow("unlock for staking") << AskPassphraseDialog::UnlockForStaking << "Unlock wallet"
                                        << "This operation needs your wallet passphrase to unlock the wallet."
                                        << "1" << true;
    QTest::newRow("unlock") << AskPassphraseDialog::UnlockWallet << "Unlock wallet"
                            << "This operation needs your wallet passphrase to unlock the wallet."
                            << "1" << false;
    QTest::newRow("change") << AskPassphraseDialog::ChangePassphrase << "Change passphrase"
                            << "Enter the old and new passphrase to the wallet."
                            << "123" << false;
    QTest::newRow("decrypt") << AskPassphraseDialog::DecryptWallet << "Decrypt wallet"
                             << "This operation needs your wallet passphrase to decrypt the wallet."
                             << "1" << false;
}

void AskPassphraseDialogTests::purposeForms() {
    QFETCH(AskPassphraseDialog::Purpose, purpose);
    QFETCH(QString, title);
    QFETCH(QString, warningStart);
    QFETCH(QString, shownFields);
    QFETCH(bool, stakingBoxShown);

    // No model is bound: the form has to follow from the purpose alone.
    AskPassphraseDialog dialog(purpose, nullptr);
    // isVisible() is false for children of a window that has not been shown, so without this the
    // fields expected to show would fail.
    dialog.show();
    QCOMPARE(dialog.windowTitle(), title);
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("warningLabel"))->text().startsWith(warningStart));
    for (int n = 1; n <= 3; ++n) {
        // The digits serve as a set: for "23" the number 1 is not found and 2 and 3 are, so field
        // 1 must be hidden.
        const bool fShown = shownFields.contains(QString::number(n));
        QCOMPARE(Field(&dialog, n)->isVisible(), fShown);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("passLabel%1").arg(n))->isVisible(), fShown);
        // Checked for hidden fields too, so none of the three could show its text in clear.
        QCOMPARE(Field(&dialog, n)->echoMode(), QLineEdit::Password);
    }
    auto* stakingBox = dialog.findChild<QCheckBox*>(QStringLiteral("stakingCheckBox"));
    QCOMPARE(stakingBox->isVisible(), stakingBoxShown);
    // The box starts ticked, so unlocking for staking stays limited to staking unless the user
    // unticks it. stakingOnlyFlag relies on this when one click unticks it.
    if (stakingBoxShown) QVERIFY(stakingBox->isChecked());
    QVERIFY(!OkButton(&dialog)->isEnabled());
    if (purpose == AskPassphraseDialog::UnlockForStaking) {
        Field(&dialog, 1)->setFocus();
        QTest::keyClick(Field(&dialog, 1), Qt::Key_Q, Qt::NoModifier);
        // keyClicks sends the capital without Shift, the combination that capsLockGuess expects to
        // raise the warning, so the picture is taken with the Caps Lock text on it.
        QTest::keyClicks(Field(&dialog, 1), QStringLiteral("Q"));
        const QString path = SaveScreenshot(&dialog, QStringLiteral("askpassphrase_unlock_for_staking"));
        QVERIFY(!path.isEmpty());
    }
}

void AskPassphraseDialogTests::okEnablement_data() {
    QTest::addColumn<AskPassphraseDialog::Purpose>("purpose");
    // One entry per field, hidden ones included, so a row can put text where the user could not.
    QTest::addColumn<QStringList>("texts"); // of fields 1 to 3
    QTest::addColumn<bool>("okEnabled");

    const auto encrypt = AskPassphraseDialog::EncryptWallet;
    const auto change = AskPassphraseDialog::ChangePassphrase;
    // For encryption both new fields need text; one of them is not enough, whichever it is.
    QTest::newRow("encrypt, new only") << encrypt << QStringList{"", "a", ""} << false;
    QTest::newRow("encrypt, repeat only") << encrypt << QStringList{"", "", "a"} << false;
    // The texts differ and OK is still enabled: equality is examined after OK is pressed, as
    // encryptMismatch shows, not while typing.
    QTest::newRow("encrypt, both new") << encrypt << QStringList{"", "a", "b"} << true;
    // Field 1 is hidden for this purpose, and text in it must not count towards enabling OK.
    QTest::newRow("encrypt, the hidden old field") << encrypt << QStringList{"a", "", ""} << false;
    QTest::newRow("change, old and new") << change << QStringList{"a", "b", ""} << false;
    QTest::newRow("change, new and repeat") << change << QStringList{"", "b", "b"} << false;
    QTest::newRow("change, all three") << change << QStringList{"a", "b", "b"} << true;
    QTest::newRow("unlock, the passphrase") << AskPassphraseDialog::UnlockWallet << QStringList{"a", "", ""} << true;
    // Two blanks are a passphrase like any other. Trimming the text before the check would lock
    // out a user who chose such a passphrase.
    QTest::newRow("unlock, blanks count") << AskPassphraseDialog::UnlockWallet << QStringList{"  ", "", ""} << true;
    // The reverse of the encryption case: here fields 2 and 3 are hidden, and text in them does
    // not replace the missing passphrase.
    QTest::newRow("unlock, hidden fields only")
        << AskPassphraseDialog::UnlockWallet << QStringList{"", "b", "b"} << false;
    QTest::newRow("staking, the passphrase")
        << AskPassphraseDialog::UnlockForStaking << QStringList{"a", "", ""} << true;
    QTest::newRow("decrypt, the passphrase") << AskPassphraseDialog::DecryptWallet << QStringList{"a", "", ""} << true;
}

void AskPassphraseDialogTests::okEnablement() {
    QFETCH(AskPassphraseDialog::Purpose, purpose);
    QFETCH(QStringList, texts);
    QFETCH(bool, okEnabled);

    // The dialog is not shown; setText emits its signals and isEnabled answers without a visible
    // window.
    AskPassphraseDialog dialog(purpose, nullptr);
    QVERIFY(!OkButton(&dialog)->isEnabled());
    for (int n = 1; n <= 3; ++n)
        Field(&dialog, n)->setText(texts[n - 1]);
    // Compared after the third field is set, so what counts is the final combination. In the row
    // with all three texts OK has to react to the last field as well as the first.
    QCOMPARE(OkButton(&dialog)->isEnabled(), okEnabled);
    // Emptying the fields again disables OK.
    for (int n = 1; n <= 3; ++n)
        Field(&dialog, n)->clear();
    QVERIFY(!OkButton(&dialog)->isEnabled());
}

void AskPassphraseDialogTests::fieldLimit() {
    // This purpose shows all three fields, so each can take focus and keys.
    AskPassphraseDialog dialog(AskPassphraseDialog::ChangePassphrase, nullptr);
    dialog.show();
    // Longer than the limit of 1024, so that the insertion has to be cut.
    const QString strLong(1500, QLatin1Char('x'));
    for (int n = 1; n <= 3; ++n) {
        QLineEdit* edit = Field(&dialog, n);
        edit->setFocus();
        edit->insert(strLong); // as a paste inserts it
        // The 1500 characters are cut to the first 1024 rather than refused as a whole.
        QCOMPARE(edit->text().size(), 1024);
        // The field is full now, so the two typed letters have to be dropped without pushing out
        // earlier text.
        QTest::keyClicks(edit, QStringLiteral("yz"));
        QCOMPARE(edit->text().size(), 1024);
    }
}

void AskPassphraseDialogTests::withoutModelNothingHappens() {
    // bindModel is left out on purpose. OK is enabled all the same, since that depends on the
    // text, so the click does reach the dialog.
    AskPassphraseDialog dialog(AskPassphraseDialog::UnlockWallet, nullptr);
    dialog.show();
    ModalResponder responder;
    FillAndPressOk(&dialog, QStringLiteral("secret"));
    QVERIFY(dialog.isVisible());
    // The text is still there. After a failed attempt with a model the fields are emptied, so this
    // shows that no attempt was made.
    QCOMPARE(Field(&dialog, 1)->text(), QStringLiteral("secret"));
    QVERIFY(responder.Seen().isEmpty());
}

void AskPassphraseDialogTests::encryptMismatch() {
    AskPassphraseDialog dialog(AskPassphraseDialog::EncryptWallet, nullptr);
    dialog.bindModel(model.get());
    dialog.show();
    // The question must be answered with Yes, because the two passphrases are compared only after
    // it; with Cancel the mismatch box would not appear.
    ModalResponder responder(AnswerYes);
    // The empty first text leaves the hidden old field alone; the two new ones differ.
    FillAndPressOk(&dialog, QString(), QStringLiteral("first"), QStringLiteral("second"));

    // The size is checked before the entries are read by index: QCOMPARE leaves the function on
    // failure, so a missing box cannot lead to an access past the end.
    QCOMPARE(responder.Seen().size(), 2);
    const SeenModal& question = responder.Seen()[0];
    QCOMPARE(question.title, QStringLiteral("Confirm wallet encryption"));
    QCOMPARE(question.text, QStringLiteral("Warning: If you encrypt your wallet and lose your passphrase, you will "
                                           "<b>LOSE ALL OF YOUR COINS</b>!<br><br>Are you sure you wish to encrypt "
                                           "your wallet?"));
    // Sorted because the order of buttons in a message box depends on the platform's style.
    QStringList buttons = question.buttons;
    buttons.sort();
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as one
    // between macro arguments. The list with the single OK below has no such comma and needs none.
    QCOMPARE(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Yes")}));
    const SeenModal& mismatch = responder.Seen()[1];
    QCOMPARE(mismatch.title, QStringLiteral("Wallet encryption failed"));
    QCOMPARE(mismatch.text, QStringLiteral("The supplied passphrases do not match."));
    QCOMPARE(mismatch.icon, QMessageBox::Critical);
    QCOMPARE(mismatch.buttons, QStringList{QStringLiteral("OK")});

    // The user may try again: the dialog stays open, with its fields emptied and therefore OK
    // disabled.
    QVERIFY(dialog.isVisible());
    QVERIFY(AllFieldsEmpty(&dialog));
    QVERIFY(!OkButton(&dialog)->isEnabled());
    // Yes to the question alone encrypts nothing.
    QCOMPARE(model->encryptionState(), WalletModel::CryptNone);
}

void AskPassphraseDialogTests::encryptCancelled() {
    AskPassphraseDialog dialog(AskPassphraseDialog::EncryptWallet, nullptr);
    dialog.bindModel(model.get());
    dialog.show();
    ModalResponder responder(QMessageBox::Cancel);
    // The passphrases match, so the Cancel answer is the one thing that can stop the encryption
    // here.
    FillAndPressOk(&dialog, QString(), QStringLiteral("same"), QStringLiteral("same"));

    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Confirm wallet encryption"));
    // Unlike a mismatch, a cancelled question closes the dialog, with Rejected as its result.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(model->encryptionState(), WalletModel::CryptNone);
}

void AskPassphraseDialogTests::encryptEndsTheEventLoop() {
    // The program's own event loop runs here, as in the program: a successful encryption ends it.
    AskPassphraseDialog dialog(AskPassphraseDialog::EncryptWallet, nullptr);
    dialog.bindModel(model.get());
    dialog.show();
    ModalResponder responder(AnswerYes);
    // Watches the signal that the application sends when its event loop ends, so a normal end of
    // the program is checked besides the return code.
    QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
    bool fEndedByTimeout = false;
    // The timer fires once exec() below is running. Pressing OK before that would ask an event
    // loop to end that has not started, and exec() would then go on waiting.
    QTimer::singleShot(0, &dialog, [&dialog]() {
        FillAndPressOk(&dialog, QString(), QString::fromLatin1(DevWallet::PASSPHRASE),
                       QString::fromLatin1(DevWallet::PASSPHRASE));
    });
    // Guards against a hang: if nothing ends the loop within 30 seconds, exit code 1 makes the
    // comparison with 0 fail.
    QTimer::singleShot(30000, qApp, [&fEndedByTimeout]() {
        fEndedByTimeout = true;
        QCoreApplication::exit(1);
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!fEndedByTimeout);
    QCOMPARE(aboutToQuit.count(), 1);

    // The question first and the closing notice second; the notice has no Yes button, so AnswerYes
    // presses its OK.
    QCOMPARE(responder.Seen().size(), 2);
    const SeenModal& done = responder.Seen()[1];
    QCOMPARE(done.title, QStringLiteral("Wallet encrypted"));
    QCOMPARE(done.icon, QMessageBox::Warning);
    // The notice is long, so its start, one passage and its end are compared. The <qt> tags at
    // both ends make Qt treat it as rich text.
    QVERIFY(done.text.startsWith(QStringLiteral("<qt>Tovalint will close now to finish the encryption process.")));
    QVERIFY(done.text.contains(QStringLiteral("<br><br><b>IMPORTANT: Any previous backups")));
    QVERIFY(done.text.endsWith(QStringLiteral("encrypted wallet.</b></qt>")));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // A newly encrypted wallet is left locked, not unlocked with the passphrase just typed.
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);
    // Unlocking through the model shows that the wallet was encrypted with the very passphrase
    // typed into the dialog.
    QVERIFY(model->applyLock(false, CLockedString(DevWallet::PASSPHRASE)));
}

void AskPassphraseDialogTests::unlockWrongThenRight() {
    // The new wallet has no encryption, so it needs a passphrase before there is anything to
    // unlock.
    QVERIFY(devWallet->Encrypt());
    AskPassphraseDialog dialog(AskPassphraseDialog::UnlockWallet, nullptr);
    dialog.bindModel(model.get());
    dialog.show();
    {
        // Lives in its own block, so the second attempt gets a responder whose list starts empty.
        ModalResponder responder;
        FillAndPressOk(&dialog, QStringLiteral("wrong horse"));
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("Wallet unlock failed"));
        QCOMPARE(responder.Seen()[0].text,
                 QStringLiteral("The passphrase entered for the wallet decryption was incorrect."));
        QCOMPARE(responder.Seen()[0].icon, QMessageBox::Critical);
    }
    QVERIFY(dialog.isVisible());
    // A refused passphrase does not stay in the field, and OK is disabled until something new is
    // typed.
    QVERIFY(AllFieldsEmpty(&dialog));
    QVERIFY(!OkButton(&dialog)->isEnabled());
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);

    // Taken after the failed attempt, so it shows the form as the user finds it for the next try.
    const QString path = SaveScreenshot(&dialog, QStringLiteral("askpassphrase_unlock"));
    QVERIFY(!path.isEmpty());

    ModalResponder responder;
    FillAndPressOk(&dialog, QString::fromLatin1(DevWallet::PASSPHRASE));
    // Success is silent: no box appears and the dialog simply closes as accepted.
    QVERIFY(responder.Seen().isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(model->encryptionState(), WalletModel::CryptUnlocked);
}

void AskPassphraseDialogTests::stakingOnlyFlag_data() {
    QTest::addColumn<bool>("stakingOnlyBefore"); // the wallet unlocked for staking only before the dialog
    QTest::addColumn<AskPassphraseDialog::Purpose>("purpose");
    QTest::addColumn<bool>("untick");
    QTest::addColumn<bool>("stakingOnlyAfter");

    QTest::newRow("staking unlock, box ticked") << false << AskPassphraseDialog::UnlockForStaking << false << true;
    QTest::newRow("staking unlock, box unticked") << false << AskPassphraseDialog::UnlockForStaking << true << false;
    QTest::newRow("plain unlock of a locked wallet") << false << AskPassphraseDialog::UnlockWallet << false << false;
    // The wallet is already unlocked here, but for staking only. A plain unlock has to clear that
    // limit, or payments would still be refused.
    QTest::newRow("plain unlock after one for staking") << true << AskPassphraseDialog::UnlockWallet << false << false;
}

void AskPassphraseDialogTests::stakingOnlyFlag() {
    QFETCH(bool, stakingOnlyBefore);
    QFETCH(AskPassphraseDialog::Purpose, purpose);
    QFETCH(bool, untick);
    QFETCH(bool, stakingOnlyAfter);

    QVERIFY(devWallet->Encrypt());
    if (stakingOnlyBefore) {
        // The unlock comes first and the flag second, which gives the state a staking unlock
        // leaves behind.
        QVERIFY(model->applyLock(false, CLockedString(DevWallet::PASSPHRASE)));
        model->setUnlockedForStakingOnly(true);
    }
    AskPassphraseDialog dialog(purpose, nullptr);
    dialog.bindModel(model.get());
    dialog.show();
    // The box starts ticked, so a single click unticks it.
    if (untick) QTest::mouseClick(dialog.findChild<QCheckBox*>(QStringLiteral("stakingCheckBox")), Qt::LeftButton);
    ModalResponder responder;
    FillAndPressOk(&dialog, QString::fromLatin1(DevWallet::PASSPHRASE));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The conversion gives QCOMPARE two plain bool values, as it needs the same type on both
    // sides.
    QCOMPARE(bool(fUnlockedForStakingOnly), stakingOnlyAfter);
    QCOMPARE(model->encryptionState(), WalletModel::CryptUnlocked);

    // A payment's unlock asks for nothing after a full unlock, and asks again after one for staking only.
    int nAsked = 0;
    // The slot only counts the request and unlocks nothing. So where a request is made the guard
    // stays invalid: the first row gives one request and an invalid guard, the second none and a
    // valid one.
    connect(model.get(), &WalletModel::requireUnlock, this, [&nAsked]() { ++nAsked; });
    const WalletModel::UnlockGuard guard = model->unlockForOperation();
    QCOMPARE(nAsked, stakingOnlyAfter ? 1 : 0);
    QCOMPARE(guard.isValid(), !stakingOnlyAfter);
}

void AskPassphraseDialogTests::changePassphrase() {
    QVERIFY(devWallet->Encrypt());
    AskPassphraseDialog dialog(AskPassphraseDialog::ChangePassphrase, nullptr);
    dialog.bindModel(model.get());
    dialog.show();
    const QString strOld = QString::fromLatin1(DevWallet::PASSPHRASE);
    const QString strNew = QStringLiteral("battery staple");
    {
        ModalResponder responder;
        // The repeat has one letter too many, so this attempt ends in the mismatch box although
        // the old passphrase is right.
        FillAndPressOk(&dialog, strOld, strNew, QStringLiteral("battery stapler"));
        // The dialog is still open after the first failure, and this call fills all three fields
        // again. The new texts match now, so the box that follows is about the old passphrase.
        FillAndPressOk(&dialog, QStringLiteral("wrong horse"), strNew, strNew);
        QCOMPARE(responder.Seen().size(), 2);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("Wallet encryption failed"));
        QCOMPARE(responder.Seen()[0].text, QStringLiteral("The supplied passphrases do not match."));
        QCOMPARE(responder.Seen()[1].title, QStringLiteral("Wallet encryption failed"));
        QCOMPARE(responder.Seen()[1].text,
                 QStringLiteral("The passphrase entered for the wallet decryption was incorrect."));
        QVERIFY(dialog.isVisible());
        QVERIFY(AllFieldsEmpty(&dialog));
    }
    ModalResponder responder;
    FillAndPressOk(&dialog, strOld, strNew, strNew);
    // Unlike unlocking, a successful change is confirmed with a box.
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Wallet encrypted"));
    QCOMPARE(responder.Seen()[0].text, QStringLiteral("Wallet passphrase was successfully changed."));
    QCOMPARE(responder.Seen()[0].icon, QMessageBox::Information);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The wallet was locked before the change and is locked after it; changing the passphrase does
    // not unlock it.
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);
    // Tried while the wallet is still locked, before the new passphrase opens it. The two lines
    // together show that the old one was replaced and not merely joined by the new one.
    QVERIFY(!model->applyLock(false, CLockedString(DevWallet::PASSPHRASE)));
    QVERIFY(model->applyLock(false, CLockedString("battery staple")));
}

void AskPassphraseDialogTests::decryptIsNotSupported() {
    QVERIFY(devWallet->Encrypt());
    AskPassphraseDialog dialog(AskPassphraseDialog::DecryptWallet, nullptr);
    dialog.bindModel(model.get());
    dialog.show();
    ModalResponder responder;
    // The right passphrase is used, so the refusal cannot come from a wrong one.
    FillAndPressOk(&dialog, QString::fromLatin1(DevWallet::PASSPHRASE));
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Wallet decryption failed"));
    QCOMPARE(responder.Seen()[0].text, QStringLiteral("Wallet decryption is not supported."));
    QCOMPARE(responder.Seen()[0].icon, QMessageBox::Critical);
    // Another try could not help, so the dialog closes.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);
}

void AskPassphraseDialogTests::capsLockGuess_data() {
    // Each step: a key, its text and whether Shift is held; then the warning expected after it.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("shift");
    QTest::addColumn<QList<bool>>("warning");

    // A capital without Shift suggests Caps Lock, so "A" raises the warning. A small letter
    // without Shift speaks against it, so "b" clears it.
    QTest::newRow("capital without Shift, small without it")
        << QList<int>{Qt::Key_A, Qt::Key_B} << QStringList{"A", "b"} << QList<bool>{false, false}
        << QList<bool>{true, false};
    // Digits and signs say nothing about Caps Lock, with Shift or without, so the warning raised
    // by "A" stays until the small "b".
    QTest::newRow("a digit and a sign leave it")
        << QList<int>{Qt::Key_A, Qt::Key_1, Qt::Key_Exclam, Qt::Key_B} << QStringList{"A", "1", "!", "b"}
        << QList<bool>{false, false, true, false} << QList<bool>{true, true, true, false};
    // With Shift held the rule turns round: a small letter points to Caps Lock and a capital does
    // not.
    QTest::newRow("small with Shift, capital with Shift") << QList<int>{Qt::Key_A, Qt::Key_A} << QStringList{"a", "A"}
                                                          << QList<bool>{true, true} << QList<bool>{true, false};
    // The pair is U+00C9 and U+00E9, a capital and its small form. Without Shift they raise and
    // clear the warning, and the capital with Shift leaves it clear, so the rule is not limited to
    // A to Z.
    QTest::newRow("letters beyond ASCII")
        << QList<int>{Qt::Key_Eacute, Qt::Key_Eacute, Qt::Key_Eacute}
        << QStringList{QString(QChar(0x00C9)), QString(QChar(0x00E9)), QString(QChar(0x00C9))}
        << QList<bool>{false, false, true} << QList<bool>{true, false, false};
    // U+05D0 is a letter but has no capital form. Unlike a digit it does not leave the guess alone
    // but clears it.
    QTest::newRow("a letter without case turns it off")
        << QList<int>{Qt::Key_A, Qt::Key_unknown} << QStringList{"A", QString(QChar(0x05D0))}
        << QList<bool>{false, false} << QList<bool>{true, false};
    // The key itself carries no text. It switches the guess on, the digit keeps it, and a second
    // press switches it off.
    QTest::newRow("the Caps Lock key toggles")
        << QList<int>{Qt::Key_CapsLock, Qt::Key_1, Qt::Key_CapsLock} << QStringList{"", "1", ""}
        << QList<bool>{false, false, false} << QList<bool>{true, true, false};
    // The guess from typing and the key share one state: "A" has set it, so pressing the key turns
    // it off.
    QTest::newRow("Caps Lock key after a guess") << QList<int>{Qt::Key_A, Qt::Key_CapsLock} << QStringList{"A", ""}
                                                 << QList<bool>{false, false} << QList<bool>{true, false};
}

void AskPassphraseDialogTests::capsLockGuess() {
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, shift);
    QFETCH(QList<bool>, warning);

    AskPassphraseDialog dialog(AskPassphraseDialog::ChangePassphrase, nullptr);
    dialog.show();
    QVERIFY(CapsText(&dialog).isEmpty());
    for (int i = 0; i < keys.size(); ++i) {
        // Alternate between the fields: each one is watched.
        QLineEdit* edit = Field(&dialog, 1 + i % 3);
        edit->setFocus();
        const Qt::KeyboardModifiers modifiers = shift[i] ? Qt::ShiftModifier : Qt::NoModifier;
        // Built by hand so that key, text and Shift can be combined freely, for example a small
        // letter with Shift held. sendEvent delivers it at once, so the label can be read right
        // after.
        QKeyEvent press(QEvent::KeyPress, keys[i], modifiers, texts[i]);
        QApplication::sendEvent(edit, &press);
        // The release is sent as well: if it were counted like the press, the Caps Lock key would
        // switch the guess twice and end where it began.
        QKeyEvent release(QEvent::KeyRelease, keys[i], modifiers, texts[i]);
        QApplication::sendEvent(edit, &release);
        QCOMPARE(CapsText(&dialog), warning[i] ? CAPS_WARNING : QString());
        // The guess never swallows a key: the field still takes the text.
        QVERIFY(edit->text().endsWith(texts[i]));
    }
}

void AskPassphraseDialogTests::destroyingWipesTheFields() {
    QStringList seen[3];
    auto dialog = std::make_unique<AskPassphraseDialog>(AskPassphraseDialog::ChangePassphrase, nullptr);
    dialog->show();
    for (int n = 1; n <= 3; ++n) {
        // The texts are 7, 14 and 21 characters long, so the test can tell that each field is
        // overwritten to its own length.
        Field(dialog.get(), n)->setText(QStringLiteral("secret%1").arg(n).repeated(n));
        // Connected after setText, so the list holds only the changes that come later.
        connect(Field(dialog.get(), n), &QLineEdit::textChanged, this,
                [&seen, n](const QString& text) { seen[n - 1] << text; });
    }
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // The dialog's destructor has to do the wiping while the fields still exist, or these slots
    // would not hear of it.
    dialog.reset();
    for (int n = 1; n <= 3; ++n) {
        const int nLength = QStringLiteral("secret%1").arg(n).repeated(n).size();
        // Exactly two changes are expected: blanks over the full old length, 14 of them for field
        // 2, and then an empty text. Clearing alone would miss the first entry.
        QCOMPARE(seen[n - 1], (QStringList{QString(nLength, QLatin1Char(' ')), QString()}));
    }
}

// The Q_OBJECT class is defined in this .cpp file, so the code that moc generates is included
// below, after the full class.
TOVALINT_GUI_TEST_MAIN(AskPassphraseDialogTests)
#include "askpassphrasedialog_tests.moc"

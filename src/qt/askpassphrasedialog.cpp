/*
 * Runs the wallet's passphrase prompts: one dialog whose purpose, fixed at construction, decides
 * which of three fields show, which must be filled and which model call accept() makes. Typing
 * passes through eventFilter(), which guesses the Caps Lock state, and then through textChanged(),
 * which switches the OK button. accept() copies the fields into locked strings, empties them and
 * then acts on the copies, so a failed attempt that leaves the dialog open starts again from empty
 * fields. A model must be bound before accept() does anything.
 */
#include "qt/askpassphrasedialog.h"

#include "qt/walletmodel.h"
#include "util/allocators.h"

#include "ui_askpassphrasedialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <openssl/crypto.h>

namespace {

// The longest passphrase a field takes, typed or pasted.
constexpr int MAX_PASSPHRASE_CHARACTERS = 1024;

// The field's text as UTF-8, cut at the first NUL, in locked memory. The one plain copy that the conversion
// needs is wiped before it is freed.
CLockedString PassphraseOf(const QLineEdit* edit) {
    // Reserved in bytes, while the field limit counts UTF-16 units. 1024 ASCII characters fit
    // without growth; other characters take two or more bytes in UTF-8, so a long passphrase of
    // those can still make the string grow.
    CLockedString passphrase;
    passphrase.reserve(MAX_PASSPHRASE_CHARACTERS);
    QByteArray utf8 = edit->text().toUtf8();
    const int nNul = utf8.indexOf('\0');
    // indexOf gives -1 when there is no NUL, and then the whole text is taken. With a NUL at index
    // 2 of five bytes, the first two are kept.
    passphrase.assign(utf8.constData(), size_t(nNul < 0 ? utf8.size() : nNul));
    // OPENSSL_cleanse is used because a plain memset just before the buffer is freed may be
    // optimised away. Keep utf8 unshared: data() on a shared array would detach, and the wipe
    // would hit a fresh copy.
    OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
    return passphrase;
}

// Letter cases as the Caps Lock guess sees them: ASCII below 128, the Unicode categories above.
bool IsUpperCase(QChar ch) {
    if (ch.unicode() < 128) return ch >= QLatin1Char('A') && ch <= QLatin1Char('Z');
    return ch.category() == QChar::Letter_Uppercase;
}

// Not the negation of IsUpperCase: digits, title-case letters and letters of scripts without case
// fail both tests.
bool IsLowerCase(QChar ch) {
    if (ch.unicode() < 128) return ch >= QLatin1Char('a') && ch <= QLatin1Char('z');
    return ch.category() == QChar::Letter_Lowercase;
}

} // namespace

AskPassphraseDialog::AskPassphraseDialog(Purpose purposeIn, QWidget* parent)
    : QDialog(parent), form(new Ui_AskPassphraseDialog), purpose(purposeIn) {
    // Creates the widgets that form points to, so it has to precede every use of them below.
    form->setupUi(this);
    for (QLineEdit* edit : {form->passEdit1, form->passEdit2, form->passEdit3}) {
        edit->setMaxLength(MAX_PASSPHRASE_CHARACTERS);
        // The filter lets the dialog see a key press before the field handles it.
        edit->installEventFilter(this);
    }
    // Hidden for all purposes here; the staking unlock alone shows it again.
    form->stakingCheckBox->hide();

    const QString strUnlockText = tr("This operation needs your wallet passphrase to unlock the wallet.");
    switch (purpose) {
    // A wallet being encrypted has no old passphrase to ask for, so just the new one and its
    // repetition stay visible.
    case EncryptWallet:
        setWindowTitle(tr("Encrypt wallet"));
        form->warningLabel->setText(tr("Enter the new passphrase to the wallet.<br/>Please use a passphrase of <b>10 "
                                       "or more random characters</b>, or <b>eight or more words</b>."));
        form->passLabel1->hide();
        form->passEdit1->hide();
        break;
    case UnlockForStaking:
    case UnlockWallet:
        setWindowTitle(tr("Unlock wallet"));
        form->warningLabel->setText(strUnlockText);
        form->passLabel2->hide();
        form->passEdit2->hide();
        form->passLabel3->hide();
        form->passEdit3->hide();
        if (purpose == UnlockForStaking) {
            form->stakingCheckBox->setChecked(true);
            form->stakingCheckBox->show();
        }
        break;
    // All three fields stay visible: the old passphrase, the new one and its repetition.
    case ChangePassphrase:
        setWindowTitle(tr("Change passphrase"));
        form->warningLabel->setText(tr("Enter the old and new passphrase to the wallet."));
        break;
    case DecryptWallet:
        setWindowTitle(tr("Decrypt wallet"));
        form->warningLabel->setText(tr("This operation needs your wallet passphrase to decrypt the wallet."));
        form->passLabel2->hide();
        form->passEdit2->hide();
        form->passLabel3->hide();
        form->passEdit3->hide();
        break;
    }

    // No field has changed yet, so this direct call sets the starting state: with empty fields, OK
    // is disabled.
    textChanged();
    for (QLineEdit* edit : {form->passEdit1, form->passEdit2, form->passEdit3})
        connect(edit, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
}

AskPassphraseDialog::~AskPassphraseDialog() {
    // Must come before the delete: changing the fields emits textChanged, and that slot reads
    // form.
    secureClearPassFields();
    delete form;
}

// The dialog keeps the bare pointer and never deletes the model, which must therefore stay alive
// while accept() can run.
void AskPassphraseDialog::bindModel(WalletModel* modelIn) { model = modelIn; }

// Looks at just the fields the purpose shows, since a hidden one stays empty and would keep OK
// disabled for good. Whether the two new passphrases match is left to accept().
void AskPassphraseDialog::textChanged() {
    bool fFilled = false;
    switch (purpose) {
    case EncryptWallet:
        fFilled = !form->passEdit2->text().isEmpty() && !form->passEdit3->text().isEmpty();
        break;
    case ChangePassphrase:
        fFilled = !form->passEdit1->text().isEmpty() && !form->passEdit2->text().isEmpty() &&
                  !form->passEdit3->text().isEmpty();
        break;
    case UnlockForStaking:
    case UnlockWallet:
    case DecryptWallet:
        fFilled = !form->passEdit1->text().isEmpty();
        break;
    }
    form->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(fFilled);
}

void AskPassphraseDialog::secureClearPassFields() {
    // Overwrite first, so that the buffer the text lived in holds blanks before the edit lets it go.
    for (QLineEdit* edit : {form->passEdit1, form->passEdit2, form->passEdit3})
        edit->setText(QString(edit->text().size(), QLatin1Char(' ')));
    // This second change also emits textChanged, so OK ends up disabled until the user types
    // again.
    for (QLineEdit* edit : {form->passEdit1, form->passEdit2, form->passEdit3})
        edit->clear();
}

void AskPassphraseDialog::showCritical(const QString& title, const QString& text) {
    QMessageBox::critical(this, title, text);
}

// Returning without QDialog::accept() or reject() keeps the dialog open for another try.
void AskPassphraseDialog::accept() {
    if (model == nullptr) return;

    // All three copies must be taken before the fields are emptied. A field hidden for this
    // purpose yields an empty string.
    const CLockedString oldPassphrase = PassphraseOf(form->passEdit1);
    const CLockedString newPassphrase1 = PassphraseOf(form->passEdit2);
    const CLockedString newPassphrase2 = PassphraseOf(form->passEdit3);
    secureClearPassFields();

    switch (purpose) {
    case EncryptWallet: {
        if (newPassphrase1.empty() || newPassphrase2.empty()) return;
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Confirm wallet encryption"),
            tr("Warning: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL OF YOUR "
               "COINS</b>!") +
                "<br><br>" + tr("Are you sure you wish to encrypt your wallet?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        // Cancel is the default button, and closing the box counts as Cancel too; both end the
        // dialog with the wallet untouched.
        if (answer != QMessageBox::Yes) {
            reject();
            return;
        }
        if (newPassphrase1 != newPassphrase2) {
            showCritical(tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
            return;
        }
        if (model->applyEncryption(true, newPassphrase1)) {
            QMessageBox::warning(
                this, tr("Wallet encrypted"),
                "<qt>" +
                    tr("Tovalint will close now to finish the encryption process. Remember that encrypting your "
                       "wallet cannot fully protect your coins from being stolen by malware infecting your "
                       "computer.") +
                    "<br><br><b>" +
                    tr("IMPORTANT: Any previous backups you have made of your wallet file should be replaced with "
                       "the newly generated, encrypted wallet file. For security reasons, previous backups of the "
                       "unencrypted wallet file will become useless as soon as you start using the new, encrypted "
                       "wallet.") +
                    "</b></qt>");
            // quit() merely asks the event loop to end and returns, so the dialog is still closed
            // by the accept() below.
            QApplication::quit();
        } else {
            showCritical(tr("Wallet encryption failed"),
                         tr("Wallet encryption failed due to an internal error. Your wallet was not encrypted."));
        }
        QDialog::accept();
        return;
    }
    case UnlockForStaking:
    case UnlockWallet:
        // The false asks for unlocking. The staking restriction is set after this succeeds, so a
        // wrong passphrase leaves that setting alone.
        if (!model->applyLock(false, oldPassphrase)) {
            showCritical(tr("Wallet unlock failed"),
                         tr("The passphrase entered for the wallet decryption was incorrect."));
            return;
        }
        // A plain unlock is a full one, also after an unlock for staking only; the box only speaks for the
        // staking unlock.
        model->setUnlockedForStakingOnly(purpose == UnlockForStaking && form->stakingCheckBox->isChecked());
        QDialog::accept();
        return;
    case ChangePassphrase:
        // Compared before the model is called, so a typing slip in the new passphrase never
        // reaches the wallet.
        if (newPassphrase1 != newPassphrase2) {
            showCritical(tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
            return;
        }
        if (!model->replacePassphrase(oldPassphrase, newPassphrase1)) {
            showCritical(tr("Wallet encryption failed"),
                         tr("The passphrase entered for the wallet decryption was incorrect."));
            return;
        }
        QMessageBox::information(this, tr("Wallet encrypted"), tr("Wallet passphrase was successfully changed."));
        QDialog::accept();
        return;
    case DecryptWallet:
        if (model->applyEncryption(false, oldPassphrase)) {
            QDialog::accept();
            return;
        }
        // The wallet cannot be decrypted at all, so the passphrase is not to blame and another try cannot help.
        showCritical(tr("Wallet decryption failed"), tr("Wallet decryption is not supported."));
        reject();
        return;
    }
}

void AskPassphraseDialog::showCapsLockState() {
    if (fCapsLockOn)
        form->capsLabel->setText(tr("Warning: The Caps Lock key is on!"));
    else
        form->capsLabel->clear();
}

bool AskPassphraseDialog::event(QEvent* event) {
    // Key presses the focused field leaves alone, the Caps Lock key among them, travel on to the dialog.
    if (event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Flips the last guess instead of reading the keyboard's real state; if the guess was
        // wrong, the next cased letter typed corrects it.
        if (keyEvent->key() == Qt::Key_CapsLock) fCapsLockOn = !fCapsLockOn;
        showCapsLockState();
    }
    return QDialog::event(event);
}

bool AskPassphraseDialog::eventFilter(QObject* object, QEvent* event) {
    // Caps Lock is guessed from the letters typed: a capital without Shift, or a small letter with it.
    if (event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const QString strText = keyEvent->text();
        // Keys that produce no text, such as Shift alone or the arrows, say nothing about Caps
        // Lock and leave the guess as it is.
        if (!strText.isEmpty()) {
            const QChar ch = strText.at(0);
            const bool fShift = (keyEvent->modifiers() & Qt::ShiftModifier) != 0;
            // "a" with Shift or "A" without it turns the warning on; "A" with Shift or "a" without
            // it falls to the branch below and clears it. Digits and punctuation match neither
            // branch.
            if ((fShift && IsLowerCase(ch)) || (!fShift && IsUpperCase(ch))) {
                fCapsLockOn = true;
                showCapsLockState();
            } else if (IsUpperCase(ch) || IsLowerCase(ch) || ch.isLetter()) {
                fCapsLockOn = false;
                showCapsLockState();
            }
        }
    }
    // The base result lets the key press continue to the field; returning true here would swallow
    // the typed character.
    return QDialog::eventFilter(object, event);
}

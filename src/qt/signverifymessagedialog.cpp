#include "qt/signverifymessagedialog.h"

#include "qt/addressbookpage.h"
#include "qt/guiutil.h"
#include "qt/walletmodel.h"

#include "ui_signverifymessagedialog.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>

namespace {

constexpr int SIGN_TAB = 0;
constexpr int VERIFY_TAB = 1;

void ShowStatus(QLabel* label, bool fSuccess, const QString& text) {
    label->setStyleSheet(fSuccess ? QStringLiteral("QLabel { color: green; }")
                                  : QStringLiteral("QLabel { color: red; }"));
    label->setText(text);
}

QString NoBreak(const QString& text) { return QStringLiteral("<nobr>") + text + QStringLiteral("</nobr>"); }

} // namespace

SignVerifyMessageDialog::SignVerifyMessageDialog(QWidget* parent)
    : QDialog(parent), form(new Ui_SignVerifyMessageDialog) {
    form->setupUi(this);

    const QString strAddressPlaceholder = tr("Enter an Tovalint address (e.g. 2MvkQe7RtHnaDs4Lw9ZcPbUfJxKgT3YrEq)");
    form->addressIn_SM->setPlaceholderText(strAddressPlaceholder);
    form->signatureOut_SM->setPlaceholderText(tr("Click \"Sign Message\" to generate signature"));
    form->addressIn_VM->setPlaceholderText(strAddressPlaceholder);
    form->signatureIn_VM->setPlaceholderText(tr("Enter Tovalint signature"));

    GUIUtil::prepareAddressEdit(form->addressIn_SM, this);
    GUIUtil::prepareAddressEdit(form->addressIn_VM, this);
    form->signatureOut_SM->setFont(GUIUtil::addressFont());
    form->signatureIn_VM->setFont(GUIUtil::addressFont());

    for (QWidget* field : std::initializer_list<QWidget*>{form->addressIn_SM, form->messageIn_SM, form->signatureOut_SM,
                                                          form->addressIn_VM, form->messageIn_VM, form->signatureIn_VM})
        field->installEventFilter(this);
}

SignVerifyMessageDialog::~SignVerifyMessageDialog() { delete form; }

void SignVerifyMessageDialog::bindModel(WalletModel* modelIn) { model = modelIn; }

void SignVerifyMessageDialog::presetSignAddress(const QString& address) {
    form->addressIn_SM->setText(address);
    form->messageIn_SM->setFocus();
}

void SignVerifyMessageDialog::presetVerifyAddress(const QString& address) {
    form->addressIn_VM->setText(address);
    form->messageIn_VM->setFocus();
}

void SignVerifyMessageDialog::openSignTab(bool fShow) {
    form->tabWidget->setCurrentIndex(SIGN_TAB);
    if (fShow) show();
}

void SignVerifyMessageDialog::openVerifyTab(bool fShow) {
    form->tabWidget->setCurrentIndex(VERIFY_TAB);
    if (fShow) show();
}

void SignVerifyMessageDialog::on_addressBookButton_SM_clicked() {
    // Only an own address can sign.
    QString address;
    if (model &&
        AddressBookPage::pickAddress(this, AddressBookPage::ReceivingBook, model->addressTableModel(), &address))
        presetSignAddress(address);
}

void SignVerifyMessageDialog::on_pasteButton_SM_clicked() { presetSignAddress(QApplication::clipboard()->text()); }

void SignVerifyMessageDialog::on_signMessageButton_SM_clicked() {
    form->signatureOut_SM->clear();
    const QString strAddress = form->addressIn_SM->text();
    const WalletModel::MessageResult addressResult = WalletModel::checkMessageAddress(strAddress);
    if (addressResult != WalletModel::MessageOk) {
        form->addressIn_SM->setValid(false);
        ShowStatus(form->statusLabel_SM, false,
                   (addressResult == WalletModel::MessageAddressInvalid
                        ? tr("The entered address is invalid.")
                        : tr("The entered address does not refer to a key.")) +
                       " " + tr("Please check the address and try again."));
        return;
    }
    if (model == nullptr) {
        ShowStatus(form->statusLabel_SM, false, tr("Private key for the entered address is not available."));
        return;
    }

    // The guard locks the wallet again when the slot ends, if it was the guard that unlocked it.
    const WalletModel::UnlockGuard unlock = model->unlockForOperation();
    if (!unlock.isValid()) {
        ShowStatus(form->statusLabel_SM, false, tr("Wallet unlock was cancelled."));
        return;
    }
    QString strSignature;
    switch (model->signMessage(strAddress, form->messageIn_SM->document()->toPlainText(), strSignature)) {
    case WalletModel::MessageOk:
        ShowStatus(form->statusLabel_SM, true, NoBreak(tr("Message signed.")));
        form->signatureOut_SM->setText(strSignature);
        return;
    case WalletModel::MessageKeyUnavailable:
        ShowStatus(form->statusLabel_SM, false, tr("Private key for the entered address is not available."));
        return;
    default:
        ShowStatus(form->statusLabel_SM, false, NoBreak(tr("Message signing failed.")));
        return;
    }
}

void SignVerifyMessageDialog::on_copySignatureButton_SM_clicked() {
    QApplication::clipboard()->setText(form->signatureOut_SM->text());
}

void SignVerifyMessageDialog::on_clearButton_SM_clicked() {
    form->addressIn_SM->clearInput();
    form->messageIn_SM->clear();
    form->signatureOut_SM->clear();
    form->statusLabel_SM->clear();
    form->addressIn_SM->setFocus();
}

void SignVerifyMessageDialog::on_addressBookButton_VM_clicked() {
    QString address;
    if (model && AddressBookPage::pickAddress(this, AddressBookPage::SendingBook, model->addressTableModel(), &address))
        presetVerifyAddress(address);
}

void SignVerifyMessageDialog::on_verifyMessageButton_VM_clicked() {
    const QString strCheckAddress = tr("Please check the address and try again.");
    const QString strCheckSignature = tr("Please check the signature and try again.");
    switch (WalletModel::verifyMessage(form->addressIn_VM->text(), form->signatureIn_VM->text(),
                                       form->messageIn_VM->document()->toPlainText())) {
    case WalletModel::MessageAddressInvalid:
        form->addressIn_VM->setValid(false);
        ShowStatus(form->statusLabel_VM, false, tr("The entered address is invalid.") + " " + strCheckAddress);
        return;
    case WalletModel::MessageAddressNotKey:
        form->addressIn_VM->setValid(false);
        ShowStatus(form->statusLabel_VM, false,
                   tr("The entered address does not refer to a key.") + " " + strCheckAddress);
        return;
    case WalletModel::MessageSignatureUndecodable:
        form->signatureIn_VM->setValid(false);
        ShowStatus(form->statusLabel_VM, false, tr("The signature could not be decoded.") + " " + strCheckSignature);
        return;
    case WalletModel::MessageDigestMismatch:
        form->signatureIn_VM->setValid(false);
        ShowStatus(form->statusLabel_VM, false,
                   tr("The signature did not match the message digest.") + " " + strCheckSignature);
        return;
    case WalletModel::MessageOk:
        ShowStatus(form->statusLabel_VM, true, NoBreak(tr("Message verified.")));
        return;
    default:
        ShowStatus(form->statusLabel_VM, false, NoBreak(tr("Message verification failed.")));
        return;
    }
}

void SignVerifyMessageDialog::on_clearButton_VM_clicked() {
    form->addressIn_VM->clearInput();
    form->signatureIn_VM->clearInput();
    form->messageIn_VM->clear();
    form->statusLabel_VM->clear();
    form->addressIn_VM->setFocus();
}

bool SignVerifyMessageDialog::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        if (form->tabWidget->currentIndex() == SIGN_TAB) {
            form->statusLabel_SM->clear();
            // A click into the signature takes all of it, ready to copy.
            if (object == form->signatureOut_SM) {
                form->signatureOut_SM->selectAll();
                return true;
            }
        } else if (form->tabWidget->currentIndex() == VERIFY_TAB) {
            form->statusLabel_VM->clear();
        }
    }
    return QDialog::eventFilter(object, event);
}

#include "qt/sendmessagesentry.h"

#include "qt/guiutil.h"
#include "qt/messagemodel.h"
#include "qt/walletmodel.h"

#include "ui_sendmessagesentry.h"

#include <QApplication>
#include <QClipboard>
#include <QValidator>

SendMessagesEntry::SendMessagesEntry(QWidget* parent) : QFrame(parent), ui(new Ui::SendMessagesEntry) {
    ui->setupUi(this);
    ui->sendTo->setPlaceholderText(
        tr("Enter a Tovalint Message address (e.g. "
           "2MvkQe7RtHnaDs4Lw9ZcPbUfJxKgT3YrEq!hRp4WcYt8NaKs2GmXb6DqJvEz9LfTu3HwPe7MkSd5Ayn)"));
    ui->publicKey->setPlaceholderText(tr("Enter the public key for the address above, it is not in the blockchain"));
    ui->messageText->setErrorText(tr("You cannot send a blank message!"));
    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(ui->sendTo);
    GUIUtil::prepareAddressEdit(ui->sendTo, this);
}

SendMessagesEntry::~SendMessagesEntry() { delete ui; }

void SendMessagesEntry::bindModel(MessageModel* modelIn) { model = modelIn; }

void SendMessagesEntry::setRemoveEnabled(bool enabled) { ui->deleteButton->setEnabled(enabled); }

void SendMessagesEntry::clear() {
    ui->sendTo->clearInput();
    ui->addAsLabel->clearInput();
    ui->messageText->clearInput();
    ui->sendTo->setFocus();
}

void SendMessagesEntry::on_deleteButton_clicked() { emit removeEntry(this); }

void SendMessagesEntry::on_pasteButton_clicked() { ui->sendTo->setText(QApplication::clipboard()->text()); }

void SendMessagesEntry::on_sendTo_textChanged(const QString& address) {
    if (model == nullptr) return;
    QString key;
    if (model->lookupPublicKey(address, key)) ui->publicKey->setText(key);
    const QString label = model->lookupLabel(address);
    if (!label.isEmpty()) ui->addAsLabel->setText(label);
}

bool SendMessagesEntry::checkFields() {
    bool fValid = true;
    // A field set invalid while empty shows its error text as content: that still counts as blank.
    const QString message = ui->messageText->toPlainText();
    if (message.isEmpty() || message == tr("You cannot send a blank message!")) {
        ui->messageText->setValid(false);
        fValid = false;
    }
    QString address = ui->sendTo->text();
    int nPos = 0;
    const QValidator* validator = ui->sendTo->validator();
    const bool fAcceptable = validator == nullptr || validator->validate(address, nPos) == QValidator::Acceptable;
    if (!fAcceptable || model == nullptr || !model->walletModel()->isValidAddress(ui->sendTo->text())) {
        ui->sendTo->setValid(false);
        fValid = false;
    }
    if (ui->publicKey->text().isEmpty()) {
        ui->publicKey->setValid(false);
        ui->publicKey->show();
        fValid = false;
    }
    return fValid;
}

SendMessagesTarget SendMessagesEntry::recipient() const {
    return SendMessagesTarget{ui->sendTo->text(), ui->addAsLabel->text(), ui->publicKey->text(),
                              ui->messageText->toPlainText()};
}

void SendMessagesEntry::setRecipient(const SendMessagesTarget& target) {
    ui->sendTo->setText(target.address);
    ui->addAsLabel->setText(target.label);
    ui->publicKey->setText(target.pubkey);
    ui->messageText->setPlainText(target.message);
}

bool SendMessagesEntry::isEmptyEntry() const { return ui->sendTo->text().isEmpty(); }

void SendMessagesEntry::focusAddress() { ui->sendTo->setFocus(); }

QWidget* SendMessagesEntry::chainTabOrder(QWidget* prev) {
    if (prev != nullptr) setTabOrder(prev, ui->sendTo);
    setTabOrder(ui->sendTo, ui->pasteButton);
    setTabOrder(ui->pasteButton, ui->deleteButton);
    setTabOrder(ui->deleteButton, ui->addAsLabel);
    setTabOrder(ui->addAsLabel, ui->publicKey);
    setTabOrder(ui->publicKey, ui->messageText);
    return ui->messageText;
}

void SendMessagesEntry::prefillFromMessage(int row) {
    if (model == nullptr) return;
    const QString type = model->data(model->index(row, MessageModel::Type), Qt::DisplayRole).toString();
    const int nColumn = type == QLatin1String("Received") ? MessageModel::FromAddress : MessageModel::ToAddress;
    ui->sendTo->setText(model->data(model->index(row, nColumn), Qt::DisplayRole).toString());
}

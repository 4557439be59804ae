#include "qt/sendmessagesdialog.h"

#include "qt/addressbookpage.h"
#include "qt/guiutil.h"
#include "qt/messagemodel.h"
#include "qt/sendmessagesentry.h"
#include "qt/walletmodel.h"

#include "ui_sendmessagesdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QScrollBar>

namespace {

SendMessagesDialog::AddressPicker& Picker() {
    static SendMessagesDialog::AddressPicker picker;
    return picker;
}

} // namespace

void SendMessagesDialog::SetAddressPicker(AddressPicker picker) { Picker() = std::move(picker); }

SendMessagesDialog::SendMessagesDialog(Mode modeIn, Kind kindIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::SendMessagesDialog), mode(modeIn), kind(kindIn) {
    ui->setupUi(this);
    if (mode == Signed)
        ui->addressFrom->setPlaceholderText(tr("Enter a Tovalint address (e.g. 2MvkQe7RtHnaDs4Lw9ZcPbUfJxKgT3YrEq)"));
    addEntry();
    connect(ui->addButton, &QPushButton::clicked, this, &SendMessagesDialog::addEntry);
    connect(ui->clearButton, &QPushButton::clicked, this, &SendMessagesDialog::clear);
    connect(ui->closeButton, &QPushButton::clicked, this, &SendMessagesDialog::reject);
    fFillAllowed = true;
    if (mode == Anonymous) ui->frameAddressFrom->hide();
    if (kind == AsPage) ui->closeButton->hide();
}

SendMessagesDialog::~SendMessagesDialog() { delete ui; }

void SendMessagesDialog::bindModel(MessageModel* modelIn) {
    model = modelIn;
    for (SendMessagesEntry* entry : entryWidgets())
        entry->bindModel(model);
}

QList<SendMessagesEntry*> SendMessagesDialog::entryWidgets() const {
    QList<SendMessagesEntry*> list;
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendMessagesEntry*>(ui->entries->itemAt(i)->widget())) list << entry;
    }
    return list;
}

void SendMessagesDialog::done(int retval) {
    if (kind == AsPage)
        clear();
    else
        QDialog::done(retval);
}

void SendMessagesDialog::reject() { done(QDialog::Rejected); }

void SendMessagesDialog::accept() { done(QDialog::Accepted); }

SendMessagesEntry* SendMessagesDialog::addEntry() {
    auto* entry = new SendMessagesEntry(this);
    entry->bindModel(model);
    ui->entries->addWidget(entry);
    connect(entry, &SendMessagesEntry::removeEntry, this, &SendMessagesDialog::removeEntry);
    updateRemoveEnabled();
    entry->clear();
    entry->focusAddress();
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    QCoreApplication::processEvents();
    QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    if (bar != nullptr) bar->setValue(bar->maximum());
    return entry;
}

void SendMessagesDialog::removeEntry(SendMessagesEntry* entry) {
    delete entry;
    updateRemoveEnabled();
}

void SendMessagesDialog::clear() {
    while (ui->entries->count() > 0) {
        QLayoutItem* item = ui->entries->takeAt(0);
        delete item->widget();
        delete item;
    }
    addEntry();
    updateRemoveEnabled();
    ui->sendButton->setDefault(true);
}

void SendMessagesDialog::updateRemoveEnabled() {
    const QList<SendMessagesEntry*> entries = entryWidgets();
    for (SendMessagesEntry* entry : entries)
        entry->setRemoveEnabled(entries.size() > 1);
    chainTabOrder(nullptr);
}

QWidget* SendMessagesDialog::chainTabOrder(QWidget* prev) {
    for (SendMessagesEntry* entry : entryWidgets())
        prev = entry->chainTabOrder(prev);
    if (prev != nullptr) setTabOrder(prev, ui->addButton);
    setTabOrder(ui->addButton, ui->sendButton);
    return ui->sendButton;
}

void SendMessagesDialog::on_pasteButton_clicked() { ui->addressFrom->setText(QApplication::clipboard()->text()); }

void SendMessagesDialog::on_addressBookButton_clicked() {
    if (model == nullptr) return;
    QString address;
    if (Picker()) {
        address = Picker()(this, model->walletModel());
    } else if (WalletModel* walletModel = model->walletModel()) {
        // A message is sent from one of the wallet's own addresses.
        AddressBookPage::pickAddress(this, AddressBookPage::ReceivingBook, walletModel->addressTableModel(), &address);
    }
    if (address.isEmpty()) return;
    ui->addressFrom->setText(address);
    const QList<SendMessagesEntry*> entries = entryWidgets();
    if (!entries.isEmpty()) entries.first()->focusAddress();
}

bool SendMessagesDialog::checkFromField() {
    if (mode == Anonymous) return true;
    if (!ui->addressFrom->text().isEmpty()) return true;
    ui->addressFrom->setValid(false);
    return false;
}

void SendMessagesDialog::prefillFromMessage(int row) {
    if (model == nullptr) return;
    const QString type = model->data(model->index(row, MessageModel::Type), Qt::DisplayRole).toString();
    const int nColumn = type == QLatin1String("Received") ? MessageModel::ToAddress : MessageModel::FromAddress;
    ui->addressFrom->setText(model->data(model->index(row, nColumn), Qt::DisplayRole).toString());
    for (SendMessagesEntry* entry : entryWidgets())
        entry->prefillFromMessage(row);
}

void SendMessagesDialog::fillRecipient(const SendMessagesTarget& target) {
    if (!fFillAllowed) return;
    const QList<SendMessagesEntry*> entries = entryWidgets();
    SendMessagesEntry* entry = entries.size() == 1 && entries.first()->isEmptyEntry() ? entries.first() : addEntry();
    entry->setRecipient(target);
}

QString SendMessagesDialog::sendStatusText(int status) {
    switch (status) {
    case MessageModel::BadAddress:
        return tr("The recipient address is not valid, please recheck.");
    case MessageModel::EmptyMessage:
        return tr("The message can't be empty.");
    case MessageModel::RepeatedAddress:
        return tr("Duplicate address found, can only send to each address once per send operation.");
    case MessageModel::CreateFailed:
        return tr("Error: Message creation failed.");
    case MessageModel::Rejected:
        return tr("Error: The message was rejected.");
    default:
        return QString();
    }
}

QString SendMessagesDialog::confirmationLine(const SendMessagesTarget& target) {
    return tr("<b>%1</b> to %2 (%3)")
        .arg(GUIUtil::escapeHtml(target.message, true), GUIUtil::escapeHtml(target.label),
             GUIUtil::escapeHtml(target.address));
}

void SendMessagesDialog::on_sendButton_clicked() {
    if (model == nullptr) return;
    bool fValid = checkFromField();
    QList<SendMessagesTarget> recipients;
    for (SendMessagesEntry* entry : entryWidgets()) {
        if (entry->checkFields())
            recipients << entry->recipient();
        else
            fValid = false;
    }
    if (!fValid || recipients.isEmpty()) return;

    QStringList lines;
    for (const SendMessagesTarget& target : recipients)
        lines << confirmationLine(target);
    fFillAllowed = false;
    QMessageBox box(QMessageBox::Question, tr("Confirm send messages"),
                    tr("Are you sure you want to send %1?").arg(lines.join(tr(" and "))),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::RichText);
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Yes) {
        fFillAllowed = true;
        return;
    }

    const int nStatus = mode == Anonymous ? model->sendToRecipients(recipients)
                                          : model->sendToRecipientsFrom(recipients, ui->addressFrom->text());
    if (nStatus == MessageModel::Sent) {
        fFillAllowed = true;
        accept();
        return;
    }
    const QString warning = sendStatusText(nStatus);
    if (!warning.isEmpty()) QMessageBox::warning(this, tr("Send Message"), warning, QMessageBox::Ok, QMessageBox::Ok);
    fFillAllowed = true;
}

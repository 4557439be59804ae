/*
 * Collects recipients, asks for confirmation and hands the payment to the wallet model, while
 * keeping the coin-control panel in step. The entry widgets in the layout are themselves the list
 * of recipients, and entryList reads them back whenever they are needed. Changes to entries,
 * amounts or chosen coins end in coinControlUpdateLabels, which copies the amounts to
 * CoinControlDialog before its summary is refreshed. From the confirmation question until the send
 * ends fFillAllowed is false, and recipients from payment URIs wait in keptUriRecipients until
 * allowFill puts them into the form.
 */
#include "qt/sendcoinsdialog.h"

#include "crypto/key.h"
#include "qt/ardlumeunits.h"
#include "qt/coincontroldialog.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/paymenturi.h"
#include "qt/sendcoinsentry.h"
#include "qt/walletmodel.h"
#include "script/base58.h"

#include "ui_sendcoinsdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QScrollBar>

#include <climits>

namespace {

// Amounts in the confirmation and in the fee message are always in whole coins, whatever the display unit.
QString ConfirmationAmount(qint64 nAmount) { return ArdlumeUnits::formatAmountWithUnit(ArdlumeUnits::Zorv, nAmount); }

// The split-block count: the text read as a number and cut to a whole one; anything below one block is one.
int BlockCountOf(const QString& text) {
    bool fOk = false;
    const double dCount = text.toDouble(&fOk);
    // "3.9" gives 3, while "0.5" and "abc" give 1. The negated comparison also catches a NaN, and
    // the upper bound comes before the cast because converting a double outside the range of int
    // is undefined.
    if (!fOk || !(dCount >= 1) || dCount > double(INT_MAX)) return 1;
    return int(dCount);
}

} // namespace

SendCoinsDialog::SendCoinsDialog(QWidget* parent) : QDialog(parent), ui(new Ui::SendCoinsDialog) {
    ui->setupUi(this);

    ui->splitBlockCheckBox->setToolTip(tr("Enable/Disable Block Splitting"));
    ui->splitBlockLineEdit->setPlaceholderText(tr("# of Blocks"));
    ui->returnChangeCheckBox->setToolTip(tr("Use your sending address as the change address"));
    ui->checkBoxCoinControlChange->setToolTip(tr("Send change to a custom address"));
    ui->lineEditCoinControlChange->setPlaceholderText(
        tr("Enter a Tovalint address (e.g. 2MvkQe7RtHnaDs4Lw9ZcPbUfJxKgT3YrEq)"));
    ui->labelBlockSize->setText("0 ZORV");
    // It shows an address-book label, which is the user's text and never markup.
    ui->labelCoinControlChangeLabel->setTextFormat(Qt::PlainText);

    // There is no model yet, so this entry is created without one and gets it in bindModel; the
    // label refresh that addEntry sets off returns at once for the same reason.
    addEntry();

    connect(ui->addButton, &QPushButton::clicked, this, &SendCoinsDialog::addEntry);
    connect(ui->clearButton, &QPushButton::clicked, this, &SendCoinsDialog::clear);

    ui->lineEditCoinControlChange->setFont(GUIUtil::addressFont());
    connect(ui->pushButtonCoinControl, &QPushButton::clicked, this, &SendCoinsDialog::coinControlButtonClicked);
    connect(ui->checkBoxCoinControlChange, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlChangeChecked);
    // textEdited fires for the user's typing only, whereas the textChanged used for the block
    // count below also fires when code sets the text.
    connect(ui->lineEditCoinControlChange, &QLineEdit::textEdited, this, &SendCoinsDialog::coinControlChangeEdited);
    connect(ui->returnChangeCheckBox, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlReturnChangeChecked);
    connect(ui->splitBlockCheckBox, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlSplitBlockChecked);
    connect(ui->splitBlockLineEdit, &QLineEdit::textChanged, this, &SendCoinsDialog::splitBlockLineEditChanged);

    CoinControlDialog::addSummaryCopyActions(this);

    fFillAllowed = true;
}

SendCoinsDialog::~SendCoinsDialog() { delete ui; }

void SendCoinsDialog::bindModel(WalletModel* modelIn) {
    model = modelIn;
    // Binding an entry also clears it, so whatever was typed before this call is lost.
    for (SendCoinsEntry* entry : entryList())
        entry->bindModel(model);
    if (!model || !model->optionsModel()) return;
    OptionsModel* options = model->optionsModel();
    // Shown once by hand, because the signal connected below reports later changes only. These
    // connections are not unique ones: bind a given model once, or each slot would run twice per
    // signal.
    setBalance(model->spendableBalance(), model->mintedTotal(), model->immatureStake(), model->pendingBalance(),
               model->confirmingBalance(), model->maturingBalance());
    connect(model, &WalletModel::balanceChanged, this, &SendCoinsDialog::setBalance);
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::updateDisplayUnit);
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(options, &OptionsModel::coinControlFeaturesChanged, this, &SendCoinsDialog::coinControlFeatureChanged);
    connect(options, &OptionsModel::transactionFeeChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    ui->frameCoinControl->setVisible(options->coinControlEnabled());
    coinControlUpdateLabels();
}

QList<SendCoinsEntry*> SendCoinsDialog::entryList() const {
    QList<SendCoinsEntry*> list;
    for (int i = 0; i < ui->entries->count(); ++i) {
        // Layout items without a widget, such as spacers, give null here and are skipped. A
        // deleted entry leaves the layout at once, so the next call no longer finds it.
        if (SendCoinsEntry* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget())) list << entry;
    }
    return list;
}

void SendCoinsDialog::on_sendButton_clicked() {
    if (!model) return;

    QList<SendCoinsTarget> recipients;
    bool fValid = true;
    for (SendCoinsEntry* entry : entryList()) {
        const SendCoinsTarget target = entry->recipient();
        // Splitting pays the wallet itself in several outputs; it refuses before any field is examined.
        if (ui->splitBlockCheckBox->isChecked() && !model->ownsAddress(CBase58Address(target.address.toStdString()))) {
            refuseSplitBlock(tr("The split block tool does not work when sending to outside addresses. Try again."));
            return;
        }
        // No stop at the first bad entry: the loop goes on so that the faulty fields of the other
        // entries are marked in the same click.
        if (entry->checkFields())
            recipients.append(target);
        else
            fValid = false;
    }
    if (!fValid || recipients.isEmpty()) return;

    // The model takes over the box's state before the entries are counted; if there are too many,
    // refuseSplitBlock sets it back to false.
    model->setSplitOutputs(ui->splitBlockCheckBox->isChecked());
    if (entryList().size() > 1 && ui->splitBlockCheckBox->isChecked()) {
        refuseSplitBlock(tr("The split block tool does not work with multiple addresses. Try again."));
        return;
    }
    // The text of the block field counts only while splitting is on; otherwise the payment goes
    // out with a count of 1.
    const int nBlocks = model->splitOutputs() ? BlockCountOf(ui->splitBlockLineEdit->text()) : 1;

    // Labels and addresses come from the user, the address book or a payment URI: escaped before they go into
    // the rich text of the question.
    QStringList lines;
    for (const SendCoinsTarget& target : recipients) {
        const QString label = GUIUtil::escapeHtml(target.label);
        const QString address = GUIUtil::escapeHtml(target.address);
        // The texts go into one arg call, so a label that contains %2 is inserted as it stands
        // instead of being replaced by a later argument. The size per block is an integer
        // division: 100 units in 3 blocks show as 33 each, without the remainder of 1.
        if (model->splitOutputs())
            lines << tr("<b>%1</b> in %4 blocks of %5 each to %2 (%3)?")
                         .arg(ConfirmationAmount(target.amount), label, address, QString::number(nBlocks),
                              ConfirmationAmount(target.amount / nBlocks));
        else
            lines << tr("<b>%1</b> to %2 (%3)").arg(ConfirmationAmount(target.amount), label, address);
    }

    // exec runs an event loop of its own, in which a payment URI can arrive; with the flag down it
    // is queued and the entries stay as the question shows them. Each way out from here on has to
    // call allowFill, or the queued recipients would stay unseen until a later send.
    fFillAllowed = false;
    QMessageBox question(QMessageBox::Question, tr("Confirm send coins"),
                         tr("Are you sure you want to send %1?").arg(lines.join(tr(" and "))),
                         QMessageBox::Yes | QMessageBox::Cancel, this);
    question.setTextFormat(Qt::RichText);
    // Cancel is the default button, so pressing Enter by reflex does not confirm the payment.
    question.setDefaultButton(QMessageBox::Cancel);
    if (question.exec() != QMessageBox::Yes) {
        allowFill();
        return;
    }

    {
        // The guard's scope is this block, so it is held until sendPayment has returned and its
        // result has been dealt with. A guard that is not valid ends the send without a message,
        // and the entries keep their contents.
        const WalletModel::UnlockGuard guard(model->unlockForOperation());
        if (!guard.isValid()) {
            allowFill();
            return;
        }
        // Coins chosen earlier are passed on only while the coin-control features are on.
        const bool fCoinControl = model->optionsModel() && model->optionsModel()->coinControlEnabled();
        const WalletModel::SendOutcome outcome =
            model->sendPayment(recipients, nBlocks, fCoinControl ? WalletModel::chosenCoins() : nullptr);
        if (outcome.result == WalletModel::Sent) {
            accept();
            // The coins are forgotten before the refresh, because coinControlUpdateLabels asks
            // anyCoinChosen which part of the panel to show.
            WalletModel::forgetChosenCoins();
            coinControlUpdateLabels();
        } else {
            // The entries are not cleared after a failure, so the user can correct them and try
            // again.
            showSendOutcomeBox(outcome.result, outcome.requiredFee);
        }
        // This has to come after accept, whose clear would otherwise delete the entries just
        // filled from waiting payment URIs.
        allowFill();
    }
}

void SendCoinsDialog::showSendOutcomeBox(int result, qint64 requiredFee) {
    const auto sendResult = static_cast<WalletModel::SendResult>(result);
    QString text = WalletModel::sendResultText(sendResult);
    if (text.isEmpty()) return; // sent, cancelled, or a code without a message
    // Only this message is given an argument, the fee that was required.
    if (sendResult == WalletModel::OverBalanceWithFee) text = text.arg(ConfirmationAmount(requiredFee));
    QMessageBox::warning(this, tr("Send Coins"), text, QMessageBox::Ok, QMessageBox::Ok);
}

// Needs a bound model. Unchecking the box emits stateChanged, so coinControlSplitBlockChecked runs
// before the warning appears and disables the block fields as well.
void SendCoinsDialog::refuseSplitBlock(const QString& message) {
    model->setSplitOutputs(false);
    ui->splitBlockCheckBox->setCheckState(Qt::Unchecked);
    QMessageBox::warning(this, tr("Send Coins"), message, QMessageBox::Ok, QMessageBox::Ok);
}

void SendCoinsDialog::allowFill() {
    fFillAllowed = true;
    // The list is copied and emptied before the loop because fillRecipient can reach addEntry,
    // which processes events. A URI that arrives in the middle finds the flag already up and is
    // filled in directly, without touching the list being walked.
    const QList<SendCoinsTarget> kept = keptUriRecipients;
    keptUriRecipients.clear();
    for (const SendCoinsTarget& target : kept)
        fillRecipient(target);
}

void SendCoinsDialog::clear() {
    // The loop walks a separate list of pointers, so deleting the widgets does not disturb it. The
    // addEntry after it leaves the form with one blank entry.
    for (SendCoinsEntry* entry : entryList())
        delete entry;
    addEntry();
    updateRemoveEnabled();
    ui->sendButton->setDefault(true);
}

void SendCoinsDialog::reject() { clear(); }

void SendCoinsDialog::accept() { clear(); }

// Appends a blank entry, connects it and scrolls down to it. Pending events are processed before
// this returns, so other slots of the page may run inside the call and a caller must not rely on
// entry lists it read earlier.
SendCoinsEntry* SendCoinsDialog::addEntry() {
    SendCoinsEntry* entry = new SendCoinsEntry(this);
    entry->bindModel(model);
    ui->entries->addWidget(entry);
    connect(entry, &SendCoinsEntry::removeEntry, this, &SendCoinsDialog::removeEntry);
    connect(entry, &SendCoinsEntry::payAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    updateRemoveEnabled();
    entry->clear();
    entry->focusAddress();
    // The contents are resized by hand first, so that the scroll range worked out next includes
    // the new entry and the jump to the maximum reaches it.
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    // The scroll bar learns its new range from the pending layout events.
    QCoreApplication::processEvents();
    if (QScrollBar* bar = ui->scrollArea->verticalScrollBar()) bar->setValue(bar->maximum());
    return entry;
}

// Has to follow any change in the number of entries. A lone entry cannot be removed, which keeps
// the form from becoming empty; the tab order and the amounts of the coin-control summary depend
// on the entries too and are rebuilt here.
void SendCoinsDialog::updateRemoveEnabled() {
    const QList<SendCoinsEntry*> entries = entryList();
    for (SendCoinsEntry* entry : entries)
        entry->setRemoveEnabled(entries.size() > 1);
    chainTabOrder(nullptr);
    coinControlUpdateLabels();
}

void SendCoinsDialog::removeEntry(SendCoinsEntry* entry) {
    delete entry;
    updateRemoveEnabled();
}

// Takes the widget that comes before the first entry, or null for none. Each entry returns its own
// last widget, which becomes the predecessor of the next one; the add and send buttons close the
// chain, and the send button is returned so that a caller can continue from it.
QWidget* SendCoinsDialog::chainTabOrder(QWidget* prev) {
    for (SendCoinsEntry* entry : entryList())
        prev = entry->chainTabOrder(prev);
    if (prev) QWidget::setTabOrder(prev, ui->addButton);
    QWidget::setTabOrder(ui->addButton, ui->sendButton);
    return ui->sendButton;
}

// Only the first amount is used; the others are there to match the balanceChanged signal. That is
// why updateDisplayUnit can pass zeros for them.
void SendCoinsDialog::setBalance(qint64 balance, qint64, qint64, qint64, qint64, qint64) {
    if (!model || !model->optionsModel()) return;
    ui->labelBalance->setText(ArdlumeUnits::formatAmountWithUnit(model->optionsModel()->displayUnit(), balance));
}

void SendCoinsDialog::updateDisplayUnit() {
    if (!model || !model->optionsModel()) return;
    setBalance(model->spendableBalance(), 0, 0, 0, 0, 0);
}

bool SendCoinsDialog::handlePaymentUri(const QString& uri) {
    SendCoinsTarget target;
    if (!GUIUtil::parsePaymentUriText(uri, &target)) return false;
    // Only plain addresses of this network: a stealth address or one of the other network is refused.
    if (!CBase58Address(target.address.toStdString()).IsValidForNetwork()) return false;
    // During a send the entries being sent must not change; the recipient waits until the send has ended.
    if (fFillAllowed)
        fillRecipient(target);
    else
        keptUriRecipients.append(target);
    // Also true for a recipient that is only queued: the URI has been accepted, though the form
    // does not show it yet.
    return true;
}

void SendCoinsDialog::fillRecipient(const SendCoinsTarget& target) {
    const QList<SendCoinsEntry*> entries = entryList();
    // A single entry without an address is reused, even if an amount or label was typed into it,
    // and these are then overwritten. In other cases a new entry is added, also when there are two
    // entries and both are blank.
    SendCoinsEntry* entry = (entries.size() == 1 && entries.first()->isEmptyEntry()) ? entries.first() : addEntry();
    entry->setRecipient(target);
}

void SendCoinsDialog::coinControlFeatureChanged(bool enabled) {
    ui->frameCoinControl->setVisible(enabled);
    // The custom change address and the chosen coins are dropped together with the panel, so that
    // choices the user can no longer see do not shape the next payment.
    if (!enabled && model) {
        WalletModel::setChangeAddress(QString());
        WalletModel::forgetChosenCoins();
    }
}

void SendCoinsDialog::coinControlButtonClicked() {
    CoinControlDialog dialog;
    dialog.bindModel(model);
    dialog.exec();
    // The dialog's result is not looked at: the labels are refreshed however it was closed.
    coinControlUpdateLabels();
}

// Unchecking emits stateChanged, so the calling slot runs a second time, now with Qt::Unchecked,
// and tells the model that the option is off. The outer call must then return at once, or it would
// go on with its stale checked state.
void SendCoinsDialog::refuseBothChangeOptions(QCheckBox* justChecked) {
    justChecked->setCheckState(Qt::Unchecked);
    QMessageBox::warning(this, tr("Send Coins"),
                         tr("Cannot use custom change address and return change at the same time. Try again."),
                         QMessageBox::Ok, QMessageBox::Ok);
}

void SendCoinsDialog::coinControlReturnChangeChecked(int state) {
    if (state == Qt::Checked && ui->checkBoxCoinControlChange->isChecked()) {
        refuseBothChangeOptions(ui->returnChangeCheckBox);
        return;
    }
    if (model) WalletModel::setReturnChange(state == Qt::Checked);
}

void SendCoinsDialog::coinControlChangeChecked(int state) {
    if (state == Qt::Checked && ui->returnChangeCheckBox->isChecked()) {
        refuseBothChangeOptions(ui->checkBoxCoinControlChange);
        return;
    }
    // Unchecking clears the address in the model but leaves the text in the field, so checking the
    // box again brings the same address back.
    if (model) WalletModel::setChangeAddress(state == Qt::Checked ? ui->lineEditCoinControlChange->text() : QString());
    ui->lineEditCoinControlChange->setEnabled(state == Qt::Checked);
    ui->labelCoinControlChangeLabel->setEnabled(state == Qt::Checked);
}

void SendCoinsDialog::coinControlChangeEdited(const QString& text) {
    if (!model) return;
    // Stored on each edit, ahead of the checks below, which only choose the label's text and
    // colour.
    WalletModel::setChangeAddress(text);
    QLabel* changeLabel = ui->labelCoinControlChangeLabel;
    // Back to black first, because an earlier edit may have left the label red and several of the
    // branches below do not set a colour.
    changeLabel->setStyleSheet("QLabel{color:black;}");
    if (text.isEmpty()) {
        changeLabel->setText("");
        return;
    }
    const CBase58Address address(text.toStdString());
    if (!address.IsValidForNetwork()) {
        changeLabel->setStyleSheet("QLabel{color:red;}");
        changeLabel->setText(tr("WARNING: Invalid Tovalint address"));
        return;
    }
    // An address with a label in the address book counts as known, and its key is not looked up.
    const QString label = model->labelForAddress(text);
    if (!label.isEmpty()) {
        changeLabel->setText(label);
        return;
    }
    // The change is sent where the user said; the red text only warns that the wallet does not know the key.
    CKeyID keyId;
    CPublicKey pubKey;
    if (address.GetKeyID(keyId) && model->publicKeyFor(keyId, pubKey)) {
        changeLabel->setText(tr("(no label)"));
    } else {
        changeLabel->setStyleSheet("QLabel{color:red;}");
        changeLabel->setText(tr("WARNING: unknown change address"));
    }
}

void SendCoinsDialog::coinControlUpdateLabels() {
    if (!model || !model->optionsModel() || !model->optionsModel()->coinControlEnabled()) return;
    // This list is shared with CoinControlDialog, so it is rebuilt from the current entries on
    // each refresh, before the summary is worked out. Appending without the clear would count the
    // amounts of earlier refreshes again.
    CoinControlDialog::pendingAmounts.clear();
    for (SendCoinsEntry* entry : entryList())
        CoinControlDialog::pendingAmounts.append(entry->recipient().amount);
    if (WalletModel::anyCoinChosen()) {
        CoinControlDialog::refreshSummaryLabels(model, this);
        ui->labelCoinControlAutomaticallySelected->hide();
        ui->widgetCoinControl->show();
    } else {
        ui->labelCoinControlAutomaticallySelected->show();
        ui->widgetCoinControl->hide();
        ui->labelCoinControlInsuffFunds->hide();
    }
}

void SendCoinsDialog::coinControlSplitBlockChecked(int state) {
    if (model) {
        const bool fChecked = state == Qt::Checked;
        model->setSplitOutputs(fChecked);
        ui->splitBlockLineEdit->setEnabled(fChecked);
        ui->labelBlockSizeText->setEnabled(fChecked);
        ui->labelBlockSize->setEnabled(fChecked);
    }
    coinControlUpdateLabels();
}

void SendCoinsDialog::splitBlockLineEditChanged(const QString& text) {
    // The amount after the fee is taken from the panel's label, without its unit: 10 ZORV in 3
    // blocks shows 3.33333, at six significant digits. Text that is no number reads as 0, and the
    // condition then shows 0 instead of dividing by it.
    const double dAfterFee = CoinControlDialog::textBeforeBlank(ui->labelCoinControlAfterFee->text()).toDouble();
    const double dBlocks = text.toDouble();
    const double dBlockSize = (dAfterFee > 0 && dBlocks > 0) ? dAfterFee / dBlocks : 0;
    ui->labelBlockSize->setText(QString::number(dBlockSize, 'g', 6));
}

// This slot and the seven after it differ only in the summary value they name; CoinControlDialog
// does the copying and is given the page.
void SendCoinsDialog::coinControlClipboardQuantity() {
    CoinControlDialog::copySummaryValue(this, CoinControlDialog::SummaryQuantity);
}
void SendCoinsDialog::coinControlClipboardAmount() {
    CoinControlDialog::copySummaryValue(this, CoinControlDialog::SummaryAmount);
}
void SendCoinsDialog::coinControlClipboardFee() {
    CoinControlDialog::copySummaryValue(this, CoinControlDialog::SummaryFee);
}
void SendCoinsDialog::coinControlClipboardAfterFee() {
    CoinControlDialog::copySummaryValue(this, CoinControlDialog::SummaryAfterFee);
}
void SendCoinsDialog::coinControlClipboardBytes() {
    CoinControlDialog::copySummaryValue(this, CoinControlDialog::SummaryBytes);
}
void SendCoinsDialog::coinControlClipboardPriority() {
    CoinControlDialog::copySummaryValue(this, CoinControlDialog::SummaryPriority);
}
void SendCoinsDialog::coinControlClipboardLowOutput() {
    CoinControlDialog::copySummaryValue(this, CoinControlDialog::SummaryLowOutput);
}
void SendCoinsDialog::coinControlClipboardChange() {
    CoinControlDialog::copySummaryValue(this, CoinControlDialog::SummaryChange);
}

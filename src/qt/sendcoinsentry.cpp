/*
 * Holds one recipient of a payment: it turns the address, label, note and amount fields into a
 * SendCoinsTarget and back, and marks fields that do not pass the checks. The fields are the only
 * store, so recipient reads them anew on each call and does not check them; checkFields does that.
 * A change of the address can overwrite the label with one from the address book, which makes the
 * order of setting fields matter. Removal and amount changes are only signalled, and the owner of
 * the entry acts on them.
 */
#include "qt/sendcoinsentry.h"

#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"
#include "script/stealth.h"

#include "ui_sendcoinsentry.h"

#include <QApplication>
#include <QClipboard>

namespace {

// Longer texts may be stealth addresses; a Base58Check address is never this long.
constexpr int MAX_PLAIN_ADDRESS_LENGTH = 75;

// One picker is shared by all entries. Being a static inside a function it is built on first use,
// so it can be set before any entry exists.
SendCoinsEntry::AddressPicker& Picker() {
    static SendCoinsEntry::AddressPicker picker;
    return picker;
}

} // namespace

void SendCoinsEntry::setAddressPicker(AddressPicker picker) { Picker() = std::move(picker); }

SendCoinsEntry::SendCoinsEntry(QWidget* parent) : QFrame(parent), ui(new Ui::SendCoinsEntry) {
    ui->setupUi(this);
    ui->payTo->setPlaceholderText(tr("Enter a Tovalint address (e.g. 2MvkQe7RtHnaDs4Lw9ZcPbUfJxKgT3YrEq)"));
    ui->addAsLabel->setPlaceholderText(tr("Enter a label for this address to add it to your address book"));
    ui->note->setPlaceholderText(tr("Enter a short note to send with payment (max 24 characters)"));
    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(ui->payTo);
    GUIUtil::prepareAddressEdit(ui->payTo, this);
    // The limit also holds for text set by code, so setRecipient cuts a longer note to 24
    // characters.
    ui->note->setMaxLength(24);
}

SendCoinsEntry::~SendCoinsEntry() { delete ui; }

void SendCoinsEntry::bindModel(WalletModel* modelIn) {
    model = modelIn;
    // An entry can be bound more than once, first without a model and later with one.
    // Qt::UniqueConnection keeps the repeated call from doubling the signals.
    if (model && model->optionsModel())
        connect(model->optionsModel(), &OptionsModel::displayUnitChanged, this, &SendCoinsEntry::updateDisplayUnit,
                Qt::UniqueConnection);
    connect(ui->payAmount, &ArdlumeAmountField::textChanged, this, &SendCoinsEntry::payAmountChanged,
            Qt::UniqueConnection);
    clear();
}

void SendCoinsEntry::setRemoveEnabled(bool enabled) { ui->deleteButton->setEnabled(enabled); }

void SendCoinsEntry::clear() {
    ui->payTo->clearInput();
    ui->addAsLabel->clearInput();
    ui->note->clearInput();
    ui->payAmount->clearAmount();
    ui->payTo->setFocus();
    updateDisplayUnit();
}

void SendCoinsEntry::on_deleteButton_clicked() {
    // Last: the page destroys this entry while it handles the signal.
    emit removeEntry(this);
}

void SendCoinsEntry::on_payTo_textChanged(const QString& address) {
    if (!model) return;
    const QString label = model->addressTableModel()->lookupLabel(address);
    // An address without a label leaves the label field alone, so one the user typed is kept.
    if (!label.isEmpty()) ui->addAsLabel->setText(label);
}

void SendCoinsEntry::on_addressBookButton_clicked() {
    if (!model) return;
    QString address;
    // A picker that has been set takes the place of the address book dialog. The address is used
    // only when the choice was confirmed.
    const bool fChosen = Picker() ? Picker()(this, model, &address)
                                  : AddressBookPage::pickAddress(this, AddressBookPage::SendingBook,
                                                                 model->addressTableModel(), &address);
    if (!fChosen) return;
    // Setting the text also runs on_payTo_textChanged, which fills in the label.
    ui->payTo->setText(address);
    ui->payAmount->setFocus();
}

void SendCoinsEntry::on_pasteButton_clicked() { ui->payTo->setText(QApplication::clipboard()->text()); }

void SendCoinsEntry::updateDisplayUnit() {
    if (model && model->optionsModel()) ui->payAmount->selectUnit(model->optionsModel()->displayUnit());
}

bool SendCoinsEntry::checkFields() {
    // Every field is examined, so that a bad amount and a bad address show together.
    bool fValid = false;
    if (ui->payAmount->checkInput()) {
        fValid = true;
        // An amount can be well formed and still be zero or negative, which is no payment.
        if (ui->payAmount->amountValue() <= 0) {
            ui->payAmount->showValidity(false);
            fValid = false;
        }
    }
    if (!ui->payTo->hasAcceptableInput()) {
        ui->payTo->setValid(false);
        return false;
    }
    // Without a model the address cannot be checked any further, and the amount alone decides.
    if (!model) return fValid;
    if (!model->isValidAddress(ui->payTo->text())) {
        ui->payTo->setValid(false);
        return false;
    }
    return fValid;
}

SendCoinsTarget SendCoinsEntry::recipient() const {
    SendCoinsTarget target;
    target.address = ui->payTo->text();
    target.label = ui->addAsLabel->text();
    target.note = ui->note->text();
    const QByteArray address = target.address.toUtf8();
    // The length is tested first, so the stealth check runs only from 76 characters on. A long
    // text that fails it is still reported as plain; refusing it is left to checkFields.
    target.addressKind =
        (target.address.length() > MAX_PLAIN_ADDRESS_LENGTH && IsStealthAddressText(address.toStdString()))
            ? AddressKindStealth
            : AddressKindPlain;
    target.amount = ui->payAmount->amountValue();
    return target;
}

void SendCoinsEntry::setRecipient(const SendCoinsTarget& target) {
    // The address first: the label given here wins over the one its look-up fills in, an empty one too.
    ui->payTo->setText(target.address);
    ui->note->setText(target.note);
    ui->addAsLabel->setText(target.label);
    ui->payAmount->setAmountValue(target.amount);
}

// Only the address counts: an entry with just an amount or a note is still empty.
bool SendCoinsEntry::isEmptyEntry() const { return ui->payTo->text().isEmpty(); }

void SendCoinsEntry::focusAddress() { ui->payTo->setFocus(); }

// The amount field comes last and returns the widget that ends the chain, from which the page
// links the next entry. A null prev leaves the start unlinked.
QWidget* SendCoinsEntry::chainTabOrder(QWidget* prev) {
    if (prev) QWidget::setTabOrder(prev, ui->payTo);
    QWidget::setTabOrder(ui->payTo, ui->addressBookButton);
    QWidget::setTabOrder(ui->addressBookButton, ui->pasteButton);
    QWidget::setTabOrder(ui->pasteButton, ui->deleteButton);
    QWidget::setTabOrder(ui->deleteButton, ui->addAsLabel);
    QWidget::setTabOrder(ui->addAsLabel, ui->note);
    return ui->payAmount->chainTabOrder(ui->note);
}

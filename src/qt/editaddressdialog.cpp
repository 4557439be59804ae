#include "qt/editaddressdialog.h"

#include "ui_editaddressdialog.h"

#include "qt/addresstablemodel.h"
#include "qt/guiutil.h"

#include <QCoreApplication>
#include <QDataWidgetMapper>
#include <QMessageBox>

EditAddressDialog::EditAddressDialog(int purposeIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::EditAddressDialog), mapper(nullptr), purpose(purposeIn) {
    ui->setupUi(this);
    GUIUtil::prepareAddressEdit(ui->addressEdit, this);

    bool fPercent = false;
    switch (purpose) {
    case NewReceiving:
        setWindowTitle(tr("New receiving address"));
        ui->addressEdit->setEnabled(false);
        ui->addressEdit->setVisible(false);
        ui->label_2->setVisible(false);
        break;
    case NewSending:
        setWindowTitle(tr("New sending address"));
        ui->stealthCB->setVisible(false);
        break;
    case NewSideStake:
    case EditSideStake: // the edit keeps the title of a new entry
        setWindowTitle(tr("New Address for Side-Stake"));
        ui->stealthCB->setVisible(false);
        fPercent = true;
        break;
    case EditReceiving:
        setWindowTitle(tr("Edit receiving address"));
        ui->addressEdit->setEnabled(false);
        ui->stealthCB->setEnabled(false);
        break;
    case EditSending:
        setWindowTitle(tr("Edit sending address"));
        ui->stealthCB->setVisible(false);
        break;
    }
    ui->Percent->setVisible(fPercent);
    ui->spinPercent->setVisible(fPercent);
    ui->spinPercent->setEnabled(fPercent);

    mapper = new QDataWidgetMapper(this);
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
}

EditAddressDialog::~EditAddressDialog() { delete ui; }

void EditAddressDialog::bindModel(AddressTableModel* modelIn) {
    model = modelIn;
    if (!model) return;
    mapper->setModel(model);
    mapper->addMapping(ui->labelEdit, AddressTableModel::LabelColumn);
    mapper->addMapping(ui->addressEdit, AddressTableModel::AddressColumn);
    if (purpose == EditSideStake) mapper->addMapping(ui->spinPercent, AddressTableModel::PercentColumn);
}

void EditAddressDialog::loadEntry(int row) { mapper->setCurrentIndex(row); }

void EditAddressDialog::presetAddress(const QString& addressIn) {
    address = addressIn;
    ui->addressEdit->setText(addressIn);
}

QString EditAddressDialog::percentText() const {
    // The number as the spin box shows it, with its six decimals and without the suffix.
    return ui->spinPercent->cleanText();
}

bool EditAddressDialog::storeEdits() {
    int row = mapper->currentIndex();
    if (row < 0) return false;
    const QString oldAddress = model->index(row, AddressTableModel::AddressColumn).data(Qt::EditRole).toString();

    // What the user entered, read before anything is written: the mapper fills the fields again from the model
    // whenever a row changes, so after the first write they no longer hold the entries.
    const QString label = ui->labelEdit->text();
    const QString newAddress = ui->addressEdit->text();
    const double dPercent = ui->spinPercent->value();

    // Each field goes to the model on its own and its result is read at once: the mapper's submit carries on past
    // a refused field and reports success, which closed the dialog over an edit that was not stored.
    struct Field {
        int column;
        QString value;
    };
    QList<Field> fields{{AddressTableModel::LabelColumn, label}};
    if (purpose == EditSideStake) {
        bool fNumber = false;
        const double dBefore =
            model->index(row, AddressTableModel::PercentColumn).data(Qt::EditRole).toString().toDouble(&fNumber);
        if (!fNumber || dBefore != dPercent) fields << Field{AddressTableModel::PercentColumn, percentText()};
    }
    // The address last: a moved entry takes the label and percentage the model holds for the old one, so those
    // are stored first and the model is given the wallet's answer before the move. Written after the move, they
    // would go to the old address, which the model still holds until the wallet's signal arrives, and bring the
    // old entry back beside the new one.
    fields << Field{AddressTableModel::AddressColumn, newAddress};

    bool fRefused = false;
    for (const Field& field : fields) {
        model->setData(model->index(row, field.column), field.value, Qt::EditRole);
        const AddressTableModel::EditResult result = model->editResult();
        if (result != AddressTableModel::EditOk && result != AddressTableModel::EditNoChange) {
            fRefused = true;
            break;
        }
        if (result == AddressTableModel::EditOk && field.column != AddressTableModel::AddressColumn) {
            // The model writes each field together with what it holds of the others (a side stake's label with
            // its percentage and the other way round); it holds the wallet's answer only once the queued change
            // has reached it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            row = model->findAddressRow(oldAddress);
            if (row < 0) {
                fRefused = true;
                break;
            }
        }
    }
    // The fields show the entries again, so that a refused one can be mended.
    ui->labelEdit->setText(label);
    ui->addressEdit->setText(newAddress);
    ui->spinPercent->setValue(dPercent);
    if (fRefused) return false;
    address = newAddress;
    return true;
}

bool EditAddressDialog::storeEntry() {
    if (!model) return false;
    switch (purpose) {
    case NewReceiving:
    case NewSending:
        address = model->createEntry(
            purpose == NewSending ? AddressTableModel::KindTextSending : AddressTableModel::KindTextReceiving,
            ui->labelEdit->text(), ui->addressEdit->text(),
            ui->stealthCB->isChecked() ? AddressKindStealth : AddressKindPlain, QStringLiteral("0"));
        break;
    case NewSideStake:
        address = model->createEntry(AddressTableModel::KindTextSideStake, ui->labelEdit->text(),
                                     ui->addressEdit->text(), AddressKindPlain, percentText());
        break;
    case EditReceiving:
    case EditSending:
    case EditSideStake:
        if (!storeEdits()) return false;
        break;
    }
    return !address.isEmpty();
}

void EditAddressDialog::accept() {
    if (!model) return;
    if (storeEntry()) {
        QDialog::accept();
        return;
    }
    const AddressTableModel::EditResult result = model->editResult();
    const QString text = AddressTableModel::editResultText(result, ui->addressEdit->text());
    if (text.isEmpty()) return; // nothing refused, nothing to say
    if (result == AddressTableModel::EditUnlockFailed || result == AddressTableModel::EditKeyGenFailed)
        QMessageBox::critical(this, windowTitle(), text, QMessageBox::StandardButtons(QMessageBox::Ok),
                              QMessageBox::Ok);
    else
        QMessageBox::warning(this, windowTitle(), text, QMessageBox::StandardButtons(QMessageBox::Ok), QMessageBox::Ok);
}

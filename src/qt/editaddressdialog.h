#ifndef TOVALINT_QT_EDITADDRESSDIALOG_H
#define TOVALINT_QT_EDITADDRESSDIALOG_H

#include <QDialog>
#include <QString>

class AddressTableModel;
class QDataWidgetMapper;
namespace Ui {
class EditAddressDialog;
}

// Creates or edits one entry of an address table: a sending address with its label, an own receiving address
// (the wallet makes it, plain or stealth) with its label, or a side stake with its label and percentage. Runs
// modally; after Accepted, enteredAddress() is the entry's address. An entry the model refuses keeps the dialog
// open with the reason, so that the user can mend the fields or cancel.
class EditAddressDialog : public QDialog {
    Q_OBJECT

public:
    enum Purpose {
        NewReceiving = 0,
        NewSending = 1,
        NewSideStake = 2,
        EditReceiving = 3,
        EditSending = 4,
        EditSideStake = 5,
    };

    explicit EditAddressDialog(int purpose, QWidget* parent = nullptr);
    ~EditAddressDialog() override;

    void bindModel(AddressTableModel* model);
    // Shows a row of the model itself (not of a proxy).
    void loadEntry(int row);
    void presetAddress(const QString& address);
    QString enteredAddress() const { return address; }

public slots:
    void accept() override;

private:
    bool storeEntry();
    // Writes the edited fields one by one, stopping at the first the model refuses.
    bool storeEdits();
    QString percentText() const;

    Ui::EditAddressDialog* ui;
    QDataWidgetMapper* mapper;
    int purpose;
    AddressTableModel* model = nullptr;
    QString address;
};

#endif

#ifndef TOVALINT_QT_TRANSACTIONDESCDIALOG_H
#define TOVALINT_QT_TRANSACTIONDESCDIALOG_H

#include <QDialog>

class QModelIndex;
namespace Ui {
class TransactionDescDialog;
}

// The details page of one row of the transaction list, read from the transaction table model and shown
// read-only; Close ends the dialog.
class TransactionDescDialog : public QDialog {
    Q_OBJECT

public:
    explicit TransactionDescDialog(const QModelIndex& idx, QWidget* parent = nullptr);
    ~TransactionDescDialog() override;

private:
    Ui::TransactionDescDialog* ui;
};

#endif

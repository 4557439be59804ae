/*
 * Fills the generated form with the page that the index's model returns for RoleDetailsHtml, once,
 * in the constructor, so later changes to the transaction do not reach an open dialog.
 */
#include "qt/transactiondescdialog.h"

#include "qt/transactiontablemodel.h"
#include "ui_transactiondescdialog.h"

#include <QModelIndex>

TransactionDescDialog::TransactionDescDialog(const QModelIndex& idx, QWidget* parent)
    : QDialog(parent), ui(new Ui::TransactionDescDialog) {
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->detailText->setHtml(idx.data(TransactionTableModel::RoleDetailsHtml).toString());
}

TransactionDescDialog::~TransactionDescDialog() { delete ui; }

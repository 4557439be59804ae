#include "qt/transactiondescdialog.h"

#include "ui_transactiondescdialog.h"

#include <QModelIndex>

namespace {
// The transaction table model's role of the details page.
constexpr int ROLE_DETAILS_HTML = Qt::UserRole + 2;
} // namespace

TransactionDescDialog::TransactionDescDialog(const QModelIndex& idx, QWidget* parent)
    : QDialog(parent), ui(new Ui::TransactionDescDialog) {
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->detailText->setHtml(idx.data(ROLE_DETAILS_HTML).toString());
}

TransactionDescDialog::~TransactionDescDialog() { delete ui; }

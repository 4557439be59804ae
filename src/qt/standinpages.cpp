#include "qt/standinpages.h"

#include <QLabel>
#include <QVBoxLayout>

QVBoxLayout* StandIn::BuildTitled(QWidget* page, const QString& title) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("standInTitle"));
    heading->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: bold; color: #1d3557; }"));
    layout->addWidget(heading);
    return layout;
}

namespace {

// The red "(out of sync)" notice of the overview page.
QLabel* OutOfSyncLabel(QWidget* page, const char* pszName) {
    auto* label = new QLabel(QStringLiteral("(") + QObject::tr("out of sync") + QStringLiteral(")"), page);
    label->setObjectName(QString::fromLatin1(pszName));
    label->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    return label;
}

} // namespace

OverviewPage::OverviewPage(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* layout = StandIn::BuildTitled(this, tr("Overview"));
    labelWalletStatus = OutOfSyncLabel(this, "labelWalletStatus");
    labelTransactionsStatus = OutOfSyncLabel(this, "labelTransactionsStatus");
    layout->addWidget(labelWalletStatus);
    layout->addWidget(labelTransactionsStatus);
    layout->addStretch(1);
}

void OverviewPage::bindModel(WalletModel*) {}

void OverviewPage::setOutOfSyncVisible(bool show) {
    labelWalletStatus->setVisible(show);
    labelTransactionsStatus->setVisible(show);
}

TransactionView::TransactionView(QWidget* parent) : QWidget(parent) {
    StandIn::BuildTitled(this, tr("Transactions"))->addStretch(1);
}

void TransactionView::bindModel(WalletModel*) {}

void TransactionView::focusTransaction(QModelIndex) {}

void TransactionView::showDetails() {}

AddressBookPage::AddressBookPage(int, int book, QWidget* parent) : QDialog(parent) {
    const QString title = book == SendingBook     ? tr("Address Book")
                          : book == ReceivingBook ? tr("Receive coins")
                                                  : tr("Side Stakes");
    StandIn::BuildTitled(this, title)->addStretch(1);
}

void AddressBookPage::bindModel(AddressTableModel*) {}

void AddressBookPage::bindOptionsModel(OptionsModel*) {}

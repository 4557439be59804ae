/*
 * Builds plain placeholder pages: a bold heading at the top and empty space below. The binding
 * methods accept their models and ignore them.
 */
#include "qt/standinpages.h"

#include <QLabel>
#include <QVBoxLayout>

// The layout belongs to the page, which must not have one yet; callers add their content below the
// heading.
QVBoxLayout* StandIn::BuildTitled(QWidget* page, const QString& title) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("standInTitle"));
    heading->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: bold; color: #1d3557; }"));
    layout->addWidget(heading);
    return layout;
}

AddressBookPage::AddressBookPage(int, int book, QWidget* parent) : QDialog(parent) {
    const QString title = book == SendingBook     ? tr("Address Book")
                          : book == ReceivingBook ? tr("Receive coins")
                                                  : tr("Side Stakes");
    // The stretch keeps the heading at the top.
    StandIn::BuildTitled(this, title)->addStretch(1);
}

void AddressBookPage::bindModel(AddressTableModel*) {}

void AddressBookPage::bindOptionsModel(OptionsModel*) {}

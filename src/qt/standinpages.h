#ifndef TOVALINT_QT_STANDINPAGES_H
#define TOVALINT_QT_STANDINPAGES_H

// Stand-ins for the pages and dialogs that the main window creates, until each is built: one small class per
// page under its own name, with the constructor, the binding and the calls the window makes of it. Each shows
// only its title, so that the window can be built, shown and tested around them. Whoever builds a page deletes
// its class here and includes the page's own header in ardlumegui.cpp.

#include <QDialog>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>

class AddressTableModel;
class OptionsModel;
class QLabel;
class QVBoxLayout;
class WalletModel;

namespace StandIn {
// The heading every stand-in shows, in the layout it returns.
QVBoxLayout* BuildTitled(QWidget* page, const QString& title);
} // namespace StandIn

// Stand-in for the address book page (sending, receiving and side-stake books, or a chooser).
class AddressBookPage : public QDialog {
    Q_OBJECT

public:
    enum Use { PickAddress = 0, ManageAddresses = 1 };
    enum Book { SendingBook = 0, ReceivingBook = 1, SideStakeBook = 2 };

    AddressBookPage(int use, int book, QWidget* parent = nullptr);
    void bindModel(AddressTableModel* model);
    void bindOptionsModel(OptionsModel* model);
    QString chosenAddress() const { return QString(); }

signals:
    void signMessage(QString addr);
    void verifyMessage(QString addr);
};

#endif

#ifndef TOVALINT_QT_ADDRESSBOOKPAGE_H
#define TOVALINT_QT_ADDRESSBOOKPAGE_H

#include <QDialog>
#include <QModelIndex>
#include <QPoint>
#include <QString>

class AddressTableModel;
class OptionsModel;
class QAction;
class QMenu;
class QSortFilterProxyModel;
namespace Ui {
class AddressBookPage;
}

// One of a wallet's three address lists (the sending book, the receiving book, the side stakes), as a page of
// the main window or as a modal chooser that hands back the address picked. Reads and changes addresses only
// through the address table model; opens the edit dialog for new and edited entries and the QR code dialog.
class AddressBookPage : public QDialog {
    Q_OBJECT

public:
    enum Use {
        PickAddress = 0, // choose an address and return it
        ManageAddresses = 1,
    };
    enum Book {
        SendingBook = 0,
        ReceivingBook = 1,
        SideStakeBook = 2,
    };

    AddressBookPage(int use, int book, QWidget* parent = nullptr);
    ~AddressBookPage() override;

    void bindModel(AddressTableModel* model);
    void bindOptionsModel(OptionsModel* model);
    // The address picked; meaningful after exec() returned Accepted in PickAddress use.
    QString chosenAddress() const { return returnValue; }

    // What every address-book button runs: a chooser of one book over model, modal over parent; true with the
    // address when the user picked one, false when the user cancelled or there is no model.
    static bool pickAddress(QWidget* parent, Book book, AddressTableModel* model, QString* address);

signals:
    void signMessage(QString addr);
    void verifyMessage(QString addr);

public slots:
    void done(int retval) override;
    void exportClicked();

private slots:
    void on_deleteButton_clicked();
    void on_newAddressButton_clicked();
    void on_copyToClipboard_clicked();
    void onCopyPMKeyAction();
    void on_signMessage_clicked();
    void on_verifyMessage_clicked();
    void selectionChanged();
    void on_showQRCode_clicked();
    void contextualMenu(QPoint point);
    void onCopyLabelAction();
    void onEditAction();
    void selectNewAddress(QModelIndex parent, int begin, int end);

private:
    // The display text of the Address column of the selected rows (the last wins); empty without a selection.
    QString selectedAddress() const;

    Ui::AddressBookPage* ui;
    AddressTableModel* model = nullptr;
    OptionsModel* optionsModel = nullptr;
    int use;
    int book;
    QString returnValue;
    QSortFilterProxyModel* proxyModel = nullptr;
    QMenu* contextMenu;
    QAction* deleteAction;
    QString newAddressToSelect;
};

#endif

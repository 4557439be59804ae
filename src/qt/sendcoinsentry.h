#ifndef TOVALINT_QT_SENDCOINSENTRY_H
#define TOVALINT_QT_SENDCOINSENTRY_H

#include "qt/sendcoinstarget.h"

#include <QFrame>
#include <QString>

#include <functional>

class WalletModel;

namespace Ui {
class SendCoinsEntry;
}

// One recipient row of the send page: the address (typed, pasted or picked from the address book), a label for
// the address book, a short note that travels with the payment, and the amount. It checks and reads its own
// fields and knows nothing of the other rows.
class SendCoinsEntry : public QFrame {
    Q_OBJECT

public:
    // Picks an address from the sending book for parent; true with the address when the user chose one.
    using AddressPicker = std::function<bool(QWidget* parent, WalletModel* model, QString* address)>;
    // Replaces how the address-book button picks (a test answers instead of a person); an empty function puts the
    // address book page back.
    static void setAddressPicker(AddressPicker picker);

    explicit SendCoinsEntry(QWidget* parent = nullptr);
    ~SendCoinsEntry() override;

    void bindModel(WalletModel* model);
    bool checkFields();
    SendCoinsTarget recipient() const;
    void setRecipient(const SendCoinsTarget& target);
    bool isEmptyEntry() const;
    void focusAddress();
    QWidget* chainTabOrder(QWidget* prev);

public slots:
    void setRemoveEnabled(bool enabled);
    void clear();

signals:
    void removeEntry(SendCoinsEntry* entry);
    void payAmountChanged();

private slots:
    void on_deleteButton_clicked();
    void on_payTo_textChanged(const QString& address);
    void on_addressBookButton_clicked();
    void on_pasteButton_clicked();
    void updateDisplayUnit();

private:
    Ui::SendCoinsEntry* ui;
    WalletModel* model = nullptr;
};

#endif

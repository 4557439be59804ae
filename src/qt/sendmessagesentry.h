#ifndef TOVALINT_QT_SENDMESSAGESENTRY_H
#define TOVALINT_QT_SENDMESSAGESENTRY_H

#include "qt/sendmessagestarget.h"

#include <QFrame>

class MessageModel;

namespace Ui {
class SendMessagesEntry;
}

// One recipient row of the send-messages dialog: address, label, messaging public key and the message. Typing an
// address fills in the key and the label that the store and the address book know for it.
class SendMessagesEntry : public QFrame {
    Q_OBJECT

public:
    explicit SendMessagesEntry(QWidget* parent = nullptr);
    ~SendMessagesEntry() override;

    void bindModel(MessageModel* model);
    // Checks every field, colouring each bad one; true when none failed.
    bool checkFields();
    SendMessagesTarget recipient() const;
    void setRecipient(const SendMessagesTarget& target);
    bool isEmptyEntry() const;
    void focusAddress();
    QWidget* chainTabOrder(QWidget* prev);
    // A reply to a row of the message model: to the address that sent it.
    void prefillFromMessage(int row);

signals:
    void removeEntry(SendMessagesEntry* entry);

public slots:
    void setRemoveEnabled(bool enabled);
    void clear();

private slots:
    void on_deleteButton_clicked();
    void on_pasteButton_clicked();
    void on_sendTo_textChanged(const QString& address);

private:
    Ui::SendMessagesEntry* ui;
    MessageModel* model = nullptr;
};

#endif

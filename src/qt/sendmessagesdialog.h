#ifndef TOVALINT_QT_SENDMESSAGESDIALOG_H
#define TOVALINT_QT_SENDMESSAGESDIALOG_H

#include "qt/sendmessagestarget.h"

#include <QDialog>
#include <QString>

#include <functional>

class MessageModel;
class SendMessagesEntry;
class WalletModel;

namespace Ui {
class SendMessagesDialog;
}

// Writes one secure message per recipient: every row is checked (each bad field coloured) before anything is
// sent, the user confirms a summary of all messages, and the message model sends them and says how it went.
class SendMessagesDialog : public QDialog {
    Q_OBJECT

public:
    enum Mode {
        Signed = 0,    // from the address in addressFrom
        Anonymous = 1, // without a sender
    };
    enum Kind {
        AsPage = 0,   // a page of its own: closing only clears the form
        AsDialog = 1, // an ordinary dialog
    };

    // Picks one of the wallet's receiving addresses for the sender field; an empty text when the user chose none.
    using AddressPicker = std::function<QString(QWidget* parent, WalletModel* walletModel)>;
    // Replaces the picker the address-book button runs; an empty function puts the default back.
    static void SetAddressPicker(AddressPicker picker);

    SendMessagesDialog(Mode mode, Kind kind, QWidget* parent = nullptr);
    ~SendMessagesDialog() override;

    void bindModel(MessageModel* model);
    // A reply to a row of the message model: from the address that received it, to the one that sent it.
    void prefillFromMessage(int row);
    void fillRecipient(const SendMessagesTarget& target);
    bool checkFromField();
    QWidget* chainTabOrder(QWidget* prev);
    bool isMode(int mode) const { return mode == this->mode; }
    // The warning for a send status of the message model; empty for Sent and for a status the model has already
    // reported itself.
    static QString sendStatusText(int status);

public slots:
    void done(int retval) override;
    void clear();
    void reject() override;
    void accept() override;
    SendMessagesEntry* addEntry();
    void updateRemoveEnabled();

private slots:
    void on_sendButton_clicked();
    void removeEntry(SendMessagesEntry* entry);
    void on_addressBookButton_clicked();
    void on_pasteButton_clicked();

private:
    QList<SendMessagesEntry*> entryWidgets() const;
    // The line of the confirmation for one recipient; every text in it is escaped, so that what the user
    // confirms is exactly what goes.
    static QString confirmationLine(const SendMessagesTarget& target);

    Ui::SendMessagesDialog* ui;
    MessageModel* model = nullptr;
    bool fFillAllowed = true;
    Mode mode;
    Kind kind;
};

#endif

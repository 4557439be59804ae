#ifndef TOVALINT_QT_MESSAGEMODEL_H
#define TOVALINT_QT_MESSAGEMODEL_H

#include "qt/sendmessagestarget.h"
#include "smsg/smsgdb.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class CWallet;
class MessageTableCache;
class WalletModel;

Q_DECLARE_METATYPE(SecMsgStored)

// One decrypted message of the inbox or the outbox.
struct MessageTableRow {
    enum Type {
        TypeSent = 0,     // an outbox record
        TypeReceived = 1, // an inbox record
    };

    QByteArray key; // the record's 18-byte key in the store ("im" or "sm", timestamp, payload sample)
    int type = TypeSent;
    QString label;       // the label of the other party's address (the sender of a received message)
    QString toAddress;   // the record's recipient
    QString fromAddress; // the decrypted sender, "anon" for an anonymous message
    QDateTime sentDateTime;
    QDateTime receivedDateTime;
    QString message; // the decrypted text up to its first zero byte
};

// The secure messages of the main wallet that it can decrypt, inbox and outbox in one table. The cache is filled
// from the store when the model is made and after every unlock; messages that arrive or are sent are added one
// row at a time. The core's three signals reach it as queued calls that carry a copy of the stored record, so the
// cache is only ever touched on the interface thread. Columns 7 to 9 are not announced: a proxy or a view sees
// the seven titled columns, while the window reads column 7 through the model itself.
class MessageModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Type = 0,
        SentDateTime = 1,
        ReceivedDateTime = 2,
        Label = 3,
        ToAddress = 4,
        FromAddress = 5,
        Message = 6,
        TypeNumber = 7,
        Key = 8,
        Html = 9,
    };

    enum Role {
        RoleType = Qt::UserRole,
        RoleKey,
        RoleSentWhen,
        RoleReceivedWhen,
        RoleFromAddress,
        RoleToAddress,
        RoleConversation,
        RoleLabel,
        RoleMessage,
        RoleMessageText,
        RoleHtml,
        RoleFirstInConversation,
    };

    enum SendStatus {
        Sent = 0,
        BadAddress = 1,
        EmptyMessage = 2,
        RepeatedAddress = 3,
        CreateFailed = 4,
        Rejected = 5,
        FailedShown = 7, // the model has shown its own box
    };

    MessageModel(CWallet* wallet, WalletModel* walletModel, QObject* parent = nullptr);
    ~MessageModel() override;

    // The page's proxy over this model; the page makes it, the model deletes it. A guarded pointer, since the
    // page is the proxy's parent and may go first: the model then finds it gone instead of deleting it twice.
    QPointer<QSortFilterProxyModel> proxyModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Erases exactly one message (count 1) from the store and the table.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    WalletModel* walletModel() const { return walletModelPtr; }

    // The address-book label of an address, empty when it has none.
    QString lookupLabel(const QString& address) const;

    // The messaging public key of a pay-to-key address, another party's or the wallet's own, in plain Base58.
    bool lookupPublicKey(const QString& address, QString& publicKey) const;

    // Checks every recipient before the first message goes, so that a refusal never leaves part of the list sent.
    int sendToRecipientsFrom(const QList<SendMessagesTarget>& recipients, const QString& fromAddress);
    int sendToRecipients(const QList<SendMessagesTarget>& recipients);
    // One message as it stands, with secure messaging's own checks only: true when it was queued, otherwise
    // false with secure messaging's reason.
    bool sendMessage(const QString& fromAddress, const QString& toAddress, const QString& message, QString& errorText);

    // The conversations RoleFirstInConversation has already answered "true" for; one list for the process.
    static void clearShownConversations();

    // The HTML of a bubble: the received time, the label (or the sender) and the message. The first two are
    // escaped; the message is the sender's own HTML and must be shown by a document that loads no resource.
    static QString rowHtml(const MessageTableRow& row);

signals:
    void error(QString title, QString message, bool modal);

public slots:
    void newMessage(SecMsgStored smsg);
    void newOutboxMessage(SecMsgStored smsg);
    void walletUnlocked();
    void setEncryptionStatus(int status);

private:
    friend class MessageTableCache;

    void connectCoreSignals();
    void disconnectCoreSignals();
    // The label of an address in the wallet's address book, empty when it has none.
    QString labelFor(const std::string& strAddress) const;
    // Whether a row of the conversation was met before in the current pass of the conversation filter.
    static bool firstInConversation(const QString& conversationKey);

    CWallet* wallet;
    WalletModel* walletModelPtr;
    std::unique_ptr<MessageTableCache> cache;
    QStringList columns;
    std::vector<boost::signals2::connection> coreConnections;
    QMetaObject::Connection encryptionConnection;
};

#endif

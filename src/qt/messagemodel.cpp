#include "qt/messagemodel.h"

#include "qt/guiutil.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgkeys.h"
#include "smsg/smsgsend.h"
#include "smsg/smsgsignals.h"
#include "smsg/smsgstate.h"
#include "wallet/wallet.h"

#include <QMessageBox>
#include <QSet>
#include <QSortFilterProxyModel>

#include <boost/bind/bind.hpp>

#include <cstring>

namespace {

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The record's times are seconds since 1970 read as an unsigned 32-bit count, as the store's older readers did.
QDateTime FromStoredSeconds(int64_t nSeconds) {
    return QDateTime::fromSecsSinceEpoch(qint64(static_cast<uint32_t>(nSeconds)));
}

// Opens a stored record for one of the wallet's addresses: false for a record too short to hold a header or one
// the wallet cannot decrypt.
bool OpenStored(const SecMsgStored& stored, const std::string& strAddress, SecMsgHeader& header,
                SecMsgPlaintext& plain) {
    if (stored.vchMessage.size() < SMSG_HDR_LEN) return false;
    header.ReadHeader(stored.vchMessage.data());
    const unsigned char* pPayload = stored.vchMessage.data() + SMSG_HDR_LEN;
    const uint32_t nPayload = static_cast<uint32_t>(stored.vchMessage.size() - SMSG_HDR_LEN);
    return SecureMsgDecrypt(false, strAddress, &header, nPayload == 0 ? nullptr : pPayload, nPayload, plain) == 0;
}

// The decrypted text up to its first zero byte.
QString PlainText(const SecMsgPlaintext& plain) {
    const char* pch = reinterpret_cast<const char*>(plain.vchMessage.data());
    const size_t nLen = plain.vchMessage.empty() ? 0 : strnlen(pch, plain.vchMessage.size());
    return QString::fromUtf8(pch, int(nLen));
}

QString ConversationKey(const MessageTableRow& row) {
    return row.type == MessageTableRow::TypeReceived ? row.fromAddress + row.toAddress
                                                     : row.toAddress + row.fromAddress;
}

// The conversations met in the current pass of the conversation filter (interface thread only).
QStringList& ShownConversationKeys() {
    static QStringList keys;
    return keys;
}

// The core's handlers: they run on the thread that fired the signal, which may hold cs_smsg, and only queue a
// call that carries a copy of the record.
void OnSecMsgInboxChanged(MessageModel* model, const SecMsgStored& stored) {
    QMetaObject::invokeMethod(model, "newMessage", Qt::QueuedConnection, Q_ARG(SecMsgStored, stored));
}

void OnSecMsgOutboxChanged(MessageModel* model, const SecMsgStored& stored) {
    QMetaObject::invokeMethod(model, "newOutboxMessage", Qt::QueuedConnection, Q_ARG(SecMsgStored, stored));
}

void OnSecMsgWalletUnlocked(MessageModel* model) {
    QMetaObject::invokeMethod(model, "walletUnlocked", Qt::QueuedConnection);
}

} // namespace

// The rows in list order; the model's row numbers.
class MessageTableCache {
public:
    explicit MessageTableCache(MessageModel* parentIn) : parent(parentIn) {}

    QList<MessageTableRow> rows;

    void refresh() {
        rows.clear();
        if (parent->walletModelPtr->encryptionState() == WalletModel::CryptLocked) return;
        LOCK(cs_smsgDB);
        SecMsgDB db;
        if (!db.open("cr+")) return;
        readPrefix(db, SMSG_DB_PREFIX_INBOX, MessageTableRow::TypeReceived);
        readPrefix(db, SMSG_DB_PREFIX_OUTBOX, MessageTableRow::TypeSent);
    }

    void addMessage(const SecMsgStored& stored, int type) {
        const char* pszPrefix = type == MessageTableRow::TypeReceived ? SMSG_DB_PREFIX_INBOX : SMSG_DB_PREFIX_OUTBOX;
        MessageTableRow row;
        SecMsgHeader header;
        if (!makeRow(stored, type, header, row)) return;
        row.key = QByteArray::fromStdString(SecMsgMessageKey(pszPrefix, header));
        const int nPos = lowerBound(row.receivedDateTime);
        parent->beginInsertRows(QModelIndex(), nPos, nPos);
        rows.insert(nPos, row);
        parent->endInsertRows();
    }

private:
    void readPrefix(SecMsgDB& db, const char* pszPrefix, int type) EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB) {
        const std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
        if (!it) return;
        std::string strKey;
        SecMsgStored stored;
        while (db.NextSmesg(it.get(), pszPrefix, strKey, stored)) {
            MessageTableRow row;
            SecMsgHeader header;
            if (!makeRow(stored, type, header, row)) continue;
            row.key = QByteArray::fromStdString(strKey);
            rows.append(row);
        }
    }

    // An inbox record opens with its recipient's key, an outbox copy with the own address it was sealed for.
    bool makeRow(const SecMsgStored& stored, int type, SecMsgHeader& header, MessageTableRow& row) const {
        SecMsgPlaintext plain;
        const bool fReceived = type == MessageTableRow::TypeReceived;
        if (!OpenStored(stored, fReceived ? stored.strToAddress : stored.strOutboxAddress, header, plain)) return false;
        row.type = type;
        row.label = parent->labelFor(fReceived ? plain.strFromAddress : stored.strToAddress);
        row.toAddress = QString::fromStdString(stored.strToAddress);
        row.fromAddress = QString::fromStdString(plain.strFromAddress);
        row.sentDateTime = FromStoredSeconds(plain.timestamp);
        row.receivedDateTime = FromStoredSeconds(stored.nTimeReceived);
        row.message = PlainText(plain);
        return true;
    }

    // The first row whose received time is not earlier than the new one's, probing the list as it stands (after
    // a reload that is the store's key order, which the search does not sort first).
    int lowerBound(const QDateTime& when) const {
        int nFirst = 0;
        int nCount = rows.size();
        while (nCount > 0) {
            const int nHalf = nCount / 2;
            const int nProbe = nFirst + nHalf;
            if (rows[nProbe].receivedDateTime < when) {
                nFirst = nProbe + 1;
                nCount -= nHalf + 1;
            } else {
                nCount = nHalf;
            }
        }
        return nFirst;
    }

    MessageModel* parent;
};

MessageModel::MessageModel(CWallet* walletIn, WalletModel* walletModelIn, QObject* parent)
    : QAbstractTableModel(parent), wallet(walletIn), walletModelPtr(walletModelIn),
      cache(std::make_unique<MessageTableCache>(this)) {
    columns << tr("Type") << tr("Sent Date Time") << tr("Received Date Time") << tr("Label") << tr("To Address")
            << tr("From Address") << tr("Message");
    cache->refresh();
    connectCoreSignals();
}

MessageModel::~MessageModel() {
    disconnectCoreSignals();
    delete proxyModel;
}

void MessageModel::connectCoreSignals() {
    using namespace boost::placeholders;
    qRegisterMetaType<SecMsgStored>("SecMsgStored");
    coreConnections.push_back(SecMsgInboxAdded.connect(boost::bind(OnSecMsgInboxChanged, this, _1)));
    coreConnections.push_back(SecMsgOutboxAdded.connect(boost::bind(OnSecMsgOutboxChanged, this, _1)));
    coreConnections.push_back(SecMsgLockedScanDone.connect(boost::bind(OnSecMsgWalletUnlocked, this)));
    encryptionConnection =
        connect(walletModelPtr, &WalletModel::encryptionStatusChanged, this, &MessageModel::setEncryptionStatus);
}

void MessageModel::disconnectCoreSignals() {
    for (boost::signals2::connection& connection : coreConnections)
        connection.disconnect();
    coreConnections.clear();
    disconnect(encryptionConnection);
}

int MessageModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return cache->rows.size();
}

int MessageModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return columns.size();
}

QModelIndex MessageModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= cache->rows.size() || column < 0) return QModelIndex();
    return createIndex(row, column);
}

QString MessageModel::rowHtml(const MessageTableRow& row) {
    const QString who = row.label.isEmpty() ? row.fromAddress : row.label;
    return GUIUtil::escapeHtml(row.receivedDateTime.toString(Qt::TextDate)) + QStringLiteral("<br>") +
           GUIUtil::escapeHtml(who) + QStringLiteral("<br>") + row.message;
}

bool MessageModel::firstInConversation(const QString& conversationKey) {
    QStringList& keys = ShownConversationKeys();
    if (keys.contains(conversationKey)) return false;
    keys.append(conversationKey);
    return true;
}

void MessageModel::clearShownConversations() { ShownConversationKeys().clear(); }

QVariant MessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0 ||
        index.row() >= cache->rows.size())
        return QVariant();
    const MessageTableRow& row = cache->rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Type:
            return row.type == MessageTableRow::TypeReceived ? QStringLiteral("Received") : QStringLiteral("Sent");
        case SentDateTime:
            return row.sentDateTime;
        case ReceivedDateTime:
            return row.receivedDateTime;
        case Label:
            return row.label.isEmpty() ? tr("(no label)") : row.label;
        case ToAddress:
            return row.toAddress;
        case FromAddress:
            return row.fromAddress;
        case Message:
            return row.message;
        case TypeNumber:
            return row.type;
        case Key:
            return row.key;
        case Html:
            return rowHtml(row);
        default:
            return QVariant();
        }
    case RoleType:
        return row.type;
    case RoleKey:
        return row.key;
    case RoleSentWhen:
        return row.sentDateTime;
    case RoleReceivedWhen:
        return row.receivedDateTime;
    case RoleFromAddress:
        return row.fromAddress;
    case RoleToAddress:
        return row.toAddress;
    case RoleConversation:
        return ConversationKey(row);
    case RoleLabel:
        return row.label;
    case RoleMessage:
    case RoleMessageText:
        return row.message;
    case RoleHtml:
        return rowHtml(row);
    case RoleFirstInConversation:
        // A text for "true", so that a proxy's fixed string "true" lets the row through; a boolean otherwise.
        if (firstInConversation(ConversationKey(row))) return QStringLiteral("true");
        return false;
    default:
        return QVariant();
    }
}

QVariant MessageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

Qt::ItemFlags MessageModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool MessageModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || count != 1 || row < 0 || row >= cache->rows.size()) return false;
    {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        if (!db.open("cr+")) return false;
        // A failed erase is logged by the store; the row goes either way, as the user asked.
        (void)db.DropSmesg(cache->rows[row].key.toStdString());
    }
    beginRemoveRows(QModelIndex(), row, row);
    cache->rows.removeAt(row);
    endRemoveRows();
    return true;
}

bool MessageModel::lookupPublicKey(const QString& address, QString& publicKey) const {
    const CBase58Address parsed(Utf8(address));
    if (!parsed.IsValidForNetwork()) return false;
    CKeyID keyId;
    // A pay-to-script address has no key id; the zero id finds nothing below.
    if (!parsed.GetKeyID(keyId)) keyId = CKeyID();
    CPublicKey pubKey;
    if (SecureMsgGetStoredKey(keyId, pubKey) != 0 && SecureMsgGetLocalKey(keyId, pubKey) != 0) return false;
    publicKey = QString::fromStdString(EncodeBase58(pubKey.Raw()));
    return true;
}

bool MessageModel::sendMessage(const QString& fromAddress, const QString& toAddress, const QString& message,
                               QString& errorText) {
    std::string strError;
    if (SecureMsgSend(Utf8(fromAddress), Utf8(toAddress), Utf8(message), strError) == 0) return true;
    errorText = QString::fromStdString(strError);
    return false;
}

int MessageModel::sendToRecipients(const QList<SendMessagesTarget>& recipients) {
    return sendToRecipientsFrom(recipients, QString::fromLatin1(SMSG_ANON_ADDRESS));
}

int MessageModel::sendToRecipientsFrom(const QList<SendMessagesTarget>& recipients, const QString& fromAddress) {
    QSet<QString> addresses;
    for (const SendMessagesTarget& recipient : recipients)
        addresses.insert(recipient.address);
    if (addresses.size() != recipients.size()) return RepeatedAddress;
    // Every recipient is checked before anything is sent: a bad one later in the list must not leave the
    // messages before it sent, or a corrected retry would send them twice.
    for (const SendMessagesTarget& recipient : recipients) {
        if (!walletModelPtr->isValidAddress(recipient.address)) return BadAddress;
        if (recipient.message.isEmpty()) return EmptyMessage;
    }
    for (const SendMessagesTarget& recipient : recipients) {
        const std::string strAddress = Utf8(recipient.address);
        // Stored only when the key hashes to the address; a wrong key leaves the send to fail on its own.
        (void)SecureMsgAddPeerKey(strAddress, Utf8(recipient.pubkey));
        QString errorText;
        if (!sendMessage(fromAddress, recipient.address, recipient.message, errorText)) {
            QMessageBox::warning(nullptr, tr("Send Secure Message"), tr("Send failed: %1.").arg(errorText),
                                 QMessageBox::Ok, QMessageBox::Ok);
            return FailedShown;
        }
        const CDestination dest = CBase58Address(strAddress).ToDestination();
        if (std::holds_alternative<CNoDestination>(static_cast<const CDestinationVariant&>(dest))) continue;
        const std::string strLabel = Utf8(recipient.label);
        LOCK(wallet->cs_wallet);
        const auto entry = wallet->mapAddressBook.find(dest);
        // An empty label names nothing: it never replaces the label the address already has.
        if (entry == wallet->mapAddressBook.end() || (!strLabel.empty() && entry->second != strLabel))
            wallet->SetAddressLabel(dest, strLabel);
    }
    return Sent;
}

QString MessageModel::labelFor(const std::string& strAddress) const {
    const CDestination dest = CBase58Address(strAddress).ToDestination();
    LOCK(wallet->cs_wallet);
    const auto entry = wallet->mapAddressBook.find(dest);
    if (entry == wallet->mapAddressBook.end()) return QString();
    return QString::fromStdString(entry->second);
}

QString MessageModel::lookupLabel(const QString& address) const { return labelFor(Utf8(address)); }

void MessageModel::newMessage(SecMsgStored smsg) { cache->addMessage(smsg, MessageTableRow::TypeReceived); }

void MessageModel::newOutboxMessage(SecMsgStored smsg) { cache->addMessage(smsg, MessageTableRow::TypeSent); }

void MessageModel::walletUnlocked() {
    beginResetModel();
    cache->refresh();
    endResetModel();
    if (proxyModel == nullptr) return;
    // The filter pass must start with an empty list of shown conversations, and the model must not be asked
    // before it is empty: first a filter that asks nothing, then the empty list, then the conversation filter.
    proxyModel->setFilterRole(0);
    proxyModel->setFilterFixedString(QString());
    clearShownConversations();
    proxyModel->setFilterRole(RoleFirstInConversation);
    proxyModel->setFilterFixedString(QStringLiteral("true"));
}

void MessageModel::setEncryptionStatus(int status) {
    if (status != WalletModel::CryptLocked) return;
    beginResetModel();
    cache->rows.clear();
    endResetModel();
}

/*
 * Presents the wallet's address book, side stakes and stealth addresses as one Qt table served
 * from a sorted cache. Edits do not touch the cache: setData, removeRows and createEntry check the
 * input and change the wallet, and the resulting notice comes back through updateEntry, which
 * alters the cached rows and informs the views. The wallet's maps are read under cs_wallet. Why an
 * edit or a creation was refused is kept in lastEditResult, to be read right after the call, since
 * the next one overwrites it.
 */
#include "qt/addresstablemodel.h"

#include "qt/guiutil.h"
#include "qt/sortedrows.h"
#include "rpc/rpcsidestake.h"
#include "script/base58.h"
#include "script/standard.h"
#include "script/stealth.h"
#include "smsg/smsgkeys.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "wallet/stealthwallet.h"
#include "wallet/wallet.h"

#include <QFont>

#include <algorithm>
#include <stdexcept>
#include <string>

// Internal tags rather than texts for display: data() returns them under RoleKind for the pages to
// filter on, and createEntry takes them to choose the kind of entry to make.
const QString AddressTableModel::KindTextSending = QStringLiteral("S");
const QString AddressTableModel::KindTextReceiving = QStringLiteral("R");
const QString AddressTableModel::KindTextSideStake = QStringLiteral("X");

namespace {

// A text of at least this many bytes can only be a stealth address; shorter ones are Base58 addresses.
constexpr size_t STEALTH_TEXT_MIN_BYTES = 76;

// What refreshTable shows for an own address while the wallet is locked.
const char PM_KEY_LOCKED_TEXT[] = "Wallet is Locked.";
// SecureMsgLocalKeyBase58's result when the key cannot be read.
constexpr int PM_KEY_NOT_READABLE = 4;

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The length is passed along, so a text with a zero character inside is not cut there.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Does not check the text. The editing calls test a newly entered address for validity before they
// use its destination.
CDestination DestinationOf(const QString& address) { return CBase58Address(Utf8(address)).ToDestination(); }

// Bisection compares row with text and text with row, hence two functions. Both must order exactly
// as refreshTable sorts; a locale-aware order in just one place would make lookups miss rows that
// are there.
bool AddressLessThan(const AddressTableRow& row, const QString& address) { return row.address < address; }
bool AddressGreaterThan(const QString& address, const AddressTableRow& row) { return address < row.address; }

} // namespace

// The cache: the rows sorted by address text, so that a change finds its row by bisection.
class AddressTablePriv {
public:
    explicit AddressTablePriv(AddressTableModel* parentIn) : parent(parentIn) {}

    QList<AddressTableRow> rows;

    // Tells no view about the change, so it may run only before one is attached, as in the
    // constructor, or inside a model reset, as in refreshAddresses.
    void refreshTable() {
        rows = parent->readRows();
        // readRows delivers the address book in the order of its map and the stealth addresses
        // after it, which is not the order of the address texts.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const AddressTableRow& a, const AddressTableRow& b) { return a.address < b.address; });
    }

    // Applies one wallet notice to the cache. lowerIndex is where the address stands or, if
    // absent, where it belongs: with rows A and C, a new B gives 1 for both indexes, counts as
    // absent and goes in at 1, which keeps the order. A notice that does not fit the cache is
    // dropped.
    void updateEntry(const QString& address, const QString& label, bool isMine, int status, const QString& percent) {
        const auto [lowerIndex, upperIndex] = RowsWithKey(rows, address, AddressLessThan, AddressGreaterThan);
        const bool inModel = lowerIndex != upperIndex;
        AddressTableRow::Kind newKind = isMine ? AddressTableRow::RowReceiving : AddressTableRow::RowSending;
        // A share outranks ownership, as in readRows: an own address with a share is listed as a
        // side stake.
        if (!percent.isEmpty()) newKind = AddressTableRow::RowSideStake;

        switch (status) {
        case CT_NEW: {
            // Inserting again would give two rows for one address.
            if (inModel) {
                if (fVerboseLog)
                    DebugLogPrintf(
                        "Warning: AddressTablePriv::updateEntry: Got CT_NEW, but entry is already in model\n");
                break;
            }
            AddressTableRow row;
            row.kind = newKind;
            row.label = label;
            row.address = address;
            row.percent = percent;
            // The key is read before the insertion is announced, so the row is complete when the
            // views first ask for it. A failed read costs the key, not the row.
            if (isMine && parent->readPmKey(address, row.pmKey) != 0) {
                DebugLogPrintf("Can't get PM Key for some reason\n");
                row.pmKey.clear();
            }
            // The list may change only between these two calls; otherwise views and proxies lose
            // count of the rows.
            parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex);
            rows.insert(lowerIndex, row);
            parent->endInsertRows();
            break;
        }
        case CT_UPDATED: {
            if (!inModel) {
                DebugLogPrintf("Warning: AddressTablePriv::updateEntry: Got CT_UPDATED, but entry is not in model\n");
                break;
            }
            AddressTableRow& row = rows[lowerIndex];
            row.kind = newKind;
            row.label = label;
            // A notice without a share leaves the cached one as it is. The row needs no move,
            // because its sort key, the address, is what it was found by.
            if (!percent.isEmpty()) row.percent = percent;
            parent->emitRowChanged(lowerIndex);
            break;
        }
        case CT_DELETED: {
            if (!inModel) {
                DebugLogPrintf("Warning: AddressTablePriv::updateEntry: Got CT_DELETED, but entry is not in model\n");
                break;
            }
            RemoveCachedRows(*parent, rows, lowerIndex, upperIndex);
            break;
        }
        default:
            break;
        }
    }

private:
    // Not owned: the model owns this object and deletes it.
    AddressTableModel* parent;
};

AddressTableModel::AddressTableModel(CWallet* walletIn, WalletModelAccess* walletModelIn, QObject* parent)
    : QAbstractTableModel(parent), walletModel(walletModelIn), wallet(walletIn), priv(new AddressTablePriv(this)) {
    columns << tr("Label") << tr("Address") << tr("PM Key") << tr("Percent");
    // Reads through wallet, so that must be set by now; without a wallet the table starts empty.
    // No view can be attached yet, so no signal is needed.
    priv->refreshTable();
}

AddressTableModel::~AddressTableModel() { delete priv; }

// A table has no children: a valid parent has no rows, so that views and Qt's model checks never descend.
int AddressTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : priv->rows.size(); }

int AddressTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns.size(); }

QModelIndex AddressTableModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= priv->rows.size() || column < 0 || column >= columns.size())
        return QModelIndex();
    // The stored pointer goes stale when the list changes. data(), setData() and flags() therefore
    // look the row up by number.
    return createIndex(row, column, const_cast<AddressTableRow*>(&priv->rows[row]));
}

// The pointer holds only until the cache next changes. Callers that change the wallet must copy
// what they need first.
const AddressTableRow* AddressTableModel::rowAt(int row) const {
    if (row < 0 || row >= priv->rows.size()) return nullptr;
    return &priv->rows[row];
}

QVariant AddressTableModel::data(const QModelIndex& index, int role) const {
    const AddressTableRow* rec = index.isValid() ? rowAt(index.row()) : nullptr;
    if (rec == nullptr) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case LabelColumn:
            // Only the display replaces an empty label. EditRole returns it empty, so that an
            // editor or an export does not take "(no label)" for a real name.
            if (rec->label.isEmpty() && role == Qt::DisplayRole) return tr("(no label)");
            return rec->label;
        case AddressColumn:
            return rec->address;
        case PmKeyColumn:
            return rec->pmKey;
        case PercentColumn:
            return rec->percent;
        default:
            return QVariant();
        }
    case Qt::FontRole:
        return index.column() == AddressColumn ? GUIUtil::addressFont() : QFont();
    case RoleKind:
        switch (rec->kind) {
        case AddressTableRow::RowSending:
            return KindTextSending;
        case AddressTableRow::RowReceiving:
            return KindTextReceiving;
        case AddressTableRow::RowSideStake:
            return KindTextSideStake;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

Qt::ItemFlags AddressTableModel::flags(const QModelIndex& index) const {
    const AddressTableRow* rec = index.isValid() ? rowAt(index.row()) : nullptr;
    if (rec == nullptr) return Qt::NoItemFlags;
    Qt::ItemFlags retval = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // The wallet's own addresses keep their address; only their label changes.
    if (rec->kind != AddressTableRow::RowReceiving || index.column() == LabelColumn) retval |= Qt::ItemIsEditable;
    return retval;
}

// Reports the whole row, since label, kind and share may all have changed and a proxy has to sort
// and filter it anew.
void AddressTableModel::emitRowChanged(int row) { emit dataChanged(index(row, 0), index(row, columns.size() - 1)); }

bool AddressTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const AddressTableRow* rec = index.isValid() ? rowAt(index.row()) : nullptr;
    if (rec == nullptr) return false;
    // Reset first, so that an old failure is not taken for this one's. If the call returns false
    // with EditOk still set, the role was not EditRole or there is no wallet.
    lastEditResult = EditOk;
    if (role != Qt::EditRole) return false;
    // The wallet's signal changes the cache while the call runs; work on a copy of the row.
    const AddressTableRow row = *rec;
    switch (index.column()) {
    case LabelColumn:
        return setLabel(row, value.toString());
    case AddressColumn:
        return setAddress(row, value.toString());
    case PercentColumn:
        return setPercent(row, value.toString());
    default:
        return true; // the PM key is the wallet's, not the user's
    }
}

bool AddressTableModel::setLabel(const AddressTableRow& row, const QString& label) {
    if (row.label == label) {
        lastEditResult = EditNoChange;
        return false;
    }
    if (wallet == nullptr) return false;
    const std::string strAddress = Utf8(row.address);
    // Tested before the kind, because a stealth row is also of the sending or receiving kind.
    // Stealth addresses are kept in a set of their own, outside the address book, and have their
    // own update call.
    if (IsStealthAddressText(strAddress)) {
        LOCK(wallet->cs_wallet);
        wallet->UpdateStealthAddress(strAddress, Utf8(label), false);
    } else if (row.kind == AddressTableRow::RowSideStake) {
        // Label and share are stored by one call, so the unchanged share has to be handed over
        // again.
        wallet->SetSideStakeEntry(DestinationOf(row.address), Utf8(label), Utf8(row.percent));
    } else {
        wallet->SetAddressLabel(DestinationOf(row.address), Utf8(label));
    }
    return true;
}

bool AddressTableModel::setAddress(const AddressTableRow& row, const QString& address) {
    if (IsStealthAddressText(Utf8(address))) {
        DebugLogPrintf("TODO\n");
        lastEditResult = EditBadAddress;
        return false;
    }
    const CBase58Address newAddress(Utf8(address));
    // Compared before the validity test, so that leaving the editor without a change counts as no
    // change and not as an error.
    if (newAddress == CBase58Address(Utf8(row.address))) {
        lastEditResult = EditNoChange;
        return false;
    }
    const bool fValid = walletModel != nullptr ? walletModel->isValidAddress(address) : newAddress.IsValidForNetwork();
    if (!fValid) {
        lastEditResult = EditBadAddress;
        return false;
    }
    if (wallet == nullptr) return false;
    const CDestination dest = newAddress.ToDestination();
    const CDestination destOld = DestinationOf(row.address);
    // Held from the duplicate test to the end of the change, so that no other thread can add the
    // address in between. checkStakePercentExcluding locks it again below, which relies on the
    // lock being recursive.
    LOCK(wallet->cs_wallet);
    if (wallet->mapAddressBook.count(dest) != 0) {
        lastEditResult = EditDuplicateAddress;
        return false;
    }
    switch (row.kind) {
    case AddressTableRow::RowSending:
        // A changed address is a removal plus an addition under the same lock; the label is
        // carried over.
        wallet->RemoveAddressLabel(destOld);
        wallet->SetAddressLabel(dest, Utf8(row.label));
        break;
    case AddressTableRow::RowSideStake: {
        // The entry moves to the new address: the old one goes, so the list never pays one share twice, and
        // the share is checked against the others first, so that the total never passes 100 %.
        QString percent = row.percent;
        // The old address is left out because its share moves along. With 30 here and 60
        // elsewhere, 40 are free and the move passes; counting the old entry too would leave only
        // 10 and refuse it. The check comes before the removal, so a refusal leaves the old entry
        // in place.
        if (!checkStakePercentExcluding(address, row.address, percent)) {
            lastEditResult = EditBadPercent;
            return false;
        }
        wallet->RemoveSideStakeEntry(destOld);
        wallet->SetSideStakeEntry(dest, Utf8(row.label), Utf8(percent));
        break;
    }
    case AddressTableRow::RowReceiving:
        break; // an own address stays what it is
    }
    return true;
}

bool AddressTableModel::setPercent(const AddressTableRow& row, const QString& percentIn) {
    // A stealth address takes no share; an attempt to give it one is reported as no change.
    if (percentIn == row.percent || IsStealthAddressText(Utf8(row.address))) {
        lastEditResult = EditNoChange;
        return false;
    }
    QString percent = percentIn;
    // On success percent holds the normalised text, and that is what gets stored, not what was
    // typed.
    if (!checkStakePercent(row.address, percent)) {
        lastEditResult = EditBadPercent;
        return false;
    }
    if (wallet == nullptr) return false;
    wallet->SetSideStakeEntry(DestinationOf(row.address), Utf8(row.label), Utf8(percent));
    return true;
}

// Removes a single row only; a larger count is refused as a whole, and so are own addresses. The
// cache is left alone here: the row goes when the wallet's notice reaches updateEntry, which is
// why there is no beginRemoveRows.
bool AddressTableModel::removeRows(int row, int count, const QModelIndex& parent) {
    const AddressTableRow* rec = parent.isValid() ? nullptr : rowAt(row);
    if (rec == nullptr || count != 1 || rec->kind == AddressTableRow::RowReceiving || wallet == nullptr) return false;
    // The wallet keeps no way to forget a stealth address: refuse instead of reporting a removal that the
    // address book never makes.
    if (IsStealthAddressText(Utf8(rec->address))) return false;
    // Destination and kind are taken out before the wallet changes, because its notice can remove
    // the cached row and leave rec dangling.
    const CDestination dest = DestinationOf(rec->address);
    const bool fSideStake = rec->kind == AddressTableRow::RowSideStake;
    LOCK(wallet->cs_wallet);
    if (fSideStake)
        wallet->RemoveSideStakeEntry(dest);
    else
        wallet->RemoveAddressLabel(dest);
    return true;
}

// Returns the address of the new entry, or an empty string if none was made. For sending and side
// stake entries, an empty string with EditOk still set means that there is no wallet; an unknown
// kind text ends the same way.
QString AddressTableModel::createEntry(const QString& kindText, const QString& label, const QString& address,
                                       AddressKind addressKind, const QString& percentIn) {
    lastEditResult = EditOk;
    const std::string strAddress = Utf8(address);
    const std::string strLabel = Utf8(label);
    // A receiving entry gets a newly made address, so the address and percent arguments are
    // ignored.
    if (kindText == KindTextReceiving) return createReceivingEntry(label, addressKind);
    if (kindText != KindTextSending && kindText != KindTextSideStake) return QString();

    // Length alone chooses the path for a sending entry: from 76 bytes on the text must decode as
    // a stealth address. A side stake never takes that path and has to pass the ordinary address
    // test whatever its length.
    const bool fStealthText = strAddress.size() >= STEALTH_TEXT_MIN_BYTES;
    if (kindText == KindTextSending && fStealthText) {
        CStealthAddress sxAddr;
        if (!sxAddr.SetEncoded(strAddress)) {
            lastEditResult = EditBadAddress;
            return QString();
        }
        if (wallet == nullptr) return QString();
        LOCK(wallet->cs_wallet);
        if (wallet->setStealthAddresses.count(sxAddr) != 0) {
            lastEditResult = EditDuplicateAddress;
            return QString();
        }
        sxAddr.strLabel = strLabel;
        wallet->AddStealthAddress(sxAddr);
        return address;
    }

    const bool fValid =
        walletModel != nullptr ? walletModel->isValidAddress(address) : CBase58Address(strAddress).IsValidForNetwork();
    if (!fValid) {
        lastEditResult = EditBadAddress;
        return QString();
    }
    QString percent = percentIn;
    // Also rewrites percent in normalised form for the call that stores it.
    if (kindText == KindTextSideStake && !checkStakePercent(address, percent)) {
        lastEditResult = EditBadPercent;
        return QString();
    }
    if (wallet == nullptr) return QString();
    const CDestination dest = DestinationOf(address);
    LOCK(wallet->cs_wallet);
    // Sending, receiving and side stake entries share this map, as readRows shows, so an address
    // already in one book cannot be added to another.
    if (wallet->mapAddressBook.count(dest) != 0) {
        lastEditResult = EditDuplicateAddress;
        return QString();
    }
    if (kindText == KindTextSideStake)
        wallet->SetSideStakeEntry(dest, strLabel, Utf8(percent));
    else
        wallet->SetAddressLabel(dest, strLabel);
    return address;
}

QString AddressTableModel::createReceivingEntry(const QString& label, AddressKind addressKind) {
    // Both are needed: the wallet makes the key, and the wallet model runs the work while
    // unlocked.
    if (walletModel == nullptr || wallet == nullptr) {
        lastEditResult = EditUnlockFailed;
        return QString();
    }
    const std::string strLabel = Utf8(label);
    QString result;
    // The lambda reports through result and lastEditResult, which it reaches by reference, so it
    // must have run before this call returns. A true return says only that the wallet was open: an
    // empty result then means that the lambda left EditKeyGenFailed, and a filled one is a success
    // with the EditOk that createEntry set.
    const bool fUnlocked = walletModel->runUnlocked([&] {
        if (addressKind == AddressKindStealth) {
            std::string strError;
            CStealthAddress sxAddr;
            if (!wallet->NewStealthAddress(strError, strLabel, sxAddr) || !wallet->AddStealthAddress(sxAddr)) {
                lastEditResult = EditKeyGenFailed;
                return;
            }
            result = QString::fromStdString(sxAddr.ToBase58());
            return;
        }
        CPublicKey pubKey;
        bool fTaken = false;
        try {
            fTaken = wallet->TakePoolKey(pubKey, true);
        } catch (const std::runtime_error& e) {
            // A damaged pool record: no key this time, and the interface goes on.
            DebugLogPrintf("AddressTableModel::createEntry : %s\n", e.what());
        }
        // Reached both when the pool gave no key and when it threw, so the two end in the same
        // message.
        if (!fTaken) {
            lastEditResult = EditKeyGenFailed;
            return;
        }
        const CDestination dest(pubKey.ComputeKeyID());
        {
            LOCK(wallet->cs_wallet);
            // Done even for an empty label: readRows lists ordinary addresses from the address
            // book, not from the keys, so the new one needs an entry there to be shown.
            wallet->SetAddressLabel(dest, strLabel);
        }
        result = QString::fromStdString(CBase58Address(dest).Encode());
    });
    // Takes precedence over whatever the lambda may have left.
    if (!fUnlocked) lastEditResult = EditUnlockFailed;
    return result;
}

QString AddressTableModel::editResultText(EditResult result, const QString& address) {
    // There is no default case, so that a compiler can warn when a new result is added without a
    // text. An empty string means that there is nothing to tell the user.
    switch (result) {
    case EditBadAddress:
        return tr("The entered address \"%1\" is not a valid Tovalint address.").arg(address);
    case EditDuplicateAddress:
        return tr("The entered address \"%1\" is already in the address book.").arg(address);
    case EditUnlockFailed:
        return tr("Could not unlock wallet.");
    case EditKeyGenFailed:
        return tr("New key generation failed.");
    case EditBadPercent:
        return tr("Percentage exceeds available limit.");
    case EditOk:
    case EditNoChange:
        break;
    }
    return QString();
}

// Asks the wallet under its lock and not the cache. An empty string stands for an unknown address,
// an undecodable one and one without a label alike.
QString AddressTableModel::lookupLabel(const QString& address) const {
    if (wallet == nullptr) return QString();
    const std::string strAddress = Utf8(address);
    LOCK(wallet->cs_wallet);
    if (strAddress.size() >= STEALTH_TEXT_MIN_BYTES) {
        CStealthAddress sxAddr;
        if (!sxAddr.SetEncoded(strAddress)) return QString();
        const auto it = wallet->setStealthAddresses.find(sxAddr);
        return it == wallet->setStealthAddresses.end() ? QString() : QString::fromStdString(it->strLabel);
    }
    const auto it = wallet->mapAddressBook.find(DestinationOf(address));
    return it == wallet->mapAddressBook.end() ? QString() : QString::fromStdString(it->second);
}

QString AddressTableModel::cachedLabel(const QString& address) const {
    // Relies on the sort order and takes no wallet lock. The bisection stops at the first row not
    // below the address, which may be a different address or the end, hence the test that follows.
    const auto it = std::lower_bound(priv->rows.begin(), priv->rows.end(), address, AddressLessThan);
    return it != priv->rows.end() && it->address == address ? it->label : QString();
}

// Gives a row of this table or -1 when the address is absent. A view behind a proxy has to map the
// number first.
int AddressTableModel::findAddressRow(const QString& address) const {
    for (int row = 0; row < priv->rows.size(); row++) {
        if (priv->rows[row].address == address) return row;
    }
    return -1;
}

bool AddressTableModel::checkStakePercent(const QString& address, QString& percent) const {
    return checkStakePercentExcluding(address, QString(), percent);
}

// percent is input and output: on success it is replaced by the normalised text, on failure it
// stays as given. An empty text counts as 0. The reason for a refusal goes to the log only;
// callers report them all as EditBadPercent.
bool AddressTableModel::checkStakePercentExcluding(const QString& address, const QString& excludedAddress,
                                                   QString& percent) const {
    std::string strText = Utf8(percent);
    if (strText.empty()) strText = "0";
    std::string strPercent;
    switch (NormaliseSideStakePercent(strText, strPercent)) {
    case SideStakePercentFault::None:
        break;
    case SideStakePercentFault::Negative:
        DebugLogPrintf("Negative Percentages are not allowed");
        return false;
    case SideStakePercentFault::NotRealNumber:
        DebugLogPrintf("Please only use real numbers with no special characters for Percentage\n");
        return false;
    case SideStakePercentFault::OutOfRange:
        DebugLogPrintf("\nPlease use a percentage between 0 and 100");
        return false;
    }
    const CBase58Address base58(Utf8(address));
    if (!base58.IsValidForNetwork()) {
        DebugLogPrintf("\nInvalid Ardlume Address.");
        return false;
    }
    // Without a wallet there is no total to compare with, and the number and the address are all
    // that is checked.
    if (wallet != nullptr) {
        const CDestination dest = base58.ToDestination();
        const CDestination destExcluded = DestinationOf(excludedAddress);
        LOCK(wallet->cs_wallet);
        // The share now stored for this address is left out, because the new one replaces it. If
        // it has 20 and the others 70, then 30 are free and raising it to 25 passes.
        const double dAvailable = AvailableSideStakePercent(wallet->mapSideStakePercent, {&dest, &destExcluded});
        // Compares the normalised text, the very value that will be stored, so rounding cannot
        // slip in after the check.
        if (SideStakePercentValue(strPercent) > dAvailable) {
            DebugLogPrintf("\nStake Percentage would increase total Stakeout over 100%%\nPlease Reduce Stakeout "
                           "Percentage or Delete another Stakeout to make room.\nCurrent Available Stakeout "
                           "Percentage: %s",
                           QString::number(dAvailable, 'f', PERCENT_DECIMALS).toStdString().c_str());
            return false;
        }
    }
    percent = QString::fromStdString(strPercent);
    return true;
}

// Changes rows and emits model signals, so it has to run in the thread that the model and its
// views live in.
void AddressTableModel::updateEntry(QString address, QString label, bool isMine, int status, QString percent) {
    priv->updateEntry(address, label, isMine, status, percent);
}

// Views drop their selection and their indexes on a reset. This is also what replaces the locked
// text by real keys after unlocking, since updateEntry does not read the key of an existing row
// again.
void AddressTableModel::refreshAddresses() {
    beginResetModel();
    priv->refreshTable();
    endResetModel();
}

QList<AddressTableRow> AddressTableModel::readRows() const {
    QList<AddressTableRow> rows;
    if (wallet == nullptr) return rows;
    // Held over both loops, so that the rows show the wallet at one moment.
    LOCK(wallet->cs_wallet);
    for (const auto& [dest, strLabel] : wallet->mapAddressBook) {
        AddressTableRow row;
        row.address = QString::fromStdString(CBase58Address(dest).Encode());
        row.label = QString::fromStdString(strLabel);
        const bool fOwned = StoreOwnsDestination(*wallet, dest);
        row.kind = fOwned ? AddressTableRow::RowReceiving : AddressTableRow::RowSending;
        if (fOwned) {
            const int nResult = readPmKey(row.address, row.pmKey);
            // Only this result is shown in the column; another failure is logged and leaves the
            // key empty.
            if (nResult == PM_KEY_NOT_READABLE) {
                row.pmKey = QString::fromLatin1(PM_KEY_LOCKED_TEXT);
            } else if (nResult != 0) {
                DebugLogPrintf("Error getting PM Key %i\n", nResult);
                row.pmKey.clear();
            }
        }
        const auto itPercent = wallet->mapSideStakePercent.find(dest);
        if (itPercent != wallet->mapSideStakePercent.end()) {
            // Set after the ownership test, so that the share decides the kind. A key read above
            // stays in the row.
            row.kind = AddressTableRow::RowSideStake;
            row.percent = QString::fromStdString(itPercent->second);
        }
        rows.append(row);
    }
    for (const CStealthAddress& sxAddr : wallet->setStealthAddresses) {
        AddressTableRow row;
        // The scan secret is present only for the wallet's own stealth addresses; one without it
        // belongs to somebody else and can only be sent to.
        row.kind = sxAddr.vchScanSecret.empty() ? AddressTableRow::RowSending : AddressTableRow::RowReceiving;
        row.label = QString::fromStdString(sxAddr.strLabel);
        row.address = QString::fromStdString(sxAddr.ToBase58());
        rows.append(row);
    }
    return rows;
}

// Returns 0 on success and writes pmKeyOut only then. Other codes are passed on as they are,
// because callers tell them apart: readRows looks for 4, and the address book page logs 1 to 4
// differently.
int AddressTableModel::readPmKey(const QString& address, QString& pmKeyOut) const {
    std::string strPubKey;
    const int nResult = SecureMsgLocalKeyBase58(Utf8(address), strPubKey);
    if (nResult == 0) pmKeyOut = QString::fromStdString(strPubKey);
    return nResult;
}

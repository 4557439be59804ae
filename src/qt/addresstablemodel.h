#ifndef TOVALINT_QT_ADDRESSTABLEMODEL_H
#define TOVALINT_QT_ADDRESSTABLEMODEL_H

#include "qt/walletmodelaccess.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

class AddressTablePriv;
class CWallet;

// One cached row of the address table.
class AddressTableRow {
public:
    enum Kind {
        RowSending = 0,   // someone else's address
        RowReceiving = 1, // one of the wallet's own
        RowSideStake = 2, // an entry of the side-stake list
    };

    Kind kind = RowSending;
    QString label;
    QString address; // a Base58 address or a stealth address
    // The public key secure messaging uses for an own address, or "Wallet is Locked." while it cannot be read.
    QString pmKey;
    QString percent; // side-stake rows only
};

// The table of one wallet's addresses: the address book, the stealth addresses and the side-stake list. The rows
// are a cache sorted by address text; what the user changes goes to the wallet, and the table changes only when
// the wallet's signal comes back through the wallet model as updateEntry, so that it shows what the wallet holds.
//
// What reads or writes the wallet is virtual, so that a page's test can run on a fake without a wallet; a model
// made with a null wallet starts empty and fills only through updateEntry.
class AddressTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        LabelColumn = 0,
        AddressColumn = 1,
        PmKeyColumn = 2,
        PercentColumn = 3,
    };

    // The row's kind as one of the kind texts below.
    static constexpr int RoleKind = Qt::UserRole;

    // The values are what the edit dialog reads back.
    enum EditResult {
        EditOk = 0,
        EditNoChange = 1,
        EditBadAddress = 2,
        EditDuplicateAddress = 3,
        EditUnlockFailed = 4,
        EditKeyGenFailed = 5,
        EditBadPercent = 6,
    };

    // The kind texts of RoleKind and createEntry.
    static const QString KindTextSending;
    static const QString KindTextReceiving;
    static const QString KindTextSideStake;

    // The most decimals a percentage keeps.
    static constexpr int PERCENT_DECIMALS = 6;

    // walletModel is the wallet model that owns the table (also its parent); both may be null in tests.
    AddressTableModel(CWallet* wallet, WalletModelAccess* walletModel, QObject* parent = nullptr);
    ~AddressTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The new entry's address text, or an empty text with the reason in editResult. addressKind chooses between
    // a new plain and a new stealth address for a receiving entry.
    virtual QString createEntry(const QString& kindText, const QString& label, const QString& address,
                                AddressKind addressKind = AddressKindPlain, const QString& percent = QString());
    EditResult editResult() const { return lastEditResult; }
    // What the edit dialog shows for a result; %1 is the address entered. Empty for EditOk and EditNoChange.
    static QString editResultText(EditResult result, const QString& address);

    // The label the wallet keeps for an address or stealth address; empty when it keeps none.
    virtual QString lookupLabel(const QString& address) const;
    // The label of the row of exactly this address text, from the cache and without the wallet's lock, for what is
    // read while painting; empty when no row has it.
    QString cachedLabel(const QString& address) const;
    // The first row whose address is exactly the text; -1 when none.
    int findAddressRow(const QString& address) const;
    // Whether a side stake of percent for address fits: a number from 0 to 100 for an address of the network,
    // and no more than what the other entries leave of 100 %. On success percent is replaced by its normalised
    // text ("12,5" becomes "12.5"). Each refusal is logged.
    virtual bool checkStakePercent(const QString& address, QString& percent) const;

    // The PM key of an own address, as secure messaging reports it (SecureMsgLocalKeyBase58's result): 0 read,
    // 4 the wallet is locked, any other value a failure. Public for the page that copies it.
    virtual int readPmKey(const QString& address, QString& pmKeyOut) const;

public slots:
    void updateEntry(QString address, QString label, bool isMine, int status, QString percent = QString());
    // Reads every row again (after an unlock or lock, so that the PM keys follow).
    void refreshAddresses();

protected:
    // The rows the wallet holds, in any order.
    virtual QList<AddressTableRow> readRows() const;
    // A row at a valid index; the table and the fakes of the tests share it.
    const AddressTableRow* rowAt(int row) const;

    EditResult lastEditResult = EditOk;

private:
    friend class AddressTablePriv;
    template <typename Model, typename Row>
    friend void RemoveCachedRows(Model& model, QList<Row>& rows, int first, int last);

    bool checkStakePercentExcluding(const QString& address, const QString& excludedAddress, QString& percent) const;
    bool setLabel(const AddressTableRow& row, const QString& label);
    bool setAddress(const AddressTableRow& row, const QString& address);
    bool setPercent(const AddressTableRow& row, const QString& percent);
    QString createReceivingEntry(const QString& label, AddressKind addressKind);
    void emitRowChanged(int row);

    WalletModelAccess* walletModel;
    CWallet* wallet;
    AddressTablePriv* priv;
    QStringList columns;
};

#endif

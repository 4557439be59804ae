#ifndef TOVALINT_QT_TRANSACTIONTABLEMODEL_H
#define TOVALINT_QT_TRANSACTIONTABLEMODEL_H

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class CWallet;
class CWalletTx;
class TransactionTableCache;
class TxListRecord;
class WalletModelAccess;

// The table of one wallet's transactions: one row per line of the transaction list (TxListRecord), in a cache
// sorted by transaction hash that is filled once, follows the wallet's change signals transaction by transaction,
// and refreshes a row's status only when the row is read after the best height moved, under try-locks: while the
// core holds cs_main or the wallet's lock the row keeps its last status, so that painting never waits.
class TransactionTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        StatusColumn = 0,
        DateColumn = 1,
        TypeColumn = 2,
        AddressColumn = 3,
        NoteColumn = 4,
        AmountColumn = 5,
    };

    // The values are an interface: the list's filter, the details dialog and the overview page read them.
    enum Role {
        RoleKind = Qt::UserRole, // TxListRecord::Kind
        RoleWhen,                // the time as a local date-time
        RoleDetailsHtml,         // the transaction's details page
        RoleAddressText,         // the address text as the record holds it
        RoleLabelText,           // the address-book label of that address
        RoleAmountValue,         // the amount in base units
        RoleTxHash,              // the transaction id in hex
        RoleCountsForBalance,    // bool
        RoleAmountText,          // the amount in the display unit, without brackets
        RoleState,               // TxListStatus::State
    };

    // Confirmations after which a payment counts as settled; the "Confirming" text names them.
    static constexpr int RECOMMENDED_CONFIRMATIONS = 5;

    // walletModel is the wallet model that owns the table (also its parent). wallet may be null (the tests of the
    // pages): the table then holds only what insertRecord puts in.
    TransactionTableModel(CWallet* wallet, WalletModelAccess* walletModel, QObject* parent = nullptr);
    ~TransactionTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // What a record shows: the status text and its decoration (an icon, or a colour for the open and offline
    // states), the kind's text and icon.
    QString statusText(const TxListRecord& rec) const;
    QVariant statusDecoration(const TxListRecord& rec) const;
    QString typeText(const TxListRecord& rec) const;
    QVariant typeIcon(const TxListRecord& rec) const;

    // The long description of one wallet transaction as an HTML page (the RoleDetailsHtml of its rows): status,
    // date, source or counterpart, the credit and debit lines, the fee, the net amount, the attached texts, the id,
    // a note on generated coins and, with -debug, the raw transaction and its inputs. A transaction whose amounts
    // lie outside the money range (which the chain never accepts, but a damaged or hand-edited wallet file can
    // hold) gets the line "Amount out of range" in place of its amounts. It takes cs_main and then the wallet's
    // cs_wallet for the whole page, so every figure on it comes from one state of chain and wallet.
    static QString detailsHtml(CWallet* wallet, CWalletTx& wtx);
    // The page's status line; the caller holds cs_main and the wallet's cs_wallet.
    static QString detailsStatus(const CWalletTx& wtx);

public slots:
    // hash: the transaction id's 64 hex digits; status: a ChangeType.
    void updateTransaction(QString hash, int status);
    // The best height moved: the views read the statuses and address tool tips again.
    void updateConfirmations();
    void updateDisplayUnit();

protected:
    // The lines of one transaction (one hash) put in at once as the wallet's change puts them, in hash order after
    // the records already there for it; for the tests' fakes, whose table has no wallet and so keeps the status it
    // is given.
    void insertRecords(const std::vector<TxListRecord>& records);

private:
    friend class TransactionTableCache;
    template <typename Model, typename Row>
    friend void RemoveCachedRows(Model& model, QList<Row>& rows, int first, int last);

    QString labelledAddress(const TxListRecord& rec, bool tooltip) const;
    QString addressText(const TxListRecord& rec, bool tooltip) const;
    QVariant addressForeground(const TxListRecord& rec) const;
    QString tooltipText(const TxListRecord& rec) const;
    qint64 amountValue(const TxListRecord& rec) const;
    QString amountText(const TxListRecord& rec, bool withBrackets) const;
    QString lookupLabel(const QString& address) const;

    CWallet* wallet;
    WalletModelAccess* walletModel;
    QStringList columns;
    TransactionTableCache* priv;
};

#endif

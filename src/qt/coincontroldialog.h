#ifndef TOVALINT_QT_COINCONTROLDIALOG_H
#define TOVALINT_QT_COINCONTROLDIALOG_H

#include <QDialog>
#include <QList>
#include <QString>

class CCoinControlSelection;
class QAbstractButton;
class QAction;
class QMenu;
class QPoint;
class QTreeWidgetItem;
class WalletModel;

namespace Ui {
class CoinControlDialog;
}

// Lets the user choose by hand which spendable outputs a payment may spend. The choice and the send page's entry
// amounts are static, so that they outlive the dialog, which the send page makes for one run; the summary at the
// top is the same estimate the send page shows (refreshSummaryLabels finds its labels by name in either form).
class CoinControlDialog : public QDialog {
    Q_OBJECT

public:
    // The columns of the coin list; those from ColumnAgeKey on are hidden sort keys or the outpoint.
    enum Column {
        ColumnCheckbox = 0,
        ColumnAmount = 1,
        ColumnConfirmations = 2,
        ColumnAge = 3,
        ColumnPotentialStake = 4,
        ColumnDaysToStake = 5,
        ColumnWeight = 6,
        ColumnLabel = 7,
        ColumnAddress = 8,
        ColumnDate = 9,
        ColumnPriority = 10,
        ColumnAgeKey = 11,
        ColumnPotentialStakeKey = 12,
        ColumnTxHash = 13,
        ColumnVoutIndex = 14,
        ColumnAmountKey = 15,
        ColumnPriorityKey = 16,
    };
    static constexpr int COLUMN_COUNT = 17;

    explicit CoinControlDialog(QWidget* parent = nullptr);
    ~CoinControlDialog() override;

    void bindModel(WalletModel* model);
    void fillOutputTree();
    void applySort(int column, Qt::SortOrder order);

    static QString padLeft(const QString& text, int length, const QString& padding);
    // Writes the estimate of the chosen outputs paying pendingAmounts into the labels of dialog, found by name.
    static void refreshSummaryLabels(WalletModel* model, QDialog* dialog);
    static QString priorityLabelFor(double priority);
    // A summary label's text before its first blank: an amount without its unit name.
    static QString textBeforeBlank(const QString& text);
    // The eight summary values, in the order of the copy slots of this dialog and of the send page.
    enum SummaryValue {
        SummaryQuantity,
        SummaryAmount,
        SummaryFee,
        SummaryAfterFee,
        SummaryBytes,
        SummaryPriority,
        SummaryLowOutput,
        SummaryChange,
    };
    // Gives each summary value label of the form its copy action ("Copy quantity", ...), shown by a right click.
    static void addSummaryCopyActions(QWidget* form);
    // Puts one summary value of the form on the clipboard: the whole text, or for an amount the number alone.
    static void copySummaryValue(QWidget* form, SummaryValue value);

    // The interface's one coin-control choice, which the wallet model keeps (WalletModel::chosenCoins), and the send
    // page's entry amounts in base units.
    static CCoinControlSelection* selection;
    static QList<qint64> pendingAmounts;

private slots:
    void showMenu(const QPoint& point);
    void copyAmount();
    void copyLabel();
    void copyAddress();
    void copyTransactionHash();
    void clipboardQuantity();
    void clipboardAmount();
    void clipboardFee();
    void clipboardAfterFee();
    void clipboardBytes();
    void clipboardPriority();
    void clipboardLowOutput();
    void clipboardChange();
    void radioTreeMode(bool checked);
    void radioListMode(bool checked);
    void viewItemChanged(QTreeWidgetItem* item, int column);
    void headerSectionClicked(int logicalIndex);
    void buttonBoxClicked(QAbstractButton* button);
    void buttonSelectAllClicked();
    void customSelectCoins();

private:
    QString labelOf(const QString& address) const;
    void fitColumnsToContents();
    QString rowTextOrParent(int column) const;

    Ui::CoinControlDialog* ui;
    WalletModel* model = nullptr;
    QMenu* contextMenu;
    QAction* copyTransactionHashAction;
    QTreeWidgetItem* contextMenuItem = nullptr;
    int sortColumn = ColumnConfirmations;
    Qt::SortOrder sortOrder = Qt::DescendingOrder;
};

#endif

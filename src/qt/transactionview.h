#ifndef TOVALINT_QT_TRANSACTIONVIEW_H
#define TOVALINT_QT_TRANSACTIONVIEW_H

#include <QModelIndex>
#include <QWidget>

class QComboBox;
class QDate;
class QDateTime;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class TransactionFilterProxy;
class WalletModel;

// The transactions page: every line of the wallet's transaction list in a sortable table, with a filter bar
// (date choice, kind, address or label text, smallest amount), a custom date range with the total of the shown
// amounts, a context menu to copy a field, edit the address's label or show the details, and an export of the
// shown rows to a CSV file.
class TransactionView : public QWidget {
    Q_OBJECT

public:
    // The date choices, as the date box holds them.
    enum DateChoice { All = 0, Today = 1, ThisWeek = 2, ThisMonth = 3, LastMonth = 4, ThisYear = 5, Range = 6 };

    explicit TransactionView(QWidget* parent = nullptr);

    // The range of a date choice on the day today, each end at 00:00 local time; false for Range and for a
    // number that is no choice.
    static bool dateRangeFor(int choice, const QDate& today, QDateTime* from, QDateTime* to);

    void bindModel(WalletModel* model);
    void updateTotal();
    void showDateRangeInputs(bool fShow);

    // For the tests and the window: the widgets a person works with.
    QTableView* table() const { return transactionView; }
    TransactionFilterProxy* proxy() const { return transactionProxyModel; }

signals:
    void doubleClicked(QModelIndex index);

private slots:
    void contextualMenu(const QPoint& point);
    void dateRangeChanged();
    void showDetails();
    void copyAddress();
    void editLabel();
    void copyLabel();
    void copyAmount();
    void copyTxID();

public slots:
    void chooseDate(int idx);
    void chooseType(int idx);
    void changedPrefix(const QString& prefix);
    void changedAmount(const QString& amount);
    void exportClicked();
    void focusTransaction(const QModelIndex& idx);

private:
    WalletModel* model = nullptr;
    TransactionFilterProxy* transactionProxyModel = nullptr;
    QTableView* transactionView;
    QComboBox* dateWidget;
    QComboBox* typeWidget;
    QLineEdit* addressWidget;
    QLineEdit* amountWidget;
    QFrame* dateRangeWidget;
    QLabel* rangeLabel;
    QDateTimeEdit* dateFrom;
    QLabel* toLabel;
    QDateTimeEdit* dateTo;
    QLabel* totalLabel;
    QMenu* contextMenu;
};

#endif

#ifndef TOVALINT_QT_OVERVIEWPAGE_H
#define TOVALINT_QT_OVERVIEWPAGE_H

#include <QModelIndex>
#include <QWidget>

class PriceTicker;
class QNetworkReply;
class QTimer;
class TransactionFilterProxy;
class TxViewDelegate;
class WalletModel;
namespace Ui {
class OverviewPage;
}

// The first page of the main window: the wallet's six balances with their total, the spendable balance's worth
// in ZVQ and US dollars (when a price service is configured), the five newest transactions, and the out-of-sync
// notices while the node catches up. A click on a recent transaction goes to the main window, which shows it in
// the transaction list.
class OverviewPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int RECENT_ROWS = 5;
    static constexpr int PRICE_INTERVAL_MS = 90000;

    explicit OverviewPage(QWidget* parent = nullptr);
    ~OverviewPage() override;

    void bindModel(WalletModel* model);
    void setOutOfSyncVisible(bool fShow);

    PriceTicker* priceTicker() const { return ticker; }

signals:
    void transactionClicked(QModelIndex index);

public slots:
    void setBalance(qint64 balance, qint64 minted, qint64 stake, qint64 unconfirmedBalance, qint64 confirmingBalance,
                    qint64 immatureBalance);
    void sendRequest();
    void handlePriceReply(QNetworkReply* reply);
    void updateZvqValueLabel(double nPrice, double nPriceUSD);

private slots:
    void updateDisplayUnit();
    void handleTransactionClicked(QModelIndex index);

private:
    void showPriceLine(bool fShow);

    Ui::OverviewPage* ui;
    WalletModel* model = nullptr;
    qint64 currentBalance = 0;
    qint64 currentMinted = 0;
    qint64 currentStake = 0;
    qint64 currentUnconfirmedBalance = -1;
    qint64 currentConfirmingBalance = -1;
    qint64 currentImmatureBalance = -1;
    int fontId = -1;
    TxViewDelegate* txdelegate;
    TransactionFilterProxy* filter = nullptr;
    PriceTicker* ticker;
    QTimer* priceTimer;
};

#endif

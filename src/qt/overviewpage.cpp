#include "qt/overviewpage.h"

#include "qt/ardlumeunits.h"
#include "qt/optionsmodel.h"
#include "qt/priceticker.h"
#include "qt/transactionfilterproxy.h"
#include "qt/transactiontablemodel.h"
#include "qt/txviewdelegate.h"
#include "qt/walletmodel.h"
#include "ui_overviewpage.h"

#include <QFontDatabase>
#include <QTimer>

namespace {

const char FONT_FAMILY[] = "Ubuntu";
const char APPLICATION_FONT[] = ":/fonts/Ubuntu-Medium";
constexpr int CAPTION_POINTS = 14;
constexpr int BALANCE_POINTS = 18;
constexpr int TITLE_POINTS = 36;
constexpr int AMOUNT_BOTTOM_MARGIN = 5;
constexpr int LIST_MIN_HEIGHT = 330;
// Balances show two decimals, cut rather than rounded.
constexpr int BALANCE_DECIMALS = 2;
constexpr double COIN = 100000000.0;

void SetPoints(QWidget* widget, int nPoints) {
    QFont font(QLatin1String(FONT_FAMILY), nPoints);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    widget->setFont(font);
}

// Black text that turns grey when the label is disabled.
void SetBlackText(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    widget->setPalette(palette);
}

} // namespace

OverviewPage::OverviewPage(QWidget* parent)
    : QWidget(parent), ui(new Ui::OverviewPage), txdelegate(new TxViewDelegate(this)), ticker(new PriceTicker(this)),
      priceTimer(new QTimer(this)) {
    ui->setupUi(this);

    QFont title = font();
    title.setPointSize(TITLE_POINTS);
    ui->labMyWallet->setFont(title);
    for (QLabel* w :
         {ui->label, ui->label_3, ui->label_4, ui->label_6, ui->labelImmatureText, ui->labelTotalText,
          ui->labelImmature, ui->labelUnconfirmed, ui->labelZvqValue, ui->labelTotalMinted, ui->labelInfoPlatform})
        SetPoints(w, CAPTION_POINTS);
    for (QLabel* w : {ui->labelBalance, ui->labelStake, ui->labelTotal})
        SetPoints(w, BALANCE_POINTS);
    for (QLabel* w : {ui->label_6, ui->labelTotalText, ui->labelStake, ui->labelTotal, ui->label_3,
                      ui->labelUnconfirmed, ui->labelImmatureText})
        SetBlackText(w);
    for (QLabel* amount : {ui->labelBalance, ui->labelStake, ui->labelTotal, ui->labelTotalMinted, ui->labelZvqValue,
                           ui->labelUnconfirmed, ui->labelImmature})
        amount->setContentsMargins(0, 0, 0, AMOUNT_BOTTOM_MARGIN);

    ui->listTransactions->setItemDelegate(txdelegate);
    ui->listTransactions->setIconSize(QSize(TxViewDelegate::ICON_SIZE, TxViewDelegate::ICON_SIZE));
    ui->listTransactions->setMinimumHeight(LIST_MIN_HEIGHT);
    // The frame around the list would otherwise let the list be squeezed to a sliver in the window's fixed
    // height; with the list's height counted the window shows the page in a scroll area instead.
    ui->frame_3->setMinimumHeight(0);
    ui->listTransactions->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->listTransactions->raise();
    connect(ui->listTransactions, &QListView::clicked, this, &OverviewPage::handleTransactionClicked);

    const QString outOfSync = QLatin1Char('(') + tr("out of sync") + QLatin1Char(')');
    ui->labelWalletStatus->setText(outOfSync);
    ui->labelTransactionsStatus->setText(outOfSync);
    setOutOfSyncVisible(true);

    connect(ticker, &PriceTicker::pricesChanged, this, &OverviewPage::updateZvqValueLabel);
    // Without a price service the price line stays hidden and nothing is ever asked.
    showPriceLine(false);
    connect(priceTimer, &QTimer::timeout, this, &OverviewPage::sendRequest);
    priceTimer->start(PRICE_INTERVAL_MS);
}

OverviewPage::~OverviewPage() { delete ui; }

void OverviewPage::showPriceLine(bool fShow) {
    ui->labelZvqValueText->setVisible(fShow);
    ui->labelZvqValue->setVisible(fShow);
}

void OverviewPage::bindModel(WalletModel* walletModel) {
    model = walletModel;
    if (model != nullptr && model->optionsModel() != nullptr) {
        ticker->setHost(model->optionsModel()->priceTickerHost());
        filter = new TransactionFilterProxy(this);
        filter->setSourceModel(model->transactionTableModel());
        filter->limitRows(RECENT_ROWS);
        filter->setDynamicSortFilter(true);
        filter->setSortRole(Qt::EditRole);
        filter->includeInactive(false);
        filter->sort(TransactionTableModel::StatusColumn, Qt::DescendingOrder);
        ui->listTransactions->setModel(filter);
        ui->listTransactions->setModelColumn(TransactionTableModel::AddressColumn);

        setBalance(model->spendableBalance(), model->mintedTotal(), model->immatureStake(), model->pendingBalance(),
                   model->confirmingBalance(), model->maturingBalance());
        connect(model, &WalletModel::balanceChanged, this, &OverviewPage::setBalance);
        connect(model->optionsModel(), &OptionsModel::displayUnitChanged, this, &OverviewPage::updateDisplayUnit);
    }
    updateDisplayUnit();
}

void OverviewPage::setOutOfSyncVisible(bool fShow) {
    ui->labelWalletStatus->setVisible(fShow);
    ui->labelTransactionsStatus->setVisible(fShow);
}

void OverviewPage::setBalance(qint64 balance, qint64 minted, qint64 stake, qint64 unconfirmedBalance,
                              qint64 confirmingBalance, qint64 immatureBalance) {
    if (model == nullptr || model->optionsModel() == nullptr) return;
    const int unit = model->optionsModel()->displayUnit();
    currentBalance = balance;
    currentMinted = minted;
    currentStake = stake;
    currentUnconfirmedBalance = unconfirmedBalance;
    currentConfirmingBalance = confirmingBalance;
    currentImmatureBalance = immatureBalance;
    auto text = [unit](qint64 amount) {
        return ArdlumeUnits::formatAmountWithUnit(unit, amount, false, BALANCE_DECIMALS);
    };
    ui->labelBalance->setText(text(balance));
    ui->labelTotalMinted->setText(text(minted));
    ui->labelStake->setText(text(stake));
    ui->labelUnconfirmed->setText(text(unconfirmedBalance));
    ui->labelImmature->setText(text(immatureBalance));
    ui->labelTotal->setText(text(balance + stake + unconfirmedBalance + immatureBalance));

    if (unconfirmedBalance < confirmingBalance) {
        ui->label_3->setText(QStringLiteral("Confirming"));
        ui->labelUnconfirmed->setText(text(confirmingBalance));
    } else if (ui->label_3->text() != QLatin1String("Unconfirmed")) {
        ui->label_3->setText(QStringLiteral("Unconfirmed"));
    }

    const bool fShowUnconfirmed = unconfirmedBalance != 0 || confirmingBalance != 0;
    ui->label_3->setVisible(fShowUnconfirmed);
    ui->labelUnconfirmed->setVisible(fShowUnconfirmed);
    const bool fShowImmature = immatureBalance != 0;
    ui->labelImmature->setVisible(fShowImmature);
    ui->labelImmatureText->setVisible(fShowImmature);

    sendRequest();
}

void OverviewPage::sendRequest() {
    showPriceLine(ticker->hasHost());
    ticker->sendRequest();
}

void OverviewPage::handlePriceReply(QNetworkReply* reply) { ticker->handlePriceReply(reply); }

void OverviewPage::updateZvqValueLabel(double nPrice, double nPriceUSD) {
    const double nCoins = static_cast<double>(currentBalance);
    ui->labelZvqValue->setText(QString::number(nCoins * nPrice / COIN, 'f', 6) + QLatin1String(" ZVQ / $") +
                               QString::number(nCoins * nPriceUSD / COIN, 'f', 2) + QLatin1String(" USD"));
}

void OverviewPage::updateDisplayUnit() {
    if (model == nullptr || model->optionsModel() == nullptr) return;
    if (currentBalance != -1)
        setBalance(currentBalance, currentMinted, model->immatureStake(), currentUnconfirmedBalance,
                   currentConfirmingBalance, currentImmatureBalance);
    txdelegate->unit = model->optionsModel()->displayUnit();
    if (txdelegate->fontId < 0) {
        fontId = QFontDatabase::addApplicationFont(QLatin1String(APPLICATION_FONT));
        txdelegate->fontId = fontId;
    }
    ui->listTransactions->viewport()->update();
}

void OverviewPage::handleTransactionClicked(QModelIndex index) {
    if (filter != nullptr) emit transactionClicked(filter->mapToSource(index));
}

#ifndef TOVALINT_QT_OPTIONSMODEL_H
#define TOVALINT_QT_OPTIONSMODEL_H

#include <QAbstractListModel>
#include <QString>

// The names under which the interface's settings are kept: organisation "Tovalint", application "Tovalint-Qt",
// and "Tovalint-Qt-testnet" on the test network, so that a test-network wallet never reads or writes the
// main network's window and fee settings.
namespace GUISettings {
QString OrganisationName();
QString ApplicationName(bool fTestNetwork);
// Names the application's settings store; the entry point calls it right after the QApplication exists.
void NameSettingsStore(bool fTestNetwork);

// The notification levels, as they are stored and as the options dialog offers them.
QString NotifyOnAll();
QString NotifyOnCoinsOnly();
QString NotifyDisabled();
} // namespace GUISettings

// The options of the desktop interface, the only keeper of them between runs: read from the settings store when
// the model is made (before the node starts, so that the options the core also knows reach it as soft options
// the command line overrides), shown as the rows of a one-column list for the options dialog's data mapper, and
// written back to the store at each change. The accessors are virtual so that a page's test can put a fake in.
class OptionsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum OptionRow {
        LaunchOnLogin,   // bool
        HideToTray,      // bool
        PortMappingUPnP, // bool
        HideOnClose,     // bool
        ProxyEnabled,    // bool
        ProxyHost,       // QString
        ProxyPortNumber, // int
        ProxySocksLevel, // int
        TxFee,           // qint64
        ReserveAmount,   // qint64
        AmountUnit,      // int, a display unit
        DetachDbOnExit,  // bool
        UiLanguage,      // QString
        CoinControlOn,   // bool
        NotifyLevel,     // QString
        RowCount,
    };

    explicit OptionsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    virtual int displayUnit() const { return nDisplayUnit; }
    virtual bool minimizesToTray() const { return fMinimizeToTray; }
    virtual bool minimizesOnClose() const { return fMinimizeOnClose; }
    virtual bool coinControlEnabled() const { return fCoinControlFeatures; }
    virtual QString notificationLevel() const { return strNotificationLevel; }
    // The host (with an optional ":port") of the price service the overview page asks for the coin's price,
    // stored under "strPriceTickerHost"; empty, the default, means the page never asks and shows no price.
    virtual QString priceTickerHost() const { return strPriceTickerHost; }
    // The language of this run (a language chosen in the dialog takes effect at the next start).
    QString language() const { return strLanguage; }

    // Hands the stored proxy to the core; false when the proxy is off or its address is not usable.
    static bool ApplyProxySettings();
    // Whether the text is a literal network address (an optional port allowed), as the proxy's host must be; no
    // name is looked up.
    static bool IsLiteralProxyAddress(const QString& text);

signals:
    void displayUnitChanged(int unit);
    void transactionFeeChanged(qlonglong);
    void reserveBalanceChanged(qlonglong);
    void coinControlFeaturesChanged(bool);
    void notificationLevelChanged(QString nLevel);

private:
    void loadSettings();
    bool setRow(int row, const QVariant& value);

    int nDisplayUnit = 0;
    bool fMinimizeToTray = false;
    bool fMinimizeOnClose = false;
    bool fCoinControlFeatures = false;
    QString strNotificationLevel;
    QString strLanguage;
    QString strPriceTickerHost;
};

#endif

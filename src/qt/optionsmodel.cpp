#include "qt/optionsmodel.h"

#include "chain/chainparams.h"
#include "net/discovery.h"
#include "net/localaddr.h"
#include "net/proxy.h"
#include "net/resolve.h"
#include "qt/guiutil.h"
#include "util/options.h"
#include "wallet/coinselection.h"
#include "wallet/dbenv.h"

#include <QCoreApplication>
#include <QSettings>

namespace GUISettings {

QString OrganisationName() { return QStringLiteral("Tovalint"); }

QString ApplicationName(bool fTestNetwork) {
    return fTestNetwork ? QStringLiteral("Tovalint-Qt-testnet") : QStringLiteral("Tovalint-Qt");
}

void NameSettingsStore(bool fTestNetwork) {
    QCoreApplication::setOrganizationName(OrganisationName());
    QCoreApplication::setApplicationName(ApplicationName(fTestNetwork));
}

QString NotifyOnAll() { return QStringLiteral("Notify on All"); }

QString NotifyOnCoinsOnly() { return QStringLiteral("Notify on Send/Receipt of Coins Only"); }

QString NotifyDisabled() { return QStringLiteral("Disable Notifications"); }

} // namespace GUISettings

namespace {

const char* const DEFAULT_PROXY_TEXT = "127.0.0.1:9050";
constexpr int DEFAULT_PROXY_PORT = 9050;
constexpr int DEFAULT_SOCKS_VERSION = 5;

// The IPv4 proxy in force, or 127.0.0.1:9050 when there is none: the proxy rows show and edit this one.
CService ProxyInForce() {
    CProxySetting proxy;
    if (ProxyForNetwork(NET_IPV4, proxy)) return proxy.service;
    return CService(std::string(DEFAULT_PROXY_TEXT));
}

} // namespace

OptionsModel::OptionsModel(QObject* parent) : QAbstractListModel(parent) { loadSettings(); }

void OptionsModel::loadSettings() {
    QSettings settings;
    nDisplayUnit = settings.value(QStringLiteral("nDisplayUnit"), 0).toInt();
    fMinimizeToTray = settings.value(QStringLiteral("fMinimizeToTray"), false).toBool();
    fMinimizeOnClose = settings.value(QStringLiteral("fMinimizeOnClose"), false).toBool();
    fCoinControlFeatures = settings.value(QStringLiteral("fCoinControlFeatures"), false).toBool();
    strNotificationLevel = settings.value(QStringLiteral("fNotificationLevel"), GUISettings::NotifyOnAll()).toString();

    // Set outright, not as soft options: start-up sets them again afterwards when -paytxfee or -reservebalance
    // is given, so a stored fee of none means no user fee even though the core's own default is higher.
    nUserTxFee = settings.value(QStringLiteral("nTransactionFee")).toLongLong();
    nStakeReserve = settings.value(QStringLiteral("nReserveBalance")).toLongLong();

    strLanguage = settings.value(QStringLiteral("language"), QString()).toString();
    strPriceTickerHost = settings.value(QStringLiteral("strPriceTickerHost"), QString()).toString();

    // Soft options: the command line and the configuration file win.
    const bool fUseProxy = settings.value(QStringLiteral("fUseProxy"), false).toBool();
    if (settings.contains(QStringLiteral("fUseUPnP")))
        SoftSetOptionBool("-upnp", settings.value(QStringLiteral("fUseUPnP")).toBool());
    if (settings.contains(QStringLiteral("addrProxy")) && fUseProxy)
        SoftSetOption("-proxy", settings.value(QStringLiteral("addrProxy")).toString().toStdString());
    if (settings.contains(QStringLiteral("nSocksVersion")) && fUseProxy)
        SoftSetOption("-socks", settings.value(QStringLiteral("nSocksVersion")).toString().toStdString());
    if (settings.contains(QStringLiteral("detachDB")))
        SoftSetOptionBool("-detachdb", settings.value(QStringLiteral("detachDB")).toBool());
    if (!strLanguage.isEmpty()) SoftSetOption("-lang", strLanguage.toStdString());
}

bool OptionsModel::IsLiteralProxyAddress(const QString& text) {
    CService addrProxy;
    return ParseLiteralService(text.toStdString(), addrProxy, 0);
}

bool OptionsModel::ApplyProxySettings() {
    QSettings settings;
    const CService addrProxy(
        settings.value(QStringLiteral("addrProxy"), QString::fromLatin1(DEFAULT_PROXY_TEXT)).toString().toStdString());
    const int nSocksVersion = settings.value(QStringLiteral("nSocksVersion"), DEFAULT_SOCKS_VERSION).toInt();
    if (!settings.value(QStringLiteral("fUseProxy"), false).toBool())
        return false; // a proxy already in force stays until the next start
    if (nSocksVersion != 0 && !addrProxy.IsUsable()) return false;
    if (!IsNetworkLimited(NET_IPV4)) ConfigureProxy(NET_IPV4, addrProxy, nSocksVersion);
    if (nSocksVersion > 4) {
        if (!IsNetworkLimited(NET_IPV6)) ConfigureProxy(NET_IPV6, addrProxy, nSocksVersion);
        ConfigureNameProxy(addrProxy, nSocksVersion);
    }
    return true;
}

int OptionsModel::rowCount(const QModelIndex&) const { return RowCount; }

QVariant OptionsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::EditRole) return QVariant();
    QSettings settings;
    switch (index.row()) {
    case LaunchOnLogin:
        return GUIUtil::startsOnLogin();
    case HideToTray:
        return fMinimizeToTray;
    case PortMappingUPnP:
        return settings.value(QStringLiteral("fUseUPnP"), GetOptionBool("-upnp", true));
    case HideOnClose:
        return fMinimizeOnClose;
    case ProxyEnabled:
        return settings.value(QStringLiteral("fUseProxy"), false);
    case ProxyHost: {
        CProxySetting proxy;
        if (ProxyForNetwork(NET_IPV4, proxy)) return QString::fromStdString(proxy.service.FormatIp());
        return QStringLiteral("127.0.0.1");
    }
    case ProxyPortNumber: {
        CProxySetting proxy;
        if (ProxyForNetwork(NET_IPV4, proxy)) return int(proxy.service.Port());
        return DEFAULT_PROXY_PORT;
    }
    case ProxySocksLevel:
        return settings.value(QStringLiteral("nSocksVersion"), DEFAULT_SOCKS_VERSION);
    case TxFee:
        return qlonglong(nUserTxFee);
    case ReserveAmount:
        return qlonglong(nStakeReserve.load());
    case AmountUnit:
        return nDisplayUnit;
    case DetachDbOnExit:
        return bool(dbEnvironment.fDetachAll.load());
    case UiLanguage:
        return settings.value(QStringLiteral("language"), QString());
    case CoinControlOn:
        return fCoinControlFeatures;
    case NotifyLevel:
        return settings.value(QStringLiteral("fNotificationLevel"), GUISettings::NotifyOnAll());
    default:
        return QVariant();
    }
}

bool OptionsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    bool fSuccess = true;
    if (role == Qt::EditRole) fSuccess = setRow(index.row(), value);
    emit dataChanged(index, index);
    return fSuccess;
}

bool OptionsModel::setRow(int row, const QVariant& value) {
    QSettings settings;
    switch (row) {
    case LaunchOnLogin:
        return GUIUtil::setStartOnLogin(value.toBool());
    case HideToTray:
        fMinimizeToTray = value.toBool();
        settings.setValue(QStringLiteral("fMinimizeToTray"), fMinimizeToTray);
        return true;
    case PortMappingUPnP:
        fUseUPnP = value.toBool();
        settings.setValue(QStringLiteral("fUseUPnP"), value.toBool());
        StartPortMapping();
        return true;
    case HideOnClose:
        fMinimizeOnClose = value.toBool();
        settings.setValue(QStringLiteral("fMinimizeOnClose"), fMinimizeOnClose);
        return true;
    case ProxyEnabled:
        settings.setValue(QStringLiteral("fUseProxy"), value.toBool());
        settings.sync();
        ApplyProxySettings();
        return true;
    case ProxyHost:
    case ProxyPortNumber: {
        CService addrProxy = ProxyInForce();
        if (row == ProxyHost)
            addrProxy = CService(CNetAddr(value.toString().toStdString()), addrProxy.Port());
        else
            addrProxy.AssignPort(static_cast<unsigned short>(value.toInt()));
        // The key is written before the proxy is applied, so a port edited while the proxy is off is kept.
        settings.setValue(QStringLiteral("addrProxy"), QString::fromStdString(addrProxy.FormatIpPort()));
        settings.sync();
        return ApplyProxySettings();
    }
    case ProxySocksLevel:
        settings.setValue(QStringLiteral("nSocksVersion"), value.toInt());
        settings.sync();
        return ApplyProxySettings();
    case TxFee:
        nUserTxFee = value.toLongLong();
        settings.setValue(QStringLiteral("nTransactionFee"), qlonglong(nUserTxFee));
        emit transactionFeeChanged(nUserTxFee);
        return true;
    case ReserveAmount:
        nStakeReserve = value.toLongLong();
        settings.setValue(QStringLiteral("nReserveBalance"), qlonglong(nStakeReserve.load()));
        emit reserveBalanceChanged(nStakeReserve.load());
        return true;
    case AmountUnit:
        nDisplayUnit = value.toInt();
        settings.setValue(QStringLiteral("nDisplayUnit"), nDisplayUnit);
        emit displayUnitChanged(nDisplayUnit);
        return true;
    case DetachDbOnExit:
        dbEnvironment.fDetachAll = value.toBool();
        settings.setValue(QStringLiteral("detachDB"), value.toBool());
        return true;
    case UiLanguage:
        // The member keeps this run's language; the new one takes effect at the next start.
        settings.setValue(QStringLiteral("language"), value.toString());
        return true;
    case CoinControlOn:
        fCoinControlFeatures = value.toBool();
        settings.setValue(QStringLiteral("fCoinControlFeatures"), fCoinControlFeatures);
        emit coinControlFeaturesChanged(fCoinControlFeatures);
        return true;
    case NotifyLevel:
        strNotificationLevel = value.toString();
        settings.setValue(QStringLiteral("fNotificationLevel"), strNotificationLevel);
        emit notificationLevelChanged(strNotificationLevel);
        return true;
    default:
        return true;
    }
}

// The options model: the stored keys and their defaults, the options handed to the core at start (the command
// line wins), the proxy rows and what each reaches in the core, and the rules of setData.
#include "harness/guitest.h"

#include "chain/chainparams.h"
#include "net/discovery.h"
#include "net/proxy.h"
#include "qt/optionsmodel.h"
#include "util/options.h"
#include "wallet/coinselection.h"
#include "wallet/dbenv.h"

#include <QSettings>
#include <QSignalSpy>

namespace {

// The proxies are held by the core, outside any model, so one applied in a test would still be in
// force in the next. After SOCKS_NONE, ProxyForNetwork() reports no proxy for IPv4, which
// proxyRows() relies on at its start.
void ClearProxies() {
    ConfigureProxy(NET_IPV4, CService(), SOCKS_NONE);
    ConfigureProxy(NET_IPV6, CService(), SOCKS_NONE);
    ConfigureNameProxy(CService(), SOCKS_NONE);
}

// The edit role is the default because the rows answer to it; the same row read with
// Qt::DisplayRole gives an invalid variant, as defaultsOfAnEmptyStore() checks.
QVariant Row(const OptionsModel& model, int row, int role = Qt::EditRole) { return model.data(model.index(row), role); }

// count() leaves the map as it is, while mapOptions[name] would insert an empty entry for a
// missing name and so make the option look set.
bool HasOption(const char* name) { return mapOptions.count(name) != 0; }

} // namespace

// Qt Test runs the private slots as tests, except init(), which it calls before every test and
// every data row, and the slots ending in _data, which supply the rows for the test of the same
// name.
class OptionsModelTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void settingsStoreNames();
    void defaultsOfAnEmptyStore();
    void storedValuesAreLoaded();
    void softSets_data();
    void softSets();
    void commandLineWins();
    void proxyRows();
    void proxySocksVersions_data();
    void proxySocksVersions();
    void changesAreWrittenAndAnnounced();
    void setDataRules();
};

// The store, the option maps, the proxies and these globals outlive a model, so they are put back
// before each test. A test that starts to rely on another global needs it set here as well.
void OptionsModelTests::init() {
    QSettings().clear();
    mapOptions.clear();
    mapMultiOptions.clear();
    ClearProxies();
    // The fee starts at a value other than zero so that defaultsOfAnEmptyStore() can see the
    // constructor replace it with 0. Starting from 0, that check would pass even if the
    // constructor left the fee alone.
    nUserTxFee = 10000;
    nStakeReserve = 0;
    dbEnvironment.fDetachAll = false;
}

void OptionsModelTests::settingsStoreNames() {
    // A default-constructed QSettings finds its store through these two names. They are saved here
    // and put back at the end, or the later tests would clear and fill the store named in between.
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    GUISettings::NameSettingsStore(false);
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Tovalint"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tovalint-Qt"));
    GUISettings::NameSettingsStore(true);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tovalint-Qt-testnet"));
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
}

void OptionsModelTests::defaultsOfAnEmptyStore() {
    // Building the model is enough to load the store and set the core's values, so the check of
    // nUserTxFee needs no further call.
    OptionsModel model;
    // Valid rows are therefore 0 to 14, and 15 is the first one past the end, which is read
    // further down.
    QCOMPARE(model.rowCount(), 15);
    QCOMPARE(model.displayUnit(), 0);
    QVERIFY(!model.minimizesToTray());
    QVERIFY(!model.minimizesOnClose());
    QVERIFY(!model.coinControlEnabled());
    QCOMPARE(model.notificationLevel(), QStringLiteral("Notify on All"));
    QCOMPARE(model.language(), QString());
    QCOMPARE(model.priceTickerHost(), QString());
    // No stored fee means no user fee, though the core's own default was set before.
    QCOMPARE(nUserTxFee, int64_t(0));

    struct Expected {
        int row;
        QVariant value;
    };
    const Expected table[] = {
        {OptionsModel::HideToTray, false},
        {OptionsModel::PortMappingUPnP, true},
        {OptionsModel::HideOnClose, false},
        {OptionsModel::ProxyEnabled, false},
        {OptionsModel::ProxyHost, QStringLiteral("127.0.0.1")},
        {OptionsModel::ProxyPortNumber, 9050},
        {OptionsModel::ProxySocksLevel, 5},
        {OptionsModel::TxFee, qlonglong(0)},
        {OptionsModel::ReserveAmount, qlonglong(0)},
        {OptionsModel::AmountUnit, 0},
        {OptionsModel::DetachDbOnExit, false},
        {OptionsModel::UiLanguage, QString()},
        {OptionsModel::CoinControlOn, false},
        {OptionsModel::NotifyLevel, QStringLiteral("Notify on All")},
    };
    for (const Expected& expected : table) {
        const QVariant value = Row(model, expected.row);
        // Validity is checked before the text because an invalid variant also converts to an empty
        // string, and the language row would then match its expected value by accident. The
        // message names the row, which the loop would otherwise hide.
        QVERIFY2(value.isValid(), qPrintable(QStringLiteral("row %1").arg(expected.row)));
        // Comparing as text lets the table ignore the exact type inside the variant: an int 0 and
        // a qlonglong 0 both become "0", and a bool becomes "true" or "false".
        QCOMPARE(value.toString(), expected.value.toString());
    }
    // With the fourteen rows of the table this makes up the fifteen counted above. Only its
    // validity is checked, so the test expects no particular value of it.
    QVERIFY(Row(model, OptionsModel::LaunchOnLogin).isValid());
    QVERIFY(!Row(model, 15).isValid());
    QVERIFY(!Row(model, OptionsModel::HideToTray, Qt::DisplayRole).isValid());
    // Nothing at all is handed to the core from an empty store.
    QVERIFY(mapOptions.empty());
}

void OptionsModelTests::storedValuesAreLoaded() {
    QSettings settings;
    settings.setValue("nDisplayUnit", 2);
    settings.setValue("fMinimizeToTray", true);
    settings.setValue("fMinimizeOnClose", true);
    settings.setValue("fCoinControlFeatures", true);
    settings.setValue("fNotificationLevel", GUISettings::NotifyDisabled());
    // Both amounts are too large for 32 bits, so a narrowing on the way from the store to the core
    // would show: 5000000000 cut to 32 bits would come back as 705032704.
    settings.setValue("nTransactionFee", qlonglong(123456789012LL));
    settings.setValue("nReserveBalance", qlonglong(5000000000LL));
    settings.setValue("language", "nl");
    settings.setValue("strPriceTickerHost", "prices.example.org:8443");
    settings.sync();

    OptionsModel model;
    QCOMPARE(model.displayUnit(), 2);
    QVERIFY(model.minimizesToTray());
    QVERIFY(model.minimizesOnClose());
    QVERIFY(model.coinControlEnabled());
    // The wording is spelled out here, while the store was filled through
    // GUISettings::NotifyDisabled(). The text itself is the stored value, so rewording it would
    // also change what an existing store is compared with.
    QCOMPARE(model.notificationLevel(), QStringLiteral("Disable Notifications"));
    QCOMPARE(model.language(), QStringLiteral("nl"));
    QCOMPARE(model.priceTickerHost(), QStringLiteral("prices.example.org:8443"));
    QCOMPARE(nUserTxFee, int64_t(123456789012LL));
    // nStakeReserve is read with load() because QCOMPARE needs the same type on both sides, here a
    // plain int64_t.
    QCOMPARE(nStakeReserve.load(), int64_t(5000000000LL));
    QCOMPARE(Row(model, OptionsModel::TxFee).toLongLong(), qlonglong(123456789012LL));
    QCOMPARE(Row(model, OptionsModel::UiLanguage).toString(), QStringLiteral("nl"));
}

// Which stored keys become which soft options when nothing was given on the command line.
void OptionsModelTests::softSets_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("expected"); // "name=value" for every option that must be set afterwards

    QTest::newRow("upnp off") << QVariantMap{{"fUseUPnP", false}} << QStringList{"-upnp=0"};
    QTest::newRow("upnp on") << QVariantMap{{"fUseUPnP", true}} << QStringList{"-upnp=1"};
    // An address and a version in the store count for nothing while fUseProxy is false: neither
    // -proxy nor -socks is set.
    QTest::newRow("proxy stored but off")
        << QVariantMap{{"fUseProxy", false}, {"addrProxy", "10.1.2.3:1080"}, {"nSocksVersion", 4}} << QStringList{};
    QTest::newRow("proxy on") << QVariantMap{{"fUseProxy", true}, {"addrProxy", "10.1.2.3:1080"}, {"nSocksVersion", 4}}
                              << QStringList{"-proxy=10.1.2.3:1080", "-socks=4"};
    // A missing version yields no -socks option at all, even though the model's row shows 5 for an
    // empty store. The default is for display and is not handed on.
    QTest::newRow("proxy on without a version")
        << QVariantMap{{"fUseProxy", true}, {"addrProxy", "10.1.2.3:1080"}} << QStringList{"-proxy=10.1.2.3:1080"};
    QTest::newRow("detach") << QVariantMap{{"detachDB", true}} << QStringList{"-detachdb=1"};
    QTest::newRow("language") << QVariantMap{{"language", "de"}} << QStringList{"-lang=de"};
    QTest::newRow("empty language") << QVariantMap{{"language", ""}} << QStringList{};
}

void OptionsModelTests::softSets() {
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, expected);
    QSettings settings;
    // Everything is stored before the model is built, since the constructor is what turns stored
    // keys into options.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();

    OptionsModel model;
    // The whole map is turned into a list, so an option that was not expected fails the test just
    // like a missing one. The order counts too: a data row with two options names them in the
    // map's order, -proxy before -socks.
    QStringList got;
    for (const auto& [name, value] : mapOptions)
        got << QString::fromStdString(name + "=" + value);
    QCOMPARE(got, expected);
}

void OptionsModelTests::commandLineWins() {
    // These entries stand for the command line and must be in place before the constructor runs.
    // Each has a stored rival with another value below, while nSocksVersion has none here and so
    // shows that every option is decided separately.
    mapOptions["-upnp"] = "1";
    mapOptions["-proxy"] = "10.9.9.9:9999";
    mapOptions["-lang"] = "fr";
    QSettings settings;
    settings.setValue("fUseUPnP", false);
    settings.setValue("fUseProxy", true);
    settings.setValue("addrProxy", "10.1.2.3:1080");
    settings.setValue("nSocksVersion", 4);
    settings.setValue("language", "de");
    settings.sync();

    OptionsModel model;
    QCOMPARE(QString::fromStdString(mapOptions["-upnp"]), QStringLiteral("1"));
    QCOMPARE(QString::fromStdString(mapOptions["-proxy"]), QStringLiteral("10.9.9.9:9999"));
    QCOMPARE(QString::fromStdString(mapOptions["-lang"]), QStringLiteral("fr"));
    // What the command line left open is still set from the store.
    QCOMPARE(QString::fromStdString(mapOptions["-socks"]), QStringLiteral("4"));
    // The row shows the stored choice, not the option in force.
    QCOMPARE(Row(model, OptionsModel::PortMappingUPnP).toBool(), false);
}

void OptionsModelTests::proxyRows() {
    OptionsModel model;
    // ProxyForNetwork() reports through its result whether a proxy is set and fills this variable
    // with it, so the variable is read only after a call that returned true.
    CProxySetting proxy;

    // Edited while the proxy is off: the address is kept for later, but nothing reaches the core.
    QVERIFY(!model.setData(model.index(OptionsModel::ProxyPortNumber), 1080));
    QCOMPARE(QSettings().value("addrProxy").toString(), QStringLiteral("127.0.0.1:1080"));
    QVERIFY(!ProxyForNetwork(NET_IPV4, proxy));

    // Turning it on applies the stored proxy; the change itself always reports success.
    QVERIFY(model.setData(model.index(OptionsModel::ProxyEnabled), true));
    QVERIFY(ProxyForNetwork(NET_IPV4, proxy));
    QCOMPARE(QString::fromStdString(proxy.service.FormatIpPort()), QStringLiteral("127.0.0.1:1080"));
    QCOMPARE(Row(model, OptionsModel::ProxyPortNumber).toInt(), 1080);

    // A new host keeps the port of the proxy in force.
    QVERIFY(model.setData(model.index(OptionsModel::ProxyHost), QStringLiteral("10.20.30.40")));
    // Host and port share one stored string, so changing one must carry the other over. The port
    // here is the 1080 edited earlier, not the default 9050.
    QCOMPARE(QSettings().value("addrProxy").toString(), QStringLiteral("10.20.30.40:1080"));
    QVERIFY(ProxyForNetwork(NET_IPV4, proxy));
    QCOMPARE(QString::fromStdString(proxy.service.FormatIpPort()), QStringLiteral("10.20.30.40:1080"));
    QCOMPARE(Row(model, OptionsModel::ProxyHost).toString(), QStringLiteral("10.20.30.40"));

    // A host name is not looked up, and an address that is not usable is refused; the proxy in force stays.
    QVERIFY(!model.setData(model.index(OptionsModel::ProxyHost), QStringLiteral("localhost")));
    QVERIFY(!model.setData(model.index(OptionsModel::ProxyHost), QStringLiteral("0.0.0.0")));
    // One check after both refusals is enough, because either of them replacing or dropping the
    // proxy would show here.
    QVERIFY(ProxyForNetwork(NET_IPV4, proxy));
    QCOMPARE(QString::fromStdString(proxy.service.FormatIpPort()), QStringLiteral("10.20.30.40:1080"));

    // Off again: the proxy in force stays until the next start.
    QVERIFY(model.setData(model.index(OptionsModel::ProxyEnabled), false));
    // ApplyProxySettings() returns false because the stored switch is now off, and it does not
    // clear the core's proxy. A false result therefore does not mean that connections go out
    // directly.
    QVERIFY(!OptionsModel::ApplyProxySettings());
    QVERIFY(ProxyForNetwork(NET_IPV4, proxy));
}

// SOCKS 4 carries only IPv4 addresses, while SOCKS 5 also takes IPv6 addresses and host names. One
// column covers both, as the two extras come and go together.
void OptionsModelTests::proxySocksVersions_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("ipv6AndNames");
    QTest::newRow("SOCKS 4") << 4 << false;
    QTest::newRow("SOCKS 5") << 5 << true;
}

void OptionsModelTests::proxySocksVersions() {
    QFETCH(int, version);
    QFETCH(bool, ipv6AndNames);
    QSettings settings;
    // The proxy is stored as on but without a version, so the version found later comes from the
    // setData() call.
    settings.setValue("fUseProxy", true);
    settings.setValue("addrProxy", "10.1.2.3:1080");
    settings.sync();
    OptionsModel model;

    // Success here means that the proxy was applied as well as stored, which needs the switch and
    // the address from above.
    QVERIFY(model.setData(model.index(OptionsModel::ProxySocksLevel), version));
    QCOMPARE(QSettings().value("nSocksVersion").toInt(), version);
    CProxySetting proxy;
    QVERIFY(ProxyForNetwork(NET_IPV4, proxy));
    // The version is compared before the same variable is passed on for IPv6, where the call may
    // fill it again.
    QCOMPARE(proxy.nVersion, version);
    QCOMPARE(ProxyForNetwork(NET_IPV6, proxy), ipv6AndNames);
    QCOMPARE(HasNameProxy(), ipv6AndNames);
    QCOMPARE(Row(model, OptionsModel::ProxySocksLevel).toInt(), version);
}

void OptionsModelTests::changesAreWrittenAndAnnounced() {
    OptionsModel model;
    // A spy records only what is emitted after it was made, so all of them are set up before the
    // first change.
    QSignalSpy unitSpy(&model, &OptionsModel::displayUnitChanged);
    QSignalSpy feeSpy(&model, &OptionsModel::transactionFeeChanged);
    QSignalSpy reserveSpy(&model, &OptionsModel::reserveBalanceChanged);
    QSignalSpy coinControlSpy(&model, &OptionsModel::coinControlFeaturesChanged);
    QSignalSpy levelSpy(&model, &OptionsModel::notificationLevelChanged);

    QVERIFY(model.setData(model.index(OptionsModel::AmountUnit), 1));
    QVERIFY(model.setData(model.index(OptionsModel::TxFee), qlonglong(25000)));
    QVERIFY(model.setData(model.index(OptionsModel::ReserveAmount), qlonglong(7000000000LL)));
    QVERIFY(model.setData(model.index(OptionsModel::CoinControlOn), true));
    QVERIFY(model.setData(model.index(OptionsModel::NotifyLevel), GUISettings::NotifyOnCoinsOnly()));
    QVERIFY(model.setData(model.index(OptionsModel::HideToTray), true));
    QVERIFY(model.setData(model.index(OptionsModel::HideOnClose), true));
    QVERIFY(model.setData(model.index(OptionsModel::DetachDbOnExit), true));
    QVERIFY(model.setData(model.index(OptionsModel::PortMappingUPnP), false));
    QVERIFY(model.setData(model.index(OptionsModel::UiLanguage), QStringLiteral("sv")));

    QCOMPARE(unitSpy.size(), 1);
    // In a spy the first index picks the emission and the second its argument, so [0][0] is the
    // value sent with the first signal.
    QCOMPARE(unitSpy[0][0].toInt(), 1);
    QCOMPARE(feeSpy.size(), 1);
    QCOMPARE(feeSpy[0][0].toLongLong(), qlonglong(25000));
    QCOMPARE(reserveSpy[0][0].toLongLong(), qlonglong(7000000000LL));
    QCOMPARE(coinControlSpy[0][0].toBool(), true);
    QCOMPARE(levelSpy[0][0].toString(), QStringLiteral("Notify on Send/Receipt of Coins Only"));
    QCOMPARE(nUserTxFee, int64_t(25000));
    QCOMPARE(nStakeReserve.load(), int64_t(7000000000LL));
    QVERIFY(dbEnvironment.fDetachAll.load());
    // The UPnP row changes the running flag at once, unlike the language row, which only writes
    // the store.
    QVERIFY(!fUseUPnP.load());
    QVERIFY(model.minimizesToTray() && model.minimizesOnClose() && model.coinControlEnabled());
    // A new language is stored for the next start; this run keeps its own, and so does the core's option.
    QCOMPARE(model.language(), QString());
    QVERIFY(!HasOption("-lang"));

    // This new QSettings sees the model's writes without a sync(), because objects for the same
    // store within one process share their data.
    QSettings settings;
    QCOMPARE(settings.value("nDisplayUnit").toInt(), 1);
    QCOMPARE(settings.value("nTransactionFee").toLongLong(), qlonglong(25000));
    QCOMPARE(settings.value("nReserveBalance").toLongLong(), qlonglong(7000000000LL));
    QCOMPARE(settings.value("fCoinControlFeatures").toBool(), true);
    QCOMPARE(settings.value("fNotificationLevel").toString(), GUISettings::NotifyOnCoinsOnly());
    QCOMPARE(settings.value("fMinimizeToTray").toBool(), true);
    QCOMPARE(settings.value("fMinimizeOnClose").toBool(), true);
    QCOMPARE(settings.value("detachDB").toBool(), true);
    QCOMPARE(settings.value("fUseUPnP").toBool(), false);
    QCOMPARE(settings.value("language").toString(), QStringLiteral("sv"));

    // A second model reads back what the first wrote.
    OptionsModel reread;
    QCOMPARE(reread.displayUnit(), 1);
    QCOMPARE(reread.notificationLevel(), GUISettings::NotifyOnCoinsOnly());
    // The first model still reports no language at this point, while one built afterwards reads
    // "sv". That is the next start in small.
    QCOMPARE(reread.language(), QStringLiteral("sv"));
}

void OptionsModelTests::setDataRules() {
    OptionsModel model;
    // dataChanged is watched apart from the model's own signals, because setData() announces the
    // index even when no option changes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy unitSpy(&model, &OptionsModel::displayUnitChanged);

    // Another role changes nothing but succeeds, and still announces the index.
    QVERIFY(model.setData(model.index(OptionsModel::AmountUnit), 2, Qt::DisplayRole));
    QCOMPARE(model.displayUnit(), 0);
    QCOMPARE(unitSpy.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].value<QModelIndex>().row(), int(OptionsModel::AmountUnit));
    QVERIFY(!QSettings().contains("nDisplayUnit"));

    // A row beyond the list likewise.
    QVERIFY(model.setData(model.index(20), 2));
    // The count runs on from the call before: one announcement for the other role and one for row
    // 20.
    QCOMPARE(changed.size(), 2);
    // An empty list shows that neither call wrote a key, and also that building the model does not
    // write its defaults into the store.
    QCOMPARE(QSettings().allKeys(), QStringList());
}

// The moc output has to be included below because the Q_OBJECT class is defined in this source
// file and not in a header.
TOVALINT_GUI_TEST_MAIN(OptionsModelTests)
#include "optionsmodel_tests.moc"

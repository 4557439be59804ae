// The main window over the real client and wallet models of a node's chain and wallet built in the test, as the
// program binds them: the status bar as the node's state makes it (no peers, an encrypted and locked wallet), the
// window in the built-in look and in each shipped theme, and the desktop notice of a payment the node accepts. Under
// Xvfb (QT_QPA_PLATFORM=xcb) the screenshots are of the whole screen; on the offscreen platform of the window alone.
#include "harness/fakenotificationservice.h"
#include "harness/guitest.h"
#include "harness/privatesessionbus.h"
#include "harness/screenshot.h"
#include "harness/walletchain.h"

#include "qt/ardlumegui.h"
#include "qt/ardlumeunits.h"
#include "qt/clientmodel.h"
#include "qt/optionsmodel.h"
#include "qt/themeloader.h"
#include "qt/walletmodel.h"

#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

const char* const PASSPHRASE = "window passphrase";

// The whole screen under a display server, else the window.
void Screenshot(QWidget* window, const QString& name) {
    QTest::qWait(200); // the spinner's and the window's first frames
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        QVERIFY(!SaveScreenScreenshot(name).isEmpty());
    else
        QVERIFY(!SaveScreenshot(window, name).isEmpty());
}

} // namespace

class ArdlumeGUIChainTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void statusBarOfTheNode();
    void looks_data();
    void looks();
    void paymentRaisesANotice();

private:
    std::unique_ptr<ArdlumeGUI> MakeWindow();

    std::unique_ptr<WalletChain> chain;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> clientModel;
    std::unique_ptr<WalletModel> walletModel;
    PrivateSessionBus bus;
    std::unique_ptr<ServiceOnBus> notices; // null without a bus of the test's own
};

void ArdlumeGUIChainTests::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // The notices go to a notification service of the test's own, before any window asks for one.
    QString error;
    if (bus.Start(&error)) {
        notices = std::make_unique<ServiceOnBus>(bus.Address(), QStringList{QStringLiteral("body")});
        QVERIFY(notices->fRegistered);
    }
    chain = std::make_unique<WalletChain>();
    chain->Start();
    pwalletMain = chain->pwallet.get();
    options = std::make_unique<OptionsModel>();
    clientModel = std::make_unique<ClientModel>(options.get());
    walletModel = std::make_unique<WalletModel>(chain->pwallet.get(), options.get());
    QVERIFY(walletModel->applyEncryption(true, CLockedString(PASSPHRASE)));
    QCOMPARE(walletModel->encryptionState(), WalletModel::CryptLocked);
}

void ArdlumeGUIChainTests::cleanupTestCase() {
    walletModel.reset();
    clientModel.reset();
    pwalletMain = nullptr;
    chain->Stop();
    chain.reset();
    ThemeLoader::SetProgramFolder(QString());
}

std::unique_ptr<ArdlumeGUI> ArdlumeGUIChainTests::MakeWindow() {
    auto window = std::make_unique<ArdlumeGUI>();
    window->bindClientModel(clientModel.get());
    window->bindWalletModels(walletModel.get(), nullptr);
    window->move(100, 100);
    window->show();
    return window;
}

void ArdlumeGUIChainTests::statusBarOfTheNode() {
    ThemeLoader::SetProgramFolder(QStringLiteral(TOVALINT_PROGRAM_DIR));
    auto window = MakeWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Tovalint - Wallet [testnet]"));
    auto* connections = window->findChild<QLabel*>(QStringLiteral("connectionsIcon"));
    QCOMPARE(connections->toolTip(), QStringLiteral("0 active connection(s) to Tovalint network"));
    auto* lock = window->findChild<QLabel*>(QStringLiteral("lockIcon"));
    QVERIFY(lock->isVisible());
    QCOMPARE(lock->toolTip(), QStringLiteral("Wallet is <b>encrypted</b> and currently <b>locked</b>"));
    // Staking is on by default, so the indicator has its first state at once.
    auto* staking = window->findChild<QLabel*>(QStringLiteral("stakingIcon"));
    QCOMPARE(staking->toolTip(), QStringLiteral("Not staking because wallet is locked"));
    QVERIFY(!staking->pixmap(Qt::ReturnByValue).isNull());
    // Without peers no synchronisation text.
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("progressLabel"))->isVisible());

    // Unlocked, it stakes nothing yet: no peer.
    QVERIFY(walletModel->applyLock(false, CLockedString(PASSPHRASE)));
    walletModel->updateStatus();
    QCOMPARE(lock->toolTip(), QStringLiteral("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"));
    QMetaObject::invokeMethod(window.get(), "updateStakingIcon");
    QCOMPARE(staking->toolTip(), QStringLiteral("Not staking because wallet is offline"));
    QVERIFY(walletModel->applyLock(true));
    walletModel->updateStatus();
}

void ArdlumeGUIChainTests::looks_data() {
    QTest::addColumn<QString>("theme"); // empty: the built-in look, without a themes folder
    QTest::newRow("built-in") << QString();
    QTest::newRow("Default") << QStringLiteral("Default");
    QTest::newRow("Celestial") << QStringLiteral("Celestial");
}

void ArdlumeGUIChainTests::looks() {
    QFETCH(QString, theme);
    QTemporaryDir empty;
    ThemeLoader::SetProgramFolder(theme.isEmpty() ? empty.path() : QStringLiteral(TOVALINT_PROGRAM_DIR));
    QSettings().setValue(QStringLiteral("Template"), theme.isEmpty() ? QStringLiteral("Default") : theme);
    auto window = MakeWindow();
    if (theme.isEmpty()) {
        QCOMPARE(qApp->styleSheet(), ArdlumeGUI::builtInStyleSheet());
    } else {
        QCOMPARE(window->themes(), (QStringList{"Celestial", "Default"}));
        QCOMPARE(window->loadedTheme(), theme);
        QVERIFY(qApp->styleSheet() != ArdlumeGUI::builtInStyleSheet());
        // Every variable was put in.
        const QString sheet = qApp->styleSheet();
        const int nBlockEnd = sheet.indexOf(QStringLiteral("[/VARS] */"));
        QVERIFY(nBlockEnd > 0);
        QVERIFY2(!sheet.mid(nBlockEnd).contains(QLatin1Char('@')), qPrintable(sheet));
    }
    // Every menu fits the bar, none behind its extension arrow.
    auto* menuBar = window->findChild<QMenuBar*>();
    const QList<QAction*> menus = menuBar->actions();
    QCOMPARE(menus.size(), theme.isEmpty() ? 3 : 4);
    QVERIFY(menuBar->actionGeometry(menus.last()).right() < menuBar->width());
    Screenshot(window.get(),
               QStringLiteral("ardlumegui_window_") + (theme.isEmpty() ? QStringLiteral("builtin") : theme.toLower()));
}

void ArdlumeGUIChainTests::paymentRaisesANotice() {
    if (!notices) QSKIP("no private session bus");
    auto window = MakeWindow();
    notices->service.notices.clear();
    // The wallet pays its own key from its funding coins; the node takes the payment into its pool, the wallet
    // learns of it and its transaction table puts in the line.
    const CTransaction tx = chain->Spend(chain->FundingCoinbase(), 0);
    QVERIFY(chain->Accept(tx));
    QTRY_COMPARE(notices->service.notices.size(), 1);
    const ReceivedNotice& notice = notices->service.notices[0];
    QCOMPARE(notice.summary, QStringLiteral("Sent transaction"));
    const QString amount = ArdlumeUnits::formatAmountWithUnit(ArdlumeUnits::Zorv, -TEST_FEE, true, 8);
    QVERIFY2(
        notice.body.contains(QStringLiteral("\nAmount: ") + amount + QStringLiteral("\nType: Payment to yourself\n")),
        qPrintable(notice.body));
    QCOMPARE(notice.nTimeout, 10000);
    QTest::qWait(100);
    QCOMPARE(notices->service.notices.size(), 1);
}

TOVALINT_GUI_TEST_MAIN(ArdlumeGUIChainTests)
#include "ardlumeguichain_tests.moc"

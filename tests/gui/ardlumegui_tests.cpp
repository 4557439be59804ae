// The main window over fake models: the page actions and the stack, the lock indicator and the wallet actions in
// each encryption state, the connections and blocks indicators, the notices as the desktop's notification service
// receives them from the wallet's own transaction table, the address table read again after locking and
// unlocking, dropped payment URIs, closing and minimising, the backup, and the themes (the folder's list, the
// remembered theme, variables, the reload key, and names that are not themes of the folder).
#include "harness/fakeaddresstablemodel.h"
#include "harness/fakeclientmodel.h"
#include "harness/fakenotificationservice.h"
#include "harness/fakeoptionsmodel.h"
#include "harness/faketransactiontablemodel.h"
#include "harness/fakewalletmodel.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/privatesessionbus.h"
#include "harness/screenshot.h"

#include "chain/chainparams.h"
#include "crypto/keyid.h"
#include "qt/activelabel.h"
#include "qt/ardlumegui.h"
#include "qt/desktopseams.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/statusindicators.h"
#include "qt/themeloader.h"
#include "script/base58.h"
#include "script/destination.h"
#include "util/time.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMovie>
#include <QListView>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// Set as the mock time before each test. Block ages and transaction times are written as offsets
// from it, so the limits and the formatted dates do not depend on the real clock.
constexpr int64_t NOW = 1798578000; // 2026-12-29 21:00:00 UTC

// Matches the full text with its ampersand, so "&Lock Wallet" is found and "Lock Wallet" is not.
// It searches the whole tree of children, returns the first match, and gives null when the text is
// not there.
QAction* ActionNamed(QWidget* window, const QString& text) {
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

// Uses the number itself as the key hash: the same number gives the same address on each call, and
// different numbers give different ones. A test can therefore name the expected address without
// storing it.
QString AddressOf(uint64_t nId) {
    return QString::fromStdString(CBase58Address(CDestination(CKeyID(uint160(nId)))).Encode());
}

// Creates missing parent folders and replaces an existing file as a whole, which the theme reload
// test needs. The file is closed on return, so a window made afterwards reads the full content. A
// failed QVERIFY here marks the test as failed but leaves only this helper.
void WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// QImage counts images of different formats as different, so both sides of a comparison are
// brought to one format first.
QImage ImageOf(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// Compares pixels, since a label does not keep the name of its icon. The size counts too: an image
// drawn at other than 16 by 16 does not match.
bool ShowsIcon(const QLabel* label, const QString& icon) {
    return ImageOf(label->pixmap(Qt::ReturnByValue)) == ImageOf(QIcon(icon).pixmap(16, 16));
}

// Sends the enter event before the drop, as a real drag would, and expects the window to accept
// both. sendEvent returns after the handler has run, so the mime data on the stack lives long
// enough for the two events.
void DropUrls(QWidget* window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

// The bus and the notification service are made once and shared by the tests, while settings,
// clock and program folder are set afresh by init() before each test and each data row.
class ArdlumeGUITests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void frame();
    void pageActionsSwitchTheStack();
    void overviewScrollsToItsWholeList();
    void lockStates_data();
    void lockStates();
    void lockIndicatorReachesOneAction();
    void unlockPurposes();
    void connectionsIndicator();
    void blocksIndicator();
    void stakingIndicator();
    void transactionNotices();
    void lockAndUnlockReadTheAddressesAgain();
    void errorsAndRefusedUris();
    void droppedUris();
    void closingAndMinimising();
    void backup();
    void testNetwork();
    void themesOfTheFolder();
    void storedNameOutsideTheFolder();
    void noThemesFolder();

private:
    // Declared outside the slots section, so that QtTest does not take it for a test.
    std::unique_ptr<ArdlumeGUI> MakeWindow();
    // Declared before the service that sits on it: members are destroyed in reverse order, so the
    // service goes first and the bus last.
    PrivateSessionBus bus;
    std::unique_ptr<ServiceOnBus> notices;
    std::unique_ptr<QTemporaryDir> programFolder;
};

void ArdlumeGUITests::initTestCase() {
    SelectChainParameters(false, true);
    // As in the program: closing the last window does not by itself end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QString error;
    // A skip in initTestCase skips the whole class, so on a machine without a session bus no test
    // runs, not even those that need no notices.
    if (!bus.Start(&error)) QSKIP(qPrintable("no private session bus: " + error));
    // Lives for the whole run and collects what the windows send, which is why init() has to empty
    // its list.
    notices = std::make_unique<ServiceOnBus>(bus.Address(), QStringList{QStringLiteral("body")});
    QVERIFY(notices->fRegistered);
}

// Everything here has to happen before a window is made, because the window picks up the
// remembered theme and the theme folder while it is being built.
void ArdlumeGUITests::init() {
    SetMockTime(NOW);
    QSettings().clear();
    // Assigning the new folder destroys the old one together with its files, so no theme written
    // by an earlier test is left.
    programFolder = std::make_unique<QTemporaryDir>();
    ThemeLoader::SetProgramFolder(programFolder->path());
    // The tests count notices from zero and read them by index.
    notices->service.notices.clear();
}

// Runs after a failed test as well, so the mock time and the folder path do not stay set beyond
// the test that needed them.
void ArdlumeGUITests::cleanup() {
    ThemeLoader::SetProgramFolder(QString());
    SetMockTime(0);
}

// The window comes back shown but with no model bound. A test that needs a stored theme or theme
// files has to write them before this call; models are bound after it.
std::unique_ptr<ArdlumeGUI> ArdlumeGUITests::MakeWindow() {
    auto window = std::make_unique<ArdlumeGUI>();
    window->show();
    return window;
}

void ArdlumeGUITests::frame() {
    auto window = MakeWindow();
    QCOMPARE(window->size(), QSize(1050, 600));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->windowTitle(), QStringLiteral("Tovalint - Wallet"));
    // The corners are cut.
    QVERIFY(!window->mask().contains(QPoint(0, 0)));
    // The cut is small: three pixels in along the diagonal is already part of the window. The next
    // point is the middle of 1050 by 600.
    QVERIFY(window->mask().contains(QPoint(3, 3)));
    QVERIFY(window->mask().contains(QPoint(525, 300)));
    // The temporary program folder is empty, so there is no theme to load and the whole
    // application gets the built-in sheet.
    QCOMPARE(qApp->styleSheet(), ArdlumeGUI::builtInStyleSheet());
    QStringList menus;
    for (QAction* action : window->findChild<QMenuBar*>()->actions())
        menus << action->text();
    // The exact list also shows that there is no themes menu without a theme folder.
    QCOMPARE(menus, (QStringList{"&File", "&Settings", "&Help"}));
    // Before any model: the overview, with its action checked.
    QCOMPARE(window->pages()->currentIndex(), 0);
    QVERIFY(ActionNamed(window.get(), QStringLiteral("&Overview"))->isChecked());
    SaveScreenshot(window.get(), QStringLiteral("ardlumegui_frame"));
}

// The overview's balances and its five recent lines are taller than what the window's fixed 600 pixels leave the
// page: the page scrolls, and the list keeps its height instead of being cut to the part that fits.
void ArdlumeGUITests::overviewScrollsToItsWholeList() {
    auto window = MakeWindow();
    window->show();
    // Geometry is checked below, so the test waits until the window is on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The page in the stack is the scroll area itself; the overview's own widgets are inside the
    // widget it holds.
    auto* scroll = qobject_cast<QScrollArea*>(window->pages()->widget(0));
    QVERIFY(scroll);
    auto* list = scroll->widget()->findChild<QListView*>(QStringLiteral("listTransactions"));
    QVERIFY(list);
    QVERIFY(list->height() >= 330);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // The lower edge of the list in viewport coordinates. With the bar at its maximum it must not
    // lie below the viewport, or the last line could not be reached.
    const QPoint bottom = list->mapTo(scroll->viewport(), QPoint(0, list->height()));
    QVERIFY(bottom.y() <= scroll->viewport()->height());
}

void ArdlumeGUITests::pageActionsSwitchTheStack() {
    auto window = MakeWindow();
    // The overview stands last because it is the page shown at the start: here it is reached from
    // another page, so its trigger is a real change. The numbers are positions in the stack and do
    // not follow the shortcuts; "&Send coins" is page 5 but Alt+2.
    const QList<QPair<QString, int>> pages = {
        {"&Send coins", 5},   {"&Receive coins", 4}, {"&Address Book", 3}, {"&Side Stakes", 2},
        {"&Transactions", 1}, {"&Messages", 6},      {"&Overview", 0},
    };
    for (const auto& [text, index] : pages) {
        QAction* action = ActionNamed(window.get(), text);
        // Stops with the missing text in the message instead of calling through a null pointer.
        QVERIFY2(action, qPrintable(text));
        action->trigger();
        QCOMPARE(window->pages()->currentIndex(), index);
        // Counts over the whole action group, so an earlier page that stayed checked is noticed
        // too.
        int nChecked = 0;
        for (QAction* page : action->actionGroup()->actions())
            nChecked += page->isChecked() ? 1 : 0;
        QCOMPARE(nChecked, 1);
        QVERIFY(action->isChecked());
        // Triggering the checked page again keeps it checked.
        action->trigger();
        QVERIFY(action->isChecked());
    }
    QCOMPARE(ActionNamed(window.get(), QStringLiteral("&Messages"))->shortcut(), QKeySequence(QStringLiteral("Alt+7")));
    QCOMPARE(ActionNamed(window.get(), QStringLiteral("&Send coins"))->shortcut(),
             QKeySequence(QStringLiteral("Alt+2")));
}

void ArdlumeGUITests::lockStates_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("iconShown");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("encryptChecked");
    QTest::addColumn<bool>("encryptEnabled");
    QTest::addColumn<bool>("changeEnabled");
    QTest::addColumn<bool>("unlockVisible");
    QTest::addColumn<bool>("lockVisible");
    // The status numbers are cast to the wallet model's state in the test. Encrypting is offered
    // for an unencrypted wallet alone, changing the passphrase for both encrypted states, and at
    // most one of unlock and lock is visible.
    QTest::newRow("not encrypted") << 0 << false << QString() << QString() << false << true << false << false << false;
    QTest::newRow("locked") << 1 << true << QStringLiteral(":/icons/lock_closed")
                            << QStringLiteral("Wallet is <b>encrypted</b> and currently <b>locked</b>") << true << false
                            << true << true << false;
    QTest::newRow("unlocked") << 2 << true << QStringLiteral(":/icons/lock_open")
                              << QStringLiteral("Wallet is <b>encrypted</b> and currently <b>unlocked</b>") << true
                              << false << true << false << true;
}

void ArdlumeGUITests::lockStates() {
    QFETCH(int, status);
    QFETCH(bool, iconShown);
    QFETCH(QString, icon);
    QFETCH(QString, toolTip);
    QFETCH(bool, encryptChecked);
    QFETCH(bool, encryptEnabled);
    QFETCH(bool, changeEnabled);
    QFETCH(bool, unlockVisible);
    QFETCH(bool, lockVisible);
    auto window = MakeWindow();
    // The options come before the wallet model that points to them, so they are destroyed after
    // it.
    OptionsModel options;
    FakeWalletModel wallet(&options);
    window->bindWalletModels(&wallet, nullptr);
    // From another state, through the model's signal.
    wallet.setState(status == 1 ? WalletModel::CryptUnlocked : WalletModel::CryptLocked);
    wallet.setState(static_cast<WalletModel::CryptState>(status));

    auto* lockIcon = window->findChild<ActiveLabel*>(QStringLiteral("lockIcon"));
    QCOMPARE(lockIcon->isVisible(), iconShown);
    // For an unencrypted wallet the label is hidden, and what image or text it still carries is
    // left open.
    if (iconShown) {
        QVERIFY(ShowsIcon(lockIcon, icon));
        QCOMPARE(lockIcon->toolTip(), toolTip);
    }
    QAction* encrypt = ActionNamed(window.get(), QStringLiteral("&Encrypt Wallet..."));
    QCOMPARE(encrypt->isChecked(), encryptChecked);
    QCOMPARE(encrypt->isEnabled(), encryptEnabled);
    QCOMPARE(ActionNamed(window.get(), QStringLiteral("&Change Passphrase..."))->isEnabled(), changeEnabled);
    QCOMPARE(ActionNamed(window.get(), QStringLiteral("&Unlock Wallet..."))->isVisible(), unlockVisible);
    QCOMPARE(ActionNamed(window.get(), QStringLiteral("&Lock Wallet"))->isVisible(), lockVisible);

    // A value outside the three changes nothing.
    window->setEncryptionStatus(3);
    window->setEncryptionStatus(-1);
    QCOMPARE(lockIcon->isVisible(), iconShown);
    QCOMPARE(encrypt->isChecked(), encryptChecked);
    QCOMPARE(ActionNamed(window.get(), QStringLiteral("&Unlock Wallet..."))->isVisible(), unlockVisible);
}

void ArdlumeGUITests::lockIndicatorReachesOneAction() {
    auto window = MakeWindow();
    OptionsModel options;
    FakeWalletModel wallet(&options);
    // Set before binding and without a signal, so the window has to read the state itself when the
    // model is bound.
    wallet.state = WalletModel::CryptLocked;
    window->bindWalletModels(&wallet, nullptr);
    auto* lockIcon = window->findChild<ActiveLabel*>(QStringLiteral("lockIcon"));

    // Locked, unlocked, locked again: the click opens the unlock dialog once and locks nothing.
    wallet.setState(WalletModel::CryptUnlocked);
    wallet.setState(WalletModel::CryptLocked);
    {
        // The click does not return until the dialog has closed, so the responder has to exist
        // before it. The block ends this responder before the next one is made.
        ModalResponder responder;
        QTest::mouseClick(lockIcon, Qt::LeftButton);
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("Unlock wallet"));
    }
    QVERIFY(wallet.lockRequests.isEmpty());

    // Unlocked: the click locks, without a dialog.
    wallet.setState(WalletModel::CryptUnlocked);
    ModalResponder responder;
    QTest::mouseClick(lockIcon, Qt::LeftButton);
    // Exactly one request, and it asks for locking.
    QCOMPARE(wallet.lockRequests, QList<bool>{true});
    QCOMPARE(wallet.state, WalletModel::CryptLocked);
    QVERIFY(responder.Seen().isEmpty());
}

void ArdlumeGUITests::unlockPurposes() {
    auto window = MakeWindow();
    OptionsModel options;
    FakeWalletModel wallet(&options);
    wallet.state = WalletModel::CryptLocked;
    window->bindWalletModels(&wallet, nullptr);

    // The dialog offers the staking-only box to the user's own unlock, not to the one a payment asks for.
    auto stakingBoxShown = [](bool* fShown) {
        return ModalResponder::Answer([fShown](QWidget* modal) {
            auto* box = modal->findChild<QCheckBox*>(QStringLiteral("stakingCheckBox"));
            *fShown = box && box->isVisible() && box->isChecked();
            static_cast<QDialog*>(modal)->reject();
        });
    };
    // Starts at the opposite of the expected result, as does the flag of the second part; an
    // answer that never ran would fail both checks.
    bool fFromMenu = false;
    {
        ModalResponder responder(stakingBoxShown(&fFromMenu));
        ActionNamed(window.get(), QStringLiteral("&Unlock Wallet..."))->trigger();
        QCOMPARE(responder.Seen().size(), 1);
    }
    QVERIFY(fFromMenu);
    bool fFromModel = true;
    {
        ModalResponder responder(stakingBoxShown(&fFromModel));
        // Emitted by hand in place of a payment. The dialog opens and closes within this line, so
        // the responder can be asked right after it.
        emit wallet.requireUnlock();
        QCOMPARE(responder.Seen().size(), 1);
    }
    QVERIFY(!fFromModel);
    // Not locked: no dialog at all.
    wallet.setState(WalletModel::CryptUnlocked);
    ModalResponder responder;
    emit wallet.requireUnlock();
    QVERIFY(responder.Seen().isEmpty());
}

void ArdlumeGUITests::connectionsIndicator() {
    auto window = MakeWindow();
    OptionsModel options;
    FakeClientModel client(&options);
    // Set before binding: the first icon and tool tip come from reading the model, with no signal
    // sent.
    client.nPeers = 3;
    window->bindClientModel(&client);
    auto* icon = window->findChild<QLabel*>(QStringLiteral("connectionsIcon"));
    QVERIFY(ShowsIcon(icon, QStringLiteral(":/icons/connect_1")));
    QCOMPARE(icon->toolTip(), QStringLiteral("3 active connection(s) to Tovalint network"));
    // 3 and 4 lie on the two sides of the step from the first to the second image. The fake's own
    // count stays at 3 throughout, so the images follow the number carried by the signal.
    const QList<QPair<int, const char*>> changes = {{4, "connect_2"}, {10, "connect_4"}, {0, "connect_0"}};
    for (const auto& [count, image] : changes) {
        emit client.numConnectionsChanged(count);
        QVERIFY(ShowsIcon(icon, QStringLiteral(":/icons/") + QLatin1String(image)));
    }
}

void ArdlumeGUITests::blocksIndicator() {
    auto window = MakeWindow();
    OptionsModel options;
    FakeClientModel client(&options);
    client.nPeers = 2;
    client.nHeight = client.nPeersHeight = 800;
    // One second under the limit of 5400 seconds (90 minutes). With both heights equal, this age
    // still counts as up to date.
    client.lastBlock = QDateTime::fromSecsSinceEpoch(NOW - 5399);
    window->bindClientModel(&client);
    auto* blocks = window->findChild<QLabel*>(QStringLiteral("blocksIcon"));
    auto* label = window->findChild<QLabel*>(QStringLiteral("progressLabel"));
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    // This label is on the overview page and not in the status bar, so the same update has to
    // reach both places.
    auto* outOfSync = window->pages()->widget(0)->findChild<QLabel*>(QStringLiteral("labelWalletStatus"));
    QVERIFY(blocks->toolTip().startsWith(QStringLiteral("<nobr>Up to date.<br>")));
    QVERIFY(ShowsIcon(blocks, QStringLiteral(":/icons/synced")));
    QVERIFY(!label->isVisible());
    QVERIFY(!bar->isVisible());
    QVERIFY(!outOfSync->isVisible());

    // One second older: catching up, with the spinner and the out-of-sync notices.
    client.lastBlock = QDateTime::fromSecsSinceEpoch(NOW - 5400);
    // The heights are still equal, so the age of the last block alone brings on the catching-up
    // state.
    emit client.numBlocksChanged(800, 800);
    QVERIFY(blocks->toolTip().startsWith(QStringLiteral("<nobr>Catching up...<br>")));
    QVERIFY(blocks->movie());
    QCOMPARE(blocks->movie()->state(), QMovie::Running);
    QVERIFY(outOfSync->isVisible());

    // Behind the peers: the text and the bar, with the same tool tip.
    client.lastBlock = QDateTime::fromSecsSinceEpoch(NOW - 30);
    emit client.numBlocksChanged(200, 800);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Synchronizing with network..."));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 800);
    QCOMPARE(bar->value(), 200);
    // 800 less 200. Both numbers come with the signal, as the fake's own height still says 800.
    QCOMPARE(bar->format(), QStringLiteral("~600 block(s) remaining"));
    QCOMPARE(bar->toolTip(), blocks->toolTip());
    SaveScreenshot(window.get(), QStringLiteral("ardlumegui_catching_up"));

    // Up to date again: the synced image and no notices.
    emit client.numBlocksChanged(800, 800);
    QVERIFY(ShowsIcon(blocks, QStringLiteral(":/icons/synced")));
    QVERIFY(!outOfSync->isVisible());
    QVERIFY(!bar->isVisible());

    // A warning takes the text's place and hides the bar.
    client.strWarnings = QStringLiteral("Warning: the sync checkpoint is invalid");
    emit client.numBlocksChanged(200, 800);
    QCOMPARE(label->text(), client.strWarnings);
    QVERIFY(label->isVisible());
    QVERIFY(!bar->isVisible());

    // Without peers the text and the bar go, whatever the heights.
    client.nPeers = 0;
    emit client.numBlocksChanged(10, 800);
    QVERIFY(!label->isVisible());
    QVERIFY(!bar->isVisible());
}

void ArdlumeGUITests::stakingIndicator() {
    auto window = MakeWindow();
    OptionsModel options;
    FakeClientModel client(&options);
    client.fMainWalletLocked = true;
    window->bindClientModel(&client);
    auto* icon = window->findChild<QLabel*>(QStringLiteral("stakingIcon"));
    // Binding the model shows the first state at once.
    QCOMPARE(icon->toolTip(), QStringLiteral("Not staking because wallet is locked"));
    QVERIFY(ShowsIcon(icon, QStringLiteral(":/icons/staking_off")));

    // Calls the slot by its name, at once and on the same thread. The name is a string: after
    // renaming the slot this still compiles, and the call then fails at run time with the tool
    // tips left as they were.
    auto refresh = [&] { QMetaObject::invokeMethod(window.get(), "updateStakingIcon"); };
    client.fMainWalletLocked = false;
    refresh();
    QCOMPARE(icon->toolTip(), QStringLiteral("Not staking because wallet is offline"));
    client.nPeers = 2;
    client.fCatchingUp = true;
    refresh();
    // The expected text comes from the same helper the indicators use, so this checks which state
    // the window found and not the wording.
    QCOMPARE(icon->toolTip(), StatusIndicators::StakingOffToolTip(false, false, true, 0));

    // Searching with a weight: the chance comes from the wallet's and the network's weight, in the flash hour too.
    client.fCatchingUp = false;
    client.stakeWeight = 5000;
    client.nNetworkWeight = 20000;
    client.nStakeSearchSpan = 16;
    // The flash hour stays on after the last round, which is why the check after the loop passes
    // true.
    for (const bool fFlashHour : {false, true}) {
        client.fFlashHour = fFlashHour;
        refresh();
        QVERIFY(ShowsIcon(icon, QStringLiteral(":/icons/staking_on")));
        QCOMPARE(icon->toolTip(), StatusIndicators::StakingOnToolTip(
                                      5000, 20000, StatusIndicators::StakingChancePercent(5000, 20000, fFlashHour)));
    }
    // A busy wallet lock keeps the last weight read.
    client.stakeWeight.reset();
    client.nNetworkWeight = 40000;
    refresh();
    QCOMPARE(icon->toolTip(), StatusIndicators::StakingOnToolTip(
                                  5000, 40000, StatusIndicators::StakingChancePercent(5000, 40000, true)));

    // Unbound, the indicator keeps what it showed.
    window->bindClientModel(nullptr);
    const QString last = icon->toolTip();
    // With no model bound the slot has to return without reading one and without resetting the
    // icon.
    refresh();
    QCOMPARE(icon->toolTip(), last);
}

void ArdlumeGUITests::transactionNotices() {
    auto window = MakeWindow();
    // The fake lets the test set the notice level and the unit as plain fields between the cases.
    FakeOptionsModel options;
    FakeClientModel client(&options);
    FakeWalletModel wallet(&options);
    FakeAddressTableModel book;
    FakeTransactionTableModel table(&wallet);
    // Both tables are put into the wallet before binding, because the window takes them from it at
    // that moment.
    wallet.addressTable = &book;
    wallet.transactionTable = &table;
    // Address 7 has a label and address 8 has none, which gives the two forms of the address line:
    // "Bob " with its trailing space, or the address in brackets.
    book.addRow(AddressTableRow::RowSending, QStringLiteral("Bob"), AddressOf(7));
    window->bindClientModel(&client);
    // The window connects the wallet's own table: nothing else makes its new rows raise a notice.
    window->bindWalletModels(&wallet, nullptr);

    const QString coinsOnly = QStringLiteral("Notify on Send/Receipt of Coins Only");
    const QString disabled = QStringLiteral("Disable Notifications");
    const QString all = QStringLiteral("Notify on All");
    struct NoticeCase {
        const char* pszName;
        TxListRecord::Kind kind;
        uint64_t nAddress;
        qint64 nAmount;
        QString level;
        int nUnit;
        bool fCatchingUp;
        QString title; // empty: no notice
        QString type, amount, address;
    };
    // -250000000 is -2.50 ZORV, and 100000000 is 1000.00 in mZORV, which has five decimals.
    // 1500000 is 0.015: trailing zeros are cut, but two decimals stay. The coins-only level lets a
    // received payment through and holds back minted and mined ones.
    const QList<NoticeCase> cases = {
        {"sent to a labelled address", TxListRecord::KindSentToAddress, 7, -250000000, all, 0, false,
         "Sent transaction", "Sent to", "-2.50 ZORV", "Bob "},
        {"received, in mZORV", TxListRecord::KindReceivedWithAddress, 8, 100000000, all, 1, false,
         "Incoming transaction", "Received with", "+1000.00 mZORV", "(" + AddressOf(8) + ")"},
        {"minted", TxListRecord::KindMinted, 8, 1500000, all, 0, false, "Incoming transaction", "Minted", "+0.015 ZORV",
         "(" + AddressOf(8) + ")"},
        {"received, coins only", TxListRecord::KindReceivedWithAddress, 8, 100000000, coinsOnly, 0, false,
         "Incoming transaction", "Received with", "+1.00 ZORV", "(" + AddressOf(8) + ")"},
        {"minted, coins only", TxListRecord::KindMinted, 8, 1500000, coinsOnly, 0, false, {}, {}, {}, {}},
        {"mined, coins only", TxListRecord::KindMined, 8, 1500000, coinsOnly, 0, false, {}, {}, {}, {}},
        {"notices off", TxListRecord::KindReceivedWithAddress, 8, 100000000, disabled, 0, false, {}, {}, {}, {}},
        {"catching up", TxListRecord::KindReceivedWithAddress, 8, 100000000, all, 0, true, {}, {}, {}, {}},
    };
    // Each line has a larger hash than the ones before, so it lands below them: the notice reads the row inserted,
    // not the first row of the table.
    uint64_t nHash = 100;
    // Reads the hash by reference, so lines built without raising it in between belong to one
    // transaction. The sign picks the column: -250000000 gives a debit of -250000000 and a credit
    // of 0.
    auto line = [&](TxListRecord::Kind kind, uint64_t nAddress, qint64 nAmount) {
        TxListRecord rec(uint256(nHash), NOW - 60, kind, AddressOf(nAddress).toStdString(), std::string(),
                         qMin<qint64>(nAmount, 0), qMax<qint64>(nAmount, 0));
        rec.status.countsForBalance = true;
        return rec;
    };
    int nExpected = 0;
    for (const NoticeCase& c : cases) {
        // The window reads level, unit and catching-up state when the row arrives, so they have to
        // be set before the record is added.
        options.strNotify = c.level;
        options.nUnit = c.nUnit;
        client.fCatchingUp = c.fCatchingUp;
        table.addRecord(line(c.kind, c.nAddress, c.nAmount));
        ++nHash;
        if (c.title.isEmpty()) {
            // A notice that must not come sends no event to wait for, so the test gives a wrong
            // one 50 ms to cross the bus before it counts.
            QTest::qWait(50);
            QVERIFY2(notices->service.notices.size() == nExpected, c.pszName);
            continue;
        }
        // The notice crosses the bus to the service, so it may arrive after addRecord has
        // returned.
        QTRY_COMPARE(notices->service.notices.size(), nExpected + 1);
        // Takes the newest notice by the old count and then raises the count for the next case.
        const ReceivedNotice& notice = notices->service.notices[nExpected++];
        QVERIFY2(notice.summary == c.title, c.pszName);
        QCOMPARE(notice.body, QStringLiteral("Date: %1\nAmount: %2\nType: %3\nAddress: %4\n")
                                  .arg(GUIUtil::formatTimestamp(quint32(NOW - 60)), c.amount, c.type, c.address));
        QCOMPARE(notice.nTimeout, 10000);
        // In the desktop notification specification, urgency 1 is normal and 2 is critical.
        QCOMPARE(notice.hints.value(QStringLiteral("urgency")).toInt(), 1);
    }
    // Every case added its row, also those without a notice, so a missing notice is not a missing
    // row.
    QCOMPARE(table.rowCount(), int(cases.size()));

    // A payment to several addresses arrives as its lines at once: one notice, for the first line.
    options.strNotify = all;
    options.nUnit = 0;
    client.fCatchingUp = false;
    // Both lines carry the same hash and are added in one call. The first, -100000000, gives the
    // -1.00 ZORV expected in the body.
    table.addRecords(
        {line(TxListRecord::KindSentToAddress, 7, -100000000), line(TxListRecord::KindSentToAddress, 8, -300000000)});
    QTRY_COMPARE(notices->service.notices.size(), nExpected + 1);
    // The check above passes as soon as the first notice is there; a second one for the other line
    // would come later, so it is given time.
    QTest::qWait(50);
    QCOMPARE(notices->service.notices.size(), nExpected + 1);
    QVERIFY(notices->service.notices.last().body.contains(QStringLiteral("Amount: -1.00 ZORV\n")));

    // Unbound, the window raises nothing for the table's rows.
    window->bindWalletModels(nullptr, nullptr);
    // A new hash makes this a row of its own, of a kind that raised a notice while the wallet was
    // bound.
    ++nHash;
    table.addRecord(line(TxListRecord::KindReceivedWithAddress, 8, 100000000));
    QTest::qWait(50);
    QCOMPARE(notices->service.notices.size(), nExpected + 1);
}

void ArdlumeGUITests::lockAndUnlockReadTheAddressesAgain() {
    auto window = MakeWindow();
    OptionsModel options;
    FakeWalletModel wallet(&options);
    FakeAddressTableModel book;
    wallet.addressTable = &book;
    wallet.strPassphrase = "secret";
    wallet.state = WalletModel::CryptUnlocked;
    window->bindWalletModels(&wallet, nullptr);
    // The fake reads no wallet: reading the rows again empties it, which shows that they were read.
    auto fill = [&book] {
        book.addRow(AddressTableRow::RowReceiving, QStringLiteral("Mine"), AddressOf(3), QString(),
                    QStringLiteral("pmkey"));
        book.addRow(AddressTableRow::RowSending, QStringLiteral("Bob"), AddressOf(7));
    };
    fill();
    QSignalSpy resets(&book, &QAbstractItemModel::modelReset);

    ActionNamed(window.get(), QStringLiteral("&Lock Wallet"))->trigger();
    QCOMPARE(wallet.lockRequests, QList<bool>{true});
    QCOMPARE(resets.size(), 1);
    // Empty rows as well as one more reset: the read came after the filling.
    QCOMPARE(book.rowCount(), 0);

    // Unlocking through the menu, with the right passphrase.
    fill();
    {
        // Types the passphrase the fake wallet expects and accepts, so the dialog goes through its
        // real unlock path.
        ModalResponder responder([](QWidget* modal) {
            modal->findChild<QLineEdit*>(QStringLiteral("passEdit1"))->setText(QStringLiteral("secret"));
            static_cast<QDialog*>(modal)->accept();
        });
        ActionNamed(window.get(), QStringLiteral("&Unlock Wallet..."))->trigger();
        QCOMPARE(responder.Seen().size(), 1);
    }
    QCOMPARE(wallet.state, WalletModel::CryptUnlocked);
    QCOMPARE(resets.size(), 2);
    QCOMPARE(book.rowCount(), 0);

    // An unlock the wallet model asks for reads them again too, also when it is cancelled.
    wallet.setState(WalletModel::CryptLocked);
    fill();
    {
        ModalResponder responder;
        emit wallet.requireUnlock();
        QCOMPARE(responder.Seen().size(), 1);
    }
    QCOMPARE(resets.size(), 3);
    QCOMPARE(book.rowCount(), 0);
}

void ArdlumeGUITests::errorsAndRefusedUris() {
    auto window = MakeWindow();
    // The last argument chooses the way out: false sends a desktop notice, true opens a message
    // box that waits for an answer.
    window->error(QStringLiteral("Low disk space"), QStringLiteral("Only 20 MB left"), false);
    QTRY_COMPARE(notices->service.notices.size(), 1);
    QCOMPARE(notices->service.notices[0].summary, QStringLiteral("Low disk space"));
    QCOMPARE(notices->service.notices[0].hints.value(QStringLiteral("urgency")).toInt(), 2);
    {
        ModalResponder responder;
        window->error(QStringLiteral("Error"), QStringLiteral("A modal one"), true);
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].icon, QMessageBox::Critical);
        QCOMPARE(responder.Seen()[0].buttons, QStringList{QStringLiteral("OK")});
    }
    window->handleURI(QStringLiteral("tovalint:notanaddress?amount=1"));
    // The second notice is the refused URI. Had the modal error gone to the service too, it would
    // stand at index 1 and fail the next check.
    QTRY_COMPARE(notices->service.notices.size(), 2);
    QCOMPARE(notices->service.notices[1].summary, QStringLiteral("URI handling"));
    QCOMPARE(notices->service.notices[1].body,
             QStringLiteral("URI can not be parsed! This can be caused by an invalid Tovalint address or malformed "
                            "URI parameters."));
    QCOMPARE(window->pages()->currentIndex(), 0);

    bool fPay = false;
    ModalResponder responder(QMessageBox::Yes);
    // Returns after the question has been answered and reports the answer through the pointer. The
    // fee of 2500000 base units shows as 0.025 ZORV.
    window->askFee(2500000, &fPay);
    QVERIFY(fPay);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Confirm transaction fee"));
    QCOMPARE(responder.Seen()[0].text,
             QStringLiteral("This transaction is over the size limit.  You can still send it for a fee of 0.025 ZORV, "
                            "which goes to the nodes that process your transaction and helps to support the "
                            "network.  Do you want to pay the fee?"));
}

void ArdlumeGUITests::droppedUris() {
    auto window = MakeWindow();
    const QString first = AddressOf(1), second = AddressOf(2);

    // Nothing valid: one warning for the whole drop, and the page stays.
    DropUrls(window.get(), {QUrl::fromLocalFile(QStringLiteral("/tmp/wallet.dat")),
                            QUrl(QStringLiteral("tovalint:nothing")), QUrl(QStringLiteral("https://example.org/"))});
    // Three refused items give one notice: a local file, a payment URI without a valid address,
    // and a web address.
    QTRY_COMPARE(notices->service.notices.size(), 1);
    QCOMPARE(notices->service.notices[0].summary, QStringLiteral("URI handling"));
    QCOMPARE(window->pages()->currentIndex(), 0);

    // Two payment URIs: both reach the send page, which is shown, and nothing is refused.
    DropUrls(window.get(), {QUrl(QStringLiteral("tovalint:") + first + QStringLiteral("?amount=1.5")),
                            QUrl(QStringLiteral("tovalint:") + second + QStringLiteral("?label=Shop"))});
    QCOMPARE(window->pages()->currentIndex(), 5);
    QVERIFY(ActionNamed(window.get(), QStringLiteral("&Send coins"))->isChecked());
    // Each recipient on the send page has its own edit of this name. The exact list also shows
    // that no empty recipient is left beside the two.
    QStringList payTo;
    for (QLineEdit* edit : window->pages()->widget(5)->findChildren<QLineEdit*>(QStringLiteral("payTo")))
        payTo << edit->text();
    QCOMPARE(payTo, (QStringList{first, second}));
    // The one notice is that of the first drop; a late refusal of the second drop would raise the
    // count within the wait.
    QTest::qWait(50);
    QCOMPARE(notices->service.notices.size(), 1);
}

void ArdlumeGUITests::closingAndMinimising() {
    // Shared by the blocks below, so each block that sets an option puts it back to false before
    // the next one starts.
    OptionsModel options;
    FakeClientModel client(&options);
    // Closes the window in the application's own event loop: 0 when that was told to quit, else the 7 of the
    // fallback. (A quit outside the application's loop would end every later nested loop at once.)
    auto closeInLoop = [](QWidget* window) {
        QTimer::singleShot(0, window, [window] { window->close(); });
        // Local to the call, so it is destroyed when the loop ends early and cannot stop a later
        // loop.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        fallback.start(300);
        return QCoreApplication::exec();
    };
    {
        auto window = MakeWindow();
        window->bindClientModel(&client);
        QCOMPARE(closeInLoop(window.get()), 0);
    }
    {
        QVERIFY(options.setData(options.index(OptionsModel::HideOnClose), true, Qt::EditRole));
        auto window = MakeWindow();
        window->bindClientModel(&client);
        // The fallback's 7: the close only hid the window and the application went on running.
        QCOMPARE(closeInLoop(window.get()), 7);
        QVERIFY(window->isHidden());
        QVERIFY(options.setData(options.index(OptionsModel::HideOnClose), false, Qt::EditRole));
    }
    {
        // Minimising with minimise-to-tray hides the window; the tray's show / hide shows it again.
        QVERIFY(options.setData(options.index(OptionsModel::HideToTray), true, Qt::EditRole));
        auto window = MakeWindow();
        window->bindClientModel(&client);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->showMinimized();
        // The window hides in reaction to the minimising, which may take further turns of the
        // event loop.
        QTRY_VERIFY(window->isHidden());
        ActionNamed(window.get(), QStringLiteral("&Show / Hide"))->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(options.setData(options.index(OptionsModel::HideToTray), false, Qt::EditRole));
    }
}

void ArdlumeGUITests::backup() {
    auto window = MakeWindow();
    OptionsModel options;
    FakeWalletModel wallet(&options);
    window->bindWalletModels(&wallet, nullptr);
    QString caption, filter;
    // Stands in for the file dialog: it keeps the caption and filter it was given, reports that
    // filter as the chosen one and returns a path without a suffix. It refers to local variables,
    // so it has to be removed before the test ends.
    GUIUtil::SetSaveFileNameDialog([&](QWidget*, const QString& c, const QString&, const QString& f, QString* chosen) {
        caption = c;
        filter = f;
        if (chosen) *chosen = f;
        return QStringLiteral("/tmp/tovalint-backup");
    });
    QAction* backupAction = ActionNamed(window.get(), QStringLiteral("&Backup Wallet..."));
    {
        ModalResponder responder;
        backupAction->trigger();
        // A successful backup is silent.
        QVERIFY(responder.Seen().isEmpty());
    }
    QCOMPARE(caption, QStringLiteral("Backup Wallet"));
    QCOMPARE(filter, QStringLiteral("Wallet Data (*.dat)"));
    // The suffix was added from the chosen filter: "*.dat" turns "tovalint-backup" into
    // "tovalint-backup.dat".
    QCOMPARE(wallet.copiedTo, QStringList{QStringLiteral("/tmp/tovalint-backup.dat")});

    // The fake still notes the path of a copy that fails, so the list holds two entries from here
    // on.
    wallet.fCopySucceeds = false;
    ModalResponder responder;
    backupAction->trigger();
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Backup Failed"));
    QCOMPARE(responder.Seen()[0].text,
             QStringLiteral("There was an error trying to save the wallet data to the new location."));

    // A cancelled dialog copies nothing.
    GUIUtil::SetSaveFileNameDialog(
        [](QWidget*, const QString&, const QString&, const QString&, QString*) { return QString(); });
    backupAction->trigger();
    // Still the successful and the failed copy; the cancelled dialog added no third.
    QCOMPARE(wallet.copiedTo.size(), 2);
    GUIUtil::SetSaveFileNameDialog(nullptr);
}

void ArdlumeGUITests::testNetwork() {
    auto window = MakeWindow();
    OptionsModel options;
    FakeClientModel client(&options);
    // Set before binding, as the window adds the network's name when it gets the model. Without a
    // model the title has no such ending.
    client.fTestNet = true;
    window->bindClientModel(&client);
    QCOMPARE(window->windowTitle(), QStringLiteral("Tovalint - Wallet [testnet]"));
    auto* tray = window->findChild<QSystemTrayIcon*>();
    QCOMPARE(tray->toolTip(), QStringLiteral("Tovalint client [testnet]"));
}

void ArdlumeGUITests::themesOfTheFolder() {
    // The files, folders and stored name below have to be in place before the window is made.
    const QString themes = programFolder->path() + QStringLiteral("/themes");
    WriteFile(themes + QStringLiteral("/Alpha/styles.qss"),
              "/** [VARS]\n@bg = #102030\n@bgx=#ffffff\n[/VARS] */\n"
              "QWidget { background: @bg; image: url($theme-dir/x.png); }\nQLabel { color: @bgx; }\n");
    WriteFile(themes + QStringLiteral("/beta/styles.qss"), "QLabel { color: red; }");
    WriteFile(themes + QStringLiteral("/Celestial/styles.qss"), "QLabel { color: navy; }");
    // A folder without a style sheet is still listed as a theme, while one whose name starts with
    // a dot is not.
    QDir().mkpath(themes + QStringLiteral("/NoSheet"));
    QDir().mkpath(themes + QStringLiteral("/.hidden"));
    QSettings().setValue(QStringLiteral("Template"), QStringLiteral("Alpha"));

    auto window = MakeWindow();
    // Sorted without regard to case; otherwise "beta" would come after "Celestial".
    QCOMPARE(window->themes(), (QStringList{"Alpha", "beta", "Celestial", "NoSheet"}));
    QCOMPARE(window->loadedTheme(), QStringLiteral("Alpha"));
    // "@bg" sorts before "@bgx", so "@bgx" becomes "#102030x".
    const QString alpha = QStringLiteral("/** [VARS]\n#102030 = #102030\n#102030x=#ffffff\n[/VARS] */\n"
                                         "QWidget { background: #102030; image: url(%1/Alpha/x.png); }\n"
                                         "QLabel { color: #102030x; }\n")
                              .arg(themes);
    QCOMPARE(qApp->styleSheet(), alpha);
    QStringList menu;
    for (QAction* action : window->findChild<QMenuBar*>()->actions())
        menu << action->text();
    // The themes menu is added after the three fixed ones.
    QCOMPARE(menu.last(), QStringLiteral("&Themes"));
    QAction* betaAction = ActionNamed(window.get(), QStringLiteral("beta"));
    QCOMPARE(betaAction->toolTip(), QStringLiteral("Switch to beta theme"));

    // The reload key reads the file again.
    WriteFile(themes + QStringLiteral("/Alpha/styles.qss"),
              "/** [VARS]\n@fg = green\n[/VARS] */\nQLabel { color: @fg; }");
    // The name of the theme has not changed, only its file, so the new sheet can come from nothing
    // but a fresh read. The variables of the old file are gone with it.
    QTest::keyClick(window.get(), Qt::Key_Dollar, Qt::ShiftModifier);
    QCOMPARE(qApp->styleSheet(), QStringLiteral("/** [VARS]\ngreen = green\n[/VARS] */\nQLabel { color: green; }"));

    // A theme from the menu replaces the sheet and is remembered; a theme without a sheet leaves the base theme.
    betaAction->trigger();
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    QCOMPARE(QSettings().value(QStringLiteral("Template")).toString(), QStringLiteral("beta"));
    // With no sheet of its own the theme shows the one of Celestial, the navy text. The name
    // remembered is still the chosen one.
    ActionNamed(window.get(), QStringLiteral("NoSheet"))->trigger();
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: navy; }"));
    QCOMPARE(QSettings().value(QStringLiteral("Template")).toString(), QStringLiteral("NoSheet"));
    SaveScreenshot(window.get(), QStringLiteral("ardlumegui_theme_celestial_base"));
}

void ArdlumeGUITests::storedNameOutsideTheFolder() {
    const QString themes = programFolder->path() + QStringLiteral("/themes");
    WriteFile(themes + QStringLiteral("/Celestial/styles.qss"), "QLabel { color: navy; }");
    // A real sheet at the place "../x" leads to from the themes folder. If the stored name were
    // simply joined to the path, the red background would load.
    WriteFile(programFolder->path() + QStringLiteral("/x/styles.qss"), "QWidget { background: red; }");
    QSettings().setValue(QStringLiteral("Template"), QStringLiteral("../x"));

    auto window = MakeWindow();
    // Celestial is there too but is not used: a stored name that is no theme of the folder gives
    // the built-in look, unlike a listed theme without a sheet.
    QCOMPARE(qApp->styleSheet(), ArdlumeGUI::builtInStyleSheet());
    // Refusing the name does not overwrite the setting.
    QCOMPARE(QSettings().value(QStringLiteral("Template")).toString(), QStringLiteral("../x"));
    // Nor does the reload key read it.
    QTest::keyClick(window.get(), Qt::Key_Dollar, Qt::ShiftModifier);
    QCOMPARE(qApp->styleSheet(), ArdlumeGUI::builtInStyleSheet());

    // A remembered theme whose folder went: the built-in look, and the name stays.
    QSettings().setValue(QStringLiteral("Template"), QStringLiteral("Gone"));
    // The new window is built while the old one still exists, and the old one is destroyed by the
    // assignment.
    window = MakeWindow();
    QCOMPARE(qApp->styleSheet(), ArdlumeGUI::builtInStyleSheet());
    QCOMPARE(QSettings().value(QStringLiteral("Template")).toString(), QStringLiteral("Gone"));
}

void ArdlumeGUITests::noThemesFolder() {
    // The program folder exists but is empty, so the themes folder is missing altogether.
    auto window = MakeWindow();
    QVERIFY(window->themes().isEmpty());
    QVERIFY(window->themeFolder().isEmpty());
    for (QAction* action : window->findChild<QMenuBar*>()->actions())
        QVERIFY(action->text() != QStringLiteral("&Themes"));
    // The reload key keeps the built-in look and remembers nothing.
    QTest::keyClick(window.get(), Qt::Key_Dollar, Qt::ShiftModifier);
    QCOMPARE(qApp->styleSheet(), ArdlumeGUI::builtInStyleSheet());
    // init() cleared the settings, so the key could be here only if the window or the reload had
    // written it.
    QVERIFY(!QSettings().contains(QStringLiteral("Template")));
}

TOVALINT_GUI_TEST_MAIN(ArdlumeGUITests)
#include "ardlumegui_tests.moc"

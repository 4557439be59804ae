/*
 * Builds the wallet's frameless main window and keeps its pages, menus, tray icon and status bar
 * in step with the models bound to it. One set of actions, made first, is shared by the page tool
 * bar, the title-bar menus and the tray menu; a page action ends in showPage, which checks its
 * button and switches the page stack. The constructor builds widgets without data, and the bind
 * methods later pass the models on to the pages and connect their signals. From then on model
 * signals drive the indicators and the notices, while a timer refreshes the staking icon. A style
 * sheet from the themes folder can replace the built-in one for the whole application.
 */
#include "qt/ardlumegui.h"

#include "qt/aboutdialog.h"
#include "qt/activelabel.h"
#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/ardlumeunits.h"
#include "qt/askpassphrasedialog.h"
#include "qt/clientmodel.h"
#include "qt/guiutil.h"
#include "qt/messagemodel.h"
#include "qt/messagepage.h"
#include "qt/notificator.h"
#include "qt/optionsdialog.h"
#include "qt/optionsmodel.h"
#include "qt/overviewpage.h"
#include "qt/rpcconsole.h"
#include "qt/sendcoinsdialog.h"
#include "qt/signverifymessagedialog.h"
#include "qt/statusindicators.h"
#include "qt/themeloader.h"
#include "qt/transactiontablemodel.h"
#include "qt/transactionview.h"
#include "qt/walletmodel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QMovie>
#include <QPainterPath>
#include <QProgressBar>
#include <QRegion>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace {

// The indicators of the status bar are drawn at this size.
constexpr int INDICATOR_SIZE = 16;
// A starting limit in pixels, not a final one: buildTitleBar raises it when the finished menus ask
// for more. A size hint of 260 gives 260, one of 180 leaves 220.
constexpr int MENU_BAR_MAX_WIDTH = 220;
constexpr int MASK_CORNER_RADIUS = 3;
// Serves both as the fixed height of the bottom bar and as the side of its square icon size, so
// changing it alters both.
constexpr int STATUS_BAR_HEIGHT = 28;
constexpr int PROGRESS_BAR_WIDTH = 600;

// The settings key of the theme last loaded, and the two themes with a meaning of their own.
const QString THEME_SETTING = QStringLiteral("Template");
// Used when no theme name is stored. If the themes folder has no theme of this name, nothing is
// loaded and the built-in style sheet stays in force.
const QString DEFAULT_THEME = QStringLiteral("Default");
// changeTheme loads this theme before any other, so its look is what remains when the chosen
// theme's sheet cannot be read.
const QString BASE_THEME = QStringLiteral("Celestial");

// The look of the application until a theme replaces it. Selectors with # match object names given
// in the build methods, such as toolbar, toolbar2, spacer2 and OverviewButton; renaming only one
// side drops the rules without an error. The pieces are joined into one string with nothing
// between them, so each must end where the next can follow.
const char* const BUILT_IN_STYLE_SHEET =
    "QMainWindow { padding: 0px; border: 0px; }"
    "#frame { }"
    "QToolBar QLabel, QToolBar QLabel:item { padding-top: 0px; padding-bottom: 0px; spacing: 0px; border: 0px; }"
    "#spacer2 { background: rgb(26, 0, 13); border: none; }"
    "#spacer { background: rgb(152, 50, 101); border: none; }"
    "#toolbar2 { border: none; width: 0px; height: 0px; padding-top: 0px; padding-bottom: 0px;"
    " background-color: rgb(0,0,0); }"
    "#toolbar { border: 0px; height: 100%; padding-top: 0px; padding-left: 0px; padding-right: 0px;"
    " background: rgb(255, 255, 255); text-align: left; color: black; min-width: 200px; max-width: 200px; }"
    "QToolBar QToolButton { font-family: Ubuntu; font-size: 16px; border: 0px; padding: 0px; width: 200px;"
    " color: black; text-align: left; background-color: rgb(255, 255, 255); }"
    "#OverviewButton:hover, #SendButton:hover, #ReceiveButton:hover, #HistoryButton:hover,"
    " #AddressBookButton:hover, #SideStakeButton:hover, #MessageButton:hover"
    " { background-color: rgb(255, 141, 183); border: none; }"
    "#OverviewButton:checked, #SendButton:checked, #ReceiveButton:checked, #HistoryButton:checked,"
    " #AddressBookButton:checked, #SideStakeButton:checked, #MessageButton:checked"
    " { background-color: rgb(255, 121, 170); border: none; }"
    "#labelMiningIcon { padding-left: 5px; font-family: Century Gothic; font-size: 10px; width: 100%;"
    " text-align: center; color: white; }"
    "QMenu { background: rgb(0,0,0); color: white; padding-bottom: 10px; }"
    "QMenu::item { color: white; background: transparent; }"
    "QMenu::item:selected, QMenuBar::item:selected { background: qlineargradient(x1: 0, y1: 0, x2: 0.5, y2: 0.5,"
    " stop: 0 rgb(255, 101, 183), stop: 1 rgb(255, 101, 183)); }"
    // Qt reads no font size on a menu bar's items, so the bar carries the items' size: at the default size the
    // three menus would not fit the bar's 220 pixels.
    "QMenuBar { background: rgb(0,0,0); color: white; font-size: 12px; }"
    "QMenuBar::item { font-size: 12px; padding-top: 8px; padding-bottom: 8px; padding-left: 15px;"
    " padding-right: 15px; color: white; background: transparent; }";

// Set on the page stack itself, so it wins over the application's sheet and a theme's conflicting
// background does not show. The gradient ends at 4% of the width and its last colour fills the
// rest: on a stack 1000 pixels wide the first 40 pixels shade from pink to near white.
const char* const PAGE_STACK_STYLE_SHEET =
    "#StackedWidget{background-color:qlineargradient(spread:pad, x1:0, y1:0, x2:.04, y2:0, stop:0 rgba(255, 121, "
    "170, 255), stop:1 rgba(255, 245, 250, 255));}";

// Set on the bar itself, like the page stack's sheet, so a loaded theme does not override these
// properties.
const char* const PROGRESS_BAR_STYLE_SHEET =
    "QProgressBar { background-color: #e8e8e8; border: 1px solid grey; border-radius: 7px; padding: 1px; "
    "text-align: center; } QProgressBar::chunk { background: qlineargradient(x1: 0, y1: 0, x2: 0.5, y2: 0.5,stop: "
    "0 rgb(156,219,254), stop: 1 rgb(156,219,254)); border-radius: 7px; margin: 0px; }";

// The rich text of a title-bar button showing the given image.
QString ImageHtml(const char* pszImage) {
    return QStringLiteral("<html><head/><body><p><img src=\"%1\"/></p></body></html>").arg(QLatin1String(pszImage));
}

// A page button's icon: the plain image, and its "_s" form when the button is active.
QIcon PageIcon(const QString& name) {
    // No image is added for Normal with On. Qt then falls back to the Active image of the same
    // state, so a checked button shows the "_s" form even when the mouse is elsewhere.
    QIcon icon;
    icon.addFile(name, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(name + QStringLiteral("_s"), QSize(), QIcon::Active, QIcon::Off);
    icon.addFile(name + QStringLiteral("_s"), QSize(), QIcon::Active, QIcon::On);
    return icon;
}

// QIcon does not enlarge an image, so a source smaller than 16 pixels gives a smaller pixmap.
QPixmap IndicatorPixmap(const QString& name) { return QIcon(name).pixmap(INDICATOR_SIZE, INDICATOR_SIZE); }

} // namespace

QString ArdlumeGUI::builtInStyleSheet() { return QString::fromLatin1(BUILT_IN_STYLE_SHEET); }

// The order of the steps matters. Themes are listed before the actions and menus made from them,
// actions exist before the bars and the tray menu that show them, and pages and the status bar
// come before the connections that use them. No model is bound yet when this returns.
ArdlumeGUI::ArdlumeGUI(QWidget* parent) : QMainWindow(parent) {
    // The rounded mask is cut from the same two constants, so the window must not be resized
    // without a new mask.
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    // Without a system frame there is no native title bar: buildTitleBar supplies the buttons, and
    // the mouse handlers below do the moving.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(tr("Tovalint") + QStringLiteral(" - ") + tr("Wallet"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Ubuntu-Bold"));
    // Must come before listThemes, which may load a stored theme: a later setStyleSheet replaces
    // the earlier sheet entirely, so in the other order the built-in look would win.
    qApp->setStyleSheet(builtInStyleSheet());
    const QIcon appIcon(QStringLiteral(":icons/ardlume"));
    QApplication::setWindowIcon(appIcon);
    setWindowIcon(appIcon);

    // The argument has to be the member themeNames itself. listThemes fills it by reference and
    // then calls loadTheme, which looks the name up in the member; with a local list the stored
    // theme would not be found.
    listThemes(themeNames);
    setAcceptDrops(true);

    buildActions();
    buildTitleBar();
    buildToolBars();
    buildTrayIcon();
    buildPages();

    const QPainterPath outline = [] {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT), MASK_CORNER_RADIUS, MASK_CORNER_RADIUS,
                            Qt::AbsoluteSize);
        return path;
    }();
    // Cuts the window to the rounded outline. Pixels outside the mask are neither painted nor
    // receive mouse clicks.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    buildStatusBar();
    // One movie for the life of the window, started and stopped by setNumBlocks. It has to exist
    // before a client model is bound, as binding calls that method at once.
    syncSpinner = new QMovie(QStringLiteral(":/movies/update_spinner"), "mng", this);

    // Two slots hang on one signal and run in the order they are connected: the history page is
    // opened first, then the clicked transaction is focused in it.
    connect(overviewPage, &OverviewPage::transactionClicked, this, &ArdlumeGUI::gotoHistoryPage);
    connect(overviewPage, &OverviewPage::transactionClicked, transactionView, &TransactionView::focusTransaction);
    // These names are matched as text at run time, so a renamed signal or slot still compiles and
    // only the connection fails.
    connect(transactionView, SIGNAL(doubleClicked(QModelIndex)), transactionView, SLOT(showDetails()));

    rpcConsole = new RPCConsole(this);
    connect(openRPCConsoleAction, &QAction::triggered, rpcConsole, &QWidget::show);
    connect(quitAction, &QAction::triggered, rpcConsole, &QWidget::hide);

    connect(addressBookPage, &AddressBookPage::verifyMessage, this,
            [this](const QString& addr) { gotoVerifyMessageTab(addr); });
    connect(receivePage, &AddressBookPage::signMessage, this,
            [this](const QString& addr) { gotoSignMessageTab(addr); });

    // Sets the checked button and the visible page together, so the tool bar and the stack agree
    // from the start.
    gotoOverviewPage();
}

ArdlumeGUI::~ArdlumeGUI() {
    // The icon is a child object and is deleted only after this body has run; hiding it here takes
    // it out of the tray first.
    if (trayIcon) trayIcon->hide();
}

// Creates the actions and connects them, but places none. It reads themeNames, so the themes must
// have been listed before, and the later build methods rely on the action members it fills.
void ArdlumeGUI::buildActions() {
    pageGroup = new QActionGroup(this);
    pageGroup->setExclusive(true);
    // One row of the table below. ppAction points at the member that receives the new action. The
    // texts are only marked for translation here and are translated by tr() in the loop.
    struct PageAction {
        QAction** ppAction;
        const char* pszText;
        const char* pszIcon;
        const char* pszToolTip;
        Qt::Key key;
        void (ArdlumeGUI::*goTo)();
    };
    const PageAction pageActions[] = {
        {&overviewAction, QT_TR_NOOP("&Overview"), ":/icons/overview", QT_TR_NOOP("Show general overview of wallet"),
         Qt::Key_1, &ArdlumeGUI::gotoOverviewPage},
        {&sendCoinsAction, QT_TR_NOOP("&Send coins"), ":/icons/send", QT_TR_NOOP("Send coins to a Tovalint address"),
         Qt::Key_2, &ArdlumeGUI::gotoSendCoinsPage},
        {&receiveCoinsAction, QT_TR_NOOP("&Receive coins"), ":/icons/receiving_addresses",
         QT_TR_NOOP("Show the list of addresses for receiving payments"), Qt::Key_3, &ArdlumeGUI::gotoReceiveCoinsPage},
        {&addressBookAction, QT_TR_NOOP("&Address Book"), ":/icons/address-book",
         QT_TR_NOOP("Edit the list of stored addresses and labels"), Qt::Key_4, &ArdlumeGUI::gotoAddressBookPage},
        {&sideStakeAction, QT_TR_NOOP("&Side Stakes"), ":/icons/sidestake",
         QT_TR_NOOP("Edit the list of addresses for staking out."), Qt::Key_5, &ArdlumeGUI::gotoStakeCoinsPage},
        {&historyAction, QT_TR_NOOP("&Transactions"), ":/icons/history", QT_TR_NOOP("Browse transaction history"),
         Qt::Key_6, &ArdlumeGUI::gotoHistoryPage},
        {&messageAction, QT_TR_NOOP("&Messages"), ":/icons/message", QT_TR_NOOP("View and Send Private Messages"),
         Qt::Key_7, &ArdlumeGUI::gotoMessagePage},
    };
    for (const PageAction& page : pageActions) {
        auto* action = new QAction(PageIcon(QString::fromLatin1(page.pszIcon)), tr(page.pszText), this);
        action->setToolTip(tr(page.pszToolTip));
        action->setCheckable(true);
        // Combines Alt with the row's digit, so Overview opens with Alt+1 and Messages with Alt+7.
        // A new row needs a digit of its own, or the two shortcuts become ambiguous.
        action->setShortcut(QKeySequence(int(Qt::ALT) | int(page.key)));
        pageGroup->addAction(action);
        // Copied out of the table because the lambda outlives it: pageActions is a local array,
        // gone when this method returns, and a captured reference to page would dangle.
        const auto goTo = page.goTo;
        // triggered fires on a click, a shortcut or trigger(), but not on setChecked(). That is
        // why showPage can check the action without starting this slot again.
        connect(action, &QAction::triggered, this, [this, goTo] {
            // Page actions also sit in the tray menu and can be chosen while the window is hidden
            // or minimized, so the window is brought back before the page changes.
            showNormalIfMinimized();
            (this->*goTo)();
        });
        *page.ppAction = action;
    }

    // Accepts a null icon for a text-only action. An empty tool tip is not set, which leaves Qt's
    // default, the action's own text.
    auto makeAction = [this](const char* pszIcon, const QString& text, const QString& toolTip) {
        auto* action = pszIcon ? new QAction(QIcon(QString::fromLatin1(pszIcon)), text, this) : new QAction(text, this);
        if (!toolTip.isEmpty()) action->setToolTip(toolTip);
        return action;
    };
    quitAction = makeAction(":/icons/quit", tr("E&xit"), tr("Quit application"));
    quitAction->setShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_Q)));
    // On macOS the menu roles move an entry into the application menu, whichever menu it was added
    // to. The roles set on the about, Qt and options entries do the same.
    quitAction->setMenuRole(QAction::QuitRole);
    aboutAction = makeAction(":/icons/ardlume", tr("&About Tovalint"), tr("Show information about Tovalint"));
    aboutAction->setMenuRole(QAction::AboutRole);
    // Qt's own 64-pixel logo, from the resources of Qt's widgets library.
    aboutQtAction =
        new QAction(QIcon(QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png")), tr("About &Qt"), this);
    aboutQtAction->setToolTip(tr("Show information about Qt"));
    aboutQtAction->setMenuRole(QAction::AboutQtRole);
    optionsAction = makeAction(":/icons/options", tr("&Options..."), tr("Modify configuration options for Tovalint"));
    optionsAction->setMenuRole(QAction::PreferencesRole);
    toggleHideAction = makeAction(":/icons/ardlume", tr("&Show / Hide"), QString());
    encryptWalletAction = makeAction(":/icons/lock_closed", tr("&Encrypt Wallet..."), tr("Encrypt or decrypt wallet"));
    // Being checkable, the action flips its mark before triggered is sent, and the new mark
    // arrives in encryptWallet as its argument.
    encryptWalletAction->setCheckable(true);
    backupWalletAction =
        makeAction(":/icons/filesave", tr("&Backup Wallet..."), tr("Backup wallet to another location"));
    changePassphraseAction =
        makeAction(":/icons/key", tr("&Change Passphrase..."), tr("Change the passphrase used for wallet encryption"));
    unlockWalletAction = makeAction(":/icons/lock_open", tr("&Unlock Wallet..."), tr("Unlock wallet"));
    lockWalletAction = makeAction(":/icons/lock_closed", tr("&Lock Wallet"), tr("Lock wallet"));
    signMessageAction = makeAction(":/icons/edit", tr("Sign &message..."), QString());
    verifyMessageAction = makeAction(":/icons/transaction_0", tr("&Verify message..."), QString());
    openRPCConsoleAction =
        makeAction(":/icons/debugwindow", tr("&Debug window"), tr("Open debugging and diagnostic console"));
    // These two have no text or icon because no menu shows them; the labels in the title bar
    // trigger them.
    minimizeAction = new QAction(this);
    closeAction = new QAction(this);

    connect(quitAction, &QAction::triggered, qApp, &QApplication::quit);
    connect(aboutAction, &QAction::triggered, this, &ArdlumeGUI::aboutClicked);
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(optionsAction, &QAction::triggered, this, &ArdlumeGUI::optionsClicked);
    connect(toggleHideAction, &QAction::triggered, this, &ArdlumeGUI::toggleHidden);
    connect(encryptWalletAction, &QAction::triggered, this, &ArdlumeGUI::encryptWallet);
    connect(backupWalletAction, &QAction::triggered, this, &ArdlumeGUI::backupWallet);
    connect(changePassphraseAction, &QAction::triggered, this, &ArdlumeGUI::changePassphrase);
    connect(unlockWalletAction, &QAction::triggered, this, &ArdlumeGUI::unlockWallet);
    connect(lockWalletAction, &QAction::triggered, this, &ArdlumeGUI::lockWallet);
    // The lambda drops the checked flag that triggered carries and opens the tab with no address.
    // The pages' own signals, connected in the constructor, pass one.
    connect(signMessageAction, &QAction::triggered, this, [this] { gotoSignMessageTab(); });
    connect(verifyMessageAction, &QAction::triggered, this, [this] { gotoVerifyMessageTab(); });
    connect(minimizeAction, &QAction::triggered, this, &QWidget::showMinimized);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    // Past the room for theme actions, further theme folders are left out of the menu.
    for (int i = 0; i < themeNames.size() && i < MAX_THEMES; ++i) {
        // A copy of the name, captured by value, so the action does not depend on the list or on
        // the loop variable later.
        const QString name = themeNames[i];
        auto* action = new QAction(QIcon(QStringLiteral(":/icons/options")), name, this);
        action->setToolTip(QStringLiteral("Switch to ") + name + QStringLiteral(" theme"));
        action->setStatusTip(action->toolTip());
        connect(action, &QAction::triggered, this, [this, name] { changeTheme(name); });
        themeActions[size_t(i)] = action;
    }
}

// Puts logo, menus and the two window buttons in one widget that stands in for the native title
// bar. It needs the actions from buildActions, and it runs after the theme is loaded so that the
// width measured at the end is that of the real look.
void ArdlumeGUI::buildTitleBar() {
    menuBar = new QMenuBar;
    menuBar->setMaximumWidth(MENU_BAR_MAX_WIDTH);

    auto* titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("titleBar"));
    // With no selector the rule also applies to the child widgets, which gives the labels the same
    // black background.
    titleBar->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,255)"));
    auto* layout = new QHBoxLayout(titleBar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* logo = new QLabel(ImageHtml(":/icons/tovalint-32"), titleBar);
    layout->addWidget(logo);
    layout->addWidget(menuBar);
    // Takes up the free width, which keeps the logo and menus at the left and the minimize and
    // close labels at the right edge.
    layout->addStretch(1);
    minimizeLabel = new ActiveLabel(QString(), titleBar);
    minimizeLabel->setObjectName(QStringLiteral("minimizeLabel"));
    minimizeLabel->setText(ImageHtml(":/icons/min"));
    closeLabel = new ActiveLabel(QString(), titleBar);
    closeLabel->setObjectName(QStringLiteral("closeLabel"));
    closeLabel->setText(ImageHtml(":/icons/close"));
    layout->addWidget(minimizeLabel);
    layout->addWidget(closeLabel);
    // The labels only trigger the actions, so a click on the close label goes through
    // QWidget::close and meets the same closeEvent as any other way of closing.
    connect(minimizeLabel, &ActiveLabel::clicked, minimizeAction, &QAction::trigger);
    connect(minimizeLabel, &ActiveLabel::hovered, this, &ArdlumeGUI::minHover);
    connect(minimizeLabel, &ActiveLabel::unhovered, this, &ArdlumeGUI::minUnhover);
    connect(closeLabel, &ActiveLabel::clicked, closeAction, &QAction::trigger);
    connect(closeLabel, &ActiveLabel::hovered, this, &ArdlumeGUI::closeHover);
    connect(closeLabel, &ActiveLabel::unhovered, this, &ArdlumeGUI::closeUnhover);
    // Shows the widget in the place of the menu bar and passes its ownership to the main window.
    setMenuWidget(titleBar);

    QMenu* file = menuBar->addMenu(tr("&File"));
    file->addAction(backupWalletAction);
    file->addAction(signMessageAction);
    file->addAction(verifyMessageAction);
    file->addSeparator();
    file->addAction(quitAction);

    QMenu* settings = menuBar->addMenu(tr("&Settings"));
    settings->addAction(encryptWalletAction);
    settings->addAction(changePassphraseAction);
    settings->addAction(unlockWalletAction);
    settings->addAction(lockWalletAction);
    settings->addSeparator();
    settings->addAction(optionsAction);

    QMenu* help = menuBar->addMenu(tr("&Help"));
    help->addAction(openRPCConsoleAction);
    help->addSeparator();
    help->addAction(aboutAction);
    help->addAction(aboutQtAction);

    // Without a themes folder, or with an empty one, the list is empty and the menu is left out.
    // Null entries are skipped because the array has room for more themes than may exist.
    if (!themeNames.isEmpty()) {
        QMenu* themes = menuBar->addMenu(tr("&Themes"));
        for (QAction* action : themeActions)
            if (action) themes->addAction(action);
    }
    // Wide enough for every menu in the loaded look: beyond its width a menu would hide behind the bar's faint
    // extension arrow, as the fourth one does at 220 pixels.
    menuBar->setMaximumWidth(std::max(MENU_BAR_MAX_WIDTH, menuBar->sizeHint().width()));
}

void ArdlumeGUI::buildToolBars() {
    pageToolBar = new QToolBar(tr("Tabs toolbar"), this);
    pageToolBar->setObjectName(QStringLiteral("toolbar"));
    addToolBar(Qt::LeftToolBarArea, pageToolBar);
    pageToolBar->setOrientation(Qt::Vertical);
    pageToolBar->setMovable(false);
    pageToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Stops a right click on the bar from opening the main window's own menu, which could hide the
    // bar and with it the page buttons.
    pageToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    pageToolBar->layout()->setContentsMargins(0, 0, 0, 0);
    // The names are the ones the style sheet's hover and checked rules use. A page left out here
    // has no button in the bar, and one with an unlisted name gets no highlight.
    const std::pair<QAction*, const char*> buttons[] = {
        {overviewAction, "OverviewButton"},    {sendCoinsAction, "SendButton"},
        {receiveCoinsAction, "ReceiveButton"}, {addressBookAction, "AddressBookButton"},
        {sideStakeAction, "SideStakeButton"},  {historyAction, "HistoryButton"},
        {messageAction, "MessageButton"},
    };
    for (const auto& [action, pszName] : buttons) {
        pageToolBar->addAction(action);
        // The button exists only once the action has been added to the bar, so asking for it any
        // earlier would give null.
        pageToolBar->widgetForAction(action)->setObjectName(QString::fromLatin1(pszName));
    }
}

void ArdlumeGUI::buildTrayIcon() {
    trayIcon = new QSystemTrayIcon(this);
    // QSystemTrayIcon does not take ownership of its context menu, so the window is made its
    // parent and deletes it.
    auto* menu = new QMenu(this);
    trayIcon->setContextMenu(menu);
    menu->addAction(toggleHideAction);
    menu->addSeparator();
    menu->addAction(sendCoinsAction);
    menu->addAction(receiveCoinsAction);
    menu->addSeparator();
    menu->addAction(signMessageAction);
    menu->addAction(verifyMessageAction);
    menu->addSeparator();
    menu->addAction(optionsAction);
    menu->addAction(openRPCConsoleAction);
    menu->addSeparator();
    menu->addAction(quitAction);
    trayIcon->setToolTip(tr("Tovalint client"));
    trayIcon->setIcon(QIcon(QStringLiteral(":/icons/toolbar")));
    trayIcon->show();
    connect(trayIcon, &QSystemTrayIcon::activated, this, &ArdlumeGUI::trayIconActivated);
    // Created last because it is given the tray icon. The error, URI, transaction and message
    // notices below all go through it.
    notificator = new Notificator(QApplication::applicationName(), trayIcon, this);
}

// Creates the pages and stacks them. They hold no models yet, and the constructor's connections to
// them must come after this call.
void ArdlumeGUI::buildPages() {
    overviewPage = new OverviewPage;
    // The overview page sits inside a scroll area, and the stack holds that area instead of the
    // page. Showing the overview therefore means showing overviewScroll.
    overviewScroll = new QScrollArea;
    overviewScroll->setWidget(overviewPage);
    overviewScroll->setWidgetResizable(true);
    overviewScroll->setFrameShape(QFrame::NoFrame);
    overviewScroll->setFocusPolicy(Qt::NoFocus);
    overviewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Let the page stack's background show through, as it does behind the other pages.
    overviewScroll->setAutoFillBackground(false);
    overviewScroll->viewport()->setAutoFillBackground(false);
    overviewPage->setAutoFillBackground(false);
    transactionsPage = new QWidget;
    auto* outer = new QHBoxLayout(transactionsPage);
    outer->setContentsMargins(20, 5, 0, 0);
    auto* inner = new QVBoxLayout;
    transactionView = new TransactionView(this);
    inner->addWidget(transactionView);
    outer->addLayout(inner);
    // One class serves three pages; the second argument picks the address book each one lists. The
    // side stake page later gets its table from a different wallet model than the other two.
    addressBookPage = new AddressBookPage(AddressBookPage::ManageAddresses, AddressBookPage::SendingBook);
    receivePage = new AddressBookPage(AddressBookPage::ManageAddresses, AddressBookPage::ReceivingBook);
    sideStakePage = new AddressBookPage(AddressBookPage::ManageAddresses, AddressBookPage::SideStakeBook);
    sendPage = new SendCoinsDialog(this);
    messagePage = new MessagePage(this);
    // A dialog of its own, not a page of the stack; the sign and verify methods open it over
    // whatever page is shown.
    signVerifyDialog = new SignVerifyMessageDialog(this);

    pageStack = new QStackedWidget(this);
    pageStack->setObjectName(QStringLiteral("StackedWidget"));
    pageStack->setStyleSheet(QString::fromLatin1(PAGE_STACK_STYLE_SHEET));
    // The order has no effect on navigation, since showPage selects by widget and not by index. A
    // new page must be added here, or setCurrentWidget cannot show it.
    for (QWidget* page : std::initializer_list<QWidget*>{overviewScroll, transactionsPage, sideStakePage, addressBookPage,
                                                         receivePage, sendPage, messagePage})
        pageStack->addWidget(page);
    setCentralWidget(pageStack);
}

// Uses unlockWalletAction, so buildActions must have run. The icons stay blank and the progress
// widgets hidden until the bind methods bring the first state.
void ArdlumeGUI::buildStatusBar() {
    lockIcon = new ActiveLabel;
    lockIcon->setObjectName(QStringLiteral("lockIcon"));
    stakingIcon = new QLabel;
    stakingIcon->setObjectName(QStringLiteral("stakingIcon"));
    connectionsIcon = new QLabel;
    connectionsIcon->setObjectName(QStringLiteral("connectionsIcon"));
    blocksIcon = new QLabel;
    blocksIcon->setObjectName(QStringLiteral("blocksIcon"));
    // With staking disabled there is no timer, and bindClientModel skips its update too, so the
    // icon stays empty. The timer belongs to the icon and is deleted with it.
    if (ClientModel::stakingEnabled()) {
        auto* timer = new QTimer(stakingIcon);
        connect(timer, &QTimer::timeout, this, &ArdlumeGUI::updateStakingIcon);
        timer->start(STAKING_REFRESH_MS);
        updateStakingIcon();
    }
    // The first target of a click. setEncryptionStatus later moves the click between the unlock
    // and lock actions as the wallet's state changes.
    connect(lockIcon, &ActiveLabel::clicked, unlockWalletAction, &QAction::trigger);

    progressLabel = new QLabel;
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    progressLabel->setStyleSheet(QStringLiteral("QLabel { color: white; } "));
    progressLabel->setVisible(false);
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setAlignment(Qt::AlignLeft);
    progressBar->setVisible(false);
    progressBar->setStyleSheet(QString::fromLatin1(PROGRESS_BAR_STYLE_SHEET));
    progressBar->setFixedWidth(PROGRESS_BAR_WIDTH);

    addToolBarBreak(Qt::BottomToolBarArea);
    auto* statusBar = new QToolBar(tr("Tabs toolbar"), this);
    addToolBar(Qt::BottomToolBarArea, statusBar);
    statusBar->setOrientation(Qt::Horizontal);
    statusBar->setMovable(false);
    statusBar->setObjectName(QStringLiteral("toolbar2"));
    statusBar->setFixedHeight(STATUS_BAR_HEIGHT);
    statusBar->setIconSize(QSize(STATUS_BAR_HEIGHT, STATUS_BAR_HEIGHT));
    // The expanding frame fills the bar's free width and holds the progress text and bar, which
    // pushes the four icons to the right edge.
    auto* spacer = new QFrame;
    spacer->setObjectName(QStringLiteral("spacer2"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* spacerLayout = new QHBoxLayout(spacer);
    spacerLayout->setContentsMargins(0, 0, 0, 0);
    spacerLayout->addWidget(progressLabel);
    spacerLayout->addWidget(progressBar);
    spacerLayout->addStretch(1);
    statusBar->addWidget(spacer);
    statusBar->addWidget(blocksIcon);
    statusBar->addWidget(lockIcon);
    statusBar->addWidget(stakingIcon);
    statusBar->addWidget(connectionsIcon);
}

// ---- The models -----------------------------------------------------------------------------------------------

void ArdlumeGUI::bindClientModel(ClientModel* model) {
    // Stored before anything else because setNumBlocks and updateStakingIcon, called further down,
    // read the member and not the parameter.
    clientModel = model;
    if (!model) return;
    // Marks title, icons and tool tips for the test network. The title is extended, not rebuilt,
    // so it relies on the text set in the constructor.
    if (model->onTestNetwork()) {
        setWindowTitle(windowTitle() + QStringLiteral(" ") + tr("[testnet]"));
        const QIcon testIcon(QStringLiteral(":icons/ardlume_testnet"));
        QApplication::setWindowIcon(testIcon);
        setWindowIcon(testIcon);
        if (trayIcon) {
            trayIcon->setToolTip(tr("Tovalint client") + QStringLiteral(" ") + tr("[testnet]"));
            trayIcon->setIcon(QIcon(QStringLiteral(":/icons/toolbar_testnet")));
            toggleHideAction->setIcon(QIcon(QStringLiteral(":/icons/toolbar_testnet")));
        }
        aboutAction->setIcon(QIcon(QStringLiteral(":/icons/toolbar_testnet")));
    }
    // Each indicator is first set from the model's present value and then connected. Without the
    // first call it would stay blank until the next change.
    setNumConnections(model->peerCount());
    connect(model, &ClientModel::numConnectionsChanged, this, &ArdlumeGUI::setNumConnections);
    setNumBlocks(model->chainHeight(), model->peersChainHeight());
    connect(model, &ClientModel::numBlocksChanged, this, &ArdlumeGUI::setNumBlocks);
    connect(model, &ClientModel::error, this, &ArdlumeGUI::error);
    rpcConsole->bindClientModel(model);
    if (ClientModel::stakingEnabled()) updateStakingIcon();
    addressBookPage->bindOptionsModel(model->optionsModel());
    sideStakePage->bindOptionsModel(model->optionsModel());
    receivePage->bindOptionsModel(model->optionsModel());
}

// The main model feeds every page except side stakes and messages. The side stake model supplies
// only its address table, to its own page, and either pointer may be null.
void ArdlumeGUI::bindWalletModels(WalletModel* mainModel, WalletModel* sideStakeModel) {
    walletModel = mainModel;
    sideStakeWalletModel = sideStakeModel;
    if (mainModel) {
        connect(mainModel, &WalletModel::error, this, &ArdlumeGUI::error);
        addressBookPage->bindModel(mainModel->addressTableModel());
        receivePage->bindModel(mainModel->addressTableModel());
        transactionView->bindModel(mainModel);
        overviewPage->bindModel(mainModel);
        sendPage->bindModel(mainModel);
        signVerifyDialog->bindModel(mainModel);
        // Shows the present state at once: lock icon, menu entries and the target of a click on
        // the icon. The connection after it covers later changes.
        setEncryptionStatus(mainModel->encryptionState());
        connect(mainModel, &WalletModel::encryptionStatusChanged, this, &ArdlumeGUI::setEncryptionStatus);
        connect(mainModel->transactionTableModel(), &QAbstractItemModel::rowsInserted, this,
                &ArdlumeGUI::incomingTransaction);
        // Direct: the model waits for the unlock dialog to close.
        connect(mainModel, &WalletModel::requireUnlock, this, &ArdlumeGUI::unlockWallet);
    }
    if (sideStakeModel) sideStakePage->bindModel(sideStakeModel->addressTableModel());
}

// Messages have a model of their own, apart from the wallet's. Its inserted rows lead to
// incomingMessage, as the transaction table's lead to incomingTransaction.
void ArdlumeGUI::bindMessageModel(MessageModel* model) {
    messageModel = model;
    if (!model) return;
    connect(model, &MessageModel::error, this, &ArdlumeGUI::error);
    messagePage->bindModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ArdlumeGUI::incomingMessage);
}

// ---- Messages from the core -----------------------------------------------------------------------------------

void ArdlumeGUI::error(const QString& title, const QString& message, bool modal) {
    // A modal error blocks until the user closes the box. The other kind is a notice that goes
    // away by itself, so the caller continues at once.
    if (modal)
        QMessageBox::critical(this, title, message, QMessageBox::Ok, QMessageBox::Ok);
    else
        notificator->notify(Notificator::NoticeCritical, title, message, QIcon(), NOTICE_TIMEOUT_MS);
}

// The answer goes back through payFee, which must not be null and is written on either answer. The
// caller has to wait for this call, so a queued connection would not do.
void ArdlumeGUI::askFee(qlonglong nFeeRequired, bool* payFee) {
    const QString strMessage =
        tr("This transaction is over the size limit.  You can still send it for a fee of %1, which goes to the nodes "
           "that process your transaction and helps to support the network.  Do you want to pay the fee?")
            .arg(ArdlumeUnits::formatAmountWithUnit(ArdlumeUnits::Zorv, nFeeRequired));
    // Closing the box or pressing Escape counts as Cancel, so the fee is accepted only by an
    // explicit Yes.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Confirm transaction fee"), strMessage, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
    *payFee = answer == QMessageBox::Yes;
}

void ArdlumeGUI::notifyUriRefused() {
    notificator->notify(Notificator::NoticeWarning, tr("URI handling"),
                        tr("URI can not be parsed! This can be caused by an invalid Tovalint address or malformed URI "
                           "parameters."),
                        QIcon(), NOTICE_TIMEOUT_MS);
}

// The send page parses the URI and fills itself in. Only if it accepts is the window brought
// forward and the page shown; a refused URI leaves the current page alone and raises a notice.
void ArdlumeGUI::handleURI(const QString& strURI) {
    if (sendPage->handlePaymentUri(strURI)) {
        showNormalIfMinimized();
        gotoSendCoinsPage();
    } else {
        notifyUriRefused();
    }
}

void ArdlumeGUI::mainToolbarOrientation(Qt::Orientation orientation) {
    if (orientation == Qt::Horizontal) messageAction->setIconText(tr("Private &Messages"));
}

// ---- Pages and dialogs ----------------------------------------------------------------------------------------

void ArdlumeGUI::showPage(QAction* action, QWidget* page) {
    // The single place where button and page are switched together. The action group is exclusive,
    // so checking one action unchecks the previous one.
    action->setChecked(true);
    pageStack->setCurrentWidget(page);
}

void ArdlumeGUI::gotoOverviewPage() { showPage(overviewAction, overviewScroll); }
void ArdlumeGUI::gotoHistoryPage() { showPage(historyAction, transactionsPage); }
void ArdlumeGUI::gotoStakeCoinsPage() { showPage(sideStakeAction, sideStakePage); }
void ArdlumeGUI::gotoAddressBookPage() { showPage(addressBookAction, addressBookPage); }
void ArdlumeGUI::gotoReceiveCoinsPage() { showPage(receiveCoinsAction, receivePage); }
void ArdlumeGUI::gotoSendCoinsPage() { showPage(sendCoinsAction, sendPage); }
void ArdlumeGUI::gotoMessagePage() { showPage(messageAction, messagePage); }

void ArdlumeGUI::gotoSignMessageTab(const QString& addr) {
    // The tab is opened first and the address filled in after it. With an empty address, as from
    // the menu, the preset is skipped.
    signVerifyDialog->openSignTab(true);
    if (!addr.isEmpty()) signVerifyDialog->presetSignAddress(addr);
}

void ArdlumeGUI::gotoVerifyMessageTab(const QString& addr) {
    signVerifyDialog->openVerifyTab(true);
    if (!addr.isEmpty()) signVerifyDialog->presetVerifyAddress(addr);
}

void ArdlumeGUI::optionsClicked() {
    // The dialog edits the options model, so nothing opens until a client model with options has
    // been bound.
    if (!clientModel || !clientModel->optionsModel()) return;
    OptionsDialog dialog(nullptr);
    dialog.bindModel(clientModel->optionsModel());
    dialog.exec();
}

void ArdlumeGUI::aboutClicked() {
    AboutDialog dialog(nullptr);
    dialog.bindModel(clientModel);
    dialog.exec();
}

void ArdlumeGUI::minHover() { minimizeLabel->setText(ImageHtml(":/icons/min_s")); }
void ArdlumeGUI::minUnhover() { minimizeLabel->setText(ImageHtml(":/icons/min")); }
void ArdlumeGUI::closeHover() { closeLabel->setText(ImageHtml(":/icons/close_s")); }
void ArdlumeGUI::closeUnhover() { closeLabel->setText(ImageHtml(":/icons/close")); }

void ArdlumeGUI::trayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click toggles the window. The context menu is opened by Qt itself, and other
    // kinds of activation are ignored.
    if (reason == QSystemTrayIcon::Trigger) toggleHideAction->trigger();
}

// ---- The wallet -----------------------------------------------------------------------------------------------

void ArdlumeGUI::runPassphraseDialog(int purpose) {
    // The number must be a value of AskPassphraseDialog::Purpose, as the cast does not check it.
    // exec() returns only when the dialog is closed, so callers can read the resulting wallet
    // state straight afterwards.
    AskPassphraseDialog dialog(static_cast<AskPassphraseDialog::Purpose>(purpose), this);
    dialog.bindModel(walletModel);
    dialog.exec();
}

// status is the menu entry's new check mark: true asks to encrypt, false to decrypt.
void ArdlumeGUI::encryptWallet(bool status) {
    if (!walletModel) return;
    runPassphraseDialog(status ? AskPassphraseDialog::EncryptWallet : AskPassphraseDialog::DecryptWallet);
    // The click has already flipped the mark, whatever the dialog then did. On a cancelled
    // encryption the state is still CryptNone, and this call clears the mark again.
    setEncryptionStatus(walletModel->encryptionState());
}

void ArdlumeGUI::changePassphrase() { runPassphraseDialog(AskPassphraseDialog::ChangePassphrase); }

// Does nothing unless the wallet is locked. It serves both the user's unlock action and the
// model's requireUnlock signal and tells them apart by sender(), which is valid only in a slot
// called by a signal; calling this method directly would count as the second case.
void ArdlumeGUI::unlockWallet() {
    if (!walletModel) return;
    if (walletModel->encryptionState() == WalletModel::CryptLocked) {
        // The user's own unlock (the menu or the lock indicator) is for staking; a payment's is a full one.
        const bool fUsersOwn = sender() == unlockWalletAction;
        runPassphraseDialog(fUsersOwn ? AskPassphraseDialog::UnlockForStaking : AskPassphraseDialog::UnlockWallet);
        // The messaging keys of the own addresses can be read only while the wallet is unlocked.
        walletModel->addressTableModel()->refreshAddresses();
    }
}

void ArdlumeGUI::backupWallet() {
    if (!walletModel) return;
    const QString fileName = GUIUtil::askSaveFileName(this, tr("Backup Wallet"), QString(), tr("Wallet Data (*.dat)"));
    // An empty name means the user cancelled the file dialog, so it is no failure and gives no
    // warning. A successful copy is silent too.
    if (fileName.isEmpty()) return;
    if (!walletModel->copyWalletFile(fileName))
        QMessageBox::warning(this, tr("Backup Failed"),
                             tr("There was an error trying to save the wallet data to the new location."),
                             QMessageBox::Ok);
}

// ---- The window -----------------------------------------------------------------------------------------------

void ArdlumeGUI::showNormalIfMinimized(bool fToggleHidden) {
    // The cases are tried in order and only the first that fits is acted on: hidden, minimized,
    // covered by other windows, plainly visible. Only in the last case does fToggleHidden matter,
    // so "Show / Hide" on a covered window raises it, and a second use hides it.
    if (isHidden()) {
        show();
        activateWindow();
    } else if (isMinimized()) {
        showNormal();
        activateWindow();
    } else if (GUIUtil::windowIsCovered(this)) {
        raise();
        activateWindow();
    } else if (fToggleHidden) {
        hide();
    }
}

void ArdlumeGUI::toggleHidden() { showNormalIfMinimized(true); }

// Starts moving the window, since there is no system title bar to drag. Only presses that child
// widgets leave unhandled arrive here.
void ArdlumeGUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        dragOrigin = event->pos();
    }
    QMainWindow::mousePressEvent(event);
}

void ArdlumeGUI::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}

void ArdlumeGUI::mouseMoveEvent(QMouseEvent* event) {
    // Both points are relative to the window, so their difference is the step still to make.
    // Pressed at (100, 10) and now at (103, 12), the window moves by (3, 2), which puts the cursor
    // back over (100, 10); dragOrigin therefore stays fixed during the drag. The button test ends
    // a drag whose release was not seen.
    if (dragging && (event->buttons() & Qt::LeftButton)) move(pos() + (event->pos() - dragOrigin));
    QMainWindow::mouseMoveEvent(event);
}

// Closing ends the program only if neither minimizing to the tray nor minimizing on close is set,
// or if there are no options to ask. With either set, just the window closes and the program keeps
// running. Without a client model the event simply goes to the base class.
void ArdlumeGUI::closeEvent(QCloseEvent* event) {
    if (clientModel) {
        const OptionsModel* options = clientModel->optionsModel();
        if (!options || (!options->minimizesToTray() && !options->minimizesOnClose())) QApplication::quit();
    }
    QMainWindow::closeEvent(event);
}

void ArdlumeGUI::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // The base class has handled the event by now. What follows is only for minimizing to the
    // tray, which needs the options model to know whether it is wanted.
    if (e->type() != QEvent::WindowStateChange || !clientModel) return;
    const OptionsModel* options = clientModel->optionsModel();
    if (!options || !options->minimizesToTray()) return;
    const auto* stateEvent = static_cast<QWindowStateChangeEvent*>(e);
    // Only the step into the minimized state counts. A change between normal and maximized, or one
    // that starts from minimized, is left alone.
    if (!(stateEvent->oldState() & Qt::WindowMinimized) && isMinimized()) {
        // A zero timer runs the hide from the event loop, after this handler has returned, so the
        // window is not hidden in the middle of its own state change.
        QTimer::singleShot(0, this, &QWidget::hide);
        e->ignore();
    }
}

void ArdlumeGUI::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here brings no drop, so content without URLs does not reach
    // dropEvent.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ArdlumeGUI::dropEvent(QDropEvent* event) {
    if (event->mimeData()->hasUrls()) {
        // All dropped URLs are offered to the send page, and one accepted is enough to open it.
        // With two URLs of which one is refused, the page opens and no notice appears; the notice
        // comes only when none was accepted.
        int nAccepted = 0;
        for (const QUrl& url : event->mimeData()->urls())
            if (sendPage->handlePaymentUri(url.toString())) ++nAccepted;
        if (nAccepted > 0)
            gotoSendCoinsPage();
        else
            notifyUriRefused();
    }
    event->acceptProposedAction();
}

// ---- Status indicators and notices ----------------------------------------------------------------------------

void ArdlumeGUI::setNumConnections(int count) {
    connectionsIcon->setPixmap(IndicatorPixmap(StatusIndicators::ConnectionIconName(count)));
    connectionsIcon->setToolTip(StatusIndicators::ConnectionToolTip(count));
}

// Shows how far the chain has come. The decision what to display is made by ComputeSyncStatus from
// the two heights, the warnings and the age of the last block; this method only carries it over to
// the widgets.
void ArdlumeGUI::setNumBlocks(int count, int nTotalBlocks) {
    // Without peers there is no height to compare with, so the progress text and bar are hidden.
    // The blocks icon and the tool tips keep what they last showed.
    if (!clientModel || clientModel->peerCount() == 0) {
        progressLabel->setVisible(false);
        progressBar->setVisible(false);
        return;
    }
    const QString strWarnings = clientModel->statusBarWarnings();
    // Seconds since the newest block's time stamp: a clock at 1000 and a block at 400 give 600. A
    // stamp ahead of the local clock gives a negative age.
    const int64_t nAge = ClientModel::nowSeconds() - clientModel->lastBlockTime().toSecsSinceEpoch();
    const StatusIndicators::SyncStatus status =
        StatusIndicators::ComputeSyncStatus(count, nTotalBlocks, strWarnings, nAge);
    if (status.fLabelVisible) progressLabel->setText(status.labelText);
    progressLabel->setVisible(status.fLabelVisible);
    if (status.fBarVisible) {
        progressBar->setFormat(status.barFormat);
        // The maximum is set before the value because QProgressBar ignores a value outside its
        // range. In the reverse order a value above the old maximum would be lost.
        progressBar->setMaximum(status.nBarMaximum);
        progressBar->setValue(status.nBarValue);
    }
    progressBar->setVisible(status.fBarVisible);
    if (status.fCatchingUp) {
        // The label shows either the movie or a pixmap, and setting one replaces the other.
        // Starting a movie that already runs changes nothing, so this may be repeated with each
        // new block.
        blocksIcon->setMovie(syncSpinner);
        syncSpinner->start();
    } else {
        syncSpinner->stop();
        blocksIcon->setPixmap(IndicatorPixmap(QStringLiteral(":/icons/synced")));
    }
    // The overview's out-of-sync mark follows the same flag as the spinner, so the two cannot
    // disagree.
    overviewPage->setOutOfSyncVisible(status.fCatchingUp);
    blocksIcon->setToolTip(status.toolTip);
    progressLabel->setToolTip(status.toolTip);
    progressBar->setToolTip(status.toolTip);
}

// Brings lock icon and wallet menu entries in line with the given state. An unencrypted wallet can
// be encrypted but has nothing to lock, so the icon and both lock entries vanish. A value outside
// the three known states changes nothing.
void ArdlumeGUI::setEncryptionStatus(int status) {
    switch (status) {
    case WalletModel::CryptNone:
        lockIcon->hide();
        encryptWalletAction->setChecked(false);
        encryptWalletAction->setEnabled(true);
        changePassphraseAction->setEnabled(false);
        unlockWalletAction->setVisible(false);
        lockWalletAction->setVisible(false);
        return;
    case WalletModel::CryptLocked:
    case WalletModel::CryptUnlocked:
        break;
    default:
        return;
    }
    const bool fLocked = status == WalletModel::CryptLocked;
    lockIcon->show();
    lockIcon->setPixmap(
        IndicatorPixmap(fLocked ? QStringLiteral(":/icons/lock_closed") : QStringLiteral(":/icons/lock_open")));
    // A click reaches exactly one of the two actions.
    disconnect(lockIcon, &ActiveLabel::clicked, unlockWalletAction, &QAction::trigger);
    // Both connections are removed, whichever is in place, since this method runs repeatedly. A
    // second connect to the same action would trigger it twice on one click.
    disconnect(lockIcon, &ActiveLabel::clicked, lockWalletAction, &QAction::trigger);
    connect(lockIcon, &ActiveLabel::clicked, fLocked ? unlockWalletAction : lockWalletAction, &QAction::trigger);
    lockIcon->setToolTip(fLocked ? tr("Wallet is <b>encrypted</b> and currently <b>locked</b>")
                                 : tr("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"));
    encryptWalletAction->setChecked(true);
    // Once the wallet is encrypted the entry stays checked but can no longer be chosen, while
    // changing the passphrase becomes possible.
    encryptWalletAction->setEnabled(false);
    changePassphraseAction->setEnabled(true);
    // Exactly one of the two entries is visible: unlock while locked, lock while unlocked. It is
    // also the action that a click on the icon triggers.
    unlockWalletAction->setVisible(fLocked);
    lockWalletAction->setVisible(!fLocked);
}

void ArdlumeGUI::lockWallet() {
    if (!walletModel) return;
    walletModel->applyLock(true, CLockedString());
    // The messaging keys of the own addresses show as locked again.
    walletModel->addressTableModel()->refreshAddresses();
}

// Reads into a local variable first, so a failed read leaves the previous weight in stakeWeight
// and not zero.
void ArdlumeGUI::updateWeight() {
    uint64_t nWeight = 0;
    if (clientModel && clientModel->tryReadStakeWeight(&nWeight)) stakeWeight = nWeight;
}

void ArdlumeGUI::updateStakingIcon() {
    // Until a model is bound there is nothing to show; binding one shows the first state.
    if (!clientModel) return;
    updateWeight();
    // Staking counts as on only when both values are nonzero. A search span with a weight of 0,
    // for example, goes on to the "off" part below.
    if (clientModel->lastStakeSearchSpan() != 0 && stakeWeight != 0) {
        uint64_t nNetworkWeight = 0;
        // With cs_main busy the icon keeps its state until the next refresh.
        if (!clientModel->tryReadNetworkWeight(&nNetworkWeight)) return;
        const int nChance =
            StatusIndicators::StakingChancePercent(stakeWeight, nNetworkWeight, clientModel->isFlashHourNow());
        stakingIcon->setPixmap(IndicatorPixmap(QStringLiteral(":/icons/staking_on")));
        stakingIcon->setToolTip(StatusIndicators::StakingOnToolTip(stakeWeight, nNetworkWeight, nChance));
        return;
    }
    // The reasons for "off" are worked out in order of precedence: locked, then offline, then
    // syncing. A later one is looked at only when the earlier ones do not apply, so a locked
    // wallet is not also reported as offline.
    const bool fLocked = clientModel->mainWalletLocked();
    const bool fOffline = !fLocked && !clientModel->anyPeerConnected();
    bool fSyncing = false;
    // If the sync state cannot be read just now, the icon and its tool tip stay as they are and
    // the next timer tick tries again.
    if (!fLocked && !fOffline && !clientModel->tryReadCatchingUp(&fSyncing)) return;
    stakingIcon->setPixmap(IndicatorPixmap(QStringLiteral(":/icons/staking_off")));
    stakingIcon->setToolTip(StatusIndicators::StakingOffToolTip(fLocked, fOffline, fSyncing, stakeWeight));
}

void ArdlumeGUI::incomingTransaction(const QModelIndex&, int start, int) {
    // Reacts to rows added to the transaction table. Just the first new row is looked at, so five
    // rows inserted at once give at most one notice.
    if (!walletModel || !clientModel) return;
    // The bound wallet's own table, whoever called: the row is never read from another model's rows.
    const QAbstractItemModel* model = walletModel->transactionTableModel();
    const OptionsModel* options = walletModel->optionsModel();
    if (!model || !options) return;
    // The row, the user's notification level and the sync state decide whether there is a notice
    // at all; an empty result means silence.
    const std::optional<StatusIndicators::Notice> notice = StatusIndicators::TransactionNotice(
        *model, start, options->notificationLevel(), options->displayUnit(), clientModel->isCatchingUp());
    if (notice)
        notificator->notify(Notificator::NoticeInfo, notice->title, notice->text, notice->icon, NOTICE_TIMEOUT_MS);
}

void ArdlumeGUI::incomingMessage(const QModelIndex&, int start, int) {
    // As with transactions, only the first inserted row is considered, and the notice is optional.
    // No option or sync state is consulted here.
    if (!messageModel) return;
    const std::optional<StatusIndicators::Notice> notice = StatusIndicators::MessageNotice(*messageModel, start);
    if (notice) notificator->notify(Notificator::NoticeInfo, notice->title, notice->text, QIcon(), NOTICE_TIMEOUT_MS);
}

// ---- Themes ---------------------------------------------------------------------------------------------------

void ArdlumeGUI::listThemes(QStringList& themes) {
    // Finds the themes, fills the list and loads the stored choice. If no folder is found, list
    // and folder stay empty, which also leaves out the menu and turns off the reload key.
    themesFolder = ThemeLoader::FindThemesFolder();
    if (themesFolder.isEmpty()) return;
    themes.append(ThemeLoader::ListThemeNames(themesFolder));
    // QSettings gives an empty string when nothing has been stored, and the default name then
    // takes its place.
    const QString strStored = QSettings().value(THEME_SETTING).toString();
    const QString strTheme = strStored.isEmpty() ? DEFAULT_THEME : strStored;
    if (themes.contains(strTheme)) {
        loadTheme(strTheme);
    } else {
        // A stored name that is no theme of the folder ("../x") is never read; it stays stored.
        currentTheme = strTheme;
    }
}

void ArdlumeGUI::loadTheme(const QString& theme) {
    // An empty name removes the style sheet altogether. A name that is not in the list skips both
    // branches and leaves the look as it is, so only names found in the folder are ever read from
    // disk.
    if (theme.isEmpty()) {
        qApp->setStyleSheet(QString());
    } else if (themeNames.contains(theme)) {
        // If reading fails, the sheet in force stays. The name is still taken over and stored
        // below, so the next start tries the theme again.
        QString strSheet;
        if (ThemeLoader::ReadThemeSheet(themesFolder, theme, &strSheet)) qApp->setStyleSheet(strSheet);
    }
    currentTheme = theme;
    QSettings().setValue(THEME_SETTING, theme);
}

// Style sheets replace each other and do not add up, so the first load matters only as a fallback:
// when the second theme cannot be read, the window shows the base look and not that of the theme
// just left. The setting ends up with the chosen name, as the last call stores it.
void ArdlumeGUI::changeTheme(const QString& theme) {
    loadTheme(BASE_THEME);
    if (theme != BASE_THEME) loadTheme(theme);
}

void ArdlumeGUI::keyPressEvent(QKeyEvent* e) {
    // The reload key for theme authors; without a themes folder there is nothing to reload.
    if (e->key() == Qt::Key_Dollar && !themesFolder.isEmpty()) loadTheme(currentTheme);
    // The key goes on to the base class even after a reload.
    QMainWindow::keyPressEvent(e);
}

#ifndef TOVALINT_QT_ARDLUMEGUI_H
#define TOVALINT_QT_ARDLUMEGUI_H

#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <array>
#include <cstdint>

class AboutDialog;
class ActiveLabel;
class AddressBookPage;
class ClientModel;
class MessageModel;
class MessagePage;
class Notificator;
class OverviewPage;
class QAction;
class QActionGroup;
class QLabel;
class QMenuBar;
class QMovie;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class RPCConsole;
class SendCoinsDialog;
class SignVerifyMessageDialog;
class TransactionView;
class WalletModel;

// The main window: a frameless window of fixed size with its own title bar (logo, menus, minimise and close),
// the page buttons on the left, the stack of the seven pages in the middle and the status indicators along the
// bottom; it owns the tray icon, the notices, the debug window and the sign/verify window, and the themes. The
// program makes it before the node starts and binds the models once the node is up; until then every slot that
// needs a model does nothing.
class ArdlumeGUI : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int WINDOW_WIDTH = 1050;
    static constexpr int WINDOW_HEIGHT = 600;
    static constexpr int MAX_THEMES = 100;
    static constexpr int STAKING_REFRESH_MS = 30000;
    static constexpr int NOTICE_TIMEOUT_MS = 10000;

    explicit ArdlumeGUI(QWidget* parent = nullptr);
    ~ArdlumeGUI() override;

    void bindClientModel(ClientModel* model);
    void bindWalletModels(WalletModel* mainModel, WalletModel* sideStakeModel);
    void bindMessageModel(MessageModel* model);

    // The built-in look, which a theme replaces.
    static QString builtInStyleSheet();

    // For tests and the program: what the window holds.
    QStackedWidget* pages() const { return pageStack; }
    const QStringList& themes() const { return themeNames; }
    QString themeFolder() const { return themesFolder; }
    QString loadedTheme() const { return currentTheme; }

public slots:
    void setNumConnections(int count);
    void setNumBlocks(int count, int nTotalBlocks);
    void setEncryptionStatus(int status);
    void error(const QString& title, const QString& message, bool modal);
    void askFee(qlonglong nFeeRequired, bool* payFee);
    void handleURI(const QString& strURI);
    void mainToolbarOrientation(Qt::Orientation orientation);

private slots:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoStakeCoinsPage();
    void gotoAddressBookPage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage();
    void gotoMessagePage();
    void gotoSignMessageTab(const QString& addr = QString());
    void gotoVerifyMessageTab(const QString& addr = QString());
    void optionsClicked();
    void aboutClicked();
    void minHover();
    void minUnhover();
    void closeHover();
    void closeUnhover();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void incomingTransaction(const QModelIndex& parent, int start, int end);
    void incomingMessage(const QModelIndex& parent, int start, int end);
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    void unlockWallet();
    void lockWallet();
    void showNormalIfMinimized(bool fToggleHidden = false);
    void toggleHidden();
    void updateWeight();
    void updateStakingIcon();
    void changeTheme(const QString& theme);
    void loadTheme(const QString& theme);
    void listThemes(QStringList& themes);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* e) override;

private:
    void buildActions();
    void buildTitleBar();
    void buildToolBars();
    void buildTrayIcon();
    void buildPages();
    void buildStatusBar();
    void showPage(QAction* action, QWidget* page);
    void notifyUriRefused();
    void runPassphraseDialog(int purpose);

    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    WalletModel* sideStakeWalletModel = nullptr;
    MessageModel* messageModel = nullptr;

    QStackedWidget* pageStack = nullptr;
    OverviewPage* overviewPage = nullptr;
    // The overview's balances and recent lines are taller than the fixed window leaves the page, so it scrolls.
    QScrollArea* overviewScroll = nullptr;
    QWidget* transactionsPage = nullptr;
    AddressBookPage* addressBookPage = nullptr;
    AddressBookPage* receivePage = nullptr;
    AddressBookPage* sideStakePage = nullptr;
    MessagePage* messagePage = nullptr;
    SendCoinsDialog* sendPage = nullptr;
    SignVerifyMessageDialog* signVerifyDialog = nullptr;

    ActiveLabel* lockIcon = nullptr;
    ActiveLabel* minimizeLabel = nullptr;
    ActiveLabel* closeLabel = nullptr;
    QLabel* stakingIcon = nullptr;
    QLabel* connectionsIcon = nullptr;
    QLabel* blocksIcon = nullptr;
    QLabel* progressLabel = nullptr;
    QToolBar* pageToolBar = nullptr;
    QProgressBar* progressBar = nullptr;
    QMenuBar* menuBar = nullptr;

    QAction* overviewAction = nullptr;
    QAction* sendCoinsAction = nullptr;
    QAction* receiveCoinsAction = nullptr;
    QAction* addressBookAction = nullptr;
    QAction* sideStakeAction = nullptr;
    QAction* historyAction = nullptr;
    QAction* messageAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QAction* optionsAction = nullptr;
    QAction* toggleHideAction = nullptr;
    QAction* encryptWalletAction = nullptr;
    QAction* backupWalletAction = nullptr;
    QAction* changePassphraseAction = nullptr;
    QAction* unlockWalletAction = nullptr;
    QAction* lockWalletAction = nullptr;
    QAction* signMessageAction = nullptr;
    QAction* verifyMessageAction = nullptr;
    QAction* openRPCConsoleAction = nullptr;
    QAction* minimizeAction = nullptr;
    QAction* closeAction = nullptr;
    QActionGroup* pageGroup = nullptr;

    QSystemTrayIcon* trayIcon = nullptr;
    Notificator* notificator = nullptr;
    TransactionView* transactionView = nullptr;
    RPCConsole* rpcConsole = nullptr;
    QMovie* syncSpinner = nullptr;

    uint64_t stakeWeight = 0;
    QString currentTheme;
    QStringList themeNames;
    QString themesFolder;
    std::array<QAction*, MAX_THEMES> themeActions{};

    QPoint dragOrigin;
    bool dragging = false;
};

#endif

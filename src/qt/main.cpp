// tovalint-qt: the desktop wallet with the whole node inside. It hands payment URIs to a program of this user that
// already runs, reads the command line, the configuration file and the interface's settings, installs the
// translations, shows the splash screen, runs the node's start-up (the same as tovalintd's) on the interface
// thread, binds the models to the main window and runs the event loop until the user quits, the RPC "stop" or
// a request of the core itself, or SIGINT or SIGTERM (the desktop session's end); then it stops the node in order.
// Exit statuses: see qt/guientry.h.
#include "node/init.h"
#include "node/nodeshutdown.h"
#include "node/stopsignals.h"
#include "qt/ardlumegui.h"
#include "qt/clientmodel.h"
#include "qt/corehandlers.h"
#include "qt/eventloopprobe.h"
#include "qt/guientry.h"
#include "qt/guitranslations.h"
#include "qt/guiutil.h"
#include "qt/helpmessagebox.h"
#include "qt/leakchecks.h"
#include "qt/messagemodel.h"
#include "qt/optionsmodel.h"
#include "qt/resources.h"
#include "qt/tooltiptorichtextfilter.h"
#include "qt/uriqueue.h"
#include "qt/walletmodel.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "wallet/wallet.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSplashScreen>

#include <boost/thread/thread.hpp>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Tool tips longer than this become rich text, so that Qt wraps them.
constexpr int TOOLTIP_WRAP_THRESHOLD = 80;

// The core's way into the main window: its slots, called on the interface thread.
class MainWindowSink : public CoreMessageSink, public PaymentUriSink {
public:
    explicit MainWindowSink(ArdlumeGUI& windowIn) : window(windowIn) {}
    void showCoreMessage(const QString& title, const QString& message, bool modal) override {
        window.error(title, message, modal);
    }
    bool askFee(qint64 nFeeRequired) override {
        bool fPay = false;
        window.askFee(nFeeRequired, &fPay);
        return fPay;
    }
    void handlePaymentUri(const QString& uri) override { window.handleURI(uri); }

private:
    ArdlumeGUI& window;
};

bool SplashWanted() { return GetOptionBool("-splash", true) && !GetOptionBool("-min", false); }

// A byte on the stop-signal pipe ends the event loop as the RPC "stop" does.
void ListenForStopSignals(QObject* parent) {
    if (!InstallStopSignals()) {
        DebugLogPrintf("Cannot install the stop signals; SIGTERM ends the program without its orderly stop\n");
        return;
    }
    auto* notifier = new QSocketNotifier(StopSignalReadFd(), QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [notifier] {
        char c = 0;
        if (read(StopSignalReadFd(), &c, 1) < 0) return;
        notifier->setEnabled(false);
        fShutdownRequested = true;
        RequestShutdown();
    });
}

// Runs the node with the window, from its start-up to its shutdown; the exit status.
int RunNode(int argc, char* argv[], QApplication& app, OptionsModel& optionsModel, CoreUiHandlers& handlers,
            QSplashScreen& splash) {
    // An existing start-on-login entry is written again, so that it starts this program.
    if (GUIUtil::startsOnLogin()) GUIUtil::setStartOnLogin(true);

    boost::thread_group threadGroup;
    auto window = std::make_unique<ArdlumeGUI>();
    MainWindowSink windowSink(*window);
    handlers.setMainWindow(&windowSink, &windowSink);
    ListenForStopSignals(window.get());

    if (!InitializeNode(threadGroup)) {
        handlers.setMainWindow(nullptr, nullptr);
        FinishFailedStart();
        threadGroup.interrupt_all();
        threadGroup.join_all();
        return GuiEntry::EXIT_FAILURE_STATUS;
    }
    if (splash.isVisible()) splash.finish(window.get());
    {
        ClientModel clientModel(&optionsModel);
        WalletModel walletModel(pwalletMain, &optionsModel);
        WalletModel sideStakeWalletModel(pStakeWallet, &optionsModel);
        MessageModel messageModel(pwalletMain, &walletModel);
        window->bindClientModel(&clientModel);
        window->bindWalletModels(&walletModel, &sideStakeWalletModel);
        window->bindMessageModel(&messageModel);
        if (GetOptionBool("-min", false))
            window->showMinimized();
        else
            window->show();
        ipcInit(argc, argv);
        EventLoopProbe probe;
        probe.startFromEnvironment();

        // A stop asked for while the node started (the RPC "stop" during start-up) needs no loop; one asked for
        // from now on is a quit queued for the loop.
        if (!CoreUiHandlers::shutdownRequested()) app.exec();

        window->hide();
        window->bindClientModel(nullptr);
        window->bindWalletModels(nullptr, nullptr);
        window->bindMessageModel(nullptr);
        handlers.setMainWindow(nullptr, nullptr);
        // The models go here, in reverse order of their making: the message model first.
    }
    ShutdownNode();
    ipcShutdown();
    threadGroup.interrupt_all();
    threadGroup.join_all();
    window.reset();
    // A stop that the node asked for because it cannot go on is no success.
    return fShutdownForFailure ? GuiEntry::EXIT_FAILURE_STATUS : GuiEntry::EXIT_OK;
}

} // namespace

int main(int argc, char* argv[]) {
    handOffCommandLineUris(argc, argv);

    qInitResources();
    // What the platform integration allocates for the application (screens, the X connection's caches) Qt never
    // frees; the leak checker of a sanitizer build looks at everything after it.
    LeakChecks::Pause();
    QApplication app(argc, argv);
    LeakChecks::Resume();
    GUIUtil::ToolTipToRichTextFilter toolTipFilter(TOOLTIP_WRAP_THRESHOLD, &app);
    app.installEventFilter(&toolTipFilter);

    ParseCommandLine(argc, argv);
    if (GetDataDirectory(false).empty()) {
        std::unique_ptr<QMessageBox> box(
            GuiEntry::NewDataDirectoryMissingBox(QString::fromStdString(GetOptionString("-datadir", ""))));
        box->exec();
        return GuiEntry::EXIT_FAILURE_STATUS;
    }
    std::string strConfigError;
    if (!ReadConfigFileNotingUnknown(strConfigError)) {
        std::unique_ptr<QMessageBox> box(
            GuiEntry::NewCriticalBox(QStringLiteral("Tovalint"), QString::fromStdString(strConfigError)));
        box->exec();
        return GuiEntry::EXIT_FAILURE_STATUS;
    }

    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setOrganizationName(QStringLiteral("Tovalint"));
    QApplication::setApplicationName(GetOptionBool("-testnet", false) ? QStringLiteral("Tovalint-Qt-testnet")
                                                                      : QStringLiteral("Tovalint-Qt"));

    // Made before the node starts: it hands the stored settings to the core.
    OptionsModel optionsModel;

    GuiTranslations translations;
    const QString language = QString::fromStdString(GetOptionString("-lang", QLocale::system().name().toStdString()));
    for (const QString& catalogue : translations.install(app, language))
        DebugLogPrintf("Installed the translation catalogue %s\n", catalogue.toLocal8Bit().constData());

    // Alive as long as the process: the hub's handlers stay connected while detached threads may still emit.
    static CoreUiHandlers* handlers = new CoreUiHandlers;

    if (GuiEntry::HelpRequested()) {
        GUIUtil::HelpMessageBox help;
        help.presentHelp();
        return GuiEntry::EXIT_FAILURE_STATUS;
    }

    QSplashScreen splash(QPixmap(QStringLiteral(":/images/splash")));
    if (SplashWanted()) {
        splash.show();
        handlers->setSplashScreen(&splash);
    }
    QApplication::processEvents();
    QApplication::setQuitOnLastWindowClosed(false);

    try {
        const int nStatus = RunNode(argc, argv, app, optionsModel, *handlers, splash);
        handlers->setSplashScreen(nullptr);
        return nStatus;
    } catch (const std::exception& e) {
        GuiEntry::ReportRunawayException(&e);
    } catch (...) {
        GuiEntry::ReportRunawayException(nullptr);
    }
}

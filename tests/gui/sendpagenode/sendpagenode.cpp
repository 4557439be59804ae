// A node with the send page, for the functional test of a payment made through the page (sendpage_test.py): it
// starts the node in this process with the command line of tovalintd (RPC included, so the test drives it like
// any node), binds a wallet model of the main wallet to a send page on the offscreen platform, and waits for the
// test to write "sendpage.uri" into the data directory. It then hands that payment URI to the page as the main
// window would, presses Send, answers the confirmation with Yes as a person would, and writes every box it saw
// and "done" to "sendpage.result". The RPC command stop ends it.
#include "harness/guitest.h"
#include "harness/modalresponder.h"

#include "node/consolehandlers.h"
#include "node/init.h"
#include "node/nodeshutdown.h"
#include "qt/optionsmodel.h"
#include "qt/sendcoinsdialog.h"
#include "qt/walletmodel.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "wallet/wallet.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <boost/filesystem/path.hpp>
#include <boost/thread/thread.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// SIGTERM and SIGINT, as the test's stop sends them: the event loop's poll sees the flag and ends the program.
volatile std::sig_atomic_t fStopSignal = 0;
extern "C" void HandleStopSignal(int) { fStopSignal = 1; }

QString NetFile(const char* name) { return QString::fromStdString((GetDataDirectory() / name).string()); }

// Presses Send once the test has written the URI; the boxes are answered as a person would confirm a payment.
void SendWhenAsked(SendCoinsDialog& page, QTimer& poll) {
    QFile uriFile(NetFile("sendpage.uri"));
    if (!uriFile.open(QIODevice::ReadOnly)) return;
    poll.stop();
    const QString uri = QString::fromUtf8(uriFile.readAll()).trimmed();
    QStringList seen;
    const bool fAccepted = page.handlePaymentUri(uri);
    if (fAccepted) {
        ModalResponder responder([&seen](QWidget* modal) {
            QMessageBox* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            seen << box->windowTitle() + ": " + box->text();
            box->button(box->icon() == QMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok)->click();
        });
        page.findChild<QPushButton*>("sendButton")->click();
    }
    QFile result(NetFile("sendpage.result"));
    if (!result.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QTextStream out(&result);
    out << (fAccepted ? "accepted\n" : "refused\n");
    for (const QString& text : seen)
        out << "box " << QString(text).replace('\n', ' ') << "\n";
    out << "done\n";
}

} // namespace

int main(int argc, char* argv[]) {
    ParseCommandLine(argc, argv);
    if (GetDataDirectory(false).empty()) {
        std::fprintf(stderr, "Error: the data directory does not exist\n");
        return 1;
    }
    // The interface's settings stay in the data directory, away from the user's.
    const std::string strConfigHome = (GetDataDirectory(false) / "settings").string();
    setenv("XDG_CONFIG_HOME", strConfigHome.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // What the offscreen platform allocates for its screen is never freed by Qt, and not ours to report.
    BeginApplicationSetUp();
    QApplication app(argc, argv);
    EndApplicationSetUp();
    // The page is never shown: closing the confirmation box must not end the program.
    app.setQuitOnLastWindowClosed(false);
    std::string strError;
    if (!LoadConfigFile(mapOptions, mapMultiOptions, strError)) {
        std::fprintf(stderr, "%s\n", strError.c_str());
        return 1;
    }
    std::signal(SIGTERM, HandleStopSignal);
    std::signal(SIGINT, HandleStopSignal);
    std::signal(SIGPIPE, SIG_IGN);
    ConnectConsoleHandlers();
    // The hub's quit request comes from a core thread (the RPC stop): the event loop ends on its own thread.
    coreUiSignals.RequestQuit.connect([&app]() { QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection); });

    boost::thread_group threadGroup;
    bool fRunning = false;
    try {
        fRunning = InitializeNode(threadGroup);
    } catch (const std::exception& e) {
        LogExceptionAndContinue(&e, "AppInit()");
    }
    if (!fRunning) {
        FinishFailedStart();
        threadGroup.interrupt_all();
        threadGroup.join_all();
        return 1;
    }

    int nStatus = 0;
    {
        OptionsModel options;
        WalletModel model(pwalletMain, &options);
        SendCoinsDialog page;
        page.bindModel(&model);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&]() { SendWhenAsked(page, poll); });
        poll.start(100);
        QTimer stopPoll;
        QObject::connect(&stopPoll, &QTimer::timeout, [&]() {
            if (fStopSignal) app.quit();
        });
        stopPoll.start(50);
        nStatus = app.exec();
    }
    fShutdownRequested = true;
    ShutdownNode();
    threadGroup.interrupt_all();
    threadGroup.join_all();
    return fShutdownForFailure ? 1 : nStatus;
}

#include "qt/corehandlers.h"

#include "qt/guiutil.h"
#include "util/coreuisignals.h"

#include <QColor>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSplashScreen>
#include <QThread>

namespace {

// The catalogues' context of the texts the core translates through the hub.
constexpr char CORE_TRANSLATION_CONTEXT[] = "ardlume-core";

std::atomic<bool> fQuitRequested{false};

bool OnInterfaceThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

CoreUiHandlers::CoreUiHandlers(QObject* parent) : QObject(parent), messageBridge(nullptr, this) {
    // The bridge has connected the message box and the fee question; the other four follow in their order.
    coreConnections.push_back(
        coreUiSignals.HandlePaymentUri.connect([this](const std::string& strUri) { handlePaymentUri(strUri); }));
    coreConnections.push_back(
        coreUiSignals.ShowInitMessage.connect([this](const std::string& strMessage) { showInitMessage(strMessage); }));
    coreConnections.push_back(coreUiSignals.RequestQuit.connect(&CoreUiHandlers::queueShutdownRequest));
    coreConnections.push_back(coreUiSignals.TranslateCoreText.connect(&CoreUiHandlers::translateCoreString));
}

CoreUiHandlers::~CoreUiHandlers() {
    for (boost::signals2::connection& connection : coreConnections)
        connection.disconnect();
}

void CoreUiHandlers::setMainWindow(CoreMessageSink* messages, PaymentUriSink* uris) {
    messageBridge.setSink(messages);
    uriSink = uris;
}

void CoreUiHandlers::setSplashScreen(QSplashScreen* splashIn) { splash = splashIn; }

void CoreUiHandlers::deliverUri(const QString& uri) {
    PaymentUriSink* target = uriSink;
    if (target != nullptr) target->handlePaymentUri(uri);
}

void CoreUiHandlers::handlePaymentUri(const std::string& strUri) {
    if (uriSink == nullptr) return;
    const QString uri = QString::fromStdString(strUri);
    if (OnInterfaceThread()) {
        deliverUri(uri);
        return;
    }
    // The listener waits until the window has taken the URI; the window of that moment takes it.
    QMetaObject::invokeMethod(
        this, [this, uri] { deliverUri(uri); }, GUIUtil::crossThreadConnectionType());
}

void CoreUiHandlers::showInitMessage(const std::string& strMessage) {
    if (!OnInterfaceThread()) {
        // Only the interface thread may draw: a message from elsewhere waits for the next turn of the loop.
        QMetaObject::invokeMethod(
            this, [this, strMessage] { showInitMessage(strMessage); }, Qt::QueuedConnection);
        return;
    }
    if (splash.isNull()) return;
    splash->showMessage(QString::fromStdString(strMessage), SPLASH_MESSAGE_ALIGNMENT,
                        QColor(SPLASH_MESSAGE_RED, SPLASH_MESSAGE_GREEN, SPLASH_MESSAGE_BLUE));
    QCoreApplication::processEvents();
}

void CoreUiHandlers::queueShutdownRequest() {
    fQuitRequested = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr) QMetaObject::invokeMethod(app, "quit", Qt::QueuedConnection);
}

bool CoreUiHandlers::shutdownRequested() { return fQuitRequested; }

std::string CoreUiHandlers::translateCoreString(const char* psz) {
    return QCoreApplication::translate(CORE_TRANSLATION_CONTEXT, psz).toStdString();
}

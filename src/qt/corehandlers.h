#ifndef TOVALINT_QT_COREHANDLERS_H
#define TOVALINT_QT_COREHANDLERS_H

#include "qt/clientmodel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <string>

class QSplashScreen;

// Where a payment URI from the core (the hand-off queue's listener) goes: the main window's send page.
class PaymentUriSink {
public:
    virtual ~PaymentUriSink() = default;
    // Called on the interface thread.
    virtual void handlePaymentUri(const QString& uri) = 0;
};

// The desktop program's handlers on the core-to-interface hub, the only way the core reaches the interface
// besides the models' polls. They run on the thread that emits and pass the work to the interface thread:
//   ShowMessageBox, ConfirmFee   the client model's message bridge (clientmodel.h): queued boxes, refused fee questions
//                                under the core's locks
//   HandlePaymentUri             a blocking call of the window from a core thread, so the listener hands over one
//                                URI at a time; dropped while no window is bound
//   ShowInitMessage              drawn on the splash screen while one is shown; start-up sends it on the
//                                interface thread, another thread's message is queued
//   RequestQuit                  always a queued quit of the application, so the loop ends at its next turn; also
//                                remembered, since a quit that start-up's drawing of the splash processes before
//                                the loop runs would otherwise be lost and the program would run on
//   TranslateCoreText            the installed catalogues' text in the context "ardlume-core"
// Connected in that order when made, for the life of the program.
class CoreUiHandlers : public QObject {
    Q_OBJECT

public:
    // Splash text: bottom, centred horizontally, in the artwork's teal.
    static constexpr int SPLASH_MESSAGE_ALIGNMENT = Qt::AlignBottom | Qt::AlignHCenter; // 0x44
    static constexpr int SPLASH_MESSAGE_RED = 0;
    static constexpr int SPLASH_MESSAGE_GREEN = 176;
    static constexpr int SPLASH_MESSAGE_BLUE = 149;

    explicit CoreUiHandlers(QObject* parent = nullptr);
    ~CoreUiHandlers() override;

    // The main window's two faces, or null for none: set before any core thread runs, cleared before the node
    // shuts down. While none is set, messages go to the log and standard error, fee questions are refused and
    // URIs are dropped.
    void setMainWindow(CoreMessageSink* messages, PaymentUriSink* uris);
    // The splash screen that shows the start-up's messages, or null.
    void setSplashScreen(QSplashScreen* splash);

    // The handlers as the hub calls them.
    void handlePaymentUri(const std::string& strUri);
    void showInitMessage(const std::string& strMessage);
    static void queueShutdownRequest();
    static std::string translateCoreString(const char* psz);
    // Whether the core asked to quit: the program then does not enter its event loop at all.
    static bool shutdownRequested();

private:
    void deliverUri(const QString& uri);

    CoreMessageBridge messageBridge;
    std::atomic<PaymentUriSink*> uriSink{nullptr};
    QPointer<QSplashScreen> splash;
    std::vector<boost::signals2::connection> coreConnections;
};

#endif

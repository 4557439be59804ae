// The desktop program's handlers on the hub and the pieces of its entry point: each handler reaches the window on
// the interface thread, or the log while no window is bound; the splash draws the start-up's messages; the quit
// request is always queued; the core's texts are translated; the catalogues for a language and its territory; the
// boxes of a missing data directory and of a runaway exception.
#include "harness/guitest.h"
#include "harness/modalresponder.h"

#include "qt/corehandlers.h"
#include "qt/guientry.h"
#include "qt/guitranslations.h"
#include "util/coreuisignals.h"
#include "util/logging.h"

#include <QEventLoop>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <thread>

namespace {

class RecordingWindow : public CoreMessageSink, public PaymentUriSink {
public:
    QStringList messages;
    QStringList uris;
    QList<QThread*> uriThreads;

    void showCoreMessage(const QString& title, const QString& message, bool) override {
        messages.append(title + QStringLiteral(": ") + message);
    }
    bool askFee(qint64) override { return true; }
    void handlePaymentUri(const QString& uri) override {
        uris.append(uri);
        uriThreads.append(QThread::currentThread());
    }
};

// A catalogue of one text in the core's context.
class CoreCatalogue : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (qstrcmp(context, "ardlume-core") == 0 && qstrcmp(sourceText, "Loading wallet...") == 0)
            return QString::fromUtf8("Carregando a carteira…");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

QStringList ProgramCatalogues(const QStringList& installed) {
    QStringList own;
    for (const QString& file : installed)
        if (file.startsWith(QStringLiteral(":/"))) own.append(file);
    return own;
}

} // namespace

class CoreHandlersTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uriFromAThreadWaitsForTheWindowAndIsDroppedWithoutOne();
    void messageQueuedBeforeTheWindowWentGoesToTheLog();
    void initMessagesOnTheSplashOnly();
    void coreTextsAreTranslated();
    void languageOf_data();
    void languageOf();
    void catalogues_data();
    void catalogues();
    void boxesShowTheirTextsPlain();
    // Last: a quit leaves every later event loop of the thread ending at once.
    void quitRequestIsQueued();
};

void CoreHandlersTests::uriFromAThreadWaitsForTheWindowAndIsDroppedWithoutOne() {
    CoreUiHandlers handlers;
    RecordingWindow window;
    std::thread early([] { coreUiSignals.HandlePaymentUri("tovalint:Early"); });
    early.join();
    QCoreApplication::processEvents();
    QVERIFY(window.uris.isEmpty());

    handlers.setMainWindow(&window, &window);
    QStringList seenWhenReturned;
    std::thread listener([&] {
        coreUiSignals.HandlePaymentUri("tovalint:TAddr?amount=5");
        // A blocking call: the window has the URI when the listener goes on.
        seenWhenReturned = window.uris;
    });
    while (window.uris.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    listener.join();
    QCOMPARE(seenWhenReturned, QStringList{QStringLiteral("tovalint:TAddr?amount=5")});
    QCOMPARE(window.uriThreads.value(0), QThread::currentThread());

    // On the interface thread (a queue drained while the listener starts) it is a direct call.
    coreUiSignals.HandlePaymentUri("tovalint:Direct");
    QCOMPARE(window.uris.last(), QStringLiteral("tovalint:Direct"));
    handlers.setMainWindow(nullptr, nullptr);
    coreUiSignals.HandlePaymentUri("tovalint:Late");
    QCOMPARE(window.uris.size(), 2);
}

void CoreHandlersTests::messageQueuedBeforeTheWindowWentGoesToTheLog() {
    CoreUiHandlers handlers;
    RecordingWindow window;
    handlers.setMainWindow(&window, &window);
    std::thread worker([] { coreUiSignals.ShowMessageBox("Disk space is low", "Tovalint", 0x40104); });
    worker.join();
    // The window goes before the interface thread reaches the queued box.
    handlers.setMainWindow(nullptr, nullptr);
    QCoreApplication::processEvents();
    QVERIFY(window.messages.isEmpty());
    // And a fee question without a window is refused.
    QVERIFY(!coreUiSignals.ConfirmFee(1000000000, "fee"));

    handlers.setMainWindow(&window, &window);
    coreUiSignals.ShowMessageBox("Wallet needed to be rewritten", "Tovalint", 0x40104);
    QCOMPARE(window.messages, QStringList{QStringLiteral("Tovalint: Wallet needed to be rewritten")});
    handlers.setMainWindow(nullptr, nullptr);
}

void CoreHandlersTests::initMessagesOnTheSplashOnly() {
    CoreUiHandlers handlers;
    coreUiSignals.ShowInitMessage("Loading addresses...");
    QSplashScreen splash(QPixmap(QStringLiteral(":/images/splash")));
    QVERIFY(!splash.pixmap().isNull());
    QCOMPARE(splash.message(), QString());
    handlers.setSplashScreen(&splash);
    splash.show();
    coreUiSignals.ShowInitMessage("Loading block index...");
    QCOMPARE(splash.message(), QStringLiteral("Loading block index..."));
    // Another thread's message is drawn by the interface thread at its next turn.
    std::thread other([] { coreUiSignals.ShowInitMessage("Rescanning..."); });
    other.join();
    QCOMPARE(splash.message(), QStringLiteral("Loading block index..."));
    QTRY_COMPARE(splash.message(), QStringLiteral("Rescanning..."));
    handlers.setSplashScreen(nullptr);
    coreUiSignals.ShowInitMessage("Done loading");
    QCOMPARE(splash.message(), QStringLiteral("Rescanning..."));
}

void CoreHandlersTests::quitRequestIsQueued() {
    CoreUiHandlers handlers;
    QEventLoop loop;
    bool fTimedOut = false;
    QTimer::singleShot(10000, &loop, [&] {
        fTimedOut = true;
        loop.exit(1);
    });
    QVERIFY(!CoreUiHandlers::shutdownRequested());
    std::thread core([] { coreUiSignals.RequestQuit(); });
    core.join();
    // Remembered, for a request that start-up's drawing of the splash would take before the loop runs.
    QVERIFY(CoreUiHandlers::shutdownRequested());
    // The request waits for the loop: running it now ends it at its first turn.
    QCOMPARE(loop.exec(), 0);
    QVERIFY(!fTimedOut);
}

void CoreHandlersTests::coreTextsAreTranslated() {
    CoreUiHandlers handlers;
    QCOMPARE(TranslateText("Loading wallet..."), std::string("Loading wallet..."));
    CoreCatalogue catalogue;
    QCoreApplication::installTranslator(&catalogue);
    QCOMPARE(QString::fromStdString(TranslateText("Loading wallet...")), QString::fromUtf8("Carregando a carteira…"));
    QCOMPARE(TranslateText("Rescanning..."), std::string("Rescanning..."));
    QCoreApplication::removeTranslator(&catalogue);
}

void CoreHandlersTests::languageOf_data() {
    QTest::addColumn<QString>("languageWithTerritory");
    QTest::addColumn<QString>("language");
    QTest::newRow("territory") << "pt_BR"
                               << "pt";
    QTest::newRow("no territory") << "de"
                                  << "de";
    QTest::newRow("last underscore") << "sr_RS_latin"
                                     << "sr_RS";
    QTest::newRow("empty") << ""
                           << "";
}

void CoreHandlersTests::languageOf() {
    QFETCH(QString, languageWithTerritory);
    QFETCH(QString, language);
    QCOMPARE(GuiTranslations::languageOf(languageWithTerritory), language);
}

void CoreHandlersTests::catalogues_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("installed");
    // The bundle has pt_BR and pt_PT but no pt: only the territory's catalogue.
    QTest::newRow("pt_BR") << "pt_BR" << QStringList{":/translations/pt_BR"};
    // de_DE finds the language's catalogue twice, the second time through Qt's own fall-back to "de".
    QTest::newRow("de_DE") << "de_DE" << QStringList{":/translations/de", ":/translations/de"};
    QTest::newRow("zh_CN") << "zh_CN" << QStringList{":/translations/zh_CN"};
    QTest::newRow("unknown") << "xx" << QStringList{};
}

void CoreHandlersTests::catalogues() {
    QFETCH(QString, lang);
    QFETCH(QStringList, installed);
    GuiTranslations translations;
    QCOMPARE(ProgramCatalogues(translations.install(*QCoreApplication::instance(), lang)), installed);
}

void CoreHandlersTests::boxesShowTheirTextsPlain() {
    std::unique_ptr<QMessageBox> missing(GuiEntry::NewDataDirectoryMissingBox(QStringLiteral("/no/<b>such</b>")));
    QCOMPARE(missing->windowTitle(), QStringLiteral("Tovalint"));
    QCOMPARE(missing->text(), QStringLiteral("Error: Specified data directory \"/no/<b>such</b>\" does not exist."));
    QCOMPARE(missing->textFormat(), Qt::PlainText);
    QCOMPARE(missing->icon(), QMessageBox::Critical);
    QCOMPARE(missing->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));

    const std::runtime_error error("index <i>broken</i>");
    LogExceptionAndContinue(&error, GuiEntry::RUNAWAY_EXCEPTION_PLACE);
    std::unique_ptr<QMessageBox> runaway(GuiEntry::NewRunawayExceptionBox());
    QCOMPARE(runaway->windowTitle(), QStringLiteral("Runaway exception"));
    QVERIFY(runaway->text().startsWith(
        QStringLiteral("A fatal error occurred. Tovalint can no longer continue safely and will quit.\n\n")));
    QVERIFY(runaway->text().contains(QStringLiteral("index <i>broken</i>")));
    QVERIFY(runaway->text().contains(QStringLiteral("Runaway exception")));
    QCOMPARE(runaway->textFormat(), Qt::PlainText);

    ModalResponder responder(QMessageBox::Ok);
    QCOMPARE(runaway->exec(), int(QMessageBox::Ok));
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen().first().title, QStringLiteral("Runaway exception"));
}

TOVALINT_GUI_TEST_MAIN(CoreHandlersTests)
#include "corehandlers_tests.moc"

// The core's message boxes and fee questions: a core thread that holds cs_main or a wallet's lock never waits
// for the interface thread, which may be waiting for that lock; questions of the interface thread itself and of
// core threads without those locks reach the window.
#include "harness/guitest.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "qt/clientmodel.h"
#include "util/coreuisignals.h"
#include "util/sync.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class RecordingSink : public CoreMessageSink {
public:
    struct Shown {
        QString title;
        QString message;
        bool modal;
    };
    QList<Shown> shown;
    QList<qint64> asked;
    bool fAnswer = true;

    void showCoreMessage(const QString& title, const QString& message, bool modal) override {
        shown.append({title, message, modal});
    }
    bool askFee(qint64 nFeeRequired) override {
        asked.append(nFeeRequired);
        return fAnswer;
    }
};

// Takes cs_main on the interface thread while a worker that holds it raises something; true when the lock came
// free within the guard time (a worker that waited for the interface would keep it forever).
bool TakeMainLockWhileWorkerRuns(std::thread& worker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        TRY_LOCK(cs_main, lockMain);
        if (lockMain) {
            worker.join();
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

} // namespace

class CoreMessageBridgeTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void modalBoxFromWorkerHoldingMainLock();
    void feeQuestions_data();
    void feeQuestions();
    void feeQuestionFromWorkerHoldingALock_data();
    void feeQuestionFromWorkerHoldingALock();
    void feeQuestionFromWorkerWithoutLocks();
    void withoutAWindow();
};

void CoreMessageBridgeTests::init() { nUserTxFee = 0; }

void CoreMessageBridgeTests::modalBoxFromWorkerHoldingMainLock() {
    RecordingSink sink;
    CoreMessageBridge bridge(&sink);
    std::atomic<bool> fHeld{false};
    std::thread worker([&] {
        LOCK(cs_main);
        fHeld = true;
        coreUiSignals.ShowMessageBox("Disk space is low", "Tovalint", 0x40104);
    });
    while (!fHeld)
        std::this_thread::yield();
    if (!TakeMainLockWhileWorkerRuns(worker)) {
        QCoreApplication::processEvents(); // lets a waiting worker go, so that the program can end
        worker.join();
        QFAIL("the worker waited for the interface while holding cs_main");
    }
    // The box still comes, from the interface thread, and still modal.
    QCOMPARE(sink.shown.size(), 0);
    QTRY_COMPARE(sink.shown.size(), 1);
    QCOMPARE(sink.shown[0].title, QStringLiteral("Tovalint"));
    QCOMPARE(sink.shown[0].message, QStringLiteral("Disk space is low"));
    QVERIFY(sink.shown[0].modal);

    // On the interface thread it is shown at once.
    coreUiSignals.ShowMessageBox("Note", "Tovalint", 0x4);
    QCOMPARE(sink.shown.size(), 2);
    QVERIFY(!sink.shown[1].modal);
}

void CoreMessageBridgeTests::feeQuestions_data() {
    QTest::addColumn<qint64>("userFee");
    QTest::addColumn<qint64>("fee");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("below the least asked fee") << qint64(0) << qint64(9999) << false << false << true;
    QTest::newRow("not above the user's fee") << qint64(50000) << qint64(50000) << false << false << true;
    QTest::newRow("asked and accepted") << qint64(0) << qint64(10000) << true << true << true;
    QTest::newRow("asked and refused") << qint64(20000) << qint64(20001) << false << true << false;
}

void CoreMessageBridgeTests::feeQuestions() {
    QFETCH(qint64, userFee);
    QFETCH(qint64, fee);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, accepted);
    RecordingSink sink;
    sink.fAnswer = answer;
    CoreMessageBridge bridge(&sink);
    nUserTxFee = userFee;
    QCOMPARE(coreUiSignals.ConfirmFee(fee, "Sending..."), accepted);
    QCOMPARE(sink.asked.size(), asked ? 1 : 0);
}

void CoreMessageBridgeTests::feeQuestionFromWorkerHoldingALock_data() {
    QTest::addColumn<bool>("walletLock");
    QTest::newRow("cs_main") << false;
    QTest::newRow("cs_wallet") << true;
}

void CoreMessageBridgeTests::feeQuestionFromWorkerHoldingALock() {
    QFETCH(bool, walletLock);
    RecordingSink sink;
    CoreMessageBridge bridge(&sink);
    CRecursiveMutex cs_wallet;
    bridge.guardLock(&cs_wallet);
    CRecursiveMutex& held = walletLock ? cs_wallet : cs_main;

    std::atomic<bool> fHeld{false};
    std::atomic<int> nAnswer{-1};
    std::thread worker([&] {
        LOCK(held);
        fHeld = true;
        nAnswer = coreUiSignals.ConfirmFee(100000, "Sending...") ? 1 : 0;
    });
    while (!fHeld)
        std::this_thread::yield();
    // The interface thread wants the same lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool fGot = false;
    while (!fGot && std::chrono::steady_clock::now() < deadline) {
        TRY_LOCK(held, lockHeld);
        fGot = lockHeld.owns_lock();
        if (!fGot) std::this_thread::yield();
    }
    if (!fGot) QCoreApplication::processEvents();
    worker.join();
    QVERIFY2(fGot, "the worker waited for the interface while holding the lock");
    // Refused rather than asked: nobody could have answered in time.
    QCOMPARE(nAnswer.load(), 0);
    QCOMPARE(sink.asked.size(), 0);
}

void CoreMessageBridgeTests::feeQuestionFromWorkerWithoutLocks() {
    RecordingSink sink;
    CoreMessageBridge bridge(&sink);
    std::atomic<int> nAnswer{-1};
    std::thread worker([&] { nAnswer = coreUiSignals.ConfirmFee(100000, "Sending...") ? 1 : 0; });
    // The worker waits for the answer, which the interface thread gives while it runs its events.
    QTRY_COMPARE(nAnswer.load(), 1);
    worker.join();
    QCOMPARE(sink.asked, QList<qint64>{100000});
}

void CoreMessageBridgeTests::withoutAWindow() {
    CoreMessageBridge bridge(nullptr);
    QVERIFY(!coreUiSignals.ConfirmFee(100000, "Sending..."));
    coreUiSignals.ShowMessageBox("to the log", "Tovalint", 0x40004);
}

TOVALINT_GUI_TEST_MAIN(CoreMessageBridgeTests)
#include "coremessagebridge_tests.moc"

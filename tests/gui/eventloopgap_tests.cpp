// The interface thread never waits for the core: a zero-interval timer on the interface thread records the
// longest gap of its event loop while a worker holds cs_main for two seconds and the client and wallet models
// poll as they do in the running program. The figure is printed for the record.
#include "harness/guitest.h"

#include "chain/chainstate.h"
#include "qt/clientmodel.h"
#include "qt/walletmodel.h"
#include "wallet/wallet.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

class EventLoopGapTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noLongGapWhileMainLockIsHeld();
};

void EventLoopGapTests::noLongGapWhileMainLockIsHeld() {
    CWallet wallet;
    ClientModel clientModel(nullptr);
    WalletModel walletModel(&wallet, nullptr);

    QElapsedTimer clock;
    qint64 nLast = 0;
    qint64 nLongestGap = 0;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&] {
        const qint64 nNow = clock.elapsed();
        nLongestGap = std::max(nLongestGap, nNow - nLast);
        nLast = nNow;
    });

    std::atomic<bool> fDone{false};
    clock.start();
    probe.start();
    std::thread worker([&] {
        LOCK(cs_main);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        fDone = true;
    });
    // Both models poll four times while the lock is held.
    while (!fDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    probe.stop();
    qInfo("longest gap of the event loop while cs_main was held for 2 s: %lld ms", nLongestGap);
    QVERIFY2(nLongestGap <= 100, qPrintable(QStringLiteral("a gap of %1 ms").arg(nLongestGap)));
}

TOVALINT_GUI_TEST_MAIN(EventLoopGapTests)
#include "eventloopgap_tests.moc"

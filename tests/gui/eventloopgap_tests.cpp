// The interface thread never waits for the core: a zero-interval timer on the interface thread records the
// longest gap of its event loop while the client and wallet models poll as they do in the running program, once
// while a worker holds cs_main for two seconds and once while a worker connects 2,000 blocks one at a time, each
// under cs_main as the message handler takes it for a peer's block, with the wallet told of every block. The
// figures are printed for the record.
#include "harness/guitest.h"

#include "chain/chainstate.h"
#include "qt/clientmodel.h"
#include "qt/walletmodel.h"
#include "testutil/testchain.h"
#include "wallet/wallet.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr qint64 MAX_GAP_MS = 100;

// The chain fixture of the unit tests, driven by hand from a worker thread.
class WorkerChain : public TestChain {
public:
    void TestBody() override {}
    // The clock stands past the last block's time, which grows a second a block, so none is too far ahead.
    void Start() {
        SetUp();
        SetMockTime(CHAIN_TEST_TIME + 2100);
    }
    void Stop() { TearDown(); }
    void ConnectOne() {
        LOCK(cs_main);
        Extend(pindexChainTip);
    }
};

// Runs work on a worker thread while the interface thread turns its event loop with both models polling, and
// returns the longest gap between two turns of a zero-interval timer.
qint64 LongestGapDuring(QObject* context, const std::function<void()>& work) {
    QElapsedTimer clock;
    qint64 nLast = 0;
    qint64 nLongestGap = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, context, [&] {
        const qint64 nNow = clock.elapsed();
        nLongestGap = std::max(nLongestGap, nNow - nLast);
        nLast = nNow;
    });
    std::atomic<bool> fDone{false};
    clock.start();
    probe.start();
    std::thread worker([&] {
        work();
        fDone = true;
    });
    while (!fDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    probe.stop();
    return nLongestGap;
}

} // namespace

class EventLoopGapTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noLongGapWhileMainLockIsHeld();
    void noLongGapWhileBlocksConnect();
};

void EventLoopGapTests::noLongGapWhileMainLockIsHeld() {
    CWallet wallet;
    ClientModel clientModel(nullptr);
    WalletModel walletModel(&wallet, nullptr);

    // Both models poll four times while the lock is held.
    const qint64 nLongestGap = LongestGapDuring(this, [] {
        LOCK(cs_main);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    });
    qInfo("longest gap of the event loop while cs_main was held for 2 s: %lld ms", nLongestGap);
    QVERIFY2(nLongestGap <= MAX_GAP_MS, qPrintable(QStringLiteral("a gap of %1 ms").arg(nLongestGap)));
}

void EventLoopGapTests::noLongGapWhileBlocksConnect() {
    WorkerChain chain;
    chain.Start();
    {
        CWallet wallet;
        AddWalletListener(&wallet);
        ClientModel clientModel(nullptr);
        WalletModel walletModel(&wallet, nullptr);
        QElapsedTimer elapsed;
        elapsed.start();
        const qint64 nLongestGap = LongestGapDuring(this, [&] {
            for (int i = 0; i < 2000; ++i)
                chain.ConnectOne();
        });
        const qint64 nElapsed = elapsed.elapsed();
        RemoveWalletListener(&wallet);
        QCoreApplication::processEvents();
        {
            LOCK(cs_main);
            QCOMPARE(nBestHeight, 2000);
        }
        qInfo("longest gap of the event loop while 2,000 blocks connected in %lld ms: %lld ms", nElapsed,
              nLongestGap);
        QVERIFY2(nLongestGap <= MAX_GAP_MS, qPrintable(QStringLiteral("a gap of %1 ms").arg(nLongestGap)));
        // The client model saw the new height within its poll.
        QTRY_COMPARE_WITH_TIMEOUT(clientModel.chainHeight(), 2000, 2000);
    }
    chain.Stop();
}

TOVALINT_GUI_TEST_MAIN(EventLoopGapTests)
#include "eventloopgap_tests.moc"

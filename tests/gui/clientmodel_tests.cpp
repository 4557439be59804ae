// The client model: the poll's emission rules, a poll while another thread holds cs_main (no emission and no
// wait), the core handlers that arrive from other threads, alerts, and the last block's time before any tip.
#include "harness/guitest.h"
#include "harness/lockholder.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "qt/clientmodel.h"
#include "testutil/indexchain.h"
#include "util/coreuisignals.h"

#include <QSignalSpy>

#include <thread>

namespace {

// Replaces the shared heights under cs_main, the lock that the poll also needs. It emits nothing,
// so the model learns of the change through its next poll or a core signal.
void SetHeights(int nHeight, const std::vector<int32_t>& vPeerHeights) {
    LOCK(cs_main);
    nBestHeight = nHeight;
    // A new object drops the samples of earlier tests. The first height goes in through the
    // constructor and the loop starts at index 1, so it is not counted twice. For {40, 100, 60}
    // the middle value is 60; an empty list gives 0. The window holds five samples, so longer
    // lists would lose their oldest.
    peerStartHeights = CRollingMedian<int32_t>(5, vPeerHeights.empty() ? 0 : vPeerHeights.front());
    for (size_t i = 1; i < vPeerHeights.size(); ++i)
        peerStartHeights.AddSample(vPeerHeights[i]);
}

} // namespace

class ClientModelTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void pollEmissionRules_data();
    void pollEmissionRules();
    void pollWithMainLockHeldElsewhere();
    void handlersFromCoreThreads();
    void alerts();
    void lastBlockTime();
    void texts();
};

void ClientModelTests::initTestCase() { SelectChainParameters(false, true); }

// The heights are global and outlive a model, so they are set back before each test and data row.
void ClientModelTests::init() { SetHeights(0, {0}); }

// Two polls in a row: what the second emits after the heights changed between them.
void ClientModelTests::pollEmissionRules_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<QVector<int>>("peerHeights");
    QTest::addColumn<bool>("firstEmits");
    QTest::addColumn<QList<int>>("firstBlocks"); // count, countOfPeers
    // The block list stays empty because the test reads it only when a first emission is expected.
    QTest::newRow("nothing at height 0 with peers at 0") << 0 << QVector<int>{0} << false << QList<int>{};
    QTest::newRow("peers ahead at height 0") << 0 << QVector<int>{120} << true << QList<int>{0, 120};
    QTest::newRow("peers ahead") << 50 << QVector<int>{120} << true << QList<int>{50, 120};
    // The second number is the larger of both heights, so 80 against 30 gives 80 and the display
    // cannot show more blocks than the total.
    QTest::newRow("peers behind give this node's height twice") << 80 << QVector<int>{30} << true << QList<int>{80, 80};
    QTest::newRow("median of the peers") << 10 << QVector<int>{40, 100, 60} << true << QList<int>{10, 60};
}

void ClientModelTests::pollEmissionRules() {
    QFETCH(int, height);
    QFETCH(QVector<int>, peerHeights);
    QFETCH(bool, firstEmits);
    QFETCH(QList<int>, firstBlocks);

    // Created while init's zero heights are in place. SetHeights comes after it, so the first poll
    // sees a change, except in the row that stays at zero.
    ClientModel model(nullptr);
    QSignalSpy blocks(&model, &ClientModel::numBlocksChanged);
    QSignalSpy bytes(&model, &ClientModel::bytesChanged);
    SetHeights(height, std::vector<int32_t>(peerHeights.begin(), peerHeights.end()));

    // Called directly, so the test waits for no timer.
    model.updateTimer();
    QCOMPARE(blocks.size(), firstEmits ? 1 : 0);
    if (firstEmits) QCOMPARE((QList<int>{blocks[0][0].toInt(), blocks[0][1].toInt()}), firstBlocks);
    QCOMPARE(bytes.size(), 1);

    // Unchanged: only the traffic.
    model.updateTimer();
    QCOMPARE(blocks.size(), firstEmits ? 1 : 0);
    QCOMPARE(bytes.size(), 2);

    // A new block of this node.
    SetHeights(height + 1, std::vector<int32_t>(peerHeights.begin(), peerHeights.end()));
    // The node's own height is enough for a new emission, even when the peers stay put. In the
    // first row this is the first one: height 1 against 0.
    model.updateTimer();
    QCOMPARE(blocks.size(), firstEmits ? 2 : 1);
    QCOMPARE(blocks.last()[0].toInt(), height + 1);
    // Traffic is reported once per poll, whether the heights changed or not.
    QCOMPARE(bytes.size(), 3);
}

void ClientModelTests::pollWithMainLockHeldElsewhere() {
    ClientModel model(nullptr);
    QSignalSpy blocks(&model, &ClientModel::numBlocksChanged);
    QSignalSpy bytes(&model, &ClientModel::bytesChanged);
    SetHeights(7, {9});
    {
        // The lock is held elsewhere, so the poll has to try it and give up, not wait.
        LockHolder holder(cs_main);
        model.updateTimer();
        model.updateTimer();
        holder.Release();
        // The holder notes if it ran into its time limit before Release, which would mean that the
        // polls had blocked.
        QVERIFY2(!holder.TimedOut(), "the poll waited for cs_main");
        QCOMPARE(blocks.size(), 0);
        // A skipped poll drops the traffic signal too, not only the heights.
        QCOMPARE(bytes.size(), 0);
    }
    // Once the lock is free the next poll catches up.
    model.updateTimer();
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0][0].toInt(), 7);
    QCOMPARE(blocks[0][1].toInt(), 9);
    QCOMPARE(bytes.size(), 1);
}

void ClientModelTests::handlersFromCoreThreads() {
    // Held by pointer so that it can be deleted while the test goes on.
    auto model = std::make_unique<ClientModel>(nullptr);
    QSignalSpy connections(model.get(), &ClientModel::numConnectionsChanged);
    // join() makes sure that the handler has returned before the next check, so an empty spy there
    // means queued and not merely late.
    std::thread([] { coreUiSignals.NotifyConnectionCount(5); }).join();
    // The handler only queued the call: nothing is emitted on the core's thread.
    QCOMPARE(connections.size(), 0);
    // Runs the event loop until the queued call arrives.
    QTRY_COMPARE(connections.size(), 1);
    QCOMPARE(connections[0][0].toInt(), 5);

    // A deleted model is no longer called.
    model.reset();
    coreUiSignals.NotifyConnectionCount(6);
    // Would deliver a call still queued for the deleted model. The spy keeps its single entry.
    QCoreApplication::processEvents();
    QCOMPARE(connections.size(), 1);
}

void ClientModelTests::alerts() {
    ClientModel model(nullptr);
    QSignalSpy errors(&model, &ClientModel::error);
    QSignalSpy blocks(&model, &ClientModel::numBlocksChanged);
    // Set without a poll, so the signals below come from the alert handler alone.
    SetHeights(40, {10});

    const uint256 hashUnknown(std::string("00000000000000000000000000000000000000000000000000000000000000ab"));
    const int statuses[] = {CT_NEW, CT_UPDATED, CT_DELETED};
    for (int status : statuses) {
        std::thread([&] { coreUiSignals.NotifyAlertStatus(hashUnknown, ChangeType(status)); }).join();
        QTRY_COMPARE(blocks.size(), 1);
        // No larger-of rule here: the peers' height as it is.
        QCOMPARE(blocks[0][0].toInt(), 40);
        // With 40 against 10 a poll would report 40 twice; the alert path passes on the 10.
        QCOMPARE(blocks[0][1].toInt(), 10);
        // Emptied so that the next status has to produce its own signal.
        blocks.clear();
    }
    // No stored alert has that hash: no message.
    QCOMPARE(errors.size(), 0);
}

void ClientModelTests::lastBlockTime() {
    ClientModel model(nullptr);
    ForgetBestTip();
    QCOMPARE(model.lastBlockTime().toSecsSinceEpoch(), qint64(1409529600));
    // Converted to UTC, so the result does not depend on the machine's time zone.
    QCOMPARE(model.lastBlockTime().toUTC().toString(Qt::ISODate), QStringLiteral("2014-09-01T00:00:00Z"));
    {
        CIndexChain chain;
        CBlockIndexEntry* pindex = chain.Add(nullptr, TEST_DAY_START);
        // The second block becomes the tip at height 1, and its time is the one reported, 600
        // seconds after the first.
        pindex = chain.Add(pindex, TEST_DAY_START + 600);
        chain.SetBestChain(pindex);
        QCOMPARE(model.lastBlockTime().toSecsSinceEpoch(), qint64(TEST_DAY_START + 600));
        QCOMPARE(model.chainHeight(), 1);
    }
    // With the chain gone the model is back at the fixed start time.
    QCOMPARE(model.lastBlockTime().toSecsSinceEpoch(), qint64(1409529600));
}

void ClientModelTests::texts() {
    ClientModel model(nullptr);
    QCOMPARE(model.clientNameText(), QStringLiteral("Tovalint"));
    QVERIFY(model.fullVersionText().startsWith(QLatin1Char('v')));
    QVERIFY(!model.buildDateText().isEmpty());
    // Parsing with Qt's default text format has to succeed, so the start time must be written in
    // that format.
    QVERIFY(QDateTime::fromString(model.startupTime()).isValid());
    QCOMPARE(model.peerCount(), 0);
    QVERIFY(!model.onTestNetwork());
}

TOVALINT_GUI_TEST_MAIN(ClientModelTests)
#include "clientmodel_tests.moc"

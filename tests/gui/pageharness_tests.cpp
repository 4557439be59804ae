// The pages' test harness: a wallet model without a wallet answers with nothing and polls nothing, and the fake
// built on it hands unlocks over as the real guard does, so that a page's test sees one relock per unlock.
#include "harness/fakeoptionsmodel.h"
#include "harness/fakewalletmodel.h"
#include "harness/guitest.h"

#include "script/base58.h"

#include <QSignalSpy>

class PageHarnessTests : public QObject {
    Q_OBJECT

private slots:
    void modelWithoutWalletAnswersNothing() {
        WalletModel model(nullptr, nullptr);
        QSignalSpy balances(&model, &WalletModel::balanceChanged);
        QCOMPARE(model.spendableBalance(), 0);
        QCOMPARE(model.encryptionState(), WalletModel::CryptNone);
        QVERIFY(!model.applyLock(false, "x"));
        QVERIFY(!model.ownsAddress(CBase58Address(std::string("nothing"))));
        QVERIFY(!model.copyWalletFile(GuiTestHome() + "/copy.dat"));
        QVERIFY(model.unlockForOperation().isValid());
        model.setSplitOutputs(true);
        QVERIFY(!model.splitOutputs());
        // Two poll intervals pass without a poll reaching for a wallet.
        QTest::qWait(2 * WalletModel::POLL_INTERVAL_MS + 50);
        model.pollBalanceChanged();
        model.updateStatus();
        QCOMPARE(balances.count(), 0);
    }

    void unlockGuardRelocksOnceAfterHandOver() {
        FakeWalletModel model;
        model.strPassphrase = "right";
        model.state = WalletModel::CryptLocked;
        QObject::connect(&model, &WalletModel::requireUnlock, [&model] { QVERIFY(model.applyLock(false, "right")); });
        {
            WalletModel::UnlockGuard outer(&model, false, false);
            {
                WalletModel::UnlockGuard inner = model.unlockForOperation();
                QVERIFY(inner.isValid());
                outer = inner; // handed over: only outer relocks
            }
            QCOMPARE(model.nRelocks, 0);
            QCOMPARE(model.encryptionState(), WalletModel::CryptUnlocked);
            // A second operation inside finds the wallet unlocked and leaves the relock to the first.
            QVERIFY(model.unlockForOperation().isValid());
            QCOMPARE(model.nRelocks, 0);
        }
        QCOMPARE(model.nRelocks, 1);
        QCOMPARE(model.encryptionState(), WalletModel::CryptLocked);
        QCOMPARE(model.nUnlockRequests, 2);
    }

    void unlockRefusedGivesInvalidGuard() {
        FakeWalletModel model;
        model.state = WalletModel::CryptLocked;
        QSignalSpy asked(&model, &WalletModel::requireUnlock);
        QVERIFY(!model.unlockForOperation().isValid());
        QCOMPARE(asked.count(), 1);
        QCOMPARE(model.nRelocks, 0);
    }

    void fakeOptionsSayTheirChanges() {
        FakeOptionsModel options;
        QSignalSpy unit(&options, &OptionsModel::displayUnitChanged);
        options.SetDisplayUnit(2);
        QCOMPARE(options.displayUnit(), 2);
        QCOMPARE(unit.count(), 1);
        QCOMPARE(unit.at(0).at(0).toInt(), 2);
    }
};

TOVALINT_GUI_TEST_MAIN(PageHarnessTests)
#include "pageharness_tests.moc"

// The wallet model on a wallet with coins on a chain built in the test: the send results and their texts, the
// stealth note's index after the change was placed, the unlock guard in every lock state, a plain unlock after
// an unlock for staking only, the balance signal only on change, the poll with a lock held by another thread,
// the encryption state signal and the handlers that arrive from other threads.
#include "harness/guitest.h"
#include "harness/lockholder.h"
#include "harness/walletchain.h"

#include "chain/chainparams.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "testutil/testchain.h"
#include "util/coreuisignals.h"
#include "util/options.h"
#include "util/random.h"
#include "wallet/chainscan.h"
#include "wallet/coinselection.h"
#include "wallet/stealthwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletcrypt.h"
#include "wallet/walletdb.h"

#include <QSignalSpy>

#include <memory>
#include <thread>

namespace {

// Encrypts the wallet in three of the tests and opens it again, until unlockGuard replaces it near
// its end.
const char* const PASSPHRASE = "correct horse";

// The Base58 form depends on the network in force, so this may only be called once init has
// started the chain. The data function therefore passes "@n" texts instead of calling it.
QString AddressOfKey(int nKey) {
    return QString::fromStdString(CBase58Address(CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID())).Encode());
}

// The label is always "payee". A test that needs a blank or different label changes it afterwards,
// and the stealth test also sets the address kind, which is left at its default here.
SendCoinsTarget Target(const QString& address, qint64 amount, const QString& note = QString()) {
    SendCoinsTarget target;
    target.address = address;
    target.amount = amount;
    target.note = note;
    target.label = QStringLiteral("payee");
    return target;
}

} // namespace

// Lets QVariant carry the type, which addColumn and QFETCH need for a QList of targets. It has to
// stand outside any namespace and before the first use as a column.
Q_DECLARE_METATYPE(SendCoinsTarget)

class WalletModelTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds init and cleanup by name and runs them around each test function and each data
    // row, so no payment, lock state or label carries over from one case to the next.
    void init();
    void cleanup();
    // Tied to sendResults by the "_data" suffix alone: renaming one without the other leaves the
    // test without its rows.
    void sendResults_data();
    void sendResults();
    void sendResultTexts();
    void sentPaymentRecordsTheLabel();
    void emptyLabelKeepsTheStoredOne();
    void refusedFeeCancels();
    void stealthNoteIndexFollowsTheChange();
    void unlockGuard();
    void plainUnlockAfterStakingOnlyUnlock();
    void balanceSignalOnlyOnChange();
    void pollWithLocksHeldElsewhere();
    void encryptionStatusOnce();
    void handlersQueueFromCoreThreads();
    void coinsAndOutputs();

private:
    // Declared before the model, so that it is destroyed after it: the model works on a raw
    // pointer to the chain's wallet.
    std::unique_ptr<WalletChain> chain;
    std::unique_ptr<WalletModel> model;
    boost::signals2::connection feeAnswer;
    // What the fee question is answered with. The slot reads it at the time of asking, so a test
    // may change it after init.
    bool fAnswerFee = true;
    int nFeeQuestions = 0;
};

void WalletModelTests::init() {
    chain = std::make_unique<WalletChain>();
    chain->Start();
    // The wallet must exist by now, as the model gets only a bare pointer and does not own it.
    model = std::make_unique<WalletModel>(chain->pwallet.get(), nullptr);
    // The "over balance with the fee" row expects exactly this number back as requiredFee, so the
    // two must change together.
    nUserTxFee = 10000;
    fAnswerFee = true;
    nFeeQuestions = 0;
    // Takes the place of the user at the fee question. The slot captures this test object and
    // counts its calls, so that a test can check how often a payment asks.
    feeAnswer = coreUiSignals.ConfirmFee.connect([this](int64_t, const std::string&) {
        ++nFeeQuestions;
        return fAnswerFee;
    });
}

// Reverse of init. The model goes while the wallet is still there, since it is connected to the
// wallet's signals and points to it; only then is the chain stopped and freed.
void WalletModelTests::cleanup() {
    feeAnswer.disconnect();
    model.reset();
    chain->Stop();
    chain.reset();
}

void WalletModelTests::sendResults_data() {
    QTest::addColumn<QList<SendCoinsTarget>>("recipients");
    QTest::addColumn<int>("result");
    QTest::addColumn<qint64>("requiredFee");

    // The network is chosen when each case starts: "@n" stands for the address of fixture key n.
    const QString a = QStringLiteral("@2");
    const QString b = QStringLiteral("@3");
    const qint64 coin = COIN_UNITS;
    // An empty list counts as sent although no transaction is made, which is why sendResults looks
    // at more than the result code before it expects a hash.
    QTest::newRow("no recipients") << QList<SendCoinsTarget>{} << int(WalletModel::Sent) << qint64(0);
    // This row and the next hold the same two faults in opposite order: the recipients are checked
    // in turn, and the first bad one decides the result.
    QTest::newRow("zero amount first, bad address second")
        << QList<SendCoinsTarget>{Target(a, 0), Target(QStringLiteral("notanaddress"), coin)}
        << int(WalletModel::BadAmount) << qint64(0);
    QTest::newRow("bad address first") << QList<SendCoinsTarget>{Target(QStringLiteral("notanaddress"), coin),
                                                                 Target(a, 0)}
                                       << int(WalletModel::BadAddress) << qint64(0);
    QTest::newRow("negative amount") << QList<SendCoinsTarget>{Target(a, -5)} << int(WalletModel::BadAmount)
                                     << qint64(0);
    // The repeated address has another one between its two uses, so a comparison of neighbours
    // alone would not find it.
    QTest::newRow("repeated address") << QList<SendCoinsTarget>{Target(a, coin), Target(b, coin), Target(a, coin)}
                                      << int(WalletModel::RepeatedAddress) << qint64(0);
    // Either amount alone fits into the 2000 coins; only the sum of 2100 does not. The row fails
    // if amounts are checked one at a time.
    QTest::newRow("over balance") << QList<SendCoinsTarget>{Target(a, 1500 * coin), Target(b, 600 * coin)}
                                  << int(WalletModel::OverBalance) << qint64(0);
    // The amount alone is 5000 units under the balance. With the fee of 10000 it is 5000 over, so
    // this result, unlike the plain over-balance one, also reports the fee.
    QTest::newRow("over balance with the fee") << QList<SendCoinsTarget>{Target(a, 2000 * coin - 5000)}
                                               << int(WalletModel::OverBalanceWithFee) << qint64(10000);
    // One byte past the limit. The row with 24 bytes below is the longest note that still goes
    // through.
    QTest::newRow("note of 25 bytes") << QList<SendCoinsTarget>{Target(a, coin, QString(25, QLatin1Char('n')))}
                                      << int(WalletModel::NoteTooLong) << qint64(0);
    // The limit counts UTF-8 bytes, not characters: U+20AC takes three bytes, so 9 characters make
    // 27 bytes and exceed 24.
    QTest::newRow("note of 9 three-byte characters")
        << QList<SendCoinsTarget>{Target(a, coin, QString(9, QChar(0x20AC)))} << int(WalletModel::NoteTooLong)
        << qint64(0);
    QTest::newRow("note of 24 bytes") << QList<SendCoinsTarget>{Target(a, coin, QString(24, QLatin1Char('n')))}
                                      << int(WalletModel::Sent) << qint64(0);
    QTest::newRow("two recipients") << QList<SendCoinsTarget>{Target(a, coin), Target(b, 2 * coin)}
                                    << int(WalletModel::Sent) << qint64(0);
}

void WalletModelTests::sendResults() {
    QFETCH(QList<SendCoinsTarget>, recipients);
    QFETCH(int, result);
    QFETCH(qint64, requiredFee);
    // Turns "@2" into the address of fixture key 2, now that the network is set. Texts without the
    // sign, such as the deliberately bad address, pass through unchanged.
    for (SendCoinsTarget& recipient : recipients) {
        if (recipient.address.startsWith(QLatin1Char('@')))
            recipient.address = AddressOfKey(recipient.address.mid(1).toInt());
    }
    const qint64 nBefore = model->spendableBalance();
    QCOMPARE(nBefore, qint64(2000 * COIN_UNITS));

    const WalletModel::SendOutcome outcome = model->sendPayment(recipients, 1, nullptr);
    QCOMPARE(int(outcome.result), result);
    QCOMPARE(outcome.requiredFee, requiredFee);
    // Sent with an empty list commits nothing, so that row has to meet the same expectations as
    // the refused ones.
    const bool fCommitted = result == WalletModel::Sent && !recipients.empty();
    QCOMPARE(outcome.txHashText.isEmpty(), !fCommitted);
    if (fCommitted) {
        // A 256-bit hash written as hexadecimal digits, 4 bits to a digit.
        QCOMPARE(outcome.txHashText.size(), 64);
        LOCK(chain->pwallet->cs_wallet);
        QVERIFY(chain->pwallet->mapWallet.count(uint256(outcome.txHashText.toStdString())) == 1);
    } else {
        // Nothing was built: the coins are all still there.
        QCOMPARE(model->spendableBalance(), nBefore);
        LOCK(chain->pwallet->cs_wallet);
        // The one transaction is the one that funded the fixture. A second entry would mean that a
        // refused payment had still reached the wallet.
        QCOMPARE(int(chain->pwallet->mapWallet.size()), 1);
    }
}

void WalletModelTests::sendResultTexts() {
    struct Case {
        WalletModel::SendResult result;
        const char* text;
    };
    // Listed in the order of the enum's values, because the loop below checks the numbers too. A
    // new result has to be added here at the place its value gives it.
    const Case table[] = {
        {WalletModel::Sent, ""},
        {WalletModel::BadAmount, "The amount to pay must be larger than 0."},
        {WalletModel::BadAddress, "The recipient address is not valid, please recheck."},
        {WalletModel::OverBalance, "The amount exceeds your balance."},
        {WalletModel::OverBalanceWithFee, "The total exceeds your balance when the %1 transaction fee is included."},
        {WalletModel::RepeatedAddress,
         "Duplicate address found, can only send to each address once per send operation."},
        {WalletModel::BuildFailed, "Error: Transaction creation failed."},
        {WalletModel::CommitRejected,
         "Error: The transaction was rejected. This might happen if some of the coins in your wallet were already "
         "spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as spent "
         "here."},
        {WalletModel::NoteTooLong, "Error: Note is too long."},
        {WalletModel::Cancelled, ""},
    };
    // Pins the values to 0 for Sent, 1 for BadAmount and so on up to 9 for Cancelled, so a
    // reordered enum fails here. The "%1" must come back unfilled, as the fee is put in by whoever
    // shows the text.
    int nCode = 0;
    for (const Case& c : table) {
        QCOMPARE(int(c.result), nCode++);
        QCOMPARE(WalletModel::sendResultText(c.result), QString::fromUtf8(c.text));
    }
}

void WalletModelTests::sentPaymentRecordsTheLabel() {
    const WalletModel::SendOutcome outcome = model->sendPayment({Target(AddressOfKey(2), 5 * COIN_UNITS)}, 1, nullptr);
    QCOMPARE(int(outcome.result), int(WalletModel::Sent));
    // The user is asked about the fee once for a payment, not again when it is committed.
    QCOMPARE(nFeeQuestions, 1);
    LOCK(chain->pwallet->cs_wallet);
    const CDestination dest(FixtureKey(2).GetPubKey().ComputeKeyID());
    // at() throws when the address has no entry, so a missing label cannot pass for an empty one.
    QCOMPARE(QString::fromStdString(chain->pwallet->mapAddressBook.at(dest)), QStringLiteral("payee"));
}

void WalletModelTests::emptyLabelKeepsTheStoredOne() {
    const CDestination dest(FixtureKey(2).GetPubKey().ComputeKeyID());
    QVERIFY(chain->pwallet->SetAddressLabel(dest, "Bob"));
    // Takes the wallet lock itself and returns a copy. "(none)" keeps an address the book lacks
    // apart from one stored with an empty label, a difference the last check of this test rests
    // on.
    auto storedLabel = [&](const CDestination& d) {
        LOCK(chain->pwallet->cs_wallet);
        const auto it = chain->pwallet->mapAddressBook.find(d);
        return it == chain->pwallet->mapAddressBook.end() ? QStringLiteral("(none)")
                                                          : QString::fromStdString(it->second);
    };
    // A payment URI without a label, or an entry left blank, must not wipe the label the book has.
    SendCoinsTarget target = Target(AddressOfKey(2), COIN_UNITS);
    target.label.clear();
    QCOMPARE(int(model->sendPayment({target}, 1, nullptr).result), int(WalletModel::Sent));
    chain->MinePool();
    QCOMPARE(storedLabel(dest), QStringLiteral("Bob"));
    // The other half of the rule: a label that is not blank does replace the stored one.
    target.label = QStringLiteral("Robert");
    QCOMPARE(int(model->sendPayment({target}, 1, nullptr).result), int(WalletModel::Sent));
    chain->MinePool();
    QCOMPARE(storedLabel(dest), QStringLiteral("Robert"));
    // What the pages show beside an address: the book's label, nothing for an address it does not know.
    QCOMPARE(model->labelForAddress(AddressOfKey(2)), QStringLiteral("Robert"));
    QCOMPARE(model->labelForAddress(AddressOfKey(9)), QString());
    // Text that is no address at all gives an empty label too, not an error.
    QCOMPARE(model->labelForAddress(QStringLiteral("no address")), QString());
    // An address new to the book is added, with its empty label.
    const CDestination destNew(FixtureKey(3).GetPubKey().ComputeKeyID());
    SendCoinsTarget fresh = Target(AddressOfKey(3), COIN_UNITS);
    fresh.label.clear();
    QCOMPARE(int(model->sendPayment({fresh}, 1, nullptr).result), int(WalletModel::Sent));
    chain->MinePool();
    QCOMPARE(storedLabel(destNew), QString());
}

void WalletModelTests::refusedFeeCancels() {
    fAnswerFee = false;
    const WalletModel::SendOutcome outcome = model->sendPayment({Target(AddressOfKey(2), 5 * COIN_UNITS)}, 1, nullptr);
    QCOMPARE(int(outcome.result), int(WalletModel::Cancelled));
    QVERIFY(outcome.txHashText.isEmpty());
    // The full balance is back, so a refusal at the fee question leaves no coins spent.
    QCOMPARE(model->spendableBalance(), qint64(2000 * COIN_UNITS));
}

// The note of a stealth payment is kept under the index its payment output has once the builder placed the
// change, which may come before it.
void WalletModelTests::stealthNoteIndexFollowsTheChange() {
    // The wallet pays its own stealth address, so the address has to be both created and added
    // before the first payment.
    CStealthAddress sxAddr;
    std::string strError;
    QVERIFY(chain->pwallet->NewStealthAddress(strError, "mine", sxAddr));
    QVERIFY(chain->pwallet->AddStealthAddress(sxAddr));
    const QString strStealth = QString::fromStdString(sxAddr.ToBase58());
    QVERIFY(model->isValidAddress(strStealth));

    // The place of the change differs between payments, so one payment may not show the case
    // wanted. The loop stops at the first that does, after 12 at most. Amount and note change with
    // the try (3 coins and "rent 0", then 4 coins and "rent 1"), so a note can't be mistaken for
    // an earlier one.
    bool fSawChangeFirst = false;
    for (int nTry = 0; nTry < 12 && !fSawChangeFirst; ++nTry) {
        SendCoinsTarget target = Target(strStealth, (3 + nTry) * COIN_UNITS, QStringLiteral("rent %1").arg(nTry));
        target.addressKind = AddressKindStealth;
        const WalletModel::SendOutcome outcome = model->sendPayment({target}, 1, nullptr);
        QCOMPARE(int(outcome.result), int(WalletModel::Sent));
        {
            LOCK(chain->pwallet->cs_wallet);
            const CWalletTx& wtx = chain->pwallet->mapWallet.at(uint256(outcome.txHashText.toStdString()));
            // Payment, ephemeral output and change.
            QCOMPARE(int(wtx.vout.size()), 3);
            int nNoteIndex = -1;
            for (size_t i = 0; i < wtx.vout.size(); ++i) {
                if (wtx.mapExtra.count(NoteKey(i))) {
                    // Fails if a second output carries a note: the index must still be unset when
                    // one is found.
                    QCOMPARE(nNoteIndex, -1);
                    nNoteIndex = int(i);
                    QCOMPARE(QString::fromStdString(wtx.mapExtra.at(NoteKey(i))), target.note);
                }
            }
            QVERIFY(nNoteIndex >= 0);
            // The change differs in value from the payment, so a note filed under the wrong output
            // shows up here.
            QCOMPARE(wtx.vout[size_t(nNoteIndex)].nValue, int64_t(target.amount));
            // Looks only at outputs before the payment. One that carries coins there must be the
            // change, while an output of value zero does not count.
            for (int i = 0; i < nNoteIndex; ++i)
                fSawChangeFirst |= wtx.vout[size_t(i)].nValue > 0;
        }
        // The lock taken in the block above is released by now; mining starts without it and
        // confirms the payment before the next try.
        chain->MinePool();
    }
    // Without this the test could pass on payments that all came first, where an index taken
    // before the change was placed is right as well.
    QVERIFY2(fSawChangeFirst, "no payment had its change placed before it");
}

void WalletModelTests::unlockGuard() {
    int nAsked = 0;
    bool fDialogUnlocks = true;
    // Plays the passphrase dialog. Model and test live in one thread, so the slot runs inside the
    // emit, and the wallet is already unlocked, or not, when unlockForOperation goes on to look at
    // the state.
    connect(model.get(), &WalletModel::requireUnlock, this, [&] {
        ++nAsked;
        if (fDialogUnlocks) QVERIFY(model->applyLock(false, CLockedString(PASSPHRASE)));
    });

    // Not encrypted: valid, never relocks, nothing asked.
    {
        WalletModel::UnlockGuard guard = model->unlockForOperation();
        QVERIFY(guard.isValid());
    }
    QCOMPARE(nAsked, 0);
    QCOMPARE(model->encryptionState(), WalletModel::CryptNone);

    QVERIFY(model->applyEncryption(true, CLockedString(PASSPHRASE)));
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);
    // False asks for decryption, which is refused even with the correct passphrase.
    QVERIFY(!model->applyEncryption(false, CLockedString(PASSPHRASE)));

    // Locked: the dialog unlocks for the operation, and the guard locks again at its end, also after a copy.
    {
        WalletModel::UnlockGuard guard = model->unlockForOperation();
        QVERIFY(guard.isValid());
        QCOMPARE(model->encryptionState(), WalletModel::CryptUnlocked);
        // Both guards end with this block, the copy first. The locked state checked after it must
        // hold whichever of the two does the locking.
        WalletModel::UnlockGuard copy(guard);
        QVERIFY(copy.isValid());
    }
    QCOMPARE(nAsked, 1);
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);

    // Locked and the dialog cancelled: invalid, still locked.
    fDialogUnlocks = false;
    {
        WalletModel::UnlockGuard guard = model->unlockForOperation();
        QVERIFY(!guard.isValid());
    }
    // The question was asked this time too; a cancelled dialog differs from the case before only
    // in its outcome.
    QCOMPARE(nAsked, 2);
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);

    // Unlocked for staking only: locked, unlocked for the operation, and locked again.
    fDialogUnlocks = true;
    // Goes past the model on purpose. The wallet's own unlock and the flag together make the
    // staking-only state, which the model's applyLock would not leave behind.
    QVERIFY(chain->pwallet->UnlockWithPassphrase(CLockedString(PASSPHRASE)));
    fUnlockedForStakingOnly = true;
    {
        WalletModel::UnlockGuard guard = model->unlockForOperation();
        QVERIFY(guard.isValid());
        QVERIFY(!fUnlockedForStakingOnly);
        QCOMPARE(model->encryptionState(), WalletModel::CryptUnlocked);
    }
    // The dialog was asked for although the keys were already open: an unlock for staking does not
    // stand in for the user's consent to spend.
    QCOMPARE(nAsked, 3);
    QCOMPARE(model->encryptionState(), WalletModel::CryptLocked);

    // Unlocked: valid, nothing asked, stays unlocked.
    QVERIFY(model->applyLock(false, CLockedString(PASSPHRASE)));
    {
        WalletModel::UnlockGuard guard = model->unlockForOperation();
        QVERIFY(guard.isValid());
    }
    QCOMPARE(nAsked, 3);
    QCOMPARE(model->encryptionState(), WalletModel::CryptUnlocked);

    // A new passphrase: the old one no longer opens the wallet.
    QVERIFY(model->replacePassphrase(CLockedString(PASSPHRASE), CLockedString("battery staple")));
    // Locks first, so that the next two calls really test the passphrases against a closed wallet.
    QVERIFY(model->applyLock(true));
    QVERIFY(!model->applyLock(false, CLockedString(PASSPHRASE)));
    QVERIFY(model->applyLock(false, CLockedString("battery staple")));
}

// After an unlock for staking only, the correct passphrase unlocks fully and a payment goes through.
void WalletModelTests::plainUnlockAfterStakingOnlyUnlock() {
    QVERIFY(model->applyEncryption(true, CLockedString(PASSPHRASE)));
    QVERIFY(chain->pwallet->UnlockWithPassphrase(CLockedString(PASSPHRASE)));
    fUnlockedForStakingOnly = true;

    // A wrong passphrase is refused.
    QVERIFY(!model->applyLock(false, CLockedString("wrong")));
    QVERIFY(model->applyLock(false, CLockedString(PASSPHRASE)));
    // The flag has to be cleared along with the unlock, or the wallet would go on counting as open
    // for staking only.
    QVERIFY(!fUnlockedForStakingOnly);
    QCOMPARE(model->encryptionState(), WalletModel::CryptUnlocked);
    const WalletModel::SendOutcome outcome = model->sendPayment({Target(AddressOfKey(2), COIN_UNITS)}, 1, nullptr);
    QCOMPARE(int(outcome.result), int(WalletModel::Sent));
}

void WalletModelTests::balanceSignalOnlyOnChange() {
    QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
    model->pollBalanceChanged();
    // A new model has reported nothing yet, so the first poll signals even though the balance did
    // not move.
    QCOMPARE(balances.size(), 1);
    QCOMPARE(balances[0][0].toLongLong(), qlonglong(2000 * COIN_UNITS));
    // No new block: nothing.
    model->pollBalanceChanged();
    QCOMPARE(balances.size(), 1);
    // A new block that changes no balance: nothing either.
    chain->MineEmpty();
    // The new block gets the poll past its check for a changed chain, so here it is the comparison
    // of the balances that holds the signal back.
    model->pollBalanceChanged();
    QCOMPARE(balances.size(), 1);

    // A payment changes the balances once, through the wallet's transaction signal.
    QCOMPARE(int(model->sendPayment({Target(AddressOfKey(2), 10 * COIN_UNITS)}, 1, nullptr).result),
             int(WalletModel::Sent));
    // The wallet's signal reaches the model through the event loop, so the test has to let events
    // run until the second report arrives.
    QTRY_COMPARE(balances.size(), 2);
    // 2000 less the 10 paid is 1990, and the fee takes the rest below that, hence strictly less.
    QVERIFY(balances[1][0].toLongLong() < qlonglong(1990 * COIN_UNITS));
    // Gives a surplus report still in the queue the chance to arrive before the count is checked
    // again.
    QCoreApplication::processEvents();
    QCOMPARE(balances.size(), 2);
}

void WalletModelTests::pollWithLocksHeldElsewhere() {
    QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
    // Taken one at a time, because the poll must give way to either lock on its own.
    CRecursiveMutex* locks[] = {&cs_main, &chain->pwallet->cs_wallet};
    for (CRecursiveMutex* cs : locks) {
        // The lock is recursive, so holding it in this thread would not stop the poll; the holder
        // has to be another thread.
        LockHolder holder(*cs);
        model->pollBalanceChanged();
        holder.Release();
        QVERIFY2(!holder.TimedOut(), "the poll waited for a lock");
        // A poll that could not get its locks reports nothing, rather than a balance it did not
        // read.
        QCOMPARE(balances.size(), 0);
    }
    // The skipped polls must not have marked the block as seen: with both locks free, the first
    // balance is still reported.
    model->pollBalanceChanged();
    QCOMPARE(balances.size(), 1);
}

void WalletModelTests::encryptionStatusOnce() {
    QSignalSpy status(model.get(), &WalletModel::encryptionStatusChanged);
    QVERIFY(model->applyEncryption(true, CLockedString(PASSPHRASE)));
    model->updateStatus();
    QVERIFY(model->applyLock(true));
    model->updateStatus();
    QVERIFY(model->applyLock(true));
    QTRY_VERIFY(!status.isEmpty());
    QCoreApplication::processEvents();
    // Of the five calls only the first changes the state, from not encrypted to locked. The
    // repeated updates and locks find it locked already and must stay silent.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status[0][0].toInt(), int(WalletModel::CryptLocked));
}

void WalletModelTests::handlersQueueFromCoreThreads() {
    QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
    CWallet* pwallet = chain->pwallet.get();
    // Emits as a core thread may, with the wallet lock held. The join ensures that both signals
    // were sent before the count is checked, so a count of 0 means queued, not late.
    std::thread([pwallet] {
        LOCK(pwallet->cs_wallet);
        pwallet->TransactionChanged(pwallet, uint256(1), CT_UPDATED);
        pwallet->AddressBookChanged(pwallet, CDestination(FixtureKey(2).GetPubKey().ComputeKeyID()), "x", false,
                                    CT_NEW);
    }).join();
    QCOMPARE(balances.size(), 0); // only queued
    QTRY_COMPARE(balances.size(), 1);
    // Destroying the model has to end its connections to the wallet, which lives on; otherwise the
    // next emit would call into a freed object.
    model.reset();
    pwallet->TransactionChanged(pwallet, uint256(1), CT_UPDATED); // no longer connected
    QCoreApplication::processEvents();
    model = std::make_unique<WalletModel>(pwallet, nullptr);
}

void WalletModelTests::coinsAndOutputs() {
    QVERIFY(model->isValidAddress(AddressOfKey(4)));
    QString strBroken = AddressOfKey(4);
    // Swaps in a different character, "y" if a "z" was there. Both belong to the Base58 alphabet,
    // so it is the checksum that has to reject the address.
    strBroken[5] = strBroken[5] == QLatin1Char('z') ? QLatin1Char('y') : QLatin1Char('z');
    QVERIFY(!model->isValidAddress(strBroken));
    QVERIFY(!model->isValidAddress(QString()));
    // Key 1 is the wallet's own and holds its coins; key 2 is the outside payee.
    QVERIFY(model->ownsAddress(CBase58Address(AddressOfKey(1).toStdString())));
    QVERIFY(!model->ownsAddress(CBase58Address(AddressOfKey(2).toStdString())));

    const WalletModel::SendOutcome outcome = model->sendPayment({Target(AddressOfKey(2), 7 * COIN_UNITS)}, 1, nullptr);
    QCOMPARE(int(outcome.result), int(WalletModel::Sent));
    chain->MinePool();

    // The change is grouped under the address whose coin it came from.
    QMap<QString, std::vector<CSpendableOutput>> mapCoins;
    model->coinsByAddress(mapCoins);
    QCOMPARE(mapCoins.keys(), QStringList{AddressOfKey(1)});
    // The change of the payment and a coin it did not use. The 7 coins paid out belong to key 2
    // and do not appear.
    QCOMPARE(int(mapCoins.value(AddressOfKey(1)).size()), 2);

    const uint256 hashTx(outcome.txHashText.toStdString());
    std::vector<CSpendableOutput> vOutputs;
    // The middle outpoint names a transaction the wallet does not have. It is left out without an
    // error, and the known ones keep the order they were asked for in.
    model->outputsFor({COutPoint(hashTx, 0), COutPoint(uint256(99), 0), COutPoint(hashTx, 1)}, vOutputs);
    QCOMPARE(int(vOutputs.size()), 2);
    QCOMPARE(vOutputs[0].nDepth, 1);
    QCOMPARE(vOutputs[1].nOut, 1);

    QVERIFY(!model->splitOutputs());
    model->setSplitOutputs(true);
    QVERIFY(model->splitOutputs());
    // Leaves the option off, as the test found it.
    model->setSplitOutputs(false);
}

// Supplies the main function. The .moc file has to be included after it because the Q_OBJECT class
// is defined in this source file, not in a header.
TOVALINT_GUI_TEST_MAIN(WalletModelTests)
#include "walletmodel_tests.moc"

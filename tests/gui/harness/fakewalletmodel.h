#ifndef TOVALINT_TESTS_GUI_HARNESS_FAKEWALLETMODEL_H
#define TOVALINT_TESTS_GUI_HARNESS_FAKEWALLETMODEL_H

#include "qt/walletmodel.h"
#include "wallet/wallet.h"

#include <QString>
#include <QStringList>
#include <QTimer>

// Holds the empty in-memory wallet that the fake's base class subscribes to; a base of its own, so that it is
// made before the model and outlives it.
struct FakeWalletHolder {
    CWallet emptyWallet;
};

// A wallet model whose state the test sets: balances, the encryption state (which applyLock changes, with the
// signal, as the real model's poll would), and the backup's result. Its poll is stopped.
class FakeWalletModel : private FakeWalletHolder, public WalletModel {
public:
    explicit FakeWalletModel(OptionsModel* optionsModel = nullptr) : WalletModel(&emptyWallet, optionsModel) {
        for (QTimer* timer : findChildren<QTimer*>())
            timer->stop();
    }

    qint64 nSpendable = 0;
    CryptState state = CryptNone;
    QList<bool> lockRequests; // the lock flag of each applyLock
    bool fCopySucceeds = true;
    mutable QStringList copiedTo;

    qint64 spendableBalance() const override { return nSpendable; }
    qint64 mintedTotal() const override { return 0; }
    qint64 immatureStake() const override { return 0; }
    qint64 pendingBalance() const override { return 0; }
    qint64 confirmingBalance() const override { return 0; }
    qint64 maturingBalance() const override { return 0; }

    CryptState encryptionState() const override { return state; }
    bool applyLock(bool lock, const CLockedString& = CLockedString()) override {
        lockRequests.append(lock);
        if (state == CryptNone) return false;
        setState(lock ? CryptLocked : CryptUnlocked);
        return true;
    }
    bool copyWalletFile(const QString& path) const override {
        copiedTo.append(path);
        return fCopySucceeds;
    }

    void setState(CryptState newState) {
        state = newState;
        emit encryptionStatusChanged(newState);
    }
};

#endif

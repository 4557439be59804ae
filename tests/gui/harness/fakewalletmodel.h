#ifndef TOVALINT_TESTS_GUI_HARNESS_FAKEWALLETMODEL_H
#define TOVALINT_TESTS_GUI_HARNESS_FAKEWALLETMODEL_H

#include "qt/walletmodel.h"

#include "crypto/key.h"
#include "crypto/keyid.h"
#include "wallet/coinselection.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The wallet model as a page's test wants it: a WalletModel without a wallet (it polls nothing and follows no core
// signal) whose queries answer from plain fields the test sets, and whose operations are recorded. The setters
// that change what a page shows also emit the signal the real model would.
class FakeWalletModel : public WalletModel {
public:
    explicit FakeWalletModel(OptionsModel* optionsModel = nullptr, QObject* parent = nullptr);

    // Balances, in the order of balanceChanged.
    struct Balances {
        qint64 spendable = 0, minted = 0, stake = 0, pending = 0, confirming = 0, maturing = 0;
    };
    void setBalances(const Balances& balancesIn);
    // Sets the state and says it, as the real model's poll would.
    void setState(CryptState newState);

    // The transaction table the pages see: the one the test sets, else the wallet model's own empty one.
    TransactionTableModel* transactionTableModel() const override {
        return transactionTable != nullptr ? transactionTable : WalletModel::transactionTableModel();
    }
    // The address book the pages and the tables see: the one the test sets, else the wallet model's own empty one.
    AddressTableModel* addressTableModel() const override {
        return addressTable != nullptr ? addressTable : WalletModel::addressTableModel();
    }

    qint64 spendableBalance() const override { return balances.spendable; }
    qint64 mintedTotal() const override { return balances.minted; }
    qint64 immatureStake() const override { return balances.stake; }
    qint64 pendingBalance() const override { return balances.pending; }
    qint64 confirmingBalance() const override { return balances.confirming; }
    qint64 maturingBalance() const override { return balances.maturing; }

    // Encryption: the wallet opens with strPassphrase; a failing encryption leaves it unencrypted.
    CryptState encryptionState() const override { return state; }
    bool applyEncryption(bool encrypt, const CLockedString& passphrase) override;
    bool applyLock(bool lock, const CLockedString& passphrase = CLockedString()) override;
    bool replacePassphrase(const CLockedString& oldPassphrase, const CLockedString& newPassphrase) override;
    // Emits requireUnlock while locked, as the real model does (a test connects it to answer as the window
    // would, for instance with setState(CryptUnlocked)); valid when the wallet is not locked afterwards.
    // A guard that unlocked the wallet locks it again when it ends (nRelocks counts it).
    UnlockGuard unlockForOperation() override;

    // Addresses: the real rule of the running network unless validAddresses is set.
    bool isValidAddress(const QString& address) const override;
    bool ownsAddress(const CBase58Address& address) const override;
    bool publicKeyFor(const CKeyID& keyId, CPublicKey& pubKeyOut) const override;
    // The outputs of vSpendable whose outpoint is asked for, in the order asked.
    void outputsFor(const std::vector<COutPoint>& vOutpoints, std::vector<CSpendableOutput>& vOutputs) const override;
    void coinsByAddress(QMap<QString, std::vector<CSpendableOutput>>& mapCoinsOut) const override;
    bool isImmatureStake(const CSpendableOutput& coin) const override;
    int bestHeight() const override { return nBestHeightValue; }
    double networkStakeWeight() const override { return dNetworkStakeWeight; }
    void setSplitOutputs(bool fSplit) override { fSplitOutputs = fSplit; }
    bool splitOutputs() const override { return fSplitOutputs; }
    bool copyWalletFile(const QString& path) const override;
    QString labelForAddress(const QString& address) const override { return mapLabels.value(address); }

    // Records the call and answers with the front of queuedOutcomes (or sendOutcome when the queue is empty).
    SendOutcome sendPayment(const QList<SendCoinsTarget>& recipients, int nSplitCount,
                            const CCoinControlSelection* coinControl) override;

    struct SendCall {
        QList<SendCoinsTarget> recipients;
        int nSplitCount = 0;
        const CCoinControlSelection* coinControl = nullptr;
    };

    // What the queries answer.
    TransactionTableModel* transactionTable = nullptr;
    AddressTableModel* addressTable = nullptr;
    Balances balances;
    CryptState state = CryptNone;
    std::string strPassphrase; // the passphrase that opens the wallet once it is encrypted
    bool fEncryptionSucceeds = true;
    std::optional<QSet<QString>> validAddresses;
    QSet<QString> ownedAddresses; // Base58 texts
    std::map<CKeyID, CPublicKey> mapPublicKeys;
    std::vector<CSpendableOutput> vSpendable;
    QMap<QString, std::vector<CSpendableOutput>> mapCoins;
    std::set<std::pair<const CWalletTx*, int>> setImmatureStakes; // (transaction, output) still maturing
    int nBestHeightValue = 0;
    double dNetworkStakeWeight = 0;
    bool fSplitOutputs = false;
    bool fCopySucceeds = true;
    QMap<QString, QString> mapLabels; // address -> address-book label
    SendOutcome sendOutcome;
    QList<SendOutcome> queuedOutcomes;

    // What the model was asked.
    QList<SendCall> sendCalls;
    mutable QStringList copiedTo;
    int nUnlockRequests = 0;  // unlockForOperation calls
    int nRelocks = 0;         // relocks by ending guards
    QList<bool> lockRequests; // the lock argument of every applyLock
    int nEncryptCalls = 0;
    int nPassphraseChanges = 0;

protected:
    void relockAfterOperation() override;
};

#endif

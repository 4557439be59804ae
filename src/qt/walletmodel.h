#ifndef TOVALINT_QT_WALLETMODEL_H
#define TOVALINT_QT_WALLETMODEL_H

#include "qt/sendcoinstarget.h"
#include "qt/walletmodelaccess.h"
#include "util/allocators.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <vector>

class AddressTableModel;
class CBase58Address;
class CCoinControlSelection;
class CKeyID;
class COutPoint;
class CPublicKey;
class CSpendableOutput;
class CWallet;
class OptionsModel;
class QTimer;
class TransactionTableModel;

// The interface's door into one wallet: balances, the encryption state, payments, locking and the coin lists.
// The wallet's signals arrive on the core's threads and only post a queued call here, so that all model work
// runs on the interface thread; a 500 ms poll looks for a new block and only tries cs_main and cs_wallet, so
// the interface never waits for a core thread that holds either. Balances are cached, and balanceChanged goes
// out only when one of them changed. The queries are virtual so that a page's test can answer them with a fake.
class WalletModel : public QObject, public WalletModelAccess {
    Q_OBJECT

public:
    static constexpr int POLL_INTERVAL_MS = 500;

    enum CryptState {
        CryptNone = 0,     // not encrypted
        CryptLocked = 1,   // encrypted and locked
        CryptUnlocked = 2, // encrypted and unlocked, for everything or for staking only
    };

    // The outcome of signing or checking a message with an address. Both begin with the address check: an address
    // of another network or none at all is invalid, and only a pay-to-key address has a key to sign with.
    enum MessageResult {
        MessageOk = 0,
        MessageAddressInvalid = 1,
        MessageAddressNotKey = 2,
        MessageKeyUnavailable = 3,       // signing: the wallet has no private key for the address (or is locked)
        MessageSigningFailed = 4,        // signing: the key did not sign
        MessageSignatureUndecodable = 5, // checking: the signature is no valid Base64
        MessageDigestMismatch = 6,       // checking: no key can be recovered from the signature and the message
        MessageNotVerified = 7,          // checking: a key was recovered, but it is not the address's
    };

    // The result of a send; the send page shows sendResultText for it.
    enum SendResult {
        Sent = 0,
        BadAmount = 1,
        BadAddress = 2,
        OverBalance = 3,
        OverBalanceWithFee = 4,
        RepeatedAddress = 5,
        BuildFailed = 6,
        CommitRejected = 7,
        NoteTooLong = 8,
        Cancelled = 9,
    };

    struct SendOutcome {
        SendResult result = Sent;
        qint64 requiredFee = 0; // only with OverBalanceWithFee
        QString txHashText;     // the committed transaction's id; empty unless one was committed
    };

    // What the send page shows for a result (empty for Sent and Cancelled); %1 of OverBalanceWithFee is the fee
    // in the display unit, filled in by the caller.
    static QString sendResultText(SendResult result);

    // The least fee the wallet's sending rule asks of a transaction of this many bytes.
    static int64_t minimumSendFee(unsigned int nBytes);

    // A scoped unlock for one operation. Copying or assigning hands it over: the target relocks, the source no
    // longer does, so exactly one guard relocks the wallet.
    class UnlockGuard {
    public:
        UnlockGuard(WalletModel* model, bool valid, bool relock);
        UnlockGuard(const UnlockGuard& other);
        UnlockGuard& operator=(const UnlockGuard& other);
        ~UnlockGuard();
        bool isValid() const { return valid; }

    private:
        void transfer(const UnlockGuard& other);
        WalletModel* model;
        bool valid;
        mutable bool relock;
    };

    // A null wallet makes a model that polls nothing and answers every query with nothing (no coins, not
    // encrypted, nothing sent): the base of the pages' test fakes, which override the queries they need.
    WalletModel(CWallet* wallet, OptionsModel* optionsModel, QObject* parent = nullptr);
    ~WalletModel() override;

    OptionsModel* optionsModel() const override { return options; }
    // The tables over the same wallet, owned by this model; virtual so that a page's test can hand out fakes.
    AddressTableModel* addressTableModel() const override { return addressTable; }
    virtual TransactionTableModel* transactionTableModel() const { return transactionTable; }
    CWallet* walletForTests() const { return wallet; }

    virtual qint64 spendableBalance() const;
    virtual qint64 mintedTotal() const;
    virtual qint64 immatureStake() const;
    virtual qint64 pendingBalance() const;
    virtual qint64 confirmingBalance() const;
    virtual qint64 maturingBalance() const;

    virtual CryptState encryptionState() const;
    virtual bool applyEncryption(bool encrypt, const CLockedString& passphrase);
    virtual bool applyLock(bool lock, const CLockedString& passphrase = CLockedString());
    virtual bool replacePassphrase(const CLockedString& oldPassphrase, const CLockedString& newPassphrase);
    virtual UnlockGuard unlockForOperation();
    // While set, an unlocked wallet stakes but makes no payments. A plain unlock (applyLock) clears it.
    virtual void setUnlockedForStakingOnly(bool fStakingOnly);

    bool isValidAddress(const QString& address) const override;
    virtual bool ownsAddress(const CBase58Address& address) const;
    virtual bool publicKeyFor(const CKeyID& keyId, CPublicKey& pubKeyOut) const;
    bool runUnlocked(const std::function<void()>& operation) override;
    virtual void outputsFor(const std::vector<COutPoint>& vOutpoints, std::vector<CSpendableOutput>& vOutputs) const;
    virtual void coinsByAddress(QMap<QString, std::vector<CSpendableOutput>>& mapCoins) const;
    // The chain's facts the coin list shows beside the coins: a coin stake still maturing (it cannot be spent
    // yet), the best height and the network's stake weight.
    virtual bool isImmatureStake(const CSpendableOutput& coin) const;
    virtual int bestHeight() const;
    virtual double networkStakeWeight() const;
    // One spendable output as coin control shows it.
    struct CoinControlOutput {
        QString txHash; // the transaction id, 64 hex digits
        quint32 nOut = 0;
        qint64 nValue = 0;
        int nDepth = 0;
        qint64 nTime = 0; // the transaction's time as the wallet shows it
        QString address;  // the address the output pays; empty when it pays none
        // The wallet knows the output's key and it is not compressed, so an input spending it is larger.
        bool fUncompressedKey = false;
        bool fImmatureStake = false;
    };
    // The spendable outputs grouped by address, and the chosen ones (chosenCoins) that the wallet still has, read
    // through coinsByAddress, outputsFor, publicKeyFor and isImmatureStake, so that a fake answering those
    // answers these.
    QMap<QString, QList<CoinControlOutput>> coinControlOutputs() const;
    QList<CoinControlOutput> chosenCoinControlOutputs() const;

    // The interface's one coin choice, shared by the coin control dialog and the send page for the life of the
    // program, with its change options; the send page hands it to sendPayment while coin control is on.
    static CCoinControlSelection* chosenCoins();
    static bool isCoinChosen(const QString& txHash, quint32 nOut);
    static void setCoinChosen(const QString& txHash, quint32 nOut, bool fChosen);
    static bool anyCoinChosen();
    static void forgetChosenCoins();
    static void setReturnChange(bool fReturnChange);
    // The change goes to this plain address of the network; any other text, or none, clears it.
    static void setChangeAddress(const QString& address);
    // The user's fee per started 1,000 bytes, and the stake ages between which a coin's age counts as weight.
    static qint64 userFeeRate();
    static qint64 stakeAgeFloor();
    static qint64 stakeAgeCap();

    // The label the wallet keeps for an address or stealth address; empty when it keeps none.
    virtual QString labelForAddress(const QString& address) const;
    virtual void setSplitOutputs(bool fSplit);
    virtual bool splitOutputs() const;
    virtual bool copyWalletFile(const QString& path) const;

    // Signed messages, as the commands signmessage and verifymessage make and check them: the signature is the
    // Base64 text of the 65-byte recoverable signature of the message's hash. Signing needs the wallet unlocked
    // (take an UnlockGuard first); checking needs no wallet, and works for any address of the network.
    static MessageResult checkMessageAddress(const QString& address);
    virtual MessageResult signMessage(const QString& address, const QString& message, QString& signatureOut) const;
    static MessageResult verifyMessage(const QString& address, const QString& signature, const QString& message);

    // The caller takes an UnlockGuard first and sends only when it is valid; coinControl is null when the user's
    // coin choice is not to be used.
    virtual SendOutcome sendPayment(const QList<SendCoinsTarget>& recipients, int nSplitCount,
                                    const CCoinControlSelection* coinControl);

signals:
    void balanceChanged(qlonglong balance, qlonglong totalMinted, qlonglong stake, qlonglong unconfirmedBalance,
                        qlonglong confirmingBalance, qlonglong immatureBalance);
    void encryptionStatusChanged(int status);
    // Asks the window to unlock the wallet; connected directly, so it returns once the unlock dialog closed.
    void requireUnlock();
    void error(QString title, QString message, bool modal);

protected:
    // Locks the wallet again when an UnlockGuard that unlocked it ends.
    virtual void relockAfterOperation();

public slots:
    void updateStatus();
    void updateTransaction(QString hash, int status);
    void updateAddressBook(QString address, QString label, bool isMine, int status);
    void updateAddressBookStake(QString address, QString label, QString percent, int status);
    void pollBalanceChanged();

private:
    CoinControlOutput describeCoin(const CSpendableOutput& coin) const;
    void emitBalancesIfChanged();
    void connectCoreSignals();
    void disconnectCoreSignals();
    int64_t availableFor(const CCoinControlSelection* coinControl) const;

    CWallet* wallet;
    OptionsModel* options;
    AddressTableModel* addressTable;
    TransactionTableModel* transactionTable;
    qint64 nCachedBalance = 0;
    qint64 nCachedMinted = 0;
    qint64 nCachedStake = 0;
    qint64 nCachedPending = 0;
    qint64 nCachedConfirming = 0;
    qint64 nCachedMaturing = 0;
    CryptState cachedEncryptionState = CryptNone;
    int nCachedBestHeight = 0;
    // A transaction changed since the balances were last read.
    bool fBalancesStale = false;
    QTimer* pollTimer;
    std::vector<boost::signals2::connection> coreConnections;
};

#endif

/*
 * Bridges the core wallet and the Qt pages. Wallet signals arrive on arbitrary threads, are bound
 * to free functions holding the model's pointer, and become queued calls to the model's update
 * slots, which pass changes to the address and transaction tables. Balances are instead read by a
 * timer, which emits them only when one differs from its cached value. A payment is checked first,
 * then built, confirmed and committed under cs_main and cs_wallet, and only afterwards are the
 * recipients' labels stored. Where both locks are needed, cs_main is taken before cs_wallet.
 * Access to a locked wallet runs through unlockForOperation, whose guard locks it again when it
 * goes.
 */
#include "qt/walletmodel.h"

#include "qt/addresstablemodel.h"
#include "qt/transactiontablemodel.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/transaction.h"
#include "crypto/key.h"
#include "crypto/stealth.h"
#include "rpc/rpcblockchain.h"
#include "rpc/rpcmessages.h"
#include "script/base58.h"
#include "script/destination.h"
#include "script/standard.h"
#include "script/stealth.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/strencodings.h"
#include "wallet/coinselection.h"
#include "wallet/keypool.h"
#include "wallet/sendtx.h"
#include "wallet/stealthwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletbackup.h"
#include "wallet/wallettx.h"

#include <QSet>
#include <QTimer>

#include <boost/bind/bind.hpp>

#include <map>
#include <utility>
#include <variant>

namespace {

// The address text of a destination: a stealth address as its own text, anything else as a Base58 address.
QString AddressText(const CDestination& dest) {
    // std::get_if works on the variant type, so the destination is bound as one first. The pointer
    // it gives is null for another alternative, which makes the type test and the access one step.
    const CDestinationVariant& variant = dest;
    if (const CStealthAddress* pSx = std::get_if<CStealthAddress>(&variant))
        return QString::fromStdString(pSx->ToBase58());
    return QString::fromStdString(CBase58Address(dest).Encode());
}

// The core's handlers: they run on whichever thread fired the wallet's signal, which may hold cs_wallet, and
// only queue a call to the model.
void NotifyKeyStoreStatusChanged(WalletModel* model, CCryptoKeyStore*) {
    DebugLogPrintf("NotifyKeyStoreStatusChanged\n");
    // The slot is found by its name and argument types at run time: renaming it or changing its
    // parameters still compiles, but the call then fails. The same holds for the three handlers
    // below.
    QMetaObject::invokeMethod(model, "updateStatus", Qt::QueuedConnection);
}

void NotifyAddressBookChanged(WalletModel* model, CWallet*, const CDestination& dest, const std::string& strLabel,
                              bool fIsMine, ChangeType status) {
    // The references are good only while the signal runs, and the queued call comes later, so
    // destination and label become QStrings that Qt copies into the call. The status travels as an
    // int, a type Qt can queue without registration.
    const QString strAddress = AddressText(dest);
    DebugLogPrintf("NotifyAddressBookChanged %s %s isMine=%i status=%i\n", strAddress.toStdString().c_str(),
                   strLabel.c_str(), int(fIsMine), int(status));
    QMetaObject::invokeMethod(model, "updateAddressBook", Qt::QueuedConnection, Q_ARG(QString, strAddress),
                              Q_ARG(QString, QString::fromStdString(strLabel)), Q_ARG(bool, fIsMine),
                              Q_ARG(int, int(status)));
}

// Ends in the same table update as an address book change, but carries the stake percentage as
// text and no ownership flag.
void NotifyAddressBookStakeChanged(WalletModel* model, CWallet*, const CDestination& dest, const std::string& strLabel,
                                   std::string strPercent, ChangeType status) {
    const QString strAddress = AddressText(dest);
    DebugLogPrintf("NotifyAddressBookChanged %s %s %s status=%i\n", strAddress.toStdString().c_str(), strLabel.c_str(),
                   strPercent.c_str(), int(status));
    QMetaObject::invokeMethod(model, "updateAddressBookStake", Qt::QueuedConnection, Q_ARG(QString, strAddress),
                              Q_ARG(QString, QString::fromStdString(strLabel)),
                              Q_ARG(QString, QString::fromStdString(strPercent)), Q_ARG(int, int(status)));
}

void NotifyTransactionChanged(WalletModel* model, CWallet*, const uint256& hash, ChangeType status) {
    // The hash crosses the threads as hex text, again because Qt must be able to copy the queued
    // argument.
    const QString strHash = QString::fromStdString(hash.ToHex());
    if (fVerboseLog)
        DebugLogPrintf("NotifyTransactionChanged %s status=%i\n", strHash.toStdString().c_str(), int(status));
    QMetaObject::invokeMethod(model, "updateTransaction", Qt::QueuedConnection, Q_ARG(QString, strHash),
                              Q_ARG(int, int(status)));
}

// The byte count is passed on explicitly, so a text with a zero character inside is not cut short
// there.
std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

int64_t WalletModel::minimumSendFee(unsigned int nBytes) { return MinimumFee(1, FEE_MODE_SEND, nBytes); }

// Turns a result of sendPayment into text for the user. The text for OverBalanceWithFee still
// holds its %1, left for the caller to fill with the outcome's requiredFee.
QString WalletModel::sendResultText(SendResult result) {
    switch (result) {
    case BadAmount:
        return tr("The amount to pay must be larger than 0.");
    case BadAddress:
        return tr("The recipient address is not valid, please recheck.");
    case OverBalance:
        return tr("The amount exceeds your balance.");
    case OverBalanceWithFee:
        return tr("The total exceeds your balance when the %1 transaction fee is included.");
    case RepeatedAddress:
        return tr("Duplicate address found, can only send to each address once per send operation.");
    case BuildFailed:
        return tr("Error: Transaction creation failed.");
    case CommitRejected:
        return tr("Error: The transaction was rejected. This might happen if some of the coins in your wallet were "
                  "already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not "
                  "marked as spent here.");
    case NoteTooLong:
        return tr("Error: Note is too long.");
    // These two need no error text and give a null string. With no default case, a compiler that
    // checks switches can point out a new result that is not handled here.
    case Sent:
    case Cancelled:
        break;
    }
    return QString();
}

WalletModel::WalletModel(CWallet* walletIn, OptionsModel* optionsModel, QObject* parent)
    : QObject(parent), wallet(walletIn), options(optionsModel),
      addressTable(new AddressTableModel(walletIn, this, this)),
      transactionTable(new TransactionTableModel(walletIn, this, this)), pollTimer(new QTimer(this)) {
    // Without a wallet (a page test's fake) there is nothing to poll and no core signal to follow; the tables
    // stay empty.
    if (!wallet) return;
    connect(pollTimer, &QTimer::timeout, this, &WalletModel::pollBalanceChanged);
    pollTimer->start(POLL_INTERVAL_MS);
    // Connected last, when both tables that the update slots write to exist.
    connectCoreSignals();
}

// The handlers hold a bare pointer to the model, so their connections must end before it does.
// Calls already queued are dropped by Qt when their receiver is destroyed.
WalletModel::~WalletModel() { disconnectCoreSignals(); }

// Boost cannot track the lifetime of a raw pointer bound into a free function, so each connection
// is kept here for disconnectCoreSignals. The model is bound in front of the arguments that the
// signal itself supplies.
void WalletModel::connectCoreSignals() {
    using namespace boost::placeholders;
    coreConnections.push_back(wallet->LockStateChanged.connect(boost::bind(NotifyKeyStoreStatusChanged, this, _1)));
    coreConnections.push_back(
        wallet->AddressBookChanged.connect(boost::bind(NotifyAddressBookChanged, this, _1, _2, _3, _4, _5)));
    coreConnections.push_back(
        wallet->SideStakeChanged.connect(boost::bind(NotifyAddressBookStakeChanged, this, _1, _2, _3, _4, _5)));
    coreConnections.push_back(
        wallet->TransactionChanged.connect(boost::bind(NotifyTransactionChanged, this, _1, _2, _3)));
}

void WalletModel::disconnectCoreSignals() {
    for (boost::signals2::connection& connection : coreConnections)
        connection.disconnect();
    // With the list emptied a second call does nothing; a model without a wallet has an empty list
    // from the start.
    coreConnections.clear();
}

// This and the five readings below give 0 without a wallet, so that a page can show a model that
// has none.
qint64 WalletModel::spendableBalance() const { return wallet ? wallet->SpendableBalance() : 0; }

qint64 WalletModel::mintedTotal() const { return wallet ? wallet->GetMintedTotal() : 0; }

qint64 WalletModel::immatureStake() const { return wallet ? wallet->GetImmatureStake() : 0; }

qint64 WalletModel::pendingBalance() const { return wallet ? wallet->PendingBalance() : 0; }

qint64 WalletModel::confirmingBalance() const { return wallet ? wallet->GetConfirmingBalance() : 0; }

qint64 WalletModel::maturingBalance() const { return wallet ? wallet->GetMaturingBalance() : 0; }

// Compares six values and not their sum: when 5 coins move from pending to spendable the total
// stays the same, yet the signal must go out.
void WalletModel::emitBalancesIfChanged() {
    const qint64 nBalance = spendableBalance();
    const qint64 nMinted = mintedTotal();
    const qint64 nStake = immatureStake();
    const qint64 nPending = pendingBalance();
    const qint64 nConfirming = confirmingBalance();
    const qint64 nMaturing = maturingBalance();
    if (nBalance == nCachedBalance && nMinted == nCachedMinted && nStake == nCachedStake &&
        nPending == nCachedPending && nConfirming == nCachedConfirming && nMaturing == nCachedMaturing)
        return;
    // The cache is written before the signal goes out, so a slot that leads back here finds
    // nothing changed and the signal is not repeated.
    nCachedBalance = nBalance;
    nCachedMinted = nMinted;
    nCachedStake = nStake;
    nCachedPending = nPending;
    nCachedConfirming = nConfirming;
    nCachedMaturing = nMaturing;
    emit balanceChanged(nBalance, nMinted, nStake, nPending, nConfirming, nMaturing);
}

void WalletModel::pollBalanceChanged() {
    // Only try the two locks: a core thread connecting blocks or scanning the wallet must never stall the
    // interface; the next poll tries again.
    if (!wallet) return;
    // Taken in the same order as LOCK2 takes them elsewhere in this class, cs_main first. Both are
    // released when the function returns.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;
    TRY_LOCK(wallet->cs_wallet, lockWallet);
    if (!lockWallet) return;
    AssertLockHeld(cs_main);
    AssertLockHeld(wallet->cs_wallet);
    // The wallet's transactions changed since the last poll: their balances are read here, under the two locks.
    if (fBalancesStale && nBestHeight == nCachedBestHeight) {
        // Cleared only here, with both locks held: a poll that could not get them leaves the flag
        // set, and a later poll does the reading.
        fBalancesStale = false;
        emitBalancesIfChanged();
    }
    // A new height can change balances and confirmations without a wallet signal, as coins mature
    // with depth. One poll catches up however far the chain moved: from a cached 100 to 103 it
    // emits the balances at most once. This branch and the one above exclude each other, so the
    // balances are read once per poll at most.
    if (nBestHeight != nCachedBestHeight) {
        nCachedBestHeight = nBestHeight;
        fBalancesStale = false;
        emitBalancesIfChanged();
        transactionTable->updateConfirmations();
    }
}

// A model without a wallet counts as not encrypted, so unlockForOperation never asks for a
// passphrase there.
WalletModel::CryptState WalletModel::encryptionState() const {
    if (!wallet || !wallet->IsEncrypted()) return CryptNone;
    return wallet->IsLocked() ? CryptLocked : CryptUnlocked;
}

// Reads the state as it is when the queued call runs, not as it was when the signal fired. A lock
// and an unlock that both happen before then cancel out and emit nothing.
void WalletModel::updateStatus() {
    const CryptState state = encryptionState();
    if (state != cachedEncryptionState) {
        cachedEncryptionState = state;
        emit encryptionStatusChanged(state);
    }
}

void WalletModel::updateTransaction(QString hash, int status) {
    transactionTable->updateTransaction(hash, status);
    // The balances wait for the next poll: reading them here waits for cs_main, which a sync holds while it
    // connects the blocks that bring the wallet its transactions, so that a sync of thousands of them stalled the
    // interface for as many waits.
    fBalancesStale = true;
}

// The null percentage goes with an ordinary address book change; updateAddressBookStake below
// supplies a real one and passes false for isMine.
void WalletModel::updateAddressBook(QString address, QString label, bool isMine, int status) {
    addressTable->updateEntry(address, label, isMine, status, QString());
}

void WalletModel::updateAddressBookStake(QString address, QString label, QString percent, int status) {
    addressTable->updateEntry(address, label, false, status, percent);
}

bool WalletModel::applyEncryption(bool encrypt, const CLockedString& passphrase) {
    if (!encrypt || !wallet) return false; // decryption is not offered
    return wallet->EncryptWithPassphrase(passphrase);
}

// Locking ignores the passphrase. Unlocking reports success only when the wallet accepted it.
bool WalletModel::applyLock(bool lock, const CLockedString& passphrase) {
    if (!wallet) return false;
    if (lock) return wallet->LockWallet();
    // A wallet unlocked for staking only is unlocked already, and the wallet refuses a second unlock: lock it
    // first, so that a correct passphrase gives a full unlock instead of leaving payments refused.
    if (fUnlockedForStakingOnly && !wallet->IsLocked()) wallet->LockWallet();
    if (!wallet->UnlockWithPassphrase(passphrase)) return false;
    // Reached only after a successful unlock, which counts as a full one. A caller that wants
    // staking only must therefore call setUnlockedForStakingOnly after this method, not before it.
    fUnlockedForStakingOnly = false;
    return true;
}

bool WalletModel::replacePassphrase(const CLockedString& oldPassphrase, const CLockedString& newPassphrase) {
    if (!wallet) return false;
    // Held over both steps, so that a thread which needs cs_wallet cannot get between the locking
    // and the change of passphrase.
    LOCK(wallet->cs_wallet);
    wallet->LockWallet();
    return wallet->ReencryptMasterKeys(oldPassphrase, newPassphrase);
}

void WalletModel::setUnlockedForStakingOnly(bool fStakingOnly) { fUnlockedForStakingOnly = fStakingOnly; }

// Three cases. A locked wallet asks for the passphrase; one open for staking only is locked first
// and then asks; one that is fully open or not encrypted gets a valid guard that leaves it as it
// is.
WalletModel::UnlockGuard WalletModel::unlockForOperation() {
    auto askUnlock = [this]() {
        emit requireUnlock(); // the unlock dialog runs and returns
        // Success is judged by the wallet's state and not by an answer from the dialog: a
        // cancelled dialog leaves the wallet locked and the guard invalid. If the user chose
        // staking only in the dialog, the guard does not lock the wallet again, since staking
        // needs it open.
        return UnlockGuard(this, encryptionState() != CryptLocked, !fUnlockedForStakingOnly);
    };
    if (encryptionState() == CryptLocked) return askUnlock();
    if (fUnlockedForStakingOnly) {
        // An unlock for staking does not cover other operations, so the wallet is locked to make
        // the user enter the passphrase again.
        relockAfterOperation();
        if (encryptionState() == CryptLocked) return askUnlock();
        // Reached when the wallet did not end up locked, as with one that is not encrypted. There
        // is then nothing to ask for and nothing to lock again.
        return UnlockGuard(this, encryptionState() != CryptLocked, false);
    }
    return UnlockGuard(this, true, false);
}

// The operation must finish its work inside the call, because the guard may lock the wallet as
// soon as this returns, also when the operation throws. True means only that the operation ran,
// not that it succeeded.
bool WalletModel::runUnlocked(const std::function<void()>& operation) {
    const UnlockGuard guard = unlockForOperation();
    if (!guard.isValid()) return false;
    operation();
    return true;
}

WalletModel::UnlockGuard::UnlockGuard(WalletModel* modelIn, bool validIn, bool relockIn)
    : model(modelIn), valid(validIn), relock(relockIn) {}

// A copy takes over the duty to lock the wallet again, which is why the source changes although it
// is const. The members get harmless values first and transfer then fills them in.
WalletModel::UnlockGuard::UnlockGuard(const UnlockGuard& other) : model(nullptr), valid(false), relock(false) {
    transfer(other);
}

WalletModel::UnlockGuard& WalletModel::UnlockGuard::operator=(const UnlockGuard& other) {
    // Assigning a guard to itself would lock the wallet in the middle of the operation, and
    // transfer would then clear the guard's own duty.
    if (this != &other) {
        // The duty this guard already has is done before it is overwritten, since nobody else
        // would do it.
        if (valid && relock) model->relockAfterOperation();
        transfer(other);
    }
    return *this;
}

WalletModel::UnlockGuard::~UnlockGuard() {
    if (valid && relock) model->relockAfterOperation();
}

// The result of LockWallet is not passed on; unlockForOperation reads encryptionState afterwards
// to learn whether the lock took.
void WalletModel::relockAfterOperation() {
    if (wallet) wallet->LockWallet();
}

void WalletModel::UnlockGuard::transfer(const UnlockGuard& other) {
    model = other.model;
    valid = other.valid;
    relock = other.relock;
    // Only one guard may keep the duty. After copying A to B, A is still valid but does nothing
    // when it goes, and B locks the wallet. If both kept it, the first to go would lock the wallet
    // under the other.
    other.relock = false;
}

namespace {

// The key id of a pay-to-key address of this network, with the result of the check.
WalletModel::MessageResult MessageKeyId(const QString& address, CKeyID& keyIdOut) {
    // The network is checked before the kind, so an address of another network is reported as
    // invalid, and a script address of this one as having no key. Signing and verifying both need
    // the key's hash, which a script address does not give.
    const CBase58Address base58(Utf8(address));
    if (!base58.IsValidForNetwork()) return WalletModel::MessageAddressInvalid;
    if (!base58.GetKeyID(keyIdOut)) return WalletModel::MessageAddressNotKey;
    return WalletModel::MessageOk;
}

} // namespace

WalletModel::MessageResult WalletModel::checkMessageAddress(const QString& address) {
    CKeyID keyId;
    return MessageKeyId(address, keyId);
}

// Makes a compact signature, from which the public key can be recovered, so a verifier needs only
// the address, the text and the signature. signatureOut is written on success alone.
WalletModel::MessageResult WalletModel::signMessage(const QString& address, const QString& message,
                                                    QString& signatureOut) const {
    CKeyID keyId;
    const MessageResult addressResult = MessageKeyId(address, keyId);
    if (addressResult != MessageOk) return addressResult;
    CKey key;
    if (!wallet->FetchKey(keyId, key)) return MessageKeyUnavailable;
    std::vector<unsigned char> vchSig;
    // Signer and verifier must hash the same bytes: both turn the text to UTF-8 and pass it
    // through SignedMessageHash. Changing one side alone makes good signatures fail.
    if (!key.SignCompact(SignedMessageHash(Utf8(message)), vchSig)) return MessageSigningFailed;
    signatureOut = QString::fromStdString(EncodeBase64String(vchSig.data(), vchSig.size()));
    return MessageOk;
}

// Needs no wallet: the public key comes out of the signature itself.
WalletModel::MessageResult WalletModel::verifyMessage(const QString& address, const QString& signature,
                                                      const QString& message) {
    CKeyID keyId;
    const MessageResult addressResult = MessageKeyId(address, keyId);
    if (addressResult != MessageOk) return addressResult;
    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64String(Utf8(signature).c_str(), &fInvalid);
    if (fInvalid) return MessageSignatureUndecodable;
    CKey key;
    if (!key.RecoverFromCompactSignature(SignedMessageHash(Utf8(message)), vchSig)) return MessageDigestMismatch;
    // Recovery can succeed for an altered message too, but it then yields some other key. Only the
    // comparison with the address's key hash shows who signed.
    return key.GetPubKey().ComputeKeyID() == keyId ? MessageOk : MessageNotVerified;
}

bool WalletModel::isValidAddress(const QString& address) const {
    const std::string strAddress = Utf8(address);
    // Text of 76 characters or more is tried as a stealth address first; an ordinary Base58
    // address is far shorter. Long text that is not a stealth address still goes through the
    // ordinary check.
    if (strAddress.size() > 75 && IsStealthAddressText(strAddress)) return true;
    return CBase58Address(strAddress).IsValidForNetwork();
}

bool WalletModel::ownsAddress(const CBase58Address& address) const {
    return wallet && StoreOwnsDestination(*wallet, address.ToDestination());
}

bool WalletModel::publicKeyFor(const CKeyID& keyId, CPublicKey& pubKeyOut) const {
    return wallet && wallet->FetchPubKey(keyId, pubKeyOut);
}

// Outpoints whose transaction the wallet lacks, or whose depth is negative, are left out, so the
// results cannot be matched to the request by index. Depth 0 is accepted. The outputs point into
// mapWallet and are usable only as long as their entries stay there.
void WalletModel::outputsFor(const std::vector<COutPoint>& vOutpoints, std::vector<CSpendableOutput>& vOutputs) const {
    if (!wallet) return;
    LOCK2(cs_main, wallet->cs_wallet);
    for (const COutPoint& outpoint : vOutpoints) {
        const auto it = wallet->mapWallet.find(outpoint.hash);
        if (it == wallet->mapWallet.end()) continue;
        const int nDepth = it->second.ConfirmationDepth();
        if (nDepth < 0) continue;
        vOutputs.emplace_back(&it->second, int32_t(outpoint.n), nDepth);
    }
}

void WalletModel::coinsByAddress(QMap<QString, std::vector<CSpendableOutput>>& mapCoins) const {
    if (!wallet) return;
    std::vector<CSpendableOutput> vCoins;
    wallet->SpendableOutputs(vCoins, true);
    LOCK2(cs_main, wallet->cs_wallet);
    for (const CSpendableOutput& coin : vCoins) {
        // Change is grouped under the address that received the coins it came from.
        const CWalletTx* pWtx = coin.pWtx;
        uint32_t nOut = uint32_t(coin.nOut);
        // Follows change back through the first input. Say address X received 10, 3 were paid out
        // and 7 came back to change address Y: the coin at Y is change, its first input spends the
        // output at X, which is ours and not change, so the coin is listed under X. Change of
        // change takes more rounds.
        while (wallet->IsChangeOutput(pWtx->vout[nOut]) && !pWtx->vin.empty() && wallet->OwnsInput(pWtx->vin[0])) {
            const auto it = wallet->mapWallet.find(pWtx->vin[0].prevout.hash);
            // Without the earlier transaction the walk ends here, and the coin is grouped under
            // the last output reached.
            if (it == wallet->mapWallet.end()) break;
            // Read before pWtx moves on, because the input belongs to the transaction being left.
            nOut = pWtx->vin[0].prevout.n;
            pWtx = &it->second;
            // Must come before the loop's condition, which uses nOut as an index into vout.
            if (nOut >= pWtx->vout.size()) break;
        }
        CDestination dest;
        // The range is tested again because the loop can also end with nOut out of range. A coin
        // whose final output has no recognisable destination does not appear in the list.
        if (nOut >= pWtx->vout.size() || !ExtractDestination(pWtx->vout[nOut].scriptPubKey, dest)) continue;
        // The coin itself is stored, not the ancestor the walk ended at; only the key comes from
        // the ancestor.
        mapCoins[QString::fromStdString(CBase58Address(dest).Encode())].push_back(coin);
    }
}

namespace {

// A prefix byte and the 32-byte X coordinate; an uncompressed key carries Y as well and has 65
// bytes.
constexpr size_t COMPRESSED_PUBLIC_KEY_BYTES = 33;

// The inverse of the hex text that describeCoin puts into txHash, so a page can hand that text
// back to choose a coin.
uint256 HashOfHex(const QString& txHash) {
    uint256 hash;
    hash.AssignHex(txHash.toStdString());
    return hash;
}

} // namespace

WalletModel::CoinControlOutput WalletModel::describeCoin(const CSpendableOutput& coin) const {
    const CWalletTx& wtx = *coin.pWtx;
    const CTxOut& txout = wtx.vout[size_t(coin.nOut)];
    CoinControlOutput output;
    output.txHash = QString::fromStdString(wtx.GetHash().ToHex());
    output.nOut = quint32(coin.nOut);
    output.nValue = txout.nValue;
    output.nDepth = coin.nDepth;
    output.nTime = qint64(wtx.DisplayTime());
    CDestination dest;
    // An output without a recognisable destination keeps the default address and key flag.
    if (ExtractDestination(txout.scriptPubKey, dest)) {
        output.address = QString::fromStdString(CBase58Address(dest).Encode());
        const CKeyID* pKeyId = std::get_if<CKeyID>(&static_cast<const CDestinationVariant&>(dest));
        CPublicKey pubKey;
        // True only when the output pays to a key hash and the wallet has that public key; for a
        // script address, or a key it does not have, the flag is false. The key's length matters
        // because it adds to the size of the input that spends the coin.
        output.fUncompressedKey =
            pKeyId && publicKeyFor(*pKeyId, pubKey) && pubKey.Raw().size() != COMPRESSED_PUBLIC_KEY_BYTES;
    }
    output.fImmatureStake = isImmatureStake(coin);
    return output;
}

// The map's key can differ from the address inside an entry: change at Y that stems from X stands
// in the group of X while its own address says Y.
QMap<QString, QList<WalletModel::CoinControlOutput>> WalletModel::coinControlOutputs() const {
    QMap<QString, std::vector<CSpendableOutput>> mapCoins;
    coinsByAddress(mapCoins);
    QMap<QString, QList<CoinControlOutput>> mapOutputs;
    for (auto group = mapCoins.cbegin(); group != mapCoins.cend(); ++group) {
        QList<CoinControlOutput>& outputs = mapOutputs[group.key()];
        for (const CSpendableOutput& coin : group.value())
            outputs.append(describeCoin(coin));
    }
    return mapOutputs;
}

// Chosen coins that outputsFor leaves out are missing here, although they stay in the selection.
QList<WalletModel::CoinControlOutput> WalletModel::chosenCoinControlOutputs() const {
    std::vector<CSpendableOutput> vOutputs;
    outputsFor(chosenCoins()->ListSelected(), vOutputs);
    QList<CoinControlOutput> outputs;
    for (const CSpendableOutput& coin : vOutputs)
        outputs.append(describeCoin(coin));
    return outputs;
}

// One selection for the whole process, created at first use and shared by the methods below.
// sendPayment does not consult it on its own; it takes into account only the selection passed to
// it.
CCoinControlSelection* WalletModel::chosenCoins() {
    static CCoinControlSelection selection;
    return &selection;
}

bool WalletModel::isCoinChosen(const QString& txHash, quint32 nOut) {
    return chosenCoins()->IsSelected(HashOfHex(txHash), nOut);
}

void WalletModel::setCoinChosen(const QString& txHash, quint32 nOut, bool fChosen) {
    const COutPoint outpoint(HashOfHex(txHash), nOut);
    if (fChosen)
        chosenCoins()->Select(outpoint);
    else
        chosenCoins()->UnSelect(outpoint);
}

bool WalletModel::anyCoinChosen() { return chosenCoins()->HasSelected(); }

void WalletModel::forgetChosenCoins() { chosenCoins()->UnSelectAll(); }

void WalletModel::setReturnChange(bool fReturnChange) { chosenCoins()->fReturnChange = fReturnChange; }

// Text that is not an address of this network resets the change address to an empty destination,
// without an error to the caller.
void WalletModel::setChangeAddress(const QString& address) {
    const CBase58Address parsed(address.toStdString());
    chosenCoins()->destChange = parsed.IsValidForNetwork() ? parsed.ToDestination() : CDestination();
}

qint64 WalletModel::userFeeRate() { return nUserTxFee; }

qint64 WalletModel::stakeAgeFloor() { return nStakeAgeFloor; }

qint64 WalletModel::stakeAgeCap() { return nStakeAgeCap; }

bool WalletModel::isImmatureStake(const CSpendableOutput& coin) const {
    LOCK(cs_main);
    const CWalletTx& wtx = *coin.pWtx;
    // All three must hold: a coinstake that still lacks blocks but has depth 0 or less is not
    // reported as immature.
    return wtx.IsCoinstakeTx() && wtx.BlocksUntilMature() > 0 && wtx.ConfirmationDepth() > 0;
}

int WalletModel::bestHeight() const {
    // The list's fill waits for cs_main anyway (the coins are read under it), so the height is read under it too
    // rather than racing the thread that connects blocks.
    LOCK(cs_main);
    return nBestHeight;
}

double WalletModel::networkStakeWeight() const {
    LOCK(cs_main);
    return EstimateNetStakeWeight();
}

QString WalletModel::labelForAddress(const QString& address) const {
    // The address table reads the wallet's labels; one reading of them, so that the send page, coin control and the
    // address book never disagree on a label.
    return addressTable ? addressTable->lookupLabel(address) : QString();
}

void WalletModel::setSplitOutputs(bool fSplit) {
    if (!wallet) return;
    LOCK(wallet->cs_wallet);
    wallet->fSplitOutputs = fSplit;
}

bool WalletModel::splitOutputs() const {
    if (!wallet) return false;
    LOCK(wallet->cs_wallet);
    return wallet->fSplitOutputs;
}

bool WalletModel::copyWalletFile(const QString& path) const {
    // The path is converted to the system's local encoding for the file functions, unlike
    // addresses, labels and notes, which go to the core as UTF-8.
    return wallet && CopyWalletFile(*wallet, path.toLocal8Bit().toStdString());
}

// Sums what the builder may draw on under the same coin control, so with chosen coins the balance
// checks compare against those and not the whole wallet. The caller must have made sure that there
// is a wallet.
int64_t WalletModel::availableFor(const CCoinControlSelection* coinControl) const {
    std::vector<CSpendableOutput> vCoins;
    wallet->SpendableOutputs(vCoins, true, coinControl);
    int64_t nAvailable = 0;
    for (const CSpendableOutput& coin : vCoins)
        nAvailable += coin.pWtx->vout[size_t(coin.nOut)].nValue;
    return nAvailable;
}

WalletModel::SendOutcome WalletModel::sendPayment(const QList<SendCoinsTarget>& recipients, int nSplitCount,
                                                  const CCoinControlSelection* coinControl) {
    // Nothing below sets Sent: a successful payment returns the result that SendOutcome starts
    // with, so that default must remain the success value. An empty list of recipients returns it
    // as well.
    SendOutcome outcome;
    if (recipients.empty()) return outcome;
    if (!wallet) {
        outcome.result = BuildFailed;
        return outcome;
    }

    // The first recipient that fails decides.
    QSet<QString> setAddresses;
    int64_t nTotal = 0;
    for (const SendCoinsTarget& recipient : recipients) {
        if (!isValidAddress(recipient.address)) {
            outcome.result = BadAddress;
            return outcome;
        }
        setAddresses.insert(recipient.address);
        if (recipient.amount <= 0) {
            outcome.result = BadAmount;
            return outcome;
        }
        nTotal += recipient.amount;
    }
    // A set drops repeats, so three recipients of which two share an address leave two entries,
    // and 2 < 3 reports it. Addresses are compared as text.
    if (setAddresses.size() < recipients.size()) {
        outcome.result = RepeatedAddress;
        return outcome;
    }

    const int64_t nAvailable = availableFor(coinControl);
    if (nTotal > nAvailable) {
        outcome.result = OverBalance;
        return outcome;
    }
    // An early test with the user's fee setting; the real fee is known only after the build. With
    // 100 available and a setting of 1, a total of 100 passes the test above and fails here, so
    // the user learns that the fee is the cause.
    if (nTotal + nUserTxFee > nAvailable) {
        outcome.result = OverBalanceWithFee;
        outcome.requiredFee = nUserTxFee;
        return outcome;
    }

    {
        // Held from the build to the commit, so that no other thread can spend the coins picked
        // for this transaction while the user is asked about the fee.
        LOCK2(cs_main, wallet->cs_wallet);
        CWalletTx wtx;
        std::vector<std::pair<CScript, int64_t>> vecSend;
        std::map<size_t, std::string> mapNotes; // output position -> note
        for (const SendCoinsTarget& recipient : recipients) {
            const std::string strNote = Utf8(recipient.note);
            CStealthAddress sxAddr;
            if (recipient.addressKind == AddressKindStealth && sxAddr.SetEncoded(Utf8(recipient.address))) {
                EcSecret ephemSecret;
                EcSecret sharedSecret;
                EcPoint pkSendTo;
                EcPoint pkEphemeral;
                // A failure in the key steps returns Cancelled, for which sendResultText has no
                // text; the reason is found only in the debug log.
                if (GenerateRandomSecret(ephemSecret) != 0) {
                    DebugLogPrintf("GenerateRandomSecret failed.\n");
                    outcome.result = Cancelled;
                    return outcome;
                }
                // Combines a fresh secret with the recipient's scan and spend keys into a one-time
                // key to pay to and a shared secret. The recipient can derive both from the
                // ephemeral public key, which must therefore travel in the transaction.
                if (StealthSecret(ephemSecret, sxAddr.vchScanPubKey, sxAddr.vchSpendPubKey, sharedSecret, pkSendTo) !=
                    0) {
                    DebugLogPrintf("Could not generate receiving public key.\n");
                    outcome.result = Cancelled;
                    return outcome;
                }
                if (pkSendTo.size() != EC_COMPRESSED_SIZE && pkSendTo.size() != 65) {
                    DebugLogPrintf("Invalid public key generated.\n");
                    outcome.result = Cancelled;
                    return outcome;
                }
                const CKeyID keyIdSendTo = CPublicKey(pkSendTo).ComputeKeyID();
                if (SecretToPublicKey(ephemSecret, pkEphemeral) != 0) {
                    DebugLogPrintf("Could not generate ephem public key.\n");
                    outcome.result = Cancelled;
                    return outcome;
                }
                if (fVerboseLog) {
                    DebugLogPrintf("Stealth send to generated pubkey %u: %s\n", unsigned(pkSendTo.size()),
                                   ToHexString(pkSendTo).c_str());
                    DebugLogPrintf("hash %s\n", CBase58Address(CDestination(keyIdSendTo)).Encode().c_str());
                    DebugLogPrintf("ephem_pubkey %u: %s\n", unsigned(pkEphemeral.size()),
                                   ToHexString(pkEphemeral).c_str());
                }
                CScript scriptPayment;
                scriptPayment.PayToDestination(CDestination(keyIdSendTo));
                vecSend.emplace_back(scriptPayment, recipient.amount);
                std::vector<unsigned char> vchEncryptedNote;
                if (!strNote.empty()) {
                    // The limit counts UTF-8 bytes and not characters: an accented letter usually
                    // takes two.
                    if (strNote.size() > MAX_NOTE_SIZE) {
                        DebugLogPrintf("Note is too long.\n");
                        outcome.result = NoteTooLong;
                        return outcome;
                    }
                    if (!EncryptStealthNote(sharedSecret, pkEphemeral, strNote, vchEncryptedNote)) {
                        DebugLogPrintf("Note encryption failed.\n");
                        outcome.result = Cancelled;
                        return outcome;
                    }
                    // Encryption can lengthen the note, so the result is held to a limit of its
                    // own.
                    if (vchEncryptedNote.size() > MAX_STEALTH_NOTE_CIPHER_SIZE) {
                        DebugLogPrintf("Encrypted note is too long.\n");
                        outcome.result = Cancelled;
                        return outcome;
                    }
                    // The payment was the last output added, so size() - 1 is its position. After
                    // one plain payment without a note at 0, a stealth payment stands at 1 and its
                    // note is filed under 1. This must stay ahead of the ephemeral output, which
                    // would shift the count.
                    mapNotes[vecSend.size() - 1] = strNote;
                }
                // Added even without a note, because the recipient cannot find or spend the
                // payment without the ephemeral key. It carries no value.
                vecSend.emplace_back(StealthEphemeralScript(pkEphemeral, vchEncryptedNote), 0);
            } else {
                CScript scriptPayment;
                scriptPayment.PayToDestination(CBase58Address(Utf8(recipient.address)).ToDestination());
                vecSend.emplace_back(scriptPayment, recipient.amount);
                if (!strNote.empty()) {
                    if (strNote.size() > MAX_NOTE_SIZE) {
                        DebugLogPrintf("Note is too long.\n");
                        outcome.result = NoteTooLong;
                        return outcome;
                    }
                    // A note to a plain address is not encrypted: its text goes into a zero-value
                    // output of its own.
                    vecSend.emplace_back(NoteOutputScript(strNote), 0);
                }
            }
        }

        CReserveKey reservekey(wallet);
        int64_t nFeeRequired = 0;
        int nChangePos = -1;
        const bool fCreated =
            wallet->BuildTransaction(vecSend, wtx, reservekey, nFeeRequired, nChangePos, nSplitCount, coinControl);
        // The builder put the change somewhere among the outputs: a note follows its payment past it.
        for (const auto& [nPosition, strNote] : mapNotes) {
            // For a note at position 1, change inserted at 0 or 1 pushes its payment to 2, while
            // change at 3 leaves it at 1. A change position of -1 means there is none, and nothing
            // shifts.
            const size_t nIndex = (nChangePos >= 0 && nPosition >= size_t(nChangePos)) ? nPosition + 1 : nPosition;
            // Keeps the readable text with the wallet's own copy, as the output holds it only
            // encrypted. It has to be in place before the commit takes the transaction.
            wtx.mapExtra[NoteKey(nIndex)] = strNote;
        }
        if (!fCreated) {
            // Now the fee the builder worked out is used: with 100 available, a total of 98 and a
            // fee of 3 make 101, so the fee is named as the cause. Otherwise the failure has no
            // more exact reason to give.
            if (nTotal + nFeeRequired > nAvailable) {
                outcome.result = OverBalanceWithFee;
                outcome.requiredFee = nFeeRequired;
            } else {
                outcome.result = BuildFailed;
            }
            return outcome;
        }
        // Asked on the interface thread while it holds both locks: core threads that want them wait for the
        // answer, and the interface never waits for them.
        if (!coreUiSignals.ConfirmFee(nFeeRequired, tr("Sending...").toStdString())) {
            outcome.result = Cancelled;
            return outcome;
        }
        if (!wallet->CommitTransaction(wtx, reservekey)) {
            outcome.result = CommitRejected;
            return outcome;
        }
        outcome.txHashText = QString::fromStdString(wtx.GetHash().ToHex());
    }

    // Reached only after the commit, so a refused or cancelled payment leaves the address book
    // alone. The two locks are released by now.
    for (const SendCoinsTarget& recipient : recipients) {
        if (recipient.addressKind == AddressKindStealth) {
            // As for plain addresses below: an empty label only names a stealth address the wallet did not know.
            if (recipient.label.isEmpty()) {
                CStealthAddress sxKnown;
                LOCK(wallet->cs_wallet);
                // Leaves this recipient's stored entry untouched and goes on to the next. The lock
                // ends with this block, before UpdateStealthAddress is called.
                if (sxKnown.SetEncoded(Utf8(recipient.address)) && wallet->setStealthAddresses.count(sxKnown)) continue;
            }
            wallet->UpdateStealthAddress(Utf8(recipient.address), Utf8(recipient.label), true);
            continue;
        }
        const CDestination dest = CBase58Address(Utf8(recipient.address)).ToDestination();
        const std::string strLabel = Utf8(recipient.label);
        bool fChanged;
        {
            LOCK(wallet->cs_wallet);
            // An empty label (a payment URI without one, an entry left blank) never wipes the stored label.
            const auto it = wallet->mapAddressBook.find(dest);
            // An unknown address is stored even without a label. For one stored as "Rent", an
            // empty label or "Rent" again writes nothing, while "Office" replaces it.
            fChanged = it == wallet->mapAddressBook.end() || (!strLabel.empty() && it->second != strLabel);
        }
        if (fChanged) wallet->SetAddressLabel(dest, strLabel);
    }
    return outcome;
}

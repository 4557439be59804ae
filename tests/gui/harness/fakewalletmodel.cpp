/*
 * Keeps a small encryption state machine and answers the other wallet queries from fields the test
 * fills. The state goes from CryptNone to CryptLocked by applyEncryption, then between locked and
 * unlocked by applyLock; these steps go through setState, so each announces itself. Encryption,
 * lock and send requests are recorded before they are judged, so refused ones are counted too.
 */
#include "harness/fakewalletmodel.h"

#include "script/base58.h"
#include "wallet/wallettx.h"

namespace {

std::string Plain(const CLockedString& text) { return std::string(text.data(), text.size()); }

} // namespace

FakeWalletModel::FakeWalletModel(OptionsModel* optionsModel, QObject* parent)
    : WalletModel(nullptr, optionsModel, parent) {}

void FakeWalletModel::setBalances(const Balances& balancesIn) {
    // Stored before the signal, so that a slot which asks the model back reads the new amounts.
    balances = balancesIn;
    emit balanceChanged(balances.spendable, balances.minted, balances.stake, balances.pending, balances.confirming,
                        balances.maturing);
}

void FakeWalletModel::setState(CryptState newState) {
    state = newState;
    emit encryptionStatusChanged(newState);
}

bool FakeWalletModel::applyEncryption(bool encrypt, const CLockedString& passphrase) {
    ++nEncryptCalls;
    if (!encrypt || state != CryptNone || !fEncryptionSucceeds) return false;
    strPassphrase = Plain(passphrase);
    setState(CryptLocked);
    return true;
}

bool FakeWalletModel::applyLock(bool lock, const CLockedString& passphrase) {
    lockRequests << lock;
    if (state == CryptNone) return false;
    if (lock) {
        setState(CryptLocked);
        return true;
    }
    if (Plain(passphrase) != strPassphrase) return false;
    setState(CryptUnlocked);
    return true;
}

bool FakeWalletModel::replacePassphrase(const CLockedString& oldPassphrase, const CLockedString& newPassphrase) {
    ++nPassphraseChanges;
    if (state == CryptNone) return false;
    // Locks before the old passphrase is checked, so a wrong one also leaves an unlocked wallet
    // locked.
    setState(CryptLocked);
    if (Plain(oldPassphrase) != strPassphrase) return false;
    strPassphrase = Plain(newPassphrase);
    return true;
}

WalletModel::UnlockGuard FakeWalletModel::unlockForOperation() {
    ++nUnlockRequests;
    if (state != CryptLocked) return UnlockGuard(this, true, false);
    // The answer must come during the emit: the state is read straight after it, so a slot on a
    // queued connection would be too late and the guard would not be valid.
    emit requireUnlock();
    const bool fUnlocked = state != CryptLocked;
    return UnlockGuard(this, fUnlocked, fUnlocked);
}

void FakeWalletModel::relockAfterOperation() {
    ++nRelocks;
    setState(CryptLocked);
}

bool FakeWalletModel::isValidAddress(const QString& address) const {
    // A set that is present but empty refuses every address; only an unset one falls back to the
    // base rule.
    if (validAddresses) return validAddresses->contains(address);
    return WalletModel::isValidAddress(address);
}

bool FakeWalletModel::ownsAddress(const CBase58Address& address) const {
    return ownedAddresses.contains(QString::fromStdString(address.Encode()));
}

bool FakeWalletModel::publicKeyFor(const CKeyID& keyId, CPublicKey& pubKeyOut) const {
    const auto it = mapPublicKeys.find(keyId);
    if (it == mapPublicKeys.end()) return false;
    pubKeyOut = it->second;
    return true;
}

void FakeWalletModel::outputsFor(const std::vector<COutPoint>& vOutpoints,
                                 std::vector<CSpendableOutput>& vOutputs) const {
    for (const COutPoint& outpoint : vOutpoints) {
        for (const CSpendableOutput& output : vSpendable) {
            // An outpoint without a match is left out, so vOutputs may grow by fewer entries than
            // were asked for; one asked for twice is added twice.
            if (output.pWtx && output.pWtx->GetHash() == outpoint.hash && uint32_t(output.nOut) == outpoint.n) {
                vOutputs.push_back(output);
                break;
            }
        }
    }
}

void FakeWalletModel::coinsByAddress(QMap<QString, std::vector<CSpendableOutput>>& mapCoinsOut) const {
    for (auto it = mapCoins.begin(); it != mapCoins.end(); ++it)
        mapCoinsOut[it.key()] = it.value();
}

bool FakeWalletModel::isImmatureStake(const CSpendableOutput& coin) const {
    // Matches by the transaction's pointer, not its hash: a copy of the same transaction is not
    // found.
    return setImmatureStakes.count({coin.pWtx, int(coin.nOut)}) != 0;
}

bool FakeWalletModel::copyWalletFile(const QString& path) const {
    copiedTo << path;
    return fCopySucceeds;
}

WalletModel::SendOutcome FakeWalletModel::sendPayment(const QList<SendCoinsTarget>& recipients, int nSplitCount,
                                                      const CCoinControlSelection* coinControl) {
    sendCalls << SendCall{recipients, nSplitCount, coinControl};
    // With two outcomes queued, the third call and later ones get sendOutcome.
    if (!queuedOutcomes.isEmpty()) return queuedOutcomes.takeFirst();
    return sendOutcome;
}

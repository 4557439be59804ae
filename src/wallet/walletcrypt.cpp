// Encrypting, unlocking, locking and re-keying the wallet; what the steps share is in walletcrypt.h.
#include "wallet/walletcrypt.h"

#include "crypto/hash.h"
#include "crypto/key.h"
#include "crypto/keycrypter.h"
#include "net/smsghooks.h"
#include "script/base58.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/db.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <db_cxx.h>
#include <exception>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// Characters of one informational log record that fills the current log file, and the most records written:
// more than a log file of the environment holds.
constexpr size_t LOG_FILLER_RECORD_CHARS = 1500;
constexpr int LOG_FILLER_MAX_RECORDS = 8000;

std::atomic<DeriveClockFn> pfnDeriveClock{nullptr};

std::mutex& FaultMutex() {
    static std::mutex* pMutex = new std::mutex();
    return *pMutex;
}
WalletCryptFault& FaultHook() {
    static WalletCryptFault* pFault = new WalletCryptFault();
    return *pFault;
}

bool FaultAt(WalletCryptStep step) {
    std::lock_guard<std::mutex> lock(FaultMutex());
    return FaultHook() && FaultHook()(step);
}

int64_t DeriveClockMillis() {
    const DeriveClockFn fn = pfnDeriveClock.load();
    return fn != nullptr ? fn() : GetTimeMillisecs();
}

uint32_t ClampRounds(double dRounds) {
    if (!(dRounds >= WALLET_MIN_DERIVE_ROUNDS)) return WALLET_MIN_DERIVE_ROUNDS; // also NaN
    if (dRounds >= static_cast<double>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32_t>(dRounds);
}

// The milliseconds one derivation with these parameters takes; false when the derivation fails.
bool TimeDerivation(CKeyCrypter& crypter, const CLockedString& strPassphrase, const CMasterKey& masterKey,
                    uint32_t nRounds, int64_t& nMillisRet) {
    const int64_t nStart = DeriveClockMillis();
    if (!crypter.DeriveKeyFromPassphrase(strPassphrase, masterKey.vchSalt, nRounds, masterKey.nDerivationMethod))
        return false;
    nMillisRet = DeriveClockMillis() - nStart;
    return true;
}

// The master key in the record, decrypted with the passphrase.
bool DecryptMasterKey(const CLockedString& strPassphrase, const CMasterKey& masterKey, CLockedBytes& vMasterKeyRet) {
    CKeyCrypter crypter;
    if (!crypter.DeriveKeyFromPassphrase(strPassphrase, masterKey.vchSalt, masterKey.nDeriveIterations,
                                         masterKey.nDerivationMethod))
        return false;
    return crypter.DecryptBytes(masterKey.vchCryptedKey, vMasterKeyRet);
}

// The record's encrypted master key under the passphrase with the record's salt, rounds and method.
bool EncryptMasterKey(const CLockedString& strPassphrase, const CLockedBytes& vMasterKey, CMasterKey& masterKey) {
    CKeyCrypter crypter;
    if (!crypter.DeriveKeyFromPassphrase(strPassphrase, masterKey.vchSalt, masterKey.nDeriveIterations,
                                         masterKey.nDerivationMethod))
        return false;
    return crypter.EncryptBytes(vMasterKey, masterKey.vchCryptedKey);
}

uint256 StealthSecretIv(const CStealthAddress& sxAddr) {
    return DoubleSha256(sxAddr.vchSpendPubKey.begin(), sxAddr.vchSpendPubKey.end());
}

// The wallet's own stealth addresses are those whose scan secret it holds.
bool IsOwnStealthAddress(const CStealthAddress& sxAddr) { return sxAddr.vchScanSecret.size() >= STEALTH_SECRET_SIZE; }

// The set with fn applied to each own address; fn changes only the secrets, never the scan key the set is
// ordered by, so every element keeps its place.
template <typename Fn> void ForEachOwnStealthAddress(std::set<CStealthAddress>& setAddresses, Fn fn) {
    for (auto it = setAddresses.begin(); it != setAddresses.end();) {
        if (!IsOwnStealthAddress(*it)) {
            ++it;
            continue;
        }
        auto node = setAddresses.extract(it++);
        fn(node.value());
        setAddresses.insert(it, std::move(node));
    }
}

// Ends the process at once with status 1, after the message reached the log: no destructor and no other thread
// may write the half-converted wallet.
[[noreturn]] void EndProcess(const char* pszMessage) {
    DebugLogPrintf("%s", pszMessage);
    std::fflush(nullptr);
    _exit(1);
}

// The current log file of the environment, or -1 when it cannot be told.
int64_t CurrentLogFile(CDBEnv& env) EXCLUSIVE_LOCKS_REQUIRED(env.cs_env) {
    DB_LOG_STAT* pstat = nullptr;
    if (env.dbenv->log_stat(&pstat, 0) != 0 || pstat == nullptr) return -1;
    const int64_t nFile = pstat->st_cur_file;
    std::free(pstat);
    return nFile;
}

// The log files written before the encryption hold the plain keys of the records that were since erased, and
// Berkeley DB keeps the current one until it is full. Informational records (which recovery skips) fill it, so
// that the log moves on to a new file; after a checkpoint the older files are no longer needed and go.
void RetireLogsWithPlainKeys(CDBEnv& env) {
    LOCK(env.cs_env);
    if (!env.IsOpen() || env.IsInMemory()) return;
    const int64_t nStartFile = CurrentLogFile(env);
    if (nStartFile < 0) return;
    const std::string strFiller(LOG_FILLER_RECORD_CHARS, '-');
    for (int i = 0; i < LOG_FILLER_MAX_RECORDS && CurrentLogFile(env) == nStartFile; i++) {
        if (env.dbenv->log_printf(nullptr, "%s", strFiller.c_str()) != 0) break;
    }
    if (CurrentLogFile(env) == nStartFile) {
        DebugLogPrintf("EncryptWithPassphrase() : the log did not move on; its files stay\n");
        return;
    }
    env.dbenv->txn_checkpoint(0, 0, DB_FORCE);
    char** listp = nullptr;
    if (env.dbenv->log_archive(&listp, DB_ARCH_REMOVE) != 0)
        DebugLogPrintf("EncryptWithPassphrase() : the old log files could not be removed\n");
    if (listp != nullptr) std::free(listp);
}

} // namespace

uint32_t EstimateDeriveRounds(uint32_t nRounds, int64_t nMillis) {
    const int64_t nTime = std::max<int64_t>(nMillis, 1);
    return ClampRounds(static_cast<double>(WALLET_DERIVE_TARGET_MILLIS) / static_cast<double>(nTime) *
                       static_cast<double>(nRounds));
}

uint32_t RefineDeriveRounds(uint32_t nRounds, int64_t nMillis) {
    const int64_t nTime = std::max<int64_t>(nMillis, 1);
    const uint32_t nProduct = nRounds * static_cast<uint32_t>(WALLET_DERIVE_TARGET_MILLIS);
    const int64_t nMean = (static_cast<int64_t>(nRounds) + static_cast<int64_t>(nProduct) / nTime) / 2;
    return ClampRounds(static_cast<double>(nMean));
}

DeriveClockFn SetDeriveClock(DeriveClockFn fn) { return pfnDeriveClock.exchange(fn); }

void SetWalletCryptFault(WalletCryptFault fault) {
    std::lock_guard<std::mutex> lock(FaultMutex());
    FaultHook() = std::move(fault);
}

bool CWallet::EncryptWithPassphrase(const CLockedString& strWalletPassphrase) {
    if (IsEncrypted()) return false;

    RandAddSeed();
    CLockedBytes vMasterKey(WALLET_CRYPTO_KEY_SIZE, 0);
    GetRandomBytes(vMasterKey.data(), vMasterKey.size());

    CMasterKey kMasterKey(DERIVATION_METHOD_SHA512);
    kMasterKey.nDeriveIterations = WALLET_MIN_DERIVE_ROUNDS;
    RandAddSeed();
    kMasterKey.vchSalt.assign(WALLET_CRYPTO_SALT_SIZE, 0);
    GetRandomBytes(kMasterKey.vchSalt.data(), kMasterKey.vchSalt.size());

    {
        CKeyCrypter crypter;
        int64_t nMillis = 0;
        if (!TimeDerivation(crypter, strWalletPassphrase, kMasterKey, kMasterKey.nDeriveIterations, nMillis))
            return false;
        kMasterKey.nDeriveIterations = EstimateDeriveRounds(kMasterKey.nDeriveIterations, nMillis);
        if (!TimeDerivation(crypter, strWalletPassphrase, kMasterKey, kMasterKey.nDeriveIterations, nMillis))
            return false;
        kMasterKey.nDeriveIterations = RefineDeriveRounds(kMasterKey.nDeriveIterations, nMillis);
    }
    DebugLogPrintf("Encrypting Wallet with an nDeriveIterations of %i\n",
                   static_cast<int>(kMasterKey.nDeriveIterations));
    if (!EncryptMasterKey(strWalletPassphrase, vMasterKey, kMasterKey)) return false;

    {
        LOCK(cs_wallet);
        const uint32_t nPrevMaxMasterKeyId = nMaxMasterKeyId;
        const uint32_t nMasterKeyId = ++nMaxMasterKeyId;
        mapMasterKeyById[nMasterKeyId] = kMasterKey;

        if (fHasFile) {
            // Nothing is encrypted yet: a failure here leaves the wallet as it was, without the new master key
            // and without the handle.
            auto fnUndo = [&]() EXCLUSIVE_LOCKS_REQUIRED(cs_wallet) {
                delete pEncryptionDb;
                pEncryptionDb = nullptr;
                mapMasterKeyById.erase(nMasterKeyId);
                nMaxMasterKeyId = nPrevMaxMasterKeyId;
            };
            try {
                pEncryptionDb = new CWalletDB(strFileName, "r+", envWallet);
            } catch (const std::exception& e) {
                fnUndo();
                return ReportError("EncryptWithPassphrase() : %s\n", e.what());
            }
            if (FaultAt(WalletCryptStep::ENCRYPT_TXN_BEGIN) || !pEncryptionDb->TxnBegin()) {
                fnUndo();
                return false;
            }
            // Keys encrypted under a master key the file does not hold would be lost for good.
            if (FaultAt(WalletCryptStep::ENCRYPT_MASTER_KEY) ||
                !pEncryptionDb->StoreMasterKeyRecord(nMasterKeyId, kMasterKey)) {
                (void)pEncryptionDb->TxnAbort();
                fnUndo();
                return false;
            }
        }

        if (!EncryptAllKeys(vMasterKey)) {
            // Some keys may already be encrypted in memory: only a restart from the unchanged file is safe.
            if (fHasFile) (void)pEncryptionDb->TxnAbort();
            EndProcess("EncryptWithPassphrase() : encrypting the keys failed, exiting\n");
        }

        CWalletDB* const pdb = pEncryptionDb;
        ForEachOwnStealthAddress(setStealthAddresses, [&](CStealthAddress& sxAddr) {
            const std::string strAddress = sxAddr.ToBase58();
            if (fVerboseLog) DebugLogPrintf("Encrypting stealth key %s\n", strAddress.c_str());
            const size_t nSecret = std::min(sxAddr.vchSpendSecret.size(), STEALTH_SECRET_SIZE);
            const CLockedBytes vchSecret(sxAddr.vchSpendSecret.begin(), sxAddr.vchSpendSecret.begin() + nSecret);
            std::vector<unsigned char> vchCrypted;
            if (!EncryptKeySecret(vMasterKey, vchSecret, StealthSecretIv(sxAddr), vchCrypted)) {
                DebugLogPrintf("Error: Failed encrypting stealth key %s\n", strAddress.c_str());
                return;
            }
            std::fill(sxAddr.vchSpendSecret.begin(), sxAddr.vchSpendSecret.end(), 0);
            sxAddr.vchSpendSecret = vchCrypted;
            if (pdb != nullptr) pdb->WriteStealthAddress(sxAddr);
        });

        RaiseMinVersion(WALLET_VERSION_CRYPT, pEncryptionDb, true);

        if (fHasFile) {
            if (!pEncryptionDb->TxnCommit()) {
                // The keys are encrypted in memory but not on disk.
                EndProcess("EncryptWithPassphrase() : committing the encryption failed, exiting\n");
            }
            delete pEncryptionDb;
            pEncryptionDb = nullptr;
        }

        (void)LockWallet();
        (void)UnlockWithPassphrase(strWalletPassphrase);
        // The old pool keys were written in the clear: all of them are replaced.
        (void)NewKeyPool();
        (void)LockWallet();
        // The free space of the file may still hold the plain keys.
        if (fHasFile && CDB::RewriteFile(strFileName, nullptr, envWallet)) RetireLogsWithPlainKeys(envWallet);
    }

    LockStateChanged(this);
    return true;
}

bool CWallet::UnlockWithPassphrase(const CLockedString& strWalletPassphrase) {
    if (!IsEncrypted() || !IsLocked()) return false;
    {
        LOCK(cs_wallet);
        // A file with encrypted keys but no master key cannot be unlocked by any passphrase.
        if (mapMasterKeyById.empty()) return ReportError("UnlockWithPassphrase() : the wallet has no master key\n");
        CLockedBytes vMasterKey;
        if (!DecryptMasterKey(strWalletPassphrase, mapMasterKeyById.begin()->second, vMasterKey)) return false;
        if (!UnlockWithMasterKey(vMasterKey)) return false;
        (void)DecryptStealthSecrets(vMasterKey);
    }
    SecureMsgWalletUnlocked();
    return true;
}

bool CWallet::ReencryptMasterKeys(const CLockedString& strOldWalletPassphrase,
                                  const CLockedString& strNewWalletPassphrase) {
    const bool fWasLocked = IsEncrypted() && IsLocked();

    LOCK(cs_wallet);
    (void)LockWallet();

    for (auto& [nId, masterKey] : mapMasterKeyById) {
        CLockedBytes vMasterKey;
        if (!DecryptMasterKey(strOldWalletPassphrase, masterKey, vMasterKey)) return false;
        if (!UnlockWithMasterKey(vMasterKey) || !DecryptStealthSecrets(vMasterKey)) continue;

        // From here the wallet is unlocked: every way out restores the lock state it had before.
        auto fnFail = [&] {
            if (fWasLocked) (void)LockWallet();
            return false;
        };
        CMasterKey newMasterKey = masterKey;
        {
            CKeyCrypter crypter;
            int64_t nMillis = 0;
            if (!TimeDerivation(crypter, strNewWalletPassphrase, newMasterKey, newMasterKey.nDeriveIterations, nMillis))
                return fnFail();
            newMasterKey.nDeriveIterations = EstimateDeriveRounds(newMasterKey.nDeriveIterations, nMillis);
            if (!TimeDerivation(crypter, strNewWalletPassphrase, newMasterKey, newMasterKey.nDeriveIterations, nMillis))
                return fnFail();
            newMasterKey.nDeriveIterations = RefineDeriveRounds(newMasterKey.nDeriveIterations, nMillis);
        }
        DebugLogPrintf("Wallet passphrase changed to an nDeriveIterations of %i\n",
                       static_cast<int>(newMasterKey.nDeriveIterations));
        if (!EncryptMasterKey(strNewWalletPassphrase, vMasterKey, newMasterKey)) return fnFail();

        // The change counts only once the file holds it: otherwise the old passphrase stays the one that opens
        // the wallet, in memory as on disk.
        if (fHasFile) {
            bool fWritten = false;
            try {
                CWalletDB walletdb(strFileName, "r+", envWallet);
                fWritten =
                    !FaultAt(WalletCryptStep::REENCRYPT_MASTER_KEY) && walletdb.StoreMasterKeyRecord(nId, newMasterKey);
            } catch (const std::exception& e) {
                DebugLogPrintf("ReencryptMasterKeys() : %s\n", e.what());
            }
            if (!fWritten) {
                (void)ReportError("ReencryptMasterKeys() : writing the new master key failed\n");
                return fnFail();
            }
        }
        masterKey = newMasterKey;
        if (fWasLocked) (void)LockWallet();
        return true;
    }
    return false;
}

bool CWallet::LockWallet() {
    if (IsEncrypted() && IsLocked()) return true;
    if (fVerboseLog) DebugLogPrintf("Locking wallet.\n");
    {
        LOCK(cs_wallet);
        // The in-memory spend secrets go back to what the file holds: the encrypted form once encrypted.
        const bool fAnyOwn = std::any_of(setStealthAddresses.begin(), setStealthAddresses.end(), IsOwnStealthAddress);
        if (fAnyOwn && fHasFile) {
            try {
                CWalletDB walletdb(strFileName, "r+", envWallet);
                ForEachOwnStealthAddress(setStealthAddresses, [&](CStealthAddress& sxAddr) {
                    const std::string strAddress = sxAddr.ToBase58();
                    if (fVerboseLog) DebugLogPrintf("Recrypting stealth key %s\n", strAddress.c_str());
                    CStealthAddress sxStored;
                    sxStored.vchScanPubKey = sxAddr.vchScanPubKey;
                    if (!walletdb.LoadStealthAddress(sxStored)) {
                        DebugLogPrintf("Error: Failed to read stealth key from db %s\n", strAddress.c_str());
                        return;
                    }
                    std::fill(sxAddr.vchSpendSecret.begin(), sxAddr.vchSpendSecret.end(), 0);
                    sxAddr.vchSpendSecret = sxStored.vchSpendSecret;
                });
            } catch (const std::exception& e) {
                // Forgetting the master key matters more than the stealth secrets' refresh.
                DebugLogPrintf("LockWallet() : %s\n", e.what());
            }
        }
    }
    return LockKeys();
}

bool CWallet::DecryptStealthSecrets(const CLockedBytes& vMasterKeyIn) {
    LOCK(cs_wallet);
    ForEachOwnStealthAddress(setStealthAddresses, [&](CStealthAddress& sxAddr) {
        const std::string strAddress = sxAddr.ToBase58();
        if (fVerboseLog) DebugLogPrintf("Decrypting stealth key %s\n", strAddress.c_str());
        CLockedBytes vchSecret;
        if (!DecryptKeySecret(vMasterKeyIn, sxAddr.vchSpendSecret, StealthSecretIv(sxAddr), vchSecret) ||
            vchSecret.size() != STEALTH_SECRET_SIZE) {
            DebugLogPrintf("Error: Failed decrypting stealth key %s\n", strAddress.c_str());
            return;
        }
        CKey key;
        if (!key.SetSecret(vchSecret, true) || key.GetPubKey().Raw() != sxAddr.vchSpendPubKey) {
            DebugLogPrintf("Error: Failed decrypting stealth key, public key mismatch %s\n", strAddress.c_str());
            return;
        }
        sxAddr.vchSpendSecret.assign(vchSecret.begin(), vchSecret.end());
    });
    CompleteLockedStealthKeys();
    return true;
}

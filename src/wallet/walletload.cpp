// Loading a wallet file; the tolerance rules and the old layouts are described in walletload.h.
#include "wallet/walletload.h"

#include "chain/transaction.h"
#include "crypto/key.h"
#include "crypto/keycrypter.h"
#include "script/base58.h"
#include "script/script.h"
#include "script/standard.h"
#include "script/stealth.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "wallet/accounts.h"
#include "wallet/keypool.h"
#include "wallet/wallet.h"
#include "wallet/walletbackup.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace {

// The key prefix of "pool" records: the length of the type text, then its letters.
constexpr const char POOL_RECORD_KEY_PREFIX[] = "\x04pool";

// The private key of a "key" or "wkey" record against the record's public key; the texts name the record.
bool LoadCheckedKey(CWallet* pwallet, const CPublicKey& pubKey, const CLockedBytes& vchPrivKey, const char* pszWhat,
                    std::string& strError) {
    CKey key;
    if (!key.LoadDerPrivateKey(vchPrivKey)) {
        strError = "Error reading wallet database: CPrivKey corrupt";
        return false;
    }
    // The record's public key says which form the key is used in; the private key's encoding does not.
    if (pubKey.Raw().size() == PUBKEY_COMPRESSED_SIZE)
        key.UseCompressedForm();
    else
        key.UseUncompressedForm();
    if (key.GetPubKey() != pubKey) {
        strError = FormatString("Error reading wallet database: %s pubkey inconsistency", pszWhat);
        return false;
    }
    if (!key.SecretMatchesPublicKey()) {
        strError = FormatString("Error reading wallet database: invalid %s", pszWhat);
        return false;
    }
    // The key store alone: the record is where the key came from, so nothing is written back.
    if (!pwallet->CCryptoKeyStore::AddKey(key)) {
        strError = "Error reading wallet database: LoadKey failed";
        return false;
    }
    return true;
}

bool ReadTxRecord(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, WalletLoadTally& tally,
                  std::string& strError) EXCLUSIVE_LOCKS_REQUIRED(pwallet->cs_wallet) {
    uint256 hash;
    ssKey >> hash;
    CWalletTx& wtx = pwallet->mapWallet[hash];
    try {
        ssValue >> wtx;
    } catch (...) {
        pwallet->mapWallet.erase(hash);
        throw;
    }
    if (!CheckTransaction(wtx) || wtx.GetHash() != hash) {
        pwallet->mapWallet.erase(hash);
        return false;
    }
    wtx.pwallet = pwallet;
    wtx.ClearCacheFlags();

    if (wtx.fReceivedAtTxTime >= WTX_OLD_LAYOUT_FIRST && wtx.fReceivedAtTxTime <= WTX_OLD_LAYOUT_LAST) {
        const uint32_t nOld = wtx.fReceivedAtTxTime;
        if (ssValue.empty()) {
            wtx.fReceivedAtTxTime = 0;
            strError =
                FormatString("LoadWallet() repairing tx ver=%d %s", static_cast<int>(nOld), hash.ToString().c_str());
        } else {
            uint8_t nFlag = 0, nUnused = 0;
            std::string strAccount;
            try {
                ssValue >> nFlag >> nUnused >> strAccount;
            } catch (...) {
                // A record that ends inside its old fields is bad as a whole: nothing of it stays.
                pwallet->mapWallet.erase(hash);
                throw;
            }
            wtx.strSourceAccount = strAccount;
            wtx.fReceivedAtTxTime = nFlag;
            strError = FormatString("LoadWallet() upgrading tx ver=%d %d '%s' %s", static_cast<int>(nOld),
                                    static_cast<int>(nFlag), strAccount.c_str(), hash.ToString().c_str());
        }
        tally.vUpgradedTx.push_back(hash);
    }
    if (wtx.nOrderPosition == ORDER_POSITION_UNSET) tally.fUnordered = true;
    return true;
}

bool ReadRecordOfType(CWallet* pwallet, const std::string& strType, CDataStream& ssKey, CDataStream& ssValue,
                      WalletLoadTally& tally, std::string& strError) EXCLUSIVE_LOCKS_REQUIRED(pwallet->cs_wallet) {
    if (strType == WALLET_RECORD_NAME) {
        std::string strAddress, strLabel;
        ssKey >> strAddress;
        ssValue >> strLabel;
        // Texts that do not decode all share the one entry of CNoDestination.
        pwallet->mapAddressBook[CBase58Address(strAddress).ToDestination()] = strLabel;
    } else if (strType == WALLET_RECORD_TX) {
        return ReadTxRecord(pwallet, ssKey, ssValue, tally, strError);
    } else if (strType == WALLET_RECORD_ACENTRY) {
        std::string strAccount;
        uint64_t nNumber = 0;
        ssKey >> strAccount >> nNumber;
        if (nNumber > nLedgerEntryNumber) nLedgerEntryNumber = nNumber;
        if (!tally.fUnordered) {
            CAccountLedgerEntry entry;
            ssValue >> entry;
            if (entry.nOrderPosition == ORDER_POSITION_UNSET) tally.fUnordered = true;
        }
    } else if (strType == WALLET_RECORD_KEY) {
        CPublicKey pubKey;
        ssKey >> pubKey;
        tally.nPlainKeys++;
        CLockedBytes vchPrivKey;
        ssValue >> vchPrivKey;
        return LoadCheckedKey(pwallet, pubKey, vchPrivKey, "CPrivKey", strError);
    } else if (strType == WALLET_RECORD_WKEY) {
        CPublicKey pubKey;
        ssKey >> pubKey;
        CWalletKey wkey;
        ssValue >> wkey;
        return LoadCheckedKey(pwallet, pubKey, wkey.privKey, "CWalletKey", strError);
    } else if (strType == WALLET_RECORD_MKEY) {
        uint32_t nId = 0;
        ssKey >> nId;
        CMasterKey masterKey;
        ssValue >> masterKey;
        if (pwallet->mapMasterKeyById.count(nId) != 0) {
            strError = FormatString("Error reading wallet database: duplicate CMasterKey id %u", nId);
            return false;
        }
        pwallet->mapMasterKeyById[nId] = masterKey;
        if (pwallet->nMaxMasterKeyId < nId) pwallet->nMaxMasterKeyId = nId;
    } else if (strType == WALLET_RECORD_CKEY) {
        CPublicKey pubKey;
        ssKey >> pubKey;
        tally.nEncryptedKeys++;
        std::vector<unsigned char> vchCryptedSecret;
        ssValue >> vchCryptedSecret;
        if (!pwallet->LoadCryptedKey(pubKey, vchCryptedSecret)) {
            strError = "Error reading wallet database: LoadCryptedKey failed";
            return false;
        }
        tally.fEncrypted = true;
    } else if (strType == WALLET_RECORD_KEYMETA) {
        CPublicKey pubKey;
        ssKey >> pubKey;
        tally.nKeysWithMeta++;
        CKeyMetaRecord meta;
        ssValue >> meta;
        pwallet->LoadKeyMeta(pubKey, meta);
        // Unlike LoadKeyMeta's own rule this takes a time of 0 too: a key of unknown age makes the whole
        // wallet's age unknown, so a rescan starts from the beginning.
        if (pwallet->nEarliestKeyTime == 0 || meta.nCreatedTime < pwallet->nEarliestKeyTime)
            pwallet->nEarliestKeyTime = meta.nCreatedTime;
    } else if (strType == WALLET_RECORD_SXADDR) {
        if (fVerboseLog) DebugLogPrintf("WalletDB ReadKeyValue sxAddr\n");
        CStealthAddress sxAddr;
        ssValue >> sxAddr;
        pwallet->setStealthAddresses.insert(sxAddr);
    } else if (strType == WALLET_RECORD_SXKEYMETA) {
        if (fVerboseLog) DebugLogPrintf("WalletDB ReadKeyValue sxKeyMeta\n");
        uint160 keyId;
        ssKey >> keyId;
        CStealthKeyInfo info;
        ssValue >> info;
        pwallet->mapSxKeyMeta[CKeyID(keyId)] = info;
    } else if (strType == WALLET_RECORD_DEFAULTKEY) {
        ssValue >> pwallet->vchDefaultPubKey;
    } else if (strType == WALLET_RECORD_POOL) {
        int64_t nIndex = 0;
        ssKey >> nIndex;
        CKeyPoolEntry entry(GetUnixTime(), CPublicKey());
        ssValue >> entry;
        pwallet->setKeyPool.insert(nIndex);
        tally.vPoolEntries.emplace_back(nIndex, entry.vchPubKey);
        const CKeyID keyId = entry.vchPubKey.ComputeKeyID();
        // A key whose "keymeta" comes later gets that record's time instead.
        if (pwallet->mapKeyMeta.count(keyId) == 0) pwallet->mapKeyMeta[keyId] = CKeyMetaRecord(entry.nTime);
    } else if (strType == WALLET_RECORD_VERSION) {
        int32_t nVersion = 0;
        ssValue >> nVersion;
        tally.nFileVersion = nVersion == WALLET_VERSION_OLD_RECORDED_AS ? WALLET_VERSION_OLD_RECORDED : nVersion;
    } else if (strType == WALLET_RECORD_CSCRIPT) {
        uint160 scriptId;
        ssKey >> scriptId;
        CScript script;
        ssValue >> script;
        if (!pwallet->LoadCScript(script)) {
            strError = "Error reading wallet database: LoadCScript failed";
            return false;
        }
    } else if (strType == WALLET_RECORD_ORDERPOSNEXT) {
        ssValue >> pwallet->nOrderPositionNext;
    } else if (strType == WALLET_RECORD_STAKESPLIT) {
        ssValue >> pwallet->nStakeSplitThreshold;
    }
    return true;
}

// Closes a cursor before its handle, whichever way the walk ends.
struct CCursorGuard {
    Dbc* pcursor;
    ~CCursorGuard() {
        if (pcursor != nullptr) pcursor->close();
    }
};

} // namespace

bool ReadKeyValue(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, WalletLoadTally& tally,
                  std::string& strType, std::string& strError) {
    strType.clear();
    try {
        std::string strReadType;
        ssKey >> strReadType;
        strType = strReadType;
        LOCK(pwallet->cs_wallet);
        return ReadRecordOfType(pwallet, strType, ssKey, ssValue, tally, strError);
    } catch (...) {
        return false;
    }
}

WalletLoadResult WalkWalletFile(CDB& db, CWallet* pwallet, int nMaxVersion, const WalletRecordReader& fnRecord) {
    LOCK(pwallet->cs_wallet);
    pwallet->vchDefaultPubKey = CPublicKey();
    int32_t nMinVersion = 0;
    if (db.ReadRecord(std::string(WALLET_RECORD_MINVERSION), nMinVersion)) {
        if (nMinVersion > nMaxVersion) return WALLET_LOAD_TOO_NEW;
        pwallet->nWalletFileVersion = nMinVersion;
        pwallet->nWalletFileMaxVersion = std::max(pwallet->nWalletFileMaxVersion, static_cast<int>(nMinVersion));
    }
    CCursorGuard cursor{db.OpenCursor()};
    if (cursor.pcursor == nullptr) {
        DebugLogPrintf("Error getting wallet database cursor\n");
        return WALLET_LOAD_CORRUPT;
    }
    for (;;) {
        CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
        const int ret = db.CursorNext(cursor.pcursor, ssKey, ssValue);
        if (ret == DB_NOTFOUND) return WALLET_LOAD_OK;
        if (ret != 0) {
            DebugLogPrintf("Error reading next record from wallet database\n");
            return WALLET_LOAD_CORRUPT;
        }
        fnRecord(ssKey, ssValue);
    }
}

WalletLoadResult CWalletDB::LoadWallet(CWallet* pwallet) {
    WalletLoadTally tally;
    bool fNoncritical = false;
    WalletLoadResult result = WALLET_LOAD_OK;
    try {
        const WalletLoadResult walk =
            WalkWalletFile(*this, pwallet, WALLET_VERSION_PROGRAM, [&](CDataStream& ssKey, CDataStream& ssValue) {
                std::string strType, strError;
                if (!ReadKeyValue(pwallet, ssKey, ssValue, tally, strType, strError)) {
                    if (IsKeyRecordType(strType)) {
                        result = WALLET_LOAD_CORRUPT;
                    } else {
                        fNoncritical = true;
                        // The user's own -rescan, either way, wins over the request.
                        if (strType == WALLET_RECORD_TX) SoftSetOptionBool("-rescan", true);
                    }
                }
                if (!strError.empty()) DebugLogPrintf("%s\n", strError.c_str());
            });
        if (walk != WALLET_LOAD_OK) return walk;
    } catch (...) {
        result = WALLET_LOAD_CORRUPT;
    }

    if (result == WALLET_LOAD_CORRUPT) return result;
    // Also after a damaged load, which the node runs on: a salvage keeps the pool records of keys it lost.
    const unsigned int nDropped = DropPoolEntriesWithoutKey(pwallet, tally.vPoolEntries);
    if (nDropped != 0)
        DebugLogPrintf("LoadWallet() : dropped %u key pool entries whose keys are not in the wallet\n", nDropped);
    if (fNoncritical) return WALLET_LOAD_NONCRITICAL;

    DebugLogPrintf("nFileVersion = %d\n", tally.nFileVersion);
    DebugLogPrintf("Keys: %u plaintext, %u encrypted, %u w/ metadata, %u total\n", tally.nPlainKeys,
                   tally.nEncryptedKeys, tally.nKeysWithMeta, tally.nPlainKeys + tally.nEncryptedKeys);

    {
        LOCK(pwallet->cs_wallet);
        // Some key has no creation time: a rescan must not skip any block.
        if (tally.nPlainKeys + tally.nEncryptedKeys != tally.nKeysWithMeta) pwallet->nEarliestKeyTime = 1;
        for (const uint256& hash : tally.vUpgradedTx) {
            const auto it = pwallet->mapWallet.find(hash);
            if (it != pwallet->mapWallet.end()) StoreTxRecord(hash, it->second);
        }
    }

    if (tally.fEncrypted &&
        (tally.nFileVersion == WALLET_VERSION_CRYPT || tally.nFileVersion == WALLET_VERSION_CRYPT_EARLY))
        return WALLET_LOAD_NEEDS_REWRITE;
    if (tally.nFileVersion < WALLET_VERSION_PROGRAM) StoreVersion(WALLET_VERSION_PROGRAM);
    if (tally.fUnordered) return AssignOrderPositions(pwallet);
    return WALLET_LOAD_OK;
}

unsigned int CWalletDB::DropPoolEntriesWithoutKey(CWallet* pwallet,
                                                  const std::vector<std::pair<int64_t, CPublicKey>>& vPoolEntries) {
    // Such an entry would be handed out as a key the wallet cannot sign for; the pool refuses it by throwing, and
    // a start that needs a key (the first one's default key, say) would then fail at every try.
    LOCK(pwallet->cs_wallet);
    unsigned int nDropped = 0;
    for (const auto& [nIndex, pubKey] : vPoolEntries) {
        if (HasValidPubKeySize(pubKey) && pwallet->HasKey(pubKey.ComputeKeyID())) continue;
        pwallet->setKeyPool.erase(nIndex);
        // Should the erase fail, the next load drops the entry again.
        (void)DropPoolRecord(nIndex);
        ++nDropped;
    }
    return nDropped;
}

WalletLoadResult CWalletDB::AssignOrderPositions(CWallet* pwallet) {
    LOCK(pwallet->cs_wallet);
    // By time; std::multimap keeps insertion order among equal keys.
    using Item = std::pair<CWalletTx*, CAccountLedgerEntry*>;
    std::multimap<int64_t, Item> mapByTime;
    for (auto& [hash, wtx] : pwallet->mapWallet)
        mapByTime.emplace(static_cast<int64_t>(wtx.nReceivedTime), Item(&wtx, nullptr));
    std::list<CAccountLedgerEntry> entries;
    ListAccountCreditDebit("", entries);
    for (CAccountLedgerEntry& entry : entries)
        mapByTime.emplace(entry.nTime, Item(nullptr, &entry));

    int64_t& nNext = pwallet->nOrderPositionNext;
    nNext = 0;
    std::vector<int64_t> vAssigned;
    auto WriteBack = [&](const Item& item) {
        if (item.first != nullptr) return StoreTxRecord(item.first->GetHash(), *item.first);
        return WriteLedgerEntryNumbered(item.second->nEntryNumber, *item.second);
    };
    for (auto& [nTime, item] : mapByTime) {
        int64_t& nPosition = item.first != nullptr ? item.first->nOrderPosition : item.second->nOrderPosition;
        if (nPosition == ORDER_POSITION_UNSET) {
            nPosition = nNext++;
            vAssigned.push_back(nPosition);
            if (!WriteBack(item)) return WALLET_LOAD_FAILED;
        } else {
            // Existing positions keep their order and make room for each new one at or below them.
            const int64_t nShift =
                std::count_if(vAssigned.begin(), vAssigned.end(), [&](int64_t nNew) { return nNew <= nPosition; });
            nPosition += nShift;
            nNext = std::max(nNext, nPosition + 1);
            if (nShift > 0 && !WriteBack(item)) return WALLET_LOAD_FAILED;
        }
    }
    // A failure here leaves a lower "orderposnext" that the next load corrects from the positions themselves.
    StoreOrderPositionNext(nNext);
    return WALLET_LOAD_OK;
}

std::set<uint256> MarkCoinsSpentByOwnTransactions(CWallet& wallet, const char* pszWho) {
    LOCK(wallet.cs_wallet);
    std::set<uint256> setMarked;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        // A coin stake's spends follow its block: a stake taken off the best chain gave its coins back, and one in
        // it has its spends in the transaction index, from which the start-up takes them.
        if (wtx.IsCoinbaseTx() || wtx.IsCoinstakeTx()) continue;
        for (const CTxIn& txin : wtx.vin) {
            const auto it = wallet.mapWallet.find(txin.prevout.hash);
            if (it == wallet.mapWallet.end()) continue;
            CWalletTx& prev = it->second;
            const uint32_t n = txin.prevout.n;
            if (n >= prev.vout.size() || prev.IsSpent(n) || !StoreOwnsScript(wallet, prev.vout[n].scriptPubKey))
                continue;
            DebugLogPrintf("%s : %s[%u] is spent by %s\n", pszWho, prev.GetHash().ToString().c_str(), n,
                           hash.ToString().c_str());
            prev.MarkSpent(n);
            setMarked.insert(prev.GetHash());
        }
    }
    return setMarked;
}

WalletLoadResult CWallet::LoadFromFile(bool& fFirstRun) {
    if (!fHasFile) return WALLET_LOAD_OK;
    fFirstRun = false;
    WalletLoadResult result;
    {
        CWalletDB walletdb(strFileName, "cr+", envWallet);
        result = walletdb.LoadWallet(this);
        // Also after a load that passed over a record it could not read: the node runs on with this wallet.
        if (result == WALLET_LOAD_OK || result == WALLET_LOAD_NONCRITICAL) {
            LOCK(cs_wallet);
            // Not checked: the flags are in memory, and should a write fail, the next load marks them again.
            for (const uint256& hash : MarkCoinsSpentByOwnTransactions(*this, "LoadWallet()"))
                walletdb.StoreTxRecord(hash, mapWallet.at(hash));
        }
    }
    if (result == WALLET_LOAD_NEEDS_REWRITE) {
        // The pool cannot be refilled now, since an encrypted wallet is locked at start-up; the next operation
        // that needs a key while the wallet is unlocked refills it.
        if (CDB::RewriteFile(strFileName, POOL_RECORD_KEY_PREFIX, envWallet)) {
            LOCK(cs_wallet);
            setKeyPool.clear();
        }
        return result;
    }
    if (result != WALLET_LOAD_OK) return result;
    {
        LOCK(cs_wallet);
        fFirstRun = !HasValidPubKeySize(vchDefaultPubKey);
    }
    StartWalletFlushThread(strFileName, envWallet);
    return WALLET_LOAD_OK;
}

// The wallet's keys and its key pool; the pool's record layout is at the top of keypool.h.
#include "wallet/keypool.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/chaintx.h"
#include "crypto/hash.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cinttypes>
#include <stdexcept>

namespace {

// How far below the tip a key without metadata may be dated: its birth block is no higher than this, so that a
// rescan from the key's time cannot miss a payment in a block that a reorganisation might still replace.
constexpr int32_t KEY_BIRTH_DEPTH_LIMIT = 144;
// Taken off a birth block's time, so that a rescan from the key's time starts safely before that block.
constexpr uint32_t KEY_BIRTH_MARGIN_SECONDS = 7200;

// -keypool, a negative value counting as 0, taken as a 32-bit count.
unsigned int KeyPoolSizeOption() {
    return static_cast<unsigned int>(std::max<int64_t>(GetOptionInt64("-keypool", DEFAULT_KEYPOOL_SIZE), 0));
}

bool PrintKeyPool() { return fVerboseLog && GetOptionBool("-printkeypool", false); }

} // namespace

// ---- Keys ----

CPublicKey CWallet::GenerateNewKey() {
    LOCK(cs_wallet);
    const bool fCompressed = nWalletFileMaxVersion >= WALLET_VERSION_COMPRESSED;

    RandAddSeed();
    CKey key;
    key.MakeNewKey(fCompressed);
    if (fCompressed) RaiseMinVersion(WALLET_VERSION_COMPRESSED);

    const CPublicKey pubKey = key.GetPubKey();
    const int64_t nCreationTime = GetUnixTime();
    mapKeyMeta[pubKey.ComputeKeyID()] = CKeyMetaRecord(nCreationTime);
    if (nEarliestKeyTime == 0 || nCreationTime < nEarliestKeyTime) nEarliestKeyTime = nCreationTime;

    if (!AddKey(key)) throw std::runtime_error("CWallet::GenerateNewKey() : AddKey failed");
    return pubKey;
}

bool CWallet::AddKey(const CKey& key) {
    // Taken before the key store's lock: an encrypted store calls back into AddEncryptedKey, which needs it.
    LOCK(cs_wallet);
    const CPublicKey pubKey = key.GetPubKey();
    if (!CCryptoKeyStore::AddKey(key)) return false;
    if (!fHasFile || IsEncrypted()) return true;

    // The metadata record is written even for a key that had none, so that the file says so.
    const CKeyMetaRecord& meta = mapKeyMeta[pubKey.ComputeKeyID()];
    CWalletDB walletdb(strFileName, "r+", envWallet);
    return walletdb.StorePlainKeyRecord(pubKey, key.GetPrivKey(), meta);
}

bool CWallet::AddEncryptedKey(const CPublicKey& pubKey, const std::vector<unsigned char>& vchCryptedSecret) {
    // Before the key store's lock, in the order every wallet path takes them.
    LOCK(cs_wallet);
    if (!CCryptoKeyStore::AddEncryptedKey(pubKey, vchCryptedSecret)) return false;
    if (!fHasFile) return true;
    const CKeyMetaRecord& meta = mapKeyMeta[pubKey.ComputeKeyID()];
    if (pEncryptionDb != nullptr) return pEncryptionDb->StoreEncryptedKeyRecord(pubKey, vchCryptedSecret, meta);
    CWalletDB walletdb(strFileName, "r+", envWallet);
    return walletdb.StoreEncryptedKeyRecord(pubKey, vchCryptedSecret, meta);
}

bool CWallet::AddCScript(const CScript& redeemScript) {
    if (!CCryptoKeyStore::AddCScript(redeemScript)) return false;
    if (!fHasFile) return true;
    CWalletDB walletdb(strFileName, "r+", envWallet);
    return walletdb.StoreScriptRecord(CScriptID(KeyHash160(redeemScript.begin(), redeemScript.end())), redeemScript);
}

bool CWallet::LoadCScript(const CScript& redeemScript) {
    if (redeemScript.size() > MAX_REDEEM_SCRIPT_BYTES) {
        // Such a script can never be redeemed; keeping the file loadable matters more than the one record.
        const CScriptID scriptId(KeyHash160(redeemScript.begin(), redeemScript.end()));
        DebugLogPrintf("%s: Warning: This wallet contains a redeemScript of size %u which exceeds maximum size %i "
                       "thus can never be redeemed. Do not use address %s.\n",
                       "LoadCScript", static_cast<unsigned int>(redeemScript.size()),
                       static_cast<int>(MAX_REDEEM_SCRIPT_BYTES),
                       CBase58Address(CDestination(scriptId)).Encode().c_str());
        return true;
    }
    return CCryptoKeyStore::AddCScript(redeemScript);
}

bool CWallet::LoadCryptedKey(const CPublicKey& pubKey, const std::vector<unsigned char>& vchCryptedSecret) {
    return CCryptoKeyStore::AddEncryptedKey(pubKey, vchCryptedSecret);
}

bool CWallet::LoadKeyMeta(const CPublicKey& pubKey, const CKeyMetaRecord& meta) {
    LOCK(cs_wallet);
    if (meta.nCreatedTime != 0 && (nEarliestKeyTime == 0 || meta.nCreatedTime < nEarliestKeyTime))
        nEarliestKeyTime = meta.nCreatedTime;
    mapKeyMeta[pubKey.ComputeKeyID()] = meta;
    return true;
}

// ---- Key pool ----

bool CWallet::NewKeyPool() {
    LOCK(cs_wallet);
    CWalletDB walletdb(strFileName, "r+", envWallet);
    for (int64_t nIndex : setKeyPool)
        walletdb.DropPoolRecord(nIndex);
    setKeyPool.clear();

    if (IsEncrypted() && IsLocked()) return false;

    const unsigned int nKeys = KeyPoolSizeOption();
    for (unsigned int i = 1; i <= nKeys; i++) {
        const int64_t nIndex = i;
        // A key whose pool record is lost is still in the wallet; the pool is only a reserve.
        walletdb.StorePoolRecord(nIndex, CKeyPoolEntry(GetUnixTime(), GenerateNewKey()));
        setKeyPool.insert(nIndex);
    }
    DebugLogPrintf("CWallet::NewKeyPool wrote %u new keys\n", nKeys);
    return true;
}

bool CWallet::TopUpKeyPool(unsigned int nSize) {
    LOCK(cs_wallet);
    if (IsEncrypted() && IsLocked()) return false;

    const uint64_t nTarget = static_cast<uint64_t>(nSize == 0 ? KeyPoolSizeOption() : nSize) + 1;
    // A full pool (the usual case: getinfo and every reserved key top it up) needs no handle on the wallet file.
    if (setKeyPool.size() >= nTarget) return true;
    CWalletDB walletdb(strFileName, "r+", envWallet);
    while (setKeyPool.size() < nTarget) {
        const int64_t nIndex = setKeyPool.empty() ? 1 : *setKeyPool.rbegin() + 1;
        if (!walletdb.StorePoolRecord(nIndex, CKeyPoolEntry(GetUnixTime(), GenerateNewKey())))
            throw std::runtime_error("TopUpKeyPool() : writing generated key failed");
        setKeyPool.insert(nIndex);
        DebugLogPrintf("keypool added key %" PRId64 ", size=%u\n", nIndex,
                       static_cast<unsigned int>(setKeyPool.size()));
    }
    return true;
}

void CWallet::ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPoolEntry& entry) {
    nIndex = -1;
    entry.vchPubKey = CPublicKey();
    LOCK(cs_wallet);
    if (!(IsEncrypted() && IsLocked())) TopUpKeyPool();
    if (setKeyPool.empty()) return;

    CWalletDB walletdb(strFileName, "r+", envWallet);
    nIndex = *setKeyPool.begin();
    setKeyPool.erase(setKeyPool.begin());
    if (!walletdb.LoadPoolRecord(nIndex, entry)) throw std::runtime_error("ReserveKeyFromKeyPool() : read failed");
    // The program never writes another size; a record that has one is damaged, and its key cannot be handed out.
    if (!HasValidPubKeySize(entry.vchPubKey))
        throw std::runtime_error("ReserveKeyFromKeyPool() : invalid key in key pool");
    if (!HasKey(entry.vchPubKey.ComputeKeyID()))
        throw std::runtime_error("ReserveKeyFromKeyPool() : unknown key in key pool");
    if (PrintKeyPool()) DebugLogPrintf("keypool reserve %" PRId64 "\n", nIndex);
}

void CWallet::ReturnPoolKey(int64_t nIndex) {
    LOCK(cs_wallet);
    setKeyPool.insert(nIndex);
    if (fVerboseLog) DebugLogPrintf("keypool return %" PRId64 "\n", nIndex);
}

void CWallet::RemovePoolKey(int64_t nIndex) {
    if (fHasFile) {
        CWalletDB walletdb(strFileName, "r+", envWallet);
        walletdb.DropPoolRecord(nIndex);
    }
    if (fVerboseLog) DebugLogPrintf("keypool keep %" PRId64 "\n", nIndex);
}

int64_t CWallet::OldestPoolKeyTime() {
    int64_t nIndex = -1;
    CKeyPoolEntry entry;
    entry.nTime = GetUnixTime();
    ReserveKeyFromKeyPool(nIndex, entry);
    if (nIndex == -1) return GetUnixTime();
    ReturnPoolKey(nIndex);
    return entry.nTime;
}

bool CWallet::TakePoolKey(CPublicKey& pubKey, bool fAllowReuse) {
    LOCK(cs_wallet);
    int64_t nIndex = -1;
    CKeyPoolEntry entry;
    entry.nTime = GetUnixTime();
    ReserveKeyFromKeyPool(nIndex, entry);
    if (nIndex != -1) {
        RemovePoolKey(nIndex);
        pubKey = entry.vchPubKey;
        return true;
    }
    if (fAllowReuse && HasValidPubKeySize(vchDefaultPubKey)) {
        pubKey = vchDefaultPubKey;
        return true;
    }
    if (IsEncrypted() && IsLocked()) return false;
    pubKey = GenerateNewKey();
    return true;
}

void CWallet::GetAllReserveKeyHashes(std::set<CKeyID>& setKeyIds) {
    setKeyIds.clear();
    // Opened before the node's locks: the environment's lock comes after cs_wallet.
    CWalletDB walletdb(strFileName, "r+", envWallet);
    LOCK2(cs_main, cs_wallet);
    for (int64_t nIndex : setKeyPool) {
        CKeyPoolEntry entry;
        entry.nTime = GetUnixTime();
        if (!walletdb.LoadPoolRecord(nIndex, entry)) throw std::runtime_error("GetAllReserveKeyHashes() : read failed");
        if (!HasValidPubKeySize(entry.vchPubKey))
            throw std::runtime_error("GetAllReserveKeyHashes() : invalid key in key pool");
        const CKeyID keyId = entry.vchPubKey.ComputeKeyID();
        if (!HasKey(keyId)) throw std::runtime_error("GetAllReserveKeyHashes() : unknown key in key pool");
        setKeyIds.insert(keyId);
    }
}

void CWallet::KeyCreationTimes(std::map<CKeyID, int64_t>& mapKeyBirth) {
    mapKeyBirth.clear();
    for (const auto& [keyId, meta] : mapKeyMeta)
        if (meta.nCreatedTime != 0) mapKeyBirth[keyId] = meta.nCreatedTime;

    // Without a chain there is no block to date a key by.
    CBlockIndexEntry* pindexLimit =
        nBestHeight < 0 ? nullptr : BlockIndexAtHeight(std::max<int32_t>(0, nBestHeight - KEY_BIRTH_DEPTH_LIMIT));
    std::map<CKeyID, CBlockIndexEntry*> mapKeyFirstBlock;
    std::set<CKeyID> setKeyIds;
    ListKeyIds(setKeyIds);
    for (const CKeyID& keyId : setKeyIds)
        if (mapKeyBirth.count(keyId) == 0) mapKeyFirstBlock[keyId] = pindexLimit;
    if (mapKeyFirstBlock.empty()) return;

    // The wallet transactions come with the wallet transaction record; until then there are none to look at.
    LowerKeyBirthBlocks({}, mapKeyFirstBlock);

    for (const auto& [keyId, pindex] : mapKeyFirstBlock) {
        // Without a chain the time is unknown: 0, rather than a margin wrapped below the epoch.
        if (pindex == nullptr) {
            mapKeyBirth[keyId] = 0;
            continue;
        }
        // In 32-bit unsigned arithmetic, as key dumps have always dated such keys.
        mapKeyBirth[keyId] =
            static_cast<uint32_t>(static_cast<uint32_t>(pindex->BlockTime()) - KEY_BIRTH_MARGIN_SECONDS);
    }
}

void CWallet::LowerKeyBirthBlocks(const std::vector<const CChainTx*>& vWalletTxs,
                                  std::map<CKeyID, CBlockIndexEntry*>& mapKeyFirstBlock) const {
    for (const CChainTx* ptx : vWalletTxs) {
        const auto itBlock = mapBlockIndex.find(ptx->hashBlock);
        if (itBlock == mapBlockIndex.end() || itBlock->second == nullptr) continue;
        CBlockIndexEntry* pindexTx = itBlock->second;
        if (!pindexTx->IsOnBestChain()) continue;
        const int32_t nHeight = pindexTx->nBlockHeight;
        for (const CTxOut& txout : ptx->vout) {
            std::vector<CKeyID> vKeyIds;
            CollectScriptKeyIds(*this, txout.scriptPubKey, vKeyIds);
            for (const CKeyID& keyId : vKeyIds) {
                const auto it = mapKeyFirstBlock.find(keyId);
                if (it != mapKeyFirstBlock.end() && it->second != nullptr && it->second->nBlockHeight > nHeight)
                    it->second = pindexTx;
            }
        }
    }
}

// ---- Reserve key ----

CReserveKey::~CReserveKey() {
    if (!fNodeShutdown) PutBack();
}

bool CReserveKey::GetReservedKey(CPublicKey& pubKey) {
    if (nPoolIndex == -1) {
        CKeyPoolEntry entry;
        entry.nTime = GetUnixTime();
        pwallet->ReserveKeyFromKeyPool(nPoolIndex, entry);
        if (nPoolIndex != -1) {
            vchPubKey = entry.vchPubKey;
        } else {
            LOCK(pwallet->cs_wallet);
            if (!HasValidPubKeySize(pwallet->vchDefaultPubKey)) return false;
            DebugLogPrintf("CReserveKey::GetReservedKey(): Warning: Using default key instead of a new key, top up "
                           "your keypool!");
            vchPubKey = pwallet->vchDefaultPubKey;
        }
    }
    if (!HasValidPubKeySize(vchPubKey)) return false;
    pubKey = vchPubKey;
    return true;
}

void CReserveKey::Consume() {
    if (nPoolIndex != -1) pwallet->RemovePoolKey(nPoolIndex);
    nPoolIndex = -1;
    vchPubKey = CPublicKey();
}

void CReserveKey::PutBack() {
    if (nPoolIndex != -1) pwallet->ReturnPoolKey(nPoolIndex);
    nPoolIndex = -1;
    vchPubKey = CPublicKey();
}

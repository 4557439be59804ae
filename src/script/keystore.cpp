#include "script/keystore.h"

#include <algorithm>

#include "crypto/hash.h"
#include "crypto/keycrypter.h"
#include "util/logging.h"

namespace {

// The IV of a key's encrypted secret: the double SHA-256 of its public key's bytes.
uint256 SecretIv(const CPublicKey& pubKey) { return DoubleSha256(pubKey.Raw()); }

// The key of a stored public key and its decrypted secret. SetPubKey first, so that the compressed form of a
// 33-byte public key carries over to the key SetSecret builds. False, with keyOut empty, unless the secret is 32
// bytes naming the key of that very public key: a damaged record must not hand out some other key under the
// entry's id (a signature nobody can use, or an exported private key that does not belong to the address).
bool KeyFromPublicAndSecret(const CPublicKey& pubKey, const CLockedBytes& vchSecret, CKey& keyOut) {
    keyOut.ResetToEmpty();
    if (vchSecret.size() == KEY_SECRET_SIZE && keyOut.SetPubKey(pubKey) && keyOut.SetSecret(vchSecret, false) &&
        keyOut.GetPubKey() == pubKey)
        return true;
    keyOut.ResetToEmpty();
    return false;
}

} // namespace

bool CKeyStore::FetchPubKey(const CKeyID& keyId, CPublicKey& pubKeyOut) const {
    CKey key;
    if (!FetchKey(keyId, key)) return false;
    pubKeyOut = key.GetPubKey();
    return true;
}

bool CKeyStore::FetchSecret(const CKeyID& keyId, CLockedBytes& vchSecret, bool& fCompressed) const {
    CKey key;
    if (!FetchKey(keyId, key)) return false;
    vchSecret = key.GetSecret(fCompressed);
    return true;
}

bool CBasicKeyStore::AddKey(const CKey& key) {
    bool fCompressed = false;
    CLockedBytes vchSecret = key.GetSecret(fCompressed);
    const CKeyID keyId = key.GetPubKey().ComputeKeyID();
    LOCK(cs_KeyStore);
    mapKeys[keyId] = std::make_pair(std::move(vchSecret), fCompressed);
    return true;
}

bool CBasicKeyStore::HasKey(const CKeyID& keyId) const {
    LOCK(cs_KeyStore);
    return mapKeys.count(keyId) > 0;
}

bool CBasicKeyStore::FetchKey(const CKeyID& keyId, CKey& keyOut) const {
    LOCK(cs_KeyStore);
    PlainKeyMap::const_iterator it = mapKeys.find(keyId);
    if (it == mapKeys.end()) return false;
    keyOut.ResetToEmpty();
    return keyOut.SetSecret(it->second.first, it->second.second);
}

void CBasicKeyStore::ListKeyIds(std::set<CKeyID>& setKeyIds) const {
    setKeyIds.clear();
    LOCK(cs_KeyStore);
    for (const auto& entry : mapKeys)
        setKeyIds.insert(entry.first);
}

bool CBasicKeyStore::AddCScript(const CScript& redeemScript) {
    if (redeemScript.size() > MAX_REDEEM_SCRIPT_BYTES)
        return ReportError("CBasicKeyStore::AddCScript() : redeemScripts > %i bytes are invalid",
                           static_cast<int>(MAX_REDEEM_SCRIPT_BYTES));
    const CScriptID scriptId(KeyHash160(redeemScript.begin(), redeemScript.end()));
    LOCK(cs_KeyStore);
    mapScripts[scriptId] = redeemScript;
    return true;
}

bool CBasicKeyStore::HasRedeemScript(const CScriptID& scriptId) const {
    LOCK(cs_KeyStore);
    return mapScripts.count(scriptId) > 0;
}

bool CBasicKeyStore::FindRedeemScript(const CScriptID& scriptId, CScript& redeemScriptOut) const {
    LOCK(cs_KeyStore);
    ScriptMap::const_iterator it = mapScripts.find(scriptId);
    if (it == mapScripts.end()) return false;
    redeemScriptOut = it->second;
    return true;
}

bool CCryptoKeyStore::IsEncrypted() const {
    LOCK(cs_KeyStore);
    return fUseCrypto;
}

bool CCryptoKeyStore::IsLocked() const {
    LOCK(cs_KeyStore);
    return fUseCrypto && vMasterKey.empty();
}

bool CCryptoKeyStore::EnterEncryptedMode() {
    LOCK(cs_KeyStore);
    if (fUseCrypto) return true;
    if (!mapKeys.empty()) return false;
    fUseCrypto = true;
    return true;
}

bool CCryptoKeyStore::AddEncryptedKey(const CPublicKey& pubKey, const std::vector<unsigned char>& vchCryptedSecret) {
    LOCK(cs_KeyStore);
    if (!EnterEncryptedMode()) return false;
    mapCryptedKeys[pubKey.ComputeKeyID()] = std::make_pair(pubKey, vchCryptedSecret);
    return true;
}

bool CCryptoKeyStore::AddKey(const CKey& key) {
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return CBasicKeyStore::AddKey(key);
    if (vMasterKey.empty()) return false;

    const CPublicKey pubKey = key.GetPubKey();
    bool fCompressed = false;
    const CLockedBytes vchSecret = key.GetSecret(fCompressed);
    std::vector<unsigned char> vchCryptedSecret;
    if (!EncryptKeySecret(vMasterKey, vchSecret, SecretIv(pubKey), vchCryptedSecret)) return false;
    return AddEncryptedKey(pubKey, vchCryptedSecret);
}

bool CCryptoKeyStore::EncryptWithMasterKey(const CLockedBytes& vchPlaintext, const uint256& nIV,
                                           std::vector<unsigned char>& vchCiphertext) const {
    LOCK(cs_KeyStore);
    if (!fUseCrypto || vMasterKey.empty()) return false;
    return EncryptKeySecret(vMasterKey, vchPlaintext, nIV, vchCiphertext);
}

bool CCryptoKeyStore::HasKey(const CKeyID& keyId) const {
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return CBasicKeyStore::HasKey(keyId);
    return mapCryptedKeys.count(keyId) > 0;
}

void CCryptoKeyStore::ListKeyIds(std::set<CKeyID>& setKeyIds) const {
    LOCK(cs_KeyStore);
    if (!fUseCrypto) {
        CBasicKeyStore::ListKeyIds(setKeyIds);
        return;
    }
    setKeyIds.clear();
    for (const auto& entry : mapCryptedKeys)
        setKeyIds.insert(entry.first);
}

bool CCryptoKeyStore::FetchKey(const CKeyID& keyId, CKey& keyOut) const {
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return CBasicKeyStore::FetchKey(keyId, keyOut);

    EncryptedKeyMap::const_iterator it = mapCryptedKeys.find(keyId);
    if (it == mapCryptedKeys.end()) return false;
    const CPublicKey& pubKey = it->second.first;
    // While locked the master key is empty, which the cipher refuses.
    CLockedBytes vchSecret;
    if (!DecryptKeySecret(vMasterKey, it->second.second, SecretIv(pubKey), vchSecret)) return false;
    return KeyFromPublicAndSecret(pubKey, vchSecret, keyOut);
}

bool CCryptoKeyStore::FetchPubKey(const CKeyID& keyId, CPublicKey& pubKeyOut) const {
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return CKeyStore::FetchPubKey(keyId, pubKeyOut);

    EncryptedKeyMap::const_iterator it = mapCryptedKeys.find(keyId);
    if (it == mapCryptedKeys.end()) return false;
    pubKeyOut = it->second.first;
    return true;
}

bool CCryptoKeyStore::EncryptAllKeys(const CLockedBytes& vMasterKeyIn) {
    LOCK(cs_KeyStore);
    if (!mapCryptedKeys.empty() || fUseCrypto) return false;

    fUseCrypto = true;
    for (const auto& entry : mapKeys) {
        CKey key;
        if (!key.SetSecret(entry.second.first, entry.second.second)) return false;
        const CPublicKey pubKey = key.GetPubKey();
        bool fCompressed = false;
        const CLockedBytes vchSecret = key.GetSecret(fCompressed);
        std::vector<unsigned char> vchCryptedSecret;
        if (!EncryptKeySecret(vMasterKeyIn, vchSecret, SecretIv(pubKey), vchCryptedSecret)) return false;
        if (!AddEncryptedKey(pubKey, vchCryptedSecret)) return false;
    }
    // The secrets are wiped as their buffers are released.
    mapKeys.clear();
    return true;
}

bool CCryptoKeyStore::UnlockWithMasterKey(const CLockedBytes& vMasterKeyCandidate) {
    {
        LOCK(cs_KeyStore);
        if (!EnterEncryptedMode()) return false;

        // One entry is enough to tell a wrong master key; the padding check alone would let about one wrong key
        // in 256 through, the public-key comparison does not. An entry without a secret (a key that still waits
        // for its secret to be derived) tells nothing, and anyone can cause one by paying a stealth address of
        // the wallet: the lowest entry with a secret is checked, the lowest of all only when none has one.
        EncryptedKeyMap::const_iterator it =
            std::find_if(mapCryptedKeys.begin(), mapCryptedKeys.end(),
                         [](const auto& entry) { return !entry.second.second.empty(); });
        if (it == mapCryptedKeys.end()) it = mapCryptedKeys.begin();
        if (it != mapCryptedKeys.end()) {
            const CPublicKey& pubKey = it->second.first;
            CLockedBytes vchSecret;
            if (!DecryptKeySecret(vMasterKeyCandidate, it->second.second, SecretIv(pubKey), vchSecret)) return false;
            CKey key;
            if (!KeyFromPublicAndSecret(pubKey, vchSecret, key)) return false;
        }
        vMasterKey = vMasterKeyCandidate;
    }
    LockStateChanged(this);
    return true;
}

bool CCryptoKeyStore::LockKeys() {
    {
        LOCK(cs_KeyStore);
        if (!EnterEncryptedMode()) return false;
        // clear() would keep the buffer, and so the key, alive; a fresh vector releases (and wipes) it.
        CLockedBytes().swap(vMasterKey);
    }
    LockStateChanged(this);
    return true;
}

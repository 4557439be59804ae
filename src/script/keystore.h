// Key stores: the private keys and redeem scripts the node may sign with and counts as its own.
//
// CKeyStore is the interface that ownership checks and signing call; CBasicKeyStore keeps plain keys and redeem
// scripts in memory; CCryptoKeyStore adds the encrypted mode of a wallet, in which every secret is kept encrypted
// under a 32-byte master key that is held only while the store is unlocked. Persistence is the wallet's: it
// derives from CCryptoKeyStore and overrides AddKey, AddCScript and AddEncryptedKey to also write its file.
//
// The virtual operations keep one slot order across the family (destructor, AddKey, HasKey, FetchKey,
// ListKeyIds, FetchPubKey, AddCScript, HasRedeemScript, FindRedeemScript, FetchSecret, then AddEncryptedKey
// in CCryptoKeyStore); do not reorder the declarations.
//
// Encrypted secret (a value of the encrypted map, and of the wallet's encrypted-key record):
//   EncryptKeySecret(master key, 32-byte secret, IV = DoubleSha256(public key bytes)): 48 bytes
//
// cs_KeyStore guards every field of the family and is the innermost of the chain and wallet locks: callers take
// cs_main and a wallet's cs_wallet before it, never after. Inside it only leaf locks are taken.
#pragma once

#include "crypto/key.h"
#include "crypto/keyid.h"
#include "script/destination.h"
#include "script/script.h"
#include "util/allocators.h"
#include "util/sync.h"

#include <boost/signals2/signal.hpp>
#include <cstddef>
#include <map>
#include <set>
#include <utility>
#include <vector>

// Longest redeem script a store accepts: a redeem script is pushed as one item of a signature script, and no
// pushed item may be longer.
inline constexpr size_t MAX_REDEEM_SCRIPT_BYTES = 520;

class CKeyStore {
protected:
    mutable CRecursiveMutex cs_KeyStore;

public:
    CKeyStore() = default;
    CKeyStore(const CKeyStore&) = delete;
    CKeyStore& operator=(const CKeyStore&) = delete;
    virtual ~CKeyStore() = default;

    [[nodiscard]] virtual bool AddKey(const CKey& key) = 0;
    virtual bool HasKey(const CKeyID& keyId) const = 0;
    [[nodiscard]] virtual bool FetchKey(const CKeyID& keyId, CKey& keyOut) const = 0;
    virtual void ListKeyIds(std::set<CKeyID>& setKeyIds) const = 0;
    // The public key of the key FetchKey gives.
    [[nodiscard]] virtual bool FetchPubKey(const CKeyID& keyId, CPublicKey& pubKeyOut) const;
    [[nodiscard]] virtual bool AddCScript(const CScript& redeemScript) = 0;
    virtual bool HasRedeemScript(const CScriptID& scriptId) const = 0;
    [[nodiscard]] virtual bool FindRedeemScript(const CScriptID& scriptId, CScript& redeemScriptOut) const = 0;
    // The secret and compressed flag of the key FetchKey gives.
    [[nodiscard]] virtual bool FetchSecret(const CKeyID& keyId, CLockedBytes& vchSecret, bool& fCompressed) const;
};

// Plain keys and redeem scripts in memory.
class CBasicKeyStore : public CKeyStore {
protected:
    // Key id -> (32-byte secret, compressed form), in key-id order.
    using PlainKeyMap = std::map<CKeyID, std::pair<CLockedBytes, bool>>;
    using ScriptMap = std::map<CScriptID, CScript>;

    PlainKeyMap mapKeys GUARDED_BY(cs_KeyStore);
    ScriptMap mapScripts GUARDED_BY(cs_KeyStore);

public:
    // Stored under the id of the key's public key in its own form, replacing an earlier entry; always true.
    // A key without a private part throws key_error.
    [[nodiscard]] bool AddKey(const CKey& key) override;
    bool HasKey(const CKeyID& keyId) const override;
    [[nodiscard]] bool FetchKey(const CKeyID& keyId, CKey& keyOut) const override;
    void ListKeyIds(std::set<CKeyID>& setKeyIds) const override;
    // False (and an error logged) for a script longer than MAX_REDEEM_SCRIPT_BYTES; otherwise stored under its
    // script id, replacing an earlier entry.
    [[nodiscard]] bool AddCScript(const CScript& redeemScript) override;
    bool HasRedeemScript(const CScriptID& scriptId) const override;
    [[nodiscard]] bool FindRedeemScript(const CScriptID& scriptId, CScript& redeemScriptOut) const override;
};

// Plain mode, then (for good) encrypted mode, locked or unlocked:
//   plain              keys go to the plain map
//   encrypted, locked  (master key empty) no key can be added or fetched; public keys, key ids and redeem
//                      scripts stay available; encrypted keys can still be added (the wallet loads them so)
//   encrypted, unlocked (master key of 32 bytes) keys are encrypted on add and decrypted on fetch
// Redeem scripts are never encrypted.
class CCryptoKeyStore : public CBasicKeyStore {
    // Key id -> (public key, encrypted secret), in key-id order.
    using EncryptedKeyMap = std::map<CKeyID, std::pair<CPublicKey, std::vector<unsigned char>>>;

    // Set once, never cleared.
    bool fUseCrypto GUARDED_BY(cs_KeyStore) = false;
    EncryptedKeyMap mapCryptedKeys GUARDED_BY(cs_KeyStore);
    CLockedBytes vMasterKey GUARDED_BY(cs_KeyStore);

public:
    // Raised with the store after every successful lock or unlock, once cs_KeyStore is released; handlers run
    // on the calling thread.
    boost::signals2::signal<void(CCryptoKeyStore* pStore)> LockStateChanged;

    // The first operation of the family declared here, so it takes the slot after FetchSecret. Enters encrypted
    // mode (false, storing nothing, when plain keys are held) and stores the pair under the public key's id,
    // replacing an earlier entry. The secret is not checked: a wrong one shows when the key is fetched.
    [[nodiscard]] virtual bool AddEncryptedKey(const CPublicKey& pubKey,
                                               const std::vector<unsigned char>& vchCryptedSecret);

    // Plain mode: as CBasicKeyStore. Encrypted mode: false while locked; otherwise the secret is encrypted under
    // the master key and stored through AddEncryptedKey (virtually, so that an override's write runs).
    [[nodiscard]] bool AddKey(const CKey& key) override;
    bool HasKey(const CKeyID& keyId) const override;
    // Encrypted mode: false while locked, for an unknown id, and when the secret does not decrypt to the key of
    // the stored public key. The key keeps the form (compressed or not) it was added in.
    [[nodiscard]] bool FetchKey(const CKeyID& keyId, CKey& keyOut) const override;
    void ListKeyIds(std::set<CKeyID>& setKeyIds) const override;
    // Encrypted mode: the stored public key, without decrypting, so that it works while locked.
    [[nodiscard]] bool FetchPubKey(const CKeyID& keyId, CPublicKey& pubKeyOut) const override;

    bool IsEncrypted() const;
    // Another secret under the master key (the wallet's stealth spend secrets), with the IV the caller chooses.
    // False while locked or in plain mode, or when the cipher fails.
    [[nodiscard]] bool EncryptWithMasterKey(const CLockedBytes& vchPlaintext, const uint256& nIV,
                                            std::vector<unsigned char>& vchCiphertext) const;
    // False in plain mode; in encrypted mode whether the master key is absent.
    bool IsLocked() const;

    // True when already encrypted; false while plain keys are held; otherwise switches to encrypted mode.
    [[nodiscard]] bool EnterEncryptedMode();

    // Encrypts every plain key under vMasterKeyIn through AddEncryptedKey, in key-id order, then drops the plain
    // keys. False, at once, when the store is already encrypted or holds encrypted keys, or when an encryption
    // or AddEncryptedKey fails; encrypted mode stays set then, the plain keys stay and the encrypted keys
    // already added stay (the wallet treats that as fatal). The master key is not kept: on success the store is
    // encrypted and locked.
    [[nodiscard]] bool EncryptAllKeys(const CLockedBytes& vMasterKeyIn);
    // Enters encrypted mode and checks the candidate against the encrypted key with the lowest id among those
    // with a secret (the lowest of all when none has one): it must decrypt to 32 bytes whose public key is that
    // entry's. Then keeps a copy of it and raises LockStateChanged.
    // A wrong candidate leaves the store as it was and raises nothing. With no encrypted keys any candidate is
    // accepted.
    [[nodiscard]] bool UnlockWithMasterKey(const CLockedBytes& vMasterKeyCandidate);
    // Enters encrypted mode (false, changing nothing, while plain keys are held), wipes the master key and
    // raises LockStateChanged.
    [[nodiscard]] bool LockKeys();
};

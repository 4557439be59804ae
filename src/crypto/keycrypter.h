// Wallet-key encryption: AES-256-CBC with PKCS#7 padding. Each private-key secret is encrypted under the
// wallet's random 32-byte master key; the master key is stored encrypted under a key derived from the
// passphrase.
//
// CMasterKey record (the value of a wallet "mkey" record):
//   encrypted key       compact size, bytes   the 32-byte master key, padded and encrypted: 48 bytes
//   salt                compact size, bytes   8 random bytes
//   derivation method   uint32, little-endian 0: EVP_BytesToKey over SHA-512; 1: iterated scrypt, then the same
//   iterations          uint32, little-endian rounds of the derivation
//   other parameters    compact size, bytes   empty; kept and written back, read by no derivation
#pragma once

#include "util/allocators.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

// AES-256 key.
constexpr unsigned int WALLET_CRYPTO_KEY_SIZE = 32;
// Room for the IV; AES-256-CBC uses the first 16 bytes, the rest is never written or read.
constexpr unsigned int WALLET_CRYPTO_IV_SIZE = 32;
// Salt of the passphrase derivation.
constexpr unsigned int WALLET_CRYPTO_SALT_SIZE = 8;

// Derivation methods of a passphrase key.
constexpr uint32_t DERIVATION_METHOD_SHA512 = 0;
constexpr uint32_t DERIVATION_METHOD_SCRYPT = 1;

class CMasterKey {
public:
    std::vector<unsigned char> vchCryptedKey;
    std::vector<unsigned char> vchSalt;
    uint32_t nDerivationMethod;
    uint32_t nDeriveIterations;
    std::vector<unsigned char> vchOtherDerivationParameters;

    // Index 1 selects the scrypt method with 10,000 rounds, any other the SHA-512 method with 25,000; the
    // wallet replaces the rounds by a timed value before it stores the record.
    explicit CMasterKey(unsigned int nDerivationMethodIndex = 0);

    IMPLEMENT_SERIALIZE(obj) {
        READWRITE(obj.vchCryptedKey, obj.vchSalt, obj.nDerivationMethod, obj.nDeriveIterations,
                  obj.vchOtherDerivationParameters);
    }
};

// Holds one AES key and IV for the length of one call. Key and IV live in locked memory and are wiped by
// WipeKey and on destruction.
class CKeyCrypter {
    CLockedBytes vchKey;
    CLockedBytes vchIV;
    bool fKeySet;

    [[nodiscard]] bool EncryptUnchecked(const CLockedBytes& vchPlaintext,
                                        std::vector<unsigned char>& vchCiphertext) const;
    [[nodiscard]] bool DecryptUnchecked(const std::vector<unsigned char>& vchCiphertext,
                                        CLockedBytes& vchPlaintext) const;

public:
    CKeyCrypter();
    ~CKeyCrypter();
    CKeyCrypter(const CKeyCrypter&) = delete;
    CKeyCrypter& operator=(const CKeyCrypter&) = delete;

    // False for 0 rounds, a salt of other than 8 bytes (nothing changes then) or an unknown method (the key
    // is wiped then).
    [[nodiscard]] bool DeriveKeyFromPassphrase(const CLockedString& strKeyData,
                                               const std::vector<unsigned char>& chSalt, unsigned int nRounds,
                                               unsigned int nDerivationMethod);
    // False unless both are exactly 32 bytes.
    [[nodiscard]] bool SetKeyAndIv(const CLockedBytes& chNewKey, const std::vector<unsigned char>& chNewIV);
    [[nodiscard]] bool EncryptBytes(const CLockedBytes& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const;
    // False also when the padding of the last block is wrong, which is how a wrong key shows in nearly all
    // cases.
    [[nodiscard]] bool DecryptBytes(const std::vector<unsigned char>& vchCiphertext, CLockedBytes& vchPlaintext) const;
    void WipeKey();
};

// One private-key secret under the master key, with the double SHA-256 of its public key as IV. False when
// the master key is not 32 bytes (the store is locked) or the cipher fails.
[[nodiscard]] bool EncryptKeySecret(const CLockedBytes& vMasterKey, const CLockedBytes& vchPlaintext,
                                    const uint256& nIV, std::vector<unsigned char>& vchCiphertext);
// The caller checks that the result is 32 bytes.
[[nodiscard]] bool DecryptKeySecret(const CLockedBytes& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                                    const uint256& nIV, CLockedBytes& vchPlaintext);

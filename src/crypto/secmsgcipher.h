// The cipher of secure messages and of the notes that travel with stealth payments: AES-256-CBC with PKCS#7
// padding under a 32-byte key and a 16-byte IV. Cipher text length: the plain length rounded up to the next
// multiple of 16, a whole block more when it is a multiple already (16 bytes for an empty text).
//
// It sits with the other ciphers because the wallet, a layer below secure messaging, encrypts its stealth notes
// with it too.
#pragma once

#include <cstddef>
#include <vector>

inline constexpr size_t SECMSG_KEY_SIZE = 32;
inline constexpr size_t SECMSG_IV_SIZE = 16;

class SecMsgCipher {
public:
    // Key and IV buffers locked in memory, no key set.
    SecMsgCipher();
    // Wipes key and IV and unlocks their pages.
    ~SecMsgCipher();
    SecMsgCipher(const SecMsgCipher&) = delete;
    SecMsgCipher& operator=(const SecMsgCipher&) = delete;

    // Takes the 32-byte key and the first 16 bytes at pIv. False, nothing changed, for a key of another size.
    bool SetKeyIv(const std::vector<unsigned char>& vchKey, const unsigned char* pIv);
    // False without a key or when the cipher fails; else vchCiphertext holds the whole cipher text.
    bool EncryptIfKeyed(const unsigned char* pPlain, size_t nLen, std::vector<unsigned char>& vchCiphertext) const;
    // False without a key, or when decryption or the padding check fails (how a wrong key shows in nearly all
    // cases); else vchPlaintext holds the plain bytes.
    bool DecryptIfKeyed(const unsigned char* pCipher, size_t nLen, std::vector<unsigned char>& vchPlaintext) const;

private:
    unsigned char chKey[SECMSG_KEY_SIZE];
    unsigned char chIV[SECMSG_IV_SIZE];
    bool fKeySet;
};

/*
 * Encrypts and decrypts byte strings through OpenSSL's EVP interface, under one key and IV kept in
 * the object. SetKeyIv has to succeed before either cipher call does any work. Both calls start a
 * fresh context from the stored key and IV, so no chaining state passes from one message to the
 * next.
 */
#include "crypto/secmsgcipher.h"

#include "util/allocators.h"

#include <climits>
#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

constexpr size_t AES_BLOCK_SIZE = 16;

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

// OpenSSL counts lengths in int; a text of which a padded block more would not fit is refused.
bool FitsCipherLength(size_t nLen) { return nLen <= static_cast<size_t>(INT_MAX) - AES_BLOCK_SIZE; }

} // namespace

SecMsgCipher::SecMsgCipher() : fKeySet(false) {
    std::memset(chKey, 0, sizeof(chKey));
    std::memset(chIV, 0, sizeof(chIV));
    // Locking here, before SetKeyIv can run, means the buffers hold only zeros until their pages
    // are locked.
    CPageLockManager::Instance().AcquireRange(chKey, sizeof(chKey));
    CPageLockManager::Instance().AcquireRange(chIV, sizeof(chIV));
}

SecMsgCipher::~SecMsgCipher() {
    // The wipe comes before the release, since an unlocked page may be swapped out with whatever
    // it still holds. OPENSSL_cleanse is not optimised away, as a plain memset on a dying object
    // may be.
    OPENSSL_cleanse(chKey, sizeof(chKey));
    OPENSSL_cleanse(chIV, sizeof(chIV));
    CPageLockManager::Instance().ReleaseRange(chKey, sizeof(chKey));
    CPageLockManager::Instance().ReleaseRange(chIV, sizeof(chIV));
}

bool SecMsgCipher::SetKeyIv(const std::vector<unsigned char>& vchKey, const unsigned char* pIv) {
    if (vchKey.size() != SECMSG_KEY_SIZE) return false;
    std::memcpy(chKey, vchKey.data(), SECMSG_KEY_SIZE);
    std::memcpy(chIV, pIv, SECMSG_IV_SIZE);
    fKeySet = true;
    return true;
}

bool SecMsgCipher::EncryptIfKeyed(const unsigned char* pPlain, size_t nLen,
                                  std::vector<unsigned char>& vchCiphertext) const {
    if (!fKeySet || !FitsCipherLength(nLen)) return false;
    // Padding adds 1 to 16 bytes, so this holds any result: 20 plain bytes get a 36-byte buffer,
    // of which 16 are filled by the update and 16 by the final call, and the last resize cuts it
    // to 32. pPlain must not point into vchCiphertext, whose storage may move here.
    vchCiphertext.resize(nLen + AES_BLOCK_SIZE);
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    int nCLen = 0;
    int nFLen = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, chKey, chIV) != 1 ||
        EVP_EncryptUpdate(ctx.get(), vchCiphertext.data(), &nCLen, pPlain, static_cast<int>(nLen)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), vchCiphertext.data() + nCLen, &nFLen) != 1)
        return false;
    vchCiphertext.resize(static_cast<size_t>(nCLen) + static_cast<size_t>(nFLen));
    return true;
}

bool SecMsgCipher::DecryptIfKeyed(const unsigned char* pCipher, size_t nLen,
                                  std::vector<unsigned char>& vchPlaintext) const {
    if (!fKeySet || !FitsCipherLength(nLen)) return false;
    // Room for the update's output, which may hold back one block until the final call checks the padding.
    std::vector<unsigned char> vchOut(nLen + AES_BLOCK_SIZE);
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    int nPLen = 0;
    int nFLen = 0;
    // Input that is empty or not a multiple of 16 bytes ends up false here.
    const bool fOk = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, chKey, chIV) == 1 &&
                     EVP_DecryptUpdate(ctx.get(), vchOut.data(), &nPLen, pCipher, static_cast<int>(nLen)) == 1 &&
                     EVP_DecryptFinal_ex(ctx.get(), vchOut.data() + nPLen, &nFLen) == 1;
    // The caller's vector is touched only once the padding has passed, so a failure leaves it as
    // it was.
    if (fOk) {
        vchOut.resize(static_cast<size_t>(nPLen) + static_cast<size_t>(nFLen));
        vchPlaintext.swap(vchOut);
    }
    // After a failure this wipes the partial plain text; after a success, the former content of
    // vchPlaintext, which the swap left here.
    OPENSSL_cleanse(vchOut.data(), vchOut.size());
    return fOk;
}

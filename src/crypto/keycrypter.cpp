/*
 * Derives an AES-256 key from a passphrase and runs AES-256-CBC through OpenSSL's EVP calls. A
 * CKeyCrypter needs a key and IV first, from DeriveKeyFromPassphrase or SetKeyAndIv; until one
 * succeeds, fKeySet makes EncryptBytes and DecryptBytes return false. The two free functions at
 * the end build a CKeyCrypter for a single secret, so their copy of the master key is wiped as
 * they return.
 */
#include "crypto/keycrypter.h"

#include "crypto/scrypt.h"

#include <climits>
#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <span>

namespace {

// AES block: PKCS#7 padding adds 1 to 16 bytes, and EVP wants this much room beyond the input.
constexpr int AES_BLOCK_BYTES = 16;
// Rounds of a new master key before the wallet times the derivation.
constexpr uint32_t DEFAULT_SHA512_ROUNDS = 25000;
constexpr uint32_t DEFAULT_SCRYPT_ROUNDS = 10000;

// Lets unique_ptr release the context on every early return of the cipher methods;
// EVP_CIPHER_CTX_free also clears the key material the context holds.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

} // namespace

CMasterKey::CMasterKey(unsigned int nDerivationMethodIndex) {
    // An unknown index falls back to SHA-512 here, whereas DeriveKeyFromPassphrase refuses an
    // unknown method.
    if (nDerivationMethodIndex == DERIVATION_METHOD_SCRYPT) {
        nDerivationMethod = DERIVATION_METHOD_SCRYPT;
        nDeriveIterations = DEFAULT_SCRYPT_ROUNDS;
    } else {
        nDerivationMethod = DERIVATION_METHOD_SHA512;
        nDeriveIterations = DEFAULT_SHA512_ROUNDS;
    }
}

// Both buffers get their full size here and keep it, wiping included, because the derivation and
// SetKeyAndIv write straight through data().
CKeyCrypter::CKeyCrypter() : vchKey(WALLET_CRYPTO_KEY_SIZE, 0), vchIV(WALLET_CRYPTO_IV_SIZE, 0), fKeySet(false) {}

CKeyCrypter::~CKeyCrypter() { WipeKey(); }

void CKeyCrypter::WipeKey() {
    // A plain memset of memory about to be freed may be optimized away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(vchKey.data(), vchKey.size());
    OPENSSL_cleanse(vchIV.data(), vchIV.size());
    fKeySet = false;
}

bool CKeyCrypter::DeriveKeyFromPassphrase(const CLockedString& strKeyData, const std::vector<unsigned char>& chSalt,
                                          unsigned int nRounds, unsigned int nDerivationMethod) {
    // EVP_BytesToKey takes no salt length and reads exactly 8 bytes, so the size has to be checked
    // before the call.
    if (nRounds < 1 || chSalt.size() != WALLET_CRYPTO_SALT_SIZE) return false;

    // EVP_BytesToKey takes the count as int and walks it as unsigned, so every unsigned value means itself.
    const int nCount = static_cast<int>(nRounds);
    // Stays 0 when neither method matches, which the length check below turns into a failure.
    int i = 0;
    if (nDerivationMethod == DERIVATION_METHOD_SHA512) {
        // One SHA-512 digest gives 64 bytes: the first 32 become the key and the next 16 the IV,
        // so a single chain of nCount hashes fills both.
        i = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha512(), chSalt.data(),
                           reinterpret_cast<const unsigned char*>(strKeyData.data()),
                           static_cast<int>(strKeyData.size()), nCount, vchKey.data(), vchIV.data());
    } else if (nDerivationMethod == DERIVATION_METHOD_SCRYPT) {
        // The scrypt result takes the passphrase's place in the same EVP step, and nRounds counts
        // for both stages: 10,000 rounds mean 10,000 scrypt evaluations and then 10,000 SHA-512
        // hashes.
        uint256 scrypt =
            ScryptIterated(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(strKeyData.data()),
                                                          strKeyData.size()),
                           chSalt, nRounds);
        const CLockedBytes vchScrypt(scrypt.begin(), scrypt.end());
        // The uint256 is an ordinary stack object, so it is cleared once its bytes are in locked
        // memory.
        OPENSSL_cleanse(scrypt.begin(), scrypt.size());
        i = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha512(), chSalt.data(), vchScrypt.data(),
                           static_cast<int>(vchScrypt.size()), nCount, vchKey.data(), vchIV.data());
    }

    // EVP_BytesToKey returns the cipher's key length, 32, or 0 on error. It may have written part
    // of a key by then, so a key set earlier is given up too.
    if (i != static_cast<int>(WALLET_CRYPTO_KEY_SIZE)) {
        WipeKey();
        return false;
    }
    fKeySet = true;
    return true;
}

bool CKeyCrypter::SetKeyAndIv(const CLockedBytes& chNewKey, const std::vector<unsigned char>& chNewIV) {
    if (chNewKey.size() != WALLET_CRYPTO_KEY_SIZE || chNewIV.size() != WALLET_CRYPTO_IV_SIZE) return false;
    std::memcpy(vchKey.data(), chNewKey.data(), WALLET_CRYPTO_KEY_SIZE);
    std::memcpy(vchIV.data(), chNewIV.data(), WALLET_CRYPTO_IV_SIZE);
    fKeySet = true;
    return true;
}

bool CKeyCrypter::EncryptBytes(const CLockedBytes& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const {
    if (!fKeySet) return false;
    return EncryptUnchecked(vchPlaintext, vchCiphertext);
}

bool CKeyCrypter::DecryptBytes(const std::vector<unsigned char>& vchCiphertext, CLockedBytes& vchPlaintext) const {
    if (!fKeySet) return false;
    return DecryptUnchecked(vchCiphertext, vchPlaintext);
}

bool CKeyCrypter::EncryptUnchecked(const CLockedBytes& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const {
    // Keeps nLen + AES_BLOCK_BYTES within int, the length type of EVP.
    if (vchPlaintext.size() > static_cast<size_t>(INT_MAX - AES_BLOCK_BYTES)) return false;
    const int nLen = static_cast<int>(vchPlaintext.size());
    int nCLen = nLen + AES_BLOCK_BYTES;
    int nFLen = 0;
    vchCiphertext.assign(static_cast<size_t>(nCLen), 0);

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, vchKey.data(), vchIV.data()) != 1) return false;
    // nCLen goes in as the buffer size but comes back as the bytes written, which is where the
    // final block must start. A 32-byte secret gives 32 here and 16 bytes of padding from the
    // final call, 48 in all.
    if (EVP_EncryptUpdate(ctx.get(), vchCiphertext.data(), &nCLen, vchPlaintext.data(), nLen) != 1) return false;
    if (EVP_EncryptFinal_ex(ctx.get(), vchCiphertext.data() + nCLen, &nFLen) != 1) return false;
    vchCiphertext.resize(static_cast<size_t>(nCLen + nFLen));
    return true;
}

bool CKeyCrypter::DecryptUnchecked(const std::vector<unsigned char>& vchCiphertext, CLockedBytes& vchPlaintext) const {
    if (vchCiphertext.size() > static_cast<size_t>(INT_MAX - AES_BLOCK_BYTES)) return false;
    const int nLen = static_cast<int>(vchCiphertext.size());
    int nPLen = 0;
    int nFLen = 0;
    // EVP asks for one block of room beyond the input; the result is never longer than the input.
    vchPlaintext = CLockedBytes(static_cast<size_t>(nLen + AES_BLOCK_BYTES), 0);

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, vchKey.data(), vchIV.data()) != 1) return false;
    // With padding on, EVP holds back the last full block until the final call: 48 bytes of
    // ciphertext give 32 here, and the final call checks the padding block and adds 0.
    if (EVP_DecryptUpdate(ctx.get(), vchPlaintext.data(), &nPLen, vchCiphertext.data(), nLen) != 1) return false;
    // Also fails for empty input or a length that is not a multiple of 16. A wrong key still
    // passes by chance about once in 256 times, so success alone does not prove the key. After a
    // failure the output buffer holds nothing usable.
    if (EVP_DecryptFinal_ex(ctx.get(), vchPlaintext.data() + nPLen, &nFLen) != 1) return false;
    vchPlaintext.resize(static_cast<size_t>(nPLen + nFLen));
    return true;
}

namespace {

// Hands over all 32 bytes because SetKeyAndIv insists on that size; the cipher itself takes the
// first 16.
std::vector<unsigned char> IvBytes(const uint256& nIV) {
    return std::vector<unsigned char>(nIV.begin(), nIV.begin() + WALLET_CRYPTO_IV_SIZE);
}

} // namespace

bool EncryptKeySecret(const CLockedBytes& vMasterKey, const CLockedBytes& vchPlaintext, const uint256& nIV,
                      std::vector<unsigned char>& vchCiphertext) {
    CKeyCrypter cKeyCrypter;
    if (!cKeyCrypter.SetKeyAndIv(vMasterKey, IvBytes(nIV))) return false;
    const CLockedBytes vchSecret(vchPlaintext);
    return cKeyCrypter.EncryptBytes(vchSecret, vchCiphertext);
}

// nIV must be the value used for encryption. CBC mixes the IV into the first block only, so a
// different one still passes the padding check and returns true with the first 16 bytes of the
// secret wrong.
bool DecryptKeySecret(const CLockedBytes& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                      const uint256& nIV, CLockedBytes& vchPlaintext) {
    CKeyCrypter cKeyCrypter;
    if (!cKeyCrypter.SetKeyAndIv(vMasterKey, IvBytes(nIV))) return false;
    return cKeyCrypter.DecryptBytes(vchCiphertext, vchPlaintext);
}

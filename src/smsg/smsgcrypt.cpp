/*
 * Seals a text for one recipient and opens such messages again. Sealing makes a throwaway key R,
 * multiplies it with the recipient's public key, hashes the shared X coordinate into a cipher key
 * and a MAC key, encrypts, then authenticates the result; opening reaches the same two keys from
 * the recipient's private key and the R carried in the header. SecureMsgEncrypt builds the
 * plaintext layout and hands it to SecMsgSealPlaintext, while SecureMsgDecrypt checks the MAC
 * before it decrypts, decompresses and verifies the sender's signature. Both sides must agree on
 * the layout offsets, the compression threshold and the bytes that are signed. Private keys come
 * from pwalletMain, and a verified sender's public key is stored as a side effect of opening.
 */
#include "smsg/smsgcrypt.h"

#include "crypto/hash.h"
#include "crypto/secmsgcipher.h"
#include "script/base58.h"
#include "smsg/smsgkeys.h"
#include "smsg/smsgstate.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <lz4.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace {

// The X coordinate of a secp256k1 point takes 32 bytes; the buffers named P are this long.
constexpr size_t ECDH_SECRET_LEN = 32;
constexpr const char CURVE_NAME[] = "secp256k1";

struct PkeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct ParamBldDeleter {
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamDeleter {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
// Clears the number before freeing it, because it holds a private scalar.
struct BnDeleter {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// An EC key of the curve from OpenSSL parameters: the private scalar, or the public point's octets.
PkeyPtr MakeEcKey(const CLockedBytes* pSecret, const CPublicKey* pPubKey) {
    // Exactly one argument counts: with pSecret given, pPubKey is ignored, otherwise pPubKey must
    // not be null. The builder keeps pointers to what is pushed, so the scalar and the octets have
    // to stay alive until OSSL_PARAM_BLD_to_param has run.
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldDeleter> bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, CURVE_NAME, 0) != 1)
        return nullptr;
    std::unique_ptr<BIGNUM, BnDeleter> priv;
    int nSelection = EVP_PKEY_PUBLIC_KEY;
    if (pSecret != nullptr) {
        // Allocated from OpenSSL's secure heap when one is set up. BN_bin2bn reads the secret as
        // big-endian.
        priv.reset(BN_secure_new());
        if (!priv || BN_bin2bn(pSecret->data(), static_cast<int>(pSecret->size()), priv.get()) == nullptr ||
            OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()) != 1)
            return nullptr;
        nSelection = EVP_PKEY_KEYPAIR;
    } else {
        if (OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pPubKey->Raw().data(),
                                             pPubKey->Raw().size()) != 1)
            return nullptr;
    }
    std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(bld.get()));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    // Stays null unless EVP_PKEY_fromdata succeeds, so the early return below has no key to free.
    EVP_PKEY* pkey = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &pkey, nSelection, params.get()) != 1)
        return nullptr;
    return PkeyPtr(pkey);
}

// P, the X coordinate of secret * pubKey. Returns its length (32), or 0 when any step fails.
size_t EcdhSharedX(const CKey& key, const CPublicKey& pubKey, unsigned char out[ECDH_SECRET_LEN]) {
    // Filled by GetSecret but not used: the scalar is the same whichever form the public key is
    // written in.
    bool fCompressed = false;
    const CLockedBytes vchSecret = key.GetSecret(fCompressed);
    PkeyPtr priv = MakeEcKey(&vchSecret, nullptr);
    PkeyPtr peer = MakeEcKey(nullptr, &pubKey);
    if (!priv || !peer) return 0;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, priv.get(), nullptr));
    // Derivation is called twice: with a null buffer it only reports the length, which must be 32
    // before anything is written to out. On the second call nLen goes in as the buffer's size and
    // comes back as the bytes written.
    size_t nLen = 0;
    // The peer's point was checked to lie on the curve when it was imported; the further check that its order is
    // the group order costs a whole point multiplication and cannot fail on a curve of cofactor 1.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 0) != 1 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &nLen) != 1 || nLen != ECDH_SECRET_LEN ||
        EVP_PKEY_derive(ctx.get(), out, &nLen) != 1)
        return 0;
    return nLen;
}

// The AES key and the MAC key from P; P is wiped.
struct SecMsgKeys {
    unsigned char key_e[SECMSG_KEY_SIZE];
    unsigned char key_m[SECMSG_KEY_SIZE];
    // Keeps the range registered with the page lock manager for the object's whole life, before
    // any key byte is written to it.
    SecMsgKeys() { CPageLockManager::Instance().AcquireRange(this, sizeof(*this)); }
    ~SecMsgKeys() {
        // Wiping comes before the release, so the pages stay locked as long as they hold keys.
        OPENSSL_cleanse(this, sizeof(*this));
        CPageLockManager::Instance().ReleaseRange(this, sizeof(*this));
    }
    // A compiler-made copy would put the keys in memory that was never acquired, and its
    // destructor would release that range all the same.
    SecMsgKeys(const SecMsgKeys&) = delete;
    SecMsgKeys& operator=(const SecMsgKeys&) = delete;

    // The 64-byte SHA-512 digest is cut in two: the first half becomes the cipher key, the second
    // the MAC key. The caller's P is zeroed here, so it cannot be used after this call.
    void Derive(unsigned char P[ECDH_SECRET_LEN]) {
        unsigned char H[SHA512_DIGEST_SIZE];
        Sha512(std::span<const unsigned char>(P, ECDH_SECRET_LEN), H);
        std::memcpy(key_e, H, SECMSG_KEY_SIZE);
        std::memcpy(key_m, H + SECMSG_KEY_SIZE, SECMSG_KEY_SIZE);
        OPENSSL_cleanse(H, sizeof(H));
        OPENSSL_cleanse(P, ECDH_SECRET_LEN);
    }
    // Keys the cipher with the AES key and the iv; the copy the cipher's interface needs is wiped.
    bool KeyCipher(SecMsgCipher& cipher, const unsigned char* pIv) const {
        std::vector<unsigned char> vchKey(key_e, key_e + SECMSG_KEY_SIZE);
        const bool fSet = cipher.SetKeyIv(vchKey, pIv);
        OPENSSL_cleanse(vchKey.data(), vchKey.size());
        return fSet;
    }
};

// HMAC-SHA256 over the timestamp followed by the payload as encrypted. Changing the timestamp of a
// sealed message therefore breaks its MAC.
void ComputeMac(const unsigned char key_m[SECMSG_KEY_SIZE], int64_t nTimestamp, const unsigned char* pPayload,
                size_t nPayload, unsigned char out[SMSG_MAC_LEN]) {
    unsigned char timestamp[SMSG_TIMESTAMP_LEN];
    // Shifting fixes the byte order as little-endian on every host, so that two nodes compute the
    // same MAC. A timestamp of 600 (0x258) starts with the bytes 0x58, 0x02 and continues with
    // zeros.
    for (size_t i = 0; i < SMSG_TIMESTAMP_LEN; i++)
        timestamp[i] = static_cast<unsigned char>(static_cast<uint64_t>(nTimestamp) >> (8 * i));
    HmacSha256Context ctx;
    HmacSha256Init(ctx, std::span<const unsigned char>(key_m, SECMSG_KEY_SIZE));
    HmacSha256Update(ctx, timestamp);
    HmacSha256Update(ctx, std::span<const unsigned char>(pPayload, nPayload));
    HmacSha256Final(ctx, out);
    // The context holds state derived from the MAC key.
    OPENSSL_cleanse(&ctx, sizeof(ctx));
}

// A vector of plaintext that is wiped when it goes.
struct WipedBytes {
    std::vector<unsigned char> vch;
    // Wipes only the current buffer, up to its current size. Growing or shrinking the vector after
    // it has been filled can leave text behind, so size it once, before filling.
    ~WipedBytes() { OPENSSL_cleanse(vch.data(), vch.size()); }
};

// Lowest byte first: 4096 (0x1000) is written as 00 10 00 00.
void PutLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLe32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would not fit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A fresh key from the runtime's random source, so that a seeded source makes sealing reproducible.
CKey MakeEphemeralKey() {
    CKey key;
    CLockedBytes vchSecret(KEY_SECRET_SIZE);
    // Not every 32-byte value is a valid scalar for the curve, so bytes that SetSecret refuses are
    // drawn again.
    do {
        GetRandomBytes(vchSecret.data(), vchSecret.size());
    } while (!key.SetSecret(vchSecret, true));
    return key;
}

} // namespace

// A status without a case of its own, SMSG_CRYPT_KEY_R and SMSG_CRYPT_OK among them, gets the
// default text, so callers should test for success first.
const char* SecMsgCryptStatusText(int nStatus) {
    switch (nStatus) {
    case SMSG_CRYPT_TOO_LONG:
        return "Message is too long.";
    case SMSG_CRYPT_BAD_FROM:
        return "Invalid addressFrom.";
    case SMSG_CRYPT_BAD_TO:
        return "Invalid addressTo.";
    case SMSG_CRYPT_NO_PUBKEY:
        return "Could not get public key for addressTo.";
    case SMSG_CRYPT_ECDH:
        return "ECDH_compute_key failed.";
    case SMSG_CRYPT_NO_PRIVKEY:
        return "Could not get private key for addressFrom.";
    case SMSG_CRYPT_ALLOC:
        return "Could not allocate memory.";
    case SMSG_CRYPT_COMPRESS:
        return "Could not compress message data.";
    case SMSG_CRYPT_MAC:
        return "Could not generate MAC.";
    case SMSG_CRYPT_ENCRYPT:
        return "Encrypt failed.";
    default:
        return "Unspecified Error.";
    }
}

// Fills the version, timestamp, iv, keyR, payload, nPayload and mac of msg. On failure the header
// is left partly written and must not be sent. The plaintext remains the caller's to wipe, and its
// length is not checked here.
int SecMsgSealPlaintext(SecMsgHeader& msg, const CPublicKey& pubKeyTo, const std::vector<unsigned char>& vchPlaintext) {
    msg.version[0] = SMSG_VERSION_MAJOR;
    msg.version[1] = SMSG_VERSION_MINOR;
    // Set before the MAC is computed, since the MAC covers it.
    msg.timestamp = GetUnixTime();

    RandAddSeed();
    GetRandomBytes(msg.iv, SMSG_IV_LEN);
    const CKey keyR = MakeEphemeralKey();

    // Serves only as a test of the recipient's key, so that a bad one is reported as
    // SMSG_CRYPT_BAD_TO; the shared secret below is computed from pubKeyTo directly.
    CKey keyK;
    if (!keyK.SetPubKey(pubKeyTo)) {
        DebugLogPrintf("Could not set pubkey for K: %s.\n", ToHexString(pubKeyTo.Raw()).c_str());
        return SMSG_CRYPT_BAD_TO;
    }
    unsigned char P[ECDH_SECRET_LEN];
    const size_t nLenP = EcdhSharedX(keyR, pubKeyTo, P);
    if (nLenP != ECDH_SECRET_LEN) {
        DebugLogPrintf("ECDH_compute_key failed, lenP: %d.\n", static_cast<int>(nLenP));
        return SMSG_CRYPT_ECDH;
    }
    const CPublicKey pubKeyR = keyR.GetPubKey();
    // Guards the fixed-length copy into msg.keyR. This exit comes before Derive, which otherwise
    // wipes P, so P is wiped by hand.
    if (pubKeyR.Raw().size() != SMSG_KEYR_LEN) {
        OPENSSL_cleanse(P, sizeof(P));
        DebugLogPrintf("Could not get public key for key R.\n");
        return SMSG_CRYPT_KEY_R;
    }
    std::memcpy(msg.keyR, pubKeyR.Raw().data(), SMSG_KEYR_LEN);

    SecMsgKeys keys;
    keys.Derive(P);

    SecMsgCipher cipher;
    std::vector<unsigned char> vchCiphertext;
    if (!keys.KeyCipher(cipher, msg.iv) ||
        !cipher.EncryptIfKeyed(vchPlaintext.data(), vchPlaintext.size(), vchCiphertext)) {
        DebugLogPrintf("crypter.Encrypt failed.\n");
        return SMSG_CRYPT_ENCRYPT;
    }
    msg.vchPayload = std::move(vchCiphertext);
    msg.nPayload = static_cast<uint32_t>(msg.vchPayload.size());
    // The MAC is taken over the ciphertext, after encryption, which lets the recipient reject a
    // message without decrypting it.
    ComputeMac(keys.key_m, msg.timestamp, msg.vchPayload.data(), msg.vchPayload.size(), msg.mac);
    return SMSG_CRYPT_OK;
}

// Checks the length and both addresses and finds the recipient's key before it compresses or signs
// anything. Returns SMSG_CRYPT_OK or a status that SecMsgCryptStatusText turns into words.
int SecureMsgEncrypt(SecMsgHeader& msg, const std::string& strAddressFrom, const std::string& strAddressTo,
                     const std::string& strMessage) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgEncrypt(%s, %s, ...)\n", strAddressFrom.c_str(), strAddressTo.c_str());
    // Limits the text before compression; SecureMsgDecrypt applies the same limit to the stated
    // length, so the two must change together.
    if (strMessage.size() > SMSG_MAX_MSG_BYTES) {
        DebugLogPrintf("Message is too long, %u.\n", static_cast<unsigned int>(strMessage.size()));
        return SMSG_CRYPT_TOO_LONG;
    }

    // An anonymous message needs no sender address and no wallet key, and carries no signature.
    const bool fSendAnonymous = strAddressFrom == SMSG_ANON_ADDRESS;
    CBase58Address addressFrom;
    CKeyID ckidFrom;
    if (!fSendAnonymous) {
        if (!addressFrom.ParseString(strAddressFrom)) {
            DebugLogPrintf("addressFrom is not valid.\n");
            return SMSG_CRYPT_BAD_FROM;
        }
        if (!addressFrom.GetKeyID(ckidFrom)) {
            DebugLogPrintf("coinAddrFrom.GetKeyID failed: %s.\n", strAddressFrom.c_str());
            return SMSG_CRYPT_BAD_FROM;
        }
    }
    CBase58Address addressTo;
    CKeyID ckidTo;
    if (!addressTo.ParseString(strAddressTo)) {
        DebugLogPrintf("addressTo is not valid.\n");
        return SMSG_CRYPT_BAD_TO;
    }
    if (!addressTo.GetKeyID(ckidTo)) {
        DebugLogPrintf("coinAddrDest.GetKeyID failed: %s.\n", strAddressTo.c_str());
        return SMSG_CRYPT_BAD_TO;
    }
    CPublicKey pubKeyTo;
    // The second lookup runs only when the first fails; either one returning 0 is enough.
    if (SecureMsgGetStoredKey(ckidTo, pubKeyTo) != 0 && SecureMsgGetLocalKey(ckidTo, pubKeyTo) != 0) {
        DebugLogPrintf("Could not get public key for destination address.\n");
        return SMSG_CRYPT_NO_PUBKEY;
    }

    const size_t nText = strMessage.size();
    const auto* pText = reinterpret_cast<const unsigned char*>(strMessage.data());
    WipedBytes compressed;
    const unsigned char* pData = pText;
    size_t nData = nText;
    // The layout has no flag for compression. The receiver repeats this comparison on the stated
    // text length, so both must stay strictly greater: a text of exactly SMSG_COMPRESS_MIN_BYTES
    // travels as it is. For the same reason a longer text is sent compressed even when that makes
    // it bigger.
    if (nText > SMSG_COMPRESS_MIN_BYTES) {
        const size_t nBound = SecMsgCompressBound(nText);
        try {
            compressed.vch.resize(nBound);
        } catch (const std::exception& e) {
            DebugLogPrintf("vchCompressed.resize %u threw: %s.\n", static_cast<unsigned int>(nBound), e.what());
            return SMSG_CRYPT_ALLOC;
        }
        const int nCompressed =
            LZ4_compress_default(reinterpret_cast<const char*>(pText), reinterpret_cast<char*>(compressed.vch.data()),
                                 static_cast<int>(nText), static_cast<int>(nBound));
        if (nCompressed <= 0) {
            DebugLogPrintf("Could not compress message data.\n");
            return SMSG_CRYPT_COMPRESS;
        }
        // The vector is not shrunk to nCompressed, so its destructor wipes the whole buffer.
        pData = compressed.vch.data();
        nData = static_cast<size_t>(nCompressed);
    }

    WipedBytes plaintext;
    // The fixed part comes first and the text data follows it directly; the two layouts differ in
    // the length of that part.
    const size_t nFixed = fSendAnonymous ? SMSG_PL_HDR_LEN_ANON : SMSG_PL_HDR_LEN_SIGNED;
    try {
        plaintext.vch.resize(nFixed + nData);
    } catch (const std::exception& e) {
        DebugLogPrintf("vchPayload.resize %u threw: %s.\n", static_cast<unsigned int>(nFixed + nData), e.what());
        return SMSG_CRYPT_ALLOC;
    }
    // An empty message leaves a plaintext made of the fixed part alone.
    if (nData > 0) std::memcpy(plaintext.vch.data() + nFixed, pData, nData);
    if (fSendAnonymous) {
        plaintext.vch[0] = SMSG_ANON_MARKER;
        // The length stored is that of the original text, not of the compressed data, because the
        // receiver sizes its output by it.
        PutLe32(&plaintext.vch[SMSG_PL_ANON_OFFSET_LEN], static_cast<uint32_t>(nText));
    } else {
        CKey keyFrom;
        if (pwalletMain == nullptr || !pwalletMain->FetchKey(ckidFrom, keyFrom)) {
            DebugLogPrintf("Could not get private key for addressFrom.\n");
            return SMSG_CRYPT_NO_PRIVKEY;
        }
        std::vector<unsigned char> vchSignature;
        // The signature is over the uncompressed text, so the receiver can verify it only after
        // decompressing.
        if (!keyFrom.SignCompact(DoubleSha256(pText, pText + nText), vchSignature) ||
            vchSignature.size() != COMPACT_SIGNATURE_SIZE) {
            // A key the wallet holds signs; a failure here is OpenSSL's and leaves nothing to send.
            DebugLogPrintf("Could not get private key for addressFrom.\n");
            return SMSG_CRYPT_NO_PRIVKEY;
        }
        // The first byte also tells the two layouts apart, so the version of a sender's address
        // must never equal SMSG_ANON_MARKER.
        plaintext.vch[0] = addressFrom.GetVersion();
        std::memcpy(&plaintext.vch[SMSG_PL_SIGNED_OFFSET_KEYID], ckidFrom.begin(), ckidFrom.size());
        std::memcpy(&plaintext.vch[SMSG_PL_SIGNED_OFFSET_SIG], vchSignature.data(), COMPACT_SIGNATURE_SIZE);
        PutLe32(&plaintext.vch[SMSG_PL_SIGNED_OFFSET_LEN], static_cast<uint32_t>(nText));
    }
    return SecMsgSealPlaintext(msg, pubKeyTo, plaintext.vch);
}

// Returns 0 on success, 2 for an unknown version, 3 when the address or its private key cannot be
// used, 8 when the text buffer cannot be allocated and 1 for other failures, including a message
// meant for someone else. After a failure past the MAC check msg may be partly filled and should
// be ignored.
int SecureMsgDecrypt(bool fTestOnly, const std::string& strAddress, const SecMsgHeader* pHeader,
                     const unsigned char* pPayload, uint32_t nPayload, SecMsgPlaintext& msg) {
    if (secMsgVerbose)
        DebugLogPrintf("SecureMsgDecrypt(), using %s, testonly %d.\n", strAddress.c_str(), fTestOnly ? 1 : 0);
    if (pHeader == nullptr || pPayload == nullptr) {
        DebugLogPrintf("Error: null pointer to header or payload.\n");
        return 1;
    }
    if (pHeader->version[0] != SMSG_VERSION_MAJOR) {
        DebugLogPrintf("Unknown version number.\n");
        return 2;
    }

    CBase58Address addressDest;
    CKeyID ckidDest;
    CKey keyDest;
    if (!addressDest.ParseString(strAddress)) {
        DebugLogPrintf("Address is not valid.\n");
        return 3;
    }
    if (!addressDest.GetKeyID(ckidDest)) {
        DebugLogPrintf("coinAddrDest.GetKeyID failed: %s.\n", strAddress.c_str());
        return 3;
    }
    if (pwalletMain == nullptr || !pwalletMain->FetchKey(ckidDest, keyDest)) {
        DebugLogPrintf("Could not get private key for addressDest.\n");
        return 3;
    }

    const CPublicKey pubKeyR(std::vector<unsigned char>(pHeader->keyR, pHeader->keyR + SMSG_KEYR_LEN));
    CKey keyR;
    // Rejects a keyR that is not a usable public key before the wallet's private key is combined
    // with it.
    if (!keyR.SetPubKey(pubKeyR)) {
        DebugLogPrintf("Could not set pubkey for R: %s.\n", ToHexString(pubKeyR.Raw()).c_str());
        return 1;
    }
    keyR.UseCompressedForm();
    if (keyR.GetPubKey().Raw().size() != SMSG_KEYR_LEN) {
        DebugLogPrintf("Could not get compressed public key for key R.\n");
        return 1;
    }
    unsigned char P[ECDH_SECRET_LEN];
    // Gives the same point as the sender's calculation: the recipient's secret times R equals R's
    // secret times the recipient's public key.
    const size_t nLenP = EcdhSharedX(keyDest, pubKeyR, P);
    if (nLenP != ECDH_SECRET_LEN) {
        DebugLogPrintf("ECDH_compute_key failed, lenPdec: %d.\n", static_cast<int>(nLenP));
        return 1;
    }
    SecMsgKeys keys;
    keys.Derive(P);

    unsigned char mac[SMSG_MAC_LEN];
    // Uses the length passed in, not pHeader->nPayload, so the caller must pass the number of
    // bytes really present at pPayload.
    ComputeMac(keys.key_m, pHeader->timestamp, pPayload, nPayload, mac);
    // Compares in constant time. A mismatch is the normal outcome for a message sealed to another
    // address, which is why it is logged only in verbose mode.
    if (CRYPTO_memcmp(mac, pHeader->mac, SMSG_MAC_LEN) != 0) {
        if (secMsgVerbose) DebugLogPrintf("MAC does not match.\n");
        return 1;
    }
    // A matching MAC already shows that this address can open the message; msg is left untouched.
    if (fTestOnly) return 0;

    SecMsgCipher cipher;
    WipedBytes plaintext;
    if (!keys.KeyCipher(cipher, pHeader->iv) || !cipher.DecryptIfKeyed(pPayload, nPayload, plaintext.vch)) {
        DebugLogPrintf("Decrypt failed.\n");
        return 1;
    }
    msg.timestamp = pHeader->timestamp;

    // Everything below reads what the sender wrote: the fixed part must be there, the stated length is held to
    // the longest text a sender can seal and to the bytes present, and the arithmetic is done in size_t.
    const size_t nPlain = plaintext.vch.size();
    // The size test keeps an empty plaintext from being indexed. Such a plaintext counts as signed
    // and is then refused as shorter than the fixed part.
    const bool fFromAnonymous = nPlain > 0 && plaintext.vch[0] == SMSG_ANON_MARKER;
    const size_t nFixed = fFromAnonymous ? SMSG_PL_HDR_LEN_ANON : SMSG_PL_HDR_LEN_SIGNED;
    if (nPlain < nFixed) {
        DebugLogPrintf("Plaintext shorter than its layout, %u bytes.\n", static_cast<unsigned int>(nPlain));
        return 1;
    }
    const size_t nText = GetLe32(&plaintext.vch[fFromAnonymous ? SMSG_PL_ANON_OFFSET_LEN : SMSG_PL_SIGNED_OFFSET_LEN]);
    // Tested before the allocation, so a false length cannot ask for more than SMSG_MAX_MSG_BYTES
    // + 1 bytes.
    if (nText > SMSG_MAX_MSG_BYTES) {
        DebugLogPrintf("Message length is too large, %u.\n", static_cast<unsigned int>(nText));
        return 1;
    }
    const unsigned char* pData = plaintext.vch.data() + nFixed;
    const size_t nData = nPlain - nFixed;

    try {
        // One byte more than the text, for the closing zero: a 5-byte text gives a vector of 6.
        // Code that reads vchMessage must leave that byte out of the text's length.
        msg.vchMessage.resize(nText + 1);
    } catch (const std::exception& e) {
        DebugLogPrintf("msg.vchMessage.resize %u threw: %s.\n", static_cast<unsigned int>(nText + 1), e.what());
        return 8;
    }
    if (nText > SMSG_COMPRESS_MIN_BYTES) {
        const int nOut =
            LZ4_decompress_safe(reinterpret_cast<const char*>(pData), reinterpret_cast<char*>(msg.vchMessage.data()),
                                static_cast<int>(nData), static_cast<int>(nText));
        // LZ4 writes at most nText bytes and returns how many it produced, negative for malformed
        // data. Fewer than stated is refused as well, since the rest of the buffer would not be
        // message text.
        if (nOut < 0 || static_cast<size_t>(nOut) != nText) {
            DebugLogPrintf("Could not decompress message data.\n");
            return 1;
        }
    } else {
        // Only a shortfall is an error; bytes beyond the stated length are ignored.
        if (nText > nData) {
            DebugLogPrintf("Message length is larger than the data, %u > %u.\n", static_cast<unsigned int>(nText),
                           static_cast<unsigned int>(nData));
            return 1;
        }
        if (nText > 0) std::memcpy(msg.vchMessage.data(), pData, nText);
    }
    msg.vchMessage[nText] = 0;

    if (fFromAnonymous) {
        msg.strFromAddress = SMSG_ANON_ADDRESS;
    } else {
        CKeyID ckidFrom;
        std::memcpy(ckidFrom.begin(), &plaintext.vch[SMSG_PL_SIGNED_OFFSET_KEYID], ckidFrom.size());
        CBase58Address addressFrom;
        // The address is rebuilt from the key ID and this network's version; the version byte the
        // sender wrote is not used.
        addressFrom.Assign(KeyIdAddressVersion(), std::span<const unsigned char>(ckidFrom.begin(), ckidFrom.size()));
        const std::vector<unsigned char> vchSignature(&plaintext.vch[SMSG_PL_SIGNED_OFFSET_SIG],
                                                      &plaintext.vch[SMSG_PL_SIGNED_OFFSET_SIG] +
                                                          COMPACT_SIGNATURE_SIZE);
        CKey keyFrom;
        const unsigned char* pText = msg.vchMessage.data();
        // The plaintext carries no public key; it is recovered from the signature and the text
        // hash. Recovery alone proves nothing, as a signature over other text may yield some other
        // key, so the key's ID must also match the one in the plaintext.
        bool fValid = keyFrom.RecoverFromCompactSignature(DoubleSha256(pText, pText + nText), vchSignature);
        CPublicKey pubKeyFrom;
        if (fValid) {
            pubKeyFrom = keyFrom.GetPubKey();
            const size_t nKeyLen = pubKeyFrom.Raw().size();
            fValid = (nKeyLen == 33 || nKeyLen == 65) && pubKeyFrom.ComputeKeyID() == ckidFrom;
        }
        if (!fValid) {
            DebugLogPrintf("Signature validation failed.\n");
            return 1;
        }
        try {
            // Reached only with a verified key. Storing it is a convenience: a failure or an
            // exception is logged and the message is still delivered.
            const int rv = SecureMsgInsertAddress(ckidFrom, pubKeyFrom);
            if (rv == 0)
                DebugLogPrintf("Sender public key added to db.\n");
            else if (rv == 4)
                DebugLogPrintf("Sender public key already in db.\n");
            else
                DebugLogPrintf("Error adding sender public key to db.\n");
        } catch (const std::exception& e) {
            DebugLogPrintf("SecureMsgInsertAddress(), exception: %s.\n", e.what());
            DebugLogPrintf("Error adding sender public key to db.\n");
        }
        // Set only after the signature has passed, so a claimed but unproven sender never reaches
        // msg.
        msg.strFromAddress = addressFrom.Encode();
    }
    if (secMsgVerbose) DebugLogPrintf("Decrypted message for %s.\n", strAddress.c_str());
    return 0;
}

int SecureMsgDecrypt(bool fTestOnly, const std::string& strAddress, const SecMsgHeader& smsg, SecMsgPlaintext& msg) {
    // A message whose stated length is not its payload's is damaged; it is read as the payload it has.
    const unsigned char* pPayload = smsg.vchPayload.empty() ? nullptr : smsg.vchPayload.data();
    // An empty payload goes in as null and is refused with 1 by the null test.
    return SecureMsgDecrypt(fTestOnly, strAddress, &smsg, pPayload, static_cast<uint32_t>(smsg.vchPayload.size()), msg);
}

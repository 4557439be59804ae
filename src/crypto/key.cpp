// The only user of OpenSSL's EC_KEY/ECDSA interface in the tree (built with OPENSSL_API_COMPAT).
#include "crypto/key.h"

#include "crypto/hash.h"
#include "crypto/secp256k1_verify.h"
#include "util/random.h"

#include <cstring>
#include <memory>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

namespace {

// secp256k1's order n minus one, and (n - 1) / 2, big-endian: the bounds of a signature scalar.
const unsigned char ORDER_MINUS_ONE[KEY_SECRET_SIZE] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
    0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x40};
const unsigned char HALF_ORDER[KEY_SECRET_SIZE] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5D, 0x57, 0x6E, 0x73, 0x57, 0xA4,
                                                   0x50, 0x1D, 0xDF, 0xE9, 0x2F, 0x46, 0x68, 0x1B, 0x20, 0xA0};

// An uncompressed SEC 1 point: 0x04, X (32), Y (32).
constexpr size_t UNCOMPRESSED_POINT_SIZE = 65;
// A compressed SEC 1 point: 0x02 or 0x03, X (32).
constexpr size_t COMPRESSED_POINT_SIZE = 33;
// Bits of a compact signature scalar.
constexpr int COMPACT_SCALAR_BITS = 256;

struct BnCtxDeleter {
    void operator()(BN_CTX* p) const {
        BN_CTX_end(p);
        BN_CTX_free(p);
    }
};
struct PointDeleter {
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct SigDeleter {
    void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
struct BnClearDeleter {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxDeleter>;
using PointPtr = std::unique_ptr<EC_POINT, PointDeleter>;
using SigPtr = std::unique_ptr<ECDSA_SIG, SigDeleter>;
using SecretBnPtr = std::unique_ptr<BIGNUM, BnClearDeleter>;

// A BN_CTX with an open frame, so that its temporaries are released with it. Work on a secret asks for
// OpenSSL's secure heap (used when start-up has set one up).
BnCtxPtr NewFramedContext(bool fSecret = false) {
    BN_CTX* ctx = fSecret ? BN_CTX_secure_new() : BN_CTX_new();
    if (ctx == nullptr) return BnCtxPtr();
    BN_CTX_start(ctx);
    return BnCtxPtr(ctx);
}

bool IsSecp256k1(const EC_KEY* eckey) {
    const EC_GROUP* group = EC_KEY_get0_group(eckey);
    return group != nullptr && EC_GROUP_get_curve_name(group) == NID_secp256k1;
}

} // namespace

CKeyID CPublicKey::ComputeKeyID() const { return CKeyID(KeyHash160(vchPubKey.begin(), vchPubKey.end())); }

int EC_KEY_regenerate_key(EC_KEY* eckey, const BIGNUM* priv_key) {
    if (eckey == nullptr) return 0;
    const EC_GROUP* group = EC_KEY_get0_group(eckey);
    BnCtxPtr ctx = NewFramedContext(true);
    if (!ctx) return 0;
    PointPtr pub_key(EC_POINT_new(group));
    if (!pub_key) return 0;
    if (!EC_POINT_mul(group, pub_key.get(), priv_key, nullptr, nullptr, ctx.get())) return 0;
    if (!EC_KEY_set_private_key(eckey, priv_key)) return 0;
    if (!EC_KEY_set_public_key(eckey, pub_key.get())) return 0;
    return 1;
}

int RecoverPublicKeyFromSignature(EC_KEY* eckey, const ECDSA_SIG* ecsig, const unsigned char* msg, int msglen,
                                  int recid, int check) {
    if (eckey == nullptr || ecsig == nullptr || recid < 0 || recid > 3 || msglen < 0) return 0;
    const EC_GROUP* group = EC_KEY_get0_group(eckey);
    const BIGNUM* sig_r = nullptr;
    const BIGNUM* sig_s = nullptr;
    ECDSA_SIG_get0(ecsig, &sig_r, &sig_s);

    BnCtxPtr holder = NewFramedContext();
    if (!holder) return -1;
    BN_CTX* ctx = holder.get();

    const int i = recid / 2;
    BIGNUM* order = BN_CTX_get(ctx);
    if (order == nullptr) return -1;
    if (!EC_GROUP_get_order(group, order, ctx)) return -2;
    BIGNUM* x = BN_CTX_get(ctx);
    if (x == nullptr || !BN_copy(x, order) || !BN_mul_word(x, static_cast<BN_ULONG>(i)) || !BN_add(x, x, sig_r))
        return -1;
    BIGNUM* field = BN_CTX_get(ctx);
    if (field == nullptr) return -1;
    if (!EC_GROUP_get_curve(group, field, nullptr, nullptr, ctx)) return -2;
    if (BN_cmp(x, field) >= 0) return 0;

    PointPtr R(EC_POINT_new(group));
    if (!R) return -2;
    if (!EC_POINT_set_compressed_coordinates(group, R.get(), x, recid % 2, ctx)) return 0;
    if (check) {
        PointPtr O(EC_POINT_new(group));
        if (!O) return -2;
        if (!EC_POINT_mul(group, O.get(), nullptr, R.get(), order, ctx)) return -2;
        if (!EC_POINT_is_at_infinity(group, O.get())) return 0;
    }
    PointPtr Q(EC_POINT_new(group));
    if (!Q) return -2;

    const int n = EC_GROUP_get_degree(group);
    BIGNUM* e = BN_CTX_get(ctx);
    if (e == nullptr || !BN_bin2bn(msg, msglen, e)) return -1;
    if (8 * msglen > n && !BN_rshift(e, e, 8 - (n & 7))) return -1;
    BIGNUM* zero = BN_CTX_get(ctx);
    if (zero == nullptr) return -1;
    BN_zero(zero);
    if (!BN_mod_sub(e, zero, e, order, ctx)) return -1;
    BIGNUM* rr = BN_CTX_get(ctx);
    if (rr == nullptr || !BN_mod_inverse(rr, sig_r, order, ctx)) return -1;
    BIGNUM* sor = BN_CTX_get(ctx);
    if (sor == nullptr || !BN_mod_mul(sor, sig_s, rr, order, ctx)) return -1;
    BIGNUM* eor = BN_CTX_get(ctx);
    if (eor == nullptr || !BN_mod_mul(eor, e, rr, order, ctx)) return -1;
    if (!EC_POINT_mul(group, Q.get(), eor, R.get(), sor, ctx)) return -2;
    if (!EC_KEY_set_public_key(eckey, Q.get())) return -2;
    return 1;
}

int CompareBigEndian(const unsigned char* a, size_t alen, const unsigned char* b, size_t blen) {
    while (alen > blen) {
        if (*a != 0) return 1;
        a++;
        alen--;
    }
    while (blen > alen) {
        if (*b != 0) return -1;
        b++;
        blen--;
    }
    for (; alen > 0; a++, b++, alen--) {
        if (*a > *b) return 1;
        if (*a < *b) return -1;
    }
    return 0;
}

bool IsValidSignatureScalar(const unsigned char* vch, size_t len, bool fHalf) {
    return CompareBigEndian(vch, len, nullptr, 0) > 0 &&
           CompareBigEndian(vch, len, fHalf ? HALF_ORDER : ORDER_MINUS_ONE, KEY_SECRET_SIZE) <= 0;
}

bool HasCurveSupport() {
    EC_KEY* eckey = EC_KEY_new_by_curve_name(NID_secp256k1);
    if (eckey == nullptr) return false;
    EC_KEY_free(eckey);
    return true;
}

CKey::CKey() : pkey(nullptr), fSet(false), fCompressedPubKey(false), nStrictPubKeySize(0) {}

CKey::CKey(const CKey& b)
    : pkey(nullptr), fSet(b.fSet), fCompressedPubKey(b.fCompressedPubKey), nStrictPubKeySize(b.nStrictPubKeySize),
      strictPubKey(b.strictPubKey) {
    std::memcpy(vchStrictPubKey, b.vchStrictPubKey, sizeof(vchStrictPubKey));
    EC_KEY* source = b.pkey.load(std::memory_order_acquire);
    if (source == nullptr) return;
    EC_KEY* copy = EC_KEY_dup(source);
    if (copy == nullptr) throw key_error("CKey::CKey(const CKey&) : EC_KEY_dup failed");
    pkey.store(copy, std::memory_order_relaxed);
}

CKey& CKey::operator=(const CKey& b) {
    if (this == &b) return *this;
    // EC_KEY_copy keeps the destination's private and public key when the source has none, which would leave
    // an old secret behind a new public key; a duplicate replaces both.
    EC_KEY* source = b.pkey.load(std::memory_order_acquire);
    EC_KEY* copy = nullptr;
    if (source != nullptr) {
        copy = EC_KEY_dup(source);
        if (copy == nullptr) throw key_error("CKey::operator=(const CKey&) : EC_KEY_copy failed");
    }
    EC_KEY_free(pkey.exchange(copy, std::memory_order_acq_rel));
    fSet = b.fSet;
    fCompressedPubKey = b.fCompressedPubKey;
    nStrictPubKeySize = b.nStrictPubKeySize;
    std::memcpy(vchStrictPubKey, b.vchStrictPubKey, sizeof(vchStrictPubKey));
    strictPubKey = b.strictPubKey;
    return *this;
}

CKey::~CKey() { EC_KEY_free(pkey.load(std::memory_order_acquire)); }

EC_KEY* CKey::Handle() const {
    EC_KEY* current = pkey.load(std::memory_order_acquire);
    if (current != nullptr) return current;
    EC_KEY* made = EC_KEY_new_by_curve_name(NID_secp256k1);
    if (made == nullptr) throw key_error("CKey::CKey() : EC_KEY_new_by_curve_name failed");
    if (nStrictPubKeySize != 0) {
        // OpenSSL reads the strict forms exactly as libsecp256k1 does (and sets the point form from the first
        // byte, as it did when it read the key itself); a refusal here would be a fault in one of the two.
        const unsigned char* pbegin = vchStrictPubKey;
        if (o2i_ECPublicKey(&made, &pbegin, static_cast<long>(nStrictPubKeySize)) == nullptr) {
            EC_KEY_free(made);
            throw key_error("CKey::Handle() : OpenSSL refuses a public key libsecp256k1 read");
        }
    }
    if (pkey.compare_exchange_strong(current, made, std::memory_order_acq_rel, std::memory_order_acquire)) return made;
    // Another reader made it first.
    EC_KEY_free(made);
    return current;
}

void CKey::DropKey() {
    EC_KEY_free(pkey.exchange(nullptr, std::memory_order_acq_rel));
    nStrictPubKeySize = 0;
}

void CKey::ResetToEmpty() {
    fCompressedPubKey = false;
    DropKey();
    fSet = false;
}

void CKey::UseCompressedForm() {
    EC_KEY_set_conv_form(Handle(), POINT_CONVERSION_COMPRESSED);
    fCompressedPubKey = true;
}

void CKey::UseUncompressedForm() {
    EC_KEY_set_conv_form(Handle(), POINT_CONVERSION_UNCOMPRESSED);
    fCompressedPubKey = false;
}

void CKey::MakeNewKey(bool fCompressed) {
    // Into the key as it stands, whose point form a new key keeps.
    EC_KEY* key = Handle();
    nStrictPubKeySize = 0;
    FlushCounterEntropy();
    if (!EC_KEY_generate_key(key)) throw key_error("CKey::MakeNewKey() : EC_KEY_generate_key failed");
    if (fCompressed) UseCompressedForm();
    fSet = true;
}

bool CKey::SetSecret(const CLockedBytes& vchSecret, bool fCompressed) {
    DropKey();
    EC_KEY* key = EC_KEY_new_by_curve_name(NID_secp256k1);
    if (key == nullptr) throw key_error("CKey::SetSecret() : EC_KEY_new_by_curve_name failed");
    pkey.store(key, std::memory_order_release);
    if (vchSecret.size() != KEY_SECRET_SIZE) throw key_error("CKey::SetSecret() : secret must be 32 bytes");
    SecretBnPtr bn(BN_bin2bn(vchSecret.data(), KEY_SECRET_SIZE, nullptr));
    if (!bn) throw key_error("CKey::SetSecret() : BN_bin2bn failed");
    if (BN_is_zero(bn.get()) || BN_cmp(bn.get(), EC_GROUP_get0_order(EC_KEY_get0_group(key))) >= 0) {
        bn.reset();
        ResetToEmpty();
        return false;
    }
    if (!EC_KEY_regenerate_key(key, bn.get())) throw key_error("CKey::SetSecret() : EC_KEY_regenerate_key failed");
    bn.reset();
    fSet = true;
    if (fCompressed || fCompressedPubKey) UseCompressedForm();
    return true;
}

CLockedBytes CKey::GetSecret(bool& fCompressed) const {
    CLockedBytes vchRet(KEY_SECRET_SIZE, 0);
    const BIGNUM* bn = EC_KEY_get0_private_key(Handle());
    if (bn == nullptr) throw key_error("CKey::GetSecret() : EC_KEY_get0_private_key failed");
    const int nBytes = BN_num_bytes(bn);
    if (nBytes > static_cast<int>(KEY_SECRET_SIZE) || BN_bn2bin(bn, &vchRet[KEY_SECRET_SIZE - nBytes]) != nBytes)
        throw key_error("CKey::GetSecret(): BN_bn2bin failed");
    fCompressed = fCompressedPubKey;
    return vchRet;
}

bool CKey::LoadDerPrivateKey(const CLockedBytes& vchPrivKey) {
    static const unsigned char none = 0;
    const unsigned char* pbegin = vchPrivKey.empty() ? &none : vchPrivKey.data();
    // Into the key as it stands: a key without curve parameters is read on its curve.
    EC_KEY* key = Handle();
    nStrictPubKeySize = 0;
    // Explicit curve parameters are read, but they must describe secp256k1: a key of another curve would
    // pass OpenSSL's checks and still be no key of ours.
    const bool fLoaded = d2i_ECPrivateKey(&key, &pbegin, static_cast<long>(vchPrivKey.size())) != nullptr &&
                         IsSecp256k1(key) && EC_KEY_check_key(key) == 1;
    if (fLoaded) {
        fSet = true;
        // OpenSSL takes the point form from the public key stored beside the secret. The key's own flag must
        // follow it, or the secret would be judged against the other form of its public key. A hybrid point is
        // the uncompressed one with a redundant parity tag and no form a key of ours gives: it is kept as the
        // uncompressed point.
        if (EC_KEY_get_conv_form(key) == POINT_CONVERSION_COMPRESSED)
            UseCompressedForm();
        else
            UseUncompressedForm();
        return true;
    }
    ResetToEmpty();
    return false;
}

CLockedBytes CKey::GetPrivKey() const {
    EC_KEY* key = Handle();
    const int nSize = i2d_ECPrivateKey(key, nullptr);
    if (nSize <= 0) throw key_error("CKey::GetPrivKey() : i2d_ECPrivateKey failed");
    CLockedBytes vchPrivKey(static_cast<size_t>(nSize), 0);
    unsigned char* pbegin = vchPrivKey.data();
    if (i2d_ECPrivateKey(key, &pbegin) != nSize)
        throw key_error("CKey::GetPrivKey() : i2d_ECPrivateKey returned unexpected size");
    return vchPrivKey;
}

bool CKey::SetPubKey(const CPublicKey& vchPubKey) {
    const std::vector<unsigned char>& vch = vchPubKey.Raw();
    // A secret stays beside a new public key in OpenSSL's key, as it always has; only a key without one is
    // replaced by libsecp256k1's reading.
    const EC_KEY* current = pkey.load(std::memory_order_acquire);
    if (current != nullptr && EC_KEY_get0_private_key(current) != nullptr) return SetPubKeyWithOpenSsl(vchPubKey);
    CSecp256k1PublicKey parsed;
    if (!ParseStrictPublicKey(vch.data(), vch.size(), parsed)) return SetPubKeyWithOpenSsl(vchPubKey);
    DropKey();
    std::memcpy(vchStrictPubKey, vch.data(), vch.size());
    nStrictPubKeySize = vch.size();
    strictPubKey = parsed;
    fSet = true;
    if (vch.size() == COMPRESSED_POINT_SIZE) fCompressedPubKey = true;
    return true;
}

bool CKey::SetPubKeyWithOpenSsl(const CPublicKey& vchPubKey) {
    const std::vector<unsigned char>& vch = vchPubKey.Raw();
    static const unsigned char none = 0xFF;
    const unsigned char* pbegin = vch.empty() ? &none : vch.data();
    EC_KEY* key = Handle();
    nStrictPubKeySize = 0;
    // The one-byte encoding of the point at infinity decodes, but it is no public key: OpenSSL would accept
    // a made-up signature for it.
    if (o2i_ECPublicKey(&key, &pbegin, static_cast<long>(vch.size())) != nullptr &&
        !EC_POINT_is_at_infinity(EC_KEY_get0_group(key), EC_KEY_get0_public_key(key))) {
        fSet = true;
        if (vch.size() == COMPRESSED_POINT_SIZE) UseCompressedForm();
        return true;
    }
    ResetToEmpty();
    return false;
}

CPublicKey CKey::GetPubKey() const {
    // A strict key not yet in OpenSSL's hands: OpenSSL would write back the very bytes it was read from.
    if (pkey.load(std::memory_order_acquire) == nullptr && nStrictPubKeySize != 0)
        return CPublicKey(std::vector<unsigned char>(vchStrictPubKey, vchStrictPubKey + nStrictPubKeySize));
    EC_KEY* key = Handle();
    const int nSize = i2o_ECPublicKey(key, nullptr);
    if (nSize <= 0) throw key_error("CKey::GetPubKey() : i2o_ECPublicKey failed");
    std::vector<unsigned char> vchPubKey(static_cast<size_t>(nSize), 0);
    unsigned char* pbegin = vchPubKey.data();
    if (i2o_ECPublicKey(key, &pbegin) != nSize)
        throw key_error("CKey::GetPubKey() : i2o_ECPublicKey returned unexpected size");
    return CPublicKey(vchPubKey);
}

bool CKey::SecretMatchesPublicKey() const {
    if (!fSet || EC_KEY_check_key(Handle()) != 1) return false;
    bool fCompressed = false;
    const CLockedBytes vchSecret = GetSecret(fCompressed);
    CKey key2;
    if (!key2.SetSecret(vchSecret, fCompressed)) return false;
    return GetPubKey() == key2.GetPubKey();
}

bool CKey::SignHash(const uint256& hash, std::vector<unsigned char>& vchSig) const {
    vchSig.clear();
    EC_KEY* key = Handle();
    FlushCounterEntropy(); // the signature's nonce is drawn by OpenSSL
    SigPtr sig(ECDSA_do_sign(hash.begin(), static_cast<int>(hash.size()), key));
    if (!sig) return false;

    // Low S: of the two valid S values, n - s and s, keep the one not above n / 2.
    const BIGNUM* order = EC_GROUP_get0_order(EC_KEY_get0_group(key));
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(sig.get(), &r, &s);
    BnCtxPtr ctx = NewFramedContext();
    if (!ctx) return false;
    BIGNUM* halfOrder = BN_CTX_get(ctx.get());
    if (halfOrder == nullptr || !BN_rshift1(halfOrder, order)) return false;
    if (BN_cmp(s, halfOrder) > 0) {
        BIGNUM* newR = BN_dup(r);
        BIGNUM* newS = BN_new();
        if (newR == nullptr || newS == nullptr || !BN_sub(newS, order, s) || !ECDSA_SIG_set0(sig.get(), newR, newS)) {
            BN_free(newR);
            BN_free(newS);
            return false;
        }
    }

    const int nMaxSize = ECDSA_size(key);
    if (nMaxSize <= 0) return false;
    vchSig.resize(static_cast<size_t>(nMaxSize));
    unsigned char* pos = vchSig.data();
    const int nSize = i2d_ECDSA_SIG(sig.get(), &pos);
    if (nSize <= 0 || nSize > nMaxSize) {
        vchSig.clear();
        return false;
    }
    vchSig.resize(static_cast<size_t>(nSize));
    return true;
}

bool CKey::VerifyHash(const uint256& hash, const std::vector<unsigned char>& vchSig) const {
    Secp256k1Verdict verdict = Secp256k1Verdict::UNPARSED;
    const EC_KEY* key = pkey.load(std::memory_order_acquire);
    if (key == nullptr) {
        // A strict key that OpenSSL has not been asked for: it needs none for a strict signature either.
        if (nStrictPubKeySize != 0)
            verdict = VerifyStrictDerSignature(strictPubKey, hash.begin(), vchSig.data(), vchSig.size());
    } else {
        const EC_GROUP* group = EC_KEY_get0_group(key);
        const EC_POINT* point = EC_KEY_get0_public_key(key);
        if (point != nullptr && IsSecp256k1(key)) {
            unsigned char pub[UNCOMPRESSED_POINT_SIZE];
            if (EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, pub, sizeof(pub), nullptr) ==
                sizeof(pub))
                verdict = VerifyStrictDerSignature(pub, sizeof(pub), hash.begin(), vchSig.data(), vchSig.size());
        }
    }
    switch (verdict) {
    case Secp256k1Verdict::VALID:
        return true;
    case Secp256k1Verdict::INVALID:
        return false;
    case Secp256k1Verdict::UNPARSED:
        break;
    }
    return VerifyHashWithOpenSsl(hash, vchSig);
}

bool CKey::VerifyHashWithOpenSsl(const uint256& hash, const std::vector<unsigned char>& vchSig) const {
    if (vchSig.empty()) return false;
    // Parse and write back: OpenSSL's verifier refuses any encoding other than its own, while the parser is
    // laxer (long-form lengths, bytes after the sequence), and consensus follows the parser.
    const unsigned char* pbegin = vchSig.data();
    SigPtr sig(d2i_ECDSA_SIG(nullptr, &pbegin, static_cast<long>(vchSig.size())));
    if (!sig) return false;
    unsigned char* der = nullptr;
    const int nDerSize = i2d_ECDSA_SIG(sig.get(), &der);
    sig.reset();
    if (nDerSize <= 0) {
        OPENSSL_free(der);
        return false;
    }
    // ECDSA_verify gives -1 for an error, which is no success either.
    const int ret = ECDSA_verify(0, hash.begin(), static_cast<int>(hash.size()), der, nDerSize, Handle());
    OPENSSL_free(der);
    return ret == 1;
}

bool CKey::SignCompact(const uint256& hash, std::vector<unsigned char>& vchSig) const {
    FlushCounterEntropy(); // the signature's nonce is drawn by OpenSSL
    SigPtr sig(ECDSA_do_sign(hash.begin(), static_cast<int>(hash.size()), Handle()));
    if (!sig) return false;
    vchSig.assign(COMPACT_SIGNATURE_SIZE, 0);
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(sig.get(), &r, &s);
    if (BN_num_bits(r) > COMPACT_SCALAR_BITS || BN_num_bits(s) > COMPACT_SCALAR_BITS) return false;

    const CPublicKey pubKey = GetPubKey();
    int nRecId = -1;
    for (int i = 0; i < 4; i++) {
        CKey keyRec;
        keyRec.fSet = true;
        if (fCompressedPubKey) keyRec.UseCompressedForm();
        if (RecoverPublicKeyFromSignature(keyRec.Handle(), sig.get(), hash.begin(), static_cast<int>(hash.size()), i,
                                          1) == 1 &&
            keyRec.GetPubKey() == pubKey) {
            nRecId = i;
            break;
        }
    }
    if (nRecId == -1) throw key_error("CKey::SignCompact() : unable to construct recoverable key");

    vchSig[0] =
        static_cast<unsigned char>(COMPACT_HEADER_BASE + nRecId + (fCompressedPubKey ? COMPACT_HEADER_COMPRESSED : 0));
    if (BN_bn2binpad(r, &vchSig[1], KEY_SECRET_SIZE) != static_cast<int>(KEY_SECRET_SIZE) ||
        BN_bn2binpad(s, &vchSig[1 + KEY_SECRET_SIZE], KEY_SECRET_SIZE) != static_cast<int>(KEY_SECRET_SIZE))
        return false;
    return true;
}

bool CKey::RecoverFromCompactSignature(const uint256& hash, const std::vector<unsigned char>& vchSig) {
    if (vchSig.size() != COMPACT_SIGNATURE_SIZE) return false;
    int nV = vchSig[0];
    if (nV < COMPACT_HEADER_BASE || nV >= COMPACT_HEADER_BASE + 2 * COMPACT_HEADER_COMPRESSED) return false;

    SigPtr sig(ECDSA_SIG_new());
    if (!sig) return false;
    BIGNUM* r = BN_bin2bn(&vchSig[1], KEY_SECRET_SIZE, nullptr);
    BIGNUM* s = BN_bin2bn(&vchSig[1 + KEY_SECRET_SIZE], KEY_SECRET_SIZE, nullptr);
    if (r == nullptr || s == nullptr || !ECDSA_SIG_set0(sig.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        return false;
    }

    DropKey();
    EC_KEY* key = EC_KEY_new_by_curve_name(NID_secp256k1);
    if (key == nullptr) throw key_error("CKey::CKey() : EC_KEY_new_by_curve_name failed");
    pkey.store(key, std::memory_order_release);
    // The old key is gone with its handle; only a successful recovery sets a new one.
    fSet = false;
    if (nV >= COMPACT_HEADER_BASE + COMPACT_HEADER_COMPRESSED) {
        UseCompressedForm();
        nV -= COMPACT_HEADER_COMPRESSED;
    }
    if (RecoverPublicKeyFromSignature(key, sig.get(), hash.begin(), static_cast<int>(hash.size()),
                                      nV - COMPACT_HEADER_BASE, 0) == 1) {
        fSet = true;
        return true;
    }
    return false;
}

bool CKey::VerifyCompactSignature(const uint256& hash, const std::vector<unsigned char>& vchSig) const {
    CKey key;
    if (!key.RecoverFromCompactSignature(hash, vchSig)) return false;
    return GetPubKey() == key.GetPubKey();
}

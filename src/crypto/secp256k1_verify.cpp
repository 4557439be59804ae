#include "crypto/secp256k1_verify.h"

#include <cstring>
#include <secp256k1.h>

static_assert(sizeof(secp256k1_pubkey) == CSecp256k1PublicKey::SIZE);

namespace {

// One context for the whole process, built on first use and never changed afterwards: verification only reads
// it, so every thread may share it without a lock.
class CSecp256k1VerifyContext {
    secp256k1_context* ctx;

public:
    CSecp256k1VerifyContext() : ctx(secp256k1_context_create(SECP256K1_CONTEXT_NONE)) {}
    ~CSecp256k1VerifyContext() {
        if (ctx != nullptr) secp256k1_context_destroy(ctx);
    }
    CSecp256k1VerifyContext(const CSecp256k1VerifyContext&) = delete;
    CSecp256k1VerifyContext& operator=(const CSecp256k1VerifyContext&) = delete;
    const secp256k1_context* Get() const { return ctx; }
};

const secp256k1_context* VerifyContext() {
    static const CSecp256k1VerifyContext context;
    return context.Get();
}

bool IsStrictKeyForm(const unsigned char* pubkey, size_t pubkeyLen) {
    if (pubkey == nullptr) return false;
    if (pubkeyLen == STRICT_COMPRESSED_KEY_SIZE)
        return pubkey[0] == SECP256K1_TAG_PUBKEY_EVEN || pubkey[0] == SECP256K1_TAG_PUBKEY_ODD;
    // libsecp256k1 also reads the hybrid forms 0x06 and 0x07; they stay with OpenSSL, whose reading of them is
    // what the block and checkpoint signatures were made against.
    return pubkeyLen == STRICT_UNCOMPRESSED_KEY_SIZE && pubkey[0] == SECP256K1_TAG_PUBKEY_UNCOMPRESSED;
}

// The last key that this thread parsed, by its bytes. A block or a pool often checks one key against many
// signatures (an address paid many times), and parsing a compressed key costs a square root; the reading of the
// same bytes is always the same.
struct CParsedKeyMemo {
    size_t nSize = 0; // 0: empty
    unsigned char bytes[STRICT_UNCOMPRESSED_KEY_SIZE];
    CSecp256k1PublicKey key;
};

thread_local CParsedKeyMemo parsedKeyMemo;

} // namespace

bool SerializeCompressedPublicKey(const CSecp256k1PublicKey& key, unsigned char (&out)[STRICT_COMPRESSED_KEY_SIZE]) {
    const secp256k1_context* ctx = VerifyContext();
    if (ctx == nullptr) return false;
    secp256k1_pubkey parsed;
    std::memcpy(parsed.data, key.data, sizeof(parsed.data));
    size_t nLen = STRICT_COMPRESSED_KEY_SIZE;
    return secp256k1_ec_pubkey_serialize(ctx, out, &nLen, &parsed, SECP256K1_EC_COMPRESSED) == 1 &&
           nLen == STRICT_COMPRESSED_KEY_SIZE;
}

bool ParseStrictPublicKey(const unsigned char* pubkey, size_t pubkeyLen, CSecp256k1PublicKey& key) {
    const secp256k1_context* ctx = VerifyContext();
    if (ctx == nullptr || !IsStrictKeyForm(pubkey, pubkeyLen)) return false;
    CParsedKeyMemo& memo = parsedKeyMemo;
    if (memo.nSize == pubkeyLen && std::memcmp(memo.bytes, pubkey, pubkeyLen) == 0) {
        key = memo.key;
        return true;
    }
    secp256k1_pubkey parsed;
    if (!secp256k1_ec_pubkey_parse(ctx, &parsed, pubkey, pubkeyLen)) return false;
    std::memcpy(key.data, parsed.data, sizeof(key.data));
    std::memcpy(memo.bytes, pubkey, pubkeyLen);
    memo.nSize = pubkeyLen;
    memo.key = key;
    return true;
}

Secp256k1Verdict VerifyStrictDerSignature(const CSecp256k1PublicKey& key, const unsigned char* hash,
                                          const unsigned char* sig, size_t sigLen) {
    const secp256k1_context* ctx = VerifyContext();
    // libsecp256k1 treats null pointers as misuse and aborts; an empty input gets a valid address instead.
    static const unsigned char empty = 0;
    if (ctx == nullptr || hash == nullptr) return Secp256k1Verdict::UNPARSED;
    if (sig == nullptr) sig = &empty;

    secp256k1_pubkey parsed;
    std::memcpy(parsed.data, key.data, sizeof(parsed.data));
    secp256k1_ecdsa_signature signature;
    if (!secp256k1_ecdsa_signature_parse_der(ctx, &signature, sig, sigLen)) return Secp256k1Verdict::UNPARSED;
    // Our verdict accepts high S; libsecp256k1 only verifies the low form of the same signature.
    secp256k1_ecdsa_signature_normalize(ctx, &signature, &signature);
    return secp256k1_ecdsa_verify(ctx, &signature, hash, &parsed) == 1 ? Secp256k1Verdict::VALID
                                                                       : Secp256k1Verdict::INVALID;
}

Secp256k1Verdict VerifyStrictDerSignature(const unsigned char* pubkey, size_t pubkeyLen, const unsigned char* hash,
                                          const unsigned char* sig, size_t sigLen) {
    CSecp256k1PublicKey key;
    if (!ParseStrictPublicKey(pubkey, pubkeyLen, key)) return Secp256k1Verdict::UNPARSED;
    return VerifyStrictDerSignature(key, hash, sig, sigLen);
}

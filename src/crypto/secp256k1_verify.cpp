#include "crypto/secp256k1_verify.h"

#include <secp256k1.h>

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

} // namespace

Secp256k1Verdict VerifyStrictDerSignature(const unsigned char* pubkey, size_t pubkeyLen, const unsigned char* hash,
                                          const unsigned char* sig, size_t sigLen) {
    const secp256k1_context* ctx = VerifyContext();
    // libsecp256k1 treats null pointers as misuse and aborts; an empty input gets a valid address instead.
    static const unsigned char empty = 0;
    if (ctx == nullptr || pubkey == nullptr || hash == nullptr) return Secp256k1Verdict::UNPARSED;
    if (sig == nullptr) sig = &empty;

    secp256k1_pubkey key;
    if (!secp256k1_ec_pubkey_parse(ctx, &key, pubkey, pubkeyLen)) return Secp256k1Verdict::UNPARSED;
    secp256k1_ecdsa_signature signature;
    if (!secp256k1_ecdsa_signature_parse_der(ctx, &signature, sig, sigLen)) return Secp256k1Verdict::UNPARSED;
    // Our verdict accepts high S; libsecp256k1 only verifies the low form of the same signature.
    secp256k1_ecdsa_signature_normalize(ctx, &signature, &signature);
    return secp256k1_ecdsa_verify(ctx, &signature, hash, &key) == 1 ? Secp256k1Verdict::VALID
                                                                    : Secp256k1Verdict::INVALID;
}

/*
 * Computes one-shot digests and builds HMAC-SHA256 and PBKDF2 on CSha256, while SHA-1, RIPEMD-160
 * and SHA-512 go to OpenSSL. An HMAC runs through Init, any number of Updates and one Final;
 * message bytes enter only the inner hash, whose digest Final feeds to the outer one. PBKDF2
 * copies keyed contexts instead of hashing the password again for each round. Callers supply the
 * output buffers, which must hold the full digest, or nOutLen bytes for PBKDF2.
 */
#include "crypto/hash.h"

#include <openssl/ripemd.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

// HMAC pads: the key, zero-filled to a block, XORed with these bytes keys the inner and the outer hash.
static constexpr unsigned char HMAC_INNER_PAD = 0x36;
static constexpr unsigned char HMAC_OUTER_PAD = 0x5c;

uint256 DoubleSha256(std::span<const unsigned char> bytes) {
    unsigned char first[CSha256::OUTPUT_SIZE];
    Sha256(bytes.data(), bytes.size(), first);
    uint256 result;
    Sha256(first, sizeof(first), result.begin());
    return result;
}

uint160 KeyHash160(std::span<const unsigned char> bytes) {
    unsigned char first[CSha256::OUTPUT_SIZE];
    Sha256(bytes.data(), bytes.size(), first);
    uint160 result;
    // The digest is written straight into the result through a bare pointer, so nothing else would
    // catch a size mismatch.
    static_assert(uint160::size() == RIPEMD160_DIGEST_SIZE);
    Ripemd160(std::span<const unsigned char>(first, sizeof(first)), result.begin());
    return result;
}

void Sha1(std::span<const unsigned char> bytes, unsigned char out[SHA1_DIGEST_SIZE]) {
    SHA_CTX c;
    SHA1_Init(&c);
    SHA1_Update(&c, bytes.data(), bytes.size());
    SHA1_Final(out, &c);
}

void Ripemd160(std::span<const unsigned char> bytes, unsigned char out[RIPEMD160_DIGEST_SIZE]) {
    RIPEMD160_CTX c;
    RIPEMD160_Init(&c);
    RIPEMD160_Update(&c, bytes.data(), bytes.size());
    RIPEMD160_Final(out, &c);
}

void Sha512(std::span<const unsigned char> bytes, unsigned char out[SHA512_DIGEST_SIZE]) {
    SHA512_CTX c;
    SHA512_Init(&c);
    SHA512_Update(&c, bytes.data(), bytes.size());
    SHA512_Final(out, &c);
}

void HmacSha256Init(HmacSha256Context& ctx, std::span<const unsigned char> key) {
    unsigned char block[HMAC_SHA256_BLOCK_SIZE] = {};
    // A key of 64 bytes is used as it is; one of 65 becomes its 32-byte digest followed by 32
    // zeros. An empty key leaves the block all zero and skips memcpy, since its data pointer may
    // be null.
    if (key.size() > HMAC_SHA256_BLOCK_SIZE)
        Sha256(key.data(), key.size(), block);
    else if (!key.empty())
        std::memcpy(block, key.data(), key.size());

    unsigned char pad[HMAC_SHA256_BLOCK_SIZE];
    for (size_t i = 0; i < sizeof(pad); i++)
        pad[i] = block[i] ^ HMAC_INNER_PAD;
    // Reset discards earlier input, so a finished context can be keyed again here.
    ctx.inner.Reset().Write(pad, sizeof(pad));
    for (size_t i = 0; i < sizeof(pad); i++)
        pad[i] = block[i] ^ HMAC_OUTER_PAD;
    ctx.outer.Reset().Write(pad, sizeof(pad));
}

void HmacSha256Update(HmacSha256Context& ctx, std::span<const unsigned char> bytes) {
    ctx.inner.Write(bytes.data(), bytes.size());
}

void HmacSha256Final(HmacSha256Context& ctx, unsigned char out[HMAC_SHA256_DIGEST_SIZE]) {
    unsigned char innerDigest[CSha256::OUTPUT_SIZE];
    ctx.inner.Finalize(innerDigest);
    ctx.outer.Write(innerDigest, sizeof(innerDigest));
    ctx.outer.Finalize(out);
}

void Pbkdf2HmacSha256(std::span<const unsigned char> password, std::span<const unsigned char> salt,
                      uint64_t nIterations, unsigned char* out, size_t nOutLen) {
    HmacSha256Context keyed;
    HmacSha256Init(keyed, password);
    Pbkdf2HmacSha256(keyed, salt, nIterations, out, nOutLen);
}

void Pbkdf2HmacSha256(const HmacSha256Context& keyed, std::span<const unsigned char> salt, uint64_t nIterations,
                      unsigned char* out, size_t nOutLen) {
    // The salt goes through the inner hash once; each output block continues from a copy of that state.
    HmacSha256Context salted = keyed;
    HmacSha256Update(salted, salt);

    unsigned char u[HMAC_SHA256_DIGEST_SIZE];
    unsigned char t[HMAC_SHA256_DIGEST_SIZE];
    // For 40 bytes, block 1 gives 32 and block 2 the remaining 8; a length of 0 writes nothing.
    for (uint32_t nBlock = 1; nOutLen > 0; nBlock++) {
        const unsigned char blockNumber[4] = {
            static_cast<unsigned char>(nBlock >> 24), static_cast<unsigned char>(nBlock >> 16),
            static_cast<unsigned char>(nBlock >> 8), static_cast<unsigned char>(nBlock)};
        HmacSha256Context ctx = salted;
        HmacSha256Update(ctx, blockNumber);
        HmacSha256Final(ctx, u);
        std::memcpy(t, u, sizeof(t));
        // The first HMAC above counts as iteration 1, so a count of 3 adds two rounds here, and
        // counts of 0 and 1 add none.
        for (uint64_t i = 1; i < nIterations; i++) {
            // Later rounds authenticate only the previous u, so they restart from the password's
            // state, not the salted one. Update takes in u before Final overwrites it, which lets
            // one buffer serve as both input and output.
            ctx = keyed;
            HmacSha256Update(ctx, u);
            HmacSha256Final(ctx, u);
            // The output block is the XOR of the results of all rounds, so t accumulates while u
            // moves on.
            for (size_t k = 0; k < sizeof(t); k++)
                t[k] ^= u[k];
        }
        const size_t n = std::min(nOutLen, sizeof(t));
        std::memcpy(out, t, n);
        out += n;
        nOutLen -= n;
    }
}

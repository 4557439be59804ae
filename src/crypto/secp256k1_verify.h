// Fast verification of strict-DER ECDSA signatures through libsecp256k1.
//
// OpenSSL's generic curve code verifies about a tenth as fast as libsecp256k1, and every script check and
// block signature is a verification. libsecp256k1 only takes strict DER and only low S, so a signature is
// parsed strictly and its S normalised; whatever the strict parser or the key parser refuses is left to the
// caller's OpenSSL path, which has the final word on the lax forms.
//
// Public keys taken here (every other encoding is the OpenSSL path's, hybrid keys included):
//   strict key = 0x02|0x03 X        (33 bytes, compressed)
//              | 0x04 X Y           (65 bytes, uncompressed)
// with X (and Y) big-endian field elements below p naming a point of the curve. OpenSSL reads exactly these
// points from these forms, so the two parsers agree on them; the differential fuzz target holds them to that.
#pragma once

#include <cstddef>

enum class Secp256k1Verdict {
    VALID,    // strict DER, verifies
    INVALID,  // strict DER (any S), does not verify
    UNPARSED, // not strict DER, or a key libsecp256k1 does not take: decide elsewhere
};

// A strict public key as libsecp256k1 holds it once parsed (its secp256k1_pubkey, whose bytes are opaque), so
// that a key checked against several signatures is parsed once.
struct CSecp256k1PublicKey {
    static constexpr size_t SIZE = 64;
    unsigned char data[SIZE];
};

// Size of the compressed and of the uncompressed strict form.
constexpr size_t STRICT_COMPRESSED_KEY_SIZE = 33;
constexpr size_t STRICT_UNCOMPRESSED_KEY_SIZE = 65;

// False for every encoding outside the strict forms, and for bytes of a strict form that name no point.
[[nodiscard]] bool ParseStrictPublicKey(const unsigned char* pubkey, size_t pubkeyLen, CSecp256k1PublicKey& key);

// The compressed strict form of a parsed key; false only when libsecp256k1 refuses to write it.
[[nodiscard]] bool SerializeCompressedPublicKey(const CSecp256k1PublicKey& key,
                                                unsigned char (&out)[STRICT_COMPRESSED_KEY_SIZE]);

// hash: 32 bytes; sig: DER signature of any length (null when empty).
Secp256k1Verdict VerifyStrictDerSignature(const CSecp256k1PublicKey& key, const unsigned char* hash,
                                          const unsigned char* sig, size_t sigLen);

// The same with the key in its strict SEC 1 octets; UNPARSED for a key ParseStrictPublicKey refuses.
Secp256k1Verdict VerifyStrictDerSignature(const unsigned char* pubkey, size_t pubkeyLen, const unsigned char* hash,
                                          const unsigned char* sig, size_t sigLen);

// Fast verification of strict-DER ECDSA signatures through libsecp256k1.
//
// OpenSSL's generic curve code verifies about a tenth as fast as libsecp256k1, and every script check and
// block signature is a verification. libsecp256k1 only takes strict DER and only low S, so a signature is
// parsed strictly and its S normalised; whatever the strict parser or the key parser refuses is left to the
// caller's OpenSSL path, which has the final word on the lax forms.
#pragma once

#include <cstddef>

enum class Secp256k1Verdict {
    VALID,    // strict DER, verifies
    INVALID,  // strict DER (any S), does not verify
    UNPARSED, // not strict DER, or a key libsecp256k1 does not take: decide elsewhere
};

// pubkey: SEC 1 octets of the public point; hash: 32 bytes; sig: DER signature of any length.
Secp256k1Verdict VerifyStrictDerSignature(const unsigned char* pubkey, size_t pubkeyLen, const unsigned char* hash,
                                          const unsigned char* sig, size_t sigLen);

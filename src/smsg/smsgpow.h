// The proof of work every stored and relayed message carries.
//
//   digest(nonce) := HMAC-SHA256(key = nonce:uint32 repeated 8 times (32 bytes),
//                                header bytes 4..103 (nonce and nPayload included), payload, payload)
// A nonce is good when digest byte 31 and byte 30 are 0 and bit 0 of byte 29 is 0: 17 zero bits, one trial in
// 131,072. The header's hash field holds digest bytes 0..3.
#pragma once

#include "smsg/smsgmessage.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t SMSG_POW_KEY_LEN = 32;

// The digest of the header as it stands (with its own nonce) and the payload.
void SecMsgPowDigest(const SecMsgHeader& header, const unsigned char* pPayload, size_t nPayload, unsigned char out[32]);
// Whether a digest meets the work.
bool SecMsgPowIsGood(const unsigned char digest[32]);

// Searches nonces from 0 while secure messaging is enabled: 0 found (nonce and hash set), 1 none found, 2
// secure messaging was disabled during the search (or before it).
int SecureMsgSetHash(SecMsgHeader& header, const unsigned char* pPayload, size_t nPayload);
// 0 valid, 1 the digest could not be computed, 2 not enough work, 3 hash differs from the digest, 4 unknown
// version, 5 payload longer than SMSG_MAX_MSG_WORST.
int SecureMsgValidate(const SecMsgHeader& header, const unsigned char* pPayload, size_t nPayload);

// Hash functions of the core: double SHA-256 (object ids, checksums), RIPEMD-160 of SHA-256 (key and script
// ids), HMAC-SHA256 and PBKDF2-HMAC-SHA256 (the scrypt frame), plus the single digests the script language
// offers. A 32-byte digest becomes a uint256 byte for byte, digest byte 0 the least significant, and a 20-byte
// one a uint160 the same way; hex texts therefore show digests reversed.
#pragma once

#include "util/serialize.h"
#include "util/sha256.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>

constexpr size_t SHA1_DIGEST_SIZE = 20;
constexpr size_t RIPEMD160_DIGEST_SIZE = 20;
constexpr size_t SHA512_DIGEST_SIZE = 64;
// HMAC works on SHA-256 input blocks; longer keys are hashed down first.
constexpr size_t HMAC_SHA256_BLOCK_SIZE = 64;
constexpr size_t HMAC_SHA256_DIGEST_SIZE = CSha256::OUTPUT_SIZE;

uint256 DoubleSha256(std::span<const unsigned char> bytes);
template <std::contiguous_iterator It> uint256 DoubleSha256(It pbegin, It pend) {
    const auto* p = reinterpret_cast<const unsigned char*>(std::to_address(pbegin));
    return DoubleSha256(std::span<const unsigned char>(p, (pend - pbegin) * sizeof(*pbegin)));
}

// An object's id: the double SHA-256 of its serialization (a transaction's id, for one), hashed as it is
// written. Byte containers are hashed as their bytes by the overloads above, never as a serialization with a
// length in front, even when they are records too.
template <typename T>
requires serialize_detail::WritableRecord<T, CSha256Writer> &&
    (!std::convertible_to<const T&, std::span<const unsigned char>>)uint256
    DoubleSha256(const T& obj, int nKind = STREAM_HASHING, int nVersion = NODE_PROTOCOL_VERSION) {
    CSha256Writer writer(nKind, nVersion);
    writer << obj;
    return writer.GetHash();
}

uint160 KeyHash160(std::span<const unsigned char> bytes);
template <std::contiguous_iterator It> uint160 KeyHash160(It pbegin, It pend) {
    const auto* p = reinterpret_cast<const unsigned char*>(std::to_address(pbegin));
    return KeyHash160(std::span<const unsigned char>(p, (pend - pbegin) * sizeof(*pbegin)));
}

void Sha1(std::span<const unsigned char> bytes, unsigned char out[SHA1_DIGEST_SIZE]);
void Ripemd160(std::span<const unsigned char> bytes, unsigned char out[RIPEMD160_DIGEST_SIZE]);
void Sha512(std::span<const unsigned char> bytes, unsigned char out[SHA512_DIGEST_SIZE]);

// Inner state keyed with key ^ 0x36.., outer state keyed with key ^ 0x5c... A context may be copied: a copy
// taken after Init (or after some Updates) continues from that point, which PBKDF2 and scrypt use to key once.
struct HmacSha256Context {
    CSha256 inner;
    CSha256 outer;
};

void HmacSha256Init(HmacSha256Context& ctx, std::span<const unsigned char> key);
void HmacSha256Update(HmacSha256Context& ctx, std::span<const unsigned char> bytes);
// Finishes the context; it must be initialised again before further use.
void HmacSha256Final(HmacSha256Context& ctx, unsigned char out[HMAC_SHA256_DIGEST_SIZE]);

// PBKDF2 with HMAC-SHA256; output blocks are numbered from 1 (appended to the salt big-endian) and the last
// block is truncated to the length asked for. An iteration count of 0 is taken as 1.
void Pbkdf2HmacSha256(std::span<const unsigned char> password, std::span<const unsigned char> salt,
                      uint64_t nIterations, unsigned char* out, size_t nOutLen);
// The same with the password already keyed into a context by HmacSha256Init (which is left unchanged), so that
// callers deriving twice from one password key it once.
void Pbkdf2HmacSha256(const HmacSha256Context& keyed, std::span<const unsigned char> salt, uint64_t nIterations,
                      unsigned char* out, size_t nOutLen);

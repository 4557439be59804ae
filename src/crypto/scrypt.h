// scrypt with the fixed parameters N = 1024, r = 1, p = 1 and a 32-byte result: the block hash (password and
// salt both the 80-byte header) and the wallet's passphrase key derivation (ScryptIterated).
//
// Each evaluation needs a 128 KiB table and allocates nothing: the caller passes a scratch buffer of
// SCRYPT_SCRATCHPAD_SIZE bytes, or the variants without one keep it on their own stack. The batch block hash
// keeps its tables per thread.
#pragma once

#include "util/uint256.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Table of 1024 entries of 128 bytes (two 64-byte Salsa20 blocks), plus room to start it on a 64-byte boundary
// inside a buffer of any alignment.
constexpr size_t SCRYPT_TABLE_ENTRIES = 1024;
constexpr size_t SCRYPT_ENTRY_SIZE = 128;
constexpr size_t SCRYPT_TABLE_ALIGNMENT = 64;
constexpr size_t SCRYPT_SCRATCHPAD_SIZE = SCRYPT_TABLE_ENTRIES * SCRYPT_ENTRY_SIZE + SCRYPT_TABLE_ALIGNMENT;
static_assert(SCRYPT_SCRATCHPAD_SIZE == 131136);

// Serialized block header: version (4), previous block hash (32), merkle root (32), time (4), compact
// target (4), nonce (4).
constexpr size_t SCRYPT_BLOCK_HEADER_SIZE = 80;

// B ^= X, then B = Salsa20/8(B) (eight rounds and the final addition); both are sixteen 32-bit words, the
// little-endian reading of a 64-byte block.
void Salsa208Mix(uint32_t B[16], const uint32_t X[16]);

// The password doubles as the salt.
uint256 ScryptN1024WithScratch(std::span<const unsigned char> password, unsigned char* scratchpad);
uint256 ScryptN1024SaltedWithScratch(std::span<const unsigned char> password, std::span<const unsigned char> salt,
                                     unsigned char* scratchpad);
uint256 ScryptN1024(std::span<const unsigned char> password);
uint256 ScryptN1024Salted(std::span<const unsigned char> password, std::span<const unsigned char> salt);

// Round 1 is scrypt(password, salt); every further round salts with the 32-byte result of the one before.
// A count of 0 or 1 runs one round.
uint256 ScryptIterated(std::span<const unsigned char> password, std::span<const unsigned char> salt,
                       unsigned int nRounds);

// The block hash: scrypt over the serialized header, which is both password and salt.
uint256 ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE> header);

using ScryptBlockHeader = std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE>;

// The block hashes of many headers at once: out[i] = ScryptBlockHash(headers[i]). For the places that hash
// headers by the hundred, block import and the verification of the newest blocks at start-up among them;
// one header alone gains nothing. Independent headers run through the memory-hard core side by side, on AVX2
// registers where the processor has them (chosen at run time) and on interleaved plain lanes elsewhere. The
// tables, 128 KiB per lane, belong to the calling thread: made on its first call and kept until it ends, so a
// thread hashing in a loop allocates nothing. Throws std::invalid_argument unless out is as long as headers.
void ScryptBlockHashBatch(std::span<const ScryptBlockHeader> headers, std::span<uint256> out);

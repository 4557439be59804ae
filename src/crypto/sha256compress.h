// The work buffers that the work commands hand to external miners: the SHA-256 midstate of the first 64 header
// bytes, the padded header, and the padded second-round block ("hash1").
//
// Work area, 240 bytes, every 32-bit word byte-reversed before it is handed out:
//   [0, 80)     header (version, previous hash, merkle root, time, bits, nonce)
//   [80, 128)   SHA-256 padding of an 80-byte message: 0x80, zeros, bit length 640 big-endian at [120, 128)
//   [128, 144)  zeros
//   [144, 176)  zero hash, the place of the first-round digest
//   [176, 208)  SHA-256 padding of a 32-byte message: 0x80, zeros, bit length 256 big-endian at [200, 208)
//   [208, 240)  zeros
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Bytes of a block header: version, previous hash, merkle root, time, bits, nonce.
inline constexpr size_t WORK_HEADER_SIZE = 80;
// Sizes of the three buffers.
inline constexpr size_t SHA256_MIDSTATE_SIZE = 32;
inline constexpr size_t WORK_DATA_SIZE = 128;
inline constexpr size_t WORK_HASH1_SIZE = 64;
// Words of SHA-256 state and bytes of one compression block.
inline constexpr size_t SHA256_STATE_WORDS = 8;
inline constexpr size_t SHA256_BLOCK_SIZE = 64;

// The SHA-256 initial state (FIPS 180-4, 5.3.3).
extern const uint32_t SHA256_INITIAL_STATE[SHA256_STATE_WORDS];

// One SHA-256 compression (FIPS 180-4, 6.2.2) of a 64-byte block from pStart into pState. The block is given as
// 16 words in machine (little-endian) order, each of which is byte-reversed first, which is how the work buffers
// hold them. pState and pStart may be the same array.
void Sha256TransformState(uint32_t pState[SHA256_STATE_WORDS], const unsigned char pInput[SHA256_BLOCK_SIZE],
                          const uint32_t pStart[SHA256_STATE_WORDS]);

// Lays out the work area of a template's serialized header and fills the midstate, the 128 data bytes and hash1.
void Sha256CompressBlock(std::span<const unsigned char, WORK_HEADER_SIZE> header,
                         unsigned char pMidstate[SHA256_MIDSTATE_SIZE], unsigned char pData[WORK_DATA_SIZE],
                         unsigned char pHash1[WORK_HASH1_SIZE]);

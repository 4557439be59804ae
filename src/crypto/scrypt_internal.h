// The memory-hard core of scrypt (ROMix with BlockMix over Salsa20/8, r = 1, N = 1024), in the variants the
// build may pick from, and the PBKDF2 frame around it. Every variant maps the same input to the same output; the
// tests hold them to that.
#pragma once

#include "crypto/scrypt.h"

#include <cstddef>
#include <cstdint>
#include <span>

// From crypto/hash.h, which this header leaves out: the AVX2 core's source includes it, and every inline
// function that source instantiates is built for AVX2.
struct HmacSha256Context;

// Words of the 128-byte state, and of one table.
constexpr size_t SCRYPT_STATE_WORDS = SCRYPT_ENTRY_SIZE / sizeof(uint32_t);
constexpr size_t SCRYPT_TABLE_WORDS = SCRYPT_TABLE_ENTRIES * SCRYPT_STATE_WORDS;

// X: the 32 words of the 128-byte state (two Salsa20 blocks, little-endian words), replaced by the result.
// V: the table, SCRYPT_TABLE_ENTRIES x 32 words, starting on a 64-byte boundary.
void ScryptCorePortable(uint32_t X[32], uint32_t* V);

#if defined(__SSE2__)
#define TOVALINT_SCRYPT_SSE2 1
void ScryptCoreSse2(uint32_t X[32], uint32_t* V);
#endif

// Multi-lane cores: several independent states at once. X[l] is the state of lane l; lane l's table starts at
// V + l * SCRYPT_LANE_STRIDE_WORDS, which keeps every table on a 64-byte boundary when V is on one, and starts
// each lane's table one cache line further into the cache sets than the lane before, so that the lanes' entries
// of one index do not all compete for the same sets.
constexpr size_t SCRYPT_LANE_STRIDE_WORDS = SCRYPT_TABLE_WORDS + SCRYPT_TABLE_ALIGNMENT / sizeof(uint32_t);

// Plain C++ over interleaved lanes: each step of Salsa20/8 is written once for all lanes, which gives the
// processor (or the compiler's vectoriser) independent work where a single state has a chain of dependent steps.
constexpr size_t SCRYPT_INTERLEAVED_LANES = 4;
void ScryptCoreInterleaved(uint32_t (*X)[SCRYPT_STATE_WORDS], uint32_t* V);

#if defined(__x86_64__)
#define TOVALINT_SCRYPT_AVX2 1
// Eight lanes in AVX2 registers, one 32-bit word of every lane per register. Built with -mavx2 on its own: call it
// only where the processor has AVX2 (ScryptBatchCoreAvailable).
constexpr size_t SCRYPT_AVX2_LANES = 8;
void ScryptCoreAvx2(uint32_t (*X)[SCRYPT_STATE_WORDS], uint32_t* V);
#endif

// The frame: PBKDF2-HMAC-SHA256 of the keyed password over the salt gives the 32 state words, and over the core's
// output the 32-byte result.
void ScryptFrameBegin(const HmacSha256Context& keyed, std::span<const unsigned char> salt,
                      uint32_t X[SCRYPT_STATE_WORDS]);
uint256 ScryptFrameEnd(const HmacSha256Context& keyed, const uint32_t X[SCRYPT_STATE_WORDS]);
// The table inside a scratch buffer of SCRYPT_SCRATCHPAD_SIZE bytes: its first 64-byte boundary.
uint32_t* ScryptTableIn(unsigned char* scratchpad);

// The cores a batch of block hashes can run on, and which of them ScryptBlockHashBatch picks.
enum class ScryptBatchCore {
    PORTABLE,    // one lane, ScryptCorePortable
    INTERLEAVED, // SCRYPT_INTERLEAVED_LANES lanes, ScryptCoreInterleaved
    AVX2,        // SCRYPT_AVX2_LANES lanes, ScryptCoreAvx2
};
bool ScryptBatchCoreAvailable(ScryptBatchCore core);
size_t ScryptBatchCoreLanes(ScryptBatchCore core);
// The widest available core.
ScryptBatchCore ScryptBatchCoreInUse();
// ScryptBlockHashBatch on the given core alone: the last group of headers is filled up with copies of its last
// header, so that every header goes through that core. The core must be available.
void ScryptBlockHashBatchOn(ScryptBatchCore core, std::span<const ScryptBlockHeader> headers, std::span<uint256> out);

// The memory-hard core of scrypt (ROMix with BlockMix over Salsa20/8, r = 1, N = 1024), in the variants the
// build may pick from. Every variant maps the same input to the same output; the tests hold them to that.
#pragma once

#include <cstdint>

// X: the 32 words of the 128-byte state (two Salsa20 blocks, little-endian words), replaced by the result.
// V: the table, SCRYPT_TABLE_ENTRIES x 32 words, starting on a 64-byte boundary.
void ScryptCorePortable(uint32_t X[32], uint32_t* V);

#if defined(__SSE2__)
#define TOVALINT_SCRYPT_SSE2 1
void ScryptCoreSse2(uint32_t X[32], uint32_t* V);
#endif

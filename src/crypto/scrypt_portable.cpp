// scrypt core in plain C++, written for scalar registers.
//
// The core is a chain of Salsa20/8 evaluations z(k+1) = Salsa20/8(z(k-1) ^ z(k)) over 64-byte blocks, z(0) and
// z(1) being the two halves of the state; table entry i is (z(2i), z(2i+1)). The newest block is held in
// sixteen named words throughout, so it never makes a round trip through memory between two evaluations: each
// step stores it (into the table, or a slot the next step reads), XORs the block before it in from memory,
// keeps that input for the final addition, runs the rounds, and adds. One block in, one block out, no copies.
//
// The quarter-rounds are written one after the other rather than interleaved: the processor overlaps the four
// independent ones by itself, and the compiler then needs one temporary instead of four, which keeps it from
// spilling state words. On a single block Salsa20/8 is bound by scalar ALU throughput; vector registers do not
// help there, since one block offers no lane parallelism beyond the four columns and vector latencies are longer.
#include "crypto/scrypt.h"
#include "crypto/scrypt_internal.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

} // namespace

// The macros below keep one statement per line, which is how the rounds are best read.
// clang-format off
#define SALSA_FOR_WORDS(M) M(0) M(1) M(2) M(3) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11) M(12) M(13) M(14) M(15)

#define SALSA_QUARTER(a, b, c, d)                                                                                      \
    b ^= Rotl(a + d, 7);                                                                                               \
    c ^= Rotl(b + a, 9);                                                                                               \
    d ^= Rotl(c + b, 13);                                                                                              \
    a ^= Rotl(d + c, 18);

#define SALSA_DECLARE(i) uint32_t x##i;
#define SALSA_LOAD(i) x##i = from[i];
#define SALSA_KEEP(i) keep[i] = x##i;
#define SALSA_XOR_PREVIOUS(i) x##i ^= previous[i];
#define SALSA_XOR_ENTRY(i) x##i ^= entry[i];
#define SALSA_SAVE_INPUT(i) input[i] = x##i;
#define SALSA_ADD_INPUT(i) x##i += input[i];

// x = Salsa20/8(previous ^ x), after storing x to keep: four column rounds and four row rounds alternating, then
// the addition of the input.
#define SALSA_STEP(keepAt, previousAt)                                                                                 \
    do {                                                                                                               \
        uint32_t* keep = (keepAt);                                                                                     \
        const uint32_t* previous = (previousAt);                                                                       \
        SALSA_FOR_WORDS(SALSA_KEEP)                                                                                    \
        SALSA_FOR_WORDS(SALSA_XOR_PREVIOUS)                                                                            \
        SALSA_FOR_WORDS(SALSA_SAVE_INPUT)                                                                              \
        _Pragma("GCC unroll 4") for (int r = 0; r < 4; r++) {                                                          \
            SALSA_QUARTER(x0, x4, x8, x12)                                                                             \
            SALSA_QUARTER(x5, x9, x13, x1)                                                                             \
            SALSA_QUARTER(x10, x14, x2, x6)                                                                            \
            SALSA_QUARTER(x15, x3, x7, x11)                                                                            \
            SALSA_QUARTER(x0, x1, x2, x3)                                                                              \
            SALSA_QUARTER(x5, x6, x7, x4)                                                                              \
            SALSA_QUARTER(x10, x11, x8, x9)                                                                            \
            SALSA_QUARTER(x15, x12, x13, x14)                                                                          \
        }                                                                                                              \
        SALSA_FOR_WORDS(SALSA_ADD_INPUT)                                                                               \
    } while (0)
// clang-format on

void ScryptCorePortable(uint32_t X[32], uint32_t* V) {
    constexpr size_t WORDS = SCRYPT_ENTRY_SIZE / sizeof(uint32_t);
    constexpr size_t HALF = WORDS / 2;
    alignas(64) uint32_t input[HALF];
    // The two halves of the state outside the table: the last one of the first loop, then both in the second.
    alignas(64) uint32_t first[HALF];
    alignas(64) uint32_t second[HALF];
    SALSA_FOR_WORDS(SALSA_DECLARE)

    std::memcpy(V, X, HALF * sizeof(uint32_t));
    {
        const uint32_t* from = X + HALF;
        SALSA_FOR_WORDS(SALSA_LOAD)
    }
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        uint32_t* entry = V + WORDS * i;
        SALSA_STEP(entry + HALF, entry);
        // The block computed here is the first half of the next entry.
        SALSA_STEP(i + 1 < SCRYPT_TABLE_ENTRIES ? entry + WORDS : first, entry + HALF);
    }
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        const uint32_t* entry = V + WORDS * (x0 & (SCRYPT_TABLE_ENTRIES - 1));
        for (size_t k = 0; k < HALF; k++)
            first[k] ^= entry[k];
        entry += HALF;
        SALSA_FOR_WORDS(SALSA_XOR_ENTRY)
        SALSA_STEP(second, first);
        SALSA_STEP(first, second);
    }
    std::memcpy(X, first, HALF * sizeof(uint32_t));
    {
        uint32_t* keep = X + HALF;
        SALSA_FOR_WORDS(SALSA_KEEP)
    }
}

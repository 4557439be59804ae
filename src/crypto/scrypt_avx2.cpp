// scrypt core for eight lanes on AVX2 registers (this file alone is built with -mavx2).
//
// Register k of a block holds word k of all eight lanes, so a step of Salsa20/8 is one vector operation for eight
// independent states and no lane ever needs a shuffle. Each lane keeps its own table, entries in the order the
// algorithm writes them (the layout of the other cores): writing an entry turns the eight lanes' words into
// each lane's row by 8x8 transposes, and reading one, from a different index in every lane, turns the rows
// back. The random reads then touch two cache lines per lane instead of gathering single words from all over
// the eight tables.
#include "crypto/scrypt_internal.h"

#if defined(TOVALINT_SCRYPT_AVX2)

#if !defined(__AVX2__)
#error "scrypt_avx2.cpp must be built with -mavx2"
#endif

#include <immintrin.h>

namespace {

template <int N> inline __m256i XorRotated(__m256i a, __m256i sum) {
    return _mm256_xor_si256(a, _mm256_or_si256(_mm256_slli_epi32(sum, N), _mm256_srli_epi32(sum, 32 - N)));
}

// Two quarter-rounds of Salsa20 side by side, on the words (a, b, c, d) and (e, f, g, h) of x, every lane. A
// round works on two of its four quarter-rounds at a time, so that their eight words and the temporaries fit the
// sixteen registers; the other eight wait in memory.
__attribute__((always_inline)) inline void QuarterRounds(__m256i* __restrict x, int a, int b, int c, int d, int e,
                                                         int f, int g, int h) {
    __m256i A = x[a], B = x[b], C = x[c], D = x[d];
    __m256i E = x[e], F = x[f], G = x[g], H = x[h];
    B = XorRotated<7>(B, _mm256_add_epi32(A, D));
    F = XorRotated<7>(F, _mm256_add_epi32(E, H));
    C = XorRotated<9>(C, _mm256_add_epi32(B, A));
    G = XorRotated<9>(G, _mm256_add_epi32(F, E));
    D = XorRotated<13>(D, _mm256_add_epi32(C, B));
    H = XorRotated<13>(H, _mm256_add_epi32(G, F));
    A = XorRotated<18>(A, _mm256_add_epi32(D, C));
    E = XorRotated<18>(E, _mm256_add_epi32(H, G));
    x[a] = A;
    x[b] = B;
    x[c] = C;
    x[d] = D;
    x[e] = E;
    x[f] = F;
    x[g] = G;
    x[h] = H;
}

// B = Salsa20/8(B ^ X) on every lane; x is room for the working copy.
__attribute__((noinline)) void XorSalsa(__m256i* __restrict B, const __m256i* __restrict X, __m256i* __restrict x) {
    for (int k = 0; k < 16; k++)
        x[k] = B[k] = _mm256_xor_si256(B[k], X[k]);
    for (int r = 0; r < 8; r += 2) {
        // Column round.
        QuarterRounds(x, 0, 4, 8, 12, 5, 9, 13, 1);
        QuarterRounds(x, 10, 14, 2, 6, 15, 3, 7, 11);
        // Row round.
        QuarterRounds(x, 0, 1, 2, 3, 5, 6, 7, 4);
        QuarterRounds(x, 10, 11, 8, 9, 15, 12, 13, 14);
    }
    for (int k = 0; k < 16; k++)
        B[k] = _mm256_add_epi32(B[k], x[k]);
}

// Transposes, in each 128-bit half, the 4x4 matrix of 32-bit words whose rows are r[0..3].
inline void Transpose4x4Halves(__m256i r[4]) {
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    r[0] = _mm256_unpacklo_epi64(t0, t2);
    r[1] = _mm256_unpackhi_epi64(t0, t2);
    r[2] = _mm256_unpacklo_epi64(t1, t3);
    r[3] = _mm256_unpackhi_epi64(t1, t3);
}

constexpr size_t LANES = SCRYPT_AVX2_LANES;
// The lanes whose words share a register's lower half; lane l + HALF_LANES uses the upper half.
constexpr size_t HALF_LANES = LANES / 2;
// Words of a lane that a 128-bit half holds.
constexpr size_t WORDS_PER_HALF = 4;

inline __m128i* At(uint32_t* p) { return reinterpret_cast<__m128i*>(p); }
inline const __m128i* At(const uint32_t* p) { return reinterpret_cast<const __m128i*>(p); }

// state[k] (word k of every lane, k < 32) to the lanes' rows at rows[l]. Four words of four lanes at a time form
// a 4x4 block in each half of four registers; transposed, each half is four words of one lane.
inline void StoreRows(const __m256i state[SCRYPT_STATE_WORDS], uint32_t* const rows[LANES]) {
    for (size_t k0 = 0; k0 < SCRYPT_STATE_WORDS; k0 += WORDS_PER_HALF) {
        __m256i m[WORDS_PER_HALF] = {state[k0], state[k0 + 1], state[k0 + 2], state[k0 + 3]};
        Transpose4x4Halves(m);
        for (size_t l = 0; l < HALF_LANES; l++) {
            _mm_store_si128(At(rows[l] + k0), _mm256_castsi256_si128(m[l]));
            _mm_store_si128(At(rows[l + HALF_LANES] + k0), _mm256_extracti128_si256(m[l], 1));
        }
    }
}

// state[k] ^= word k of every lane's row rows[l].
inline void XorRows(__m256i state[SCRYPT_STATE_WORDS], const uint32_t* const rows[LANES]) {
    for (size_t k0 = 0; k0 < SCRYPT_STATE_WORDS; k0 += WORDS_PER_HALF) {
        __m256i m[WORDS_PER_HALF];
        for (size_t l = 0; l < HALF_LANES; l++)
            m[l] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(At(rows[l] + k0))),
                                           _mm_load_si128(At(rows[l + HALF_LANES] + k0)), 1);
        Transpose4x4Halves(m);
        for (size_t k = 0; k < WORDS_PER_HALF; k++)
            state[k0 + k] = _mm256_xor_si256(state[k0 + k], m[k]);
    }
}

} // namespace

void ScryptCoreAvx2(uint32_t (*X)[SCRYPT_STATE_WORDS], uint32_t* V) {
    // The two Salsa20 blocks of the state, word-major: state[k] is word k of every lane.
    alignas(32) __m256i state[SCRYPT_STATE_WORDS];
    {
        alignas(32) uint32_t rows[LANES][SCRYPT_STATE_WORDS];
        uint32_t* rowPtrs[LANES];
        for (size_t l = 0; l < LANES; l++) {
            for (size_t k = 0; k < SCRYPT_STATE_WORDS; k++)
                rows[l][k] = X[l][k];
            rowPtrs[l] = rows[l];
        }
        for (auto& s : state)
            s = _mm256_setzero_si256();
        XorRows(state, rowPtrs);
    }
    alignas(32) __m256i work[SCRYPT_STATE_WORDS / 2];
    __m256i* const x0 = state;
    __m256i* const x1 = state + SCRYPT_STATE_WORDS / 2;

    uint32_t* table[LANES];
    for (size_t l = 0; l < LANES; l++)
        table[l] = V + l * SCRYPT_LANE_STRIDE_WORDS;

    uint32_t* rows[LANES];
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        for (size_t l = 0; l < LANES; l++)
            rows[l] = table[l] + i * SCRYPT_STATE_WORDS;
        StoreRows(state, rows);
        XorSalsa(x0, x1, work);
        XorSalsa(x1, x0, work);
    }
    const __m256i indexMask = _mm256_set1_epi32(SCRYPT_TABLE_ENTRIES - 1);
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        // Each lane's index: word 16 of its state (word 0 of the second block).
        alignas(32) uint32_t index[LANES];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_and_si256(x1[0], indexMask));
        const uint32_t* from[LANES];
        for (size_t l = 0; l < LANES; l++)
            from[l] = table[l] + index[l] * SCRYPT_STATE_WORDS;
        XorRows(state, from);
        XorSalsa(x0, x1, work);
        XorSalsa(x1, x0, work);
    }

    alignas(32) uint32_t out[LANES][SCRYPT_STATE_WORDS];
    uint32_t* outPtrs[LANES];
    for (size_t l = 0; l < LANES; l++)
        outPtrs[l] = out[l];
    StoreRows(state, outPtrs);
    for (size_t l = 0; l < LANES; l++)
        for (size_t k = 0; k < SCRYPT_STATE_WORDS; k++)
            X[l][k] = out[l][k];
}

#endif

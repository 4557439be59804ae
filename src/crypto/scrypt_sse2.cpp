// scrypt core on SSE2 registers. A Salsa20 block is kept as four vectors holding its diagonals,
//   A = (x0, x5, x10, x15)   B = (x4, x9, x14, x3)   C = (x8, x13, x2, x7)   D = (x12, x1, x6, x11),
// so that a column round is four vector steps on (A, B, C, D); rotating the lanes of B, C and D turns the rows
// into the same shape for the row round. The table holds the blocks in this order too, so that only the first
// load and the last store permute words; XOR, addition and the index word (x0 of the second block, lane 0 of
// its A) are unaffected by the order.
#include "crypto/scrypt_internal.h"

#if defined(TOVALINT_SCRYPT_SSE2)

#include "crypto/scrypt.h"

#include <emmintrin.h>

namespace {

// Position p of a block in diagonal order holds word (5 * p) mod 16 of the block.
constexpr int DiagonalWord(int p) { return (5 * p) % 16; }

// Lane rotations that carry the diagonals of one round into the places of the next.
constexpr int LANES_1230 = 0x39;
constexpr int LANES_2301 = 0x4e;
constexpr int LANES_3012 = 0x93;

template <int N> inline __m128i XorRotated(__m128i b, __m128i sum) {
    b = _mm_xor_si128(b, _mm_slli_epi32(sum, N));
    return _mm_xor_si128(b, _mm_srli_epi32(sum, 32 - N));
}

struct Block {
    __m128i a, b, c, d;
};

inline void Xor(Block& x, const Block& y) {
    x.a = _mm_xor_si128(x.a, y.a);
    x.b = _mm_xor_si128(x.b, y.b);
    x.c = _mm_xor_si128(x.c, y.c);
    x.d = _mm_xor_si128(x.d, y.d);
}

// x = Salsa20/8(x), the eight rounds followed by the addition of the input.
inline void Salsa208(Block& x) {
    __m128i a = x.a, b = x.b, c = x.c, d = x.d;
    for (int i = 0; i < 8; i++) {
        b = XorRotated<7>(b, _mm_add_epi32(a, d));
        c = XorRotated<9>(c, _mm_add_epi32(b, a));
        d = XorRotated<13>(d, _mm_add_epi32(c, b));
        a = XorRotated<18>(a, _mm_add_epi32(d, c));
        // Columns to rows and back: the new B is the old D, the new D the old B, each with its lanes rotated.
        const __m128i t = b;
        b = _mm_shuffle_epi32(d, LANES_1230);
        c = _mm_shuffle_epi32(c, LANES_2301);
        d = _mm_shuffle_epi32(t, LANES_3012);
    }
    x.a = _mm_add_epi32(x.a, a);
    x.b = _mm_add_epi32(x.b, b);
    x.c = _mm_add_epi32(x.c, c);
    x.d = _mm_add_epi32(x.d, d);
}

inline void Mix(Block& x0, Block& x1) {
    Xor(x0, x1);
    Salsa208(x0);
    Xor(x1, x0);
    Salsa208(x1);
}

inline void Store(__m128i* p, const Block& x0, const Block& x1) {
    _mm_store_si128(p + 0, x0.a);
    _mm_store_si128(p + 1, x0.b);
    _mm_store_si128(p + 2, x0.c);
    _mm_store_si128(p + 3, x0.d);
    _mm_store_si128(p + 4, x1.a);
    _mm_store_si128(p + 5, x1.b);
    _mm_store_si128(p + 6, x1.c);
    _mm_store_si128(p + 7, x1.d);
}

inline void XorFrom(const __m128i* p, Block& x0, Block& x1) {
    Xor(x0, Block{_mm_load_si128(p + 0), _mm_load_si128(p + 1), _mm_load_si128(p + 2), _mm_load_si128(p + 3)});
    Xor(x1, Block{_mm_load_si128(p + 4), _mm_load_si128(p + 5), _mm_load_si128(p + 6), _mm_load_si128(p + 7)});
}

} // namespace

void ScryptCoreSse2(uint32_t X[32], uint32_t* V) {
    constexpr size_t VECTORS_PER_ENTRY = SCRYPT_ENTRY_SIZE / sizeof(__m128i);
    alignas(16) uint32_t diag[32];
    for (int k = 0; k < 2; k++)
        for (int p = 0; p < 16; p++)
            diag[16 * k + p] = X[16 * k + DiagonalWord(p)];

    const __m128i* in = reinterpret_cast<const __m128i*>(diag);
    Block x0{_mm_load_si128(in + 0), _mm_load_si128(in + 1), _mm_load_si128(in + 2), _mm_load_si128(in + 3)};
    Block x1{_mm_load_si128(in + 4), _mm_load_si128(in + 5), _mm_load_si128(in + 6), _mm_load_si128(in + 7)};

    __m128i* table = reinterpret_cast<__m128i*>(V);
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        Store(table + i * VECTORS_PER_ENTRY, x0, x1);
        Mix(x0, x1);
    }
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        const uint32_t j = static_cast<uint32_t>(_mm_cvtsi128_si32(x1.a)) & (SCRYPT_TABLE_ENTRIES - 1);
        XorFrom(table + j * VECTORS_PER_ENTRY, x0, x1);
        Mix(x0, x1);
    }

    __m128i* out = reinterpret_cast<__m128i*>(diag);
    Store(out, x0, x1);
    for (int k = 0; k < 2; k++)
        for (int p = 0; p < 16; p++)
            X[16 * k + DiagonalWord(p)] = diag[16 * k + p];
}

#endif

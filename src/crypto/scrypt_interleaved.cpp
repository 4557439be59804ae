// scrypt core over interleaved lanes in plain C++.
//
// A lane's Salsa20/8 is a chain of dependent steps, four independent quarter-rounds wide. Holding the same word
// of every lane side by side (x[k][l]: word k of lane l) and writing each step once for all lanes widens that to
// four times the lane count: a superscalar processor overlaps the lanes, and where the target has vector
// registers the compiler turns each step into one vector operation. Each lane keeps its own table, entries in
// the order the algorithm writes them, so that the random reads of the second loop touch two cache lines of one
// lane rather than words scattered over the entries of all lanes.
#include "crypto/scrypt_internal.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

template <size_t L> struct LaneBlock { uint32_t w[16][L]; };

// One step of a quarter-round on every lane: a ^= (b + c) <<< n.
template <size_t L> inline void Step(LaneBlock<L>& x, int a, int b, int c, int n) {
    for (size_t l = 0; l < L; l++)
        x.w[a][l] ^= Rotl(x.w[b][l] + x.w[c][l], n);
}

// B = Salsa20/8(B ^ X) on every lane.
template <size_t L> inline void XorSalsa(LaneBlock<L>& B, const LaneBlock<L>& X) {
    LaneBlock<L> x;
    for (int k = 0; k < 16; k++)
        for (size_t l = 0; l < L; l++)
            x.w[k][l] = B.w[k][l] ^= X.w[k][l];
    for (int r = 0; r < 8; r += 2) {
        // Column round.
        Step(x, 4, 0, 12, 7);
        Step(x, 9, 5, 1, 7);
        Step(x, 14, 10, 6, 7);
        Step(x, 3, 15, 11, 7);
        Step(x, 8, 4, 0, 9);
        Step(x, 13, 9, 5, 9);
        Step(x, 2, 14, 10, 9);
        Step(x, 7, 3, 15, 9);
        Step(x, 12, 8, 4, 13);
        Step(x, 1, 13, 9, 13);
        Step(x, 6, 2, 14, 13);
        Step(x, 11, 7, 3, 13);
        Step(x, 0, 12, 8, 18);
        Step(x, 5, 1, 13, 18);
        Step(x, 10, 6, 2, 18);
        Step(x, 15, 11, 7, 18);
        // Row round.
        Step(x, 1, 0, 3, 7);
        Step(x, 6, 5, 4, 7);
        Step(x, 11, 10, 9, 7);
        Step(x, 12, 15, 14, 7);
        Step(x, 2, 1, 0, 9);
        Step(x, 7, 6, 5, 9);
        Step(x, 8, 11, 10, 9);
        Step(x, 13, 12, 15, 9);
        Step(x, 3, 2, 1, 13);
        Step(x, 4, 7, 6, 13);
        Step(x, 9, 8, 11, 13);
        Step(x, 14, 13, 12, 13);
        Step(x, 0, 3, 2, 18);
        Step(x, 5, 4, 7, 18);
        Step(x, 10, 9, 8, 18);
        Step(x, 15, 14, 13, 18);
    }
    for (int k = 0; k < 16; k++)
        for (size_t l = 0; l < L; l++)
            B.w[k][l] += x.w[k][l];
}

template <size_t L> void Core(uint32_t (*X)[SCRYPT_STATE_WORDS], uint32_t* V) {
    LaneBlock<L> x0, x1;
    for (size_t l = 0; l < L; l++)
        for (int k = 0; k < 16; k++) {
            x0.w[k][l] = X[l][k];
            x1.w[k][l] = X[l][16 + k];
        }
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        for (size_t l = 0; l < L; l++) {
            uint32_t* entry = V + l * SCRYPT_LANE_STRIDE_WORDS + i * SCRYPT_STATE_WORDS;
            for (int k = 0; k < 16; k++) {
                entry[k] = x0.w[k][l];
                entry[16 + k] = x1.w[k][l];
            }
        }
        XorSalsa(x0, x1);
        XorSalsa(x1, x0);
    }
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        for (size_t l = 0; l < L; l++) {
            const uint32_t j = x1.w[0][l] & (SCRYPT_TABLE_ENTRIES - 1);
            const uint32_t* entry = V + l * SCRYPT_LANE_STRIDE_WORDS + j * SCRYPT_STATE_WORDS;
            for (int k = 0; k < 16; k++) {
                x0.w[k][l] ^= entry[k];
                x1.w[k][l] ^= entry[16 + k];
            }
        }
        XorSalsa(x0, x1);
        XorSalsa(x1, x0);
    }
    for (size_t l = 0; l < L; l++)
        for (int k = 0; k < 16; k++) {
            X[l][k] = x0.w[k][l];
            X[l][16 + k] = x1.w[k][l];
        }
}

} // namespace

void ScryptCoreInterleaved(uint32_t (*X)[SCRYPT_STATE_WORDS], uint32_t* V) { Core<SCRYPT_INTERLEAVED_LANES>(X, V); }

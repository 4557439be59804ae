/*
 * Builds the buffers an external miner needs to hash a block header twice with SHA-256, doing the
 * work that does not depend on the nonce. Sha256CompressBlock pads the header and the second-round
 * block in one area, reverses the bytes of each word, and has Sha256TransformState compress the
 * first 64 bytes into the midstate. Sha256TransformState is a single bare compression: padding is
 * up to its caller. Nothing is kept between calls.
 */
#include "crypto/sha256compress.h"

#include <cstring>
#include <utility>

const uint32_t SHA256_INITIAL_STATE[SHA256_STATE_WORDS] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

namespace {

// Round constants (FIPS 180-4, 4.2.2).
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1..31; at 0 the left shift would be by the full 32 bits, which is undefined.
constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

uint32_t ReadLE32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void WriteLE32(unsigned char* p, uint32_t x) {
    p[0] = x & 0xff;
    p[1] = (x >> 8) & 0xff;
    p[2] = (x >> 16) & 0xff;
    p[3] = (x >> 24) & 0xff;
}
// Turns bytes 01 02 03 04 of a word into 04 03 02 01; a second pass restores them.
void ReverseWordBytes(unsigned char* p, size_t nWords) {
    for (size_t i = 0; i < nWords; i++) {
        unsigned char* w = p + 4 * i;
        std::swap(w[0], w[3]);
        std::swap(w[1], w[2]);
    }
}

// Work-area layout (see the header's grammar).
constexpr size_t WORK_AREA_SIZE = 240;
constexpr size_t HEADER_PAD_OFFSET = 80;
// Both BITLEN offsets point at the last two bytes of a 64-bit length field; its upper six bytes
// stay zero.
constexpr size_t HEADER_BITLEN_OFFSET = 126; // 640 bits = 0x0280
constexpr size_t HASH1_OFFSET = 144;
constexpr size_t HASH1_PAD_OFFSET = 176;
constexpr size_t HASH1_BITLEN_OFFSET = 206; // 256 bits = 0x0100
constexpr unsigned char SHA256_PAD_START = 0x80;

} // namespace

void Sha256TransformState(uint32_t pState[SHA256_STATE_WORDS], const unsigned char pInput[SHA256_BLOCK_SIZE],
                          const uint32_t pStart[SHA256_STATE_WORDS]) {
    // The input words arrive in machine order; the compression reads them big-endian, and reading a
    // little-endian word of byte-reversed bytes is exactly that.
    uint32_t w[64];
    for (int i = 0; i < 16; i++)
        w[i] = ReadLE32(pInput + 4 * i);
    // Each word builds on those 2, 7, 15 and 16 places before it, so the order must ascend. Sums
    // wrap modulo 2^32, as SHA-256 requires.
    for (int i = 16; i < 64; i++) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // Keeps the start words for the additions after the last round, while a to hh change in each
    // round.
    uint32_t h[8];
    for (int i = 0; i < 8; i++)
        h[i] = pStart[i];
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; i++) {
        const uint32_t S1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        const uint32_t ch = (e & f) ^ (~e & g);
        const uint32_t t1 = hh + S1 + ch + K[i] + w[i];
        const uint32_t S0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = S0 + maj;
        // The shift runs from hh down to a so that each variable is read before it is overwritten;
        // e needs the old d, for instance.
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    pState[0] = h[0] + a;
    pState[1] = h[1] + b;
    pState[2] = h[2] + c;
    pState[3] = h[3] + d;
    pState[4] = h[4] + e;
    pState[5] = h[5] + f;
    pState[6] = h[6] + g;
    pState[7] = h[7] + hh;
}

void Sha256CompressBlock(std::span<const unsigned char, WORK_HEADER_SIZE> header,
                         unsigned char pMidstate[SHA256_MIDSTATE_SIZE], unsigned char pData[WORK_DATA_SIZE],
                         unsigned char pHash1[WORK_HASH1_SIZE]) {
    // Zero filling supplies the padding zeros, the empty digest place and the tail, so only
    // nonzero bytes need setting below.
    unsigned char area[WORK_AREA_SIZE] = {};
    std::memcpy(area, header.data(), header.size());
    area[HEADER_PAD_OFFSET] = SHA256_PAD_START;
    // High byte first: 2 * 256 + 128 = 640 here, and 1 * 256 + 0 = 256 for the second block.
    area[HEADER_BITLEN_OFFSET] = 0x02;
    area[HEADER_BITLEN_OFFSET + 1] = 0x80;
    area[HASH1_PAD_OFFSET] = SHA256_PAD_START;
    area[HASH1_BITLEN_OFFSET] = 0x01;
    area[HASH1_BITLEN_OFFSET + 1] = 0x00;
    // Has to follow all the writes above, whose offsets count in unreversed order. The length word
    // 00 00 02 80 at byte 124, for example, becomes 80 02 00 00.
    ReverseWordBytes(area, WORK_AREA_SIZE / 4);

    uint32_t state[SHA256_STATE_WORDS];
    // Reads only bytes 0 to 63. The nonce, at bytes 76 to 79, lies beyond them, so one midstate
    // serves every nonce.
    Sha256TransformState(state, area, SHA256_INITIAL_STATE);
    // The midstate goes out low byte first, the same word order as the other two buffers.
    for (size_t i = 0; i < SHA256_STATE_WORDS; i++)
        WriteLE32(pMidstate + 4 * i, state[i]);
    std::memcpy(pData, area, WORK_DATA_SIZE);
    // Takes bytes 144 to 207: the zero digest place and its padding.
    std::memcpy(pHash1, area + HASH1_OFFSET, WORK_HASH1_SIZE);
}

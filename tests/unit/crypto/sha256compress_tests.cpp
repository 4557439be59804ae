#include "crypto/sha256compress.h"

#include "testutil/seededdraws.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> OpenSslSha256(const unsigned char* p, size_t n) {
    std::vector<unsigned char> out(32);
    unsigned int nOut = 0;
    EXPECT_EQ(EVP_Digest(p, n, out.data(), &nOut, EVP_sha256(), nullptr), 1);
    return out;
}

void ReverseWords(unsigned char* p, size_t nBytes) {
    for (size_t i = 0; i + 4 <= nBytes; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}

std::vector<unsigned char> StateDigest(const uint32_t state[8]) {
    std::vector<unsigned char> out;
    for (int i = 0; i < 8; i++)
        for (int s = 24; s >= 0; s -= 8)
            out.push_back((state[i] >> s) & 0xff);
    return out;
}

// Standard padding block for a message of exactly 64 bytes (bit length 512).
void PaddingBlockFor64(unsigned char pad[64]) {
    std::memset(pad, 0, 64);
    pad[0] = 0x80;
    pad[62] = 0x02;
}

} // namespace

// Two compressions (the random block, then its padding) give the SHA-256 of the 64-byte block; the start state
// passed in is honoured, and the output may alias the start state.
TEST(Sha256Compress, TransformMatchesOpenSslOnRandomBlocks) {
    CSeededDraws draws(12);
    for (int n = 0; n < 200; n++) {
        unsigned char msg[64];
        draws.Fill(msg, sizeof(msg));
        unsigned char block[64];
        std::memcpy(block, msg, 64);
        ReverseWords(block, 64);
        unsigned char pad[64];
        PaddingBlockFor64(pad);
        ReverseWords(pad, 64);

        uint32_t state[8];
        Sha256TransformState(state, block, SHA256_INITIAL_STATE);
        Sha256TransformState(state, pad, state);
        ASSERT_EQ(StateDigest(state), OpenSslSha256(msg, 64)) << "block " << n;
    }
}

// The work buffers: the midstate continued over the second half of the data is the header's SHA-256, and the
// layout carries the padding and hash1 where miners expect them.
TEST(Sha256Compress, WorkBuffersOfARandomHeader) {
    CSeededDraws draws(77);
    for (int n = 0; n < 20; n++) {
        // Any 80 bytes are a header as far as the work buffers are concerned.
        std::array<unsigned char, WORK_HEADER_SIZE> header;
        draws.Fill(header.data(), header.size());

        unsigned char midstate[SHA256_MIDSTATE_SIZE], data[WORK_DATA_SIZE], hash1[WORK_HASH1_SIZE];
        Sha256CompressBlock(header, midstate, data, hash1);

        uint32_t state[8];
        for (int i = 0; i < 8; i++)
            state[i] = uint32_t(midstate[4 * i]) | (uint32_t(midstate[4 * i + 1]) << 8) |
                       (uint32_t(midstate[4 * i + 2]) << 16) | (uint32_t(midstate[4 * i + 3]) << 24);
        uint32_t full[8];
        Sha256TransformState(full, data + 64, state);
        ASSERT_EQ(StateDigest(full), OpenSslSha256(header.data(), header.size()));

        unsigned char plain[WORK_DATA_SIZE];
        std::memcpy(plain, data, sizeof(plain));
        ReverseWords(plain, sizeof(plain));
        EXPECT_EQ(0, std::memcmp(plain, header.data(), header.size()));
        EXPECT_EQ(plain[80], 0x80);
        EXPECT_EQ(plain[126], 0x02);
        EXPECT_EQ(plain[127], 0x80);

        unsigned char h1[WORK_HASH1_SIZE];
        std::memcpy(h1, hash1, sizeof(h1));
        ReverseWords(h1, sizeof(h1));
        unsigned char expected[WORK_HASH1_SIZE] = {};
        expected[32] = 0x80;
        expected[62] = 0x01;
        EXPECT_EQ(0, std::memcmp(h1, expected, sizeof(h1)));
    }
}

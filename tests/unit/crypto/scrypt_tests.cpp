#include "crypto/scrypt.h"

#include "crypto/hash.h"
#include "crypto/scrypt_internal.h"
#include "testutil/seededdraws.h"
#include "util/strencodings.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> RandomBytes(CSeededDraws& rng, size_t n) {
    std::vector<unsigned char> v(n);
    rng.Fill(v.data(), v.size());
    return v;
}

// OpenSSL's scrypt with our parameters: the oracle, not the implementation.
uint256 OpenSslScrypt(std::span<const unsigned char> password, std::span<const unsigned char> salt) {
    static const unsigned char none = 0;
    uint256 out;
    EXPECT_EQ(EVP_PBE_scrypt(reinterpret_cast<const char*>(password.empty() ? &none : password.data()), password.size(),
                             salt.empty() ? &none : salt.data(), salt.size(), SCRYPT_TABLE_ENTRIES, 1, 1, 0,
                             out.begin(), out.size()),
              1);
    return out;
}

// A table buffer that starts on a 64-byte boundary.
struct AlignedTable {
    std::vector<unsigned char> storage = std::vector<unsigned char>(SCRYPT_SCRATCHPAD_SIZE);
    uint32_t* get() {
        const size_t nPad =
            (SCRYPT_TABLE_ALIGNMENT - reinterpret_cast<uintptr_t>(storage.data()) % SCRYPT_TABLE_ALIGNMENT) %
            SCRYPT_TABLE_ALIGNMENT;
        return reinterpret_cast<uint32_t*>(storage.data() + nPad);
    }
};

// The core exactly as the algorithm reads, on Salsa208Mix: the plain variant the fast ones must equal.
void ReferenceCore(uint32_t X[32], uint32_t* V) {
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        std::memcpy(&V[32 * i], X, 128);
        Salsa208Mix(&X[0], &X[16]);
        Salsa208Mix(&X[16], &X[0]);
    }
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        const uint32_t j = X[16] % SCRYPT_TABLE_ENTRIES;
        for (size_t k = 0; k < 32; k++)
            X[k] ^= V[32 * j + k];
        Salsa208Mix(&X[0], &X[16]);
        Salsa208Mix(&X[16], &X[0]);
    }
}

TEST(Scrypt, BlockHashKnownAnswer) {
    const std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> header{};
    const uint256 h = ScryptBlockHash(header);
    EXPECT_EQ(h.ToHex(), "694b3a55a61339b43c01421b13f710e22e33a7eabda1cd48103bb9f376081d16");
    // It is RFC 7914 scrypt with the header as password and salt.
    EXPECT_EQ(h, OpenSslScrypt(header, header));
}

TEST(Scrypt, MatchesOpenSslOnRandomInputs) {
    CSeededDraws rng(1110);
    std::vector<unsigned char> scratch(SCRYPT_SCRATCHPAD_SIZE);
    for (int i = 0; i < 300; i++) {
        // Mostly short inputs, some past the HMAC block size so that the key is hashed first.
        const auto password = RandomBytes(rng, rng() % (i % 10 == 0 ? 300 : 90));
        const auto salt = RandomBytes(rng, rng() % 90);
        ASSERT_EQ(ScryptN1024SaltedWithScratch(password, salt, scratch.data()), OpenSslScrypt(password, salt)) << i;
    }
    for (int i = 0; i < 30; i++) {
        std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> header;
        for (auto& b : header)
            b = static_cast<unsigned char>(rng());
        ASSERT_EQ(ScryptBlockHash(header), OpenSslScrypt(header, header)) << i;
    }
}

TEST(Scrypt, EveryCoreEqualsThePlainOne) {
    CSeededDraws rng(42);
    AlignedTable table;
    for (int i = 0; i < 8; i++) {
        uint32_t plain[32], portable[32];
        for (auto& w : plain)
            w = static_cast<uint32_t>(rng());
        std::memcpy(portable, plain, sizeof(plain));
#if defined(TOVALINT_SCRYPT_SSE2)
        uint32_t sse2[32];
        std::memcpy(sse2, plain, sizeof(plain));
        ScryptCoreSse2(sse2, table.get());
#endif
        ReferenceCore(plain, table.get());
        ScryptCorePortable(portable, table.get());
        EXPECT_EQ(0, std::memcmp(portable, plain, sizeof(plain))) << i;
#if defined(TOVALINT_SCRYPT_SSE2)
        EXPECT_EQ(0, std::memcmp(sse2, plain, sizeof(plain))) << i;
#endif
    }
}

TEST(Scrypt, PlainCoreWithPbkdf2IsScrypt) {
    // The reference core between our PBKDF2 steps gives OpenSSL's scrypt, which pins Salsa208Mix down too.
    CSeededDraws rng(5);
    AlignedTable table;
    const auto password = RandomBytes(rng, 80);
    unsigned char b[128];
    Pbkdf2HmacSha256(password, password, 1, b, sizeof(b));
    uint32_t x[32];
    for (int i = 0; i < 32; i++)
        x[i] = b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | uint32_t(b[4 * i + 3]) << 24;
    ReferenceCore(x, table.get());
    for (int i = 0; i < 32; i++)
        for (int k = 0; k < 4; k++)
            b[4 * i + k] = static_cast<unsigned char>(x[i] >> (8 * k));
    uint256 out;
    Pbkdf2HmacSha256(password, std::span<const unsigned char>(b, sizeof(b)), 1, out.begin(), out.size());
    EXPECT_EQ(out, OpenSslScrypt(password, password));
}

TEST(Scrypt, ScratchBufferOfAnyAlignmentStaysInItsBounds) {
    const std::vector<unsigned char> password = {'p', 'a', 's', 's'};
    const uint256 expect = ScryptN1024(password);
    EXPECT_EQ(expect, ScryptN1024Salted(password, password));
    constexpr size_t GUARD = 256;
    constexpr unsigned char FILL = 0xa5;
    for (size_t nOffset : {0, 1, 4, 17, 32, 63}) {
        std::vector<unsigned char> buffer(GUARD + SCRYPT_SCRATCHPAD_SIZE + GUARD, FILL);
        unsigned char* scratch = buffer.data() + GUARD + nOffset;
        EXPECT_EQ(ScryptN1024WithScratch(password, scratch), expect) << nOffset;
        const size_t nStart = static_cast<size_t>(scratch - buffer.data());
        for (size_t i = 0; i < buffer.size(); i++) {
            if (i >= nStart && i < nStart + SCRYPT_SCRATCHPAD_SIZE) continue;
            ASSERT_EQ(buffer[i], FILL) << "offset " << nOffset << " byte " << i;
        }
    }
}

TEST(Scrypt, IteratedRounds) {
    const std::vector<unsigned char> password = {'p', 'w'};
    const std::vector<unsigned char> salt = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint256 first = ScryptN1024Salted(password, salt);
    const uint256 second = ScryptN1024Salted(password, std::span<const unsigned char>(first.begin(), first.size()));
    const uint256 third = ScryptN1024Salted(password, std::span<const unsigned char>(second.begin(), second.size()));
    EXPECT_EQ(ScryptIterated(password, salt, 0), first);
    EXPECT_EQ(ScryptIterated(password, salt, 1), first);
    EXPECT_EQ(ScryptIterated(password, salt, 2), second);
    EXPECT_EQ(ScryptIterated(password, salt, 3), third);
    EXPECT_NE(second, first);
}

} // namespace

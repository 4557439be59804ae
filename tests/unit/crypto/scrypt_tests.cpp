/*
 * Compares the scrypt code with two references: OpenSSL's EVP_PBE_scrypt for whole hashes, and
 * ReferenceCore for the table-mixing step alone. A whole hash runs PBKDF2 to get a 128-byte state,
 * mixes that state against a large table, then runs PBKDF2 again; one test wraps ReferenceCore in
 * those two steps to tie it to OpenSSL as well. The batch calls are then held to the single-header
 * hash. Random inputs come from fixed seeds, so a failing case can be repeated. The cores rewrite
 * their state in place, so each test copies the input before running the first core.
 */
#include "crypto/scrypt.h"

#include "crypto/hash.h"
#include "crypto/scrypt_internal.h"
#include "testutil/seededdraws.h"
#include "util/strencodings.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

std::vector<unsigned char> RandomBytes(CSeededDraws& rng, size_t n) {
    std::vector<unsigned char> v(n);
    rng.Fill(v.data(), v.size());
    return v;
}

// OpenSSL's scrypt with our parameters: the oracle, not the implementation.
uint256 OpenSslScrypt(std::span<const unsigned char> password, std::span<const unsigned char> salt) {
    // Gives OpenSSL a valid address for an empty input, since data() of an empty span may be null.
    static const unsigned char none = 0;
    uint256 out;
    // N is the table size, with r = 1 and p = 1; the 0 after them selects OpenSSL's default memory
    // limit. EXPECT is used because gtest's ASSERT macros cannot appear in a function that returns
    // a value.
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
        // The outer remainder covers storage that is already aligned. With 64-byte alignment, an
        // address 16 past a boundary gives 64 - 16 = 48 bytes of padding, while one on a boundary
        // gives 64 % 64 = 0 instead of a wasted 64.
        const size_t nPad =
            (SCRYPT_TABLE_ALIGNMENT - reinterpret_cast<uintptr_t>(storage.data()) % SCRYPT_TABLE_ALIGNMENT) %
            SCRYPT_TABLE_ALIGNMENT;
        return reinterpret_cast<uint32_t*>(storage.data() + nPad);
    }
};

// The core exactly as the algorithm reads, on Salsa208Mix: the plain variant the fast ones must equal.
void ReferenceCore(uint32_t X[32], uint32_t* V) {
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        // Entry i must hold the state as it was before the i-th mix, so the copy comes first. This
        // loop writes the whole table, so nothing left by an earlier user of the buffer can reach
        // the result.
        std::memcpy(&V[32 * i], X, 128);
        Salsa208Mix(&X[0], &X[16]);
        // Uses the first half as just updated by the line above; swapping the two calls would give
        // another function.
        Salsa208Mix(&X[16], &X[0]);
    }
    for (size_t i = 0; i < SCRYPT_TABLE_ENTRIES; i++) {
        // The table index comes from the first word of the second half, read before the XOR below
        // changes it. Each lookup therefore depends on the previous round's result.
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
        // The scratch buffer is reused without clearing, so a result that depended on its old
        // contents would show up here.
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
        // Copies are taken before any core runs, because ReferenceCore overwrites plain with its
        // result.
        std::memcpy(portable, plain, sizeof(plain));
#if defined(TOVALINT_SCRYPT_SSE2)
        uint32_t sse2[32];
        std::memcpy(sse2, plain, sizeof(plain));
        ScryptCoreSse2(sse2, table.get());
#endif
        // The cores take turns on one table, so each must fill it for itself rather than rely on
        // what the last one left.
        ReferenceCore(plain, table.get());
        ScryptCorePortable(portable, table.get());
        EXPECT_EQ(0, std::memcmp(portable, plain, sizeof(plain))) << i;
#if defined(TOVALINT_SCRYPT_SSE2)
        EXPECT_EQ(0, std::memcmp(sse2, plain, sizeof(plain))) << i;
#endif
    }
}

const ScryptBatchCore ALL_BATCH_CORES[] = {ScryptBatchCore::PORTABLE, ScryptBatchCore::INTERLEAVED,
                                           ScryptBatchCore::AVX2};

const char* CoreName(ScryptBatchCore core) {
    switch (core) {
    case ScryptBatchCore::PORTABLE:
        return "portable";
    case ScryptBatchCore::INTERLEAVED:
        return "interleaved";
    case ScryptBatchCore::AVX2:
        return "AVX2";
    }
    // Reached only for a value outside the listed enumerators; a new core needs its own case
    // above.
    return "?";
}

std::vector<ScryptBlockHeader> RandomHeaders(CSeededDraws& rng, size_t n) {
    std::vector<ScryptBlockHeader> headers(n);
    for (auto& header : headers)
        rng.Fill(header.data(), header.size());
    return headers;
}

// The multi-lane cores on states straight from the generator, every lane its own, against the plain core; the
// tables of all lanes lie in one buffer at the stride the cores use.
TEST(Scrypt, MultiLaneCoresEqualThePlainOne) {
    CSeededDraws rng(77);
    AlignedTable plainTable;
    for (ScryptBatchCore core : {ScryptBatchCore::INTERLEAVED, ScryptBatchCore::AVX2}) {
        SCOPED_TRACE(CoreName(core));
        if (!ScryptBatchCoreAvailable(core)) {
            std::cout << "[ NOTE ] the " << CoreName(core) << " core is not available on this processor\n";
            continue;
        }
        const size_t nLanes = ScryptBatchCoreLanes(core);
        // The stride is counted in 32-bit words, hence the factor 4. The extra
        // SCRYPT_TABLE_ALIGNMENT bytes leave room to move the start of the tables up to a
        // boundary.
        std::vector<unsigned char> storage(nLanes * SCRYPT_LANE_STRIDE_WORDS * 4 + SCRYPT_TABLE_ALIGNMENT);
        uint32_t* V = ScryptTableIn(storage.data());
        // The second round meets tables already filled by the first.
        for (int round = 0; round < 2; round++) {
            std::vector<std::array<uint32_t, 32>> lanes(nLanes), expected(nLanes);
            for (size_t l = 0; l < nLanes; l++) {
                for (auto& w : lanes[l])
                    w = static_cast<uint32_t>(rng());
                // The expected state is worked out before the multi-lane core overwrites lanes.
                expected[l] = lanes[l];
                ReferenceCore(expected[l].data(), plainTable.get());
            }
            // Views the contiguous 32-word arrays as the rows the cores take, which holds only
            // while SCRYPT_STATE_WORDS is 32.
            auto* X = reinterpret_cast<uint32_t(*)[SCRYPT_STATE_WORDS]>(lanes.data());
            // Without TOVALINT_SCRYPT_AVX2 there is no second branch, so the availability check
            // above must already have skipped AVX2; otherwise the lanes would stay unmixed and the
            // comparison would fail.
            if (core == ScryptBatchCore::INTERLEAVED) {
                ScryptCoreInterleaved(X, V);
#if defined(TOVALINT_SCRYPT_AVX2)
            } else {
                ScryptCoreAvx2(X, V);
#endif
            }
            for (size_t l = 0; l < nLanes; l++)
                EXPECT_EQ(lanes[l], expected[l]) << "lane " << l;
        }
    }
}

// Every core behind the batch call, on batch sizes around its lane count, against the single hash and OpenSSL.
TEST(Scrypt, BatchOnEveryCoreEqualsTheSingleHash) {
    CSeededDraws rng(6400);
    for (ScryptBatchCore core : ALL_BATCH_CORES) {
        SCOPED_TRACE(CoreName(core));
        if (!ScryptBatchCoreAvailable(core)) {
            std::cout << "[ NOTE ] the " << CoreName(core) << " core is not available on this processor\n";
            continue;
        }
        const size_t nLanes = ScryptBatchCoreLanes(core);
        // Covers an empty batch, one header, and one less than, exactly and one more than a full
        // group. The size_t braces give the list a single element type.
        for (size_t n : {size_t{0}, size_t{1}, nLanes - 1, nLanes, nLanes + 1, size_t{64}}) {
            SCOPED_TRACE(n);
            const auto headers = RandomHeaders(rng, n);
            std::vector<uint256> out(n);
            ScryptBlockHashBatchOn(core, headers, out);
            for (size_t i = 0; i < n; i++) {
                ASSERT_EQ(out[i], ScryptBlockHash(headers[i])) << i;
                ASSERT_EQ(out[i], OpenSslScrypt(headers[i], headers[i])) << i;
            }
        }
    }
}

// The call that picks its cores: every size up to past two groups of the widest core, each remainder going to
// the core it suits, and equal headers within one batch.
TEST(Scrypt, BatchEqualsTheSingleHash) {
    CSeededDraws rng(6401);
    const size_t nWidest = ScryptBatchCoreLanes(ScryptBatchCoreInUse());
    // With 8 lanes, for example, this runs from 0 to 17 headers: two full groups and one left
    // over.
    for (size_t n = 0; n <= 2 * nWidest + 1; n++) {
        SCOPED_TRACE(n);
        auto headers = RandomHeaders(rng, n);
        if (n > 2) headers[n - 1] = headers[0];
        // The outputs start as 1, so a slot the batch failed to write would not match its hash.
        std::vector<uint256> out(n, uint256(1));
        ScryptBlockHashBatch(headers, out);
        for (size_t i = 0; i < n; i++)
            ASSERT_EQ(out[i], ScryptBlockHash(headers[i])) << i;
    }
    const std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> zero{};
    std::vector<uint256> one(1);
    ScryptBlockHashBatch(std::vector<ScryptBlockHeader>{zero}, one);
    EXPECT_EQ(one[0].ToHex(), "694b3a55a61339b43c01421b13f710e22e33a7eabda1cd48103bb9f376081d16");
}

TEST(Scrypt, BatchRefusesMismatchedSpans) {
    const std::vector<ScryptBlockHeader> headers(3);
    std::vector<uint256> out(2);
    EXPECT_THROW(ScryptBlockHashBatch(headers, out), std::invalid_argument);
    EXPECT_THROW(ScryptBlockHashBatchOn(ScryptBatchCore::PORTABLE, headers, out), std::invalid_argument);
    // An empty output for three headers must throw as well, not pass as a batch with nothing to
    // do.
    std::vector<uint256> none;
    EXPECT_THROW(ScryptBlockHashBatch(headers, none), std::invalid_argument);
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
    // Writes the words back in the same byte order, as the second PBKDF2 takes the mixed block as
    // its salt.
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
        // Shifting the start by up to 63 bytes varies the alignment and still leaves at least 256
        // - 63 = 193 guard bytes after the scratch area.
        unsigned char* scratch = buffer.data() + GUARD + nOffset;
        EXPECT_EQ(ScryptN1024WithScratch(password, scratch), expect) << nOffset;
        const size_t nStart = static_cast<size_t>(scratch - buffer.data());
        for (size_t i = 0; i < buffer.size(); i++) {
            // Bytes inside the scratch area may hold anything; all others must still carry the
            // fill value.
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
    // Counts 0 and 1 both mean a single round. From 2 on, each digest becomes the salt of the next
    // round while the password stays the same.
    EXPECT_EQ(ScryptIterated(password, salt, 0), first);
    EXPECT_EQ(ScryptIterated(password, salt, 1), first);
    EXPECT_EQ(ScryptIterated(password, salt, 2), second);
    EXPECT_EQ(ScryptIterated(password, salt, 3), third);
    // If the salt had no effect, all rounds would be equal and the checks above would prove
    // nothing.
    EXPECT_NE(second, first);
}

} // namespace

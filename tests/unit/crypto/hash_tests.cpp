/*
 * Tests the hashing functions with fixed known answers, with OpenSSL's HMAC and PBKDF2 as a
 * reference on drawn inputs, and with pairs of calls that must give the same bytes. Inputs reach
 * the functions as byte spans, containers, iterator ranges or serialized records, and digests are
 * mostly compared as hex text so that a mismatch is readable. The HMAC tests lean on one helper
 * that runs init, update and final in that order; the PBKDF2 tests also derive from a context
 * keyed beforehand. Drawn inputs come from fixed seeds, so a failure repeats on the next run.
 */
#include "crypto/hash.h"

#include "testutil/seededdraws.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The span borrows the string's storage. A temporary such as msg.substr(0, split) is fine inside a
// call, since it lives until the full expression ends, but the span must not be kept beyond that.
// Zero bytes inside the string count, because the length comes from size().
std::span<const unsigned char> Bytes(const std::string& str) {
    return {reinterpret_cast<const unsigned char*>(str.data()), str.size()};
}

// Each call advances the generator, so adding, removing or reordering calls changes the inputs of
// later cases. With n = 0 the result is empty and its data() may be null.
std::vector<unsigned char> RandomBytes(CSeededDraws& rng, size_t n) {
    std::vector<unsigned char> v(n);
    rng.Fill(v.data(), v.size());
    return v;
}

// One-shot MAC over a fresh context, which also serves as the reference for messages fed in
// pieces.
std::string HmacHex(std::span<const unsigned char> key, std::span<const unsigned char> msg) {
    HmacSha256Context ctx;
    HmacSha256Init(ctx, key);
    HmacSha256Update(ctx, msg);
    unsigned char out[HMAC_SHA256_DIGEST_SIZE];
    HmacSha256Final(ctx, out);
    return ToHexString(out, out + sizeof(out));
}

TEST(Hash, DoubleSha256OfTheEmptyInput) {
    const uint256 h = DoubleSha256(std::span<const unsigned char>());
    EXPECT_EQ(h.ToHex(), "56944c5d3f98413ef45cf54545538103cc9f298e0575820ad3591376e2e0f65d");
    // The digest bytes as produced are the value's bytes from the least significant one up.
    EXPECT_EQ(ToHexString(h.begin(), h.end()), "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456");
    // It is SHA-256 applied to the 32-byte SHA-256 digest of the empty message.
    unsigned char first[32], second[32];
    Sha256(nullptr, 0, first);
    // The second pass takes the 32 raw digest bytes, not their hex text.
    Sha256(first, sizeof(first), second);
    EXPECT_EQ(ToHexString(second, second + 32), ToHexString(h.begin(), h.end()));
}

TEST(Hash, RangeFormsAgree) {
    const std::vector<unsigned char> v = {'a', 'b', 'c'};
    EXPECT_EQ(DoubleSha256(v), DoubleSha256(v.begin(), v.end()));
    EXPECT_EQ(DoubleSha256(v), DoubleSha256(Bytes("abc")));
    // Ranges of wider elements hash their bytes.
    const uint32_t words[2] = {0x64636261, 0x00000065}; // "abcde\0\0\0" on a little-endian host
    // The explicit length 8 keeps the three trailing zero bytes; built from the literal alone, the
    // string would stop after "abcde". The second word, 0x65, lies in memory as 65 00 00 00.
    EXPECT_EQ(DoubleSha256(words, words + 2), DoubleSha256(Bytes(std::string("abcde\0\0\0", 8))));
    EXPECT_EQ(KeyHash160(v), KeyHash160(v.begin(), v.end()));
}

TEST(Hash, SingleDigestsKnownAnswers) {
    unsigned char ripemd[RIPEMD160_DIGEST_SIZE];
    Ripemd160({}, ripemd);
    EXPECT_EQ(ToHexString(ripemd, ripemd + 20), "9c1185a5c5e9fc54612808977ee8f548b2258d31");
    Ripemd160(Bytes("abc"), ripemd);
    EXPECT_EQ(ToHexString(ripemd, ripemd + 20), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");

    unsigned char sha1[SHA1_DIGEST_SIZE];
    Sha1(Bytes("abc"), sha1);
    EXPECT_EQ(ToHexString(sha1, sha1 + 20), "a9993e364706816aba3e25717850c26c9cd0d89d");

    unsigned char sha512[SHA512_DIGEST_SIZE];
    Sha512(Bytes("abc"), sha512);
    EXPECT_EQ(ToHexString(sha512, sha512 + 64), "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                                "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Hash, KeyHash160IsRipemd160OfSha256) {
    // The well-known hash of the empty key, shown reversed as a uint160.
    const uint160 empty = KeyHash160(std::span<const unsigned char>());
    EXPECT_EQ(ToHexString(empty.begin(), empty.end()), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");

    // The same point in compressed (33-byte) and uncompressed (65-byte) form has two different ids.
    std::vector<unsigned char> compressed(33, 0x11), uncompressed(65, 0x11);
    compressed[0] = 0x02;
    uncompressed[0] = 0x04;
    // The bytes after the prefix are the same filler, so only the prefix and the length separate
    // the two inputs.
    EXPECT_NE(KeyHash160(compressed), KeyHash160(uncompressed));

    unsigned char sha[32], expect[20];
    Sha256(compressed.data(), compressed.size(), sha);
    Ripemd160(std::span<const unsigned char>(sha, 32), expect);
    const uint160 id = KeyHash160(compressed);
    EXPECT_EQ(ToHexString(id.begin(), id.end()), ToHexString(expect, expect + 20));
}

// Pairs a fixed-width integer with a variable-length vector, so the serialized form shows both
// byte order and a length prefix.
struct SampleRecord {
    int32_t n = 0;
    std::vector<unsigned char> vch;
    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.n, obj.vch); }
};

TEST(Hash, DoubleSha256OfARecordHashesItsSerialization) {
    SampleRecord rec;
    rec.n = 0x01020304;
    rec.vch = {0xaa, 0xbb};
    CDataStream ss(STREAM_HASHING, NODE_PROTOCOL_VERSION);
    ss << rec;
    // 0x01020304 is written low byte first as 04 03 02 01, then comes the vector's size 02, then
    // aa bb: seven bytes in total.
    EXPECT_EQ(ToHexString(ss.begin(), ss.end()), "0403020102aabb");
    const std::vector<unsigned char> serialized(ss.begin(), ss.end());
    EXPECT_EQ(DoubleSha256(rec), DoubleSha256(serialized));
    // A byte vector is hashed as its bytes, without a length in front.
    EXPECT_NE(DoubleSha256(rec.vch), DoubleSha256(std::vector<unsigned char>{0x02, 0xaa, 0xbb}));
    EXPECT_EQ(DoubleSha256(rec.vch), DoubleSha256(rec.vch.begin(), rec.vch.end()));
}

TEST(Hash, HmacSha256KnownAnswers) {
    struct Case {
        std::vector<unsigned char> key;
        std::string msg;
        const char* mac;
    };
    const Case cases[] = {
        {std::vector<unsigned char>(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {{'J', 'e', 'f', 'e'},
         "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // A key longer than a block is hashed first.
        {std::vector<unsigned char>(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HmacHex(c.key, Bytes(c.msg)), c.mac) << c.msg;
}

TEST(Hash, HmacSha256MatchesOpenSslAcrossKeyLengths) {
    CSeededDraws rng(20260101);
    // 64 bytes is used as it is, 65 is hashed first; the empty key is allowed.
    for (size_t nKey : {0, 1, 32, 63, 64, 65, 200}) {
        // 55 is the longest tail that still shares a 64-byte SHA-256 block with its padding: 55 +
        // 1 marker byte + 8 length bytes = 64. A 64-byte message fills a block exactly and pushes
        // the padding into another.
        for (size_t nMsg : {0, 1, 55, 64, 200}) {
            const auto key = RandomBytes(rng, nKey);
            const auto msg = RandomBytes(rng, nMsg);
            unsigned char expect[EVP_MAX_MD_SIZE];
            unsigned int nExpect = 0;
            // Stands in for the data() of an empty vector, which may be null. It is passed with
            // length 0, so its value does not matter.
            static const unsigned char none = 0;
            // HMAC returns null on failure; the assertion stops the test before an unfilled buffer
            // is compared.
            ASSERT_NE(HMAC(EVP_sha256(), nKey ? key.data() : &none, static_cast<int>(nKey), nMsg ? msg.data() : &none,
                           nMsg, expect, &nExpect),
                      nullptr);
            EXPECT_EQ(HmacHex(key, msg), ToHexString(expect, expect + nExpect)) << nKey << " " << nMsg;
        }
    }
}

TEST(Hash, HmacContextFedInPiecesOrCopied) {
    const std::string msg = "a message that crosses the sixty-four byte block boundary of SHA-256 twice over....";
    const std::string whole = HmacHex(Bytes("key"), Bytes(msg));
    HmacSha256Context keyed;
    HmacSha256Init(keyed, Bytes("key"));
    // The message has 83 bytes. Splits 0 and 83 make one update empty; 63 leaves the block one
    // byte short, so the second update must complete it and carry 19 bytes on; 64 ends the first
    // update exactly on the boundary.
    for (size_t split : {size_t(0), size_t(1), size_t(63), size_t(64), msg.size()}) {
        HmacSha256Context ctx = keyed; // a keyed context is reusable through copies
        HmacSha256Update(ctx, Bytes(msg.substr(0, split)));
        HmacSha256Update(ctx, Bytes(msg.substr(split)));
        unsigned char out[32];
        HmacSha256Final(ctx, out);
        EXPECT_EQ(ToHexString(out, out + 32), whole) << split;
    }
}

TEST(Hash, Pbkdf2KnownAnswer) {
    unsigned char out[64];
    // 64 bytes of output need two 32-byte blocks, so the block counter is covered as well as the
    // first block.
    Pbkdf2HmacSha256(Bytes("passwd"), Bytes("salt"), 1, out, sizeof(out));
    EXPECT_EQ(ToHexString(out, out + 64), "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(Hash, Pbkdf2MatchesOpenSslAndTruncatesTheLastBlock) {
    CSeededDraws rng(7);
    for (unsigned int nIterations : {1u, 2u, 5u, 1000u}) {
        // Lengths sit around multiples of the 32-byte digest: 33 takes one byte from a second
        // block, and 100 is three full blocks plus 4 bytes.
        for (size_t nLen : {1, 20, 31, 32, 33, 64, 65, 100}) {
            // Lengths run from 0 to 99, so passwords can be empty or exceed the 64-byte HMAC
            // block, where the key is hashed first.
            const auto password = RandomBytes(rng, rng() % 100);
            const auto salt = RandomBytes(rng, rng() % 100);
            std::vector<unsigned char> expect(nLen), out(nLen);
            static const unsigned char none = 0;
            ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.empty() ? &none : password.data()),
                                        static_cast<int>(password.size()), salt.empty() ? &none : salt.data(),
                                        static_cast<int>(salt.size()), static_cast<int>(nIterations), EVP_sha256(),
                                        static_cast<int>(nLen), expect.data()),
                      1);
            Pbkdf2HmacSha256(password, salt, nIterations, out.data(), nLen);
            EXPECT_EQ(out, expect) << nIterations << " " << nLen;

            // Deriving from a context keyed once gives the same bytes.
            HmacSha256Context keyed;
            HmacSha256Init(keyed, password);
            std::vector<unsigned char> fromKeyed(nLen);
            Pbkdf2HmacSha256(keyed, salt, nIterations, fromKeyed.data(), nLen);
            EXPECT_EQ(fromKeyed, expect);
        }
    }
    // A shorter output is a prefix of a longer one: only the last block is cut.
    unsigned char longer[96], shorter[40];
    // 96 bytes are three whole blocks, while 40 are one block plus the first 8 bytes of the
    // second. The requested length must therefore not influence the derived bytes.
    Pbkdf2HmacSha256(Bytes("p"), Bytes("s"), 3, longer, sizeof(longer));
    Pbkdf2HmacSha256(Bytes("p"), Bytes("s"), 3, shorter, sizeof(shorter));
    EXPECT_EQ(ToHexString(shorter, shorter + 40), ToHexString(longer, longer + 40));
    // No iteration beyond the first is run for a count of 0.
    unsigned char zero[32], one[32];
    // The first HMAC pass must not depend on the count, or a count of 0 would no longer match a
    // count of 1.
    Pbkdf2HmacSha256(Bytes("p"), Bytes("s"), 0, zero, sizeof(zero));
    Pbkdf2HmacSha256(Bytes("p"), Bytes("s"), 1, one, sizeof(one));
    EXPECT_EQ(ToHexString(zero, zero + 32), ToHexString(one, one + 32));
}

} // namespace

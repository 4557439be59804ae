#include "crypto/key.h"
#include "crypto/secp256k1_verify.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include "testutil/seededdraws.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Hex(const std::string& str) { return ParseHexBytes(str); }
CLockedBytes Locked(const std::string& hex) {
    Bytes v = Hex(hex);
    return CLockedBytes(v.begin(), v.end());
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
uint256 HashFromBytes(const Bytes& v) {
    uint256 h;
    std::copy(v.begin(), v.end(), h.begin());
    return h;
}

const std::string ORDER = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
const std::string ORDER_MINUS_ONE = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140";
const std::string HALF_ORDER = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0";
const std::string HALF_ORDER_PLUS_ONE = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a1";

// secp256k1's generator, the public key of the secret 1.
const std::string G_COMPRESSED = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string G_UNCOMPRESSED = "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
                                   "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

// One fixed key and one fixed signature of a fixed hash by it (r has its top bit set, s is low).
const std::string FIX_SECRET = "00122436485a6c7e90a2b4c6d8eafc0f21334557697b8d9fb1c3d5e7f90b1e30";
const std::string FIX_PUB = "04e9dbc5713115dd7a03efdcc1c04c97dfdcc4d10b8fe6c533a70387b6f4d12566"
                            "6e490d5af22e67f2f4babf259e9bdaf82fa1dd6f8594aa922fd224219dc58324";
const std::string FIX_HASH = "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf";
const std::string FIX_R = "d0e6b2b015d8110ab25d533f9610e395738788e84095e396372f8b3f98dc7130";
const std::string FIX_S = "6c5d86416c065e2e4be76dfaaa9130c1cd384dcf3ba52f129fe37393b6a2b8d9";
// The same key as OpenSSL writes it with explicit curve parameters (as older wallets hold it).
const std::string FIX_EXPLICIT_DER =
    "30820151020101042000122436485a6c7e90a2b4c6d8eafc0f21334557697b8d9fb1c3d5e7f90b1e30a081e33081e0020101302c"
    "06072a8648ce3d0101022100fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f3044042000000000"
    "00000000000000000000000000000000000000000000000000000000042000000000000000000000000000000000000000000000"
    "0000000000000000000704410479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798483ada7726a3c4"
    "655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8022100fffffffffffffffffffffffffffffffebaaedce6af48a03b"
    "bfd25e8cd0364141020101a14403420004e9dbc5713115dd7a03efdcc1c04c97dfdcc4d10b8fe6c533a70387b6f4d125666e490d"
    "5af22e67f2f4babf259e9bdaf82fa1dd6f8594aa922fd224219dc58324";
// A valid key of another curve (prime256v1).
const std::string P256_DER = "30770201010420102a23cad58f66173f5a6cf46d8070d5edd4ee8238232ff49393fd2d98826f90a00a06082a"
                             "8648ce3d030107a14403420004df28cf0e540b8eb8746ebcad098dc04103fde9cd8e714a0fc730df8a822c01"
                             "2f4744d58355d0b667a163359aad15fe944f1cfb9a7936a15a1824959a76d4b4c5";
// ECPrivateKey { version 1, privateKey <32 bytes>, [0] secp256k1 } without the optional public key.
std::string BarePrivateKeyDer(const std::string& secretHex) {
    return "302e0201010420" + secretHex + "a00706052b8104000a";
}

CKey FixedKey() {
    CKey key;
    EXPECT_TRUE(key.SetSecret(Locked(FIX_SECRET)));
    return key;
}

// 32-byte big-endian a - b (a >= b).
Bytes Sub32(const Bytes& a, const Bytes& b) {
    Bytes out(32);
    int borrow = 0;
    for (int i = 31; i >= 0; i--) {
        int d = a[i] - b[i] - borrow;
        borrow = d < 0;
        out[i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
    }
    return out;
}
// 32-byte big-endian a + b as 33 bytes.
Bytes Add32(const Bytes& a, const Bytes& b) {
    Bytes out(33);
    int carry = 0;
    for (int i = 31; i >= 0; i--) {
        int d = a[i] + b[i] + carry;
        carry = d >> 8;
        out[i + 1] = static_cast<unsigned char>(d);
    }
    out[0] = static_cast<unsigned char>(carry);
    return out;
}

// DER pieces: tag, length octets, content.
Bytes Tlv(unsigned char tag, const Bytes& len, const Bytes& content) { return Cat({{tag}, len, content}); }
Bytes Len(size_t n) { return {static_cast<unsigned char>(n)}; }
Bytes Int(const Bytes& content) { return Tlv(0x02, Len(content.size()), content); }
Bytes Seq(const Bytes& content) { return Tlv(0x30, Len(content.size()), content); }
// The strict DER integer of a big-endian number: no leading zero bytes, one 0x00 before a top bit.
Bytes MinimalInt(const Bytes& be) {
    auto first = std::find_if(be.begin(), be.end(), [](unsigned char c) { return c != 0; });
    Bytes content(first, be.end());
    if (content.empty() || content[0] & 0x80) content.insert(content.begin(), 0x00);
    return Int(content);
}

// The r and s of a strict DER signature.
void SplitDer(const Bytes& sig, Bytes& r, Bytes& s) {
    ASSERT_GE(sig.size(), 8u);
    ASSERT_EQ(sig[0], 0x30);
    const size_t lenR = sig[3];
    r.assign(sig.begin() + 4, sig.begin() + 4 + lenR);
    const size_t lenS = sig[5 + lenR];
    s.assign(sig.begin() + 6 + lenR, sig.begin() + 6 + lenR + lenS);
}

// Keys and nonces come from OpenSSL's generator, as key generation and signing do in the node; the hashes are
// reproducible.
TEST(Key, FreshKeysSignLowSAndVerify) {
    CSeededDraws draws(20261226);
    for (int i = 0; i < 1000; i++) {
        CKey key;
        key.MakeNewKey(i % 2 == 0);
        ASSERT_EQ(key.GetPubKey().Raw().size(), i % 2 == 0 ? 33u : 65u);
        uint256 hash;
        draws.Fill(hash.begin(), hash.size());
        Bytes sig;
        ASSERT_TRUE(key.SignHash(hash, sig));
        Bytes r, s;
        SplitDer(sig, r, s);
        ASSERT_TRUE(IsValidSignatureScalar(s.data(), s.size(), true)) << "high S at key " << i;
        ASSERT_TRUE(key.VerifyHash(hash, sig));
        if (i % 50 == 0) {
            ASSERT_TRUE(key.VerifyHashWithOpenSsl(hash, sig));
        }
        uint256 other = hash;
        other.SetWord(0, hash.GetWord(0) ^ 1u);
        ASSERT_FALSE(key.VerifyHash(other, sig));
    }
}

TEST(Key, SignaturesOfOneHashDifferAndAnotherKeyRefusesThem) {
    CKey key = FixedKey();
    CKey other;
    other.MakeNewKey(true);
    const uint256 hash = HashFromBytes(Hex(FIX_HASH));
    Bytes a, b;
    ASSERT_TRUE(key.SignHash(hash, a));
    ASSERT_TRUE(key.SignHash(hash, b));
    EXPECT_NE(a, b);
    EXPECT_FALSE(other.VerifyHash(hash, a));
    EXPECT_FALSE(other.VerifyHashWithOpenSsl(hash, a));
}

TEST(Key, EmptyKeyNeitherSignsNorVerifies) {
    CKey key;
    EXPECT_TRUE(key.IsEmpty());
    const uint256 hash = HashFromBytes(Hex(FIX_HASH));
    Bytes sig;
    EXPECT_FALSE(key.SignHash(hash, sig));
    EXPECT_TRUE(sig.empty());
    EXPECT_FALSE(key.SignCompact(hash, sig));
    const Bytes strict = Seq(Cat({Int(Cat({{0x00}, Hex(FIX_R)})), Int(Hex(FIX_S))}));
    EXPECT_FALSE(key.VerifyHash(hash, strict));
    EXPECT_THROW(key.GetPubKey(), key_error);
}

TEST(Key, SecretsKnownAnswersAndRange) {
    struct Case {
        std::string secret;
        bool accepted;
        std::string compressedPub; // empty: not checked
    };
    const Case cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000001", true, G_COMPRESSED},
        {ORDER_MINUS_ONE, true, "0379be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
        {FIX_SECRET, true, ""},
        {"0000000000000000000000000000000000000000000000000000000000000000", false, ""},
        {ORDER, false, ""},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142", false, ""},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secret);
        CKey key;
        ASSERT_EQ(key.SetSecret(Locked(c.secret), true), c.accepted);
        EXPECT_EQ(key.IsEmpty(), !c.accepted);
        if (!c.accepted) continue;
        EXPECT_TRUE(key.IsCompressed());
        if (!c.compressedPub.empty()) {
            EXPECT_EQ(ToHexString(key.GetPubKey().Raw()), c.compressedPub);
        }
        bool fCompressed = false;
        const CLockedBytes secret = key.GetSecret(fCompressed);
        EXPECT_TRUE(fCompressed);
        EXPECT_EQ(ToHexString(secret), c.secret); // leading zero bytes come back as zero bytes
        EXPECT_TRUE(key.SecretMatchesPublicKey());
    }

    CKey key;
    ASSERT_TRUE(key.SetSecret(Locked("0000000000000000000000000000000000000000000000000000000000000001")));
    EXPECT_FALSE(key.IsCompressed());
    EXPECT_EQ(ToHexString(key.GetPubKey().Raw()), G_UNCOMPRESSED);
    // The compressed flag survives a later secret given without it.
    key.UseCompressedForm();
    ASSERT_TRUE(key.SetSecret(Locked(FIX_SECRET), false));
    EXPECT_TRUE(key.IsCompressed());
    EXPECT_EQ(key.GetPubKey().Raw().size(), 33u);
    key.UseUncompressedForm();
    EXPECT_EQ(ToHexString(key.GetPubKey().Raw()), FIX_PUB);
}

TEST(Key, SecretOfWrongLengthThrows) {
    for (size_t len : {0u, 31u, 33u}) {
        CKey key;
        try {
            (void)key.SetSecret(CLockedBytes(len, 1));
            FAIL() << "no exception for " << len << " bytes";
        } catch (const key_error& e) {
            EXPECT_STREQ(e.what(), "CKey::SetSecret() : secret must be 32 bytes");
        }
    }
}

TEST(Key, SecretMatchesPublicKeyNeedsASecret) {
    CKey empty;
    EXPECT_FALSE(empty.SecretMatchesPublicKey());
    CKey pubOnly;
    ASSERT_TRUE(pubOnly.SetPubKey(CPublicKey(Hex(FIX_PUB))));
    try {
        pubOnly.SecretMatchesPublicKey();
        FAIL() << "no exception";
    } catch (const key_error& e) {
        EXPECT_STREQ(e.what(), "CKey::GetSecret() : EC_KEY_get0_private_key failed");
    }
}

TEST(Key, DerPrivateKeysRoundTrip) {
    for (bool fCompressed : {false, true}) {
        CKey key;
        key.MakeNewKey(fCompressed);
        const CLockedBytes der = key.GetPrivKey();
        // Named curve: the secp256k1 object identifier 1.3.132.0.10 appears, no explicit prime.
        const std::string hex = ToHexString(der);
        EXPECT_NE(hex.find("06052b8104000a"), std::string::npos);
        EXPECT_EQ(hex.find("fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f"), std::string::npos);

        CKey loaded;
        ASSERT_TRUE(loaded.LoadDerPrivateKey(der));
        // The stored public key's form comes back with the secret.
        EXPECT_EQ(loaded.GetPubKey(), key.GetPubKey());
        bool f1 = !fCompressed, f2 = false;
        EXPECT_EQ(loaded.GetSecret(f1), key.GetSecret(f2));
        EXPECT_EQ(f1, fCompressed);
        EXPECT_TRUE(loaded.SecretMatchesPublicKey());
        const uint256 hash = HashFromBytes(Hex(FIX_HASH));
        Bytes sig;
        ASSERT_TRUE(loaded.SignHash(hash, sig));
        EXPECT_TRUE(key.VerifyHash(hash, sig));
    }
}

TEST(Key, DerPrivateKeyWithAHybridPublicKeyMatchesItsSecret) {
    // A hybrid point (tag 6 or 7 by the parity of y) names the uncompressed point; the loaded key must still
    // find its secret matching and give the plain uncompressed form.
    for (int nSeed = 1; nSeed <= 2; ++nSeed) {
        CKey key;
        ASSERT_TRUE(key.SetSecret(CLockedBytes(KEY_SECRET_SIZE, static_cast<unsigned char>(0x30 + nSeed)), false));
        const Bytes pub = key.GetPubKey().Raw();
        ASSERT_EQ(pub.size(), 65u);
        CLockedBytes der = key.GetPrivKey();
        ASSERT_EQ(der[der.size() - 65], 0x04);
        der[der.size() - 65] = static_cast<unsigned char>(0x06 | (pub.back() & 1));

        CKey loaded;
        ASSERT_TRUE(loaded.LoadDerPrivateKey(der));
        EXPECT_TRUE(loaded.SecretMatchesPublicKey());
        EXPECT_EQ(loaded.GetPubKey().Raw(), pub);
        bool fCompressed = true;
        (void)loaded.GetSecret(fCompressed);
        EXPECT_FALSE(fCompressed);
    }
}

TEST(Key, DerPrivateKeyInExplicitFormLoads) {
    CKey key;
    ASSERT_TRUE(key.LoadDerPrivateKey(Locked(FIX_EXPLICIT_DER)));
    EXPECT_EQ(ToHexString(key.GetPubKey().Raw()), FIX_PUB);
    bool fCompressed = true;
    EXPECT_EQ(ToHexString(key.GetSecret(fCompressed)), FIX_SECRET);
    EXPECT_FALSE(fCompressed);
    EXPECT_TRUE(key.SecretMatchesPublicKey());
    // It reloads from what it writes.
    CKey again;
    ASSERT_TRUE(again.LoadDerPrivateKey(key.GetPrivKey()));
    EXPECT_EQ(ToHexString(again.GetPubKey().Raw()), FIX_PUB);
}

TEST(Key, BadDerPrivateKeysAreRefused) {
    const std::string named = BarePrivateKeyDer(FIX_SECRET);
    {
        CKey key;
        ASSERT_TRUE(key.LoadDerPrivateKey(Locked(named))) << "the bare form is the control case";
        bool f = false;
        EXPECT_EQ(ToHexString(key.GetSecret(f)), FIX_SECRET);
    }
    std::string damagedPoint = FIX_EXPLICIT_DER;
    damagedPoint.back() = damagedPoint.back() == '4' ? '5' : '4'; // public key off the curve
    // The fixed secret with the generator as its public key.
    const std::string mismatched = "3074020101"
                                   "0420" +
                                   FIX_SECRET +
                                   "a00706052b8104000a"
                                   "a144034200" +
                                   G_UNCOMPRESSED;
    std::string otherGenerator = FIX_EXPLICIT_DER;
    const size_t g = otherGenerator.find("79be667e");
    otherGenerator.replace(g, 2, "78");
    const struct {
        const char* name;
        std::string hex;
    } cases[] = {
        {"empty", ""},
        {"garbage", "0102030405"},
        {"truncated", named.substr(0, named.size() - 2)},
        {"scalar 0", BarePrivateKeyDer(std::string(64, '0'))},
        {"scalar n", BarePrivateKeyDer(ORDER)},
        {"scalar n + 1", BarePrivateKeyDer("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142")},
        {"public key damaged", damagedPoint},
        {"public key of another secret", mismatched},
        {"explicit parameters of another generator", otherGenerator},
        {"another curve", P256_DER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKey key;
        key.MakeNewKey(true);
        EXPECT_FALSE(key.LoadDerPrivateKey(Locked(c.hex)));
        EXPECT_TRUE(key.IsEmpty());
        EXPECT_FALSE(key.IsCompressed());
    }
}

// What a key shows of itself: its flags, its public key in each form, its secret, and its verdicts on the given
// signatures through VerifyHash and through OpenSSL alone. Verdicts of the complete verifier come first, so that
// a key that holds only libsecp256k1's reading is seen in that state before anything needs OpenSSL's key.
std::string Describe(const CKey& key, const uint256& hash, const std::vector<Bytes>& sigs) {
    auto pubOf = [](const CKey& k) -> std::string {
        try {
            return ToHexString(k.GetPubKey().Raw());
        } catch (const key_error&) {
            return "none";
        }
    };
    std::string out = std::string(key.IsEmpty() ? "empty" : "set") + (key.IsCompressed() ? " compressed" : "");
    out += " pub " + pubOf(key) + " verdicts";
    for (const Bytes& sig : sigs)
        out += key.VerifyHash(hash, sig) ? " 1" : " 0";
    CKey asCompressed = key;
    asCompressed.UseCompressedForm();
    CKey asUncompressed = key;
    asUncompressed.UseUncompressedForm();
    out += " as compressed " + pubOf(asCompressed) + " as uncompressed " + pubOf(asUncompressed);
    bool fCompressed = false;
    try {
        out += " secret " + ToHexString(key.GetSecret(fCompressed)) + (fCompressed ? " compressed" : "");
    } catch (const key_error&) {
        out += " no secret";
    }
    out += " OpenSSL verdicts";
    for (const Bytes& sig : sigs)
        out += key.VerifyHashWithOpenSsl(hash, sig) ? " 1" : " 0";
    return out;
}

TEST(Key, PublicKeyForms) {
    const Bytes compressed = Hex(G_COMPRESSED);
    const Bytes uncompressed = Hex(G_UNCOMPRESSED);
    Bytes negated = compressed; // -G: the other Y
    negated[0] = 0x03;
    Bytes hybridGood = uncompressed; // Y of G is even: hybrid prefix 0x06
    hybridGood[0] = 0x06;
    Bytes hybridBad = uncompressed;
    hybridBad[0] = 0x07;
    Bytes offCurve = uncompressed;
    offCurve[64] ^= 1;
    Bytes badPrefix = compressed;
    badPrefix[0] = 0x04;
    Bytes prefix05 = compressed;
    prefix05[0] = 0x05;
    Bytes longPrefix02 = uncompressed;
    longPrefix02[0] = 0x02;
    Bytes shortPrefix06 = compressed;
    shortPrefix06[0] = 0x06;
    // x = 1 is on the curve; p + 1 names the same field element, but no encoding may exceed p - 1.
    const std::string ONE = std::string(62, '0') + "01";
    const std::string P_PLUS_ONE = "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc30";
    const std::string Y_OF_ONE = "4218f20ae6c646b363db68605822fb14264ca8d2587fdd6fbc750d587e76a7ee";
    // The point whose y is 1.
    const std::string X_OF_Y_ONE = "146d3b65add9f54ccca28533c88e2cbc63f7443e1658783ab41f8ef97c2a10b5";
    const struct {
        const char* name;
        Bytes bytes;
        bool accepted;
        bool compressed;
    } cases[] = {
        {"compressed", compressed, true, true},
        {"compressed, odd Y", negated, true, true},
        {"uncompressed", uncompressed, true, false},
        {"x of 1", Hex("02" + ONE), true, true},
        {"x of 1, uncompressed", Hex("04" + ONE + Y_OF_ONE), true, false},
        {"y of 1", Hex("04" + X_OF_Y_ONE + ONE), true, false},
        // OpenSSL reads the hybrid form, and stake-block signatures are checked against keys loaded this way.
        {"hybrid", hybridGood, true, false},
        {"hybrid with the wrong parity", hybridBad, false, false},
        {"off the curve", offCurve, false, false},
        {"x of 0, not on the curve", Hex("02" + std::string(64, '0')), false, false},
        {"x of p + 1", Hex("02" + P_PLUS_ONE), false, false},
        {"x of p + 1, uncompressed", Hex("04" + P_PLUS_ONE + Y_OF_ONE), false, false},
        {"y of p + 1", Hex("04" + X_OF_Y_ONE + P_PLUS_ONE), false, false},
        {"33 bytes with prefix 04", badPrefix, false, false},
        {"33 bytes with prefix 05", prefix05, false, false},
        {"33 bytes with prefix 06", shortPrefix06, false, false},
        {"65 bytes with prefix 02", longPrefix02, false, false},
        {"point at infinity", {0x00}, false, false},
        {"empty", {}, false, false},
        {"one byte short", Bytes(compressed.begin(), compressed.end() - 1), false, false},
        {"one byte long", Cat({compressed, {0x00}}), false, false},
    };

    // Signatures by the secret 1, whose public key is G: strict, lax (decided by OpenSSL) and high S.
    const uint256 hash = HashFromBytes(Hex(FIX_HASH));
    CKey one;
    ASSERT_TRUE(one.SetSecret(Locked(ONE)));
    Bytes strict;
    ASSERT_TRUE(one.SignHash(hash, strict));
    Bytes r, s;
    SplitDer(strict, r, s);
    const Bytes highS = Seq(Cat({Int(r), MinimalInt(Sub32(Hex(ORDER), Cat({Bytes(32 - s.size(), 0), s})))}));
    const Bytes byAnotherKey = Seq(Cat({Int(Cat({{0x00}, Hex(FIX_R)})), Int(Hex(FIX_S))}));
    const std::vector<Bytes> sigs = {strict, Cat({strict, {0x01}}), highS, byAnotherKey};

    // The state a key is in when it is given the public key: SetPubKey reads it through libsecp256k1 when the
    // key holds no secret, and must leave it exactly as OpenSSL's reading does.
    const struct {
        const char* name;
        std::function<CKey()> make;
        bool fExpectationsHold; // the flags a fresh key gets
    } starts[] = {
        {"fresh key", [] { return CKey(); }, true},
        {"key with a secret",
         [] {
             CKey k;
             EXPECT_TRUE(k.SetSecret(Locked(FIX_SECRET)));
             return k;
         },
         true},
        {"key holding a compressed public key",
         [&] {
             CKey k;
             EXPECT_TRUE(k.SetPubKey(CPublicKey(negated)));
             return k;
         },
         false},
        {"key emptied by a refused public key",
         [&] {
             CKey k;
             EXPECT_FALSE(k.SetPubKey(CPublicKey(offCurve)));
             return k;
         },
         true},
    };
    for (const auto& start : starts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + start.name);
            CKey fast = start.make();
            CKey reference = start.make();
            ASSERT_EQ(fast.SetPubKey(CPublicKey(c.bytes)), c.accepted);
            ASSERT_EQ(reference.SetPubKeyWithOpenSsl(CPublicKey(c.bytes)), c.accepted);
            EXPECT_EQ(fast.IsEmpty(), !c.accepted);
            if (start.fExpectationsHold) {
                EXPECT_EQ(fast.IsCompressed(), c.compressed);
            }
            if (c.accepted) {
                EXPECT_EQ(fast.GetPubKey().Raw(), c.bytes);
            }
            const CKey copy = fast;
            const std::string seen = Describe(fast, hash, sigs);
            EXPECT_EQ(seen, Describe(reference, hash, sigs));
            // Once OpenSSL's key exists, and in a copy taken before it did, nothing looks different.
            EXPECT_EQ(seen, Describe(fast, hash, sigs));
            EXPECT_EQ(seen, Describe(copy, hash, sigs));
            // G in each of its forms verifies the signatures by the secret 1, and no other key does.
            const bool fIsG = c.accepted && c.bytes[0] != 0x03 &&
                              std::equal(compressed.begin() + 1, compressed.end(), c.bytes.begin() + 1);
            EXPECT_NE(seen.find(fIsG ? " verdicts 1 1 1 0 " : " verdicts 0 0 0 0 "), std::string::npos) << seen;
        }
    }
}

// Const calls on one key that holds only libsecp256k1's reading may each find OpenSSL's key missing and make it;
// one of them wins, the others' copies are freed, and every caller sees the same key.
TEST(Key, ConcurrentReadersOfAStrictPublicKey) {
    const CKey signer = FixedKey();
    const uint256 hash = HashFromBytes(Hex(FIX_HASH));
    Bytes sig;
    ASSERT_TRUE(signer.SignHash(hash, sig));
    const Bytes lax = Cat({sig, {0x01}}); // decided by OpenSSL
    for (int round = 0; round < 20; round++) {
        CKey key;
        ASSERT_TRUE(key.SetPubKey(signer.GetPubKey()));
        const CKey& shared = key;
        std::vector<std::thread> readers;
        std::atomic<int> nRight{0};
        for (int t = 0; t < 4; t++)
            readers.emplace_back([&] {
                if (shared.VerifyHash(hash, lax) && shared.VerifyHash(hash, sig) &&
                    shared.GetPubKey() == signer.GetPubKey())
                    nRight++;
            });
        for (std::thread& t : readers)
            t.join();
        EXPECT_EQ(nRight.load(), 4);
    }
}

// A key parsed again, right after itself or after other keys, reads as a thread that never parsed it reads it;
// bytes of the same length that name no point still fail.
TEST(Key, AKeyParsedAgainReadsAsWhenFirstParsed) {
    Bytes other = Hex(G_COMPRESSED);
    other[0] = 0x03; // the other point of the same x
    Bytes notAPoint = Hex(G_UNCOMPRESSED);
    notAPoint.back() ^= 0x01;
    const std::vector<Bytes> vOrder = {Hex(G_COMPRESSED), Hex(G_COMPRESSED), Hex(G_UNCOMPRESSED), other,
                                       Hex(G_COMPRESSED), notAPoint,         Hex(G_UNCOMPRESSED)};
    const auto freshReading = [](const Bytes& pub, bool& fParsed) {
        CSecp256k1PublicKey key{};
        std::thread([&] { fParsed = ParseStrictPublicKey(pub.data(), pub.size(), key); }).join();
        return Bytes(key.data, key.data + sizeof(key.data));
    };
    for (size_t i = 0; i < vOrder.size(); i++) {
        CSecp256k1PublicKey key{};
        const bool fParsed = ParseStrictPublicKey(vOrder[i].data(), vOrder[i].size(), key);
        bool fFresh = false;
        const Bytes fresh = freshReading(vOrder[i], fFresh);
        EXPECT_EQ(fParsed, fFresh) << i;
        EXPECT_EQ(fParsed, vOrder[i] != notAPoint) << i;
        if (fParsed) {
            EXPECT_EQ(Bytes(key.data, key.data + sizeof(key.data)), fresh) << i;
        }
    }
}

// A fast key given a secret keeps the compressed form its public key had, as the key store relies on.
TEST(Key, SecretAfterAStrictPublicKey) {
    for (const std::string& pub : {G_COMPRESSED, G_UNCOMPRESSED}) {
        CKey key;
        ASSERT_TRUE(key.SetPubKey(CPublicKey(Hex(pub))));
        ASSERT_TRUE(key.SetSecret(Locked(std::string(62, '0') + "01"), false));
        EXPECT_EQ(ToHexString(key.GetPubKey().Raw()), pub);
        EXPECT_TRUE(key.SecretMatchesPublicKey());
    }
}

TEST(Key, KeyIdsOfBothForms) {
    // RIPEMD-160 of SHA-256 of the generator in each form, in digest order.
    const CKeyID idCompressed = CPublicKey(Hex(G_COMPRESSED)).ComputeKeyID();
    const CKeyID idUncompressed = CPublicKey(Hex(G_UNCOMPRESSED)).ComputeKeyID();
    EXPECT_EQ(ToHexString(idCompressed.begin(), idCompressed.end()), "751e76e8199196d454941c45d1b3a323f1433bd6");
    EXPECT_EQ(ToHexString(idUncompressed.begin(), idUncompressed.end()), "91b24bf9f5288532960ac687abb035127b1d28a5");
}

TEST(Key, PublicKeySerializesAsAByteVector) {
    const CPublicKey pub(Hex(G_COMPRESSED));
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << pub << CPublicKey();
    EXPECT_EQ(ToHexString(Bytes(ss.begin(), ss.end())), "21" + G_COMPRESSED + "00");
    CPublicKey back(Hex(G_UNCOMPRESSED)), empty(Hex(G_UNCOMPRESSED));
    ss >> back >> empty;
    EXPECT_EQ(back, pub);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Key, CopiesAreIndependent) {
    CKey a = FixedKey();
    CKey b(a);
    EXPECT_EQ(b.GetPubKey(), a.GetPubKey());
    b.MakeNewKey(true);
    EXPECT_NE(b.GetPubKey(), a.GetPubKey());
    EXPECT_EQ(ToHexString(a.GetPubKey().Raw()), FIX_PUB);

    CKey c;
    c = a;
    EXPECT_FALSE(c.IsEmpty());
    EXPECT_EQ(c.GetPubKey(), a.GetPubKey());
    c = c;
    EXPECT_EQ(c.GetPubKey(), a.GetPubKey());

    // Assigning a key without a secret leaves none of the old secret behind.
    CKey pubOnly;
    ASSERT_TRUE(pubOnly.SetPubKey(CPublicKey(Hex(G_COMPRESSED))));
    c = pubOnly;
    EXPECT_TRUE(c.IsCompressed());
    EXPECT_EQ(ToHexString(c.GetPubKey().Raw()), G_COMPRESSED);
    bool f = false;
    EXPECT_THROW(c.GetSecret(f), key_error);
    c = CKey();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_THROW(c.GetPubKey(), key_error);
}

TEST(Key, SignatureScalarRange) {
    const struct {
        std::string hex;
        bool full;
        bool half;
    } cases[] = {
        {"", false, false},
        {"00", false, false},
        {"0000000000000000000000000000000000000000000000000000000000000000", false, false},
        {"01", true, true},
        {HALF_ORDER, true, true},
        {"00" + HALF_ORDER, true, true}, // a DER padding byte does not count
        {HALF_ORDER_PLUS_ONE, true, false},
        {ORDER_MINUS_ONE, true, false},
        {"00" + ORDER_MINUS_ONE, true, false},
        {ORDER, false, false},
        {"01" + std::string(64, '0'), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const Bytes v = Hex(c.hex);
        EXPECT_EQ(IsValidSignatureScalar(v.data(), v.size(), false), c.full);
        EXPECT_EQ(IsValidSignatureScalar(v.data(), v.size(), true), c.half);
    }

    const struct {
        std::string a, b;
        int result;
    } comparisons[] = {
        {"", "", 0},       {"00", "", 0},     {"", "0000", 0},    {"01", "", 1},        {"", "01", -1},
        {"0001", "01", 0}, {"0100", "ff", 1}, {"ff", "0100", -1}, {"1234", "1235", -1}, {"1235", "1234", 1},
    };
    for (const auto& c : comparisons) {
        const Bytes a = Hex(c.a), b = Hex(c.b);
        EXPECT_EQ(CompareBigEndian(a.data(), a.size(), b.data(), b.size()), c.result) << c.a << " vs " << c.b;
    }
}

// Which verifier decides a case: libsecp256k1 (strict DER) or OpenSSL (what strict parsing refuses).
enum class Path { FAST, OPENSSL };

struct AcceptanceCase {
    const char* name;
    Bytes sig;
    bool accepted;
    Path path;
};

std::vector<AcceptanceCase> AcceptanceCases() {
    const Bytes r = Hex(FIX_R); // top bit set: strict DER needs one 0x00 before it
    const Bytes s = Hex(FIX_S); // low, top bit clear
    const Bytes n = Hex(ORDER);
    const Bytes r0 = Cat({{0x00}, r});
    const Bytes highS = Sub32(n, s); // top bit set
    const Bytes body = Cat({Int(r0), Int(s)});
    const Bytes strict = Seq(body);
    auto seqLen = [&](const Bytes& len, const Bytes& content) { return Tlv(0x30, len, content); };
    auto intLen = [&](const Bytes& len, const Bytes& content) { return Tlv(0x02, len, content); };
    const size_t L = body.size();
    return {
        {"strict", strict, true, Path::FAST},
        {"high S", Seq(Cat({Int(r0), Int(Cat({{0x00}, highS}))})), true, Path::FAST},
        {"one byte after the sequence", Cat({strict, {0x00}}), true, Path::OPENSSL},
        {"hash-type byte after the sequence", Cat({strict, {0x01}}), true, Path::OPENSSL},
        {"80 bytes after the sequence", Cat({strict, Bytes(80, 0xAB)}), true, Path::OPENSSL},
        {"sequence length in long form 81", seqLen({0x81, static_cast<unsigned char>(L)}, body), true, Path::OPENSSL},
        {"sequence length in long form 82", seqLen({0x82, 0x00, static_cast<unsigned char>(L)}, body), true,
         Path::OPENSSL},
        {"sequence length in long form 83", seqLen({0x83, 0x00, 0x00, static_cast<unsigned char>(L)}, body), false,
         Path::OPENSSL},
        {"sequence length indefinite", Cat({seqLen({0x80}, body), {0x00, 0x00}}), false, Path::OPENSSL},
        {"R length in long form 81", Seq(Cat({intLen({0x81, 33}, r0), Int(s)})), true, Path::OPENSSL},
        {"S length in long form 81", Seq(Cat({Int(r0), intLen({0x81, 32}, s)})), true, Path::OPENSSL},
        {"S length in long form 82", Seq(Cat({Int(r0), intLen({0x82, 0x00, 32}, s)})), true, Path::OPENSSL},
        {"R negative (padding byte missing)", Seq(Cat({Int(r), Int(s)})), false, Path::FAST},
        {"R padded twice", Seq(Cat({Int(Cat({{0x00, 0x00}, r})), Int(s)})), false, Path::OPENSSL},
        {"S padded", Seq(Cat({Int(r0), Int(Cat({{0x00}, s}))})), false, Path::OPENSSL},
        {"S negative", Seq(Cat({Int(r0), Int(highS)})), false, Path::FAST},
        {"R of zero length", Seq(Cat({Int({}), Int(s)})), false, Path::OPENSSL},
        {"S of zero length", Seq(Cat({Int(r0), Int({})})), false, Path::OPENSSL},
        {"R zero", Seq(Cat({Int({0x00}), Int(s)})), false, Path::FAST},
        {"S zero", Seq(Cat({Int(r0), Int({0x00})})), false, Path::FAST},
        {"S equal to n", Seq(Cat({Int(r0), Int(Cat({{0x00}, n}))})), false, Path::FAST},
        {"S plus n", Seq(Cat({Int(r0), Int(Add32(s, n))})), false, Path::FAST},
        {"R plus n", Seq(Cat({Int(Add32(r, n)), Int(s)})), false, Path::FAST},
        {"R and S swapped", Seq(Cat({Int(s), Int(r0)})), false, Path::FAST},
        {"sequence tag 31", Tlv(0x31, Len(L), body), false, Path::OPENSSL},
        {"integer tag 03", Seq(Cat({Tlv(0x03, Len(33), r0), Int(s)})), false, Path::OPENSSL},
        {"sequence length one too long", seqLen(Len(L + 1), body), false, Path::OPENSSL},
        {"sequence length one too short", seqLen(Len(L - 1), body), false, Path::OPENSSL},
        {"byte after S inside the sequence", Seq(Cat({body, {0x00}})), false, Path::OPENSSL},
        {"truncated", Bytes(strict.begin(), strict.end() - 1), false, Path::OPENSSL},
        {"sequence only", {0x30}, false, Path::OPENSSL},
        {"empty", {}, false, Path::OPENSSL},
    };
}

// What VerifyHash accepts is consensus for block and checkpoint signatures. This table freezes it; both the
// complete verifier and OpenSSL alone must give each verdict, whether the key was read by libsecp256k1 or by
// OpenSSL, and the fast path must either agree or step aside.
TEST(Key, VerifyHashAcceptanceTable) {
    const uint256 hash = HashFromBytes(Hex(FIX_HASH));
    for (bool fCompressed : {false, true}) {
        CKey key = FixedKey();
        if (fCompressed) key.UseCompressedForm();
        const CPublicKey pub = key.GetPubKey();
        for (const AcceptanceCase& c : AcceptanceCases()) {
            SCOPED_TRACE(std::string(c.name) + (fCompressed ? " (compressed key)" : ""));
            // Fresh keys for each case: the first signature OpenSSL has to decide makes OpenSSL's key, and from
            // then on the strict path takes the point from there.
            CKey fast;
            ASSERT_TRUE(fast.SetPubKey(pub));
            CKey viaOpenSsl;
            ASSERT_TRUE(viaOpenSsl.SetPubKeyWithOpenSsl(pub));
            EXPECT_EQ(fast.VerifyHash(hash, c.sig), c.accepted);
            EXPECT_EQ(fast.VerifyHash(hash, c.sig), c.accepted);
            EXPECT_EQ(viaOpenSsl.VerifyHash(hash, c.sig), c.accepted);
            EXPECT_EQ(key.VerifyHash(hash, c.sig), c.accepted);
            EXPECT_EQ(viaOpenSsl.VerifyHashWithOpenSsl(hash, c.sig), c.accepted);
            EXPECT_EQ(key.VerifyHashWithOpenSsl(hash, c.sig), c.accepted);
            const Secp256k1Verdict verdict =
                VerifyStrictDerSignature(pub.Raw().data(), pub.Raw().size(), hash.begin(), c.sig.data(), c.sig.size());
            if (c.path == Path::OPENSSL) {
                EXPECT_EQ(verdict, Secp256k1Verdict::UNPARSED);
            } else {
                EXPECT_EQ(verdict, c.accepted ? Secp256k1Verdict::VALID : Secp256k1Verdict::INVALID);
            }
            // Another hash never verifies.
            uint256 other = hash;
            other.SetWord(3, ~hash.GetWord(3));
            CKey fastOther;
            ASSERT_TRUE(fastOther.SetPubKey(pub));
            EXPECT_FALSE(fastOther.VerifyHash(other, c.sig));
            EXPECT_FALSE(key.VerifyHash(other, c.sig));
            EXPECT_FALSE(key.VerifyHashWithOpenSsl(other, c.sig));
        }
    }
}

TEST(Key, CompactSignaturesRoundTrip) {
    for (bool fCompressed : {false, true}) {
        SCOPED_TRACE(fCompressed ? "compressed" : "uncompressed");
        CKey key;
        key.MakeNewKey(fCompressed);
        std::set<int> headers;
        bool sawHighS = false;
        // Recovery ids 0 and 1 come up about equally often; 2 and 3 need r >= p - n, which signing never gives.
        for (int i = 0; i < 200 && (headers.size() < 2 || !sawHighS); i++) {
            uint256 hash(static_cast<uint64_t>(i) + 1);
            hash.SetWord(5, fCompressed ? 0x5A5A5A5Au : 0xA5A5A5A5u);
            Bytes sig;
            ASSERT_TRUE(key.SignCompact(hash, sig));
            ASSERT_EQ(sig.size(), 65u);
            const int base = fCompressed ? 31 : 27;
            ASSERT_TRUE(sig[0] == base || sig[0] == base + 1) << int(sig[0]);
            headers.insert(sig[0]);
            sawHighS |= !IsValidSignatureScalar(&sig[33], 32, true);

            CKey recovered;
            ASSERT_TRUE(recovered.RecoverFromCompactSignature(hash, sig));
            EXPECT_EQ(recovered.IsCompressed(), fCompressed);
            EXPECT_EQ(recovered.GetPubKey(), key.GetPubKey());
            EXPECT_TRUE(key.VerifyCompactSignature(hash, sig));
            uint256 other = hash;
            other.SetWord(0, hash.GetWord(0) ^ 0x100u);
            EXPECT_FALSE(key.VerifyCompactSignature(other, sig));
        }
        EXPECT_EQ(headers.size(), 2u);
        EXPECT_TRUE(sawHighS) << "compact signatures keep the S that signing gave";
    }
}

// Every header from 27 to 34 recovers, checked against libsecp256k1's own recovery. Recovery ids 2 and 3 need an
// x coordinate r + n below p, so r is chosen small; the recovered key then also verifies (r, s) in DER.
TEST(Key, CompactRecoveryOverEveryHeader) {
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    const uint256 hash = HashFromBytes(Hex(FIX_HASH));
    const Bytes s = Hex(FIX_S);

    auto libRecover = [&](const Bytes& rs64, int recid, Bytes& pub, bool fCompressed) {
        secp256k1_ecdsa_recoverable_signature rsig;
        secp256k1_pubkey key;
        if (!secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &rsig, rs64.data(), recid)) return false;
        if (!secp256k1_ecdsa_recover(ctx, &key, &rsig, hash.begin())) return false;
        pub.assign(fCompressed ? 33 : 65, 0);
        size_t len = pub.size();
        return secp256k1_ec_pubkey_serialize(ctx, pub.data(), &len, &key,
                                             fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED) == 1;
    };

    // The smallest r for which all four recovery ids give a key.
    Bytes r(32, 0);
    bool found = false;
    for (int v = 1; v < 256 && !found; v++) {
        r[31] = static_cast<unsigned char>(v);
        Bytes pub;
        found = true;
        for (int recid = 0; recid < 4 && found; recid++)
            found = libRecover(Cat({r, s}), recid, pub, false);
    }
    ASSERT_TRUE(found);

    for (int header = 27; header <= 34; header++) {
        SCOPED_TRACE(header);
        const bool fCompressed = header >= 31;
        const int recid = (header - 27) % 4;
        const Bytes sig = Cat({{static_cast<unsigned char>(header)}, r, s});
        CKey key;
        ASSERT_TRUE(key.RecoverFromCompactSignature(hash, sig));
        EXPECT_EQ(key.IsCompressed(), fCompressed);
        Bytes expected;
        ASSERT_TRUE(libRecover(Cat({r, s}), recid, expected, fCompressed));
        EXPECT_EQ(key.GetPubKey().Raw(), expected);
        EXPECT_TRUE(key.VerifyCompactSignature(hash, sig));

        const Bytes der = Seq(Cat({MinimalInt(r), MinimalInt(s)}));
        EXPECT_TRUE(key.VerifyHash(hash, der));
        EXPECT_TRUE(key.VerifyHashWithOpenSsl(hash, der));
    }

    // x = r + n at or above p has no point: ids 2 and 3 fail there, as they do in libsecp256k1.
    // p - n is about 1.4 * 2^128, so r = 2^129 is past it.
    const Bytes big = Hex("00000000000000000000000000000002"
                          "00000000000000000000000000000000");
    for (int header : {29, 30, 33, 34}) {
        Bytes pub;
        EXPECT_FALSE(libRecover(Cat({big, s}), (header - 27) % 4, pub, false));
        CKey key;
        EXPECT_FALSE(key.RecoverFromCompactSignature(hash, Cat({{static_cast<unsigned char>(header)}, big, s})));
        EXPECT_TRUE(key.IsEmpty());
    }
    secp256k1_context_destroy(ctx);
}

TEST(Key, MalformedCompactSignaturesAreRefused) {
    CKey signer = FixedKey();
    const uint256 hash = HashFromBytes(Hex(FIX_HASH));
    Bytes good;
    ASSERT_TRUE(signer.SignCompact(hash, good));
    Bytes zeroR = good;
    std::fill(zeroR.begin() + 1, zeroR.begin() + 33, 0);
    Bytes zeroS = good;
    std::fill(zeroS.begin() + 33, zeroS.end(), 0);
    Bytes allFF = good;
    std::fill(allFF.begin() + 1, allFF.end(), 0xFF);
    const struct {
        const char* name;
        Bytes sig;
    } cases[] = {
        {"64 bytes", Bytes(good.begin(), good.end() - 1)},
        {"66 bytes", Cat({good, {0x00}})},
        {"header 26", Cat({{26}, Bytes(good.begin() + 1, good.end())})},
        {"header 35", Cat({{35}, Bytes(good.begin() + 1, good.end())})},
        {"header 0", Cat({{0}, Bytes(good.begin() + 1, good.end())})},
        {"r zero", zeroR},
        {"r and s all ones", allFF},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKey key;
        EXPECT_FALSE(key.RecoverFromCompactSignature(hash, c.sig));
        EXPECT_TRUE(key.IsEmpty());
        EXPECT_FALSE(signer.VerifyCompactSignature(hash, c.sig));
    }
    // s = 0 recovers some key, never the signer's.
    EXPECT_FALSE(signer.VerifyCompactSignature(hash, zeroS));
}

TEST(Key, RecoveryRejectsOutOfRangeArguments) {
    CKey key;
    const uint256 hash = HashFromBytes(Hex(FIX_HASH));
    EXPECT_EQ(RecoverPublicKeyFromSignature(nullptr, nullptr, hash.begin(), 32, 0, 0), 0);
    EXPECT_EQ(RecoverPublicKeyFromSignature(key.RawKeyHandle(), nullptr, hash.begin(), 32, 0, 0), 0);
    EXPECT_TRUE(HasCurveSupport());
}

} // namespace

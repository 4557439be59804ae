#include "crypto/stealth.h"

#include "crypto/key.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/strencodings.h"

#include "testutil/loggedtext.h"
#include "testutil/seededdraws.h"
#include "testutil/tempdatadir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const std::string ORDER = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
const std::string G_COMPRESSED = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string G_UNCOMPRESSED = "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
                                   "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
// -G: the same x, odd y.
const std::string MINUS_G_COMPRESSED = "0379be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";

EcSecret SecretFromHex(const std::string& hex) {
    const Bytes v = ParseHexBytes(hex);
    EcSecret s{};
    std::copy(v.begin(), v.end(), s.begin() + (s.size() - v.size()));
    return s;
}
EcSecret SmallSecret(unsigned char n) {
    EcSecret s{};
    s.back() = n;
    return s;
}
std::string Hex(const EcSecret& s) { return ToHexString(Bytes(s.begin(), s.end())); }
std::string Hex(const EcPoint& p) { return ToHexString(p); }

// a - b for big-endian 256-bit values with a >= b.
EcSecret Subtract(const EcSecret& a, const EcSecret& b) {
    EcSecret r{};
    int borrow = 0;
    for (size_t i = a.size(); i-- > 0;) {
        int d = a[i] - b[i] - borrow;
        borrow = d < 0;
        r[i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
    }
    return r;
}

// The compressed public key of the secret through the key class, an implementation of its own.
EcPoint KeyClassPublicKey(const EcSecret& s) {
    CKey key;
    EXPECT_TRUE(key.SetSecret(CLockedBytes(s.begin(), s.end()), true));
    return key.GetPubKey().Raw();
}

// Draws come from the seeded source while the fixture lives.
class StealthMath : public ::testing::Test {
protected:
    CSeededRandomSource source{1150};
    CRandomSource* pPrevious = nullptr;
    void SetUp() override { pPrevious = SetRandomSource(&source); }
    void TearDown() override { SetRandomSource(pPrevious); }

    EcSecret Draw() {
        EcSecret s{};
        EXPECT_EQ(GenerateRandomSecret(s), 0);
        return s;
    }
    EcPoint Public(const EcSecret& s) {
        EcPoint p;
        EXPECT_EQ(SecretToPublicKey(s, p), 0);
        return p;
    }
};

TEST_F(StealthMath, PayerAndPayeeAgree) {
    for (int i = 0; i < 25; i++) {
        const EcSecret e = Draw(), d = Draw(), r = Draw();
        const EcPoint E = Public(e), Q = Public(d), R = Public(r);

        EcSecret c{};
        EcPoint P;
        ASSERT_EQ(StealthSecret(e, Q, R, c, P), 0);
        ASSERT_EQ(P.size(), EC_COMPRESSED_SIZE);

        // The payee recognises the output from its scan secret and the published E.
        EcSecret cPayee{};
        EcPoint PPayee;
        ASSERT_EQ(StealthSecret(d, E, R, cPayee, PPayee), 0);
        EXPECT_EQ(Hex(cPayee), Hex(c));
        EXPECT_EQ(Hex(PPayee), Hex(P));

        // ... and can spend it: the one-time secret belongs to P, by either road.
        EcSecret s{}, sShared{};
        ASSERT_EQ(StealthSecretSpend(d, E, r, s), 0);
        ASSERT_EQ(StealthSharedToSecretSpend(c, r, sShared), 0);
        EXPECT_EQ(Hex(sShared), Hex(s));
        EXPECT_EQ(Hex(Public(s)), Hex(P));
        EXPECT_EQ(Hex(KeyClassPublicKey(s)), Hex(P));
    }
}

TEST_F(StealthMath, PublicKeysAgainstKnownPointsAndTheKeyClass) {
    EXPECT_EQ(Hex(Public(SmallSecret(1))), G_COMPRESSED);
    EXPECT_EQ(Hex(Public(Subtract(SecretFromHex(ORDER), SmallSecret(1)))), MINUS_G_COMPRESSED);
    for (int i = 0; i < 10; i++) {
        const EcSecret s = Draw();
        EXPECT_EQ(Hex(Public(s)), Hex(KeyClassPublicKey(s)));
    }
}

TEST_F(StealthMath, AcceptsUncompressedKeysAndWritesCompressedOnes) {
    // With e = 1 the shared point is Q itself, so Q = G in either form gives the same c and P.
    const EcSecret one = SmallSecret(1);
    const EcPoint R = Public(Draw());
    EcSecret c1{}, c2{};
    EcPoint P1, P2;
    ASSERT_EQ(StealthSecret(one, ParseHexBytes(G_COMPRESSED), R, c1, P1), 0);
    ASSERT_EQ(StealthSecret(one, ParseHexBytes(G_UNCOMPRESSED), R, c2, P2), 0);
    EXPECT_EQ(Hex(c1), Hex(c2));
    EXPECT_EQ(Hex(P1), Hex(P2));
    EXPECT_EQ(P1.size(), EC_COMPRESSED_SIZE);
}

TEST_F(StealthMath, OneTimeSecretKeepsItsLeadingZeroBytes) {
    EcSecret s{};
    ASSERT_EQ(StealthSharedToSecretSpend(SmallSecret(1), SmallSecret(5), s), 0);
    EXPECT_EQ(Hex(s), std::string(62, '0') + "06");
    // The sum wraps at n: (n - 1) + 2 = 1.
    ASSERT_EQ(StealthSharedToSecretSpend(SmallSecret(2), Subtract(SecretFromHex(ORDER), SmallSecret(1)), s), 0);
    EXPECT_EQ(Hex(s), std::string(62, '0') + "01");
}

TEST_F(StealthMath, FailuresReturnOneAndNameTheirStep) {
    const EcSecret e = Draw(), d = Draw(), r = Draw();
    const EcPoint E = Public(e), Q = Public(d), R = Public(r);
    EcSecret c{};
    EcPoint P;
    ASSERT_EQ(StealthSecret(e, Q, R, c, P), 0);
    const EcSecret zero{};
    const EcSecret order = SecretFromHex(ORDER);
    // R = -(c·G) makes P the point at infinity.
    const EcPoint minusC = Public(Subtract(order, c));
    // An x for which no y exists on the curve.
    const EcPoint offCurve = ParseHexBytes("02" + std::string(62, '0') + "05");
    const EcPoint badPrefix = EcPoint(33, 0x05);

    struct Case {
        const char* name;
        std::function<int()> run;
        const char* line;
    };
    EcSecret s{};
    EcPoint pk;
    const Case cases[] = {
        {"secret 0", [&] { return SecretToPublicKey(zero, pk); }, "SecretToPublicKey(): bnOut incorrect length.\n"},
        {"secret n", [&] { return SecretToPublicKey(order, pk); }, "SecretToPublicKey(): bnOut incorrect length.\n"},
        {"Q off the curve", [&] { return StealthSecret(e, offCurve, R, c, pk); },
         "StealthSecret(): Q EC_POINT_bn2point failed\n"},
        {"Q bad prefix", [&] { return StealthSecret(e, badPrefix, R, c, pk); },
         "StealthSecret(): Q EC_POINT_bn2point failed\n"},
        {"Q empty", [&] { return StealthSecret(e, EcPoint(), R, c, pk); },
         // An empty key reads as the number 0, which is the point at infinity.
         "StealthSecret(): bnOutQ incorrect length.\n"},
        {"e 0", [&] { return StealthSecret(zero, Q, R, c, pk); }, "StealthSecret(): bnOutQ incorrect length.\n"},
        {"R off the curve", [&] { return StealthSecret(e, Q, offCurve, c, pk); },
         "StealthSecret(): R EC_POINT_bn2point failed\n"},
        {"P at infinity", [&] { return StealthSecret(e, Q, minusC, c, pk); },
         "StealthSecret(): pkOut incorrect length.\n"},
        {"E off the curve", [&] { return StealthSecretSpend(d, offCurve, r, s); },
         "StealthSecretSpend(): P EC_POINT_bn2point failed\n"},
        {"d 0", [&] { return StealthSecretSpend(zero, E, r, s); }, "StealthSecretSpend(): bnOutP incorrect length.\n"},
        {"r = n - c", [&] { return StealthSecretSpend(d, E, Subtract(order, c), s); },
         "StealthSecretSpend(): bnSpend is zero.\n"},
        {"shared: r = n - c", [&] { return StealthSharedToSecretSpend(c, Subtract(order, c), s); },
         "StealthSecretSpend(): bnSpend is zero.\n"},
    };
    for (const Case& tc : cases) {
        int nResult = 0;
        EXPECT_EQ(LoggedText([&] { nResult = tc.run(); }), tc.line) << tc.name;
        EXPECT_EQ(nResult, 1) << tc.name;
    }
}

// Hands out scripted 32-byte draws, then fails the way OpenSSL's generator failing makes GetRandomBytes fail.
class CScriptedDraws : public CRandomSource {
public:
    std::deque<Bytes> draws;
    void GetBytes(unsigned char* buf, size_t len) override {
        if (draws.empty() || len != 32) throw std::runtime_error("GetRandomBytes() : RAND_bytes failed");
        std::copy(draws.front().begin(), draws.front().end(), buf);
        draws.pop_front();
    }
    void AddEntropy(const void*, size_t, double) override {}
};

// The 32 bytes whose uint256 reading (least significant byte first) is the big-endian hex value.
Bytes LittleEndian(const std::string& hex) {
    Bytes v = ParseHexBytes(hex);
    v.insert(v.begin(), 32 - v.size(), 0);
    return Bytes(v.rbegin(), v.rend());
}

TEST(StealthRandomSecret, DrawsUntilStrictlyInsideTheBounds) {
    const Bytes atMin = LittleEndian("3e80"); // 16,000
    const Bytes aboveMin = LittleEndian("3e81");
    const Bytes atMax = LittleEndian("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140");
    const Bytes belowMax = LittleEndian("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd036413f");
    const Bytes allOnes(32, 0xff);
    // Read as a uint256 this is 0x1f1e...00, well inside; a big-endian reading would put the zero byte on top.
    Bytes ascending(32);
    for (size_t i = 0; i < ascending.size(); i++)
        ascending[i] = static_cast<unsigned char>(i);

    struct Case {
        std::vector<Bytes> draws;
        Bytes expected;
    };
    const Case cases[] = {
        {{Bytes(32, 0), atMin, allOnes, atMax, aboveMin}, aboveMin},
        {{atMax, belowMax}, belowMax},
        // The bytes are returned as drawn; only the range test reads them as a uint256.
        {{ascending}, ascending},
    };
    CScriptedDraws source;
    CRandomSource* pPrevious = SetRandomSource(&source);
    for (const Case& c : cases) {
        source.draws.assign(c.draws.begin(), c.draws.end());
        EcSecret s{};
        ASSERT_EQ(GenerateRandomSecret(s), 0);
        EXPECT_EQ(Bytes(s.begin(), s.end()), c.expected);
        EXPECT_TRUE(source.draws.empty());
    }

    // 32 refused draws: give up. A 33rd good one is never taken.
    source.draws.assign(32, atMin);
    source.draws.push_back(aboveMin);
    EcSecret s{};
    int nResult = 0;
    EXPECT_EQ(LoggedText([&] { nResult = GenerateRandomSecret(s); }),
              "Error: GenerateRandomSecret failed to generate a valid key.\n");
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(source.draws.size(), 1u);

    // A failing generator is a failure too, not an exception and not a secret from an unfilled buffer.
    source.draws.clear();
    EXPECT_EQ(LoggedText([&] { nResult = GenerateRandomSecret(s); }),
              "Error: GenerateRandomSecret failed to generate a valid key.\n");
    EXPECT_EQ(nResult, 1);
    SetRandomSource(pPrevious);
}

} // namespace

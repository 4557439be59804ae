/*
 * Tests Base58 coding at three levels: raw bytes, a payload with a version byte and four checksum
 * bytes, and the address and private-key forms built on that payload. Expected texts come from a
 * long-division encoder and a helper that appends the checksum by hand, so the payload class is
 * not judged by its own output. Which version bytes are valid depends on the global fTestNet, so
 * network-dependent tests hold a scope object while they build and judge texts. Random input is
 * drawn from fixed seeds, which lets a failure repeat. The destination order tested last also
 * serves the address tests to compare destinations.
 */
#include "script/base58.h"

#include "crypto/hash.h"
#include "crypto/key.h"
#include "testutil/seededdraws.h"
#include "util/strencodings.h"
#include "util/testnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Runs a test on the chosen network and puts the flag back afterwards.
class NetworkScope {
public:
    // The old value is saved before the new one is written, so scopes can nest: destructors run in
    // reverse order and each restores what its own constructor found.
    explicit NetworkScope(bool fTest) : fWas(fTestNet) { fTestNet = fTest; }
    // This also runs on the early return of a failed ASSERT, so a failing test does not leave its
    // network to the tests after it.
    ~NetworkScope() { fTestNet = fWas; }

private:
    bool fWas;
};

// Base58 by schoolbook long division of the byte string, one digit at a time: slow and plainly right.
std::string ReferenceBase58(Bytes v) {
    // The argument is a copy because the division overwrites it with the quotient in place.
    // Example: for the byte 0x61 (97), 97 / 58 gives quotient 1 and remainder 39, the digit 'g';
    // the next round gives quotient 0 and remainder 1, the digit '2'; reversing "g2" yields "2g".
    std::string str;
    size_t nStart = 0;
    while (nStart < v.size() && v[nStart] == 0)
        nStart++;
    // Leading zero bytes add nothing to the number, so their count is kept apart and comes back as
    // one '1' per byte.
    const size_t nZeros = nStart;
    while (nStart < v.size()) {
        unsigned int nRemainder = 0;
        for (size_t i = nStart; i < v.size(); i++) {
            // The remainder is at most 57, so n is at most 57 * 256 + 255 = 14847 and n / 58 is at
            // most 255, which fits the byte written back.
            const unsigned int n = nRemainder * 256 + v[i];
            v[i] = static_cast<unsigned char>(n / 58);
            nRemainder = n % 58;
        }
        str += BASE58_ALPHABET[nRemainder];
        // Skipping quotient bytes that have become zero is what ends the outer loop: nStart
        // reaches the end once the whole quotient is zero.
        while (nStart < v.size() && v[nStart] == 0)
            nStart++;
    }
    // Digits were produced least significant first, so the '1' characters go on the end and reach
    // the front with the reversal.
    str.append(nZeros, '1');
    std::reverse(str.begin(), str.end());
    return str;
}

// Takes the bytes from the caller's generator and moves it on, so the order of calls decides which
// values a test sees.
Bytes RandomBytes(CSeededDraws& rng, size_t n) {
    Bytes v(n);
    rng.Fill(v.data(), v.size());
    return v;
}

// Base58 of body followed by its checksum, built without CBase58Payload.
std::string CheckText(const Bytes& body) {
    Bytes v = body;
    // The hash covers the whole body, version byte included, and its first four bytes become the
    // checksum. A body of {0x2a} makes five bytes in all; an empty body leaves the checksum alone.
    const uint256 hash = DoubleSha256(body);
    v.insert(v.end(), hash.begin(), hash.begin() + 4);
    return EncodeBase58(v);
}

uint160 Id160(CSeededDraws& rng) {
    uint160 id;
    rng.Fill(id.begin(), id.size());
    return id;
}

// The cases sit around the digit boundary: 0x39 is 57, the last single digit 'z', while 0x3a is 58
// and needs two, "21". For 0xff, 255 = 4 * 58 + 23 gives '5' and 'Q'. A leading zero byte adds a
// '1', so 00 00 01 becomes "112".
TEST(Base58, EncodeKnownAnswers) {
    const struct {
        const char* pszHex;
        const char* pszText;
    } cases[] = {
        {"", ""},       {"000001", "112"}, {"39", "z"},  {"3a", "21"},   {"00", "1"},
        {"0000", "11"}, {"61", "2g"},      {"ff", "5Q"}, {"0039", "1z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBase58(ParseHexBytes(c.pszHex)), c.pszText) << c.pszHex;
        Bytes v;
        ASSERT_TRUE(DecodeBase58(c.pszText, v)) << c.pszText;
        EXPECT_EQ(ToHexString(v), c.pszHex);
    }
}

// Surrounding white space is skipped, but white space between digits or a character outside the
// alphabet refuses the text and leaves an empty result. Text of nothing but white space decodes to
// no bytes, like the empty string.
TEST(Base58, DecodeWhiteSpaceAndForeignCharacters) {
    const struct {
        std::string strText;
        bool fOk;
        const char* pszHex;
    } cases[] = {
        {" 112 ", true, "000001"},
        {"\t\n\v\f\r112\r\f\v\n\t ", true, "000001"},
        {"11 2", false, ""},
        {"1", true, "00"},
        {"", true, ""},
        {" \t\n\v\f\r", true, ""},
        {"  1", true, "00"},
        {"2g x", false, ""}, // something after the trailing white space
        {"2g\n\n", true, "61"},
        {"0", false, ""},
        {"O", false, ""},
        {"I", false, ""},
        {"l", false, ""},
        {"2O", false, ""},
        {"z0", false, ""},
        {"1I1", false, ""},
        {"zl", false, ""},
        {"2g+", false, ""},
        {"\xc3\xa9", false, ""},
        {std::string("2g\0", 3), false, ""}, // a NUL is a character like any other, not the end of the text
        {std::string("\0"
                     "2g",
                     3),
         false, ""},
    };
    for (const auto& c : cases) {
        Bytes v = {0xde, 0xad}; // the result replaces whatever the vector held
        EXPECT_EQ(DecodeBase58(c.strText, v), c.fOk) << "[" << c.strText << "]";
        EXPECT_EQ(ToHexString(v), c.pszHex) << "[" << c.strText << "]";
    }
}

TEST(Base58, RoundTripsAgainstLongDivision) {
    CSeededDraws rng(58);
    // Lengths around the multi-digit steps of the arithmetic, with and without leading zeros and 0xff runs.
    for (size_t n = 0; n < 120; n++) {
        // Kind 0 keeps the random bytes, kind 1 clears up to four leading ones, and kind 2 makes
        // the whole string 0xff, the largest value of its length.
        for (int nKind = 0; nKind < 3; nKind++) {
            Bytes v = RandomBytes(rng, n);
            // The draw can exceed a short n, so the minimum keeps the fill inside the vector: with
            // n = 2 and a draw of 4, two bytes are cleared.
            if (nKind == 1) std::fill(v.begin(), v.begin() + std::min<size_t>(n, rng() % 5), 0);
            if (nKind == 2) std::fill(v.begin(), v.end(), 0xff);
            const std::string str = EncodeBase58(v);
            // The encoder is held to the reference first, since a round trip alone would also pass
            // if encoding and decoding shared a mistake.
            ASSERT_EQ(str, ReferenceBase58(v)) << ToHexString(v);
            Bytes back;
            ASSERT_TRUE(DecodeBase58(str, back));
            ASSERT_EQ(back, v);
            // Decodes again into the payload class's own byte container. The four-iterator form of
            // std::equal compares lengths as well, so a result that is too short or too long
            // fails.
            CBase58Payload::Bytes wiped;
            ASSERT_TRUE(DecodeBase58(str, wiped));
            ASSERT_TRUE(std::equal(wiped.begin(), wiped.end(), v.begin(), v.end()));
        }
    }
}

TEST(Base58, TextLengthBound) {
    // The longest accepted text decodes to its exact value; one digit more is refused without arithmetic.
    const std::string strLongest(MAX_BASE58_DIGITS, 'z');
    Bytes v;
    ASSERT_TRUE(DecodeBase58(strLongest, v));
    // 58,580 / 8 = 7322.5, which rounds up to 7323 bytes.
    EXPECT_EQ(v.size(), 7323u); // 58^10000 - 1 has 58,580 bits
    EXPECT_EQ(EncodeBase58(v), strLongest);

    // A '1' stands for a whole zero byte, so this text gives 10,000 bytes, more than the 7323
    // above: the bound is on digits, not on the decoded size.
    const std::string strOnes(MAX_BASE58_DIGITS, '1');
    ASSERT_TRUE(DecodeBase58(strOnes, v));
    EXPECT_EQ(v, Bytes(MAX_BASE58_DIGITS, 0));

    // A non-empty start makes the clearing on refusal visible.
    v = {1};
    EXPECT_FALSE(DecodeBase58(strLongest + "z", v));
    EXPECT_TRUE(v.empty());
    EXPECT_FALSE(DecodeBase58(std::string(1000000, '2'), v));
    // White space does not count against the bound.
    EXPECT_TRUE(DecodeBase58(std::string(100000, ' ') + "2g" + std::string(100000, '\n'), v));
    EXPECT_EQ(v, Bytes{0x61});

    // The constructor returns no status; a refused text shows as version 0 with an empty payload.
    CBase58Address addr(std::string(MAX_BASE58_DIGITS + 1, '2'));
    EXPECT_EQ(addr.GetVersion(), 0);
    EXPECT_TRUE(addr.GetPayload().empty());
}

TEST(Base58Payload, ParseStringChecksAndSplits) {
    // Five bytes with a good checksum: a version byte and an empty payload.
    CBase58Payload p;
    ASSERT_TRUE(p.ParseString(CheckText({0x2a})));
    EXPECT_EQ(p.GetVersion(), 0x2a);
    EXPECT_TRUE(p.GetPayload().empty());

    // Four bytes never parse: their checksum, right or not, leaves no version byte.
    p.Assign(7, Bytes{1, 2, 3});
    // The object held version 7 and three bytes before this call, so the next checks show that a
    // failed parse clears it instead of leaving the old value.
    EXPECT_FALSE(p.ParseString(CheckText({})));
    EXPECT_EQ(p.GetVersion(), 0);
    EXPECT_TRUE(p.GetPayload().empty());

    const std::string strGood = CheckText({0x83, 1, 2, 3, 4, 5});
    ASSERT_TRUE(p.ParseString(strGood));
    EXPECT_EQ(p.GetVersion(), 0x83);
    EXPECT_EQ(Bytes(p.GetPayload().begin(), p.GetPayload().end()), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(p.Encode(), strGood);

    Bytes vchGood;
    ASSERT_TRUE(DecodeBase58(strGood, vchGood));
    // The short entries decode to fewer than four bytes. '0' is not a digit, so that text fails at
    // decoding, whereas an added or dropped last digit still decodes but changes the number, and
    // the checksum no longer fits.
    const std::vector<std::string> bad = {
        "", "1", "111", EncodeBase58(Bytes(3, 0)), "0" + strGood, strGood + "x", strGood.substr(0, strGood.size() - 1),
    };
    std::vector<std::string> damaged = bad;
    // strGood decodes to ten bytes, six of body and four of checksum, so this adds ten texts.
    for (size_t i = 0; i < vchGood.size(); i++) {
        Bytes v = vchGood;
        v[i] ^= 0x01; // one bit of the body or of the checksum
        damaged.push_back(EncodeBase58(v));
    }
    for (const std::string& str : damaged) {
        // Set again on each pass, because the failed parse before it has cleared the object.
        p.Assign(7, Bytes{1, 2, 3});
        EXPECT_FALSE(p.ParseString(str)) << str;
        EXPECT_EQ(p.GetVersion(), 0) << str;
        EXPECT_TRUE(p.GetPayload().empty()) << str;
    }
}

TEST(Base58Payload, EncodeRoundTrips) {
    CSeededDraws rng(131);
    // The sizes take in an empty payload, the 20 bytes of an id, and the 32 and 33 bytes of the
    // two private-key forms.
    for (size_t n : {0u, 1u, 20u, 32u, 33u, 75u, 200u}) {
        CBase58Payload p;
        p.Assign(static_cast<unsigned char>(rng()), RandomBytes(rng, n));
        const std::string str = p.Encode();
        CBase58Payload q;
        ASSERT_TRUE(q.ParseString(str));
        EXPECT_EQ(q, p);
        EXPECT_EQ(q.Encode(), str);
    }
    // A default payload is version 0 with nothing, and still has a text.
    EXPECT_EQ(CBase58Payload().Encode(), CheckText({0}));
}

TEST(Base58Payload, Order) {
    auto Make = [](unsigned char nVersion, Bytes v) {
        CBase58Payload p;
        p.Assign(nVersion, v);
        return p;
    };
    // Ascending: version first, then payload bytes as unsigned values, a prefix before its extensions.
    const std::vector<CBase58Payload> ascending = {
        Make(0, {}),     Make(0, {0x00}), Make(0, {0x00, 0x00}), Make(0, {0x01}), Make(0, {0x7f, 0xff}),
        Make(0, {0x80}), Make(0, {0xff}), Make(1, {}),           Make(3, {0x00}), Make(255, {0x00, 0x01}),
    };
    // Trying all 100 pairs covers both directions and each element against itself. The step from
    // {0x7f, 0xff} to {0x80} shows that the first differing byte decides before length does, and
    // that 0x80 counts as 128, not as a negative char.
    for (size_t i = 0; i < ascending.size(); i++) {
        for (size_t j = 0; j < ascending.size(); j++) {
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
        }
    }
}

TEST(Base58Address, RoundTripsOnBothNetworksAndRefusesTheOther) {
    CSeededDraws rng(3);
    for (bool fTest : {false, true}) {
        // Kind 1 is a key id and kind 2 a script id, the same numbers GetKind() returns for them.
        for (int nKind = 1; nKind <= 2; nKind++) {
            const uint160 id = Id160(rng);
            const CDestination dest = nKind == 1 ? CDestination(CKeyID(id)) : CDestination(CScriptID(id));
            // Declared outside the inner block so that the text outlives the network it was
            // written under.
            std::string str;
            {
                NetworkScope net(fTest);
                const CBase58Address addr(dest);
                // The four version bytes differ, so this one byte tells both the kind and the
                // network.
                const unsigned char nExpected = nKind == 1 ? (fTest ? 55 : 3) : (fTest ? 196 : 28);
                EXPECT_EQ(addr.GetVersion(), nExpected);
                // The payload is the id's bytes from the least significant one up.
                EXPECT_TRUE(std::equal(addr.GetPayload().begin(), addr.GetPayload().end(), id.begin(), id.end()));
                str = addr.Encode();

                const CBase58Address back(str);
                EXPECT_EQ(back, addr);
                EXPECT_TRUE(back.IsValidForNetwork());
                // Neither being less than the other means the two destinations are equivalent
                // under operator<.
                EXPECT_FALSE(back.ToDestination() < dest);
                EXPECT_FALSE(dest < back.ToDestination());
                EXPECT_EQ(back.ToDestination().GetKind(), static_cast<size_t>(nKind));
                CKeyID keyID;
                // GetKeyID refuses a script address although it too carries 20 bytes.
                EXPECT_EQ(back.GetKeyID(keyID), nKind == 1);
                if (nKind == 1) {
                    EXPECT_EQ(keyID, id);
                }
            }
            // The inner scope has ended, so this sets the opposite network for the rest of the
            // pass. The text still has a right checksum; its version byte alone makes it foreign.
            NetworkScope other(!fTest);
            const CBase58Address foreign(str);
            EXPECT_FALSE(foreign.IsValidForNetwork()) << str;
            EXPECT_TRUE(std::holds_alternative<CNoDestination>(foreign.ToDestination()));
            CKeyID keyID;
            EXPECT_FALSE(foreign.GetKeyID(keyID));
        }
    }
}

TEST(Base58Address, ByteOrderOfThePayload) {
    NetworkScope net(false);
    // The number 1 has its set bit in the least significant byte, which lands in payload byte 0,
    // while byte 19 is the most significant one.
    uint160 one(1);
    const CBase58Address addr{CDestination(CKeyID(one))};
    ASSERT_EQ(addr.GetPayload().size(), 20u);
    EXPECT_EQ(addr.GetPayload()[0], 0x01);
    EXPECT_EQ(addr.GetPayload()[19], 0x00);
    // Version byte 3, then 01 and nineteen zero bytes: 21 bytes before the checksum.
    EXPECT_EQ(addr.Encode(), CheckText(ParseHexBytes("030100000000000000000000000000000000000000")));
}

TEST(Base58Address, ValidityNeedsNetworkVersionAndTwentyBytes) {
    NetworkScope net(false);
    const struct {
        unsigned char nVersion;
        size_t nSize;
        bool fValid;
    } cases[] = {
        {3, 20, true},   {28, 20, true},   {3, 19, false},   {3, 21, false}, {28, 0, false},
        {55, 20, false}, {196, 20, false}, {131, 20, false}, {0, 20, false}, {4, 20, false},
    };
    for (const auto& c : cases) {
        // Parentheses give a size and a fill value: 21 bytes of 0x5a for a 20-byte payload, the
        // first then overwritten by the version.
        Bytes body(1 + c.nSize, 0x5a);
        body[0] = c.nVersion;
        // Parsing keeps a version and payload that make no valid address, as the next check
        // requires; validity is a separate question that depends on the network.
        const CBase58Address addr(CheckText(body));
        ASSERT_EQ(addr.GetVersion(), c.nVersion);
        EXPECT_EQ(addr.IsValidForNetwork(), c.fValid) << int(c.nVersion) << " " << c.nSize;
        EXPECT_EQ(std::holds_alternative<CNoDestination>(addr.ToDestination()), !c.fValid);
        CKeyID keyID;
        // A version 28 address is valid but holds a script id, so it has a destination and no key
        // id.
        EXPECT_EQ(addr.GetKeyID(keyID), c.fValid && c.nVersion == 3);
    }
}

TEST(Base58Address, FromOtherDestinationsAndBadTexts) {
    NetworkScope net(false);
    // Braces are needed here: with parentheses the line would declare a function.
    const CBase58Address none{CDestination()};
    EXPECT_EQ(none.GetVersion(), 0);
    EXPECT_TRUE(none.GetPayload().empty());
    EXPECT_FALSE(none.IsValidForNetwork());

    CSeededDraws rng(28);
    const CDestination key = CKeyID(Id160(rng));
    CBase58Address addr(key);
    const CBase58Address before = addr;
    // A destination with nothing to encode returns false and leaves the address as it was, whereas
    // the script id below replaces both version and payload.
    EXPECT_FALSE(ApplyAddressEncodeVisitor(addr, CNoDestination()));
    EXPECT_EQ(addr, before);
    const CScriptID scriptID(Id160(rng));
    EXPECT_TRUE(ApplyAddressEncodeVisitor(addr, scriptID));
    EXPECT_EQ(addr, CBase58Address(CDestination(scriptID)));

    // An appended '1' is a digit worth zero that still multiplies the number by 58, so the
    // checksum fails. Replacing the first digit with '0' puts in a character outside the alphabet.
    for (const std::string& str :
         {std::string(""), std::string("not an address"), before.Encode() + "1", "0" + before.Encode().substr(1)}) {
        const CBase58Address bad(str);
        EXPECT_EQ(bad.GetVersion(), 0) << str;
        EXPECT_TRUE(bad.GetPayload().empty()) << str;
        EXPECT_FALSE(bad.IsValidForNetwork()) << str;
    }
}

TEST(Base58Secret, RoundTripsOnBothNetworksAndRefusesTheOther) {
    CSeededDraws rng(183);
    for (bool fTest : {false, true}) {
        for (bool fCompressed : {false, true}) {
            CLockedBytes vchSecret(32);
            rng.Fill(vchSecret.data(), vchSecret.size());
            std::string str;
            {
                NetworkScope net(fTest);
                const CBase58Secret secret(vchSecret, fCompressed);
                EXPECT_EQ(secret.GetVersion(), fTest ? 183 : 131);
                // A compressed key is marked by one extra byte, 0x01, after the 32 secret bytes,
                // hence 33.
                ASSERT_EQ(secret.GetPayload().size(), fCompressed ? 33u : 32u);
                if (fCompressed) {
                    EXPECT_EQ(secret.GetPayload()[32], 0x01);
                }
                str = secret.Encode();

                CBase58Secret back;
                ASSERT_TRUE(back.ParseString(str));
                ASSERT_TRUE(back.IsValidForNetwork());
                CLockedBytes vchBack;
                // Starts as the opposite of the expected value, so the test fails if GetSecret
                // leaves it unwritten.
                bool fBackCompressed = !fCompressed;
                ASSERT_TRUE(back.GetSecret(vchBack, fBackCompressed));
                EXPECT_EQ(vchBack, vchSecret);
                EXPECT_EQ(fBackCompressed, fCompressed);
                // A private-key text is never an address.
                EXPECT_FALSE(CBase58Address(str).IsValidForNetwork());
            }
            NetworkScope other(!fTest);
            CBase58Secret foreign;
            // ParseString checks the text and its checksum but not the network, so it succeeds
            // here; IsValidForNetwork and GetSecret refuse the key.
            ASSERT_TRUE(foreign.ParseString(str));
            EXPECT_FALSE(foreign.IsValidForNetwork());
            CLockedBytes vchOut;
            bool fOut = false;
            EXPECT_FALSE(foreign.GetSecret(vchOut, fOut));
        }
    }
}

// A valid payload is 32 bytes, or 33 with a last byte of 0x01, under version 131 of the network
// set here. The tail 0x01 after 30 bytes shows that the mark does not make up for a short secret.
TEST(Base58Secret, PayloadForms) {
    NetworkScope net(false);
    const struct {
        unsigned char nVersion;
        Bytes vchTail; // after 32 secret bytes
        size_t nSecret;
        bool fValid;
    } cases[] = {
        {131, {}, 32, true},      {131, {0x01}, 32, true},        {131, {0x02}, 32, false},
        {131, {0x00}, 32, false}, {131, {0x01, 0x01}, 32, false}, {131, {}, 31, false},
        {131, {0x01}, 30, false}, {183, {}, 32, false},           {3, {}, 32, false},
    };
    for (const auto& c : cases) {
        Bytes body(1 + c.nSecret, 0x11);
        body[0] = c.nVersion;
        body.insert(body.end(), c.vchTail.begin(), c.vchTail.end());
        CBase58Secret secret;
        ASSERT_TRUE(secret.ParseString(CheckText(body)));
        EXPECT_EQ(secret.IsValidForNetwork(), c.fValid) << int(c.nVersion) << " " << body.size();
    }
    // An address text is never a private key.
    CBase58Secret secret;
    // An address carries version 3 and 20 bytes, so its text parses but fails on validity.
    ASSERT_TRUE(secret.ParseString(CBase58Address(CDestination(CKeyID(uint160(7)))).Encode()));
    EXPECT_FALSE(secret.IsValidForNetwork());
}

TEST(Base58Secret, KeyExportAndImport) {
    // A key goes out as its private-key text and comes back as the same key, with the same address.
    CSeededDraws rng(2026);
    for (bool fTest : {false, true}) {
        NetworkScope net(fTest);
        for (bool fCompressed : {false, true}) {
            CLockedBytes vchSeed(32);
            rng.Fill(vchSeed.data(), vchSeed.size());
            CKey key;
            ASSERT_TRUE(key.SetSecret(vchSeed, fCompressed));
            bool fKeyCompressed = false;
            // The compression flag comes back through the argument and has to go into the text
            // with the secret, or the import could not restore the same form of the key.
            const CLockedBytes vchSecret = key.GetSecret(fKeyCompressed);
            const std::string strSecret = CBase58Secret(vchSecret, fKeyCompressed).Encode();
            const std::string strAddress = CBase58Address(CDestination(key.GetPubKey().ComputeKeyID())).Encode();

            CBase58Secret parsed;
            ASSERT_TRUE(parsed.ParseString(strSecret));
            CLockedBytes vchBack;
            bool fBackCompressed = false;
            ASSERT_TRUE(parsed.GetSecret(vchBack, fBackCompressed));
            CKey imported;
            ASSERT_TRUE(imported.SetSecret(vchBack, fBackCompressed));
            EXPECT_EQ(imported.GetPubKey(), key.GetPubKey());
            EXPECT_EQ(imported.IsCompressed(), fCompressed);
            CKeyID keyID;
            // The address was written before the import, so matching it with the imported key's id
            // ties the two exports together.
            ASSERT_TRUE(CBase58Address(strAddress).GetKeyID(keyID));
            EXPECT_EQ(keyID, imported.GetPubKey().ComputeKeyID());
        }
    }
}

// EXPECT_DEATH runs the statement in a child process and matches its error output against the
// pattern, so the abort does not end the test program. The 33-byte case asks for compression: even
// then the caller gives 32 bytes and the class adds the mark.
TEST(Base58SecretDeathTest, SecretMustHave32Bytes) {
    const CLockedBytes vchShort(31, 1);
    EXPECT_DEATH(CBase58Secret(vchShort, false), "vchSecret.size\\(\\) == 32");
    const CLockedBytes vchLong(33, 1);
    EXPECT_DEATH(CBase58Secret(vchLong, true), "vchSecret.size\\(\\) == 32");
}

TEST(Destination, Order) {
    EXPECT_TRUE(std::holds_alternative<CNoDestination>(CDestination()));
    EXPECT_FALSE(CDestination() < CDestination(CNoDestination()));
    EXPECT_FALSE(CDestination(CNoDestination()) < CDestination());

    // high has its one set bit in the most significant byte, low in the least. Ids keep the least
    // significant byte first, so comparing stored bytes from the front would put high before low.
    const uint160 zero, top = ~uint160(0), low(1), high = uint160(1) << 159;
    // Ascending: every kind before the next, within one kind by the 160-bit value (most significant bits decide).
    const std::vector<CDestination> ascending = {
        CNoDestination(), CKeyID(zero),   CKeyID(low),     CKeyID(high),   CKeyID(top),
        CScriptID(zero),  CScriptID(low), CScriptID(high), CScriptID(top),
    };
    for (size_t i = 0; i < ascending.size(); i++) {
        // Index 0 is the empty kind, 1 to 4 are key ids and 5 to 8 script ids.
        EXPECT_EQ(ascending[i].GetKind(), i == 0 ? 0u : i <= 4 ? 1u : 2u);
        for (size_t j = 0; j < ascending.size(); j++) {
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
            EXPECT_EQ(ascending[i] >= ascending[j], i >= j) << i << " " << j;
        }
    }
    // The order of an address-keyed map.
    std::map<CDestination, int> mapByDest;
    // Inserting from last to first means the ascending walk below must come from the ordering. The
    // condition compares before it decrements, so the body sees 8 down to 0 and no wrapped index.
    for (size_t i = ascending.size(); i-- > 0;)
        mapByDest[ascending[i]] = static_cast<int>(i);
    // An equivalent key finds the entry already there, so the map stays at nine entries.
    mapByDest[CNoDestination()] = 0;
    ASSERT_EQ(mapByDest.size(), ascending.size());
    int nExpected = 0;
    for (const auto& [dest, n] : mapByDest)
        EXPECT_EQ(n, nExpected++);
}

} // namespace

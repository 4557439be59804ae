/*
 * Checks the conversions between values and text: money amounts, hex, Base64 and Base32, and also
 * wildcard matching. Tables fix the edge cases; seeded random draws then test general properties,
 * such as decoding what was encoded or agreeing with a slow recursive matcher. The Base64 and
 * Base32 decoders return bytes and report malformed text through a separate flag. The table loops
 * preset that flag to the opposite of the expected value, so a call that failed to write it would
 * be noticed.
 */
#include "util/strencodings.h"

#include "testutil/seededdraws.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

TEST(Money, FormatTable) {
    struct Case {
        // Amounts count hundred-millionths of a coin: 150000000 is 1 coin and 50000000 units,
        // written with eight decimals and then trimmed to "1.50".
        int64_t n;
        // Asks for a plus sign on positive amounts. Zero stays unsigned, and negative amounts have
        // their minus either way.
        bool plus;
        const char* text;
    };
    const Case cases[] = {
        {0, false, "0.00"},
        {0, true, "0.00"},
        {-1, false, "-0.00000001"},
        {123456789, true, "+1.23456789"},
        {100000000, false, "1.00"},
        {150000000, false, "1.50"},
        {123400000, false, "1.234"},
        {12345678, false, "0.12345678"},
        {-150000000, true, "-1.50"},
        {50000000000000000LL, false, "500000000.00"},
        // Trimming stops two places after the point, also when the integer part ends in zeros.
        {1000000000, false, "10.00"},
        {1234000000, false, "12.34"},
        {1000000, true, "+0.01"},
        {10, false, "0.0000001"},
        // Out of the money range, yet no overflow in the magnitude or in the integer part.
        {INT64_MAX, false, "92233720368.54775807"},
        {INT64_MIN, false, "-92233720368.54775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMoneyAmount(c.n, c.plus), c.text) << c.n;
}

TEST(Money, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        int64_t n;
    };
    // At most ten integer digits and eight decimals are accepted, so the largest result,
    // 999999999999999999, stays below INT64_MAX. Blank text and a lone point succeed with zero, so
    // success alone does not mean that a digit was present.
    const Case cases[] = {
        {"1", true, 100000000},
        {"1.5", true, 150000000},
        {"0.00000001", true, 1},
        {" 1.5 ", true, 150000000},
        {"", true, 0},
        {"   ", true, 0},
        {".", true, 0},
        {"9999999999", true, 999999999900000000LL},
        {"12345678901", false, 0},
        {"1.000000001", false, 0},
        {"1,5", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1 2", false, 0},
        {"1.5x", false, 0},
        // Every kind of white space around the number; none inside it.
        {"\t\n\v\f\r1.5\r\n", true, 150000000},
        {"1. 5", false, 0},
        {"1 .5", false, 0},
        {"1.", true, 100000000},
        {".5", true, 50000000},
        {"9999999999.99999999", true, 999999999999999999LL},
        {"00000000001", false, 0}, // leading zeros count towards the ten digits
        {"0.123456789", false, 0},
        {"1e8", false, 0},
    };
    for (const Case& c : cases) {
        // No successful parse can give -42, because a minus sign is refused; finding it afterwards
        // proves that nothing was written.
        int64_t n = -42;
        EXPECT_EQ(ParseMoneyAmount(std::string(c.text), n), c.ok) << c.text;
        EXPECT_EQ(n, c.ok ? c.n : -42) << c.text; // failures leave the out-parameter alone
        int64_t m = -42;
        EXPECT_EQ(ParseMoneyAmount(c.text, m), c.ok) << c.text;
        // Both overloads must agree, on failure as well as on success.
        EXPECT_EQ(m, n) << c.text;
    }
    // The string form sees all of its bytes: an embedded NUL is not white space.
    int64_t n = -42;
    // The literal is split because "\05" would be read as a single octal escape. The explicit
    // length of 3 is needed since construction from a plain literal stops at the NUL.
    EXPECT_FALSE(ParseMoneyAmount(std::string("1\0"
                                              "5",
                                              3),
                                  n));
    EXPECT_FALSE(ParseMoneyAmount(std::string("1 \0", 3), n));
    EXPECT_EQ(n, -42);
}

TEST(Money, FormatThenParseGivesTheAmountBack) {
    // The fixed seed repeats the same amounts on each run, so a failure can be reproduced.
    CSeededDraws rng(20240105);
    for (int i = 0; i < 2000; i++) {
        int64_t amount = static_cast<int64_t>(rng() % (500000000 * COIN + 1)); // up to the money cap
        if (i % 4 == 0) amount -= amount % COIN;                               // whole coins: "x.00"
        int64_t back = -1;
        ASSERT_TRUE(ParseMoneyAmount(FormatMoneyAmount(amount), back)) << amount;
        EXPECT_EQ(back, amount);
        // With the plus sign asked for, a positive amount starts with "+", which the parser
        // refuses. Zero has no sign and does parse, hence the test on amount.
        EXPECT_FALSE(ParseMoneyAmount(FormatMoneyAmount(amount, true), back) && amount > 0) << amount;
    }
}

TEST(Hex, ParseAndCheck) {
    EXPECT_EQ(ParseHexBytes("0a 0B ff"), (std::vector<unsigned char>{0x0a, 0x0b, 0xff}));
    // Digits are taken in pairs and parsing ends at the first thing that is not a pair, keeping
    // the bytes before it. Here the lone 1 is dropped; in "00ffzz11" the 11 is never reached.
    EXPECT_EQ(ParseHexBytes("0a1"), (std::vector<unsigned char>{0x0a}));
    EXPECT_TRUE(ParseHexBytes("0 a").empty());
    EXPECT_EQ(ParseHexBytes("  00ffzz11"), (std::vector<unsigned char>{0x00, 0xff}));
    // The check is stricter than the parser: it wants at least one pair, an even length and no
    // white space.
    EXPECT_FALSE(IsHexString(""));
    EXPECT_FALSE(IsHexString("abc"));
    EXPECT_TRUE(IsHexString("0aFF"));
    EXPECT_FALSE(IsHexString("0g"));
    EXPECT_FALSE(IsHexString("0a ff"));
    EXPECT_EQ(ParseHexBytes("\t0a\n 0b\r\v\f"), (std::vector<unsigned char>{0x0a, 0x0b}));
    // Two digits, the NUL and two more digits make the length 5. The NUL ends the parse, so 0b is
    // not returned.
    EXPECT_EQ(ParseHexBytes(std::string("0a\0"
                                        "0b",
                                        5)),
              (std::vector<unsigned char>{0x0a}));
    const unsigned char raw[3] = {0xde, 0xad, 0x01};
    EXPECT_EQ(ToHexString(raw), "dead01");
    std::vector<unsigned char> v{0x00, 0x7f, 0x80, 0xff};
    EXPECT_EQ(ToHexString(v), "007f80ff");
    EXPECT_EQ(ToHexString(std::string("\x01\xab")), "01ab");
}

TEST(Base64, RoundTripAndValidity) {
    // Lengths 0 to 6 cover a final group of one, two and three bytes, each at least twice.
    const char* plain[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
    const char* coded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(EncodeBase64String(plain[i]), coded[i]);
        bool invalid = true;
        std::vector<unsigned char> dec = DecodeBase64String(coded[i], &invalid);
        EXPECT_EQ(std::string(dec.begin(), dec.end()), plain[i]);
        EXPECT_FALSE(invalid) << coded[i];
    }
    struct Case {
        const char* text;
        bool invalid;
    };
    // Q stands for 16 and R for 17. "QQ==" holds 010000 010000: eight bits for "A", then four
    // leftover zeros. "QR==" ends in 0001 instead, and leftover bits that are not zero make the
    // text invalid.
    const Case cases[] = {
        {"QQ==", false},
        {"QQ", true},
        {"QR==", true},
        {"Q", true},
        {"QUE=", false},
        {"QUE", true},
        {"QUF=", true},
        {"QQ==QQ==", true},
        {"QUFB!", false},
        {"QQ=", true},
        // After complete groups nothing that follows matters; inside a group the rules hold after padding too.
        {"QUFBQ", true},
        {"QUFB====", false},
        {"QQ== x", false},
        {"QUE=Q", true},
        {"QQ===", false},
        {"QR", true},
        {"QQ=A", true},
    };
    for (const Case& c : cases) {
        bool invalid = !c.invalid;
        DecodeBase64String(c.text, &invalid);
        EXPECT_EQ(invalid, c.invalid) << c.text;
    }
    // Without the flag, the caller still gets the decoded byte although the padding is missing.
    EXPECT_EQ(DecodeBase64String(std::string("QQ")), "A");
}

TEST(Base32, RoundTripAndValidity) {
    // Five bytes fill a group of eight characters; one to four bytes need 2, 4, 5 and 7 characters
    // before the padding.
    const char* plain[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
    const char* coded[] = {"", "my======", "mzxq====", "mzxw6===", "mzxw6yq=", "mzxw6ytb", "mzxw6ytboi======"};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(EncodeBase32String(plain[i]), coded[i]);
        bool invalid = true;
        std::vector<unsigned char> dec = DecodeBase32String(coded[i], &invalid);
        EXPECT_EQ(std::string(dec.begin(), dec.end()), plain[i]);
        EXPECT_FALSE(invalid) << coded[i];
    }
    // The count form of the constructor is needed, as a "\0" literal would give an empty string.
    EXPECT_EQ(EncodeBase32String(std::string(1, '\0')), "aa======");
    bool invalid = true;
    // Encoding gives lower case, while decoding takes either.
    EXPECT_EQ(DecodeBase32String(std::string("MZXW6===")), "foo");
    DecodeBase32String("mzxw6", &invalid); // 5 characters without their padding
    EXPECT_TRUE(invalid);
    // One character carries five bits, too few for a byte.
    DecodeBase32String("m", &invalid);
    EXPECT_TRUE(invalid);

    struct Case {
        const char* text;
        bool invalid;
    };
    // In "my", 01100 11000 gives the byte 0x66 and two zero bits; "mz" ends in 11001, leaving 01,
    // and is invalid. After a whole group a ninth "=" or a "!" is ignored, but a letter after
    // padding is not.
    const Case cases[] = {
        // k characters of a group, then the padding: only k = 2, 4, 5 and 7 can end a group.
        {"my======", false}, {"mzxq====", false},  {"mzxw6===", false},        {"mzxw6yq=", false},
        {"mzx=====", true},  {"mzxw6y==", true},   {"mzxw6ytbo=======", true}, {"my=====", true},
        {"mzxq===", true},   {"mzxw6==", true},    {"mzxw6yq", true},                              // too little padding
        {"mz======", true},  {"mzxr====", true},   {"mzxw7===", true},         {"mzxw6yr=", true}, // leftover bits set
        {"my======a", true}, {"my=======", false}, {"MY======", false},        {"mzxw6ytb!", false},
    };
    for (const Case& c : cases) {
        invalid = !c.invalid;
        DecodeBase32String(c.text, &invalid);
        EXPECT_EQ(invalid, c.invalid) << c.text;
    }
}

TEST(BaseN, RandomBytesRoundTripWithAClearFlag) {
    CSeededDraws rng(1105);
    for (size_t len = 0; len <= 40; len++) {
        for (int rep = 0; rep < 20; rep++) {
            std::vector<unsigned char> bytes(len);
            for (unsigned char& b : bytes)
                b = static_cast<unsigned char>(rng());
            std::string b64 = EncodeBase64String(bytes.data(), bytes.size());
            std::string b32 = EncodeBase32String(bytes.data(), bytes.size());
            // Both sizes round up to whole groups: 4 bytes give 2 groups, or 8 characters, in
            // Base64, and 6 bytes give 2 groups, or 16 characters, in Base32.
            ASSERT_EQ(b64.size(), 4 * ((len + 2) / 3));
            ASSERT_EQ(b32.size(), 8 * ((len + 4) / 5));
            bool invalid = true;
            EXPECT_EQ(DecodeBase64String(b64.c_str(), &invalid), bytes) << b64;
            EXPECT_FALSE(invalid) << b64;
            // The call before cleared the flag, so it has to be set again for this check to mean
            // anything.
            invalid = true;
            EXPECT_EQ(DecodeBase32String(b32.c_str(), &invalid), bytes) << b32;
            EXPECT_FALSE(invalid) << b32;
        }
    }
}

TEST(Wildcard, Table) {
    struct Case {
        const char* text;
        const char* mask;
        bool match;
    };
    // A mask must cover the whole text, so "192.168.1." without a star does not match. The last
    // row can only fail at its final c, which would make a matcher that retries every star at
    // every position very slow.
    const Case cases[] = {
        {"192.168.1.5", "192.168.1.*", true},
        {"192.168.1.5", "192.168.?.5", true},
        {"192.168.1.5", "192.168.1.", false},
        {"", "", true},
        {"a", "", false},
        {"", "*", true},
        {"abc", "a*c", true},
        {"abc", "a*b", false},
        {"abc", "???", true},
        {"ab", "???", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
}

// The plain recursive definition of the match, exponential on hostile patterns but obviously right.
bool MatchWildcardReference(const char* s, const char* m) {
    for (;;) {
        switch (*m) {
        case '\0':
            return *s == '\0';
        case '*':
            // A star stands for zero or more characters, so t starts at s itself. The rest of the
            // mask is tried at the terminator too, before the loop gives up; otherwise "*" would
            // not match "". The loop only ends by returning, so control does not fall into the
            // next case.
            for (const char* t = s;; t++) {
                if (MatchWildcardReference(t, m + 1)) return true;
                if (*t == '\0') return false;
            }
        case '?':
            if (*s == '\0') return false;
            break;
        default:
            // Here *m is not NUL, so reaching the end of the text counts as a difference and s
            // never steps past the terminator.
            if (*s != *m) return false;
            break;
        }
        s++;
        m++;
    }
}

TEST(Wildcard, AgreesWithTheRecursiveDefinition) {
    // A small alphabet makes matches, near-misses and runs of stars frequent.
    CSeededDraws rng(1105);
    const char textChars[] = "ab.";
    // Listing the star and the question mark twice makes each of them two draws in seven.
    const char maskChars[] = "ab.**??";
    auto randomString = [&](const char* chars, size_t nChars, size_t maxLen) {
        // Length 0 is a possible draw, so empty texts and masks occur as well.
        std::string out(rng() % (maxLen + 1), ' ');
        for (char& c : out)
            c = chars[rng() % nChars];
        return out;
    };
    int nMatches = 0;
    for (int i = 0; i < 100000; i++) {
        std::string text = randomString(textChars, 3, 10);
        std::string mask = randomString(maskChars, 7, 8);
        // Half of the cases get a pattern derived from the text, so that matches are common too.
        if (i % 2) {
            mask = text;
            // About one character in three becomes a wildcard. Each wildcard can still stand for
            // the character it replaced, so such a mask always matches.
            for (char& c : mask)
                if (rng() % 3 == 0) c = "*?"[rng() % 2];
        }
        bool expect = MatchWildcardReference(text.c_str(), mask.c_str());
        nMatches += expect;
        ASSERT_EQ(MatchWildcard(text, mask), expect) << '"' << text << "\" ~ \"" << mask << '"';
    }
    // The derived masks alone give 50000 matches; the upper bound is what ensures that more than
    // 10000 cases do not match.
    EXPECT_GT(nMatches, 10000); // the generator really exercises both outcomes
    EXPECT_LT(nMatches, 90000);
}

} // namespace

#include "util/strencodings.h"

#include <gtest/gtest.h>

namespace {

TEST(Money, FormatTable) {
    struct Case {
        int64_t n;
        bool plus;
        const char* text;
    };
    const Case cases[] = {
        {0, false, "0.00"},          {0, true, "0.00"},
        {-1, false, "-0.00000001"},  {123456789, true, "+1.23456789"},
        {100000000, false, "1.00"},  {150000000, false, "1.50"},
        {123400000, false, "1.234"}, {12345678, false, "0.12345678"},
        {-150000000, true, "-1.50"}, {50000000000000000LL, false, "500000000.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMoneyAmount(c.n, c.plus), c.text) << c.n;
}

TEST(Money, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        int64_t n;
    };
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
    };
    for (const Case& c : cases) {
        int64_t n = -42;
        EXPECT_EQ(ParseMoneyAmount(std::string(c.text), n), c.ok) << c.text;
        EXPECT_EQ(n, c.ok ? c.n : -42) << c.text; // failures leave the out-parameter alone
    }
}

TEST(Hex, ParseAndCheck) {
    EXPECT_EQ(ParseHexBytes("0a 0B ff"), (std::vector<unsigned char>{0x0a, 0x0b, 0xff}));
    EXPECT_EQ(ParseHexBytes("0a1"), (std::vector<unsigned char>{0x0a}));
    EXPECT_TRUE(ParseHexBytes("0 a").empty());
    EXPECT_EQ(ParseHexBytes("  00ffzz11"), (std::vector<unsigned char>{0x00, 0xff}));
    EXPECT_FALSE(IsHexString(""));
    EXPECT_FALSE(IsHexString("abc"));
    EXPECT_TRUE(IsHexString("0aFF"));
    EXPECT_FALSE(IsHexString("0g"));
    std::vector<unsigned char> v{0x00, 0x7f, 0x80, 0xff};
    EXPECT_EQ(ToHexString(v), "007f80ff");
    EXPECT_EQ(ToHexString(std::string("\x01\xab")), "01ab");
}

TEST(Base64, RoundTripAndValidity) {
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
    const Case cases[] = {
        {"QQ==", false}, {"QQ", true},    {"QR==", true},     {"Q", true},       {"QUE=", false},
        {"QUE", true},   {"QUF=", true},  {"QQ==QQ==", true}, {"QUFB!", false},  {"QQ=", true},
    };
    for (const Case& c : cases) {
        bool invalid = !c.invalid;
        DecodeBase64String(c.text, &invalid);
        EXPECT_EQ(invalid, c.invalid) << c.text;
    }
    EXPECT_EQ(DecodeBase64String(std::string("QQ")), "A");
}

TEST(Base32, RoundTripAndValidity) {
    const char* plain[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
    const char* coded[] = {"", "my======", "mzxq====", "mzxw6===", "mzxw6yq=", "mzxw6ytb", "mzxw6ytboi======"};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(EncodeBase32String(plain[i]), coded[i]);
        bool invalid = true;
        std::vector<unsigned char> dec = DecodeBase32String(coded[i], &invalid);
        EXPECT_EQ(std::string(dec.begin(), dec.end()), plain[i]);
        EXPECT_FALSE(invalid) << coded[i];
    }
    EXPECT_EQ(EncodeBase32String(std::string(1, '\0')), "aa======");
    bool invalid = true;
    EXPECT_EQ(DecodeBase32String(std::string("MZXW6===")), "foo");
    DecodeBase32String("mzxw6", &invalid); // 5 characters without their padding
    EXPECT_TRUE(invalid);
    DecodeBase32String("m", &invalid);
    EXPECT_TRUE(invalid);
}

TEST(Wildcard, Table) {
    struct Case {
        const char* text;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"192.168.1.5", "192.168.1.*", true}, {"192.168.1.5", "192.168.?.5", true},
        {"192.168.1.5", "192.168.1.", false}, {"", "", true},
        {"a", "", false},                      {"", "*", true},
        {"abc", "a*c", true},                  {"abc", "a*b", false},
        {"abc", "???", true},                  {"ab", "???", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
}

} // namespace

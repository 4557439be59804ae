/*
 * Pins down the arithmetic, ordering, shifts and text form of the fixed-width integers uint256 and
 * uint160. Small hand-worked values and tables cover the edges: wrap-around, carries, shift counts
 * at and past the width, odd hex input. Seeded random values then check the same operations
 * against independent references, such as a bit-by-bit shift and the byte view read backwards. The
 * tests share no state; what they have in common is the all-ones value and the random value
 * helper.
 */
#include "util/uint256.h"

#include "util/strencodings.h"

#include "testutil/seededdraws.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The largest value, 2^256 - 1: adding one to it must give zero.
uint256 AllOnes() { return ~uint256(); }

TEST(Uint256, ComparisonIsFromTheMostSignificantWord) {
    uint256 high;
    // Word 7 is the most significant, so high is 2^224 while low, with words 0 to 6 full, is 2^224
    // - 1. A comparison that began at word 0 would call low the larger.
    high.SetWord(7, 1);
    uint256 low;
    for (int i = 0; i < 7; i++)
        low.SetWord(i, 0xFFFFFFFFu);
    EXPECT_TRUE(high > low);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < high);
    EXPECT_FALSE(high > high);
    EXPECT_TRUE(high <= high);
    EXPECT_TRUE(high >= high);

    uint160 a(5), b(6);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(Uint256, ArithmeticIsModular) {
    // Results are taken modulo 2^256, so zero minus one borrows through all eight words.
    EXPECT_EQ(uint256(0) - uint256(1), AllOnes());
    uint256 v(0x123456789abcdefULL);
    EXPECT_EQ(v - v, uint256(0));
    EXPECT_EQ(AllOnes() + uint256(1), uint256(0));
    // The carry crosses word boundaries.
    EXPECT_EQ((uint256(0xFFFFFFFFFFFFFFFFULL) + uint256(1)).GetWord(2), 1u);
    // In bits 111 ^ 101 = 010, which is 2.
    EXPECT_EQ(uint256(7) ^ uint256(5), uint256(2));
}

TEST(Uint256, RightShiftTable) {
    struct Case {
        unsigned shift;
        const char* expect;
    };
    // A shift by 20 clears five hex digits and a shift by 32 exactly one word. At 256 and beyond
    // the result is zero; the shift count must not be reduced modulo the width.
    const Case cases[] = {
        {0, "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
        {20, "00000fffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
        {32, "00000000ffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
        {255, "0000000000000000000000000000000000000000000000000000000000000001"},
        {256, "0000000000000000000000000000000000000000000000000000000000000000"},
        {1000, "0000000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ((AllOnes() >> c.shift).ToHex(), c.expect) << "shift " << c.shift;
    // The lowest bit travels to the very top and back, through all the words in both directions.
    EXPECT_EQ((uint256(1) << 255) >> 255, uint256(1));
}

TEST(Uint256, CompareWith64BitNumbers) {
    EXPECT_TRUE(uint256(0) == 0);
    EXPECT_TRUE(uint256(0x1122334455667788ULL) == 0x1122334455667788ULL);
    // big is 2^64 + 1. Its low 64 bits equal 1, so a comparison that left out the upper words
    // would wrongly find them equal.
    uint256 big(1);
    big.SetWord(2, 1);
    EXPECT_TRUE(big != 1);
    EXPECT_FALSE(big == 1);
}

TEST(Uint256, HexTable) {
    struct Case {
        const char* in;
        const char* hex;
    };
    // Parsing skips leading white space, accepts 0x or 0X and digits of either case, and stops at
    // the first character that is no hex digit. So "  0XfF zz" gives ff, and input without digits
    // gives zero instead of an error.
    const Case cases[] = {
        {"0x1", "0000000000000000000000000000000000000000000000000000000000000001"},
        {"100", "0000000000000000000000000000000000000000000000000000000000000100"},
        {"  0XfF zz", "00000000000000000000000000000000000000000000000000000000000000ff"},
        {"abc", "0000000000000000000000000000000000000000000000000000000000000abc"},
        {"", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"\t\n\v\f\r 0x12", "0000000000000000000000000000000000000000000000000000000000000012"},
        // The prefix is optional and taken once; white space after it, or a stray "x", ends the digits.
        {"0x", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"0x 1", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"0x0x1", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"x12", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"12g34", "0000000000000000000000000000000000000000000000000000000000000012"},
        {"0xABCDEFabcdef", "0000000000000000000000000000000000000000000000000000abcdefabcdef"},
        // 65 digits: the first is beyond the width and ignored.
        {"f123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0",
         "123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint256(std::string(c.in)).ToHex(), c.hex) << c.in;
    uint256 v(std::string("00000fffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"));
    EXPECT_EQ(v, AllOnes() >> 20);
    EXPECT_EQ(uint256(v.ToHex()), v);

    // The 160-bit width takes the last 40 digits.
    EXPECT_EQ(uint160(std::string("f0123456789abcdef0123456789abcdef01234567")).ToHex(),
              "0123456789abcdef0123456789abcdef01234567");
}

// Random values, so that every word boundary and every digit position is crossed.
std::vector<uint256> RandomValues(size_t n) {
    // The generator starts from the same fixed seed on each call.
    CSeededDraws rng(1108);
    std::vector<uint256> out(n);
    for (uint256& v : out)
        rng.Fill(v.begin(), v.size());
    return out;
}

TEST(Uint256, HexRoundTripOfRandomValues) {
    for (const uint256& v : RandomValues(200)) {
        std::string hex = v.ToHex();
        ASSERT_EQ(hex.size(), 64u);
        // Most significant byte first: the byte view read backwards.
        std::string bytes(v.begin(), v.end());
        // This reference does not use ToHex: a byte order mistake there cannot hide in a round
        // trip that makes the same mistake twice.
        EXPECT_EQ(hex, ToHexString(bytes.rbegin(), bytes.rend()));
        EXPECT_EQ(uint256(hex), v);
        EXPECT_EQ(uint256("0x" + hex), v);
    }
}

TEST(Uint256, ShiftsAgreeWithABitByBitReference) {
    // Bit i is bit i % 32 of word i / 32, so bit 37 is bit 5 of word 1.
    auto bit = [](const uint256& v, unsigned i) { return (v.GetWord(static_cast<int>(i / 32)) >> (i % 32)) & 1; };
    for (const uint256& v : RandomValues(8)) {
        // The counts run past 256 to cover shifts at and beyond the full width.
        for (unsigned n = 0; n <= 260; n++) {
            uint256 r = v >> n;
            // Bit i of the shifted value is bit i + n of the source, or zero once i + n reaches
            // 256: for n = 20, bit 235 comes from bit 255 and bit 236 is zero.
            for (unsigned i = 0; i < 256; i++)
                ASSERT_EQ(bit(r, i), i + n < 256 ? bit(v, i + n) : 0u) << n << " " << i;
        }
    }
}

TEST(Uint256, SubtractionUndoesAddition) {
    std::vector<uint256> v = RandomValues(100);
    // Neighbours are paired up. Their sum or difference may wrap, and the opposite step must
    // cancel that wrap exactly.
    for (size_t i = 0; i + 1 < v.size(); i++) {
        EXPECT_EQ(v[i] + v[i + 1] - v[i + 1], v[i]);
        EXPECT_EQ(v[i] - v[i + 1] + v[i + 1], v[i]);
        EXPECT_EQ(v[i] - v[i], uint256(0));
    }
}

TEST(Uint256, ByteViewIsLeastSignificantFirst) {
    // The low byte of 0x0102 is 02 and stands first in memory, the reverse of the order ToHex
    // prints.
    uint256 v(0x0102);
    EXPECT_EQ(v.begin()[0], 0x02);
    EXPECT_EQ(v.begin()[1], 0x01);
    EXPECT_EQ(uint256::size(), 32u);
    EXPECT_EQ(uint160::size(), 20u);
}

} // namespace

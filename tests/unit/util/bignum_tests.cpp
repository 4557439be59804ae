/*
 * Tests the big integer type: its byte and compact encodings, comparison, arithmetic, shifts,
 * conversions and stream form. Small helpers build values from bytes, hex or 64-bit integers, and
 * tables compare results with values worked out by hand. A thread through the tests is negative
 * zero, a zero magnitude with the sign flag set, which compares unequal to ordinary zero. The
 * tests pin down which operations keep that flag and which drop it, so many of them classify a
 * zero result instead of just comparing it with 0.
 */
#include "util/bignum.h"

#include "util/streams.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

CBigNum FromBytes(const std::string& hex) { return CBigNum().AssignBytes(ParseHexBytes(hex)); }
// In the byte form the top bit of the last byte is the sign, so the single byte 0x80 is a set sign
// over a magnitude of zero.
CBigNum NegativeZero() { return CBigNum().AssignBytes(std::vector<unsigned char>{0x80}); }
CBigNum FromInt64(int64_t n) { return CBigNum().AssignInt64(n); }
CBigNum FromHex(const std::string& hex) { return CBigNum().AssignUint256(uint256(hex)); }
// Reaches values beyond the built-in integer types, so tests can place operands just around the
// 31, 64 and 256-bit limits.
CBigNum PowerOfTwo(unsigned int n) { return CBigNum(1) << n; }

// The sign flag is only visible through comparison: negative zero is the one value equal to itself but below
// zero and above -1.
bool IsNegativeZero(const CBigNum& bn) { return bn == NegativeZero() && bn < CBigNum(0) && bn > CBigNum(-1); }
bool IsOrdinaryZero(const CBigNum& bn) { return bn == CBigNum(0) && !(bn < CBigNum(0)); }

std::string BytesHex(const CBigNum& bn) { return ToHexString(bn.ToBytes()); }

TEST(BigNum, ByteFormOfIntegers) {
    struct Case {
        int64_t n;
        const char* hex;
    };
    // Bytes run from least to most significant, with the sign in the top bit of the last one. If
    // the magnitude already uses that bit, a further byte carries the sign: 127 is "7f", but 128
    // is "8000" and -128 is "8080". INT64_MIN has the magnitude 2^63 and so takes nine bytes.
    const Case cases[] = {
        {0, ""},
        {1, "01"},
        {-1, "81"},
        {127, "7f"},
        {-127, "ff"},
        {128, "8000"},
        {-128, "8080"},
        {255, "ff00"},
        {-255, "ff80"},
        {256, "0001"},
        {32767, "ff7f"},
        {-32768, "008080"},
        {0x7fffffff, "ffffff7f"},
        {INT64_MIN, "000000000000008080"},
    };
    for (const Case& c : cases) {
        // Each row is checked in both directions, writing the integer and reading the bytes.
        EXPECT_EQ(BytesHex(FromInt64(c.n)), c.hex) << c.n;
        EXPECT_EQ(FromBytes(c.hex), FromInt64(c.n)) << c.hex;
    }
}

TEST(BigNum, ByteFormAcceptsNonMinimalEncodings) {
    EXPECT_TRUE(IsOrdinaryZero(FromBytes("")));
    EXPECT_TRUE(IsOrdinaryZero(FromBytes("0000")));
    EXPECT_EQ(FromBytes("0500"), CBigNum(5));
    // The sign is read from the last byte even when that byte adds nothing to the magnitude: 05 80
    // is 5 with the sign set.
    EXPECT_EQ(FromBytes("0580"), CBigNum(-5));
    EXPECT_EQ(FromBytes("050000"), CBigNum(5));
    EXPECT_TRUE(IsNegativeZero(FromBytes("80")));
    EXPECT_TRUE(IsNegativeZero(FromBytes("0080")));
    EXPECT_TRUE(IsNegativeZero(FromBytes("000080")));
    // Reading a non-minimal form and writing it again gives the minimal one.
    EXPECT_EQ(BytesHex(FromBytes("0580")), "85");
}

TEST(BigNum, NegativeZero) {
    const CBigNum negZero = NegativeZero();
    const CBigNum zero = FromBytes("");
    EXPECT_NE(negZero, zero);
    EXPECT_TRUE(negZero < zero);
    EXPECT_TRUE(negZero < CBigNum(1));
    EXPECT_TRUE(negZero > CBigNum(-1));
    // Size 1, sign bit set and a zero mantissa: the compact form can also express negative zero.
    EXPECT_EQ(negZero, CBigNum().AssignCompact(0x01800000));
    // Both zeros write the same empty byte form, so the flag does not survive writing and reading
    // back.
    EXPECT_TRUE(negZero.ToBytes().empty());
    EXPECT_TRUE(zero.ToBytes().empty());
    EXPECT_EQ(negZero.ToCompact(), 0u);
    EXPECT_EQ(negZero.ToString(), "0");
    EXPECT_EQ(negZero.ToIntSaturated(), 0);
    EXPECT_EQ(negZero.ToUint64(), 0u);
    EXPECT_EQ(negZero.ToUint256(), uint256(0));
    // Copies keep the flag.
    const CBigNum copy(negZero);
    EXPECT_TRUE(IsNegativeZero(copy));
    CBigNum assigned(7);
    assigned = negZero;
    EXPECT_TRUE(IsNegativeZero(assigned));
}

TEST(BigNum, CompareOrdersSignFlagFirst) {
    // Listed in strictly rising order without duplicates, which lets the loops use the order of
    // the indexes as the expected result for each pair, including a value with itself. Negative
    // zero sits between -1 and 0.
    const std::vector<CBigNum> ascending = {FromInt64(-(int64_t(1) << 40)),
                                            CBigNum(-10),
                                            CBigNum(-1),
                                            NegativeZero(),
                                            CBigNum(0),
                                            CBigNum(1),
                                            CBigNum(10),
                                            PowerOfTwo(300)};
    for (size_t i = 0; i < ascending.size(); i++) {
        for (size_t j = 0; j < ascending.size(); j++) {
            const CBigNum& a = ascending[i];
            const CBigNum& b = ascending[j];
            EXPECT_EQ(a < b, i < j) << i << " " << j;
            EXPECT_EQ(a <= b, i <= j) << i << " " << j;
            EXPECT_EQ(a > b, i > j) << i << " " << j;
            EXPECT_EQ(a >= b, i >= j) << i << " " << j;
            EXPECT_EQ(a == b, i == j) << i << " " << j;
            EXPECT_EQ(a != b, i != j) << i << " " << j;
        }
    }
}

TEST(BigNum, AssignCompactTable) {
    struct Case {
        uint32_t nCompact;
        int64_t n;
    };
    // The top byte is a size in bytes, bit 0x00800000 the sign and the low 23 bits the mantissa,
    // which is shifted by 8 * (size - 3) bits. 0x05009234 gives 0x9234 << 16, or 0x92340000. Sizes
    // below 3 shift right: 0x01123456 keeps just 0x12, and 0x01003456 is left with 0.
    const Case cases[] = {
        {0x00000000, 0},        {0x00123456, 0},          {0x00800000, 0},           {0x01003456, 0},
        {0x01123456, 0x12},     {0x01923456, -0x12},      {0x02123456, 0x1234},      {0x02008000, 0x80},
        {0x03123456, 0x123456}, {0x04123456, 0x12345600}, {0x04923456, -0x12345600}, {0x05009234, 0x92340000},
        {0x01810000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBigNum().AssignCompact(c.nCompact), FromInt64(c.n)) << std::hex << c.nCompact;
    // Zero sizes give an ordinary zero whatever the sign bit; a sign bit over a zero magnitude gives negative zero.
    EXPECT_TRUE(IsOrdinaryZero(CBigNum().AssignCompact(0x00800000)));
    // The flag is kept although the mantissa is zero, unlike the case above where the size is
    // zero.
    EXPECT_TRUE(IsNegativeZero(CBigNum().AssignCompact(0x01800000)));
    EXPECT_TRUE(IsNegativeZero(CBigNum().AssignCompact(0x02800000)));
    EXPECT_TRUE(IsOrdinaryZero(CBigNum().AssignCompact(0x01003456)));
    // Sizes past 32 bytes stay exact, so that a range check sees them.
    EXPECT_EQ(CBigNum().AssignCompact(0x21010000), PowerOfTwo(8 * 32));
    EXPECT_EQ(CBigNum().AssignCompact(0xff7fffff), CBigNum().AssignUnsigned(0x7fffff) << (8 * 252));
}

TEST(BigNum, ToCompactTable) {
    struct Case {
        int64_t n;
        uint32_t nCompact;
    };
    // The mantissa has no room for a leading byte of 0x80 or more, as that bit is the sign. Such
    // values get a zero byte in front and a size one larger: 0x92340000 has four bytes but is
    // written with size 5 and mantissa 0x009234.
    const Case cases[] = {
        {0, 0},
        {0x12, 0x01120000},
        {0x80, 0x02008000}, // the extra zero byte is counted
        {-1, 0x01810000},
        {0x1234, 0x02123400},
        {0x123456, 0x03123456},
        {0x12345600, 0x04123456},
        {-0x12345600, 0x04923456},
        {0x92340000, 0x05009234},
        {0x123456789a, 0x05123456}, // bytes beyond the third are dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromInt64(c.n).ToCompact(), c.nCompact) << c.n;
}

TEST(BigNum, CompactFormsOfTheTargetLimits) {
    const uint256 allOnes = ~uint256();
    struct Case {
        unsigned int nShift;
        uint32_t nCompact;
    };
    // A shift of 20 leaves 236 bits, which is 30 bytes led by 0f ff ff, hence 0x1e0fffff. A shift
    // of 16 leaves 30 full bytes; their top bit is set, so the size becomes 31 and the mantissa
    // 0x00ffff. A shift of 10 leaves 246 bits, 31 bytes led by 3f ff ff.
    const Case cases[] = {{20, 0x1e0fffff}, {16, 0x1f00ffff}, {10, 0x1f3fffff}};
    for (const Case& c : cases) {
        const CBigNum limit = CBigNum().AssignUint256(allOnes >> c.nShift);
        EXPECT_EQ(limit.ToCompact(), c.nCompact) << c.nShift;
        EXPECT_EQ(CBigNum().AssignCompact(c.nCompact).ToCompact(), c.nCompact) << c.nShift;
    }
    // Expanding the work limit keeps its three leading bytes: the limit with its low 216 bits cleared.
    const uint256 expanded = CBigNum().AssignCompact(0x1e0fffff).ToUint256();
    EXPECT_EQ(expanded, ((allOnes >> 20) >> 216) << 216);
    EXPECT_EQ(expanded.ToHex(), "00000fffff000000000000000000000000000000000000000000000000000000");
}

TEST(BigNum, CompactRoundTripLosesOnlyWhatDoesNotFit) {
    // Size 1 keeps one byte, so 0x12 of 0x123456 comes back and the rest is gone.
    EXPECT_EQ(CBigNum().AssignCompact(0x01123456).ToCompact(), 0x01120000u);
    EXPECT_EQ(CBigNum().AssignCompact(0x01003456).ToCompact(), 0u);
    // These are already in the form ToCompact writes, with no mantissa bits that the size would
    // cut off, so they come back unchanged.
    for (uint32_t c : {0x1d00ffffu, 0x1b0404cbu, 0x04923456u, 0x207fffffu, 0x01810000u})
        EXPECT_EQ(CBigNum().AssignCompact(c).ToCompact(), c) << std::hex << c;
}

TEST(BigNum, AddAndSubtractFollowSignMagnitudeRules) {
    const CBigNum negZero = NegativeZero();
    const CBigNum zero(0);
    // The flag survives when both operands of the addition carry it, and subtracting an ordinary
    // zero counts as adding a negative one. Equal magnitudes of opposite sign cancel to an
    // ordinary zero, as do two equal values subtracted.
    EXPECT_TRUE(IsNegativeZero(negZero + negZero));
    EXPECT_TRUE(IsNegativeZero(negZero - zero));
    EXPECT_TRUE(IsOrdinaryZero(zero - negZero));
    EXPECT_TRUE(IsOrdinaryZero(negZero + zero));
    EXPECT_TRUE(IsOrdinaryZero(zero + negZero));
    EXPECT_TRUE(IsOrdinaryZero(negZero - negZero));
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(5) + CBigNum(-5)));
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(-5) - CBigNum(-5)));

    struct Case {
        CBigNum a, b;
        int64_t sum, difference;
    };
    // The last row passes the range of int, so its sum is computed in 64 bits.
    const Case cases[] = {
        {CBigNum(3), CBigNum(5), 8, -2},
        {CBigNum(-3), CBigNum(5), 2, -8},
        {CBigNum(3), CBigNum(-5), -2, 8},
        {CBigNum(-3), CBigNum(-5), -8, 2},
        {negZero, CBigNum(5), 5, -5},
        {negZero, CBigNum(-5), -5, 5},
        {CBigNum(5), negZero, 5, 5},
        {CBigNum(-5), negZero, -5, -5},
        {CBigNum(INT_MIN), CBigNum(INT_MIN), 2 * int64_t(INT_MIN), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a + c.b, FromInt64(c.sum)) << c.a.ToString() << " + " << c.b.ToString();
        EXPECT_EQ(c.a - c.b, FromInt64(c.difference)) << c.a.ToString() << " - " << c.b.ToString();
        CBigNum accumulated(c.a);
        accumulated += c.b;
        EXPECT_EQ(accumulated, FromInt64(c.sum));
    }
    CBigNum doubled(-21);
    // Both operands are the same object here, so the result must not depend on reading the right
    // side after the left has been changed.
    doubled += doubled;
    EXPECT_EQ(doubled, CBigNum(-42));
    CBigNum negZeroTwice = NegativeZero();
    negZeroTwice += negZeroTwice;
    EXPECT_TRUE(IsNegativeZero(negZeroTwice));
}

TEST(BigNum, MultiplyDivideAndNegate) {
    struct Case {
        int64_t a, b, product, quotient;
    };
    // Quotients are cut off toward zero: -7 / 2 is -3, not -4, and 1 / -2 is 0.
    const Case cases[] = {
        {7, 2, 14, 3}, {-7, 2, -14, -3}, {7, -2, -14, -3}, {-7, -2, 14, 3}, {1, -2, -2, 0}, {0, -3, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromInt64(c.a) * FromInt64(c.b), FromInt64(c.product)) << c.a << " * " << c.b;
        EXPECT_EQ(FromInt64(c.a) / FromInt64(c.b), FromInt64(c.quotient)) << c.a << " / " << c.b;
        CBigNum product = FromInt64(c.a);
        product *= FromInt64(c.b);
        EXPECT_EQ(product, FromInt64(c.product));
    }
    // Zero products and quotients are ordinary zeros, whatever the signs.
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(-5) * CBigNum(0)));
    EXPECT_TRUE(IsOrdinaryZero(NegativeZero() * CBigNum(5)));
    CBigNum product = NegativeZero();
    product *= CBigNum(-5);
    EXPECT_TRUE(IsOrdinaryZero(product));
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(1) / CBigNum(-2)));
    EXPECT_TRUE(IsOrdinaryZero(NegativeZero() / CBigNum(3)));
    // Consensus products run past 64 bits before they are divided.
    EXPECT_EQ((PowerOfTwo(255) * CBigNum(6)) / CBigNum(3), PowerOfTwo(256));

    EXPECT_EQ(-CBigNum(5), CBigNum(-5));
    EXPECT_EQ(-CBigNum(-5), CBigNum(5));
    EXPECT_TRUE(IsOrdinaryZero(-CBigNum(0)));
    // Negation does not simply flip the flag: for either zero the result is the ordinary one.
    EXPECT_TRUE(IsOrdinaryZero(-NegativeZero()));
}

TEST(BigNum, DivisionByZeroThrows) {
    for (const CBigNum& divisor : {CBigNum(0), NegativeZero()}) {
        // Written out instead of using EXPECT_THROW because the message text is checked too.
        try {
            (void)(CBigNum(5) / divisor);
            ADD_FAILURE() << "no exception";
        } catch (const bignum_error& e) {
            EXPECT_STREQ(e.what(), "CBigNum::operator/ : BN_div failed");
        }
    }
}

TEST(BigNum, Shifts) {
    // A negative value shifted right becomes zero, not a smaller magnitude: -7 >> 1 is 0 rather
    // than -3. This holds even for a shift by 0, as the -8 case below shows.
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(-7) >> 1));
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(7) >> 3));
    EXPECT_EQ(CBigNum(8) >> 3, CBigNum(1));
    EXPECT_EQ(CBigNum(5) >> 0, CBigNum(5));
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(0) >> 0));
    EXPECT_TRUE(IsOrdinaryZero(NegativeZero() >> 0));
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(-8) >> 0));
    EXPECT_TRUE(IsOrdinaryZero(PowerOfTwo(300) >> 301));
    // A shift far beyond the value's length must simply give zero, while the same distance to the
    // left, tested at the end, must throw.
    EXPECT_TRUE(IsOrdinaryZero(CBigNum(1) >> UINT_MAX));
    EXPECT_EQ(PowerOfTwo(300) >> 300, CBigNum(1));
    EXPECT_EQ(CBigNum(-5) << 2, CBigNum(-20));
    EXPECT_TRUE(IsNegativeZero(NegativeZero() << 3));
    // The intermediate value has 258 bits, and none of them may be lost on the way back.
    EXPECT_EQ((CBigNum(3) << 256) >> 256, CBigNum(3));

    CBigNum shifted(-7);
    shifted >>= 1;
    EXPECT_TRUE(IsOrdinaryZero(shifted));
    shifted = CBigNum(-3);
    shifted <<= 4;
    EXPECT_EQ(shifted, CBigNum(-48));
    shifted = CBigNum(1000);
    shifted >>= 3;
    EXPECT_EQ(shifted, CBigNum(125));
    EXPECT_THROW(CBigNum(1) << UINT_MAX, bignum_error);
}

TEST(BigNum, IntegerConversions) {
    // 2^31 is one more than INT_MAX and is clamped to it; the next line reaches the same result
    // without clamping.
    EXPECT_EQ(PowerOfTwo(31).ToIntSaturated(), INT_MAX);
    EXPECT_EQ((PowerOfTwo(31) - CBigNum(1)).ToIntSaturated(), INT_MAX);
    EXPECT_EQ((-PowerOfTwo(31) - CBigNum(5)).ToIntSaturated(), INT_MIN);
    // The lower limit is reached exactly, since INT_MIN is -2^31.
    EXPECT_EQ((-PowerOfTwo(31)).ToIntSaturated(), INT_MIN);
    EXPECT_EQ((-PowerOfTwo(31) + CBigNum(1)).ToIntSaturated(), -INT_MAX);
    EXPECT_EQ(CBigNum(-5).ToIntSaturated(), -5);
    EXPECT_EQ(CBigNum(0).ToIntSaturated(), 0);

    // The unsigned conversions ignore the sign and keep the low bits of the magnitude: -5 gives 5,
    // and 2^64 + 3 gives 3. ToUint256 does the same with 256 bits.
    EXPECT_EQ(CBigNum(-5).ToUint64(), 5u);
    EXPECT_EQ((PowerOfTwo(64) + CBigNum(3)).ToUint64(), 3u);
    EXPECT_EQ(CBigNum().AssignUint64(UINT64_MAX).ToUint64(), UINT64_MAX);
    EXPECT_EQ(CBigNum().AssignUint64(UINT64_MAX).ToString(), "18446744073709551615");

    EXPECT_EQ(CBigNum(-5).ToUint256(), uint256(5));
    EXPECT_EQ((PowerOfTwo(256) + CBigNum(7)).ToUint256(), uint256(7));
    // The highest bit is set, which the byte form would take for a sign without an extra byte. The
    // value must therefore still come out positive below.
    const uint256 h("8000000000000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(FromHex(h.ToHex()).ToUint256(), h);
    EXPECT_TRUE(FromHex(h.ToHex()) > CBigNum(0));

    EXPECT_EQ(FromInt64(INT64_MIN).ToString(), "-9223372036854775808");
    // Adds -2^63 and 2^63 - 1, the two ends of the 64-bit range.
    EXPECT_EQ(FromInt64(INT64_MIN) + FromInt64(INT64_MAX), CBigNum(-1));
    EXPECT_EQ(CBigNum(INT_MIN).ToString(), "-2147483648");
    EXPECT_EQ(CBigNum(INT_MAX).ToString(), "2147483647");
}

TEST(BigNum, ToString) {
    EXPECT_EQ(CBigNum(-255).ToString(10), "-255");
    EXPECT_EQ(CBigNum(255).ToString(16), "ff");
    EXPECT_EQ(CBigNum(-255).ToString(16), "-ff");
    EXPECT_EQ(CBigNum(5).ToString(2), "101");
    EXPECT_EQ(CBigNum(0).ToString(), "0");
    EXPECT_EQ(PowerOfTwo(64).ToString(), "18446744073709551616");
    // Bases 2, 10 and 16 work above; these lie just outside the range from 2 to 16, plus a
    // negative one.
    for (int nBase : {-1, 0, 1, 17})
        EXPECT_THROW((void)CBigNum(10).ToString(nBase), bignum_error) << nBase;
}

TEST(BigNum, SerializesAsTheByteForm) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << CBigNum(-128) << NegativeZero() << PowerOfTwo(64);
    // Each value is a length byte followed by its byte form: 02 and 80 80 for -128, 00 alone for
    // negative zero, and 09 with eight zero bytes and 01 for 2^64.
    EXPECT_EQ(ToHexString(ss.begin(), ss.end()), "028080"
                                                 "00"
                                                 "09000000000000000001");
    CBigNum a, b, c;
    ss >> a >> b >> c;
    EXPECT_EQ(a, CBigNum(-128));
    EXPECT_TRUE(IsOrdinaryZero(b)); // the empty byte form reads back as zero
    EXPECT_EQ(c, PowerOfTwo(64));
    EXPECT_TRUE(ss.empty());

    // Writing never produces this form of zero, so the bytes are given by hand. Reading them does
    // set the flag.
    CDataStream negZero(ParseHexBytes("0180"), STREAM_DISK, CLIENT_VERSION_NUMBER);
    negZero >> a;
    EXPECT_TRUE(IsNegativeZero(a));
}

TEST(BigNum, MoveAssignmentLeavesAUsableValue) {
    CBigNum a(5);
    CBigNum b(-9);
    a = std::move(b);
    EXPECT_EQ(a, CBigNum(-9));
    b = CBigNum(3); // the moved-from value still owns storage
    // Uses both objects after the move: 3 + -9 is -6, so the new value of b has not disturbed a.
    EXPECT_EQ(b + a, CBigNum(-6));
}

} // namespace

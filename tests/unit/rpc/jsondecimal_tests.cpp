/*
 * Checks decimal arithmetic done on the text of a JSON number, without a double in between. One
 * table scales a text by a power of ten and rounds it to whole digits, the other prints it with a
 * fixed count of decimals. Texts that break the JSON number grammar must be refused by both the
 * grammar check and the scaling.
 */
#include "rpc/jsondecimal.h"

#include <gtest/gtest.h>

#include <string>

TEST(JsonDecimalTest, ScalesAndRoundsHalfAwayFromZeroInDecimal) {
    const struct {
        const char* pszText;
        int nShift;
        const char* pszDigits; // nullptr: refused
        bool fNegative;
        // Tells of the number as written, not of the rounded result: 0.0000000049 gives the digits
        // "0" but is not zero.
        bool fZero;
    } cases[] = {
        {"0", 8, "0", false, true},
        {"-0.0", 8, "0", true, true},
        {"0.000e99", 8, "0", false, true},
        {"1", 8, "100000000", false, false},
        {"364798999.99000001", 8, "36479899999000001", false, false},
        {"0.000000015", 8, "2", false, false},
        {"0.000000014999", 8, "1", false, false},
        {"0.000000005", 8, "1", false, false},
        {"0.0000000049", 8, "0", false, false},
        {"-2.5", 0, "3", true, false},
        {"-2.4999", 0, "2", true, false},
        {"9.5", 0, "10", false, false},
        {"99.99", 1, "1000", false, false},
        {"12.5e-1", 0, "1", false, false},
        {"1E+2", 0, "100", false, false},
        {"1e-1000000000000", 8, "0", false, false},
        // A hostile exponent is refused by the digit bound, not carried out.
        {"1e999999999999999999", 8, nullptr, false, false},
        {"1e42", 8, nullptr, false, false},
        {"1e41", 8, "10000000000000000000000000000000000000000000000000", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        CScaledDecimal scaled;
        // At most 50 digits may result. With a shift of 8, 1e41 becomes a 1 and 49 zeros and just
        // fits, while 1e42 needs 51 and is refused.
        const bool fOk = ScaleDecimalText(c.pszText, c.nShift, 50, scaled);
        // Holds for the refused rows too: they are well-formed numbers that are merely too large.
        EXPECT_TRUE(IsJsonNumberText(c.pszText));
        if (c.pszDigits == nullptr) {
            EXPECT_FALSE(fOk);
            continue;
        }
        ASSERT_TRUE(fOk);
        EXPECT_EQ(scaled.strDigits, c.pszDigits);
        EXPECT_EQ(scaled.fNegative, c.fNegative);
        EXPECT_EQ(scaled.fZero, c.fZero);
    }
    for (const char* pszText :
         {"", "-", "+1", "01", "-01", "1.", ".5", "1e", "1e+", "1.5x", "NaN", " 1", "1 ", "0x1"}) {
        CScaledDecimal scaled;
        EXPECT_FALSE(IsJsonNumberText(pszText)) << pszText;
        EXPECT_FALSE(ScaleDecimalText(pszText, 8, 50, scaled)) << pszText;
    }
}

// Refusal shows as an empty text, for a number too large as for one that is malformed. The sign
// survives rounding and even a zero: -0.0 gives -0.00000000.
TEST(JsonDecimalTest, FixedPointTextHasExactlyTheDecimalsAsked) {
    const struct {
        const char* pszText;
        const char* pszFixed;
    } cases[] = {
        {"1e2", "100.00000000"},
        {"-0.000000005", "-0.00000001"},
        {"0.000000004", "0.00000000"},
        {"0", "0.00000000"},
        {"-0.0", "-0.00000000"},
        {"12345678.123456789", "12345678.12345679"},
        {"364798999.99", "364798999.99000000"},
        {"1e40", ""},
        {"x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedPointText(c.pszText, 8, 40), c.pszFixed) << c.pszText;
    // With no decimals asked there is no point either, and the half still rounds away from zero.
    EXPECT_EQ(FixedPointText("2.5", 0, 40), "3");
}

// Decimal arithmetic on the text of a JSON number, so that amounts pass the RPC exactly.
//
// A double holds most decimal fractions only approximately (364798999.99 is 364798999.990000009537...) and no
// count of base units above 2^53 (about 90 million coins) exactly, so an amount printed from a double can be one
// base unit off, and one read into a double can lose a unit. The text of the number holds it exactly: these
// functions scale and round it in decimal.
//
//   number   := ["-"] int [frac] [exp]           (JSON number syntax, RFC 8259)
//   int      := "0" | digit1-9 *digit
//   frac     := "." 1*digit
//   exp      := ("e" | "E") ["+" | "-"] 1*digit
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A decimal number times a power of ten, rounded to an integer half away from zero.
struct CScaledDecimal {
    bool fNegative = false; // the text had a minus sign (kept for zero too: "-0.0")
    bool fZero = true;      // the number itself, before rounding, is zero
    std::string strDigits;  // the rounded magnitude in decimal, without leading zeros; "0" for zero
};

// Whether the text is one JSON number and nothing else.
bool IsJsonNumberText(std::string_view text);

// The number times 10^nShift, rounded half away from zero. False when the text is no JSON number, or when the
// magnitude would have more than nMaxDigits digits (a bound on the work and memory a hostile exponent can ask).
bool ScaleDecimalText(std::string_view text, int nShift, size_t nMaxDigits, CScaledDecimal& result);

// The number in fixed point with exactly nDecimals decimals, rounded half away from zero ("1e2" with 8 gives
// "100.00000000", "-0.000000005" gives "-0.00000001"); empty when ScaleDecimalText refuses it.
std::string FixedPointText(std::string_view text, int nDecimals, size_t nMaxDigits);

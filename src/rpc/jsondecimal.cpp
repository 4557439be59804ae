#include "rpc/jsondecimal.h"

#include <algorithm>
#include <cstdint>

namespace {

// An exponent beyond this is clamped: no number that a double can hold comes near it, and the clamped value
// still tells "far too large" from "rounds to zero" while the arithmetic below stays far from overflow.
constexpr int64_t EXPONENT_CLAMP = 1000000000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The parts of a JSON number: its sign, all its mantissa digits, how many of them follow the point, and the
// exponent (clamped). False when the text is no JSON number.
struct CNumberParts {
    bool fNegative = false;
    std::string strDigits;
    int64_t nFractionDigits = 0;
    int64_t nExponent = 0;
};

bool SplitNumber(std::string_view text, CNumberParts& parts) {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && text[i] == '-') {
        parts.fNegative = true;
        i++;
    }
    if (i == n || !IsDigit(text[i])) return false;
    if (text[i] == '0') {
        parts.strDigits += '0';
        i++;
    } else {
        while (i < n && IsDigit(text[i]))
            parts.strDigits += text[i++];
    }
    if (i < n && text[i] == '.') {
        i++;
        const size_t nStart = i;
        while (i < n && IsDigit(text[i]))
            parts.strDigits += text[i++];
        if (i == nStart) return false;
        parts.nFractionDigits = static_cast<int64_t>(i - nStart);
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        bool fNegativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) fNegativeExponent = text[i++] == '-';
        if (i == n || !IsDigit(text[i])) return false;
        int64_t nExponent = 0;
        while (i < n && IsDigit(text[i])) {
            nExponent = std::min(EXPONENT_CLAMP, nExponent * 10 + (text[i++] - '0'));
        }
        parts.nExponent = fNegativeExponent ? -nExponent : nExponent;
    }
    return i == n;
}

// Adds one to a string of decimal digits.
void IncrementDigits(std::string& strDigits) {
    for (size_t i = strDigits.size(); i-- > 0;) {
        if (strDigits[i] != '9') {
            strDigits[i]++;
            return;
        }
        strDigits[i] = '0';
    }
    strDigits.insert(strDigits.begin(), '1');
}

} // namespace

bool IsJsonNumberText(std::string_view text) {
    CNumberParts parts;
    return SplitNumber(text, parts);
}

bool ScaleDecimalText(std::string_view text, int nShift, size_t nMaxDigits, CScaledDecimal& result) {
    CNumberParts parts;
    if (!SplitNumber(text, parts)) return false;
    result = CScaledDecimal();
    result.fNegative = parts.fNegative;
    // The text's own length bounds the digit count, so the shift below cannot overflow.
    const size_t nFirst = parts.strDigits.find_first_not_of('0');
    if (nFirst == std::string::npos) {
        result.strDigits = "0";
        return true;
    }
    result.fZero = false;
    std::string strDigits = parts.strDigits.substr(nFirst);
    // value = digits × 10^nScale once shifted.
    const int64_t nScale = parts.nExponent - parts.nFractionDigits + nShift;
    if (nScale >= 0) {
        if (static_cast<int64_t>(strDigits.size()) + nScale > static_cast<int64_t>(nMaxDigits)) return false;
        strDigits.append(static_cast<size_t>(nScale), '0');
        result.strDigits = std::move(strDigits);
        return true;
    }
    const int64_t nDropped = -nScale;
    const int64_t nKept = static_cast<int64_t>(strDigits.size()) - nDropped;
    if (nKept < 0) {
        // Below a tenth of the unit: rounds to zero.
        result.strDigits = "0";
        return true;
    }
    std::string strKept = strDigits.substr(0, static_cast<size_t>(nKept));
    const bool fRoundUp = strDigits[static_cast<size_t>(nKept)] >= '5';
    if (strKept.empty()) strKept = "0";
    if (fRoundUp) IncrementDigits(strKept);
    if (strKept.size() > nMaxDigits) return false;
    result.strDigits = std::move(strKept);
    return true;
}

std::string FixedPointText(std::string_view text, int nDecimals, size_t nMaxDigits) {
    CScaledDecimal scaled;
    if (!ScaleDecimalText(text, nDecimals, nMaxDigits, scaled)) return "";
    std::string strDigits = std::move(scaled.strDigits);
    const size_t nDecimalCount = static_cast<size_t>(nDecimals);
    if (strDigits.size() <= nDecimalCount) strDigits.insert(0, nDecimalCount + 1 - strDigits.size(), '0');
    std::string out;
    out.reserve(strDigits.size() + 2);
    if (scaled.fNegative) out += '-';
    out.append(strDigits, 0, strDigits.size() - nDecimalCount);
    if (nDecimals > 0) {
        out += '.';
        out.append(strDigits, strDigits.size() - nDecimalCount, nDecimalCount);
    }
    return out;
}

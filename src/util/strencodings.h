// Exact text conversions: money amounts, hex, Base64, Base32, and the wildcard matcher of address filters.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// One coin is COIN base units; a cent is CENT.
inline constexpr int64_t COIN = 100000000;
inline constexpr int64_t CENT = 1000000;

// White space as the C locale's isspace() sees it, without the locale lookup.
inline bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// 0..15 for a hex digit of either case, -1 for any other byte.
int8_t HexDigit(char c);

// "%d.%08d" with trailing zeros trimmed down to two decimals; "-" for negatives, "+" for positives on request.
std::string FormatMoneyAmount(int64_t n, bool fPlus = false);
// Unsigned decimal with at most 8 decimals and 10 integer digits, surrounded by optional white space.
// On failure returns false and leaves nRet unchanged. The string form judges every byte of the string, so an
// embedded NUL makes it fail where the C-string form would simply see the end of the text.
[[nodiscard]] bool ParseMoneyAmount(const char* pszIn, int64_t& nRet);
[[nodiscard]] bool ParseMoneyAmount(const std::string& str, int64_t& nRet);

// Non-empty, even length, hex digits only.
bool IsHexString(const std::string& str);
// Pairs of hex digits with optional white space between pairs; stops silently at the first other character.
std::vector<unsigned char> ParseHexBytes(const char* psz);
std::vector<unsigned char> ParseHexBytes(const std::string& str);

template <typename It> std::string ToHexString(It itbegin, It itend) {
    static const char digits[] = "0123456789abcdef";
    std::string rv;
    rv.reserve(static_cast<size_t>(itend - itbegin) * 2);
    for (It it = itbegin; it != itend; ++it) {
        unsigned char val = static_cast<unsigned char>(*it);
        rv.push_back(digits[val >> 4]);
        rv.push_back(digits[val & 15]);
    }
    return rv;
}
// Any byte range: vectors, strings, uint256's byte view, raw arrays (all of the array's elements).
template <typename T> std::string ToHexString(const T& vch) { return ToHexString(std::begin(vch), std::end(vch)); }

std::string EncodeBase64String(const unsigned char* pch, size_t len);
std::string EncodeBase64String(const std::string& str);
// Decodes up to the first character outside the alphabet; *pfInvalid (when given) tells whether the text
// ended in the middle of a group or with wrong padding.
std::vector<unsigned char> DecodeBase64String(const char* p, bool* pfInvalid = nullptr);
std::string DecodeBase64String(const std::string& str);

std::string EncodeBase32String(const unsigned char* pch, size_t len);
std::string EncodeBase32String(const std::string& str);
std::vector<unsigned char> DecodeBase32String(const char* p, bool* pfInvalid = nullptr);
std::string DecodeBase32String(const std::string& str);

// "*" matches any run (also empty), "?" one character, anything else itself, case-sensitive.
bool MatchWildcard(const std::string& str, const std::string& mask);

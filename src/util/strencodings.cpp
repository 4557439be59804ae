#include "util/strencodings.h"

#include <cstdio>
#include <cstring>

int8_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int8_t>(c - 'A' + 10);
    return -1;
}

std::string FormatMoneyAmount(int64_t n, bool fPlus) {
    // Work on the magnitude in unsigned arithmetic so that INT64_MIN does not overflow.
    uint64_t n_abs = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    uint64_t quotient = n_abs / static_cast<uint64_t>(COIN);
    uint64_t remainder = n_abs % static_cast<uint64_t>(COIN);
    char buf[48];
    snprintf(buf, sizeof(buf), "%llu.%08llu", static_cast<unsigned long long>(quotient),
             static_cast<unsigned long long>(remainder));
    std::string str(buf);

    // Keep at least two decimals: a zero is dropped only while the character two before it is a digit.
    size_t nTrim = 0;
    for (size_t i = str.size() - 1; str[i] == '0' && i >= 2 && str[i - 2] >= '0' && str[i - 2] <= '9'; --i)
        ++nTrim;
    if (nTrim) str.erase(str.size() - nTrim, nTrim);

    if (n < 0)
        str.insert(0, 1, '-');
    else if (fPlus && n > 0)
        str.insert(0, 1, '+');
    return str;
}

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Parses the text [p, pend). Both overloads end up here, so a std::string with an embedded NUL byte is judged on
// all of its bytes: a NUL is not white space and makes the text malformed.
bool ParseMoneyAmount(const char* p, const char* pend, int64_t& nRet) {
    while (p != pend && IsSpaceChar(*p))
        p++;
    int64_t nWhole = 0;
    int nWholeDigits = 0;
    int64_t nUnits = 0;
    for (; p != pend; p++) {
        if (*p == '.') {
            p++;
            // At most eight decimals; a ninth digit is left in place and fails the trailing check below.
            for (int64_t nMult = COIN / 10; p != pend && IsDecimalDigit(*p) && nMult > 0; nMult /= 10)
                nUnits += nMult * (*p++ - '0');
            break;
        }
        if (IsSpaceChar(*p)) break;
        if (!IsDecimalDigit(*p)) return false;
        // More than ten integer digits fail below; stop accumulating so the sum cannot overflow meanwhile.
        if (++nWholeDigits <= 10) nWhole = nWhole * 10 + (*p - '0');
    }
    for (; p != pend; p++)
        if (!IsSpaceChar(*p)) return false;
    if (nWholeDigits > 10) return false;
    nRet = nWhole * COIN + nUnits;
    return true;
}

} // namespace

bool ParseMoneyAmount(const char* psz, int64_t& nRet) { return ParseMoneyAmount(psz, psz + strlen(psz), nRet); }

bool ParseMoneyAmount(const std::string& str, int64_t& nRet) {
    return ParseMoneyAmount(str.data(), str.data() + str.size(), nRet);
}

bool IsHexString(const std::string& str) {
    for (char c : str)
        if (HexDigit(c) < 0) return false;
    return !str.empty() && str.size() % 2 == 0;
}

std::vector<unsigned char> ParseHexBytes(const char* psz) {
    std::vector<unsigned char> vch;
    for (;;) {
        while (IsSpaceChar(*psz))
            psz++;
        int8_t c = HexDigit(*psz++);
        if (c == -1) break;
        int8_t lo = HexDigit(*psz++);
        if (lo == -1) break;
        vch.push_back(static_cast<unsigned char>((c << 4) | lo));
    }
    return vch;
}

std::vector<unsigned char> ParseHexBytes(const std::string& str) { return ParseHexBytes(str.c_str()); }

// Shared by Base64 and Base32: turns a stream of bytes into groups of `bits`-wide symbols (encode), or
// symbols back into bytes (decode), with the alphabet lookups done by the caller.
namespace {

const char* const BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char* const BASE32_ALPHABET = "abcdefghijklmnopqrstuvwxyz234567";

int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int Base32Value(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

// Encodes with `bits` bits per character; pads to a multiple of `group` characters with "=".
std::string EncodeBits(const unsigned char* pch, size_t len, int bits, size_t group, const char* alphabet) {
    std::string out;
    out.reserve((len * 8 + bits - 1) / bits + group);
    uint32_t acc = 0;
    int nbits = 0;
    for (size_t i = 0; i < len; i++) {
        acc = (acc << 8) | pch[i];
        nbits += 8;
        while (nbits >= bits) {
            nbits -= bits;
            out.push_back(alphabet[(acc >> nbits) & ((1u << bits) - 1)]);
        }
    }
    if (nbits > 0) out.push_back(alphabet[(acc << (bits - nbits)) & ((1u << bits) - 1)]);
    while (out.size() % group)
        out.push_back('=');
    return out;
}

// Decodes characters while they are in the alphabet. validCounts[k] tells whether stopping after k characters
// of a group is a legal group end, and padCounts[k] how many "=" must then follow.
std::vector<unsigned char> DecodeBits(const char* p, bool* pfInvalid, int bits, int group, int (*value)(unsigned char),
                                      const bool* validCounts, const int* padCounts) {
    std::vector<unsigned char> out;
    uint32_t acc = 0;
    int nbits = 0;
    int k = 0;
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    for (;; q++) {
        int v = value(*q);
        if (v < 0) break;
        acc = ((acc << bits) | static_cast<uint32_t>(v)) & 0xFFFF;
        nbits += bits;
        if (nbits >= 8) {
            nbits -= 8;
            out.push_back(static_cast<unsigned char>(acc >> nbits));
        }
        k = (k + 1) % group;
    }
    bool fInvalid = false;
    if (k != 0) {
        if (!validCounts[k]) {
            fInvalid = true;
        } else {
            // The bits left over in a short group must be zero, and exactly the right padding must follow.
            if ((acc & ((1u << nbits) - 1)) != 0) fInvalid = true;
            for (int i = 0; i < padCounts[k]; i++) {
                if (*q != '=') {
                    fInvalid = true;
                    break;
                }
                q++;
            }
            if (!fInvalid && value(*q) >= 0) fInvalid = true;
        }
    }
    if (pfInvalid) *pfInvalid = fInvalid;
    return out;
}

const bool BASE64_VALID[4] = {true, false, true, true};
const int BASE64_PAD[4] = {0, 0, 2, 1};
const bool BASE32_VALID[8] = {true, false, true, false, true, true, false, true};
const int BASE32_PAD[8] = {0, 0, 6, 0, 4, 3, 0, 1};

} // namespace

std::string EncodeBase64String(const unsigned char* pch, size_t len) {
    return EncodeBits(pch, len, 6, 4, BASE64_ALPHABET);
}

std::string EncodeBase64String(const std::string& str) {
    return EncodeBase64String(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase64String(const char* p, bool* pfInvalid) {
    return DecodeBits(p, pfInvalid, 6, 4, Base64Value, BASE64_VALID, BASE64_PAD);
}

std::string DecodeBase64String(const std::string& str) {
    std::vector<unsigned char> vch = DecodeBase64String(str.c_str());
    return std::string(vch.begin(), vch.end());
}

std::string EncodeBase32String(const unsigned char* pch, size_t len) {
    return EncodeBits(pch, len, 5, 8, BASE32_ALPHABET);
}

std::string EncodeBase32String(const std::string& str) {
    return EncodeBase32String(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase32String(const char* p, bool* pfInvalid) {
    return DecodeBits(p, pfInvalid, 5, 8, Base32Value, BASE32_VALID, BASE32_PAD);
}

std::string DecodeBase32String(const std::string& str) {
    std::vector<unsigned char> vch = DecodeBase32String(str.c_str());
    return std::string(vch.begin(), vch.end());
}

bool MatchWildcard(const std::string& str, const std::string& mask) {
    // Iterative form with one backtrack point: equivalent to trying the rest of the pattern at every position
    // after a "*", without the exponential worst case of the recursive form on hostile patterns.
    size_t s = 0, m = 0, star = std::string::npos, match = 0;
    while (s < str.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            match = s;
        } else if (m < mask.size() && (mask[m] == '?' || mask[m] == str[s])) {
            m++;
            s++;
        } else if (star != std::string::npos) {
            m = star + 1;
            s = ++match;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        m++;
    return m == mask.size();
}

// Hostile text for the money, hex, Base64/Base32, uint256 hex and wildcard parsers. Every parser must
// return (no crash, no over-read, no hang), and what it accepts must convert back to itself.
#include "util/strencodings.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsPrefix(const std::string& prefix, const std::string& text) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

void FuzzMoney(const std::string& text) {
    int64_t n = -1;
    bool ok = ParseMoneyAmount(text, n);
    if (strlen(text.c_str()) == text.size()) {
        int64_t m = -1;
        Check(ParseMoneyAmount(text.c_str(), m) == ok && m == n);
    }
    if (!ok) {
        Check(n == -1); // failures leave the out-parameter alone
        return;
    }
    Check(n >= 0 && n <= 9999999999LL * COIN + (COIN - 1));
    int64_t back = -1;
    Check(ParseMoneyAmount(FormatMoneyAmount(n), back) && back == n);
}

void FuzzHex(const std::string& text) {
    std::vector<unsigned char> bytes = ParseHexBytes(text);
    Check(bytes.size() <= text.size() / 2);
    Check(ParseHexBytes(ToHexString(bytes)) == bytes);
    if (IsHexString(text)) Check(ToHexString(bytes) == Lower(text));
}

// When the invalid flag stays clear, the decoded bytes re-encode to the start of the text (Base32 in either
// case): nothing was lost or invented.
void FuzzBaseN(const std::string& text) {
    bool invalid = false;
    std::vector<unsigned char> b64 = DecodeBase64String(text.c_str(), &invalid);
    if (!invalid) Check(IsPrefix(EncodeBase64String(b64.data(), b64.size()), text));
    Check(DecodeBase64String(text) == std::string(b64.begin(), b64.end()));

    std::vector<unsigned char> b32 = DecodeBase32String(text.c_str(), &invalid);
    if (!invalid) Check(IsPrefix(EncodeBase32String(b32.data(), b32.size()), Lower(text)));
    Check(DecodeBase32String(text) == std::string(b32.begin(), b32.end()));
}

void FuzzRoundTrips(const uint8_t* data, size_t size) {
    bool invalid = true;
    Check(DecodeBase64String(EncodeBase64String(data, size).c_str(), &invalid) ==
              std::vector<unsigned char>(data, data + size) &&
          !invalid);
    invalid = true;
    Check(DecodeBase32String(EncodeBase32String(data, size).c_str(), &invalid) ==
              std::vector<unsigned char>(data, data + size) &&
          !invalid);

    int64_t amount = 0;
    std::memcpy(&amount, data, size < sizeof(amount) ? size : sizeof(amount));
    if (amount >= 0 && amount <= 9999999999LL * COIN) {
        int64_t back = -1;
        Check(ParseMoneyAmount(FormatMoneyAmount(amount, false), back) && back == amount);
    }

    uint256 v;
    std::memcpy(v.begin(), data, size < v.size() ? size : v.size());
    Check(uint256(v.ToHex()) == v);
}

void FuzzUint256(const std::string& text) {
    uint256 v(text);
    std::string hex = v.ToHex();
    Check(hex.size() == 64 && uint256(hex) == v && uint256("0x" + hex) == v);
}

// The plain recursive definition; only called on small inputs with few stars, where it is fast.
bool MatchReference(const char* s, const char* m) {
    for (;; s++, m++) {
        if (*m == '\0') return *s == '\0';
        if (*m == '*') {
            for (const char* t = s;; t++) {
                if (MatchReference(t, m + 1)) return true;
                if (*t == '\0') return false;
            }
        }
        if (*s == '\0' || (*m != '?' && *m != *s)) return false;
    }
}

void FuzzWildcard(const std::string& input) {
    // Bounded sizes: address filters are short, and the matcher's cost grows with text times pattern.
    const size_t MAX_LEN = 512;
    size_t split = input.find('\0');
    if (split == std::string::npos) split = input.size() / 2;
    std::string text = input.substr(0, split).substr(0, MAX_LEN);
    std::string mask = input.substr(split < input.size() ? split + 1 : split).substr(0, MAX_LEN);
    bool match = MatchWildcard(text, mask);
    size_t nStars = 0;
    for (char c : mask)
        nStars += c == '*';
    if (text.size() <= 24 && mask.size() <= 24 && nStars <= 4 && text.find('\0') == std::string::npos &&
        mask.find('\0') == std::string::npos)
        Check(match == MatchReference(text.c_str(), mask.c_str()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzMoney(text);
    FuzzHex(text);
    FuzzBaseN(text);
    FuzzRoundTrips(data, size);
    FuzzUint256(text);
    FuzzWildcard(text);
    return 0;
}

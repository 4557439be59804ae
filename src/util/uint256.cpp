#include "util/uint256.h"

#include "util/strencodings.h"

template <unsigned int BITS> std::string base_uint<BITS>::ToHex() const {
    static const char digits[] = "0123456789abcdef";
    std::string s(size() * 2, '0');
    const unsigned char* p = begin();
    for (unsigned int i = 0; i < size(); i++) {
        unsigned char c = p[size() - 1 - i];
        s[2 * i] = digits[c >> 4];
        s[2 * i + 1] = digits[c & 15];
    }
    return s;
}

template <unsigned int BITS> void base_uint<BITS>::AssignHex(const char* psz) {
    for (int i = 0; i < WIDTH; i++)
        pn[i] = 0;
    while (IsSpaceChar(*psz))
        psz++;
    if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X')) psz += 2;
    size_t nDigits = 0;
    while (HexDigit(psz[nDigits]) != -1)
        nDigits++;
    // Fill from the least significant byte, taking the digits from the end of the run in pairs; indices rather
    // than a pointer walking backwards, so nothing ever points before the text.
    unsigned char* p = begin();
    for (unsigned int nByte = 0; nByte < size() && nDigits > 0; nByte++) {
        unsigned char c = static_cast<unsigned char>(HexDigit(psz[--nDigits]));
        if (nDigits > 0) c |= static_cast<unsigned char>(HexDigit(psz[--nDigits]) << 4);
        p[nByte] = c;
    }
}

template class base_uint<160>;
template class base_uint<256>;

std::string HexPrefix(const uint256& hash, size_t nDigits) { return hash.ToHex().substr(0, nDigits); }

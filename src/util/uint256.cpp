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
    for (int i = 0; i < WIDTH; i++) pn[i] = 0;
    while (IsSpaceChar(*psz)) psz++;
    if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X')) psz += 2;
    const char* pbegin = psz;
    while (HexDigit(*psz) != -1) psz++;
    psz--;
    unsigned char* p = begin();
    unsigned char* pend = end();
    while (psz >= pbegin && p < pend) {
        *p = static_cast<unsigned char>(HexDigit(*psz--));
        if (psz >= pbegin) {
            *p |= static_cast<unsigned char>(HexDigit(*psz--) << 4);
        }
        p++;
    }
}

template class base_uint<160>;
template class base_uint<256>;

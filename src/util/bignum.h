// Signed arbitrary-precision integers for targets, chain trust, coin age, Base58 and script numbers.
//
// A value is a sign flag beside a non-negative magnitude (an OpenSSL BIGNUM that is never negative itself).
// The flag is ours because consensus needs a negative zero, which the byte and compact forms can produce and
// which compares below zero, and a right shift that takes every negative value to zero; OpenSSL 3 has neither.
//
// Byte form (script numbers and serialization): the magnitude little-endian in its fewest bytes, the sign in the
// top bit of the last byte; one extra 0x00 or 0x80 byte when the magnitude's top byte needs its top bit; zero
// and negative zero are empty. Serialized form: compact_size(length) byte*length of the byte form.
//
// Compact form (nBits of a block header), 32 bits: size byte N << 24 | three bytes of a big-endian sign-magnitude
// number of N bytes, the sign in bit 0x00800000; bytes beyond the third are zero.
#pragma once

#include "util/serialize.h"
#include "util/uint256.h"

#include <openssl/bn.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Every failure of the big-number library: memory, a missing context, division by zero.
class bignum_error : public std::runtime_error {
public:
    explicit bignum_error(const std::string& str);
    ~bignum_error() override;
};

// Scratch context of one multiplication, division or conversion; never shared between operations or threads.
class CAutoBN_CTX {
public:
    CAutoBN_CTX();
    ~CAutoBN_CTX();
    CAutoBN_CTX(const CAutoBN_CTX&) = delete;
    CAutoBN_CTX& operator=(const CAutoBN_CTX&) = delete;

    operator BN_CTX*() { return pctx; }

private:
    BN_CTX* pctx;
};

class CBigNum {
public:
    CBigNum();
    CBigNum(const CBigNum& b);
    CBigNum& operator=(const CBigNum& b);
    // Swaps, so that the moved-from value still owns a BIGNUM.
    CBigNum& operator=(CBigNum&& b) noexcept;
    ~CBigNum();

    CBigNum(int n);

    CBigNum& AssignUnsigned(uint32_t n);
    CBigNum& AssignInt64(int64_t n);
    CBigNum& AssignUint64(uint64_t n);
    CBigNum& AssignUint256(const uint256& n);
    // Byte form; non-minimal encodings are accepted, and 80 or 00 80 give negative zero.
    CBigNum& AssignBytes(std::span<const unsigned char> vch);
    // Sizes up to 255 bytes are taken exactly, so that a range check can refuse what is too large.
    CBigNum& AssignCompact(uint32_t nCompact);

    uint32_t ToCompact() const;
    // The low 256 (64) bits of the magnitude; the sign is dropped.
    uint256 ToUint256() const;
    uint64_t ToUint64() const;
    // Magnitudes beyond 2^31 - 1 give INT32_MAX, or INT32_MIN for a negative value.
    int ToIntSaturated() const;
    std::vector<unsigned char> ToBytes() const;
    // Digits "0123456789abcdef" of the magnitude, "-" in front of a negative value, "0" for either zero.
    // Bases outside 2..16 throw bignum_error.
    std::string ToString(int nBase = 10) const;

    CBigNum& operator+=(const CBigNum& b);
    CBigNum& operator*=(const CBigNum& b);
    CBigNum& operator<<=(unsigned int nShift);
    CBigNum& operator>>=(unsigned int nShift);

    friend CBigNum operator+(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator-(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator-(const CBigNum& a);
    friend CBigNum operator*(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator/(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator<<(const CBigNum& a, unsigned int nShift);
    friend CBigNum operator>>(const CBigNum& a, unsigned int nShift);

    // Sign flags first (a set flag is smaller), then magnitudes, reversed for two negative values.
    static int Compare(const CBigNum& a, const CBigNum& b);
    friend bool operator==(const CBigNum& a, const CBigNum& b) { return Compare(a, b) == 0; }
    friend bool operator!=(const CBigNum& a, const CBigNum& b) { return Compare(a, b) != 0; }
    friend bool operator<(const CBigNum& a, const CBigNum& b) { return Compare(a, b) < 0; }
    friend bool operator<=(const CBigNum& a, const CBigNum& b) { return Compare(a, b) <= 0; }
    friend bool operator>(const CBigNum& a, const CBigNum& b) { return Compare(a, b) > 0; }
    friend bool operator>=(const CBigNum& a, const CBigNum& b) { return Compare(a, b) >= 0; }

    template <typename Stream> void Serialize(Stream& s) const { SerializeByteVector(s, ToBytes()); }
    template <typename Stream> void Unserialize(Stream& s) {
        std::vector<unsigned char> vch;
        UnserializeByteVector(s, vch);
        AssignBytes(vch);
    }

private:
    BIGNUM* bn;     // the magnitude, never negative
    bool fNegative; // the sign flag; may be set on a zero magnitude (negative zero)

    // r = a + (b with sign flag bNegative), by the sign-magnitude rules; r may be a.
    static void AddSigned(CBigNum& r, const CBigNum& a, const CBigNum& b, bool bNegative, const char* pszError);
};

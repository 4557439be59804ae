// Fixed-width unsigned integers: uint256 (block hashes, transaction ids, chain trust) and uint160 (key and
// script ids).
//
// Layout: BITS/32 little-endian 32-bit words, word 0 least significant, so the byte view is the value's
// least significant byte first. Digests are written straight into that byte view, which is why the hex text
// (most significant byte first) shows a digest reversed. Serialized form: the raw bytes of the byte view.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The byte view below is the words' own memory, which is least significant byte first only on a little-endian
// machine; a big-endian build would silently change every hash, id and serialized value.
static_assert(std::endian::native == std::endian::little, "base_uint's byte view assumes a little-endian machine");

template <unsigned int BITS> class base_uint {
protected:
    static constexpr int WIDTH = BITS / 32;
    uint32_t pn[WIDTH];

public:
    base_uint() { std::memset(pn, 0, sizeof(pn)); }
    base_uint(uint64_t b) {
        pn[0] = static_cast<uint32_t>(b);
        pn[1] = static_cast<uint32_t>(b >> 32);
        for (int i = 2; i < WIDTH; i++)
            pn[i] = 0;
    }

    bool operator!() const {
        for (int i = 0; i < WIDTH; i++)
            if (pn[i] != 0) return false;
        return true;
    }

    base_uint operator~() const {
        base_uint ret;
        for (int i = 0; i < WIDTH; i++)
            ret.pn[i] = ~pn[i];
        return ret;
    }

    base_uint& operator^=(const base_uint& b) {
        for (int i = 0; i < WIDTH; i++)
            pn[i] ^= b.pn[i];
        return *this;
    }
    base_uint& operator&=(const base_uint& b) {
        for (int i = 0; i < WIDTH; i++)
            pn[i] &= b.pn[i];
        return *this;
    }
    base_uint& operator|=(const base_uint& b) {
        for (int i = 0; i < WIDTH; i++)
            pn[i] |= b.pn[i];
        return *this;
    }

    base_uint& operator+=(const base_uint& b) {
        uint64_t carry = 0;
        for (int i = 0; i < WIDTH; i++) {
            uint64_t n = carry + pn[i] + b.pn[i];
            pn[i] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
        return *this;
    }
    // a - b computed as a + (~b + 1); the final carry is dropped, so the result is modulo 2^BITS.
    base_uint& operator-=(const base_uint& b) {
        base_uint neg = ~b;
        neg += base_uint(1);
        return *this += neg;
    }
    base_uint& operator++() { return *this += base_uint(1); }

    base_uint& operator>>=(unsigned int shift) {
        base_uint a(*this);
        for (int i = 0; i < WIDTH; i++)
            pn[i] = 0;
        const int k = static_cast<int>(shift / 32);
        const int s = static_cast<int>(shift % 32);
        if (shift >= BITS) return *this;
        for (int i = 0; i < WIDTH; i++) {
            if (i - k >= 0) pn[i - k] |= (a.pn[i] >> s);
            if (s != 0 && i - k - 1 >= 0) pn[i - k - 1] |= (a.pn[i] << (32 - s));
        }
        return *this;
    }
    base_uint& operator<<=(unsigned int shift) {
        base_uint a(*this);
        for (int i = 0; i < WIDTH; i++)
            pn[i] = 0;
        const int k = static_cast<int>(shift / 32);
        const int s = static_cast<int>(shift % 32);
        if (shift >= BITS) return *this;
        for (int i = 0; i < WIDTH; i++) {
            if (i + k < WIDTH) pn[i + k] |= (a.pn[i] << s);
            if (s != 0 && i + k + 1 < WIDTH) pn[i + k + 1] |= (a.pn[i] >> (32 - s));
        }
        return *this;
    }

    friend base_uint operator+(base_uint a, const base_uint& b) { return a += b; }
    friend base_uint operator-(base_uint a, const base_uint& b) { return a -= b; }
    friend base_uint operator^(base_uint a, const base_uint& b) { return a ^= b; }
    friend base_uint operator&(base_uint a, const base_uint& b) { return a &= b; }
    friend base_uint operator|(base_uint a, const base_uint& b) { return a |= b; }
    friend base_uint operator>>(base_uint a, unsigned int shift) { return a >>= shift; }
    friend base_uint operator<<(base_uint a, unsigned int shift) { return a <<= shift; }

    // Unsigned comparison from the most significant word down; the first differing word decides.
    int CompareTo(const base_uint& b) const {
        for (int i = WIDTH - 1; i >= 0; i--) {
            if (pn[i] < b.pn[i]) return -1;
            if (pn[i] > b.pn[i]) return 1;
        }
        return 0;
    }
    bool EqualTo(uint64_t b) const {
        for (int i = WIDTH - 1; i >= 2; i--)
            if (pn[i] != 0) return false;
        return pn[0] == static_cast<uint32_t>(b) && pn[1] == static_cast<uint32_t>(b >> 32);
    }

    friend bool operator==(const base_uint& a, const base_uint& b) { return a.CompareTo(b) == 0; }
    friend bool operator!=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) != 0; }
    friend bool operator<(const base_uint& a, const base_uint& b) { return a.CompareTo(b) < 0; }
    friend bool operator>(const base_uint& a, const base_uint& b) { return a.CompareTo(b) > 0; }
    friend bool operator<=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) <= 0; }
    friend bool operator>=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) >= 0; }
    friend bool operator==(const base_uint& a, uint64_t b) { return a.EqualTo(b); }
    friend bool operator!=(const base_uint& a, uint64_t b) { return !a.EqualTo(b); }

    // Lower-case hex, most significant byte first.
    std::string ToHex() const;
    // Parses hex text: leading white space and "0x" skipped, the longest run of hex digits taken from its end,
    // digits beyond the width ignored at the front, anything after the run ignored.
    void AssignHex(const char* psz);
    void AssignHex(const std::string& str) { AssignHex(str.c_str()); }
    std::string ToString() const { return ToHex(); }

    unsigned char* begin() { return reinterpret_cast<unsigned char*>(&pn[0]); }
    unsigned char* end() { return reinterpret_cast<unsigned char*>(&pn[WIDTH]); }
    const unsigned char* begin() const { return reinterpret_cast<const unsigned char*>(&pn[0]); }
    const unsigned char* end() const { return reinterpret_cast<const unsigned char*>(&pn[WIDTH]); }
    static constexpr unsigned int size() { return sizeof(uint32_t) * WIDTH; }
    unsigned char* data() { return begin(); }
    const unsigned char* data() const { return begin(); }

    uint64_t GetLow64() const { return pn[0] | static_cast<uint64_t>(pn[1]) << 32; }
    uint32_t GetWord(int i) const { return pn[i]; }
    void SetWord(int i, uint32_t w) { pn[i] = w; }

    // Serialized as the raw byte view; the size of a serialization comes from GetSerializeSize (serialize.h).
    template <typename Stream> void Serialize(Stream& s) const { s.write(reinterpret_cast<const char*>(pn), size()); }
    template <typename Stream> void Unserialize(Stream& s) { s.read(reinterpret_cast<char*>(pn), size()); }
};

class uint160 : public base_uint<160> {
public:
    uint160() = default;
    uint160(const base_uint<160>& b) : base_uint<160>(b) {}
    uint160(uint64_t b) : base_uint<160>(b) {}
    explicit uint160(const std::string& str) { AssignHex(str); }
};

class uint256 : public base_uint<256> {
public:
    uint256() = default;
    uint256(const base_uint<256>& b) : base_uint<256>(b) {}
    uint256(uint64_t b) : base_uint<256>(b) {}
    explicit uint256(const std::string& str) { AssignHex(str); }
};

// Log lines name a hash by its first hex digits (most significant first): ten for transaction ids and the
// entries of a merkle tree, twenty for block hashes.
inline constexpr size_t LOG_TX_HASH_DIGITS = 10;
inline constexpr size_t LOG_BLOCK_HASH_DIGITS = 20;

// The first nDigits hex digits of ToHex(); the whole text when nDigits is 64 or more.
std::string HexPrefix(const uint256& hash, size_t nDigits = LOG_TX_HASH_DIGITS);

extern template class base_uint<160>;
extern template class base_uint<256>;

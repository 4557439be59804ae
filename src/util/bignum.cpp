#include "util/bignum.h"

#include <algorithm>
#include <climits>
#include <utility>

// Compact form: size in the top byte, sign bit of the first magnitude byte, and the three leading bytes.
static constexpr uint32_t COMPACT_SIZE_SHIFT = 24;
static constexpr uint32_t COMPACT_SIGN_BIT = 0x00800000;
static constexpr uint32_t COMPACT_MANTISSA_MASK = 0x007fffff;
static constexpr unsigned int COMPACT_MANTISSA_BYTES = 3;
// Byte form: the top bit of the most significant byte is the sign.
static constexpr unsigned char BYTE_SIGN_BIT = 0x80;

static const char DIGITS[] = "0123456789abcdef";

bignum_error::bignum_error(const std::string& str) : std::runtime_error(str) {}
bignum_error::~bignum_error() = default;

CAutoBN_CTX::CAutoBN_CTX() : pctx(BN_CTX_new()) {
    if (pctx == nullptr) throw bignum_error("CAutoBN_CTX : BN_CTX_new() returned NULL");
}

CAutoBN_CTX::~CAutoBN_CTX() { BN_CTX_free(pctx); }

static BIGNUM* NewMagnitude() {
    BIGNUM* p = BN_new();
    if (p == nullptr) throw bignum_error("CBigNum::CBigNum() : BN_new failed");
    return p;
}

CBigNum::CBigNum() : bn(NewMagnitude()), fNegative(false) {}

CBigNum::CBigNum(const CBigNum& b) : bn(NewMagnitude()), fNegative(b.fNegative) {
    if (BN_copy(bn, b.bn) == nullptr) {
        BN_free(bn);
        throw bignum_error("CBigNum::CBigNum(const CBigNum&) : BN_copy failed");
    }
}

CBigNum& CBigNum::operator=(const CBigNum& b) {
    if (BN_copy(bn, b.bn) == nullptr) throw bignum_error("CBigNum::operator= : BN_copy failed");
    fNegative = b.fNegative;
    return *this;
}

CBigNum& CBigNum::operator=(CBigNum&& b) noexcept {
    std::swap(bn, b.bn);
    std::swap(fNegative, b.fNegative);
    return *this;
}

CBigNum::~CBigNum() { BN_free(bn); }

CBigNum::CBigNum(int n) : CBigNum() {
    if (n >= 0)
        AssignUnsigned(static_cast<uint32_t>(n));
    else
        AssignInt64(n);
}

CBigNum& CBigNum::AssignUnsigned(uint32_t n) {
    if (!BN_set_word(bn, n)) throw bignum_error("CBigNum conversion from unsigned long : BN_set_word failed");
    fNegative = false;
    return *this;
}

CBigNum& CBigNum::AssignUint64(uint64_t n) {
    unsigned char le[8];
    for (int i = 0; i < 8; i++)
        le[i] = static_cast<unsigned char>(n >> (8 * i));
    if (BN_lebin2bn(le, sizeof(le), bn) == nullptr)
        throw bignum_error("CBigNum conversion from uint64 : BN_lebin2bn failed");
    fNegative = false;
    return *this;
}

CBigNum& CBigNum::AssignInt64(int64_t n) {
    // Unsigned negation, so that the most negative value has its exact magnitude 2^63.
    const uint64_t nMagnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    AssignUint64(nMagnitude);
    fNegative = n < 0;
    return *this;
}

CBigNum& CBigNum::AssignUint256(const uint256& n) {
    if (BN_lebin2bn(n.begin(), n.size(), bn) == nullptr)
        throw bignum_error("CBigNum conversion from uint256 : BN_lebin2bn failed");
    fNegative = false;
    return *this;
}

CBigNum& CBigNum::AssignBytes(std::span<const unsigned char> vch) {
    if (vch.empty()) {
        BN_zero(bn);
        fNegative = false;
        return *this;
    }
    std::vector<unsigned char> magnitude(vch.begin(), vch.end());
    const bool fSign = (magnitude.back() & BYTE_SIGN_BIT) != 0;
    magnitude.back() &= static_cast<unsigned char>(~BYTE_SIGN_BIT);
    if (BN_lebin2bn(magnitude.data(), static_cast<int>(magnitude.size()), bn) == nullptr)
        throw bignum_error("CBigNum::AssignBytes : BN_lebin2bn failed");
    fNegative = fSign; // also on a zero magnitude: 80 and 00 80 are negative zero
    return *this;
}

CBigNum& CBigNum::AssignCompact(uint32_t nCompact) {
    const unsigned int nSize = nCompact >> COMPACT_SIZE_SHIFT;
    if (nSize == 0) {
        BN_zero(bn);
        fNegative = false;
        return *this;
    }
    uint32_t nWord = nCompact & COMPACT_MANTISSA_MASK;
    if (nSize <= COMPACT_MANTISSA_BYTES) {
        nWord >>= 8 * (COMPACT_MANTISSA_BYTES - nSize);
        if (!BN_set_word(bn, nWord)) throw bignum_error("CBigNum::AssignCompact : BN_set_word failed");
    } else {
        if (!BN_set_word(bn, nWord) || !BN_lshift(bn, bn, 8 * static_cast<int>(nSize - COMPACT_MANTISSA_BYTES)))
            throw bignum_error("CBigNum::AssignCompact : BN_lshift failed");
    }
    fNegative = (nCompact & COMPACT_SIGN_BIT) != 0; // with a zero magnitude: negative zero
    return *this;
}

uint32_t CBigNum::ToCompact() const {
    const int nMagnitudeBytes = BN_num_bytes(bn);
    std::vector<unsigned char> be(static_cast<size_t>(nMagnitudeBytes) + 1, 0);
    BN_bn2bin(bn, be.data() + 1);
    // Keep the leading 0x00 only when the first magnitude byte would read as the sign.
    size_t nStart = 1;
    if (nMagnitudeBytes > 0 && (be[1] & BYTE_SIGN_BIT) != 0) nStart = 0;
    const size_t nSize = be.size() - nStart;
    if (nSize == 0) return 0; // both zeros
    if (fNegative) be[nStart] |= BYTE_SIGN_BIT;
    // A size beyond 255 bytes does not fit its byte; it wraps, as unsigned arithmetic does.
    uint32_t nCompact = static_cast<uint32_t>(nSize) << COMPACT_SIZE_SHIFT;
    for (size_t i = 0; i < COMPACT_MANTISSA_BYTES && i < nSize; i++)
        nCompact |= static_cast<uint32_t>(be[nStart + i]) << (8 * (COMPACT_MANTISSA_BYTES - 1 - i));
    return nCompact;
}

// The magnitude little-endian, zero-padded to at least nMin bytes.
static std::vector<unsigned char> MagnitudeLE(const BIGNUM* bn, size_t nMin) {
    const size_t nBytes = static_cast<size_t>(BN_num_bytes(bn));
    std::vector<unsigned char> le(std::max(nBytes, nMin));
    if (BN_bn2lebinpad(bn, le.data(), static_cast<int>(le.size())) < 0)
        throw bignum_error("CBigNum : BN_bn2lebinpad failed");
    return le;
}

uint256 CBigNum::ToUint256() const {
    const std::vector<unsigned char> le = MagnitudeLE(bn, uint256::size());
    uint256 n;
    std::copy(le.begin(), le.begin() + uint256::size(), n.begin());
    return n;
}

uint64_t CBigNum::ToUint64() const {
    const std::vector<unsigned char> le = MagnitudeLE(bn, 8);
    uint64_t n = 0;
    for (int i = 0; i < 8; i++)
        n |= static_cast<uint64_t>(le[i]) << (8 * i);
    return n;
}

int CBigNum::ToIntSaturated() const {
    if (BN_num_bits(bn) > 31) return fNegative ? INT_MIN : INT_MAX;
    const int n = static_cast<int>(BN_get_word(bn));
    return fNegative ? -n : n;
}

std::vector<unsigned char> CBigNum::ToBytes() const {
    if (BN_is_zero(bn)) return {}; // zero and negative zero alike
    std::vector<unsigned char> vch = MagnitudeLE(bn, 0);
    if ((vch.back() & BYTE_SIGN_BIT) != 0)
        vch.push_back(fNegative ? BYTE_SIGN_BIT : 0x00);
    else if (fNegative)
        vch.back() |= BYTE_SIGN_BIT;
    return vch;
}

std::string CBigNum::ToString(int nBase) const {
    static const char* const ERROR = "CBigNum::ToString() : BN_div failed";
    // Base 1 would never finish and bases above 16 have no digits.
    if (nBase < 2 || nBase > 16) throw bignum_error(ERROR);
    CBigNum rest(*this);
    std::string str;
    while (!BN_is_zero(rest.bn)) {
        const BN_ULONG nDigit = BN_div_word(rest.bn, static_cast<BN_ULONG>(nBase));
        if (nDigit == static_cast<BN_ULONG>(-1)) throw bignum_error(ERROR);
        str += DIGITS[nDigit];
    }
    if (str.empty()) return "0";
    if (fNegative) str += '-';
    return std::string(str.rbegin(), str.rend());
}

void CBigNum::AddSigned(CBigNum& r, const CBigNum& a, const CBigNum& b, bool bNegative, const char* pszError) {
    if (a.fNegative == bNegative) {
        if (!BN_add(r.bn, a.bn, b.bn)) throw bignum_error(pszError);
        r.fNegative = bNegative; // negative zero plus negative zero stays negative zero
        return;
    }
    const int nOrder = BN_ucmp(a.bn, b.bn);
    if (nOrder == 0) {
        BN_zero(r.bn);
        r.fNegative = false;
    } else if (nOrder > 0) {
        if (!BN_usub(r.bn, a.bn, b.bn)) throw bignum_error(pszError);
        r.fNegative = a.fNegative;
    } else {
        if (!BN_usub(r.bn, b.bn, a.bn)) throw bignum_error(pszError);
        r.fNegative = bNegative;
    }
}

CBigNum& CBigNum::operator+=(const CBigNum& b) {
    AddSigned(*this, *this, b, b.fNegative, "CBigNum::operator+= : BN_add failed");
    return *this;
}

CBigNum operator+(const CBigNum& a, const CBigNum& b) {
    CBigNum r;
    CBigNum::AddSigned(r, a, b, b.fNegative, "CBigNum::operator+ : BN_add failed");
    return r;
}

CBigNum operator-(const CBigNum& a, const CBigNum& b) {
    CBigNum r;
    CBigNum::AddSigned(r, a, b, !b.fNegative, "CBigNum::operator- : BN_sub failed");
    return r;
}

CBigNum operator-(const CBigNum& a) {
    CBigNum r(a);
    r.fNegative = !a.fNegative && !BN_is_zero(a.bn);
    return r;
}

CBigNum& CBigNum::operator*=(const CBigNum& b) {
    CAutoBN_CTX pctx;
    if (!BN_mul(bn, bn, b.bn, pctx)) throw bignum_error("CBigNum::operator*= : BN_mul failed");
    fNegative = fNegative != b.fNegative && !BN_is_zero(bn);
    return *this;
}

CBigNum operator*(const CBigNum& a, const CBigNum& b) {
    CAutoBN_CTX pctx;
    CBigNum r;
    if (!BN_mul(r.bn, a.bn, b.bn, pctx)) throw bignum_error("CBigNum::operator* : BN_mul failed");
    r.fNegative = a.fNegative != b.fNegative && !BN_is_zero(r.bn);
    return r;
}

CBigNum operator/(const CBigNum& a, const CBigNum& b) {
    CAutoBN_CTX pctx;
    CBigNum r;
    // The quotient of the magnitudes is the quotient truncated toward zero. A zero divisor fails here.
    if (!BN_div(r.bn, nullptr, a.bn, b.bn, pctx)) throw bignum_error("CBigNum::operator/ : BN_div failed");
    r.fNegative = a.fNegative != b.fNegative && !BN_is_zero(r.bn);
    return r;
}

CBigNum& CBigNum::operator<<=(unsigned int nShift) {
    // Shifts beyond INT_MAX bits are refused by the library, and would not fit in memory anyway.
    if (nShift > INT_MAX || !BN_lshift(bn, bn, static_cast<int>(nShift)))
        throw bignum_error("CBigNum:operator<<= : BN_lshift failed");
    return *this;
}

CBigNum operator<<(const CBigNum& a, unsigned int nShift) {
    CBigNum r;
    if (nShift > INT_MAX || !BN_lshift(r.bn, a.bn, static_cast<int>(nShift)))
        throw bignum_error("CBigNum:operator<< : BN_lshift failed");
    r.fNegative = a.fNegative;
    return r;
}

CBigNum& CBigNum::operator>>=(unsigned int nShift) {
    // Every value below 2^nShift, and every negative value, negative zero included, gives an ordinary zero.
    // Comparing bit lengths decides that without building 2^nShift.
    if (fNegative || static_cast<unsigned int>(BN_num_bits(bn)) <= nShift) {
        BN_zero(bn);
        fNegative = false;
        return *this;
    }
    if (!BN_rshift(bn, bn, static_cast<int>(nShift))) throw bignum_error("CBigNum:operator>>= : BN_rshift failed");
    return *this;
}

CBigNum operator>>(const CBigNum& a, unsigned int nShift) {
    CBigNum r(a);
    r >>= nShift;
    return r;
}

int CBigNum::Compare(const CBigNum& a, const CBigNum& b) {
    if (a.fNegative != b.fNegative) return a.fNegative ? -1 : 1;
    const int nOrder = BN_ucmp(a.bn, b.bn);
    return a.fNegative ? -nOrder : nOrder;
}

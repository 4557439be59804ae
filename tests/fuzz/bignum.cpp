// CBigNum from hostile bytes: the byte form (script numbers, stored trust) and the compact form (nBits of a
// header), and the arithmetic that consensus runs on them.
//
// Input: one byte L, then L bytes of a first number a in byte form (fewer if the input is shorter), four bytes
// of a compact value (missing bytes zero), one byte of a shift count, then the rest as a second number b in byte
// form. Only bignum_error from a zero divisor may be thrown; every round trip and identity below must hold.
#include "util/bignum.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

bool IsZeroMagnitude(const CBigNum& bn) { return bn.ToBytes().empty(); }
bool IsNegativeZero(const CBigNum& bn) { return IsZeroMagnitude(bn) && bn < CBigNum(0); }

void CheckByteForm(const CBigNum& bn) {
    const std::vector<unsigned char> vch = bn.ToBytes();
    const CBigNum back = CBigNum().AssignBytes(vch);
    // Negative zero writes as the empty form, which reads back as zero; everything else comes back exactly.
    Check(IsNegativeZero(bn) ? back == CBigNum(0) : back == bn);
    Check(back.ToBytes() == vch);
    // The written form is minimal: no last byte that is only a sign.
    if (!vch.empty() && (vch.back() & 0x7f) == 0) Check(vch.size() >= 2 && (vch[vch.size() - 2] & 0x80) != 0);
}

void CheckCompactForm(uint32_t nCompact) {
    const CBigNum v = CBigNum().AssignCompact(nCompact);
    const uint32_t nBack = v.ToCompact();
    const CBigNum w = CBigNum().AssignCompact(nBack);
    Check(IsNegativeZero(v) ? w == CBigNum(0) : w == v);
    Check(w.ToCompact() == nBack);
    CheckByteForm(v);
}

void CheckToString(const CBigNum& bn) {
    const std::string str = bn.ToString();
    CBigNum magnitude = bn < CBigNum(0) ? -bn : bn;
    BIGNUM* p = BN_new();
    Check(p != nullptr);
    const std::vector<unsigned char> le = magnitude.ToBytes();
    std::vector<unsigned char> stripped(le);
    if (!stripped.empty() && stripped.back() == 0) stripped.pop_back(); // a positive value's padding byte
    Check(BN_lebin2bn(stripped.data(), static_cast<int>(stripped.size()), p) != nullptr);
    char* dec = BN_bn2dec(p);
    Check(dec != nullptr);
    const bool fMinus = bn < CBigNum(0) && !IsZeroMagnitude(bn);
    Check(str == (fMinus ? "-" : "") + std::string(dec));
    OPENSSL_free(dec);
    BN_free(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t nPos = 1;
    const size_t nFirst = std::min<size_t>(data[0], size - nPos);
    const std::span<const unsigned char> first(data + nPos, nFirst);
    nPos += nFirst;
    uint32_t nCompact = 0;
    for (int i = 0; i < 4; i++, nPos++)
        if (nPos < size) nCompact |= static_cast<uint32_t>(data[nPos]) << (8 * i);
    const unsigned int nShift = nPos < size ? data[nPos] : 0;
    nPos++;
    const std::span<const unsigned char> second(data + std::min(nPos, size), size - std::min(nPos, size));

    const CBigNum a = CBigNum().AssignBytes(first);
    const CBigNum b = CBigNum().AssignBytes(second);
    CheckByteForm(a);
    CheckByteForm(b);
    CheckCompactForm(nCompact);
    CheckToString(a);

    // Compact form of an arbitrary value: idempotent once rounded, never larger in magnitude, same sign.
    const uint32_t nRounded = a.ToCompact();
    const CBigNum rounded = CBigNum().AssignCompact(nRounded);
    if (a.ToBytes().size() < 255) {
        Check(rounded.ToCompact() == nRounded);
        Check(a >= CBigNum(0) ? (rounded <= a && rounded >= CBigNum(0)) : (rounded >= a && rounded <= CBigNum(0)));
    }

    (void)a.ToIntSaturated();
    (void)a.ToUint64();
    (void)a.ToUint256();

    const bool fPlainA = !IsZeroMagnitude(a);
    const bool fPlainB = !IsZeroMagnitude(b);
    const CBigNum sum = a + b;
    const CBigNum difference = a - b;
    const CBigNum product = a * b;
    CheckByteForm(sum);
    CheckByteForm(difference);
    CheckByteForm(product);
    if (fPlainA && fPlainB) {
        Check(sum - b == a);
        Check(difference + b == a);
        Check(product / b == a);
    }
    if (fPlainB) {
        const CBigNum quotient = a / b;
        CheckByteForm(quotient);
        // Truncation toward zero: |quotient * b| <= |a|.
        const CBigNum back = quotient * b;
        Check(a >= CBigNum(0) ? back <= a : back >= a);
    } else {
        bool fThrown = false;
        try {
            (void)(a / b);
        } catch (const bignum_error&) {
            fThrown = true;
        }
        Check(fThrown);
    }

    const CBigNum left = a << nShift;
    Check((left >> nShift) == (a >= CBigNum(0) && fPlainA ? a : CBigNum(0)));
    const CBigNum right = a >> nShift;
    Check(right >= CBigNum(0) && !IsNegativeZero(right));
    if (a < CBigNum(0)) Check(right == CBigNum(0));
    return 0;
}

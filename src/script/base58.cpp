/*
 * Converts bytes to base58 text and back through one OpenSSL big number, and builds the
 * checksummed payloads of addresses and private keys on top of that. Encoding joins version,
 * payload and checksum and hands them to EncodeBase58; parsing runs DecodeBase58Into, compares the
 * checksum and then splits off the version byte. ParseString does not judge the version or the
 * length, so a parsed address or secret has to pass IsValidForNetwork, which the getters call
 * themselves. The versions it compares with follow fTestNet at the moment of the call.
 */
#include "script/base58.h"

#include "crypto/hash.h"
#include "util/bignum.h"
#include "util/strencodings.h"
#include "util/testnet.h"

#include <openssl/bn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The arithmetic runs on whole machine words: several digits are multiplied in or divided out at once, which
// gives the same number as one digit at a time and saves most of the passes over a long value.
constexpr unsigned int DIGITS_PER_WORD = BN_BYTES >= 8 ? 10 : 5; // 58^10 < 2^64, 58^5 < 2^32

// The product wraps once it exceeds a BN_ULONG, so n must stay within DIGITS_PER_WORD, as both
// callers keep it. Pow58(2) is 3364, the factor that makes room for two more digits.
constexpr BN_ULONG Pow58(unsigned int n) {
    BN_ULONG v = 1;
    for (unsigned int i = 0; i < n; i++)
        v *= 58;
    return v;
}

// Digit value of each byte, -1 for a byte outside the alphabet.
struct DigitTable {
    // Signed so that -1 can mark a foreign byte; digit values reach 57 at most. Lookups cast to
    // unsigned char first, because a negative char would index in front of the array.
    signed char value[256];
    constexpr DigitTable() : value() {
        for (int i = 0; i < 256; i++)
            value[i] = -1;
        // The loop stops at the terminator, so a NUL byte keeps -1 and a string with an embedded
        // NUL is refused.
        for (int i = 0; BASE58_ALPHABET[i] != '\0'; i++)
            value[static_cast<unsigned char>(BASE58_ALPHABET[i])] = static_cast<signed char>(i);
    }
};
constexpr DigitTable DIGITS;

// The number may be a private key: BN_clear_free wipes it (OpenSSL also wipes the words it outgrows).
struct BignumClearFree {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
using BignumPtr = std::unique_ptr<BIGNUM, BignumClearFree>;

// BN_new gives the value zero, which the decoder relies on as its starting sum. An allocation
// failure throws the same message the caller uses for failed arithmetic.
BignumPtr NewBignum(const char* pszError) {
    BignumPtr p(BN_new());
    if (!p) throw bignum_error(pszError);
    return p;
}

// Both byte forms of DecodeBase58: the output is sized once, so that no copy of the bytes is left behind by a
// reallocation.
template <typename Vector> bool DecodeBase58Into(const std::string& str, Vector& vchRet) {
    static const char* const ERROR = "DecodeBase58 : BN_mul failed";
    // Cleared first, so that both returns of false below leave the vector empty.
    vchRet.clear();
    const char* p = str.data();
    const char* const pend = p + str.size();
    while (p != pend && IsSpaceChar(*p))
        p++;
    const char* const pdigits = p;
    while (p != pend && DIGITS.value[static_cast<unsigned char>(*p)] >= 0)
        p++;
    const char* const pdigitsEnd = p;
    while (p != pend && IsSpaceChar(*p))
        p++;
    if (p != pend) return false;
    // Leading ones count toward the limit too.
    if (static_cast<size_t>(pdigitsEnd - pdigits) > MAX_BASE58_DIGITS) return false;

    // A leading "1" has the value 0 and would vanish in the number, so these are counted here and
    // come back as zero bytes: "112" gives 00 00 01.
    size_t nLeadingZeros = 0;
    while (pdigits + nLeadingZeros != pdigitsEnd && pdigits[nLeadingZeros] == BASE58_ALPHABET[0])
        nLeadingZeros++;

    BignumPtr bn = NewBignum(ERROR);
    for (const char* q = pdigits + nLeadingZeros; q != pdigitsEnd;) {
        // The last chunk may be short and is scaled by its own length: with ten digits per word,
        // twelve digits take one step times 58^10 and one step times 3364.
        const unsigned int nDigits = static_cast<unsigned int>(std::min<ptrdiff_t>(DIGITS_PER_WORD, pdigitsEnd - q));
        BN_ULONG nChunk = 0;
        for (unsigned int i = 0; i < nDigits; i++, q++)
            nChunk = nChunk * 58 + static_cast<BN_ULONG>(DIGITS.value[static_cast<unsigned char>(*q)]);
        if (!BN_mul_word(bn.get(), Pow58(nDigits)) || !BN_add_word(bn.get(), nChunk)) throw bignum_error(ERROR);
    }

    // Zero when no digit follows the leading ones; an empty text therefore decodes to an empty
    // vector and true.
    const size_t nMagnitude = static_cast<size_t>(BN_num_bytes(bn.get()));
    vchRet.assign(nLeadingZeros + nMagnitude, 0);
    if (nMagnitude > 0 && BN_bn2bin(bn.get(), vchRet.data() + nLeadingZeros) != static_cast<int>(nMagnitude)) {
        vchRet.clear();
        throw bignum_error(ERROR);
    }
    return true;
}

void Checksum(std::span<const unsigned char> vch, unsigned char out[BASE58_CHECKSUM_SIZE]) {
    const uint256 hash = DoubleSha256(vch);
    std::memcpy(out, hash.begin(), BASE58_CHECKSUM_SIZE);
}

// Aborts without the assert macro, so that defining NDEBUG does not remove the check.
[[noreturn]] void SecretSizeAssertFailed() {
    std::fprintf(stderr, "%s:%d: Assertion `vchSecret.size() == 32' failed.\n", __FILE__, __LINE__);
    std::fflush(stderr);
    std::abort();
}

bool IsAddressVersion(unsigned char nVersion) {
    return nVersion == KeyIdAddressVersion() || nVersion == ScriptIdAddressVersion();
}

} // namespace

// The three functions read fTestNet at each call, so an object built for one network stops being
// valid when the flag changes.
unsigned char KeyIdAddressVersion() { return fTestNet ? ADDRESS_VERSION_KEY_ID_TEST : ADDRESS_VERSION_KEY_ID; }
unsigned char ScriptIdAddressVersion() { return fTestNet ? ADDRESS_VERSION_SCRIPT_ID_TEST : ADDRESS_VERSION_SCRIPT_ID; }
unsigned char SecretVersion() { return fTestNet ? SECRET_VERSION_TEST : SECRET_VERSION; }

std::string EncodeBase58(std::span<const unsigned char> vch) {
    static const char* const ERROR = "EncodeBase58 : BN_div failed";
    BignumPtr bn = NewBignum(ERROR);
    if (!vch.empty() && BN_bin2bn(vch.data(), static_cast<int>(vch.size()), bn.get()) == nullptr)
        throw bignum_error(ERROR);

    std::string str;
    // A byte needs about 1.366 digits (log 256 / log 58), so 1.38 per byte plus one is enough: 25
    // bytes reserve 35 characters.
    str.reserve(vch.size() * 138 / 100 + 1);
    // Digits come least significant first; the text is reversed at the end.
    while (!BN_is_zero(bn.get())) {
        // BN_div_word leaves the quotient in bn and returns the remainder, here the lowest
        // DIGITS_PER_WORD digits. A remainder is smaller than the divisor, so the all-ones word
        // can only mean failure.
        BN_ULONG nChunk = BN_div_word(bn.get(), Pow58(DIGITS_PER_WORD));
        if (nChunk == static_cast<BN_ULONG>(-1)) throw bignum_error(ERROR);
        // A chunk below the top one stands for exactly DIGITS_PER_WORD digits, leading zeros included.
        const bool fTop = BN_is_zero(bn.get());
        // The top chunk ends at its highest nonzero digit, since padding there would read back as
        // extra zero bytes. The value 58 yields digit 0, then digit 1, and is "21" once reversed.
        for (unsigned int i = 0; i < DIGITS_PER_WORD && (!fTop || nChunk != 0); i++) {
            str += BASE58_ALPHABET[nChunk % 58];
            nChunk /= 58;
        }
    }
    // Leading zero bytes add nothing to the number; their ones are appended last so that the
    // reversal brings them to the front.
    for (size_t i = 0; i < vch.size() && vch[i] == 0; i++)
        str += BASE58_ALPHABET[0];
    std::reverse(str.begin(), str.end());
    return str;
}

bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet) { return DecodeBase58Into(str, vchRet); }

bool DecodeBase58(const std::string& str, std::vector<unsigned char, CWipeOnFreeAllocator<unsigned char>>& vchRet) {
    return DecodeBase58Into(str, vchRet);
}

void CBase58Payload::Assign(unsigned char nVersionIn, std::span<const unsigned char> vchPayloadIn) {
    nVersion = nVersionIn;
    vchPayload.assign(vchPayloadIn.begin(), vchPayloadIn.end());
}

// Decodes into wiping memory, as the text may hold a private key, and takes version and payload
// only after the checksum has matched. Both failure paths reset the object, so it does not keep
// the values of an earlier parse.
bool CBase58Payload::ParseString(const std::string& str) {
    Bytes vch;
    if (!DecodeBase58(str, vch) || vch.size() <= BASE58_CHECKSUM_SIZE) {
        // Four bytes fail whatever their checksum says: there is no version byte to take.
        nVersion = 0;
        vchPayload.clear();
        return false;
    }
    const size_t nBody = vch.size() - BASE58_CHECKSUM_SIZE;
    unsigned char checksum[BASE58_CHECKSUM_SIZE];
    Checksum(std::span<const unsigned char>(vch.data(), nBody), checksum);
    if (std::memcmp(checksum, vch.data() + nBody, BASE58_CHECKSUM_SIZE) != 0) {
        nVersion = 0;
        vchPayload.clear();
        return false;
    }
    // The 25 bytes of an address split into 1 version byte, 20 payload bytes (nBody is 21) and 4
    // checksum bytes. Five bytes are enough to succeed, with an empty payload.
    nVersion = vch[0];
    vchPayload.assign(vch.begin() + 1, vch.begin() + nBody);
    return true;
}

std::string CBase58Payload::Encode() const {
    Bytes vch;
    vch.reserve(1 + vchPayload.size() + BASE58_CHECKSUM_SIZE);
    vch.push_back(nVersion);
    vch.insert(vch.end(), vchPayload.begin(), vchPayload.end());
    unsigned char checksum[BASE58_CHECKSUM_SIZE];
    Checksum(vch, checksum);
    vch.insert(vch.end(), checksum, checksum + BASE58_CHECKSUM_SIZE);
    return EncodeBase58(vch);
}

// A destination of no address kind, or a text that does not parse, leaves the address empty, which
// IsValidForNetwork refuses.
CBase58Address::CBase58Address(const CDestination& dest) { (void)ApplyAddressEncodeVisitor(*this, dest); }

CBase58Address::CBase58Address(const std::string& str) { (void)ParseString(str); }

bool CBase58Address::IsValidForNetwork() const {
    return IsAddressVersion(nVersion) && vchPayload.size() == ADDRESS_PAYLOAD_SIZE;
}

CDestination CBase58Address::ToDestination() const {
    if (!IsValidForNetwork()) return CNoDestination();
    uint160 id;
    std::memcpy(id.begin(), vchPayload.data(), ADDRESS_PAYLOAD_SIZE);
    // IsValidForNetwork has admitted just two versions, so one that is not the key version means a
    // script id.
    if (nVersion == KeyIdAddressVersion()) return CKeyID(id);
    return CScriptID(id);
}

// On false keyID keeps its old value.
bool CBase58Address::GetKeyID(CKeyID& keyID) const {
    if (!IsValidForNetwork() || nVersion != KeyIdAddressVersion()) return false;
    std::memcpy(keyID.begin(), vchPayload.data(), ADDRESS_PAYLOAD_SIZE);
    return true;
}

bool ApplyAddressEncodeVisitor(CBase58Address& address, const CDestination& dest) {
    if (const CKeyID* pkeyID = std::get_if<CKeyID>(&dest)) {
        address.Assign(KeyIdAddressVersion(), std::span<const unsigned char>(pkeyID->begin(), pkeyID->end()));
        return true;
    }
    if (const CScriptID* pscriptID = std::get_if<CScriptID>(&dest)) {
        address.Assign(ScriptIdAddressVersion(), std::span<const unsigned char>(pscriptID->begin(), pscriptID->end()));
        return true;
    }
    return false;
}

CBase58Secret::CBase58Secret(std::span<const unsigned char> vchSecret, bool fCompressed) {
    if (vchSecret.size() != SECRET_SIZE) SecretSizeAssertFailed();
    nVersion = SecretVersion();
    // Room for the flag is reserved before the secret goes in, so that push_back does not move the
    // key to a second buffer.
    vchPayload.reserve(SECRET_SIZE + 1);
    vchPayload.assign(vchSecret.begin(), vchSecret.end());
    if (fCompressed) vchPayload.push_back(SECRET_COMPRESSED_FLAG);
}

bool CBase58Secret::IsValidForNetwork() const {
    if (nVersion != SecretVersion()) return false;
    return vchPayload.size() == SECRET_SIZE ||
           (vchPayload.size() == SECRET_SIZE + 1 && vchPayload[SECRET_SIZE] == SECRET_COMPRESSED_FLAG);
}

bool CBase58Secret::GetSecret(CLockedBytes& vchSecret, bool& fCompressed) const {
    if (!IsValidForNetwork()) return false;
    // The flag byte is not copied out; its presence, 33 payload bytes against 32, is what sets
    // fCompressed.
    vchSecret.assign(vchPayload.begin(), vchPayload.begin() + SECRET_SIZE);
    fCompressed = vchPayload.size() == SECRET_SIZE + 1;
    return true;
}

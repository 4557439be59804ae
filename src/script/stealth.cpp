/*
 * Turns stealth addresses into checksummed Base58 text and back, and orders them by scan key.
 * Writing lays the fields out in one byte vector, appends the checksum over all of them and
 * encodes the result. Reading runs the other way and sets the address only once decoding,
 * checksum, length and version have passed. The quiet text test applies the same four conditions
 * without building an address, so the two must change together.
 */
#include "script/stealth.h"

#include "crypto/hash.h"
#include "script/base58.h"
#include "util/logging.h"

#include <algorithm>
#include <span>

namespace {

// Offsets in the byte form of the text.
constexpr size_t OFFSET_VERSION = 0;
constexpr size_t OFFSET_OPTIONS = 1;
constexpr size_t OFFSET_SCAN_KEY = 2;
// The scan key fills bytes 2 to 34 and the spend-key count sits at 35, so the spend key starts at
// 2 + 33 + 1 = 36.
constexpr size_t OFFSET_SPEND_KEY = 36;
// The counts written between and after the keys: one spend key, no signatures, no prefix.
constexpr unsigned char TEXT_SPEND_KEY_COUNT = 1;
constexpr unsigned char TEXT_SIGNATURE_COUNT = 0;
constexpr unsigned char TEXT_PREFIX_LENGTH = 0;

// Each byte is widened before its shift: left as a promoted int, a top byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t ReadLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The part of a scan key that identifies the address. Keys are 33 bytes whenever they come from a text or the
// wallet; a shorter one (a default address) is taken whole rather than read past its end.
std::span<const unsigned char> ScanKeyIdentity(const CStealthAddress& addr) {
    return std::span<const unsigned char>(addr.vchScanPubKey.data(),
                                          std::min(addr.vchScanPubKey.size(), STEALTH_PUBKEY_SIZE));
}

} // namespace

uint32_t Checksum32(const unsigned char* p, size_t len) {
    const uint256 hash = DoubleSha256(std::span<const unsigned char>(p, len));
    return ReadLE32(hash.begin());
}

uint32_t Checksum32OrZero(const unsigned char* p, size_t len) {
    if (p == nullptr || len == 0) return 0;
    return Checksum32(p, len);
}

void AppendChecksum32(std::vector<unsigned char>& vch) {
    // Computed before the first push_back, so the checksum covers the body alone and not its own
    // bytes.
    const uint32_t nChecksum = Checksum32OrZero(vch.data(), vch.size());
    for (size_t i = 0; i < CHECKSUM32_SIZE; ++i)
        vch.push_back(static_cast<unsigned char>(nChecksum >> (8 * i)));
}

bool HasValidChecksum32(const std::vector<unsigned char>& vch) {
    if (vch.size() < CHECKSUM32_SIZE) return false;
    const size_t nBody = vch.size() - CHECKSUM32_SIZE;
    return ReadLE32(vch.data() + nBody) == Checksum32OrZero(vch.data(), nBody);
}

std::string CStealthAddress::ToBase58() const {
    std::vector<unsigned char> vch;
    // 1 + 1 + 33 + 1 + 33 + 1 + 1 + 4 = 75 bytes; keys of other lengths still work, as this is
    // only a capacity.
    vch.reserve(STEALTH_ADDRESS_TEXT_BYTES);
    vch.push_back(STEALTH_ADDRESS_VERSION);
    vch.push_back(nOptions);
    vch.insert(vch.end(), vchScanPubKey.begin(), vchScanPubKey.end());
    vch.push_back(TEXT_SPEND_KEY_COUNT);
    vch.insert(vch.end(), vchSpendPubKey.begin(), vchSpendPubKey.end());
    vch.push_back(TEXT_SIGNATURE_COUNT);
    vch.push_back(TEXT_PREFIX_LENGTH);
    AppendChecksum32(vch);
    return EncodeBase58(vch);
}

bool CStealthAddress::SetEncoded(const std::string& strText) {
    std::vector<unsigned char> vch;
    if (!DecodeBase58(strText, vch)) {
        if (fVerboseLog) DebugLogPrintf("CStealthAddress::SetEncoded DecodeBase58 falied.\n");
        return false;
    }
    if (!HasValidChecksum32(vch)) {
        if (fVerboseLog) DebugLogPrintf("CStealthAddress::SetEncoded verify_checksum falied.\n");
        return false;
    }
    // Must precede the indexed reads: the checksum accepts far shorter vectors, while the spend
    // key is read up to byte 36 + 33 = 69.
    if (vch.size() < STEALTH_ADDRESS_TEXT_BYTES) {
        if (fVerboseLog) DebugLogPrintf("CStealthAddress::SetEncoded() too few bytes provided.\n");
        return false;
    }
    if (vch[OFFSET_VERSION] != STEALTH_ADDRESS_VERSION) {
        DebugLogPrintf("CStealthAddress::SetEncoded version mismatch 0x%x != 0x%x.\n", vch[OFFSET_VERSION],
                       STEALTH_ADDRESS_VERSION);
        return false;
    }
    // From here on nothing can be refused, which is why a rejected text leaves the old fields
    // intact.
    nOptions = vch[OFFSET_OPTIONS];
    vchScanPubKey.assign(vch.begin() + OFFSET_SCAN_KEY, vch.begin() + OFFSET_SCAN_KEY + STEALTH_PUBKEY_SIZE);
    vchSpendPubKey.assign(vch.begin() + OFFSET_SPEND_KEY, vch.begin() + OFFSET_SPEND_KEY + STEALTH_PUBKEY_SIZE);
    return true;
}

bool operator==(const CStealthAddress& a, const CStealthAddress& b) {
    return std::ranges::equal(ScanKeyIdentity(a), ScanKeyIdentity(b));
}

bool operator<(const CStealthAddress& a, const CStealthAddress& b) {
    return std::ranges::lexicographical_compare(ScanKeyIdentity(a), ScanKeyIdentity(b));
}

bool IsStealthAddressText(const std::string& strText) {
    std::vector<unsigned char> vch;
    if (!DecodeBase58(strText, vch)) return false;
    if (!HasValidChecksum32(vch)) return false;
    // The length test comes first so that the version byte is read only when it exists.
    return vch.size() >= STEALTH_ADDRESS_TEXT_BYTES && vch[OFFSET_VERSION] == STEALTH_ADDRESS_VERSION;
}

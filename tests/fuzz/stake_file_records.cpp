// Hostile side-stake file records as the loader meets them: ReadStakeKeyValue applies a record of any key and
// value to a wallet without file. It must never crash, must hand back the kind it read, must change nothing for a
// kind it does not know or a record it refuses, and must store exactly the decoded text of a record it takes.
//
// Input grammar:
//   input    := selector(1) keylen(1) keypart(keylen) value*
//   selector := modulo 3: 0 puts the serialized text "name" in front of keypart, 1 "percent", 2 nothing (keypart
//               is the whole serialized key)
#include "script/base58.h"
#include "util/streams.h"
#include "wallet/sidestakefile.h"
#include "wallet/wallet.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const char* const KINDS[] = {STAKE_RECORD_NAME, STAKE_RECORD_PERCENT};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 100000) return 0;
    const size_t nSelector = data[0] % 3;
    const size_t nKeyPart = std::min<size_t>(data[1], size - 2);
    const std::string strKeyPart(reinterpret_cast<const char*>(data) + 2, nKeyPart);
    const std::string strValue(reinterpret_cast<const char*>(data) + 2 + nKeyPart, size - 2 - nKeyPart);

    CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
    if (nSelector < 2) ssKey << std::string(KINDS[nSelector]);
    ssKey.write(strKeyPart.data(), strKeyPart.size());
    const std::string strKey = ssKey.UnreadBytes();
    CDataStream ssValue(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);

    CWallet wallet;
    std::string strKind;
    const bool fOk = ReadStakeKeyValue(&wallet, ssKey, ssValue, strKind);
    if (nSelector < 2) Check(strKind == KINDS[nSelector]);

    LOCK(wallet.cs_wallet);
    const bool fKnown = strKind == STAKE_RECORD_NAME || strKind == STAKE_RECORD_PERCENT;
    const size_t nEntries = wallet.mapAddressBook.size() + wallet.mapSideStakePercent.size();
    Check(nEntries == (fOk && fKnown ? 1u : 0u));
    if (!fOk || !fKnown) return 0;

    // The stored text is the record's value, under the destination its address text names.
    CDataStream ssBack(strKey, STREAM_DISK, CLIENT_VERSION_NUMBER);
    std::string strReadKind, strAddress;
    ssBack >> strReadKind >> strAddress;
    CDataStream ssText(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
    std::string strText;
    ssText >> strText;
    const auto& map = strKind == STAKE_RECORD_NAME ? wallet.mapAddressBook : wallet.mapSideStakePercent;
    const auto it = map.find(CBase58Address(strAddress).ToDestination());
    Check(it != map.end() && it->second == strText);
    return 0;
}

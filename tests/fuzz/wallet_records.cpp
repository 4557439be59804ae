// Hostile values of every wallet-file record, as a damaged or forged "wallet.dat" hands them to the readers: each
// reader must either throw the stream's failure or give an object that writes back to exactly the bytes it
// consumed (so nothing is invented or lost), and never crash or allocate beyond what the input holds.
//
// Input grammar:
//   input := kind(1) value*            kind modulo the number of record kinds below picks the reader
#include "chain/locator.h"
#include "crypto/key.h"
#include "crypto/keycrypter.h"
#include "script/script.h"
#include "script/stealth.h"
#include "util/streams.h"
#include "wallet/accounts.h"
#include "wallet/keypool.h"
#include "wallet/walletdb.h"

#include <cstddef>
#include <cstdint>
#include <ios>
#include <map>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Reads a T from the bytes; when that succeeds, writing it back gives the bytes that were read. Records whose
// stream version is ignored on reading write the stream's own instead, which the input may not have had.
template <typename T> void RoundTrip(const std::string& strValue, bool fHasStreamVersion) {
    CDataStream ss(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
    T obj;
    try {
        ss >> obj;
    } catch (const std::ios_base::failure&) {
        return;
    }
    const size_t nConsumed = strValue.size() - ss.size();
    CDataStream ssOut(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ssOut << obj;
    std::string strOut = ssOut.UnreadBytes();
    std::string strIn = strValue.substr(0, nConsumed);
    if (fHasStreamVersion) {
        Check(strIn.size() >= 4 && strOut.size() >= 4);
        strIn.erase(0, 4);
        strOut.erase(0, 4);
    }
    Check(strOut == strIn);
}

// An accounting entry writes its extras back in canonical form (a repeated map key once, the order position
// where its text was), so it is held to reading back the same entry rather than to the same bytes.
void LedgerEntry(const std::string& strValue) {
    CDataStream ss(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
    CAccountLedgerEntry entry;
    try {
        entry.UnserializeFrom(ss);
    } catch (const std::ios_base::failure&) {
        return;
    }
    Check(entry.strNote.find('\0') == std::string::npos);
    Check(entry.mapExtra.count(ORDER_POSITION_MAP_KEY) == 0);
    CDataStream ssOut(STREAM_DISK, CLIENT_VERSION_NUMBER);
    entry.SerializeTo(ssOut);
    CAccountLedgerEntry back;
    back.UnserializeFrom(ssOut);
    Check(ssOut.empty());
    Check(back.nAmount == entry.nAmount && back.nTime == entry.nTime);
    Check(back.strOtherAccountName == entry.strOtherAccountName && back.strNote == entry.strNote);
    Check(back.mapExtra == entry.mapExtra && back.vchExtraBytes == entry.vchExtraBytes);
    // A position whose text reads as -1 is the one value that cannot travel.
    Check(back.nOrderPosition == entry.nOrderPosition || entry.nOrderPosition == ORDER_POSITION_UNSET);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 100000) return 0;
    const std::string strValue(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 16) {
    case 0:
        RoundTrip<std::string>(strValue, false);
        break; // "name", "acentry" keys
    case 1:
        RoundTrip<CKeyPoolEntry>(strValue, true);
        break; // "pool"
    case 2:
        RoundTrip<CKeyMetaRecord>(strValue, false);
        break; // "keymeta"
    case 3:
        RoundTrip<CWalletKey>(strValue, true);
        break; // "wkey"
    case 4:
        RoundTrip<CMasterKey>(strValue, false);
        break; // "mkey"
    case 5:
        RoundTrip<std::vector<unsigned char>>(strValue, false);
        break; // "ckey"
    case 6:
        RoundTrip<CLockedBytes>(strValue, false);
        break; // "key"
    case 7:
        RoundTrip<CPublicKey>(strValue, false);
        break; // "defaultkey"
    case 8:
        RoundTrip<int32_t>(strValue, false);
        break; // "version", "minversion"
    case 9:
        RoundTrip<CScript>(strValue, false);
        break; // "cscript"
    case 10:
        RoundTrip<int64_t>(strValue, false);
        break; // "orderposnext"
    case 11:
        RoundTrip<CChainLocator>(strValue, true);
        break; // "bestblock"
    case 12:
        RoundTrip<CStealthAddress>(strValue, false);
        break; // "sxAddr"
    case 13:
        RoundTrip<CStealthKeyInfo>(strValue, false);
        break; // "sxKeyMeta"
    case 14:
        RoundTrip<CAccountRecord>(strValue, true);
        break; // "acc"
    default:
        LedgerEntry(strValue);
        break; // "acentry"
    }
    return 0;
}

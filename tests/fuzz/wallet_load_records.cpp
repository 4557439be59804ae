// Hostile wallet-file records as the loader meets them: ReadKeyValue decodes a record of any key and value into a
// wallet without file. It must never crash, must hand back the type it read, and a wallet transaction it accepts
// must be the one its key names and write back to a canonical value that reads back to itself.
//
// Input grammar:
//   input    := selector(1) keylen(1) keypart(keylen) value*
//   selector := modulo the number of record types below + 1 picks a type whose serialized text is put in front
//               of keypart; the extra value takes keypart as the whole serialized key
#include "util/streams.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet/walletload.h"
#include "wallet/wallettx.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const char* const RECORD_TYPES[] = {
    WALLET_RECORD_NAME,    WALLET_RECORD_TX,        WALLET_RECORD_ACENTRY,   WALLET_RECORD_KEY,
    WALLET_RECORD_WKEY,    WALLET_RECORD_MKEY,      WALLET_RECORD_CKEY,      WALLET_RECORD_KEYMETA,
    WALLET_RECORD_SXADDR,  WALLET_RECORD_SXKEYMETA, WALLET_RECORD_DEFAULTKEY, WALLET_RECORD_POOL,
    WALLET_RECORD_VERSION, WALLET_RECORD_CSCRIPT,   WALLET_RECORD_ORDERPOSNEXT, WALLET_RECORD_STAKESPLIT,
};
constexpr size_t RECORD_TYPE_COUNT = sizeof(RECORD_TYPES) / sizeof(RECORD_TYPES[0]);

std::string Canonical(CWalletTx wtx) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    wtx.SerializeTo(ss);
    return ss.UnreadBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 200000) return 0;
    const size_t nSelector = data[0] % (RECORD_TYPE_COUNT + 1);
    const size_t nKeyPart = std::min<size_t>(data[1], size - 2);
    const std::string strKeyPart(reinterpret_cast<const char*>(data) + 2, nKeyPart);
    const std::string strValue(reinterpret_cast<const char*>(data) + 2 + nKeyPart, size - 2 - nKeyPart);

    CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
    if (nSelector < RECORD_TYPE_COUNT) ssKey << std::string(RECORD_TYPES[nSelector]);
    ssKey.write(strKeyPart.data(), strKeyPart.size());
    const std::string strKey = ssKey.UnreadBytes();
    CDataStream ssValue(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);

    CWallet wallet;
    WalletLoadTally tally;
    std::string strType, strError;
    const bool fOk = ReadKeyValue(&wallet, ssKey, ssValue, tally, strType, strError);
    if (nSelector < RECORD_TYPE_COUNT) Check(strType == RECORD_TYPES[nSelector]);
    // Types the loader does not know are skipped, never refused.
    if (!strType.empty() && !fOk) {
        bool fKnown = false;
        for (const char* pszType : RECORD_TYPES)
            fKnown = fKnown || strType == pszType;
        Check(fKnown);
    }

    LOCK(wallet.cs_wallet);
    if (strType == WALLET_RECORD_TX) {
        Check(wallet.mapWallet.size() == (fOk ? 1u : 0u));
        if (fOk) {
            CDataStream ssHash(strKey, STREAM_DISK, CLIENT_VERSION_NUMBER);
            std::string strReadType;
            uint256 hash;
            ssHash >> strReadType >> hash;
            const CWalletTx& wtx = wallet.mapWallet.begin()->second;
            Check(wallet.mapWallet.begin()->first == hash && wtx.GetHash() == hash);
            Check(wtx.pwallet == &wallet);
            // Written, read and written again: the same bytes and the same transaction.
            const std::string strCanonical = Canonical(wtx);
            CDataStream ssBack(strCanonical, STREAM_DISK, CLIENT_VERSION_NUMBER);
            CWalletTx back;
            ssBack >> back;
            Check(ssBack.empty());
            Check(back.GetHash() == hash && back.nOrderPosition == wtx.nOrderPosition &&
                  back.nSmartTime == wtx.nSmartTime && back.strSourceAccount == wtx.strSourceAccount &&
                  back.mapExtra == wtx.mapExtra);
            Check(Canonical(back) == strCanonical);
        }
    }
    return 0;
}

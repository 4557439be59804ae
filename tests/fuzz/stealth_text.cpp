// Stealth addresses from users and from the address book, and the ephemeral keys that payments publish.
// Input: one mode byte, then
//   mode even: a text, read as a stealth address
//   mode odd:  bytes that get a valid checksum appended and are then written as the text, so that the reader's
//              checks after the checksum are reached
// and in both modes the same bytes, after a 32-byte secret, as a public key for the curve routines.
#include "fuzzdatadir.h"

#include "crypto/stealth.h"
#include "script/base58.h"
#include "script/stealth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

// Keeps Base58 decoding, which is quadratic in the length, fast per input.
constexpr size_t MAX_TEXT_INPUT_SIZE = 400;

} // namespace

// The routines log their failures: into a throw-away data directory, not the user's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > MAX_TEXT_INPUT_SIZE) return 0;
    const std::vector<unsigned char> body(data + 1, data + size);
    std::string strText;
    if (data[0] & 1) {
        std::vector<unsigned char> vch = body;
        AppendChecksum32(vch);
        strText = EncodeBase58(vch);
    } else {
        strText.assign(body.begin(), body.end());
    }

    CStealthAddress addr;
    addr.strLabel = "label";
    const bool fText = IsStealthAddressText(strText);
    const bool fSet = addr.SetEncoded(strText);
    Check(fText == fSet);
    Check(addr.strLabel == "label");
    if (fSet) {
        Check(addr.vchScanPubKey.size() == STEALTH_PUBKEY_SIZE && addr.vchSpendPubKey.size() == STEALTH_PUBKEY_SIZE);
        // Written again it is the 75-byte form, which reads back to the same fields.
        const std::string strAgain = addr.ToBase58();
        std::vector<unsigned char> vch;
        Check(DecodeBase58(strAgain, vch) && vch.size() == STEALTH_ADDRESS_TEXT_BYTES);
        CStealthAddress back;
        Check(back.SetEncoded(strAgain));
        Check(back.nOptions == addr.nOptions && back.vchScanPubKey == addr.vchScanPubKey &&
              back.vchSpendPubKey == addr.vchSpendPubKey);
    } else {
        Check(addr.vchScanPubKey.empty() && addr.vchSpendPubKey.empty() && addr.nOptions == 0);
    }

    // Key bytes from a transaction go through the payee's routines; any bytes give 0 or 1.
    if (body.size() >= EC_SECRET_SIZE) {
        EcSecret secret;
        std::copy(body.begin(), body.begin() + EC_SECRET_SIZE, secret.begin());
        const EcPoint point(body.begin() + EC_SECRET_SIZE, body.end());
        EcSecret shared{}, spend{};
        EcPoint pk;
        const int nSecret = StealthSecret(secret, point, point, shared, pk);
        Check(nSecret == 0 || nSecret == 1);
        if (nSecret == 0) Check(pk.size() == EC_COMPRESSED_SIZE);
        const int nSpend = StealthSecretSpend(secret, point, secret, spend);
        Check(nSpend == 0 || nSpend == 1);
        // With the same secret as scan and spend secret, both roads meet: the spend secret's public key is P.
        if (nSecret == 0 && nSpend == 0) {
            EcPoint pkSpend;
            EcPoint pkOfSecret;
            if (SecretToPublicKey(secret, pkOfSecret) == 0) {
                EcSecret shared2{};
                EcPoint pk2;
                if (StealthSecret(secret, point, pkOfSecret, shared2, pk2) == 0 &&
                    SecretToPublicKey(spend, pkSpend) == 0)
                    Check(pkSpend == pk2);
            }
        }
    }
    return 0;
}

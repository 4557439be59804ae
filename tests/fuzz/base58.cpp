// Base58 and Base58Check texts from hostile input: DecodeBase58, CBase58Payload::ParseString, CBase58Address and
// CBase58Secret, on both networks.
//
// Input: one byte whose low bit chooses the network (set: test network), then the rest as a text. The same rest
// is also encoded as bytes. Nothing may throw; every round trip below must hold.
#include "script/base58.h"

#include "util/strencodings.h"
#include "util/testnet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

std::string Trimmed(const std::string& str) {
    size_t nBegin = 0, nEnd = str.size();
    while (nBegin < nEnd && IsSpaceChar(str[nBegin]))
        nBegin++;
    while (nEnd > nBegin && IsSpaceChar(str[nEnd - 1]))
        nEnd--;
    return str.substr(nBegin, nEnd - nBegin);
}

void CheckText(const std::string& str) {
    std::vector<unsigned char> vch = {0x42};
    CBase58Payload::Bytes vchWiped;
    const bool fDecoded = DecodeBase58(str, vch);
    Check(DecodeBase58(str, vchWiped) == fDecoded);
    Check(std::equal(vch.begin(), vch.end(), vchWiped.begin(), vchWiped.end()));
    // A text that decodes is the canonical text of its bytes, apart from the white space around it.
    if (fDecoded) {
        Check(EncodeBase58(vch) == Trimmed(str));
    } else {
        Check(vch.empty());
    }

    CBase58Payload payload;
    const bool fParsed = payload.ParseString(str);
    Check(!fParsed || fDecoded);
    if (fParsed) {
        Check(payload.Encode() == Trimmed(str));
    } else {
        Check(payload.GetVersion() == 0 && payload.GetPayload().empty());
    }

    const CBase58Address address(str);
    Check(static_cast<const CBase58Payload&>(address) == payload);
    const CDestination dest = address.ToDestination();
    CKeyID keyID;
    const bool fKeyID = address.GetKeyID(keyID);
    if (address.IsValidForNetwork()) {
        Check(address.GetPayload().size() == ADDRESS_PAYLOAD_SIZE);
        Check(!std::holds_alternative<CNoDestination>(dest));
        Check(CBase58Address(dest) == address);
        Check(fKeyID == std::holds_alternative<CKeyID>(dest));
        if (fKeyID) Check(std::get<CKeyID>(dest) == keyID);
    } else {
        Check(std::holds_alternative<CNoDestination>(dest));
        Check(!fKeyID);
    }

    CBase58Secret secret;
    Check(secret.ParseString(str) == fParsed);
    CLockedBytes vchSecret;
    bool fCompressed = false;
    const bool fSecret = secret.GetSecret(vchSecret, fCompressed);
    Check(fSecret == secret.IsValidForNetwork());
    if (fSecret) {
        Check(vchSecret.size() == SECRET_SIZE);
        Check(static_cast<const CBase58Payload&>(CBase58Secret(vchSecret, fCompressed)) == secret);
        Check(!address.IsValidForNetwork());
    }
}

void CheckBytes(const std::vector<unsigned char>& vch) {
    const std::string str = EncodeBase58(vch);
    std::vector<unsigned char> back;
    // Inputs longer than the digit bound cannot come back; libFuzzer's default lengths stay far below it.
    if (str.size() > MAX_BASE58_DIGITS) {
        Check(!DecodeBase58(str, back));
        return;
    }
    Check(DecodeBase58(str, back));
    Check(back == vch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fTestNet = (data[0] & 1) != 0;
    const std::string str(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckText(str);
    CheckBytes(std::vector<unsigned char>(data + 1, data + size));
    return 0;
}

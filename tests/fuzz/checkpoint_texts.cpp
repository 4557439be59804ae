// The checkpoint texts of the command line and configuration file: the -cppolicy value, and the -checkpointkey
// value (hex text of the DER private key of the checkpoint authority, which must belong to the master public
// key). The master key here is a fixed test key, so that every run decides alike.
//
// Input: a mode byte (modulo 4), then
//   0: a -cppolicy text: the policy must be exactly the one its text names ("advisory", "permissive"), else
//      strict;
//   1: a -checkpointkey text (bit 2 of the mode byte: given as --checkpointkey too), taken as it is;
//   2: edits of the master private key's hex text: pairs (position, character), each replacing one character,
//      and a last odd byte that cuts the text there; a position byte p stands for p/255 of the text's length
//      (255: its end, where the character is appended);
//   3: the same edits on the DER bytes of the master private key, which are then written as hex.
// For every key text the option is gone from the option maps afterwards, and the key is taken exactly when its
// hex digits (read as ParseHexBytes reads them) load as a DER private key with the master key's secret.
#include "chain/chainparams.h"
#include "chain/checkpoints.h"
#include "crypto/key.h"
#include "util/options.h"
#include "util/strencodings.h"

#include "fuzzdatadir.h"
#include "testutil/scriptfixtures.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

CKey* pMasterKey = nullptr;

// Whether the text names the master key, read independently of the option's own decoder.
bool NamesMasterKey(const std::string& strText) {
    const std::vector<unsigned char> vch = ParseHexBytes(strText);
    CKey key;
    try {
        if (!key.LoadDerPrivateKey(CLockedBytes(vch.begin(), vch.end()))) return false;
    } catch (const key_error&) {
        return false;
    }
    // The same secret: the DER text may write the public point in another form (compressed, hybrid).
    bool fCompressed = false;
    return key.GetSecret(fCompressed) == pMasterKey->GetSecret(fCompressed);
}

// A position byte spreads over the whole text; 255 stands for its end.
constexpr uint8_t POSITION_END = 255;

size_t Position(uint8_t nByte, size_t nLength) { return nByte * nLength / POSITION_END; }

std::string Edited(std::string str, const uint8_t* data, size_t size) {
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        const size_t nPos = Position(data[i], str.size());
        if (nPos < str.size())
            str[nPos] = static_cast<char>(data[i + 1]);
        else
            str.push_back(static_cast<char>(data[i + 1]));
    }
    if (i < size) str.resize(Position(data[i], str.size()));
    return str;
}

void CheckKeyText(const std::string& strText, bool fTwoDashes) {
    mapOptions["-checkpointkey"] = strText;
    if (fTwoDashes) mapOptions["--checkpointkey"] = strText;
    const bool fTaken = Checkpoints::ApplyCheckpointKeyOption();
    Check(mapOptions.count("-checkpointkey") == 0 && mapOptions.count("--checkpointkey") == 0);
    Check(mapMultiOptions.count("-checkpointkey") == 0 && mapMultiOptions.count("--checkpointkey") == 0);
    Check(fTaken == NamesMasterKey(strText));
    if (fTaken) {
        const CLockedString& strKey = Checkpoints::checkpointSigningKeyHex;
        Check(std::string(strKey.data(), strKey.size()) == strText);
    }
    Checkpoints::checkpointSigningKeyHex.clear();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    SilenceFuzzLog();
    pMasterKey = new CKey(FixtureKey(7, false));
    InstallCheckpointMasterPubKeyForTest(ToHexString(pMasterKey->GetPubKey().Raw()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t nMode = data[0];
    const std::string strRest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (nMode % 4) {
    case 0: {
        mapOptions["-cppolicy"] = strRest;
        Checkpoints::ReadCheckpointPolicyOption();
        const int32_t nExpected = strRest == "advisory"     ? Checkpoints::CPPOLICY_ADVISORY
                                  : strRest == "permissive" ? Checkpoints::CPPOLICY_PERMISSIVE
                                                            : Checkpoints::CPPOLICY_STRICT;
        Check(Checkpoints::syncCheckpointPolicy == nExpected);
        Check(Checkpoints::CheckpointPolicyFromText(strRest) == nExpected);
        mapOptions.erase("-cppolicy");
        Checkpoints::syncCheckpointPolicy = Checkpoints::CPPOLICY_STRICT;
        break;
    }
    case 1:
        CheckKeyText(strRest, (nMode & 4) != 0);
        break;
    case 2: {
        const CLockedBytes der = pMasterKey->GetPrivKey();
        CheckKeyText(Edited(ToHexString(std::vector<unsigned char>(der.begin(), der.end())), data + 1, size - 1),
                     (nMode & 4) != 0);
        break;
    }
    case 3: {
        const CLockedBytes der = pMasterKey->GetPrivKey();
        const std::string strDer = Edited(std::string(der.begin(), der.end()), data + 1, size - 1);
        CheckKeyText(ToHexString(std::vector<unsigned char>(strDer.begin(), strDer.end())), (nMode & 4) != 0);
        break;
    }
    }
    return 0;
}

#include "smsg/smsgkeys.h"

#include "script/base58.h"
#include "util/logging.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"

#include <vector>

namespace {

constexpr size_t COMPRESSED_PUBKEY_LEN = 33;

} // namespace

int SecureMsgInsertAddress(const CKeyID& keyId, const CPublicKey& pubKey, SecMsgDB& addrpkdb) {
    AssertLockHeld(cs_smsgDB);
    if (addrpkdb.HasPK(keyId)) {
        CPublicKey pubKeyStored;
        if (!addrpkdb.ReadPK(keyId, pubKeyStored))
            DebugLogPrintf("addrpkdb.Read failed.\n");
        else if (pubKeyStored != pubKey)
            DebugLogPrintf("DB already contains existing public key that does not match .\n");
        return 4;
    }
    if (!addrpkdb.PutPK(keyId, pubKey)) {
        DebugLogPrintf("Write pair failed.\n");
        return 1;
    }
    return 0;
}

int SecureMsgInsertAddress(const CKeyID& keyId, const CPublicKey& pubKey) {
    LOCK(cs_smsgDB);
    SecMsgDB addrpkdb;
    if (!addrpkdb.open("cr+")) return 1;
    return SecureMsgInsertAddress(keyId, pubKey, addrpkdb);
}

int SecureMsgAddPeerKey(const std::string& strAddress, const std::string& strPubKey) {
    const CBase58Address address(strAddress);
    if (!address.IsValidForNetwork()) {
        DebugLogPrintf("Address is not valid: %s.\n", strAddress.c_str());
        return 5;
    }
    CKeyID keyId;
    if (!address.GetKeyID(keyId)) {
        DebugLogPrintf("coinAddress.GetKeyID failed: %s.\n", strAddress.c_str());
        return 5;
    }
    std::vector<unsigned char> vchPubKey;
    CKey key;
    if (!DecodeBase58(strPubKey, vchPubKey) || !key.SetPubKey(CPublicKey(vchPubKey))) {
        DebugLogPrintf("SetPubKey failed.\n");
        return 2;
    }
    key.UseCompressedForm();
    const std::string strMade = CBase58Address(CDestination(key.GetPubKey().ComputeKeyID())).Encode();
    if (strMade != strAddress) {
        DebugLogPrintf("Public key does not hash to address, addressT %s.\n", strMade.c_str());
        return 3;
    }
    return SecureMsgInsertAddress(keyId, CPublicKey(vchPubKey));
}

int SecureMsgGetLocalKey(const CKeyID& keyId, CPublicKey& pubKey) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgGetLocalKey()\n");
    CKey key;
    if (pwalletMain == nullptr || !pwalletMain->FetchKey(keyId, key)) return 4;
    key.UseCompressedForm();
    const CPublicKey pubKeyLocal = key.GetPubKey();
    if (pubKeyLocal.Raw().size() != COMPRESSED_PUBKEY_LEN) {
        DebugLogPrintf("Public key is invalid %s.\n", ToHexString(pubKeyLocal.Raw()).c_str());
        return 1;
    }
    pubKey = pubKeyLocal;
    return 0;
}

int SecureMsgGetStoredKey(const CKeyID& keyId, CPublicKey& pubKey) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgGetStoredKey().\n");
    LOCK(cs_smsgDB);
    SecMsgDB addrpkdb;
    if (!addrpkdb.open("r")) return 1;
    if (!addrpkdb.ReadPK(keyId, pubKey)) return 2;
    return 0;
}

int SecureMsgLocalKeyBase58(const std::string& strAddress, std::string& strPubKey) {
    CBase58Address address;
    if (!address.ParseString(strAddress)) return 2;
    CKeyID keyId;
    if (!address.GetKeyID(keyId)) return 3;
    CPublicKey pubKey;
    const int rv = SecureMsgGetLocalKey(keyId, pubKey);
    if (rv != 0) return rv;
    strPubKey = EncodeBase58(pubKey.Raw());
    return 0;
}

#include "rpc/rpcmessages.h"

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcwallethelpers.h"
#include "script/base58.h"
#include "util/serialize.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <vector>

namespace {

// Stream version of the message hash; it does not change the bytes.
constexpr int MESSAGE_HASH_STREAM_VERSION = 0;

// The key id of a pay-to-key address of this network, with the two address errors of both commands.
CKeyID AddressKeyParam(const std::string& strAddress) {
    const CBase58Address address(strAddress);
    if (!address.IsValidForNetwork()) throw MakeRpcError(RpcTypeError, "Invalid address");
    CKeyID keyID;
    if (!address.GetKeyID(keyID)) throw MakeRpcError(RpcTypeError, "Address does not refer to key");
    return keyID;
}

} // namespace

void PutCompactSize(CDataStream& stream, const std::string& str) {
    WriteCompactSizeTo(stream, str.size());
    if (!str.empty()) stream.write(str.data(), str.size());
}

uint256 SignedMessageHash(const std::string& strMessage) {
    CDataStream ss(STREAM_HASHING, MESSAGE_HASH_STREAM_VERSION);
    PutCompactSize(ss, strSignedMessageHeader);
    PutCompactSize(ss, strMessage);
    return DoubleSha256(ss.begin(), ss.end());
}

JsonValue RpcSignMessage(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "signmessage <tovalintaddress> <message>\nSign a message with the private key of an address");
    CWallet& wallet = RequireUnlockedWallet();
    const std::string& strAddress = params[0].getStr();
    const std::string& strMessage = params[1].getStr();
    const CKeyID keyID = AddressKeyParam(strAddress);
    CKey key;
    if (!wallet.FetchKey(keyID, key)) throw MakeRpcError(RpcWalletError, "Private key not available");
    std::vector<unsigned char> vchSig;
    if (!key.SignCompact(SignedMessageHash(strMessage), vchSig))
        throw MakeRpcError(RpcInvalidAddressOrKey, "Sign failed");
    return EncodeBase64String(vchSig.data(), vchSig.size());
}

JsonValue RpcVerifyMessage(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 3)
        throw std::runtime_error("verifymessage <tovalintaddress> <signature> <message>\nVerify a signed message");
    const std::string& strAddress = params[0].getStr();
    const std::string& strSign = params[1].getStr();
    const std::string& strMessage = params[2].getStr();
    const CKeyID keyID = AddressKeyParam(strAddress);
    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64String(strSign.c_str(), &fInvalid);
    if (fInvalid) throw MakeRpcError(RpcInvalidAddressOrKey, "Malformed base64 encoding");
    CKey key;
    if (!key.RecoverFromCompactSignature(SignedMessageHash(strMessage), vchSig)) return false;
    return key.GetPubKey().ComputeKeyID() == keyID;
}

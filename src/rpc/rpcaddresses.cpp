/*
 * Answers the wallet's address commands: a handler parses its parameters, takes the main wallet
 * and its locks, and builds the JSON reply. Both validation handlers write their own members first
 * and then pass the result to AppendOwnership, which asks the wallet about ownership and, for an
 * owned destination, lets AddressInfoVisitor append the details by destination type. The handlers
 * that hand out, move or create addresses lock cs_main before cs_wallet; the reporting ones lock
 * cs_wallet alone. Bad input leaves as an exception, except in the validation handlers, where an
 * invalid address or key size is a normal answer.
 */
#include "rpc/rpcaddresses.h"

#include "chain/chainstate.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcwallethelpers.h"
#include "script/base58.h"
#include "script/script.h"
#include "script/standard.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "wallet/keypool.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

// "ismine", the owned destination's details and "account", the tail both validation reports share; the
// members before it differ between the two.
void AppendOwnership(CWallet& wallet, const CDestination& dest, JsonObject& result, bool fWithCompressedFlag,
                     bool fCompressed) {
    // Both callers already hold cs_wallet here, so this second acquisition relies on the lock
    // being recursive.
    LOCK(wallet.cs_wallet);
    const bool fMine = StoreOwnsDestination(wallet, dest);
    result.push_back("ismine", fMine);
    // This flag describes the bytes the caller sent. For an owned key the visitor then appends its
    // own "iscompressed" from the stored key, so the name appears twice, in this order.
    if (fWithCompressedFlag) result.push_back("iscompressed", fCompressed);
    if (fMine) VisitAddressInfo(wallet, dest, result);
    // Looked up whether or not the destination is owned: a labelled address of somebody else
    // reports "ismine" false and still gets its "account". find() is used so that a query does not
    // insert an empty entry.
    const auto it = wallet.mapAddressBook.find(dest);
    if (it != wallet.mapAddressBook.end()) result.push_back("account", it->second);
}

// One key of addmultisigaddress: an owned key-id address (its full key from the store) or a hex public key.
CKey MultisigKey(const CWallet& wallet, const std::string& strKey) {
    const std::string strInvalid = " Invalid public key: " + strKey;
    CPublicKey pubKey;
    CBase58Address address(strKey);
    // The text is tried as an address first; only text that is no valid address for this network
    // is read as hex.
    if (address.IsValidForNetwork()) {
        CKeyID keyId;
        // A valid address that holds no key id, such as a script address, ends here, since a
        // multisig script needs full public keys.
        if (!address.GetKeyID(keyId)) throw std::runtime_error(strKey + " does not refer to a key");
        if (!wallet.FetchPubKey(keyId, pubKey)) throw std::runtime_error("no full public key for address " + strKey);
    } else {
        if (!IsHexString(strKey)) throw std::runtime_error(strInvalid);
        pubKey = CPublicKey(ParseHexBytes(strKey));
    }
    CKey key;
    // Applies to both sources, the wallet's store and the hex text. The size test comes first, so
    // SetPubKey is not called with a key of the wrong length.
    if (!HasValidPubKeySize(pubKey) || !key.SetPubKey(pubKey)) throw std::runtime_error(strInvalid);
    return key;
}

} // namespace

// Appends the details of a key address. An address holds only the key's hash, so the full key has
// to come from the wallet's store.
void AddressInfoVisitor::operator()(const CKeyID& keyId) const {
    out.push_back("isscript", false);
    CPublicKey pubKey;
    (void)wallet.FetchPubKey(keyId, pubKey); // only owned destinations come here
    out.push_back("pubkey", ToHexString(pubKey.Raw()));
    out.push_back("iscompressed", pubKey.Raw().size() == PUBKEY_COMPRESSED_SIZE);
}

// Appends the details of a script address from the redeem script in the store. The script is
// analysed twice: MatchScriptTemplate gives its template name, ScriptDestinations its addresses
// and the signature count.
void AddressInfoVisitor::operator()(const CScriptID& scriptId) const {
    out.push_back("isscript", true);
    CScript redeemScript;
    (void)wallet.FindRedeemScript(scriptId, redeemScript); // only owned destinations come here
    ScriptOutputKind kind = OUTPUT_NONSTANDARD;
    ScriptSolutions vSolutions;
    // On a failed match the kind is set back, so that whatever the call left in it is not reported
    // as the script's type.
    if (!MatchScriptTemplate(redeemScript, kind, vSolutions)) kind = OUTPUT_NONSTANDARD;
    ScriptOutputKind kindDests = OUTPUT_NONSTANDARD;
    std::vector<CDestination> vDests;
    int nRequired = 0;
    // Likewise a failed extraction yields an empty "addresses" array, not a partial one.
    if (!ScriptDestinations(redeemScript, kindDests, vDests, nRequired)) vDests.clear();
    out.push_back("script", OutputTypeName(kind));
    out.push_back("hex", ToHexString(std::vector<unsigned char>(redeemScript.begin(), redeemScript.end())));
    JsonArray addresses;
    for (const CDestination& dest : vDests)
        addresses.push_back(CBase58Address(dest).Encode());
    out.push_back("addresses", std::move(addresses));
    if (kind == OUTPUT_MULTISIG) out.push_back("sigsrequired", nRequired);
}

void VisitAddressInfo(const CWallet& wallet, const CDestination& dest, JsonObject& out) {
    // The cast hands std::visit the variant itself. The visitor needs a callable overload for each
    // alternative, so a new destination type stops the build until one is added.
    std::visit(AddressInfoVisitor(wallet, out), static_cast<const CDestinationVariant&>(dest));
}

JsonValue RpcGetAccountAddress(const JsonArray& params, bool fHelp) {
    // As in the other handlers, a help request and a wrong parameter count share one path: the
    // usage text is thrown as the error message.
    if (fHelp || params.size() != 1)
        throw std::runtime_error("getaccountaddress <account>\nReturns the current Tovalint address for receiving "
                                 "payments to this account.");
    const std::string strAccount = AccountNameParam(params[0]);
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    // With false the account's current address is returned; setaccount passes true to make the
    // account move on to a fresh one.
    return AccountReceiveAddress(strAccount, false).Encode();
}

JsonValue RpcGetAccount(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaccount <tovalintaddress>\nReturns the account associated with the given address.");
    const CBase58Address address = AddressParam(params[0]);
    CWallet& wallet = RequireMainWallet();
    LOCK(wallet.cs_wallet);
    const auto it = wallet.mapAddressBook.find(address.ToDestination());
    // An address without an entry answers an empty string, not an error, so it looks the same as
    // one filed under the empty account name.
    return it != wallet.mapAddressBook.end() ? it->second : std::string();
}

JsonValue RpcSetAccount(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error(
            "setaccount <tovalintaddress> <account>\nSets the account associated with the given address.");
    const CBase58Address address = AddressParam(params[0]);
    // A missing account parameter files the address under the empty name.
    const std::string strAccount = params.size() > 1 ? AccountNameParam(params[1]) : std::string();
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    const CDestination dest = address.ToDestination();
    const auto it = wallet.mapAddressBook.find(dest);
    if (it != wallet.mapAddressBook.end()) {
        // The address leaves its old account: when it was that account's current receiving address, the
        // account gets a fresh one, so that nobody is told to pay an address of another account.
        const std::string strOldAccount = it->second;
        // Must run before SetAddressLabel below: the check is about the old account's current
        // address while the address book still names that account.
        if (AccountReceiveAddress(strOldAccount, false) == address) (void)AccountReceiveAddress(strOldAccount, true);
    }
    (void)wallet.SetAddressLabel(dest, strAccount);
    return JsonValue();
}

JsonValue RpcValidateAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("validateaddress <tovalintaddress>\nReturn information about <tovalintaddress>.");
    const CBase58Address address(params[0].getStr());
    JsonObject result;
    const bool fValid = address.IsValidForNetwork();
    result.push_back("isvalid", fValid);
    // Text that is no address is a valid question with the answer {"isvalid":false}. It returns
    // before RequireMainWallet, so this answer does not depend on a wallet.
    if (!fValid) return result;
    CWallet& wallet = RequireMainWallet();
    LOCK(wallet.cs_wallet);
    result.push_back("address", address.Encode());
    // No compression flag of its own: an address alone does not tell the form of its key. For an
    // owned key the visitor adds it.
    AppendOwnership(wallet, address.ToDestination(), result, false, false);
    return result;
}

JsonValue RpcValidatePubKey(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("validatepubkey <tovalintpubkey>\nReturn information about <tovalintpubkey>.");
    const std::vector<unsigned char> vchPubKey = ParseHexBytes(params[0].getStr());
    JsonObject result;
    // The verdict rests on the size check alone; the key is not loaded into a CKey as MultisigKey
    // does.
    const bool fValid = HasValidPubKeySize(CPublicKey(vchPubKey));
    result.push_back("isvalid", fValid);
    if (!fValid) return result;
    // The id is the hash of the bytes exactly as given, so the compressed and uncompressed forms
    // of one key lead to two different addresses, each with its own ownership and account.
    const CDestination dest(CKeyID(KeyHash160(vchPubKey.begin(), vchPubKey.end())));
    CWallet& wallet = RequireMainWallet();
    LOCK(wallet.cs_wallet);
    result.push_back("address", CBase58Address(dest).Encode());
    AppendOwnership(wallet, dest, result, true, vchPubKey.size() == PUBKEY_COMPRESSED_SIZE);
    return result;
}

JsonValue RpcAddMultisigAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error(
            "addmultisigaddress <nrequired> <'[\"key\",\"key\"]'> [account]\nAdd a nrequired-to-sign multisignature "
            "address to the wallet\"\neach key is a Tovalint address or hex-encoded public key\nIf [account] is "
            "specified, assign address to [account].");
    const int64_t nRequired = params[0].getInt64();
    const JsonArray& keys = params[1].getArray();
    const std::string strAccount = params.size() > 2 ? AccountNameParam(params[2]) : std::string();
    // Must precede the next comparison, which casts to unsigned: -1 would turn into
    // 18446744073709551615 there and be reported as too few keys.
    if (nRequired < 1) throw std::runtime_error("a multisignature address must require at least one key to redeem");
    if (keys.size() < static_cast<uint64_t>(nRequired))
        throw std::runtime_error("not enough keys supplied (got " + std::to_string(keys.size()) +
                                 " keys, but need at least " + std::to_string(nRequired) + " to redeem)");
    // The script could not count more keys; refusing here keeps a longer array from reaching the script builder.
    if (keys.size() > MAX_MULTISIG_KEYS)
        throw MakeRpcError(RpcInvalidParameter, "too many keys supplied (got " + std::to_string(keys.size()) +
                                                    " keys, but at most " + std::to_string(MAX_MULTISIG_KEYS) +
                                                    " can be used)");
    CWallet& wallet = RequireMainWallet();
    // Held from the key lookups to the label, so the keys, the stored script and the address book
    // entry belong to one wallet state.
    LOCK2(cs_main, wallet.cs_wallet);
    std::vector<CKey> vKeys;
    // One unusable key throws here, before anything is stored in the wallet.
    for (const JsonValue& key : keys)
        vKeys.push_back(MultisigKey(wallet, key.getStr()));
    CScript redeemScript;
    // The checks above leave 1 <= nRequired <= keys.size() <= 16, so the narrowing to int loses
    // nothing.
    redeemScript.MakeMultisig(static_cast<int>(nRequired), vKeys);
    const CScriptID scriptId(KeyHash160(redeemScript.begin(), redeemScript.end()));
    // The script is stored before the address is labelled, so a failure leaves no address book
    // entry for a script the wallet does not keep.
    if (!wallet.AddCScript(redeemScript)) throw std::runtime_error("AddCScript() failed");
    (void)wallet.SetAddressLabel(CDestination(scriptId), strAccount);
    return CBase58Address(CDestination(scriptId)).Encode();
}

// The commands about the main wallet's addresses: an account's current receiving address, the account of an
// address and moving an address to another account, the validity and ownership report on an address or a public
// key, and m-of-n script addresses whose redeem script the wallet keeps.
#pragma once

#include "rpc/jsonvalue.h"
#include "script/destination.h"

#include <cstddef>

class CWallet;

// The redeem script form counts its keys with one small-number opcode, so no more keys than this fit.
inline constexpr size_t MAX_MULTISIG_KEYS = 16;

// What the wallet knows of an owned destination, appended to a validation report. A key id: "isscript" false,
// "pubkey" (hex of the key the store gives) and "iscompressed". A script id: "isscript" true, "script" (the
// redeem script's template name), "hex", "addresses" (its destinations in script order) and, for multisig only,
// "sigsrequired". Other destinations append nothing. The caller holds the wallet's cs_wallet.
class AddressInfoVisitor {
public:
    AddressInfoVisitor(const CWallet& walletIn, JsonObject& outIn) : wallet(walletIn), out(outIn) {}

    void operator()(const CNoDestination&) const {}
    void operator()(const CKeyID& keyId) const;
    void operator()(const CScriptID& scriptId) const;
    void operator()(const CStealthAddress&) const {}

private:
    const CWallet& wallet;
    JsonObject& out;
};

void VisitAddressInfo(const CWallet& wallet, const CDestination& dest, JsonObject& out);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetAccountAddress(const JsonArray& params, bool fHelp);
JsonValue RpcGetAccount(const JsonArray& params, bool fHelp);
JsonValue RpcSetAccount(const JsonArray& params, bool fHelp);
JsonValue RpcValidateAddress(const JsonArray& params, bool fHelp);
JsonValue RpcValidatePubKey(const JsonArray& params, bool fHelp);
JsonValue RpcAddMultisigAddress(const JsonArray& params, bool fHelp);

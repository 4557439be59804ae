#include "rpc/rpcrawtransaction.h"

#include "chain/blockindex.h"
#include "chain/chaintx.h"
#include "chain/connect.h"
#include "chain/mempool.h"
#include "chain/mempoolaccept.h"
#include "chain/txdb.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "net/wirerecords.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcvalues.h"
#include "rpc/rpcwallethelpers.h"
#include "script/base58.h"
#include "script/interpreter.h"
#include "script/keystore.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

CRecursiveMutex cs_spendableOutputSource;
RpcSpendableOutputSource spendableOutputSource GUARDED_BY(cs_spendableOutputSource);

// The signature-hash names that signrawtransaction takes, with their hash types.
const std::map<std::string, int>& SigHashByName() {
    // A function-local static: built once, also when two threads ask first at the same time.
    static const std::map<std::string, int> sigHashByName = {
        {"ALL", SIGHASH_ALL},       {"ALL|ANYONECANPAY", SIGHASH_ALL | SIGHASH_ANYONECANPAY},
        {"NONE", SIGHASH_NONE},     {"NONE|ANYONECANPAY", SIGHASH_NONE | SIGHASH_ANYONECANPAY},
        {"SINGLE", SIGHASH_SINGLE}, {"SINGLE|ANYONECANPAY", SIGHASH_SINGLE | SIGHASH_ANYONECANPAY},
    };
    return sigHashByName;
}

std::string EncodeTransaction(const CTransaction& tx) {
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << tx;
    return ToHexString(ss.begin(), ss.end());
}

// Reads one transaction from the front of the stream; RpcDeserializationError "TX decode failed" for data that
// does not hold one.
CTransaction ReadTransaction(CDataStream& ss) {
    CTransaction tx;
    try {
        ss >> tx;
    } catch (const std::exception&) {
        throw MakeRpcError(RpcDeserializationError, "TX decode failed");
    }
    return tx;
}

CTransaction DecodeTransactionParam(const JsonValue& value) {
    CDataStream ss(ParseHexBytes(value.getStr()), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    return ReadTransaction(ss);
}

// An output index from a JSON integer: negative ones are refused with the caller's message; those beyond 32 bits,
// which would otherwise wrap to another output, with the same code.
uint32_t OutputIndexParam(const JsonValue& value, RpcErrorCode nCode, const char* pszNegative) {
    const int64_t n = value.getInt64();
    if (n < 0) throw MakeRpcError(nCode, pszNegative);
    if (n > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) throw MakeRpcError(nCode, "vout out of range");
    return static_cast<uint32_t>(n);
}

// The output scripts of the outputs that the transaction's inputs spend, as far as the chain or the memory pool
// knows their transactions.
void RecordKnownPrevOutScripts(const CTransaction& tx, std::map<COutPoint, CScript>& mapPrevOut)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    CTxDB txdb("r");
    for (const CTxIn& txin : tx.vin) {
        CTransaction txOne;
        txOne.vin.push_back(txin);
        FetchedInputs inputs;
        bool fInvalid = false;
        // Its result only says whether every input was found; the map says which were.
        (void)FetchInputs(txOne, txdb, PendingTxIndex(), false, false, inputs, fInvalid);
        const auto it = inputs.find(txin.prevout.hash);
        if (it == inputs.end()) continue;
        const CTransaction& txPrev = *it->second.second;
        if (txin.prevout.n < txPrev.vout.size()) mapPrevOut[txin.prevout] = txPrev.vout[txin.prevout.n].scriptPubKey;
    }
}

// The previous outputs the caller gives, into mapPrevOut; with fKeysGiven the redeem scripts of script-hash
// outputs go into the temporary store.
void RecordGivenPrevOuts(const JsonArray& prevOuts, bool fKeysGiven, CBasicKeyStore& tempKeystore,
                         std::map<COutPoint, CScript>& mapPrevOut) {
    for (const JsonValue& value : prevOuts) {
        if (value.kind() != JsonKind::Obj)
            throw MakeRpcError(RpcDeserializationError, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}");
        const JsonObject& prevOut = value.getObject();
        CheckObjectFieldTypes(
            prevOut, {{"txid", JsonKind::Str}, {"vout", JsonKind::Int}, {"scriptPubKey", JsonKind::Str}}, false);
        const std::string& strTxid = prevOut.find("txid")->getStr();
        if (!IsHexString(strTxid)) throw MakeRpcError(RpcDeserializationError, "txid must be hexadecimal");
        const uint32_t nOut = OutputIndexParam(*prevOut.find("vout"), RpcDeserializationError, "vout must be positive");
        const std::string& strScript = prevOut.find("scriptPubKey")->getStr();
        if (!IsHexString(strScript)) throw MakeRpcError(RpcDeserializationError, "scriptPubKey must be hexadecimal");
        const std::vector<unsigned char> vchScript = ParseHexBytes(strScript);
        const CScript scriptPubKey(vchScript.begin(), vchScript.end());

        const COutPoint outpoint(uint256(strTxid), nOut);
        const auto it = mapPrevOut.find(outpoint);
        if (it != mapPrevOut.end() && it->second != scriptPubKey)
            throw MakeRpcError(RpcDeserializationError, "Previous output scriptPubKey mismatch:\n" +
                                                            it->second.ToAsmString() + "\nvs:\n" +
                                                            scriptPubKey.ToAsmString());
        mapPrevOut[outpoint] = scriptPubKey;

        if (fKeysGiven && scriptPubKey.IsScriptHashOutput()) {
            CheckObjectFieldTypes(prevOut,
                                  {{"txid", JsonKind::Str},
                                   {"vout", JsonKind::Int},
                                   {"scriptPubKey", JsonKind::Str},
                                   {"redeemScript", JsonKind::Str}},
                                  false);
            const std::vector<unsigned char> vchRedeem = HexParam(*prevOut.find("redeemScript"), "redeemScript");
            // A script the store refuses (longer than a push may be) is left out; signing goes on without it.
            (void)tempKeystore.AddCScript(CScript(vchRedeem.begin(), vchRedeem.end()));
        }
    }
}

void AddGivenKeys(const JsonArray& keys, CBasicKeyStore& tempKeystore) {
    for (const JsonValue& value : keys) {
        CBase58Secret secret;
        if (!secret.ParseString(value.getStr()) || !secret.IsValidForNetwork())
            throw MakeRpcError(RpcInvalidAddressOrKey, "Invalid private key");
        CLockedBytes vchSecret;
        bool fCompressed = false;
        CKey key;
        // A payload of the right shape may still be no secp256k1 secret (zero, or not below the group order).
        if (!secret.GetSecret(vchSecret, fCompressed) || !key.SetSecret(vchSecret, fCompressed))
            throw MakeRpcError(RpcInvalidAddressOrKey, "Invalid private key");
        (void)tempKeystore.AddKey(key); // a plain store always takes a key with its private part
    }
}

} // namespace

void OutputScriptJson(const CScript& script, JsonObject& out, bool fIncludeHex) {
    out.push_back("asm", script.ToAsmString());
    if (fIncludeHex) out.push_back("hex", ToHexString(script));
    ScriptOutputKind kind = OUTPUT_NONSTANDARD;
    std::vector<CDestination> vDests;
    int nRequired = 0;
    if (!ScriptDestinations(script, kind, vDests, nRequired)) {
        out.push_back("type", OutputTypeName(kind));
        return;
    }
    out.push_back("reqSigs", nRequired);
    out.push_back("type", OutputTypeName(kind));
    JsonArray addresses;
    for (const CDestination& dest : vDests)
        addresses.emplace_back(CBase58Address(dest).Encode());
    out.push_back("addresses", std::move(addresses));
}

void TransactionJson(const CTransaction& tx, const uint256& hashBlock, JsonObject& out) {
    out.push_back("txid", tx.GetHash().ToHex());
    out.push_back("version", tx.nVersion);
    out.push_back("time", tx.nTime);
    out.push_back("locktime", tx.nLockTime);
    JsonArray vin;
    const bool fCoinbase = tx.IsCoinbaseTx();
    for (const CTxIn& txin : tx.vin) {
        JsonObject in;
        if (fCoinbase) {
            in.push_back("coinbase", ToHexString(txin.scriptSig));
        } else {
            in.push_back("txid", txin.prevout.hash.ToHex());
            in.push_back("vout", txin.prevout.n);
            JsonObject scriptSig;
            scriptSig.push_back("asm", txin.scriptSig.ToAsmString());
            scriptSig.push_back("hex", ToHexString(txin.scriptSig));
            in.push_back("scriptSig", std::move(scriptSig));
        }
        in.push_back("sequence", txin.nSequence);
        vin.emplace_back(std::move(in));
    }
    out.push_back("vin", std::move(vin));
    JsonArray vout;
    for (size_t i = 0; i < tx.vout.size(); i++) {
        JsonObject output;
        output.push_back("value", AmountToJson(tx.vout[i].nValue));
        output.push_back("n", i);
        JsonObject scriptPubKey;
        OutputScriptJson(tx.vout[i].scriptPubKey, scriptPubKey, false);
        output.push_back("scriptPubKey", std::move(scriptPubKey));
        vout.emplace_back(std::move(output));
    }
    out.push_back("vout", std::move(vout));

    if (hashBlock == 0) return;
    out.push_back("blockhash", hashBlock.ToHex());
    LOCK(cs_main);
    const auto it = mapBlockIndex.find(hashBlock);
    if (it == mapBlockIndex.end()) return;
    const CBlockIndexEntry* pindex = it->second;
    if (!pindex->IsOnBestChain()) {
        out.push_back("confirmations", 0);
        return;
    }
    out.push_back("confirmations", nBestHeight - pindex->nBlockHeight + 1);
    out.push_back("time", pindex->nTime);
    out.push_back("blocktime", pindex->nTime);
}

void SetRpcSpendableOutputSource(RpcSpendableOutputSource source) {
    LOCK(cs_spendableOutputSource);
    spendableOutputSource = std::move(source);
}

void RelayTransaction(const uint256& hashTx) {
    const CInv inv(MSG_TX, hashTx);
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        pnode->QueueInventory(inv);
}

JsonValue RpcDecodeScript(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("decodescript <hex string>\nDecode a hex-encoded script.");
    CScript script;
    if (!params[0].getStr().empty()) {
        const std::vector<unsigned char> vch = HexParam(params[0], "argument");
        script = CScript(vch.begin(), vch.end());
    }
    JsonObject result;
    OutputScriptJson(script, result, false);
    result.push_back("p2sh",
                     CBase58Address(CDestination(CScriptID(KeyHash160(script.begin(), script.end())))).Encode());
    return result;
}

JsonValue RpcDecodeRawTransaction(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("decoderawtransaction <hex string>\nReturn a JSON object representing the "
                                 "serialized, hex-encoded transaction.");
    const CTransaction tx = DecodeTransactionParam(params[0]);
    JsonObject result;
    TransactionJson(tx, uint256(), result);
    return result;
}

JsonValue RpcSendRawTransaction(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("sendrawtransaction <hex string>\nSubmits raw transaction (serialized, hex-encoded) "
                                 "to local node and network.");
    const CTransaction tx = DecodeTransactionParam(params[0]);
    const uint256 hashTx = tx.GetHash();
    LOCK(cs_main);
    if (!txMemPool.exists(hashTx)) {
        CTransaction txKnown;
        uint256 hashBlock;
        if (LookupTransaction(hashTx, txKnown, hashBlock))
            throw MakeRpcError(RpcInvalidAddressOrKey, "transaction already in block " + hashBlock.ToHex());
        // The pool's way in tells every registered wallet of an accepted transaction itself.
        if (!AddToMempoolOwnDb(tx)) throw MakeRpcError(RpcDeserializationError, "TX rejected");
    }
    RelayTransaction(hashTx);
    return hashTx.ToHex();
}

JsonValue RpcCreateRawTransaction(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "createrawtransaction [{\"txid\":txid,\"vout\":n},...] {address:amount,...}\nCreate a transaction "
            "spending given inputs\n(array of objects containing transaction id and output number),\nsending to "
            "given address(es).\nReturns hex-encoded raw transaction.\nNote that the transaction's inputs are not "
            "signed, and\nit is not stored in the wallet or transmitted to the network.");
    CheckParamTypes(params, {JsonKind::Array, JsonKind::Obj}, false);

    CTransaction tx;
    for (const JsonValue& value : params[0].getArray()) {
        const JsonObject& input = value.getObject();
        const JsonValue* pTxid = input.find("txid");
        if (pTxid == nullptr || pTxid->kind() != JsonKind::Str)
            throw MakeRpcError(RpcInvalidParameter, "Invalid parameter, missing txid key");
        if (!IsHexString(pTxid->getStr()))
            throw MakeRpcError(RpcInvalidParameter, "Invalid parameter, expected hex txid");
        const JsonValue* pVout = input.find("vout");
        if (pVout == nullptr || pVout->kind() != JsonKind::Int)
            throw MakeRpcError(RpcInvalidParameter, "Invalid parameter, missing vout key");
        const uint32_t nOut = OutputIndexParam(*pVout, RpcInvalidParameter, "Invalid parameter, vout must be positive");
        tx.vin.emplace_back(uint256(pTxid->getStr()), nOut);
    }

    std::set<CBase58Address> setAddresses;
    for (const auto& [strName, value] : params[1].getObject()) {
        const CBase58Address address(strName);
        if (!address.IsValidForNetwork())
            throw MakeRpcError(RpcInvalidAddressOrKey, "Invalid Tovalint address: " + strName);
        if (!setAddresses.insert(address).second)
            throw MakeRpcError(RpcInvalidParameter, "Invalid parameter, duplicated address: " + strName);
        const int64_t nAmount = AmountFromJson(value);
        CScript scriptPubKey;
        scriptPubKey.PayToDestination(address.ToDestination());
        tx.vout.emplace_back(nAmount, scriptPubKey);
    }
    return EncodeTransaction(tx);
}

JsonValue RpcGetRawTransaction(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("getrawtransaction <txid> [verbose=0]\nIf verbose=0, returns a string that "
                                 "is\nserialized, hex-encoded data for <txid>.\nIf verbose is non-zero, returns an "
                                 "Object\nwith information about <txid>.");
    const uint256 hashTx(params[0].getStr());
    const bool fVerbose = params.size() > 1 && params[1].getInt64() != 0;
    LOCK(cs_main);
    CTransaction tx;
    uint256 hashBlock;
    if (!LookupTransaction(hashTx, tx, hashBlock))
        throw MakeRpcError(RpcInvalidAddressOrKey, "No information available about transaction");
    const std::string strHex = EncodeTransaction(tx);
    if (!fVerbose) return strHex;
    JsonObject result;
    result.push_back("hex", strHex);
    TransactionJson(tx, hashBlock, result);
    return result;
}

JsonValue RpcSignRawTransaction(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 4)
        throw std::runtime_error(
            "signrawtransaction <hex string> "
            "[{\"txid\":txid,\"vout\":n,\"scriptPubKey\":hex,\"redeemScript\":hex},...] [<privatekey1>,...] "
            "[sighashtype=\"ALL\"]\nSign inputs for raw transaction (serialized, hex-encoded).\nSecond optional "
            "argument (may be null) is an array of previous transaction outputs that\nthis transaction depends on "
            "but may not yet be in the blockchain.\nThird optional argument (may be null) is an array of "
            "base58-encoded private\nkeys that, if given, will be the only keys used to sign the transaction.\n"
            "Fourth optional argument is a string that is one of six values; ALL, NONE, SINGLE or\n"
            "ALL|ANYONECANPAY, NONE|ANYONECANPAY, SINGLE|ANYONECANPAY.\nReturns json object with keys:\n  hex : "
            "raw transaction with signature(s) (hex-encoded string)\n  complete : 1 if transaction has a complete "
            "set of signature (0 if not)" +
            PassphraseHelpSuffix());
    CheckParamTypes(params, {JsonKind::Str, JsonKind::Array, JsonKind::Array, JsonKind::Str}, true);

    CDataStream ssData(ParseHexBytes(params[0].getStr()), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    std::vector<CTransaction> vVariants;
    while (!ssData.empty())
        vVariants.push_back(ReadTransaction(ssData));
    if (vVariants.empty()) throw MakeRpcError(RpcDeserializationError, "Missing transaction");
    CTransaction txMerged = vVariants[0];

    LOCK(cs_main);
    std::map<COutPoint, CScript> mapPrevOut;
    RecordKnownPrevOutScripts(txMerged, mapPrevOut);

    const bool fKeysGiven = params.size() > 2 && !params[2].isNull();
    CBasicKeyStore tempKeystore;
    if (fKeysGiven) AddGivenKeys(params[2].getArray(), tempKeystore);
    const CKeyStore& keystore = fKeysGiven ? static_cast<const CKeyStore&>(tempKeystore) : RequireUnlockedWallet();

    if (params.size() > 1 && !params[1].isNull())
        RecordGivenPrevOuts(params[1].getArray(), fKeysGiven, tempKeystore, mapPrevOut);

    int nHashType = SIGHASH_ALL;
    if (params.size() > 3 && !params[3].isNull()) {
        const auto it = SigHashByName().find(params[3].getStr());
        if (it == SigHashByName().end()) throw MakeRpcError(RpcInvalidParameter, "Invalid sighash param");
        nHashType = it->second;
    }
    const bool fHashSingle = (nHashType & ~SIGHASH_ANYONECANPAY) == SIGHASH_SINGLE;

    bool fComplete = true;
    for (unsigned int i = 0; i < txMerged.vin.size(); i++) {
        CTxIn& txin = txMerged.vin[i];
        const auto it = mapPrevOut.find(txin.prevout);
        if (it == mapPrevOut.end()) {
            fComplete = false;
            continue;
        }
        const CScript& prevPubKey = it->second;
        txin.scriptSig.clear();
        // SINGLE signs the output of the same position; an input without one would sign a constant digest.
        if (!fHashSingle || i < txMerged.vout.size())
            (void)SignInput(keystore, prevPubKey, txMerged, i, nHashType); // completeness is checked below
        // A variant with fewer inputs has nothing at this position: it is merged as an empty signature script,
        // never read past its end. Merging with an empty script twice gives what merging once gives, so a run of
        // such variants is merged once; otherwise many short variants would cost a merge (and for multisig its
        // signature checks) per variant for every input.
        bool fEmptyPending = false;
        for (const CTransaction& txVariant : vVariants) {
            if (i >= txVariant.vin.size()) {
                fEmptyPending = true;
                continue;
            }
            if (fEmptyPending) txin.scriptSig = MergeScriptSigs(prevPubKey, txMerged, i, txin.scriptSig, CScript());
            fEmptyPending = false;
            txin.scriptSig = MergeScriptSigs(prevPubKey, txMerged, i, txin.scriptSig, txVariant.vin[i].scriptSig);
        }
        if (fEmptyPending) txin.scriptSig = MergeScriptSigs(prevPubKey, txMerged, i, txin.scriptSig, CScript());
        if (!VerifyScriptPair(txin.scriptSig, prevPubKey, txMerged, i, 0)) fComplete = false;
    }

    JsonObject result;
    result.push_back("hex", EncodeTransaction(txMerged));
    result.push_back("complete", fComplete);
    return result;
}

JsonValue RpcListUnspent(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 3)
        throw std::runtime_error("listunspent [minconf=1] [maxconf=9999999]  [\"address\",...]\nReturns array of "
                                 "unspent transaction outputs\nwith between minconf and maxconf (inclusive) "
                                 "confirmations.\nOptionally filtered to only include txouts paid to specified "
                                 "addresses.\nResults are an array of Objects, each of which has:\n{txid, vout, "
                                 "scriptPubKey, amount, confirmations}");
    CheckParamTypes(params, {JsonKind::Int, JsonKind::Int, JsonKind::Array}, false);
    const int64_t nMinDepth = params.size() > 0 ? params[0].getInt64() : 1;
    const int64_t nMaxDepth = params.size() > 1 ? params[1].getInt64() : 9999999;
    const bool fFilter = params.size() > 2;
    std::set<CDestination> setDestinations;
    if (fFilter) {
        for (const JsonValue& value : params[2].getArray()) {
            const std::string& strAddress = value.getStr();
            const CBase58Address address(strAddress);
            if (!address.IsValidForNetwork())
                throw MakeRpcError(RpcInvalidAddressOrKey, "Invalid Tovalint address: " + strAddress);
            if (!setDestinations.insert(address.ToDestination()).second)
                throw MakeRpcError(RpcInvalidParameter, "Invalid parameter, duplicated address: " + strAddress);
        }
    }

    RpcSpendableOutputSource source;
    {
        LOCK(cs_spendableOutputSource);
        source = spendableOutputSource;
    }
    // The source comes with the main wallet: without either there is no wallet to list.
    if (!source || pwalletMain == nullptr) throw NoWalletError();
    const CWallet& wallet = *pwalletMain;
    LOCK2(cs_main, wallet.cs_wallet);
    JsonArray result;
    for (const CRpcSpendableOutput& output : source()) {
        if (output.nDepth < nMinDepth || output.nDepth > nMaxDepth || output.n >= output.tx.vout.size()) continue;
        const CScript& scriptPubKey = output.tx.vout[output.n].scriptPubKey;
        CDestination dest;
        const bool fHasDestination = ExtractDestination(scriptPubKey, dest);
        if (fFilter && (!fHasDestination || setDestinations.count(dest) == 0)) continue;

        JsonObject entry;
        entry.push_back("txid", output.tx.GetHash().ToHex());
        entry.push_back("vout", output.n);
        if (fHasDestination) {
            entry.push_back("address", CBase58Address(dest).Encode());
            const auto it = wallet.mapAddressBook.find(dest);
            if (it != wallet.mapAddressBook.end()) entry.push_back("account", it->second);
        }
        entry.push_back("scriptPubKey", ToHexString(scriptPubKey));
        CScript redeemScript;
        if (scriptPubKey.IsScriptHashOutput() && std::holds_alternative<CScriptID>(dest) &&
            wallet.FindRedeemScript(std::get<CScriptID>(dest), redeemScript))
            entry.push_back("redeemScript", ToHexString(redeemScript));
        entry.push_back("amount", AmountToJson(output.tx.vout[output.n].nValue));
        entry.push_back("confirmations", output.nDepth);
        result.emplace_back(std::move(entry));
    }
    return result;
}

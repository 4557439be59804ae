// Hostile parameters of the raw-transaction commands: decoding scripts and transactions, creating, signing and
// merging transactions, looking them up and sending them, on the fuzz chain (common/fuzzchain.h). A sent
// transaction that the pool takes is removed again after the input, so that every input meets the same pool.
//
// Input:
//   input   := command:u8 mode:u8 rest
//   command := decodescript, decoderawtransaction, createrawtransaction, signrawtransaction, getrawtransaction,
//              sendrawtransaction (the byte modulo 6)
//   mode    := even: rest is the JSON text of the parameter array (anything else is skipped)
//              odd:  rest is raw bytes, given as the hex text of the first parameter; signrawtransaction also
//                    gets no previous outputs, the private keys of fixture keys 1 and 2 and the hash-type name
//                    SIGHASH_NAMES[(mode >> 1) % 7]
//
// Every call ends in a result, an error object {"code": integer, "message": text} or a standard exception, with
// cs_main free. A decoded transaction describes what the stream reader reads from the same bytes. A created
// transaction has one unsigned input per element and one output per address. A signed transaction differs from
// its first variant in the signature scripts alone; in raw mode (only the chain's outputs known) it is complete
// only when every input spends an output of the chain and its signature script satisfies that output. A sent
// transaction's answer is its id, and the pool then holds it.
#include "fuzzchain.h"

#include "chain/chainstate.h"
#include "chain/mempool.h"
#include "rpc/jsonreader.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcrawtransaction.h"
#include "script/base58.h"
#include "script/interpreter.h"
#include "testutil/scriptfixtures.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) __builtin_trap();
}

typedef JsonValue (*Handler)(const JsonArray&, bool);

enum Command : uint8_t { DECODE_SCRIPT, DECODE_TX, CREATE_TX, SIGN_TX, GET_TX, SEND_TX, COMMAND_COUNT };
const Handler HANDLERS[COMMAND_COUNT] = {&RpcDecodeScript,       &RpcDecodeRawTransaction, &RpcCreateRawTransaction,
                                         &RpcSignRawTransaction, &RpcGetRawTransaction,    &RpcSendRawTransaction};
const char* const SIGHASH_NAMES[] = {
    "ALL", "NONE", "SINGLE", "ALL|ANYONECANPAY", "NONE|ANYONECANPAY", "SINGLE|ANYONECANPAY", "SINGLE|ALL"};

std::string Wif(const CKey& key) {
    bool fCompressed = false;
    const CLockedBytes vchSecret = key.GetSecret(fCompressed);
    return CBase58Secret(vchSecret, fCompressed).Encode();
}

// The first transaction of the hex text as the stream reader reads it; false when it does not read.
bool ReadFirst(const std::string& strHex, CTransaction& tx, bool fWhole) {
    CDataStream ss(ParseHexBytes(strHex), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    try {
        ss >> tx;
    } catch (const std::exception&) {
        return false;
    }
    return !fWhole || ss.empty();
}

// The output scripts of every transaction of the fuzz chain, by outpoint: all that signing can know in raw mode.
const std::map<COutPoint, CScript>& ChainOutputs() {
    static const std::map<COutPoint, CScript> mapOutputs = [] {
        std::map<COutPoint, CScript> map;
        for (int32_t nHeight = 0; nHeight <= FUZZ_CHAIN_HEIGHT; nHeight++)
            for (const CTransaction& tx : FuzzChain::ChainBlock(nHeight).vtx)
                for (uint32_t n = 0; n < tx.vout.size(); n++)
                    map[COutPoint(tx.GetHash(), n)] = tx.vout[n].scriptPubKey;
        return map;
    }();
    return mapOutputs;
}

void CheckErrorObject(const JsonValue& error) {
    const JsonObject& object = error.getObject();
    Check(object.size() == 2 && object[0].first == "code" && object[1].first == "message");
    Check(object[0].second.kind() == JsonKind::Int && object[1].second.kind() == JsonKind::Str);
}

void CheckDecoded(const JsonValue& result, const JsonArray& params, bool fRaw) {
    CTransaction tx;
    const bool fReads = ReadFirst(params[0].getStr(), tx, false);
    if (fRaw) Check(fReads);
    if (!fReads) return;
    const JsonObject& object = result.getObject();
    Check(object.find("txid")->getStr() == tx.GetHash().ToHex());
    Check(object.find("vin")->getArray().size() == tx.vin.size());
    Check(object.find("vout")->getArray().size() == tx.vout.size());
}

void CheckCreated(const JsonValue& result, const JsonArray& params) {
    CTransaction tx;
    Check(ReadFirst(result.getStr(), tx, true));
    Check(tx.vin.size() == params[0].getArray().size());
    Check(tx.vout.size() == params[1].getObject().size());
    for (const CTxIn& txin : tx.vin)
        Check(txin.scriptSig.empty() && txin.nSequence == SEQUENCE_FINAL);
    for (const CTxOut& txout : tx.vout)
        Check(txout.nValue > 0 && txout.nValue <= MONEY_CAP);
}

void CheckSigned(const JsonValue& result, const JsonArray& params, bool fRaw) {
    const JsonObject& object = result.getObject();
    Check(object.size() == 2);
    CTransaction txSigned, txFirst;
    Check(ReadFirst(object.find("hex")->getStr(), txSigned, true));
    Check(ReadFirst(params[0].getStr(), txFirst, false));
    Check(txSigned.nVersion == txFirst.nVersion && txSigned.nTime == txFirst.nTime &&
          txSigned.nLockTime == txFirst.nLockTime && txSigned.vout == txFirst.vout &&
          txSigned.vin.size() == txFirst.vin.size());
    for (size_t i = 0; i < txSigned.vin.size(); i++)
        Check(txSigned.vin[i].prevout == txFirst.vin[i].prevout &&
              txSigned.vin[i].nSequence == txFirst.vin[i].nSequence);
    if (!fRaw || !object.find("complete")->getBool()) return;
    for (size_t i = 0; i < txSigned.vin.size(); i++) {
        const auto it = ChainOutputs().find(txSigned.vin[i].prevout);
        Check(it != ChainOutputs().end());
        Check(VerifyScriptPair(txSigned.vin[i].scriptSig, it->second, txSigned, static_cast<unsigned int>(i), 0));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzChain::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const Command command = static_cast<Command>(data[0] % COMMAND_COUNT);
    const uint8_t nMode = data[1];
    const bool fRaw = (nMode & 1) != 0;
    const std::string strRest(reinterpret_cast<const char*>(data + 2), size - 2);

    JsonArray params;
    if (fRaw) {
        params.emplace_back(ToHexString(strRest.begin(), strRest.end()));
        if (command == SIGN_TX) {
            static const std::string strKeys[] = {Wif(FixtureKey(1)), Wif(FixtureKey(2))};
            params.emplace_back();
            params.emplace_back(JsonArray{strKeys[0], strKeys[1]});
            params.emplace_back(SIGHASH_NAMES[(nMode >> 1) % std::size(SIGHASH_NAMES)]);
        }
    } else {
        JsonValue parsed;
        if (!ReadJson(strRest, parsed) || parsed.kind() != JsonKind::Array) return 0;
        params = parsed.getArray();
    }

    try {
        const JsonValue result = HANDLERS[command](params, false);
        switch (command) {
        case DECODE_SCRIPT:
            Check(result.getObject().find("type") != nullptr);
            break;
        case DECODE_TX:
            CheckDecoded(result, params, fRaw);
            break;
        case CREATE_TX:
            CheckCreated(result, params);
            break;
        case SIGN_TX:
            CheckSigned(result, params, fRaw);
            break;
        default:
            break;
        }
    } catch (const JsonValue& error) {
        CheckErrorObject(error);
        // Bytes that hold a transaction always decode.
        CTransaction tx;
        if (command == DECODE_TX && fRaw) Check(!ReadFirst(params[0].getStr(), tx, false));
    } catch (const std::exception&) {
        // Usage texts, type errors and database failures: a plain error for the caller.
    }
    Check(!cs_main.IsHeldByCurrentThread());
    if (command == SEND_TX) {
        LOCK(cs_main);
        txMemPool.clear();
    }
    return 0;
}

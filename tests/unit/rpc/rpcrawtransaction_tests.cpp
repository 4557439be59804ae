/*
 * Drives the raw transaction commands and listunspent through the RPC command table and checks
 * their replies and error texts. The helpers build the keys, scripts and hex that the commands
 * take, so that one command's hex can be decoded, compared or handed to the next. RunRpc gives the
 * reply or the error as text, while Object and the table's run give a value that a test can go on
 * working with. The tests share two pieces of global state, the main wallet pointer and the source
 * of spendable outputs, which the fixture puts back after each test.
 */
#include "rpc/rpcrawtransaction.h"

#include "net/node.h"
#include "net/peerlist.h"
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcprotocol.h"
#include "rpcrun.h"
#include "script/base58.h"
#include "script/opcodes.h"
#include "testutil/testchain.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes the transaction in its network form. Decode must use the same stream type and version, or
// hex made here would not read back as the same transaction.
std::string Hex(const CTransaction& tx) {
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << tx;
    return ToHexString(ss.begin(), ss.end());
}

// Reads one transaction from the front of the bytes and does not look at what follows it, so a
// string of several joined transactions would yield the first.
CTransaction Decode(const std::string& strHex) {
    CDataStream ss(ParseHexBytes(strHex), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    CTransaction tx;
    ss >> tx;
    return tx;
}

std::string Wif(const CKey& key) {
    bool fCompressed = false;
    // GetSecret fills in fCompressed as well as returning the secret, so it has to run before the
    // flag is passed on. The flag decides which form of the public key belongs to the secret, and
    // with it the key's address.
    const CLockedBytes vchSecret = key.GetSecret(fCompressed);
    return CBase58Secret(vchSecret, fCompressed).Encode();
}

std::string AddressOf(const CDestination& dest) { return CBase58Address(dest).Encode(); }
// Uses the same key ID as PayTo, so this address and that script stand for the same destination.
std::string AddressOf(const CKey& key) { return AddressOf(CDestination(key.GetPubKey().ComputeKeyID())); }

CScript PayTo(const CKey& key) {
    CScript script;
    script.PayToDestination(CDestination(key.GetPubKey().ComputeKeyID()));
    return script;
}

// The order of the keys is part of the script: decodescript lists key 2 before key 3, and
// signatures have to follow the same order when the script runs.
CScript Multisig2of2() {
    CScript script;
    script.MakeMultisig(2, {FixtureKey(2), FixtureKey(3)});
    return script;
}

// The script holds just the hash of the redeem script, so whoever signs a spend of it must get the
// redeem script from elsewhere, here through PrevOut.
CScript PayToScriptHash(const CScript& redeemScript) {
    CScript script;
    script.PayToDestination(CDestination(CScriptID(KeyHash160(redeemScript.begin(), redeemScript.end()))));
    return script;
}

// A previous output as signrawtransaction takes it.
JsonValue PrevOut(const uint256& hashTx, uint32_t n, const CScript& scriptPubKey, const CScript* pRedeem = nullptr) {
    JsonObject prevOut;
    prevOut.push_back("txid", hashTx.ToHex());
    prevOut.push_back("vout", n);
    prevOut.push_back("scriptPubKey", ToHexString(scriptPubKey));
    // Without a redeem script the field is left out altogether rather than sent empty, which is
    // what the "Missing redeemScript" check relies on.
    if (pRedeem != nullptr) prevOut.push_back("redeemScript", ToHexString(*pRedeem));
    return prevOut;
}

// For commands whose reply is an object. It is returned by value because the value that run
// returns is a temporary, gone once this statement ends.
JsonObject Object(const std::string& strMethod, const JsonArray& params) {
    return rpcCommandTable.run(strMethod, params).getObject();
}

// find gives a null pointer for a field that is absent, so Complete and HexOf are meant for
// replies of a signrawtransaction that succeeded.
bool Complete(const JsonObject& signResult) { return signResult.find("complete")->getBool(); }
std::string HexOf(const JsonObject& signResult) { return signResult.find("hex")->getStr(); }

// Made-up transaction ids of 32 equal bytes, which read the same in either byte order. Tests that
// sign spends of them pass the previous outputs along, since the chain has no such transactions.
const uint256 HASH_PREV_A(std::string(64, 'a'));
const uint256 HASH_PREV_B(std::string(64, 'b'));

class RpcRawTransactionTest : public TestChain {
protected:
    // Initialised when the fixture is constructed, before a test body can point pwalletMain at a
    // wallet of its own.
    CWallet* pSavedWallet = pwalletMain;

    void TearDown() override {
        // The locals of the test body are destroyed by now, including its wallet and whatever the
        // output source captured by reference. Both globals must let go of them before the base
        // class runs its own teardown.
        SetRpcSpendableOutputSource(nullptr);
        pwalletMain = pSavedWallet;
        TestChain::TearDown();
    }

    // An unsigned spend of the outpoints paying one coin to key 1.
    static std::string Unsigned(const std::vector<std::pair<uint256, uint32_t>>& vInputs, size_t nOutputs = 1) {
        // The number of outputs is independent of the number of inputs. Two inputs with the
        // default single output give the uneven transaction that the SINGLE test needs.
        CTransaction tx;
        for (const auto& [hash, n] : vInputs)
            tx.vin.emplace_back(hash, n);
        for (size_t i = 0; i < nOutputs; i++)
            tx.vout.emplace_back(COIN_UNITS, PayTo(FixtureKey(1)));
        return Hex(tx);
    }
};

} // namespace

// Goes through the script kinds and then the refused arguments. The empty script and the OP_RETURN
// script have no destination, so their replies carry neither reqSigs nor addresses, yet they still
// show a p2sh address, because any bytes can be hashed.
TEST_F(RpcRawTransactionTest, DecodeScriptShowsKindAddressesAndScriptHashAddress) {
    // The empty script: its script hash is KeyHash160 of no bytes, b472a266d0bd89c13706a4132ccfb16f7c3b9fcb.
    CBase58Payload emptyScriptAddress;
    // Built from the written-out hash instead of KeyHash160, so this expectation does not depend
    // on the hash function that the later ones use.
    emptyScriptAddress.Assign(ADDRESS_VERSION_SCRIPT_ID_TEST,
                              ParseHexBytes("b472a266d0bd89c13706a4132ccfb16f7c3b9fcb"));
    EXPECT_EQ(RunRpc("decodescript", {""}),
              "{\"asm\":\"\",\"type\":\"nonstandard\",\"p2sh\":\"" + emptyScriptAddress.Encode() + "\"}");

    const CScript pay = PayTo(FixtureKey(1));
    const std::string strKeyHash = ToHexString(FixtureKey(1).GetPubKey().ComputeKeyID());
    // In the asm text opcodes appear by name and pushed data as bare hex, so the key hash stands
    // between OP_HASH160 and OP_EQUALVERIFY without its length byte.
    EXPECT_EQ(RunRpc("decodescript", {ToHexString(pay)}),
              "{\"asm\":\"OP_DUP OP_HASH160 " + strKeyHash +
                  " OP_EQUALVERIFY OP_CHECKSIG\",\"reqSigs\":1,\"type\":\"pubkeyhash\",\"addresses\":[\"" +
                  AddressOf(FixtureKey(1)) + "\"],\"p2sh\":\"" +
                  AddressOf(CDestination(CScriptID(KeyHash160(pay.begin(), pay.end())))) + "\"}");

    // Checked field by field, as the points of interest are that reqSigs is the 2 of the
    // two-of-two and that the addresses keep the order of the keys in the script.
    const JsonObject multisig = Object("decodescript", {ToHexString(Multisig2of2())});
    EXPECT_EQ(WriteJsonCompact(*multisig.find("reqSigs")), "2");
    EXPECT_EQ(WriteJsonCompact(*multisig.find("type")), "\"multisig\"");
    EXPECT_EQ(WriteJsonCompact(*multisig.find("addresses")),
              "[\"" + AddressOf(FixtureKey(2)) + "\",\"" + AddressOf(FixtureKey(3)) + "\"]");

    // 6a is OP_RETURN and 05 pushes the five bytes after it, which the asm shows as one item.
    EXPECT_EQ(RunRpc("decodescript", {"6a0568656c6c6f"}),
              "{\"asm\":\"OP_RETURN 68656c6c6f\",\"type\":\"nulldata\",\"p2sh\":\"" +
                  AddressOf(CDestination(CScriptID(KeyHash160(ParseHexBytes("6a0568656c6c6f"))))) + "\"}");

    // Two ways of not being hex: "zz" has digits outside the range, while "abc" has valid digits
    // but an odd number of them. A number instead of a string fails earlier, on its type.
    EXPECT_EQ(RunRpc("decodescript", {"zz"}),
              RpcErrorText(RpcInvalidParameter, "argument must be hexadecimal string (not 'zz')"));
    EXPECT_EQ(RunRpc("decodescript", {"abc"}),
              RpcErrorText(RpcInvalidParameter, "argument must be hexadecimal string (not 'abc')"));
    EXPECT_EQ(RunRpc("decodescript", {5}), RpcErrorText(RpcMiscError, "value is type int, expected str"));
    EXPECT_EQ(RunRpc("decodescript"), RpcUsage("decodescript"));
}

TEST_F(RpcRawTransactionTest, DecodeRawTransactionShowsInputsAndOutputs) {
    // A coinbase shows its input script and sequence only.
    const CTransaction coinbase = Coinbase(1, 0, 1, COIN_UNITS);
    const JsonObject decodedCoinbase = Object("decoderawtransaction", {Hex(coinbase)});
    // 4294967295 is 0xFFFFFFFF, the highest sequence number. There is no txid or vout here, since
    // a coinbase spends no earlier output.
    EXPECT_EQ(WriteJsonCompact(*decodedCoinbase.find("vin")),
              "[{\"coinbase\":\"" + ToHexString(coinbase.vin[0].scriptSig) + "\",\"sequence\":4294967295}]");

    // Sequence 7, output index 3 and lock time 12 all differ, so a mix-up of fields would show in
    // the reply. The version is left at its default, which the reply gives as 1.
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.nLockTime = 12;
    tx.vin.emplace_back(HASH_PREV_A, 3, CScript() << OP_0, 7);
    // 150000000 units print as 1.50000000: amounts are written with eight decimals, and the zero
    // output below likewise as 0.00000000.
    tx.vout.emplace_back(150000000, CScript() << FixtureKey(2).GetPubKey() << OP_CHECKSIG);
    tx.vout.emplace_back(0, CScript() << OP_RETURN << std::vector<unsigned char>{1, 2, 3, 4, 5});
    // Bytes after the transaction are ignored.
    EXPECT_EQ(RunRpc("decoderawtransaction", {Hex(tx) + "00ff"}),
              "{\"txid\":\"" + tx.GetHash().ToHex() +
                  "\",\"version\":1,\"time\":1400000000,\"locktime\":12,\"vin\":[{\"txid\":\"" + HASH_PREV_A.ToHex() +
                  "\",\"vout\":3,\"scriptSig\":{\"asm\":\"0\",\"hex\":\"00\"},\"sequence\":7}],\"vout\":[{\"value\":"
                  "1.50000000,\"n\":0,\"scriptPubKey\":{\"asm\":\"" +
                  ToHexString(FixtureKey(2).GetPubKey().Raw()) +
                  " OP_CHECKSIG\",\"reqSigs\":1,\"type\":\"pubkey\",\"addresses\":[\"" + AddressOf(FixtureKey(2)) +
                  "\"]}},{\"value\":0.00000000,\"n\":1,\"scriptPubKey\":{\"asm\":\"OP_RETURN 0102030405\",\"type\":"
                  "\"nulldata\"}}]}");

    // No bytes, too few bytes and non-hex all end in the same error. The five bytes of
    // "0100000000" hold a version of 1 and then break off.
    for (const char* pszHex : {"", "00", "0100000000", "zz"})
        EXPECT_EQ(RunRpc("decoderawtransaction", {pszHex}), RpcErrorText(RpcDeserializationError, "TX decode failed"))
            << pszHex;
    EXPECT_EQ(RunRpc("decoderawtransaction", {ParseJson("[]")}),
              RpcErrorText(RpcMiscError, "value is type array, expected str"));
}

TEST_F(RpcRawTransactionTest, CreateRawTransactionChecksItsInputsAndOutputs) {
    const std::string strAddr1 = AddressOf(FixtureKey(1));
    const std::string strAddr2 = AddressOf(FixtureKey(2));
    const std::string strTxid = "\"" + HASH_PREV_A.ToHex() + "\"";
    struct Case {
        std::string strInputs, strOutputs, strResult;
    };
    // Each row has one fault and the exact error for it. The first row needs the parsed object to
    // keep both pairs of the same name, or the duplicate could not be seen. 4294967296 is 2^32,
    // which cut to 32 bits would become output 0. A key of the wrong type is reported just like an
    // absent one.
    const Case cases[] = {
        {"[{\"txid\":" + strTxid + ",\"vout\":0}]", "{\"" + strAddr1 + "\":1,\"" + strAddr1 + "\":2}",
         RpcErrorText(RpcInvalidParameter, "Invalid parameter, duplicated address: " + strAddr1)},
        {"[{\"txid\":" + strTxid + ",\"vout\":-1}]", "{}",
         RpcErrorText(RpcInvalidParameter, "Invalid parameter, vout must be positive")},
        // An index beyond 32 bits would wrap to another output.
        {"[{\"txid\":" + strTxid + ",\"vout\":4294967296}]", "{}",
         RpcErrorText(RpcInvalidParameter, "vout out of range")},
        {"[{\"vout\":0}]", "{}", RpcErrorText(RpcInvalidParameter, "Invalid parameter, missing txid key")},
        {"[{\"txid\":5,\"vout\":0}]", "{}", RpcErrorText(RpcInvalidParameter, "Invalid parameter, missing txid key")},
        {"[{\"txid\":\"xyz\",\"vout\":0}]", "{}",
         RpcErrorText(RpcInvalidParameter, "Invalid parameter, expected hex txid")},
        {"[{\"txid\":" + strTxid + "}]", "{}",
         RpcErrorText(RpcInvalidParameter, "Invalid parameter, missing vout key")},
        {"[{\"txid\":" + strTxid + ",\"vout\":\"0\"}]", "{}",
         RpcErrorText(RpcInvalidParameter, "Invalid parameter, missing vout key")},
        {"[5]", "{}", RpcErrorText(RpcMiscError, "value is type int, expected obj")},
        {"[]", "{\"1BogusAddress\":1}",
         RpcErrorText(RpcInvalidAddressOrKey, "Invalid Tovalint address: 1BogusAddress")},
        {"[]", "{\"" + strAddr1 + "\":0}", RpcErrorText(RpcTypeError, "Invalid amount")},
        {"[]", "{\"" + strAddr1 + "\":\"1\"}", RpcErrorText(RpcMiscError, "value is type str, expected real")},
        {"{}", "{}", RpcErrorText(RpcTypeError, "Expected type array, got obj")},
        {"[]", "[]", RpcErrorText(RpcTypeError, "Expected type obj, got array")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunRpc("createrawtransaction", {ParseJson(c.strInputs), ParseJson(c.strOutputs)}), c.strResult)
            << c.strInputs << " " << c.strOutputs;

    // Nothing in, nothing out: version 1, the adjusted time, no inputs, no outputs, lock time 0.
    const CTransaction empty =
        Decode(rpcCommandTable.run("createrawtransaction", {ParseJson("[]"), ParseJson("{}")}).getStr());
    EXPECT_EQ(empty.nVersion, 1);
    // The test chain runs on a fixed time, so the time stamped on the new transaction can be
    // compared exactly.
    EXPECT_EQ(empty.nTime, static_cast<uint32_t>(CHAIN_TEST_TIME));
    EXPECT_TRUE(empty.vin.empty());
    EXPECT_TRUE(empty.vout.empty());
    EXPECT_EQ(empty.nLockTime, 0u);

    // Inputs and outputs must come out in the order given. Key 2 is named first in the object, so
    // its 0.5 becomes output 0 and the 12 for key 1 becomes output 1. A whole number is accepted
    // as an amount as well as a fraction.
    const CTransaction tx =
        Decode(rpcCommandTable
                   .run("createrawtransaction", {ParseJson("[{\"txid\":" + strTxid + ",\"vout\":2},{\"txid\":\"" +
                                                           HASH_PREV_B.ToHex() + "\",\"vout\":0}]"),
                                                 ParseJson("{\"" + strAddr2 + "\":0.5,\"" + strAddr1 + "\":12}")})
                   .getStr());
    ASSERT_EQ(tx.vin.size(), 2u);
    EXPECT_EQ(tx.vin[0], CTxIn(HASH_PREV_A, 2));
    EXPECT_EQ(tx.vin[1], CTxIn(HASH_PREV_B, 0));
    EXPECT_EQ(tx.vin[0].nSequence, 0xFFFFFFFFu);
    ASSERT_EQ(tx.vout.size(), 2u);
    EXPECT_EQ(tx.vout[0], CTxOut(COIN_UNITS / 2, PayTo(FixtureKey(2))));
    EXPECT_EQ(tx.vout[1], CTxOut(12 * COIN_UNITS, PayTo(FixtureKey(1))));
}

// Follows one payment through its life, so the steps depend on each other: the transaction is
// signed, refused unsigned, pooled, sent again, and at last put in a block, after which the same
// commands must answer differently.
TEST_F(RpcRawTransactionTest, PaymentIsCreatedSignedSentAndConfirmed) {
    // A coinbase output can be spent only once enough blocks lie on top of it, so the chain is
    // extended before the funding coinbase is used.
    ExtendTo(11);
    const CTransaction txFunding = FundingCoinbase();
    // No change output is added, so whatever the funding output holds beyond 999.99 is left as the
    // fee.
    const std::string strUnsigned =
        rpcCommandTable
            .run("createrawtransaction", {ParseJson("[{\"txid\":\"" + txFunding.GetHash().ToHex() + "\",\"vout\":0}]"),
                                          ParseJson("{\"" + AddressOf(FixtureKey(2)) + "\":999.99}")})
            .getStr();
    // The chain knows the spent output, so the key alone signs it.
    const JsonObject signedWithKey =
        Object("signrawtransaction", {strUnsigned, JsonValue(), ParseJson("[\"" + Wif(FixtureKey(1)) + "\"]")});
    EXPECT_TRUE(Complete(signedWithKey));
    // The main wallet signs the same when it holds the key.
    CWallet wallet;
    ASSERT_TRUE(wallet.AddKey(FixtureKey(1)));
    // Points at a local, which is fine while the test body runs; TearDown puts the saved pointer
    // back.
    pwalletMain = &wallet;
    const JsonObject signedByWallet = Object("signrawtransaction", {strUnsigned});
    EXPECT_TRUE(Complete(signedByWallet));
    const CTransaction tx = Decode(HexOf(signedWithKey));
    // Signing fills in input scripts and must leave the outputs as they were created.
    EXPECT_EQ(tx.vout, Decode(strUnsigned).vout);

    // A connected peer hears of what was sent, and only of that.
    CNetNode peer(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("198.51.100.7", 19134)));
    {
        LOCK(cs_vNodes);
        vNodes.push_back(&peer);
    }
    // The pool refuses a transaction with empty input scripts. That nothing was announced for it
    // follows from the single inventory entry counted further down.
    EXPECT_EQ(RunRpc("sendrawtransaction", {strUnsigned}), RpcErrorText(RpcDeserializationError, "TX rejected"));
    // Drops the calls recorded while the chain was being built, so that the comparison after
    // sending sees just what the pool caused.
    walletCalls.clear();
    const std::string strId = "\"" + tx.GetHash().ToHex() + "\"";
    EXPECT_EQ(RunRpc("sendrawtransaction", {HexOf(signedWithKey)}), strId);
    // The pool told the registered wallet once.
    EXPECT_EQ(walletCalls, (std::vector<std::string>{"w AddTxIfRelevant " + tx.GetHash().ToHex() + " pool update"}));
    EXPECT_EQ(RunRpc("getrawmempool"), "[" + strId + "]");
    {
        // Both locks are needed: one guards the node list being changed, the other the peer's
        // queue being read. The at(0) calls throw if the queue is empty instead of reading past
        // its end.
        LOCK2(cs_vNodes, peer.cs_inventory);
        vNodes.erase(std::find(vNodes.begin(), vNodes.end(), &peer));
        EXPECT_EQ(peer.vInventoryToSend.size(), 1u);
        EXPECT_EQ(peer.vInventoryToSend.at(0).GetCommand(), std::string("tx"));
        EXPECT_EQ(peer.vInventoryToSend.at(0).hash, tx.GetHash());
    }
    // Sent again while pooled: the same id, nothing added.
    EXPECT_EQ(RunRpc("sendrawtransaction", {HexOf(signedWithKey)}), strId);
    EXPECT_EQ(walletCalls.size(), 1u);

    EXPECT_EQ(RunRpc("getrawtransaction", {tx.GetHash().ToHex()}), "\"" + HexOf(signedWithKey) + "\"");
    // The 1 asks for the decoded form. A pooled transaction is in no block, so the reply has no
    // blockhash field.
    const JsonObject pooled = Object("getrawtransaction", {tx.GetHash().ToHex(), 1});
    EXPECT_EQ(pooled[0].first, "hex");
    EXPECT_EQ(pooled[1].first, "txid");
    EXPECT_EQ(pooled.find("blockhash"), nullptr);

    CBlockIndexEntry* pindexBlock = nullptr;
    {
        // The lock covers the reading of the tip and the extension of the chain. The index entry
        // is declared outside the scope because the checks below compare against it.
        LOCK(cs_main);
        pindexBlock = Extend(pindexChainTip, {tx});
    }
    EXPECT_EQ(RunRpc("getrawmempool"), "[]");
    const JsonObject confirmed = Object("getrawtransaction", {tx.GetHash().ToHex(), 1});
    // The four block fields come last, so they are counted from the end. The size is unsigned:
    // with 3 fields n - 4 would wrap to a huge index, hence an ASSERT that stops the test here.
    const size_t n = confirmed.size();
    ASSERT_GE(n, 4u);
    EXPECT_EQ(confirmed[n - 4].first, "blockhash");
    EXPECT_EQ(confirmed[n - 4].second.getStr(), pindexBlock->BlockHash().ToHex());
    // The block holding the transaction is the tip and counts itself, which makes one
    // confirmation.
    EXPECT_EQ(WriteJsonCompact(confirmed[n - 3].second), "1");
    EXPECT_EQ(confirmed[n - 3].first, "confirmations");
    EXPECT_EQ(confirmed[n - 2].first, "time");
    EXPECT_EQ(confirmed[n - 1].first, "blocktime");
    EXPECT_EQ(confirmed[n - 1].second.getInt64(), pindexBlock->nTime);
    // Resending a pooled transaction gave its id, but once it is in a block the same hex is an
    // error that names the block.
    EXPECT_EQ(RunRpc("sendrawtransaction", {HexOf(signedWithKey)}),
              RpcErrorText(RpcInvalidAddressOrKey, "transaction already in block " + pindexBlock->BlockHash().ToHex()));

    EXPECT_EQ(RunRpc("getrawtransaction", {std::string(64, 'c')}),
              RpcErrorText(RpcInvalidAddressOrKey, "No information available about transaction"));
    EXPECT_EQ(RunRpc("getrawtransaction", {tx.GetHash().ToHex(), "1"}),
              RpcErrorText(RpcMiscError, "value is type str, expected int"));
    EXPECT_EQ(RunRpc("sendrawtransaction", {"00"}), RpcErrorText(RpcDeserializationError, "TX decode failed"));
}

// Two-of-two needs both signatures, so signing with one key gives an incomplete half. Variants are
// passed to signrawtransaction as one string of joined hex, and it combines their signatures for
// each input.
TEST_F(RpcRawTransactionTest, MultisigVariantsSignedApartMergeToComplete) {
    const CScript redeem = Multisig2of2();
    const CScript p2sh = PayToScriptHash(redeem);
    struct Case {
        const char* pszName;
        CScript scriptPubKey;
        // Null for the bare script, which is itself the output script; otherwise it points at the
        // local redeem script that outlives the loop.
        const CScript* pRedeem;
    };
    const Case cases[] = {{"bare", redeem, nullptr}, {"script hash", p2sh, &redeem}};
    for (const Case& c : cases) {
        const std::string strUnsigned = Unsigned({{HASH_PREV_A, 0}});
        JsonArray prevOuts{PrevOut(HASH_PREV_A, 0, c.scriptPubKey, c.pRedeem)};
        const JsonObject half2 =
            Object("signrawtransaction", {strUnsigned, prevOuts, ParseJson("[\"" + Wif(FixtureKey(2)) + "\"]")});
        const JsonObject half3 =
            Object("signrawtransaction", {strUnsigned, prevOuts, ParseJson("[\"" + Wif(FixtureKey(3)) + "\"]")});
        EXPECT_FALSE(Complete(half2)) << c.pszName;
        EXPECT_FALSE(Complete(half3)) << c.pszName;
        // No key of its own: only the two variants' signatures.
        const JsonObject merged =
            Object("signrawtransaction", {HexOf(half2) + HexOf(half3), prevOuts, ParseJson("[]")});
        EXPECT_TRUE(Complete(merged)) << c.pszName;
        const JsonObject mergedReversed =
            Object("signrawtransaction", {HexOf(half3) + HexOf(half2), prevOuts, ParseJson("[]")});
        // The script check takes signatures in the order of the keys, so the merge has to sort
        // them that way. Whichever half comes first, the result must be identical.
        EXPECT_EQ(HexOf(mergedReversed), HexOf(merged)) << c.pszName;
    }
    // With keys given, a script-hash output needs its redeem script.
    EXPECT_EQ(RunRpc("signrawtransaction",
                     {Unsigned({{HASH_PREV_A, 0}}), JsonArray{PrevOut(HASH_PREV_A, 0, p2sh)}, ParseJson("[]")}),
              RpcErrorText(RpcTypeError, "Missing redeemScript"));
}

TEST_F(RpcRawTransactionTest, SingleLeavesInputsBeyondTheOutputsUnsigned) {
    // Two inputs but one output. SINGLE signs an input together with the output of the same index:
    // input 0 pairs with output 0, while input 1 has no partner and stays unsigned.
    const std::string strUnsigned = Unsigned({{HASH_PREV_A, 0}, {HASH_PREV_B, 1}});
    const JsonArray prevOuts{PrevOut(HASH_PREV_A, 0, PayTo(FixtureKey(1))),
                             PrevOut(HASH_PREV_B, 1, PayTo(FixtureKey(1)))};
    const JsonValue keys = ParseJson("[\"" + Wif(FixtureKey(1)) + "\"]");
    const JsonObject single = Object("signrawtransaction", {strUnsigned, prevOuts, keys, "SINGLE"});
    EXPECT_FALSE(Complete(single));
    const CTransaction tx = Decode(HexOf(single));
    EXPECT_FALSE(tx.vin[0].scriptSig.empty());
    EXPECT_TRUE(tx.vin[1].scriptSig.empty());
    EXPECT_TRUE(Complete(Object("signrawtransaction", {strUnsigned, prevOuts, keys, "ALL"})));
    // A null signature type counts as not given and leads to a complete result, as ALL does.
    EXPECT_TRUE(Complete(Object("signrawtransaction", {strUnsigned, prevOuts, keys, JsonValue()})));
    // A variant that carries the second input's signature completes it.
    const JsonObject all = Object("signrawtransaction", {strUnsigned, prevOuts, keys});
    // This run signs input 0 itself, but with SINGLE it cannot sign input 1, whose signature has
    // to come from the second variant.
    EXPECT_TRUE(Complete(Object("signrawtransaction", {HexOf(single) + HexOf(all), prevOuts, keys, "SINGLE"})));
}

TEST_F(RpcRawTransactionTest, AShorterVariantAddsNothingAtInputsItLacks) {
    const JsonArray prevOuts{PrevOut(HASH_PREV_A, 0, PayTo(FixtureKey(1))),
                             PrevOut(HASH_PREV_B, 1, PayTo(FixtureKey(1)))};
    const JsonValue keys = ParseJson("[\"" + Wif(FixtureKey(1)) + "\"]");
    const std::string strFull =
        HexOf(Object("signrawtransaction", {Unsigned({{HASH_PREV_A, 0}, {HASH_PREV_B, 1}}), prevOuts, keys}));
    // The same key signs a transaction with one input fewer. Its signature covers that other
    // transaction, so at input 0 of the full one it does not verify and must not displace the good
    // signature.
    const std::string strShort = HexOf(Object("signrawtransaction", {Unsigned({{HASH_PREV_A, 0}}), prevOuts, keys}));
    // The full variant first: its second input is merged with nothing and keeps its signature.
    const JsonObject merged = Object("signrawtransaction", {strFull + strShort, prevOuts, ParseJson("[]")});
    EXPECT_TRUE(Complete(merged));
    EXPECT_EQ(Decode(HexOf(merged)).vin[1].scriptSig, Decode(strFull).vin[1].scriptSig);
    // A run of short variants merges as one.
    EXPECT_EQ(
        HexOf(Object("signrawtransaction", {strFull + strShort + strShort + strShort, prevOuts, ParseJson("[]")})),
        HexOf(merged));
    // Merging with the empty script of a missing input is not skipping it: a key-hash signature script whose
    // first item is empty merges to nothing.
    CTransaction txEmptyItem = Decode(strFull);
    // Replaces the signature at input 1 with a single empty item. Neither short variant has an
    // input 1, so nothing can make up for it and the result stays incomplete.
    txEmptyItem.vin[1].scriptSig = CScript() << OP_0;
    const JsonObject mergedEmptyItem =
        Object("signrawtransaction", {Hex(txEmptyItem) + strShort + strShort, prevOuts, ParseJson("[]")});
    EXPECT_FALSE(Complete(mergedEmptyItem));
    EXPECT_TRUE(Decode(HexOf(mergedEmptyItem)).vin[1].scriptSig.empty());
    // The short variant first: the merged transaction has its one input.
    const JsonObject shortFirst = Object("signrawtransaction", {strShort + strFull, prevOuts, ParseJson("[]")});
    // The first variant is the base of the merge: it fixes the number of inputs, and later
    // variants can add signatures but no inputs.
    EXPECT_EQ(Decode(HexOf(shortFirst)).vin.size(), 1u);
}

TEST_F(RpcRawTransactionTest, SignRefusesBadParameters) {
    const std::string strTx = Unsigned({{HASH_PREV_A, 0}});
    const std::string strScript = ToHexString(PayTo(FixtureKey(1)));
    const std::string strTxid = HASH_PREV_A.ToHex();
    // An empty list is not the same as null. It says that the caller brings its own keys, of which
    // there are none, so no wallet is asked for.
    const JsonValue noKeys = ParseJson("[]");
    CKey keyMain = FixtureKey(1);
    // The same key as elsewhere, encoded under the main network's version. It shows that a
    // well-formed secret of the wrong network is refused with the same error as plain nonsense.
    const CBase58Secret mainNetSecret = [&] {
        CBase58Secret secret;
        bool fCompressed = false;
        const CLockedBytes vch = keyMain.GetSecret(fCompressed);
        secret.Assign(SECRET_VERSION, vch);
        return secret;
    }();
    struct Case {
        JsonArray params;
        std::string strResult;
    };
    // A trailing "00" is an error here, though decoderawtransaction ignores it, because what
    // follows the first transaction is read as another variant. The mismatch row describes one
    // outpoint twice with different scripts, the second being 6a, a bare OP_RETURN. The row
    // without a wallet relies on pwalletMain being null in this test. Five parameters are one too
    // many and give the usage text.
    const Case cases[] = {
        {{"zz"}, RpcErrorText(RpcDeserializationError, "Missing transaction")},
        {{""}, RpcErrorText(RpcDeserializationError, "Missing transaction")},
        {{"00"}, RpcErrorText(RpcDeserializationError, "TX decode failed")},
        {{strTx + "00"}, RpcErrorText(RpcDeserializationError, "TX decode failed")},
        {{5}, RpcErrorText(RpcTypeError, "Expected type str, got int")},
        {{strTx, ParseJson("{}")}, RpcErrorText(RpcTypeError, "Expected type array, got obj")},
        {{strTx, JsonValue(), ParseJson("[\"notakey\"]")}, RpcErrorText(RpcInvalidAddressOrKey, "Invalid private key")},
        {{strTx, JsonValue(), ParseJson("[\"" + mainNetSecret.Encode() + "\"]")},
         RpcErrorText(RpcInvalidAddressOrKey, "Invalid private key")},
        {{strTx, JsonValue(), ParseJson("[5]")}, RpcErrorText(RpcMiscError, "value is type int, expected str")},
        {{strTx, ParseJson("[5]"), noKeys},
         RpcErrorText(RpcDeserializationError, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}")},
        {{strTx, ParseJson("[{\"txid\":\"" + strTxid + "\",\"scriptPubKey\":\"" + strScript + "\"}]"), noKeys},
         RpcErrorText(RpcTypeError, "Missing vout")},
        {{strTx, ParseJson("[{\"txid\":\"" + strTxid + "\",\"vout\":\"0\",\"scriptPubKey\":\"" + strScript + "\"}]"),
          noKeys},
         RpcErrorText(RpcTypeError, "Expected type int for vout, got str")},
        {{strTx, ParseJson("[{\"txid\":\"zz\",\"vout\":0,\"scriptPubKey\":\"" + strScript + "\"}]"), noKeys},
         RpcErrorText(RpcDeserializationError, "txid must be hexadecimal")},
        {{strTx, ParseJson("[{\"txid\":\"" + strTxid + "\",\"vout\":-1,\"scriptPubKey\":\"" + strScript + "\"}]"),
          noKeys},
         RpcErrorText(RpcDeserializationError, "vout must be positive")},
        {{strTx, ParseJson("[{\"txid\":\"" + strTxid + "\",\"vout\":0,\"scriptPubKey\":\"z\"}]"), noKeys},
         RpcErrorText(RpcDeserializationError, "scriptPubKey must be hexadecimal")},
        {{strTx,
          ParseJson("[{\"txid\":\"" + strTxid + "\",\"vout\":0,\"scriptPubKey\":\"" + strScript + "\"},{\"txid\":\"" +
                    strTxid + "\",\"vout\":0,\"scriptPubKey\":\"6a\"}]"),
          noKeys},
         RpcErrorText(RpcDeserializationError, "Previous output scriptPubKey mismatch:\n" +
                                                   PayTo(FixtureKey(1)).ToAsmString() + "\nvs:\nOP_RETURN")},
        {{strTx, JsonValue(), noKeys, "all"}, RpcErrorText(RpcInvalidParameter, "Invalid sighash param")},
        {{strTx, JsonValue(), noKeys, 1}, RpcErrorText(RpcTypeError, "Expected type str, got int")},
        // No key list and no wallet to sign with.
        {{strTx}, RpcErrorText(RpcWalletError, "Error: No wallet is loaded.")},
        {{strTx, JsonValue(), JsonValue(), JsonValue(), 5}, RpcUsage("signrawtransaction")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunRpc("signrawtransaction", c.params), c.strResult) << WriteJsonCompact(c.params);
}

// The default transaction has no inputs. With an empty key list it therefore comes back unchanged
// and complete, while without a key list the locked wallet is refused before the inputs matter.
TEST_F(RpcRawTransactionTest, SignWithTheWalletNeedsItUnlocked) {
    CWallet wallet;
    ASSERT_TRUE(wallet.EnterEncryptedMode()); // encrypted without a master key: locked
    pwalletMain = &wallet;
    // Refused even when there is nothing to sign.
    EXPECT_EQ(RunRpc("signrawtransaction", {Hex(CTransaction())}),
              RpcErrorText(RpcUnlockNeeded, "Error: Please enter the wallet passphrase with walletpassphrase first."));
    const std::string strUsage = rpcCommandTable.helpText("signrawtransaction");
    // rfind picks the last line of the help together with its newline. If the help had no newline,
    // substr would throw instead of comparing.
    EXPECT_EQ(strUsage.substr(strUsage.rfind('\n')),
              "\nrequires wallet passphrase to be set with walletpassphrase first");
    // Keys of its own do not need the wallet.
    EXPECT_EQ(RunRpc("signrawtransaction", {Hex(CTransaction()), JsonValue(), ParseJson("[]")}),
              "{\"hex\":\"" + Hex(CTransaction()) + "\",\"complete\":true}");
}

TEST_F(RpcRawTransactionTest, ListUnspentFiltersByDepthAndAddress) {
    // Has to come before pwalletMain is set below, as this is the case without a wallet.
    EXPECT_EQ(RunRpc("listunspent"), RpcErrorText(RpcWalletError, "Error: No wallet is loaded."));
    CWallet wallet;
    const CScript redeem = Multisig2of2();
    // The wallet must know the redeem script for listunspent to show it with the script-hash
    // output.
    ASSERT_TRUE(wallet.AddCScript(redeem));
    const CDestination dest1(FixtureKey(1).GetPubKey().ComputeKeyID());
    {
        LOCK(wallet.cs_wallet);
        // Names the first destination only, so the entry for output 0 has an account field and the
        // one for output 3, which pays another key, has none.
        wallet.mapAddressBook[dest1] = "alice";
    }
    pwalletMain = &wallet;
    // One output of each kind with amounts 1 to 4, so that every entry in a reply can be told
    // apart: key hash, script hash, one without an address, and a second key hash.
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.vout.emplace_back(COIN_UNITS, PayTo(FixtureKey(1)));
    tx.vout.emplace_back(2 * COIN_UNITS, PayToScriptHash(redeem));
    tx.vout.emplace_back(3 * COIN_UNITS, CScript() << OP_RETURN);
    tx.vout.emplace_back(4 * COIN_UNITS, PayTo(FixtureKey(2)));
    // Stands in for the wallet's own coins: each entry is the transaction, an output index and a
    // depth. The lambda refers to the local tx, which is why TearDown clears the source.
    SetRpcSpendableOutputSource([&] {
        return std::vector<CRpcSpendableOutput>{{tx, 0, 5}, {tx, 1, 0}, {tx, 2, 2}, {tx, 3, 7}};
    });
    const std::string strId = tx.GetHash().ToHex();
    const std::string strKeyHash = "{\"txid\":\"" + strId + "\",\"vout\":0,\"address\":\"" + AddressOf(FixtureKey(1)) +
                                   "\",\"account\":\"alice\",\"scriptPubKey\":\"" + ToHexString(PayTo(FixtureKey(1))) +
                                   "\",\"amount\":1.00000000,\"confirmations\":5}";
    const std::string strScriptHash = "{\"txid\":\"" + strId + "\",\"vout\":1,\"address\":\"" +
                                      AddressOf(CDestination(CScriptID(KeyHash160(redeem.begin(), redeem.end())))) +
                                      "\",\"scriptPubKey\":\"" + ToHexString(PayToScriptHash(redeem)) +
                                      "\",\"redeemScript\":\"" + ToHexString(redeem) +
                                      "\",\"amount\":2.00000000,\"confirmations\":0}";
    const std::string strNullData = "{\"txid\":\"" + strId +
                                    "\",\"vout\":2,\"scriptPubKey\":\"6a\",\"amount\":3."
                                    "00000000,\"confirmations\":2}";
    const std::string strOther = "{\"txid\":\"" + strId + "\",\"vout\":3,\"address\":\"" + AddressOf(FixtureKey(2)) +
                                 "\",\"scriptPubKey\":\"" + ToHexString(PayTo(FixtureKey(2))) +
                                 "\",\"amount\":4.00000000,\"confirmations\":7}";
    const std::string strAddr1 = AddressOf(FixtureKey(1)), strAddr2 = AddressOf(FixtureKey(2));
    struct Case {
        JsonArray params;
        std::string strResult;
    };
    // The depths are 5, 0, 2 and 7. With no parameters the minimum is 1, which leaves out output
    // 1; both bounds are inclusive, so 2 to 5 keeps outputs 0 and 2. An address list filters but
    // does not sort: key 2 is named first, yet output 0 still leads. An empty list matches
    // nothing, and outputs without an address drop out once a list is given.
    const Case cases[] = {
        {{}, "[" + strKeyHash + "," + strNullData + "," + strOther + "]"},
        {{0}, "[" + strKeyHash + "," + strScriptHash + "," + strNullData + "," + strOther + "]"},
        {{2, 5}, "[" + strKeyHash + "," + strNullData + "]"},
        {{6, 5}, "[]"},
        {{0, 9999999, ParseJson("[\"" + strAddr2 + "\",\"" + strAddr1 + "\"]")},
         "[" + strKeyHash + "," + strOther + "]"},
        {{0, 9999999, ParseJson("[]")}, "[]"},
        {{0, 9999999, ParseJson("[\"nope\"]")}, RpcErrorText(RpcInvalidAddressOrKey, "Invalid Tovalint address: nope")},
        {{0, 9999999, ParseJson("[\"" + strAddr1 + "\",\"" + strAddr1 + "\"]")},
         RpcErrorText(RpcInvalidParameter, "Invalid parameter, duplicated address: " + strAddr1)},
        {{"1"}, RpcErrorText(RpcTypeError, "Expected type int, got str")},
        {{1, 2, ParseJson("[]"), 4}, RpcUsage("listunspent")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunRpc("listunspent", c.params), c.strResult) << WriteJsonCompact(c.params);
}

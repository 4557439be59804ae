/*
 * Signs inputs from a key store, checks the resulting scripts by running them, and merges the
 * scripts of partial signers. Small builders make the output scripts; a credit transaction pays to
 * one of them and a spend transaction refers back to it, so signing and verification work on the
 * same pair. Each test starts with an empty store, and what it leaves out decides whether signing
 * completes or stops with a partial script. The merge tests build such partial scripts from
 * separate stores and inspect the pushed items as well as the verification result.
 */
#include "script/sign.h"
#include "testutil/scriptfixtures.h"
#include "testutil/scripttext.h"
#include "testutil/tempdatadir.h"

#include "crypto/hash.h"
#include "script/interpreter.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

CScript PayToPubKey(const CKey& key) { return CScript() << PubKeyBytes(key) << OP_CHECKSIG; }
CScript PayToKeyHash(const CKey& key) {
    const CKeyID id = key.GetPubKey().ComputeKeyID();
    return CScript() << OP_DUP << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUALVERIFY << OP_CHECKSIG;
}
// The output holds just the 20-byte hash of the redeem script, so a signer can solve it only if
// its store has the script itself.
CScript PayToScriptHash(const CScript& redeem) {
    const uint160 id = KeyHash160(redeem);
    return CScript() << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUAL;
}
// Multisig(2, keys) gives 2, the three keys, 3, CHECKMULTISIG. The order of the keys matters
// later, because signatures have to appear in the same order. Nothing here checks that m is no
// larger than the number of keys.
CScript Multisig(int m, const std::vector<CKey>& keys) {
    CScript script;
    script << EncodeSmallNumber(m);
    for (const CKey& key : keys)
        script << PubKeyBytes(key);
    script << EncodeSmallNumber(static_cast<int>(keys.size())) << OP_CHECKMULTISIG;
    return script;
}
Bytes AsItem(const CScript& script) { return Bytes(script.begin(), script.end()); }

// The items a script pushes (it must be push-only).
ScriptStack Items(const CScript& script) {
    // Pushes do not look at the transaction, so an empty one will do. The check is an EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    ScriptStack stack;
    EXPECT_TRUE(RunScript(stack, script, CTransaction(), 0, 0));
    return stack;
}

class SignTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;
    CBasicKeyStore store;
    // The third key is uncompressed, so scripts that use all three mix both public key forms.
    const std::vector<CKey> keys = {FixtureKey(0), FixtureKey(1), FixtureKey(2, false)};

    // Signs input 0 of a transaction spending an output with scriptPubKey; the result and the spend.
    struct Signed {
        bool fSigned;
        CTransaction txCredit;
        CTransaction txSpend;
    };
    // The spend starts with an empty signature script and is signed in place. When fSigned is
    // false, txSpend still holds whatever was built, which the tests for missing keys inspect.
    Signed Sign(const CScript& scriptPubKey) {
        Signed s{false, CreditingTx(scriptPubKey, 5 * COIN), CTransaction()};
        s.txSpend = SpendingTx(s.txCredit, CScript());
        s.fSigned = SignInputFromTx(store, s.txCredit, s.txSpend, 0, SIGHASH_ALL);
        return s;
    }
};

TEST_F(SignTest, RoundTripsVerify) {
    for (const CKey& key : keys)
        EXPECT_TRUE(store.AddKey(key));
    const CScript redeem1of1 = Multisig(1, {keys[0]});
    const CScript redeem2of3 = Multisig(2, keys);
    EXPECT_TRUE(store.AddCScript(redeem1of1));
    EXPECT_TRUE(store.AddCScript(redeem2of3));
    struct Case {
        const char* pszName;
        CScript scriptPubKey;
    };
    const std::vector<Case> cases = {
        {"pay-to-public-key", PayToPubKey(keys[0])},
        {"pay-to-public-key, uncompressed key", PayToPubKey(keys[2])},
        {"pay-to-public-key-hash", PayToKeyHash(keys[1])},
        {"pay-to-public-key-hash, uncompressed key", PayToKeyHash(keys[2])},
        {"bare 2-of-3 multisig", redeem2of3},
        {"pay-to-script-hash 1-of-1 multisig", PayToScriptHash(redeem1of1)},
        {"pay-to-script-hash 2-of-3 multisig", PayToScriptHash(redeem2of3)},
    };
    for (const Case& c : cases) {
        Signed s = Sign(c.scriptPubKey);
        EXPECT_TRUE(s.fSigned) << c.pszName;
        EXPECT_TRUE(VerifySignature(s.txCredit, s.txSpend, 0, 0)) << c.pszName;
        // Relay wants push-only signature scripts, which signing builds.
        EXPECT_TRUE(IsPushOnlyScript(s.txSpend.vin[0].scriptSig)) << c.pszName;
        // ALL covers every output, so lowering one amount by a single unit after signing must make
        // the signature fail.
        s.txSpend.vout[0].nValue -= 1;
        EXPECT_FALSE(VerifySignature(s.txCredit, s.txSpend, 0, 0)) << c.pszName << ": signature covers the outputs";
    }
}

TEST_F(SignTest, ScriptShapes) {
    EXPECT_TRUE(store.AddKey(keys[1]));
    Signed s = Sign(PayToKeyHash(keys[1]));
    ASSERT_TRUE(s.fSigned);
    const ScriptStack items = Items(s.txSpend.vin[0].scriptSig);
    // The signature comes first and the public key last, which leaves the key on top of the stack
    // for DUP and HASH160.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].back(), SIGHASH_ALL);
    EXPECT_EQ(items[1], PubKeyBytes(keys[1]));

    const CScript redeem = Multisig(1, {keys[1]});
    EXPECT_TRUE(store.AddCScript(redeem));
    s = Sign(PayToScriptHash(redeem));
    ASSERT_TRUE(s.fSigned);
    const ScriptStack p2shItems = Items(s.txSpend.vin[0].scriptSig);
    // The empty item, one signature and the redeem script. CHECKMULTISIG takes one item more than
    // it uses, and the empty one is there for it.
    ASSERT_EQ(p2shItems.size(), 3u);
    EXPECT_EQ(p2shItems[0], Bytes());
    // For a script-hash output the signature is made over the redeem script, not over the output
    // script that holds its hash.
    EXPECT_TRUE(CheckScriptSignature(p2shItems[1], PubKeyBytes(keys[1]), redeem, s.txSpend, 0, 0));
    EXPECT_EQ(p2shItems[2], AsItem(redeem));
}

TEST_F(SignTest, MissingKeysOrScriptsLeaveWhatWasBuilt) {
    EXPECT_TRUE(store.AddKey(keys[0]));
    // 2-of-3 with one key: the extra item and one signature, not signed.
    const CScript script2of3 = Multisig(2, keys);
    Signed s = Sign(script2of3);
    EXPECT_FALSE(s.fSigned);
    ScriptStack items = Items(s.txSpend.vin[0].scriptSig);
    // A complete 2-of-3 would have three items; with one key the second signature is simply
    // absent.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], Bytes());
    EXPECT_TRUE(CheckScriptSignature(items[1], PubKeyBytes(keys[0]), script2of3, s.txSpend, 0, 0));

    // Script-hash 1-of-1 whose key is missing: still ends with the pushed redeem script.
    const CScript redeem = Multisig(1, {keys[1]});
    EXPECT_TRUE(store.AddCScript(redeem));
    s = Sign(PayToScriptHash(redeem));
    EXPECT_FALSE(s.fSigned);
    items = Items(s.txSpend.vin[0].scriptSig);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], Bytes());
    EXPECT_EQ(items[1], AsItem(redeem));

    // An unknown redeem script, an unknown key, a script no template matches.
    EXPECT_FALSE(Sign(PayToScriptHash(Multisig(1, {keys[0]}))).fSigned);
    // The store has keys[0] but not keys[2], so the hash in this output leads to no key.
    EXPECT_FALSE(Sign(PayToKeyHash(keys[2])).fSigned);
    EXPECT_FALSE(Sign(ParseScriptText("1 ADD 2 EQUAL")).fSigned);
    EXPECT_FALSE(Sign(ParseScriptText("RETURN 'data'")).fSigned);
}

// A store that gives the key of a pay-to-key-hash output but not its public key (a damaged record, say) cannot
// complete the script: the signature alone is no solution.
TEST_F(SignTest, PayToKeyHashWithoutItsPublicKeyIsNotSolved) {
    class CStoreWithoutPubKeys : public CBasicKeyStore {
    public:
        // Only the public key lookup is overridden. The private key is still found, so signing
        // gets as far as the signature before it fails.
        bool FetchPubKey(const CKeyID&, CPublicKey&) const override { return false; }
    };
    CStoreWithoutPubKeys storeWithoutPubKeys;
    ASSERT_TRUE(storeWithoutPubKeys.AddKey(keys[0]));
    ASSERT_TRUE(store.AddKey(keys[0]));
    // The pass with true is the control: the same script and key are solved once the public key
    // can be fetched.
    for (const bool fPubKeys : {true, false}) {
        CScript scriptSig;
        ScriptOutputKind kind = OUTPUT_NONSTANDARD;
        const CKeyStore& keystore = fPubKeys ? static_cast<const CKeyStore&>(store) : storeWithoutPubKeys;
        EXPECT_EQ(SignScriptTemplate(keystore, PayToKeyHash(keys[0]), uint256(1), SIGHASH_ALL, scriptSig, kind),
                  fPubKeys);
        // The kind is reported even when signing fails. It starts as a different value, so the
        // match shows that the call set it.
        EXPECT_EQ(kind, OUTPUT_PUBKEYHASH);
    }
}

TEST_F(SignTest, ScriptHashInsideScriptHashIsNotSolved) {
    EXPECT_TRUE(store.AddKey(keys[0]));
    const CScript inner = PayToPubKey(keys[0]);
    const CScript outerRedeem = PayToScriptHash(inner);
    EXPECT_TRUE(store.AddCScript(inner));
    EXPECT_TRUE(store.AddCScript(outerRedeem));
    // The store has the key and both redeem scripts, so the refusal comes from the nesting and not
    // from missing data.
    const Signed s = Sign(PayToScriptHash(outerRedeem));
    EXPECT_FALSE(s.fSigned);
    // The inner redeem script as it is (the outer one's signature script), then the pushed outer redeem script.
    EXPECT_EQ(s.txSpend.vin[0].scriptSig, inner + (CScript() << AsItem(outerRedeem)));
}

TEST_F(SignTest, InputThatDoesNotSpendTheGivenTransactionIsRefused) {
    EXPECT_TRUE(store.AddKey(keys[0]));
    const CTransaction txCredit = CreditingTx(PayToPubKey(keys[0]));
    CTransaction txSpend = SpendingTx(txCredit, CScript());
    // This credit pays to another key, so its hash is not the one that the spend's input names.
    // The refusal must leave the signature script untouched.
    CTransaction txOther = CreditingTx(PayToPubKey(keys[1]));
    EXPECT_FALSE(SignInputFromTx(store, txOther, txSpend, 0, SIGHASH_ALL));
    EXPECT_TRUE(txSpend.vin[0].scriptSig.empty());
    EXPECT_FALSE(SignInputFromTx(store, txCredit, txSpend, 1, SIGHASH_ALL));
    EXPECT_TRUE(SignInputFromTx(store, txCredit, txSpend, 0, SIGHASH_ALL));
}

class MergeTest : public SignTest {
protected:
    // The signature script that a store holding only key i builds for the spend of scriptPubKey.
    CScript PartialScriptSig(const CScript& scriptPubKey, const std::vector<int>& vKeys, const CScript& redeem,
                             CTransaction& txSpend) {
        // A new store for each call keeps the signers apart: it knows only the keys listed in
        // vKeys and, unless redeem is empty, that one script.
        CBasicKeyStore partial;
        for (int i : vKeys)
            EXPECT_TRUE(partial.AddKey(keys[i]));
        if (!redeem.empty()) {
            EXPECT_TRUE(partial.AddCScript(redeem));
        }
        // Signing works on a copy, so the caller's transaction stays as it was and each partial
        // signer starts from the same one.
        CTransaction tx = txSpend;
        // A partial signer may not complete the input: only the script it leaves is wanted.
        (void)SignInput(partial, scriptPubKey, tx, 0, SIGHASH_ALL);
        return tx.vin[0].scriptSig;
    }
};

TEST_F(MergeTest, TwoPartialMultisigSignaturesMergeIntoAValidOne) {
    const CScript script2of3 = Multisig(2, keys);
    const CTransaction txCredit = CreditingTx(script2of3);
    CTransaction txSpend = SpendingTx(txCredit, CScript());
    const CScript sig0 = PartialScriptSig(script2of3, {0}, CScript(), txSpend);
    const CScript sig1 = PartialScriptSig(script2of3, {1}, CScript(), txSpend);
    ASSERT_FALSE(VerifyScriptPair(sig0, script2of3, txSpend, 0, 0));

    // Key order, whatever the order of the inputs.
    const CScript merged = MergeScriptSigs(script2of3, txSpend, 0, sig1, sig0);
    EXPECT_EQ(merged, MergeScriptSigs(script2of3, txSpend, 0, sig0, sig1));
    const ScriptStack items = Items(merged);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], Bytes());
    // Item 0 of each partial script is the empty extra one, so its signature is item 1.
    EXPECT_EQ(items[1], Items(sig0)[1]);
    EXPECT_EQ(items[2], Items(sig1)[1]);
    txSpend.vin[0].scriptSig = merged;
    EXPECT_TRUE(VerifySignature(txCredit, txSpend, 0, 0));
}

TEST_F(MergeTest, PayToScriptHashMultisigMerges) {
    const CScript redeem = Multisig(2, keys);
    const CScript scriptPubKey = PayToScriptHash(redeem);
    const CTransaction txCredit = CreditingTx(scriptPubKey);
    CTransaction txSpend = SpendingTx(txCredit, CScript());
    const CScript sig1 = PartialScriptSig(scriptPubKey, {1}, redeem, txSpend);
    const CScript sig2 = PartialScriptSig(scriptPubKey, {2}, redeem, txSpend);
    txSpend.vin[0].scriptSig = MergeScriptSigs(scriptPubKey, txSpend, 0, sig1, sig2);
    EXPECT_TRUE(VerifySignature(txCredit, txSpend, 0, 0));
    // A script without the redeem script yields to one that has it.
    EXPECT_EQ(MergeScriptSigs(scriptPubKey, txSpend, 0, CScript(), sig1), sig1);
    // A last item that is empty counts as having no redeem script, just like an empty signature
    // script.
    EXPECT_EQ(MergeScriptSigs(scriptPubKey, txSpend, 0, sig2, CScript() << OP_0), sig2);
}

TEST_F(MergeTest, OneKnownSignatureKeepsAPlaceholder) {
    const CScript script2of3 = Multisig(2, keys);
    CTransaction txSpend = SpendingTx(CreditingTx(script2of3), CScript());
    const CScript sig2 = PartialScriptSig(script2of3, {2}, CScript(), txSpend);
    // Items that sign for no key are dropped.
    const CScript junk = CScript() << OP_0 << Bytes{0x30, 0x01, 0x01};
    const ScriptStack items = Items(MergeScriptSigs(script2of3, txSpend, 0, sig2, junk));
    // 2-of-3 needs two signatures after the extra item. The one that is known comes first and an
    // empty item fills the slot of the other.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], Bytes());
    EXPECT_EQ(items[1], Items(sig2)[1]);
    EXPECT_EQ(items[2], Bytes());
}

TEST_F(MergeTest, SingleKeyAndOtherKinds) {
    const CScript scriptPubKey = PayToPubKey(keys[0]);
    CTransaction txSpend = SpendingTx(CreditingTx(scriptPubKey), CScript());
    const CScript sig = PartialScriptSig(scriptPubKey, {0}, CScript(), txSpend);
    EXPECT_EQ(MergeScriptSigs(scriptPubKey, txSpend, 0, CScript(), sig), sig);
    EXPECT_EQ(MergeScriptSigs(scriptPubKey, txSpend, 0, CScript() << OP_0, sig), sig);
    // The one-byte item on the other side does not displace the real signature, whichever of the
    // two arguments holds it.
    EXPECT_EQ(MergeScriptSigs(scriptPubKey, txSpend, 0, sig, CScript() << Bytes{1}), sig);
    // Unmatched output scripts keep the longer list, the first on a tie.
    const CScript nonstandard = ParseScriptText("ADD 3 EQUAL");
    EXPECT_EQ(MergeScriptSigs(nonstandard, txSpend, 0, ParseScriptText("'a'"), ParseScriptText("'b' 'c'")),
              ParseScriptText("'b' 'c'"));
    // One item on each side is a tie, so the first argument wins; in the check above, two items
    // beat one.
    EXPECT_EQ(MergeScriptSigs(nonstandard, txSpend, 0, ParseScriptText("'a'"), ParseScriptText("'b'")),
              ParseScriptText("'a'"));
    // Items are pushed again in their shortest form: the small number 1 becomes a push of the byte 01.
    EXPECT_EQ(MergeScriptSigs(nonstandard, txSpend, 0, ParseScriptText("1"), CScript()), ParseScriptText("0x0101"));
}

} // namespace

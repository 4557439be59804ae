/*
 * Tests the script interpreter with cases read from a JSON file and with spends signed by fixture
 * keys. Both build a crediting transaction that holds the output script and a spending transaction
 * that refers to it, then ask for a verdict on the pair. Signed tests create the spending
 * transaction before its scriptSig, since the signature covers that transaction. Many refusals are
 * paired with a success that differs in one point, which shows what the refusal is due to. Smaller
 * tests call single interpreter functions directly.
 */
#include "script/interpreter.h"
#include "script/sighash.h"
#include "testutil/scriptfixtures.h"
#include "testutil/scripttext.h"
#include "testutil/tempdatadir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The path derives from __FILE__, so the source tree must be present at run time; if the compiler
// was given a relative path, the working directory matters too.
std::filesystem::path CaseFilePath() {
    return std::filesystem::path(__FILE__).parent_path() / "data" / "script_cases.json";
}

// Stops at the end or at the first item that cannot be read, so a script with a broken push still
// gives the opcodes before it. Scripts are read, not run, so opcodes in branches that execution
// would skip count too.
void CollectOpcodes(const CScript& script, std::set<unsigned int>& setSeen) {
    CScript::const_iterator pc = script.begin();
    ScriptOpcode opcode;
    while (pc < script.end() && script.ReadOp(pc, opcode))
        setSeen.insert(opcode);
}

TEST(ScriptCases, FileRunsAsExpected) {
    std::ifstream in(CaseFilePath());
    ASSERT_TRUE(in) << CaseFilePath();
    const nlohmann::json cases = nlohmann::json::parse(in);
    std::set<unsigned int> setSeen;
    size_t nCases = 0;
    for (const nlohmann::json& entry : cases) {
        ASSERT_TRUE(entry.is_array());
        if (entry.size() == 1) continue; // a heading
        ASSERT_EQ(entry.size(), 4u) << entry.dump();
        // A case is scriptSig, scriptPubKey, expected result and comment. The conversions throw
        // when an element has another JSON type, and as they stand outside the try block, that
        // exception ends the test.
        const std::string strSig = entry[0], strPubKey = entry[1], strComment = entry[3];
        const bool fExpected = entry[2];
        CScript scriptSig, scriptPubKey;
        try {
            scriptSig = ParseScriptText(strSig);
            scriptPubKey = ParseScriptText(strPubKey);
        } catch (const std::exception& e) {
            // FAIL returns from the test, so unparsable text ends the run, while a wrong verdict
            // below is recorded and the loop goes on.
            FAIL() << "bad case " << entry.dump() << ": " << e.what();
        }
        CollectOpcodes(scriptSig, setSeen);
        CollectOpcodes(scriptPubKey, setSeen);
        // The spending transaction is built from the crediting one because its input must name
        // that transaction's id; VerifySignature refuses an input that refers elsewhere.
        const CTransaction txCredit = CreditingTx(scriptPubKey);
        const CTransaction txSpend = SpendingTx(txCredit, scriptSig);
        EXPECT_EQ(VerifySignature(txCredit, txSpend, 0, 0), fExpected)
            << strComment << "\n  scriptSig: " << strSig << "\n  scriptPubKey: " << strPubKey;
        // The form with the crediting transaction's id passed in decides every case the same way.
        EXPECT_EQ(VerifySignature(txCredit, txCredit.GetHash(), txSpend, 0, 0), fExpected)
            << "known id: " << strComment;
        nCases++;
    }
    // Guards against a file that is valid JSON but nearly empty: an empty array would pass the
    // loop without a single check.
    EXPECT_GT(nCases, 300u);
    // Every opcode from OP_PUSHDATA1 to the first value above OP_NOP10, and 0xf9 to 0xff, appears in some case.
    for (unsigned int op = OP_PUSHDATA1; op <= 0xff; op++) {
        // Skips the values strictly between OP_NOP10 + 1 and OP_SMALLDATA, which leaves two ranges
        // to check.
        if (op > OP_NOP10 + 1 && op < OP_SMALLDATA) continue;
        EXPECT_TRUE(setSeen.count(op)) << "no case uses opcode " << op;
    }
}

// The size-limit cases of the file are exactly as long as their comments say.
TEST(ScriptCases, SizeLimitScriptsHaveTheirSizes) {
    // A push of 496 bytes takes 3 bytes of opcode and length, so with DROP a group is 500 bytes
    // and 19 groups are 9500. The tail is 498 + 1 + 1 = 500, which makes 10,000; one more data
    // byte in the tail passes the limit.
    EXPECT_EQ(ParseScriptText("(BYTES(496) DROP)*19 BYTES(495) DROP 1").size(), MAX_SCRIPT_BYTES);
    EXPECT_EQ(ParseScriptText("(BYTES(496) DROP)*19 BYTES(496) DROP 1").size(), MAX_SCRIPT_BYTES + 1);
}

TEST(Interpreter, PopstackAndCastToBigNumThrowTheirTexts) {
    ScriptStack stack;
    try {
        popstack(stack);
        // Reached if nothing was thrown; without it a normal return would pass unnoticed.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "popstack() : stack empty");
    }
    try {
        // Five bytes are one too many even when all are zero: the length is refused, not the
        // value.
        CastToBigNum(Bytes(5, 0));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CastToBigNum() : overflow");
    }
    // Bytes run from the least significant up, with the sign in the top bit of the last one.
    // {0x01, 0x00} is therefore 1 with a needless zero byte, which is accepted, and four 0xff
    // bytes are the magnitude 0x7fffffff with the sign set.
    EXPECT_EQ(CastToBigNum(Bytes{0x01, 0x00}), CBigNum(1));
    // A lone 0x80 is magnitude zero with the sign bit set, and it is expected to compare below
    // zero.
    EXPECT_LT(CastToBigNum(Bytes{0x80}), CBigNum(0));
    EXPECT_EQ(CastToBigNum(Bytes{0xff, 0xff, 0xff, 0xff}), CBigNum(-0x7fffffff));
}

TEST(Interpreter, StackKeepsWhatTheRunLeft) {
    const CTransaction tx;
    ScriptStack stack;
    // RETURN fails the run at once: the two items pushed before it stay, and 3 is not pushed.
    EXPECT_FALSE(RunScript(stack, ParseScriptText("1 2 RETURN 3"), tx, 0, 0));
    EXPECT_EQ(stack, (ScriptStack{{1}, {2}}));
    // The result does not depend on the stack: a run that leaves false is still a successful run.
    stack.clear();
    EXPECT_TRUE(RunScript(stack, ParseScriptText("0"), tx, 0, 0));
    // This is a stack of one empty item, the form in which 0 is pushed, not an empty stack.
    EXPECT_EQ(stack, ScriptStack{Bytes()});
    stack.clear();
    EXPECT_TRUE(RunScript(stack, CScript(), tx, 0, 0));
    EXPECT_TRUE(stack.empty());
}

TEST(Interpreter, IsPushOnlyScript) {
    EXPECT_TRUE(IsPushOnlyScript(CScript()));
    // RESERVED is accepted among the pushes; its opcode value lies between those of -1 and 1.
    EXPECT_TRUE(IsPushOnlyScript(ParseScriptText("0 -1 RESERVED 1 16 'abc' BYTES(300)")));
    EXPECT_FALSE(IsPushOnlyScript(ParseScriptText("1 NOP")));
    // The byte 0x02 announces two bytes of data but one follows, so the push cannot be read.
    EXPECT_FALSE(IsPushOnlyScript(ParseScriptText("0x02 0x01")));
}

// A spend whose output script checks real signatures.
class SignedSpend : public ::testing::Test {
protected:
    const CKey key0 = FixtureKey(0);
    const CKey key1 = FixtureKey(1);
    const CKey key2 = FixtureKey(2);

    CScript PushKey(const CKey& key) { return CScript() << PubKeyBytes(key); }
    // Keys go in as listed, and that order matters for the signatures. Multisig(2, {&key0, &key1,
    // &key2}) gives 2, the three public keys, 3, OP_CHECKMULTISIG.
    CScript Multisig(int m, const std::vector<const CKey*>& keys) {
        CScript script;
        script << EncodeSmallNumber(m);
        for (const CKey* key : keys)
            script << PubKeyBytes(*key);
        script << EncodeSmallNumber(static_cast<int>(keys.size())) << OP_CHECKMULTISIG;
        return script;
    }
    // Verifies input 0 of a spend of scriptPubKey whose scriptSig comes from the spending transaction itself.
    template <typename MakeSig> bool Spend(const CScript& scriptPubKey, MakeSig makeScriptSig) {
        const CTransaction txCredit = CreditingTx(scriptPubKey);
        // The scriptSig starts empty because the callback needs the transaction to sign it.
        // Filling it in afterwards does not spoil the signature, as the signed digest leaves the
        // input's scriptSig out.
        CTransaction txSpend = SpendingTx(txCredit, CScript());
        txSpend.vin[0].scriptSig = makeScriptSig(txSpend);
        return VerifySignature(txCredit, txSpend, 0, 0);
    }
};

TEST_F(SignedSpend, PayToPublicKey) {
    const CScript scriptPubKey = PushKey(key0) << OP_CHECKSIG;
    EXPECT_TRUE(Spend(scriptPubKey,
                      [&](const CTransaction& tx) { return CScript() << SignatureItem(key0, scriptPubKey, tx, 0); }));
    EXPECT_FALSE(Spend(scriptPubKey,
                       [&](const CTransaction& tx) { return CScript() << SignatureItem(key1, scriptPubKey, tx, 0); }));
    // Every strict hash type verifies when the signature was made for it.
    for (int nHashType : {0x01, 0x02, 0x03, 0x81, 0x82, 0x83})
        EXPECT_TRUE(Spend(scriptPubKey, [&](const CTransaction& tx) {
            // The signature is made afresh for each type. 0x03 covers just the output with the
            // input's own index, which exists here: input 0 goes with output 0.
            return CScript() << SignatureItem(key0, scriptPubKey, tx, 0, nHashType);
        })) << nHashType;
}

TEST_F(SignedSpend, SignatureCoversTheSpendingTransaction) {
    const CScript scriptPubKey = PushKey(key0) << OP_CHECKSIG;
    const CTransaction txCredit = CreditingTx(scriptPubKey);
    CTransaction txSpend = SpendingTx(txCredit, CScript());
    txSpend.vin[0].scriptSig = CScript() << SignatureItem(key0, scriptPubKey, txSpend, 0);
    // Checked before the change, so the refusal that follows can be put down to the altered output
    // value.
    ASSERT_TRUE(VerifySignature(txCredit, txSpend, 0, 0));
    txSpend.vout[0].nValue += 1;
    EXPECT_FALSE(VerifySignature(txCredit, txSpend, 0, 0));
}

TEST_F(SignedSpend, NonStrictSignatureFailsTheCheckNotTheScript) {
    // An R padded with a needless zero byte still parses for OpenSSL, but is not strict DER.
    auto padR = [](Bytes sig) {
        // In DER, byte 1 is the length of the whole sequence, byte 3 the length of R, and R starts
        // at byte 4. Both lengths must grow with the inserted byte or the encoding would not
        // parse: an R of 32 bytes becomes 33 and a total of 68 becomes 69.
        const size_t nLenR = sig[3];
        sig.insert(sig.begin() + 4, 0x00);
        sig[3] = static_cast<unsigned char>(nLenR + 1);
        sig[1] = static_cast<unsigned char>(sig[1] + 1);
        return sig;
    };
    // OP_NOT tells the two outcomes apart: a failed check pushes false, which becomes true and
    // lets the spend pass, while an aborted script would fail it. The unpadded signature below
    // verifies, so there the spend fails.
    const CScript scriptPubKey = PushKey(key0) << OP_CHECKSIG << OP_NOT;
    EXPECT_TRUE(Spend(scriptPubKey, [&](const CTransaction& tx) {
        return CScript() << padR(SignatureItem(key0, PushKey(key0) << OP_CHECKSIG << OP_NOT, tx, 0));
    }));
    EXPECT_FALSE(Spend(scriptPubKey, [&](const CTransaction& tx) {
        return CScript() << SignatureItem(key0, PushKey(key0) << OP_CHECKSIG << OP_NOT, tx, 0);
    }));
}

TEST_F(SignedSpend, ScriptCodeStartsAfterTheLastCodeSeparator) {
    const CScript scriptTail = PushKey(key0) << OP_CHECKSIG;
    // The prefix pushes 1 and drops it again, so it leaves the stack as it was and its one effect
    // is to move the start of the signed code.
    const CScript scriptPubKey = (CScript() << OP_1 << OP_DROP << OP_CODESEPARATOR) + scriptTail;
    EXPECT_TRUE(Spend(scriptPubKey,
                      [&](const CTransaction& tx) { return CScript() << SignatureItem(key0, scriptTail, tx, 0); }));
    // The whole script, separator removed, is not what is signed.
    EXPECT_FALSE(Spend(scriptPubKey,
                       [&](const CTransaction& tx) { return CScript() << SignatureItem(key0, scriptPubKey, tx, 0); }));
}

TEST_F(SignedSpend, SignatureIsRemovedFromTheCodeItSigns) {
    // The output script holds the signature itself; the signature signs the script without that push. The
    // digest does not depend on the output script, so the signature can be made before the script exists.
    const CScript scriptRest = CScript() << OP_DROP << PubKeyBytes(key0) << OP_CHECKSIG;
    // This spends a credit with an empty output script, whose id differs from that of a credit
    // holding the final script. The two scripts are therefore checked directly with
    // VerifyScriptPair, which takes no previous transaction.
    CTransaction txSpend = SpendingTx(CreditingTx(CScript()), CScript());
    const Bytes vchSig = SignatureItem(key0, scriptRest, txSpend, 0);
    const CScript scriptPubKey = (CScript() << vchSig) + scriptRest;
    const CScript scriptSig = CScript() << vchSig;
    // Without the removal the code would still hold the push, and the signature would not verify.
    EXPECT_TRUE(VerifyScriptPair(scriptSig, scriptPubKey, txSpend, 0, 0));
}

TEST_F(SignedSpend, MultisigNeedsTheExtraItemAndKeyOrder) {
    // OP_CHECKMULTISIG takes one stack item beyond the keys, signatures and counts, so the
    // scriptSig must put something under the first signature.
    const CScript script1of1 = Multisig(1, {&key0});
    EXPECT_TRUE(Spend(script1of1, [&](const CTransaction& tx) {
        return CScript() << OP_0 << SignatureItem(key0, script1of1, tx, 0);
    }));
    EXPECT_TRUE(Spend(script1of1, [&](const CTransaction& tx) {
        return CScript() << std::vector<unsigned char>{'x'} << SignatureItem(key0, script1of1, tx, 0);
    })) << "any item stands in for the extra one";
    EXPECT_FALSE(Spend(script1of1, [&](const CTransaction& tx) {
        return CScript() << SignatureItem(key0, script1of1, tx, 0);
    })) << "the extra item is missing";

    const CScript script2of3 = Multisig(2, {&key0, &key1, &key2});
    // The signers need not be neighbours: key1 is passed over between key0 and key2.
    EXPECT_TRUE(Spend(script2of3, [&](const CTransaction& tx) {
        return CScript() << OP_0 << SignatureItem(key0, script2of3, tx, 0) << SignatureItem(key2, script2of3, tx, 0);
    }));
    EXPECT_TRUE(Spend(script2of3, [&](const CTransaction& tx) {
        return CScript() << OP_0 << SignatureItem(key1, script2of3, tx, 0) << SignatureItem(key2, script2of3, tx, 0);
    }));
    // Signatures and keys are walked in the same direction and a key passed over is not tried
    // again, so the reversed pair finds one match at most. For the same reason one key cannot
    // serve two signatures.
    EXPECT_FALSE(Spend(script2of3, [&](const CTransaction& tx) {
        return CScript() << OP_0 << SignatureItem(key2, script2of3, tx, 0) << SignatureItem(key0, script2of3, tx, 0);
    })) << "signatures in the reverse order of their keys";
    EXPECT_FALSE(Spend(script2of3, [&](const CTransaction& tx) {
        return CScript() << OP_0 << SignatureItem(key0, script2of3, tx, 0) << SignatureItem(key0, script2of3, tx, 0);
    })) << "one key twice";
}

TEST_F(SignedSpend, PayToScriptHashMultisig) {
    const CScript redeem = Multisig(2, {&key0, &key1, &key2});
    // The output script holds this hash, so the spend has to supply the redeem script itself as
    // its last item.
    const uint160 id = KeyHash160(redeem);
    const CScript scriptPubKey = CScript() << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUAL;
    // The cast to Bytes makes the redeem script go in as one data item, like a signature, instead
    // of as a script.
    auto sigs = [&](const CTransaction& tx, const CKey& a, const CKey& b) {
        return CScript() << OP_0 << SignatureItem(a, redeem, tx, 0) << SignatureItem(b, redeem, tx, 0)
                         << static_cast<const Bytes&>(redeem);
    };
    EXPECT_TRUE(Spend(scriptPubKey, [&](const CTransaction& tx) { return sigs(tx, key0, key1); }));
    // The redeem script still matches the hash, so this refusal comes from running it with the
    // signatures out of order.
    EXPECT_FALSE(Spend(scriptPubKey, [&](const CTransaction& tx) { return sigs(tx, key1, key0); }));
    // The signatures sign the redeem script, not the output script.
    EXPECT_FALSE(Spend(scriptPubKey, [&](const CTransaction& tx) {
        return CScript() << OP_0 << SignatureItem(key0, scriptPubKey, tx, 0) << SignatureItem(key1, scriptPubKey, tx, 0)
                         << static_cast<const Bytes&>(redeem);
    }));
}

TEST(VerifySignatureRefs, InputMustReferenceThePreviousTransaction) {
    // OP_1 succeeds with an empty scriptSig, so the refusals below come from the reference checks
    // and not from the script.
    const CTransaction txCredit = CreditingTx(CScript() << OP_1);
    const uint256 hashCredit = txCredit.GetHash();
    const CTransaction txSpend = SpendingTx(txCredit, CScript());
    CTransaction txOtherId = txSpend;
    txOtherId.vin[0].prevout.hash = uint256(1);
    CTransaction txOtherOutput = txSpend;
    // The crediting transaction has no output 1, so the index has to be checked before the output
    // is looked up.
    txOtherOutput.vin[0].prevout.n = 1;
    struct Case {
        const CTransaction* ptxTo;
        unsigned int nIn;
        bool fExpected;
        const char* pszWhat;
    };
    const Case cases[] = {
        {&txSpend, 0, true, "the input spends the crediting output"},
        {&txOtherId, 0, false, "another id"},
        {&txOtherOutput, 0, false, "an output the previous transaction lacks"},
        {&txSpend, 1, false, "an input the spending transaction lacks"},
    };
    // Both forms must agree on each case, as the id passed in is the transaction's real one.
    for (const Case& c : cases) {
        EXPECT_EQ(VerifySignature(txCredit, *c.ptxTo, c.nIn, 0), c.fExpected) << c.pszWhat;
        EXPECT_EQ(VerifySignature(txCredit, hashCredit, *c.ptxTo, c.nIn, 0), c.fExpected) << "known id: " << c.pszWhat;
    }
    // The input is held to the id passed in, not to a fresh hash of the transaction: under another id the same
    // spend is refused.
    EXPECT_FALSE(VerifySignature(txCredit, uint256(1), txSpend, 0, 0));
}

} // namespace

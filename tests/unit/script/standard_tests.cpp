/*
 * Feeds hand-assembled scripts to the template, signature-counting, destination and key-store
 * functions and compares what comes back with tables of expected results. Small helpers make the
 * scripts: Push and Op produce byte pieces, Build joins them unchanged, and KeyFromSeed supplies
 * repeatable real keys where public keys or key ids matter. The ownership tests share a fixture
 * whose store holds two of its three keys. They add their redeem scripts to that store before any
 * lookup, because a script id can be followed only to a script the store knows.
 */
#include "script/standard.h"

#include "crypto/hash.h"
#include "crypto/key.h"
#include "script/base58.h"
#include "script/keystore.h"
#include "testutil/loggedtext.h"
#include "testutil/seededdraws.h"
#include "testutil/tempdatadir.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Filled(size_t n, unsigned char b) { return Bytes(n, b); }
// Template matching looks at sizes only, so keys can be any bytes of a key's length.
const Bytes KEY33_A = Filled(33, 0x02);
const Bytes KEY33_B = Filled(33, 0x03);
// 65 bytes is the length of an uncompressed public key and 33 that of a compressed one, so both
// real key sizes get matched.
const Bytes KEY65 = Filled(65, 0x04);
const Bytes HASH20 = Filled(20, 0x5a);

// Joins the parts byte for byte and adds no length prefixes, which lets a test write malformed
// scripts. Build({Op(0x21), Filled(32, 2)}) announces 33 bytes but supplies 32. Wrap an item in
// Push when it should be a well-formed push.
CScript Build(std::initializer_list<Bytes> parts) {
    CScript script;
    for (const Bytes& p : parts)
        script.insert(script.end(), p.begin(), p.end());
    return script;
}
// Lets CScript choose the push encoding, then returns the bytes so that they can be one part of a
// Build call. A 20-byte item comes back as 0x14 followed by the 20 bytes.
Bytes Push(const Bytes& item) {
    CScript s;
    s << item;
    return Bytes(s.begin(), s.end());
}
Bytes Op(unsigned char opcode) { return Bytes{opcode}; }
// Builds the same single byte as Op but means a decoded number in the solutions. A script's opcode
// 0x51 is expected back as Num(1), and a zero as one 0x00 byte, not as an empty item.
Bytes Num(unsigned char n) { return Bytes{n}; }

// Takes both number opcodes separately from nKeys, so the claimed key count can disagree with the
// real one. KeysMultisig(0x51, 21, 0x60) says 1-of-16 but carries 21 keys.
CScript KeysMultisig(unsigned char opM, size_t nKeys, unsigned char opN) {
    CScript script;
    // The cast selects the opcode form of the operator; a plain unsigned char would not be written
    // as a ScriptOpcode.
    script << static_cast<ScriptOpcode>(opM);
    for (size_t i = 0; i < nKeys; i++)
        script << Filled(33, static_cast<unsigned char>(0x10 + i));
    script << static_cast<ScriptOpcode>(opN) << OP_CHECKMULTISIG;
    return script;
}

// Draws 32 bytes at a time until SetSecret accepts them, since not every 32-byte value is a valid
// secret key. The result depends on how far rng has advanced, so adding or reordering calls
// changes the keys that later calls return.
CKey KeyFromSeed(CSeededDraws& rng, bool fCompressed) {
    for (;;) {
        CLockedBytes secret(32);
        rng.Fill(secret.data(), secret.size());
        CKey key;
        if (key.SetSecret(secret, fCompressed)) return key;
    }
}

TEST(ScriptTemplates, MatchAndNearMiss) {
    // The return value and the kind are separate columns because they can disagree: a multisig
    // whose numbers do not fit returns false and still reports OUTPUT_MULTISIG.
    struct Case {
        const char* name;
        CScript script;
        bool fMatch;
        ScriptOutputKind kind;
        ScriptSolutions solutions;
    };
    // Spelled out with Op(0x14) instead of Push so that the length byte is explicit: 1 + 1 + 20 +
    // 1 = 23 bytes.
    const Bytes P2SH_BODY = Build({Op(0xa9), Op(0x14), HASH20, Op(0x87)});
    // Opcodes appear as raw bytes: 0x51 to 0x60 are OP_1 to OP_16, 0x76 OP_DUP, 0xa9 OP_HASH160,
    // 0x87 OP_EQUAL, 0x88 OP_EQUALVERIFY, 0xac OP_CHECKSIG, 0xae OP_CHECKMULTISIG, 0x6a OP_RETURN
    // and 0x4c OP_PUSHDATA1. Most refused rows differ from a matching one by a single size or
    // opcode. The PUSHDATA1 row pushes the same 20 bytes in a longer encoding, which makes the
    // script 24 bytes long, so it is no scripthash output.
    const Case cases[] = {
        // pubkey: 33 to 120 bytes and OP_CHECKSIG.
        {"pubkey 33", Build({Push(KEY33_A), Op(0xac)}), true, OUTPUT_PUBKEY, {KEY33_A}},
        {"pubkey 65", Build({Push(KEY65), Op(0xac)}), true, OUTPUT_PUBKEY, {KEY65}},
        {"pubkey 120", Build({Push(Filled(120, 1)), Op(0xac)}), true, OUTPUT_PUBKEY, {Filled(120, 1)}},
        {"pubkey 32", Build({Push(Filled(32, 1)), Op(0xac)}), false, OUTPUT_NONSTANDARD, {}},
        {"pubkey 121", Build({Push(Filled(121, 1)), Op(0xac)}), false, OUTPUT_NONSTANDARD, {}},
        {"pubkey then more", Build({Push(KEY33_A), Op(0xac), Op(0x61)}), false, OUTPUT_NONSTANDARD, {}},
        {"pubkey truncated", Build({Op(0x21), Filled(32, 2)}), false, OUTPUT_NONSTANDARD, {}},
        {"template wildcard in a script", Build({Op(0xfe), Op(0xac)}), false, OUTPUT_NONSTANDARD, {}},
        // pubkeyhash: exactly 20 bytes between the fixed opcodes.
        {"pubkeyhash",
         Build({Op(0x76), Op(0xa9), Push(HASH20), Op(0x88), Op(0xac)}),
         true,
         OUTPUT_PUBKEYHASH,
         {HASH20}},
        {"pubkeyhash 19",
         Build({Op(0x76), Op(0xa9), Push(Filled(19, 1)), Op(0x88), Op(0xac)}),
         false,
         OUTPUT_NONSTANDARD,
         {}},
        {"pubkeyhash OP_EQUAL",
         Build({Op(0x76), Op(0xa9), Push(HASH20), Op(0x87), Op(0xac)}),
         false,
         OUTPUT_NONSTANDARD,
         {}},
        // scripthash: the 23 bytes exactly, tested on the bytes.
        {"scripthash", CScript(P2SH_BODY.begin(), P2SH_BODY.end()), true, OUTPUT_SCRIPTHASH, {HASH20}},
        {"scripthash 22", Build({Op(0xa9), Push(Filled(19, 1)), Op(0x87)}), false, OUTPUT_NONSTANDARD, {}},
        {"scripthash 24", Build({Op(0xa9), Push(Filled(21, 1)), Op(0x87)}), false, OUTPUT_NONSTANDARD, {}},
        {"scripthash through PUSHDATA1",
         Build({Op(0xa9), Op(0x4c), Op(0x14), HASH20, Op(0x87)}),
         false,
         OUTPUT_NONSTANDARD,
         {}},
        {"scripthash OP_EQUALVERIFY", Build({Op(0xa9), Push(HASH20), Op(0x88)}), false, OUTPUT_NONSTANDARD, {}},
        // multisig: the numbers must fit the keys; a misfit keeps its kind and its solutions.
        {"multisig 1-of-2",
         Build({Op(0x51), Push(KEY33_A), Push(KEY65), Op(0x52), Op(0xae)}),
         true,
         OUTPUT_MULTISIG,
         {Num(1), KEY33_A, KEY65, Num(2)}},
        {"multisig m above n",
         Build({Op(0x52), Push(KEY33_A), Op(0x51), Op(0xae)}),
         false,
         OUTPUT_MULTISIG,
         {Num(2), KEY33_A, Num(1)}},
        {"multisig m zero",
         Build({Op(0x00), Push(KEY33_A), Op(0x51), Op(0xae)}),
         false,
         OUTPUT_MULTISIG,
         {Num(0), KEY33_A, Num(1)}},
        {"multisig n not the key count",
         Build({Op(0x51), Push(KEY33_A), Op(0x52), Op(0xae)}),
         false,
         OUTPUT_MULTISIG,
         {Num(1), KEY33_A, Num(2)}},
        {"multisig no keys", Build({Op(0x51), Op(0x51), Op(0xae)}), false, OUTPUT_MULTISIG, {Num(1), Num(1)}},
        {"multisig 1NEGATE", Build({Op(0x4f), Push(KEY33_A), Op(0x51), Op(0xae)}), false, OUTPUT_NONSTANDARD, {}},
        {"multisig short key",
         Build({Op(0x51), Push(Filled(32, 1)), Op(0x51), Op(0xae)}),
         false,
         OUTPUT_NONSTANDARD,
         {}},
        {"multisig CHECKMULTISIGVERIFY",
         Build({Op(0x51), Push(KEY33_A), Op(0x51), Op(0xaf)}),
         false,
         OUTPUT_NONSTANDARD,
         {}},
        {"multisig keys run to the end",
         Build({Op(0x51), Push(KEY33_A), Push(KEY33_B)}),
         false,
         OUTPUT_NONSTANDARD,
         {}},
        // nulldata: OP_RETURN, optionally with up to two small items.
        {"nulldata alone", Build({Op(0x6a)}), true, OUTPUT_NULLDATA, {}},
        {"nulldata 80", Build({Op(0x6a), Push(Filled(80, 7))}), true, OUTPUT_NULLDATA, {}},
        {"nulldata non-push", Build({Op(0x6a), Op(0x76)}), true, OUTPUT_NULLDATA, {}},
        {"nulldata twice",
         Build({Op(0x6a), Push(Filled(80, 7)), Op(0x6a), Push(Filled(33, 7))}),
         true,
         OUTPUT_NULLDATA,
         {}},
        {"nulldata 81", Build({Op(0x6a), Push(Filled(81, 7))}), false, OUTPUT_NONSTANDARD, {}},
        {"nulldata twice, second 81",
         Build({Op(0x6a), Push(Filled(1, 7)), Op(0x6a), Push(Filled(81, 7))}),
         false,
         OUTPUT_NONSTANDARD,
         {}},
        {"nulldata three items", Build({Op(0x6a), Op(0x51), Op(0x51)}), false, OUTPUT_NONSTANDARD, {}},
        {"nulldata truncated", Build({Op(0x6a), Op(0x4c)}), false, OUTPUT_NONSTANDARD, {}},
        // Nothing matches nothing.
        {"empty", CScript(), false, OUTPUT_NONSTANDARD, {}},
    };
    for (const Case& c : cases) {
        // Start from values a match must overwrite.
        ScriptOutputKind kind = OUTPUT_NULLDATA;
        ScriptSolutions solutions = {Bytes{1, 2, 3}};
        // A failed match has to reset its outputs too: the empty script must turn the preset
        // OUTPUT_NULLDATA into OUTPUT_NONSTANDARD and empty the preset solutions.
        EXPECT_EQ(MatchScriptTemplate(c.script, kind, solutions), c.fMatch) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(solutions, c.solutions) << c.name;
    }
}

// Separates matching from being standard. The rows with one and three keys are both, while those
// with 4 and 16 keys match the template and are still not standard.
TEST(ScriptTemplates, MultisigKeyCounts) {
    struct Case {
        const char* name;
        CScript script;
        bool fMatch;
        bool fStandard;
    };
    const Case cases[] = {
        {"1-of-1", KeysMultisig(0x51, 1, 0x51), true, true},
        {"3-of-3", KeysMultisig(0x53, 3, 0x53), true, true},
        {"1-of-4", KeysMultisig(0x51, 4, 0x54), true, false},
        {"16-of-16", KeysMultisig(0x60, 16, 0x60), true, false},
        // n can say at most 16: 21 keys never fit, but the shape is still a multisig one.
        {"21 keys", KeysMultisig(0x51, 21, 0x60), false, false},
    };
    for (const Case& c : cases) {
        ScriptOutputKind kind = OUTPUT_NONSTANDARD;
        ScriptSolutions solutions;
        EXPECT_EQ(MatchScriptTemplate(c.script, kind, solutions), c.fMatch) << c.name;
        EXPECT_EQ(kind, OUTPUT_MULTISIG) << c.name;
        // Reset between the two calls, so the second check cannot pass on the kind that
        // MatchScriptTemplate left behind.
        kind = OUTPUT_NONSTANDARD;
        EXPECT_EQ(IsStandardOutputScript(c.script, kind), c.fStandard) << c.name;
        EXPECT_EQ(kind, OUTPUT_MULTISIG) << c.name;
    }
    ScriptOutputKind kind;
    ScriptSolutions solutions;
    EXPECT_FALSE(MatchScriptTemplate(KeysMultisig(0x51, 21, 0x60), kind, solutions));
    // The solutions hold m, the 21 keys and n, so 1 + 21 + 1 = 23 entries, even though the match
    // itself is refused.
    ASSERT_EQ(solutions.size(), 23u);
    EXPECT_EQ(solutions.front(), Num(1));
    // Entry 0 is m, which puts key i at entry i + 1. Entry 21 is therefore key 20, filled with
    // 0x10 + 20.
    EXPECT_EQ(solutions[21], Filled(33, 0x10 + 20));
    EXPECT_EQ(solutions.back(), Num(16));
}

TEST(ScriptTemplates, StandardOutputs) {
    struct Case {
        const char* name;
        CScript script;
        bool fStandard;
        ScriptOutputKind kind;
    };
    // The refused multisig asks for 2 signatures from 1 key. It is not standard, yet the caller
    // still learns which kind of script it was.
    const Case cases[] = {
        {"pubkey", Build({Push(KEY33_A), Op(0xac)}), true, OUTPUT_PUBKEY},
        {"pubkeyhash", Build({Op(0x76), Op(0xa9), Push(HASH20), Op(0x88), Op(0xac)}), true, OUTPUT_PUBKEYHASH},
        {"scripthash", Build({Op(0xa9), Push(HASH20), Op(0x87)}), true, OUTPUT_SCRIPTHASH},
        {"nulldata", Build({Op(0x6a), Push(Filled(80, 7))}), true, OUTPUT_NULLDATA},
        {"refused multisig", Build({Op(0x52), Push(KEY33_A), Op(0x51), Op(0xae)}), false, OUTPUT_MULTISIG},
        {"nonstandard", Build({Op(0x61)}), false, OUTPUT_NONSTANDARD},
    };
    for (const Case& c : cases) {
        // Preset to a standard kind, so the nonstandard row passes only if the function writes the
        // kind on failure as well.
        ScriptOutputKind kind = OUTPUT_NULLDATA;
        EXPECT_EQ(IsStandardOutputScript(c.script, kind), c.fStandard) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

TEST(ScriptTemplates, ExpectedScriptSigPushes) {
    struct Case {
        ScriptOutputKind kind;
        ScriptSolutions solutions;
        int nExpected;
    };
    // A pubkey output needs a signature, and a pubkeyhash output a signature and a key. Scripthash
    // counts just the serialized redeem script, not what that script needs in turn. Multisig needs
    // m signatures plus the extra item that OP_CHECKMULTISIG pops, so m = 2 gives 3. A missing or
    // empty m gives -1, as do the two kinds that have no expected input.
    const Case cases[] = {
        {OUTPUT_PUBKEY, {KEY33_A}, 1},    {OUTPUT_PUBKEYHASH, {HASH20}, 2},
        {OUTPUT_SCRIPTHASH, {HASH20}, 1}, {OUTPUT_MULTISIG, {Num(2), KEY33_A, KEY33_B, Num(2)}, 3},
        {OUTPUT_MULTISIG, {}, -1},        {OUTPUT_MULTISIG, {Bytes(), KEY33_A, Num(1)}, -1},
        {OUTPUT_NULLDATA, {}, -1},        {OUTPUT_NONSTANDARD, {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpectedScriptSigPushes(c.kind, c.solutions), c.nExpected) << c.kind;
}

TEST(ScriptTemplates, OutputTypeNames) {
    // Indexed by the numeric value of ScriptOutputKind, so this order must follow the enum;
    // inserting a kind in the middle shifts the names after it.
    const char* const names[] = {"nonstandard", "pubkey", "pubkeyhash", "scripthash", "multisig", "nulldata"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(OutputTypeName(static_cast<ScriptOutputKind>(i)), names[i]);
    // One past the last kind and one before the first both give a null pointer, so a caller that
    // prints the name of an unchecked value must test for null.
    EXPECT_EQ(OutputTypeName(static_cast<ScriptOutputKind>(6)), nullptr);
    EXPECT_EQ(OutputTypeName(static_cast<ScriptOutputKind>(-1)), nullptr);
}

// Accurate counting reads the key count from the small-number opcode directly before a multisig
// check. Inaccurate counting charges 20 for each such check, whatever precedes it.
TEST(ScriptSigOps, Counts) {
    struct Case {
        const char* name;
        CScript script;
        unsigned int nAccurate;
        unsigned int nInaccurate;
    };
    // In the 2-of-2 row the OP_2 before 0xae gives 2. A pushed byte 3 is data and not the opcode
    // OP_3, so that row falls back to 20, as does OP_0. In the truncated row 0x4c 0x05 announces
    // five bytes and one follows, so parsing stops there and the two checks already seen are kept.
    const Case cases[] = {
        {"2-of-2", Build({Op(0x52), Push(KEY33_A), Push(KEY33_B), Op(0x52), Op(0xae)}), 2, 20},
        {"CHECKSIG and CHECKSIGVERIFY", Build({Op(0xac), Op(0xad)}), 2, 2},
        {"CHECKMULTISIGVERIFY after 3", Build({Op(0x53), Op(0xaf)}), 3, 20},
        {"after 16", Build({Op(0x60), Op(0xae)}), 16, 20},
        {"first operation", Build({Op(0xae)}), 20, 20},
        {"after OP_0", Build({Op(0x00), Op(0xae)}), 20, 20},
        {"after a push", Build({Push(Bytes{3}), Op(0xae)}), 20, 20},
        {"truncated: counts before the break", Build({Op(0xac), Op(0xac), Op(0x4c), Op(0x05), Op(0xac)}), 2, 2},
        {"inside a push does not count", Build({Push(Bytes{0xac, 0xae})}), 0, 0},
        {"empty", CScript(), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.script.CountSigOps(true), c.nAccurate) << c.name;
        EXPECT_EQ(c.script.CountSigOps(false), c.nInaccurate) << c.name;
    }
}

// For a pay-to-script-hash output the operations are counted in the redeem script, which is the
// last item the signature script pushes.
TEST(ScriptSigOps, RedeemScriptCounts) {
    const CScript redeem = Build({Op(0x52), Push(KEY33_A), Push(KEY33_B), Op(0x52), Op(0xae)});
    const Bytes redeemBytes(redeem.begin(), redeem.end());
    CScript p2sh;
    p2sh.PayToDestination(CScriptID(KeyHash160(redeemBytes)));
    ASSERT_TRUE(p2sh.IsScriptHashOutput());

    struct Case {
        const char* name;
        CScript scriptSig;
        unsigned int nExpected;
    };
    // The first row finds the 2-of-2 script as the last push and counts 2. OP_DUP in front makes
    // the signature script more than pushes, which gives 0. A final OP_1 carries no data bytes, so
    // there is no redeem script to count. In the truncated row 0x4d needs two length bytes and
    // gets one, so the redeem script pushed earlier does not count.
    const Case cases[] = {
        {"redeem script last", Build({Op(0x00), Push(Filled(71, 0x30)), Push(redeemBytes)}), 2},
        {"a non-push", Build({Op(0x76), Push(redeemBytes)}), 0},
        {"ends in a small number", Build({Push(redeemBytes), Op(0x51)}), 0},
        {"truncated", Build({Push(redeemBytes), Op(0x4d), Op(0x01)}), 0},
        {"empty", CScript(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p2sh.CountRedeemScriptSigOps(c.scriptSig), c.nExpected) << c.name;

    // Any other output counts itself, accurately, whatever the signature script holds.
    const CScript notP2sh = Build({Op(0x53), Op(0xae), Op(0xac)});
    // OP_3 before OP_CHECKMULTISIG counts 3 and OP_CHECKSIG adds 1. The redeem script in the
    // signature script adds nothing, because this output is not pay-to-script-hash.
    EXPECT_EQ(notP2sh.CountRedeemScriptSigOps(Build({Push(redeemBytes)})), 4u);
    EXPECT_EQ(redeem.CountRedeemScriptSigOps(CScript()), 2u);
}

TEST(ScriptDestination, PayToDestination) {
    // Bytes 1 to 20 all differ, so a reversed or shifted id would show in the hex text.
    uint160 id;
    for (size_t i = 0; i < id.size(); i++)
        id.begin()[i] = static_cast<unsigned char>(i + 1);
    const std::string ID_HEX = "0102030405060708090a0b0c0d0e0f1011121314";

    // The leftover opcode 0x61 shows that PayToDestination replaces the old contents; had it
    // appended, the hex text would begin with 61.
    CScript script = Build({Op(0x61)});
    script.PayToDestination(CKeyID(id));
    EXPECT_EQ(ToHexString(script), "76a914" + ID_HEX + "88ac");
    CDestination dest;
    ASSERT_TRUE(ExtractDestination(script, dest));
    EXPECT_EQ(dest, CDestination(CKeyID(id)));

    script.PayToDestination(CScriptID(id));
    EXPECT_EQ(ToHexString(script), "a914" + ID_HEX + "87");
    ASSERT_TRUE(ExtractDestination(script, dest));
    EXPECT_EQ(dest, CDestination(CScriptID(id)));

    // Having no destination is also an answer: the scripthash bytes from the step before must go,
    // leaving an empty script.
    script.PayToDestination(CNoDestination());
    EXPECT_TRUE(script.empty());

    CStealthAddress stealth;
    stealth.vchScanPubKey = KEY33_A;
    stealth.vchSpendPubKey = KEY33_B;
    // The previous step left the script empty, so a byte is put in again; otherwise the final
    // check could not tell a cleared script from an untouched one.
    script = Build({Op(0x61)});
    EXPECT_EQ(LoggedText([&] { script.PayToDestination(stealth); }), "TODO\n");
    EXPECT_TRUE(script.empty());
}

TEST(ScriptDestination, ExtractAndListDestinations) {
    CSeededDraws rng(117);
    // Key B is uncompressed and the others compressed. A key id hashes the serialized public key,
    // so both lengths are covered. The declarators run from left to right, which fixes which draw
    // each key gets.
    const CKey keyA = KeyFromSeed(rng, true), keyB = KeyFromSeed(rng, false), keyC = KeyFromSeed(rng, true);
    const CKeyID idA = keyA.GetPubKey().ComputeKeyID();
    const CKeyID idB = keyB.GetPubKey().ComputeKeyID();
    const CKeyID idC = keyC.GetPubKey().ComputeKeyID();

    // A pubkey output pays the key id of its key.
    CScript pubkey;
    pubkey << keyB.GetPubKey() << OP_CHECKSIG;
    CDestination dest;
    ASSERT_TRUE(ExtractDestination(pubkey, dest));
    EXPECT_EQ(dest, CDestination(idB));

    ScriptOutputKind kind;
    std::vector<CDestination> dests;
    int nRequired = 0;
    // Unlike ExtractDestination, this also reports the kind and how many signatures are needed,
    // which is 1 for a single key.
    ASSERT_TRUE(ScriptDestinations(pubkey, kind, dests, nRequired));
    EXPECT_EQ(kind, OUTPUT_PUBKEY);
    EXPECT_EQ(dests, std::vector<CDestination>{idB});
    EXPECT_EQ(nRequired, 1);

    // Multisig: every key in script order, m required; ExtractDestination has no single answer.
    CScript multisig;
    multisig.MakeMultisig(2, {keyA, keyB, keyC});
    // A script id that no step here produces, so the comparison after the failed call shows that
    // dest was left alone.
    const CDestination untouched = CScriptID(uint160(9));
    dest = untouched;
    EXPECT_FALSE(ExtractDestination(multisig, dest));
    EXPECT_EQ(dest, untouched);
    ASSERT_TRUE(ScriptDestinations(multisig, kind, dests, nRequired));
    EXPECT_EQ(kind, OUTPUT_MULTISIG);
    // Exact vector equality also shows that the entry left from the pubkey output was dropped, not
    // kept in front of the three new ids.
    EXPECT_EQ(dests, (std::vector<CDestination>{idA, idB, idC}));
    EXPECT_EQ(nRequired, 2);

    // Nulldata and nonstandard outputs have no destinations; the list is cleared all the same.
    const CScript nulldata = Build({Op(0x6a), Push(Filled(8, 1))});
    EXPECT_FALSE(ExtractDestination(nulldata, dest));
    EXPECT_FALSE(ScriptDestinations(nulldata, kind, dests, nRequired));
    EXPECT_EQ(kind, OUTPUT_NULLDATA);
    EXPECT_TRUE(dests.empty());
    // The call before left the list empty, so an entry is added to make the clearing visible
    // again.
    dests.push_back(idA);
    EXPECT_FALSE(ScriptDestinations(Build({Op(0x61)}), kind, dests, nRequired));
    EXPECT_EQ(kind, OUTPUT_NONSTANDARD);
    EXPECT_TRUE(dests.empty());
}

TEST(ScriptDestination, MakeMultisig) {
    CSeededDraws rng(1171);
    std::vector<CKey> keys;
    // 17 keys are one more than a single small-number opcode can express. The table uses at most
    // the first 16, and the whole list serves as the refused case. Even positions are compressed
    // and odd ones uncompressed.
    for (int i = 0; i < 17; i++)
        keys.push_back(KeyFromSeed(rng, i % 2 == 0));

    struct Case {
        int nRequired;
        size_t nKeys;
        bool fStandard;
    };
    const Case cases[] = {{1, 1, true}, {3, 3, true}, {2, 3, true}, {16, 16, false}};
    for (const Case& c : cases) {
        const std::vector<CKey> used(keys.begin(), keys.begin() + c.nKeys);
        CScript script;
        script.MakeMultisig(c.nRequired, used);

        // Builds the same script step by step: m, the raw public keys in the caller's order, n,
        // then the check. Sorting the keys inside MakeMultisig would break this equality, and it
        // would also change the hash that a script id is made from.
        CScript expected;
        expected << EncodeSmallNumber(c.nRequired);
        for (const CKey& key : used)
            expected << key.GetPubKey().Raw();
        expected << EncodeSmallNumber(static_cast<int>(c.nKeys)) << OP_CHECKMULTISIG;
        EXPECT_EQ(script, expected) << c.nRequired << "-of-" << c.nKeys;

        ScriptOutputKind kind;
        ScriptSolutions solutions;
        ASSERT_TRUE(MatchScriptTemplate(script, kind, solutions));
        EXPECT_EQ(kind, OUTPUT_MULTISIG);
        // One solution for each key, plus m and n.
        EXPECT_EQ(solutions.size(), c.nKeys + 2);
        EXPECT_EQ(IsStandardOutputScript(script, kind), c.fStandard);
        // Accurate counting takes n, not m, so the 2-of-3 script counts 3.
        EXPECT_EQ(script.CountSigOps(true), c.nKeys);
    }

    // Counts beyond one small-number opcode are refused before the script changes.
    const CScript before = Build({Op(0x61)});
    CScript script = before;
    // This call fails on its 17 keys although m is valid. The next two pass three keys, so there
    // it is m, 17 or -1, that is out of range.
    EXPECT_THROW(script.MakeMultisig(1, keys), std::out_of_range);
    EXPECT_THROW(script.MakeMultisig(17, std::vector<CKey>(keys.begin(), keys.begin() + 3)), std::out_of_range);
    EXPECT_THROW(script.MakeMultisig(-1, std::vector<CKey>(keys.begin(), keys.begin() + 3)), std::out_of_range);
    EXPECT_EQ(script, before);
}

// Three keys, of which the store holds A and C; scripts built from them.
class ScriptOwnership : public ::testing::Test {
protected:
    // Must stay ahead of the keys: members are initialized in declaration order, and the key
    // initializers draw from it.
    CSeededDraws rng{1172};
    CKey keyA = KeyFromSeed(rng, true), keyB = KeyFromSeed(rng, false), keyC = KeyFromSeed(rng, false);
    // Computed from the keys, so these have to be declared after them.
    CKeyID idA = keyA.GetPubKey().ComputeKeyID(), idB = keyB.GetPubKey().ComputeKeyID(),
           idC = keyC.GetPubKey().ComputeKeyID();
    CCryptoKeyStore store;

    // Key B is left out on purpose; the rows named "not held", "one held" and "in part" depend on
    // its absence.
    void SetUp() override {
        ASSERT_TRUE(store.AddKey(keyA));
        ASSERT_TRUE(store.AddKey(keyC));
    }

    static CScript PayTo(const CDestination& dest) {
        CScript script;
        script.PayToDestination(dest);
        return script;
    }
    // The id is the hash of the whole script, so any changed byte, even another key order, gives
    // an id the store cannot resolve.
    static CScriptID IdOf(const CScript& script) { return CScriptID(KeyHash160(script)); }
    static CScript PubKeyScript(const CKey& key) {
        CScript script;
        script << key.GetPubKey() << OP_CHECKSIG;
        return script;
    }
    static CScript Multisig(int nRequired, const std::vector<CKey>& keys) {
        CScript script;
        script.MakeMultisig(nRequired, keys);
        return script;
    }
};

TEST_F(ScriptOwnership, SpendableOutputs) {
    // Redeem scripts: one fully held, one held only in part, and one that is itself pay-to-script-hash.
    const CScript heldMultisig = Multisig(1, {keyA, keyC});
    // One signature would be enough here and the store holds A, but ownership asks for every key,
    // so this script is expected to be refused.
    const CScript partMultisig = Multisig(1, {keyA, keyB});
    // A scripthash script around another script. An output paying to it is resolved in steps: the
    // output leads to nested, nested to PayTo(idC), and that to key C. Both inner scripts must be
    // in the store or the chain stops.
    const CScript nested = PayTo(IdOf(PayTo(idC)));
    ASSERT_TRUE(store.AddCScript(heldMultisig));
    ASSERT_TRUE(store.AddCScript(partMultisig));
    ASSERT_TRUE(store.AddCScript(PayTo(idC)));
    ASSERT_TRUE(store.AddCScript(nested));

    struct Case {
        const char* name;
        CScript script;
        bool fOwned;
    };
    // The row with an unknown redeem script uses a key the store does hold; it fails because that
    // script was never added. The refused multisig names only the held key A, but its m of 2 is
    // above its n of 1, so it has no usable template.
    const Case cases[] = {
        {"pubkey held", PubKeyScript(keyA), true},
        {"pubkey not held", PubKeyScript(keyB), false},
        {"pubkeyhash held", PayTo(idC), true},
        {"pubkeyhash not held", PayTo(idB), false},
        {"2-of-2 both held", Multisig(2, {keyA, keyC}), true},
        {"2-of-2 one held", Multisig(2, {keyA, keyB}), false},
        {"1-of-2 one held: still not ours alone", Multisig(1, {keyA, keyB}), false},
        {"scripthash, redeem keys held", PayTo(IdOf(heldMultisig)), true},
        {"scripthash, redeem keys held in part", PayTo(IdOf(partMultisig)), false},
        {"scripthash of a scripthash", PayTo(IdOf(nested)), true},
        {"scripthash, unknown redeem script", PayTo(IdOf(Multisig(1, {keyC}))), false},
        {"nulldata", Build({Op(0x6a)}), false},
        {"nonstandard", Build({Op(0x61)}), false},
        {"refused multisig", Build({Op(0x52), Push(keyA.GetPubKey().Raw()), Op(0x51), Op(0xae)}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreOwnsScript(store, c.script), c.fOwned) << c.name;

    // A locked store still knows which keys it holds.
    CLockedBytes masterKey(32, 0x42);
    // Encrypting is what locks the store here, as no separate lock call is made. The next
    // assertion ensures that the second pass over the table really runs against a locked store.
    ASSERT_TRUE(store.EncryptAllKeys(masterKey));
    ASSERT_TRUE(store.IsLocked());
    for (const Case& c : cases)
        EXPECT_EQ(StoreOwnsScript(store, c.script), c.fOwned) << c.name << " (locked)";

    // A and C are found and B is not, which gives 2. The store is still locked at this point, so
    // counting needs no secrets.
    EXPECT_EQ(CountKeysInStore({keyA.GetPubKey().Raw(), keyB.GetPubKey().Raw(), keyC.GetPubKey().Raw()}, store), 2u);
}

TEST_F(ScriptOwnership, OwnedDestinations) {
    // A script id is ours when its redeem script is known, whoever holds the keys of that script.
    const CScript foreignRedeem = Multisig(1, {keyB});
    ASSERT_TRUE(store.AddCScript(foreignRedeem));
    EXPECT_TRUE(StoreOwnsDestination(store, IdOf(foreignRedeem)));
    // The same id gives the opposite answer when asked as an output script, because that question
    // follows the redeem script down to key B.
    EXPECT_FALSE(StoreOwnsScript(store, PayTo(IdOf(foreignRedeem))));
    // The reverse situation: key A is held, but this redeem script was never added, so its id
    // means nothing to the store.
    EXPECT_FALSE(StoreOwnsDestination(store, IdOf(Multisig(1, {keyA}))));

    EXPECT_TRUE(StoreOwnsDestination(store, idA));
    EXPECT_FALSE(StoreOwnsDestination(store, idB));
    EXPECT_FALSE(StoreOwnsDestination(store, CNoDestination()));

    // A stealth address is ours when it carries its scan secret; the store has no say.
    CStealthAddress stealth;
    // Uses the public key of B, which the store does not hold, so a later true cannot come from a
    // key lookup.
    stealth.vchScanPubKey = keyB.GetPubKey().Raw();
    EXPECT_FALSE(StoreOwnsDestination(store, stealth));
    // The secret counts by its length: none and 31 bytes are refused, 32 bytes are accepted. These
    // filler bytes do not belong to the public key above, so no match between the two is required.
    stealth.vchScanSecret = Bytes(31, 1);
    EXPECT_FALSE(StoreOwnsDestination(store, stealth));
    stealth.vchScanSecret = Bytes(32, 1);
    EXPECT_TRUE(StoreOwnsDestination(store, stealth));
    const CBasicKeyStore empty;
    EXPECT_TRUE(StoreOwnsDestination(empty, stealth));
}

TEST_F(ScriptOwnership, TouchedKeysInScriptOrder) {
    // The redeem script names A twice, B (not held) and, through a nested script id, C.
    const CScript inner = PayTo(idC);
    // Written by hand to repeat key A. The expected list holds idA twice and no idB: repeats are
    // kept, and keys outside the store are skipped.
    CScript redeem;
    redeem << OP_2 << keyA.GetPubKey() << keyB.GetPubKey() << keyA.GetPubKey() << OP_3 << OP_CHECKMULTISIG;
    ASSERT_TRUE(store.AddCScript(redeem));
    ASSERT_TRUE(store.AddCScript(inner));
    // Adds the middle link. The nested row goes from its output to this script, then to inner,
    // then to key C, and each step is a lookup in the store.
    ASSERT_TRUE(store.AddCScript(PayTo(IdOf(inner))));

    struct Case {
        const char* name;
        CScript script;
        std::vector<CKeyID> expected;
    };
    const CKeyID idOld(uint160(77));
    // The bare multisig lists C, B, A and yields C then A, so the order comes from the script and
    // not from the store. The unknown script id yields nothing even though key A is held, because
    // its script cannot be found.
    const Case cases[] = {
        {"pubkey", PubKeyScript(keyA), {idOld, idA}},
        {"pubkey not held", PubKeyScript(keyB), {idOld}},
        {"pubkeyhash", PayTo(idC), {idOld, idC}},
        {"redeem multisig", PayTo(IdOf(redeem)), {idOld, idA, idA}},
        {"nested script ids", PayTo(IdOf(PayTo(IdOf(inner)))), {idOld, idC}},
        {"unknown script id", PayTo(IdOf(Multisig(1, {keyA}))), {idOld}},
        {"bare multisig", Multisig(1, {keyC, keyB, keyA}), {idOld, idC, idA}},
        {"nulldata", Build({Op(0x6a)}), {idOld}},
    };
    for (const Case& c : cases) {
        // Appends to what is there.
        std::vector<CKeyID> ids = {idOld};
        CollectScriptKeyIds(store, c.script, ids);
        EXPECT_EQ(ids, c.expected) << c.name;
    }
}

} // namespace

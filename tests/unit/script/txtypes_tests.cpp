/*
 * Checks how transactions are serialised, hashed, sized, classified and described, mostly against
 * one sample transaction and its hand-written byte string. SampleTx and SAMPLE_TX_HEX must stay in
 * step: the serialisation test compares one with the other, and broken inputs are made by cutting
 * or rewriting the hex. Other tests take a fresh sample and change a few fields before comparing.
 * Tests whose result depends on the current time pin it with SetMockTime and set it back to 0 as
 * their last step.
 */
#include "script/txtypes.h"
#include "testutil/scripttext.h"
#include "testutil/tempdatadir.h"

#include "crypto/hash.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Fills the hash with consecutive byte values in memory order, so HashOfBytes(0) serialises as 00
// 01 02 up to 1f and a swapped or reversed byte shows at once in the hex.
uint256 HashOfBytes(unsigned char first) {
    uint256 h;
    for (unsigned int i = 0; i < h.size(); i++)
        h.begin()[i] = static_cast<unsigned char>(first + i);
    return h;
}

// One input, one output, every field distinct.
CTransaction SampleTx() {
    CTransaction tx;
    tx.nVersion = 1;
    tx.nTime = 0x01020304;
    tx.vin.push_back(CTxIn(HashOfBytes(0), 5, ParseScriptText("1"), 0xfffffffe));
    tx.vout.push_back(CTxOut(0x0102030405060708, ParseScriptText("RETURN")));
    tx.nLockTime = 9;
    return tx;
}

// Multi-byte integers are little-endian, so nTime 0x01020304 appears as 04030201. Each script is
// one byte behind a one-byte length: 0151 for the input and 016a for the output. The whole comes
// to 66 bytes.
const std::string SAMPLE_TX_HEX = "01000000"                                                         // nVersion
                                  "04030201"                                                         // nTime
                                  "01"                                                               // inputs
                                  "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f" // prevout.hash
                                  "05000000"                                                         // prevout.n
                                  "0151"                                                             // scriptSig
                                  "feffffff"                                                         // nSequence
                                  "01"                                                               // outputs
                                  "0807060504030201"                                                 // nValue
                                  "016a"                                                             // scriptPubKey
                                  "09000000";                                                        // nLockTime

TEST(Transaction, SerializedFormAndId) {
    const CTransaction tx = SampleTx();
    // The stream kind must not change the bytes, or the id and the stored form would differ from
    // what peers are sent.
    for (int nKind : {STREAM_NETWORK, STREAM_DISK, STREAM_HASHING}) {
        CDataStream ss(nKind, NODE_PROTOCOL_VERSION);
        ss << tx;
        EXPECT_EQ(ToHexString(ss.begin(), ss.end()), SAMPLE_TX_HEX) << nKind;
    }
    // The expected id and size come from the literal hex and not from the serializer, so an error
    // there cannot cancel itself out.
    const Bytes bytes = ParseHexBytes(SAMPLE_TX_HEX);
    EXPECT_EQ(tx.GetHash(), DoubleSha256(bytes));
    EXPECT_EQ(TxSerializedSize(tx), bytes.size());

    CDataStream ss(bytes, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    CTransaction txRead;
    ss >> txRead;
    // An empty stream proves that reading consumed exactly the bytes that writing produced.
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(txRead.GetHash(), tx.GetHash());
    EXPECT_EQ(txRead.nVersion, 1);
    EXPECT_EQ(txRead.nTime, 0x01020304u);
    EXPECT_EQ(txRead.vin, tx.vin);
    EXPECT_EQ(txRead.vout, tx.vout);
    EXPECT_EQ(txRead.nLockTime, 9u);

    // The score is no part of the id.
    CTransaction txScored = tx;
    txScored.nDoSScore = 100;
    EXPECT_EQ(txScored.GetHash(), tx.GetHash());
}

TEST(Transaction, SizesWithoutSerializing) {
    // The lengths straddle the steps of the compact-size prefix: one byte up to 252, three up to
    // 65535, five above. The output script is one byte longer than the input script, so at 252 the
    // two prefixes already differ, one byte against three.
    for (size_t nScript : {0, 1, 252, 253, 65535, 65536}) {
        CTransaction tx = SampleTx();
        tx.vin[0].scriptSig = RepeatedBytes(nScript, 0x61);
        tx.vout[0].scriptPubKey = RepeatedBytes(nScript + 1, 0x61);
        EXPECT_EQ(TxSerializedSize(tx), GetSerializeSize(tx, STREAM_NETWORK, NODE_PROTOCOL_VERSION)) << nScript;
    }
    CTransaction tx;
    tx.vin.resize(253);
    tx.vout.resize(70000);
    // A default input takes 41 bytes: 36 for the outpoint, 1 for the empty script's length and 4
    // for the sequence. A default output takes 9: 8 for the value and 1 for the length. The counts
    // 253 and 70000 need prefixes of 3 and 5 bytes, giving 10376 and 630005.
    EXPECT_EQ(TxInVectorSize(tx.vin), 3 + 253 * 41u);
    EXPECT_EQ(TxOutVectorSize(tx.vout), 5 + 70000 * 9u);
    EXPECT_EQ(TxSerializedSize(tx), GetSerializeSize(tx, STREAM_NETWORK, NODE_PROTOCOL_VERSION));
}

TEST(Transaction, ReadingReplacesVectorsAndRefusesBrokenData) {
    CTransaction tx = SampleTx();
    // Three inputs are in place beforehand, so a read that appended to the vector would end with
    // four instead of one.
    tx.vin.resize(3);
    tx.nDoSScore = 7;
    CDataStream ss(ParseHexBytes(SAMPLE_TX_HEX), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss >> tx;
    EXPECT_EQ(tx.vin.size(), 1u);
    EXPECT_EQ(tx.nDoSScore, 7) << "reading leaves the score alone";

    struct Case {
        std::string hex;
        const char* pszError;
    };
    // The first row loses its last byte, so nLockTime is cut short. The count fe01000002 is
    // 33,554,433, one more than the largest accepted. The count fd0100 spells 1 in three bytes
    // where one byte is enough.
    const std::vector<Case> cases = {
        {SAMPLE_TX_HEX.substr(0, SAMPLE_TX_HEX.size() - 2), "CDataStream::read() : end of data"},
        // 33,554,432 inputs announced, none there: fails at the end of the data, after one bounded batch.
        {"0100000004030201fe00000002", "CDataStream::read() : end of data"},
        {"0100000004030201fe01000002", "ReadCompactSize() : size too large"},
        {"0100000004030201fd0100", "non-canonical ReadCompactSize()"},
    };
    for (const Case& c : cases) {
        CDataStream s(ParseHexBytes(c.hex), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        CTransaction txBad;
        try {
            s >> txBad;
            // Reached only if the read did not throw, which is a failure for every row.
            ADD_FAILURE() << c.hex;
        } catch (const std::ios_base::failure& e) {
            EXPECT_STREQ(e.what(), c.pszError) << c.hex;
        }
    }
}

TEST(Transaction, FreshStateAndCopies) {
    // A new transaction takes nTime from the clock, so the clock is pinned before the first one is
    // built. Reset() reads it again, which is why the time moves on by 100 seconds before that
    // call.
    SetMockTime(1500000000);
    CTransaction tx;
    EXPECT_EQ(tx.nVersion, 1);
    EXPECT_EQ(tx.nTime, 1500000000u);
    EXPECT_TRUE(tx.vin.empty());
    EXPECT_TRUE(tx.vout.empty());
    EXPECT_EQ(tx.nLockTime, 0u);
    EXPECT_EQ(tx.nDoSScore, 0);

    tx = SampleTx();
    tx.nDoSScore = 10;
    const CTransaction txCopy = tx;
    EXPECT_EQ(txCopy.nDoSScore, 10);
    EXPECT_EQ(txCopy.GetHash(), tx.GetHash());
    SetMockTime(1500000100);
    tx.Reset();
    EXPECT_EQ(tx.nTime, 1500000100u);
    EXPECT_TRUE(tx.vin.empty());
    EXPECT_EQ(tx.nDoSScore, 0);
    SetMockTime(0);
}

TEST(OutPoint, NullFormAndOrder) {
    // Null needs both halves: hash zero and index 0xFFFFFFFF. The next two lines each break one
    // half.
    EXPECT_TRUE(COutPoint().IsNull());
    EXPECT_FALSE(COutPoint(uint256(0), 0).IsNull());
    EXPECT_FALSE(COutPoint(uint256(1), 0xFFFFFFFF).IsNull());
    // The hash is compared first and the index only breaks ties, so (1, 5) comes before (2, 0).
    // Equal points must not be less than each other, as ordered containers require.
    EXPECT_LT(COutPoint(uint256(1), 5), COutPoint(uint256(2), 0));
    EXPECT_LT(COutPoint(uint256(2), 0), COutPoint(uint256(2), 1));
    EXPECT_FALSE(COutPoint(uint256(2), 1) < COutPoint(uint256(2), 1));
    // The hash is a number: its most significant word decides, not its first byte.
    EXPECT_LT(COutPoint(uint256(0xffffffffULL), 0), COutPoint(uint256(0x100000000ULL), 0));
}

TEST(Transaction, Classification) {
    const CScript script = ParseScriptText("1");
    // Only the first input can be null; any later ones refer to hash 7 with their own position as
    // index.
    auto make = [&](int nIn, bool fNullFirst, std::vector<CTxOut> vout) {
        CTransaction tx;
        for (int i = 0; i < nIn; i++)
            tx.vin.push_back(i == 0 && fNullFirst ? CTxIn() : CTxIn(uint256(7), i));
        tx.vout = vout;
        return tx;
    };
    const CTxOut empty, paying(1, script);
    struct Case {
        CTransaction tx;
        bool fCoinbase, fCoinstake;
    };
    // A coinbase has exactly one input, which is null, and at least one output. A coinstake has a
    // first input that is not null and at least two outputs, the first of them empty. The row with
    // a null input and outputs {empty, paying} fits the coinstake's outputs but still counts as a
    // coinbase alone.
    const std::vector<Case> cases = {
        {make(1, true, {paying}), true, false},
        {make(1, true, {empty}), true, false},
        {make(1, true, {}), false, false},
        {make(2, true, {paying}), false, false},
        {make(1, false, {empty, paying}), false, true},
        {make(2, false, {empty, paying, paying}), false, true},
        {make(1, false, {paying, paying}), false, false},
        {make(1, false, {empty}), false, false},
        {make(1, true, {empty, paying}), true, false},
        {make(0, false, {empty, paying}), false, false},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(cases[i].tx.IsCoinbaseTx(), cases[i].fCoinbase) << i;
        EXPECT_EQ(cases[i].tx.IsCoinstakeTx(), cases[i].fCoinstake) << i;
    }
}

TEST(Transaction, CountSigOpsCountsMultisigAsTwenty) {
    CTransaction tx = SampleTx();
    tx.vin[0].scriptSig = ParseScriptText("CHECKSIG");
    // This is a 1-of-1 multisig with a single 33-byte key, yet it counts as 20 because the number
    // of keys is not looked at. The total is 1 + 20 + 1 + 20 = 42.
    tx.vout[0].scriptPubKey = ParseScriptText("1 0x21 0x02*33 1 CHECKMULTISIG CHECKSIGVERIFY");
    tx.vout.push_back(CTxOut(1, ParseScriptText("CHECKMULTISIGVERIFY")));
    EXPECT_EQ(tx.CountSigOps(), 1u + 20 + 1 + 20);
}

TEST(Transaction, DescribeTexts) {
    SetMockTime(1500000000);
    CTransaction tx = SampleTx();
    // The description shows the pushed data without its length byte and stops after 24 hex digits,
    // which is "signature-it" of the first item.
    tx.vin[0].scriptSig = ParseScriptText("'signature-item' 'public-key-item'");
    tx.vout[0] = CTxOut(5 * COIN, ParseScriptText("DUP HASH160"));
    tx.vout.push_back(CTxOut());
    // Taken after the last change to tx, since each change to its scripts or outputs gives another
    // id.
    const std::string strHash = tx.GetHash().ToString().substr(0, 10);
    const std::string strPrev = HashOfBytes(0).ToString().substr(0, 10);
    EXPECT_EQ(tx.vin[0].prevout.Describe(), "COutPoint(" + strPrev + ", 5)");
    EXPECT_EQ(tx.vin[0].Describe(),
              "CTxIn(COutPoint(" + strPrev + ", 5), scriptSig=7369676e61747572652d6974, nSequence=4294967294)");
    EXPECT_EQ(tx.vout[0].Describe(), "CTxOut(nValue=5.00, scriptPubKey=OP_DUP OP_HASH160)");
    EXPECT_EQ(tx.vout[1].Describe(), "CTxOut(empty)");
    EXPECT_EQ(tx.Describe(), "CTransaction(hash=" + strHash +
                                 ", nTime=16909060, currentTime=1500000000, ver=1, vin.size=1, vout.size=2, "
                                 "nLockTime=9)\n"
                                 "    CTxIn(COutPoint(" +
                                 strPrev +
                                 ", 5), scriptSig=7369676e61747572652d6974, nSequence=4294967294)\n"
                                 "    CTxOut(nValue=5.00, scriptPubKey=OP_DUP OP_HASH160)\n"
                                 "    CTxOut(empty)\n");

    CTransaction coinbase;
    // For a coinbase the raw script is printed, push lengths included: 02 ab 01, then 01 78 for
    // 'x'.
    coinbase.vin.push_back(CTxIn(uint256(0), 0xFFFFFFFF, ParseScriptText("0x02ab01 'x'")));
    coinbase.vout.push_back(CTxOut(1, ParseScriptText("1")));
    EXPECT_EQ(coinbase.vin[0].Describe(), "CTxIn(COutPoint(0000000000, 4294967295), coinbase 02ab010178)");
    EXPECT_EQ(coinbase.Describe().substr(0, 9), "Coinbase(");
    CTransaction coinstake = SampleTx();
    // An empty output in front is all the sample needs to become a coinstake, as its input is not
    // null and it now has two outputs.
    coinstake.vout.insert(coinstake.vout.begin(), CTxOut());
    EXPECT_EQ(coinstake.Describe().substr(0, 10), "Coinstake(");
    SetMockTime(0);
}

} // namespace

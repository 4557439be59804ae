/*
 * Checks signature hashing, signature checking with its cache, and the strict encoding rules for
 * signatures and public keys. Expected digests come from a builder that appends the preimage field
 * by field, starting from the version and time of a shared transaction and ending with the hash
 * type. The signature tests add a key to that fixture, while the cache tests work on one shared
 * cache whose limit is set through an option. Log output is checked too, often by noting the log's
 * length before a call and reading what was added.
 */
#include "script/sighash.h"
#include "testutil/scriptfixtures.h"
#include "testutil/scripttext.h"
#include "testutil/tempdatadir.h"

#include "crypto/hash.h"
#include "util/options.h"
#include "util/random.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The signed serialization written out by hand, field by field, so that the digest is checked against the
// format itself rather than against the serializer.
class CPreimage {
public:
    // Low byte first, so 0x12345601 becomes 01 56 34 12.
    CPreimage& U32(uint32_t n) {
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<unsigned char>(n >> (8 * i)));
        return *this;
    }
    // The cast to unsigned comes before the shift so that a negative amount gives its two's
    // complement bytes: -1 becomes eight ff bytes.
    CPreimage& I64(int64_t n) {
        for (int i = 0; i < 8; i++)
            bytes.push_back(static_cast<unsigned char>(static_cast<uint64_t>(n) >> (8 * i)));
        return *this;
    }
    CPreimage& Count(unsigned char n) { // every count and script here is below 253
        bytes.push_back(n);
        return *this;
    }
    // Writes a one-byte length and then the script. The fixture's 25-byte script code starts with
    // 19, and a blank script is a single 00.
    CPreimage& Script(const CScript& script) {
        Count(static_cast<unsigned char>(script.size()));
        bytes.insert(bytes.end(), script.begin(), script.end());
        return *this;
    }
    // Only the outpoint is read from txin. Script and sequence are arguments because hashing
    // replaces them: the signed input carries the script code, another input a blank script and,
    // under NONE and SINGLE, sequence 0.
    CPreimage& Input(const CTxIn& txin, const CScript& script, uint32_t nSequence) {
        bytes.insert(bytes.end(), txin.prevout.hash.begin(), txin.prevout.hash.end());
        return U32(txin.prevout.n).Script(script).U32(nSequence);
    }
    CPreimage& Output(const CTxOut& txout) { return I64(txout.nValue).Script(txout.scriptPubKey); }
    uint256 Digest() const { return DoubleSha256(bytes); }

    Bytes bytes;
};

// Two inputs with scripts and sequences of their own, three outputs.
class SignatureHashTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;
    CTransaction tx;
    const CScript scriptCode = ParseScriptText("DUP HASH160 0x14 0x11*20 EQUALVERIFY CHECKSIG");

    // Hashes, indexes, sequences, amounts and scripts differ from entry to entry, so that picking
    // the wrong one or failing to blank one changes the digest.
    void SetUp() override {
        tx.nVersion = 1;
        tx.nTime = 0x5a5a5a5a;
        tx.vin.push_back(CTxIn(uint256(0x1111), 3, ParseScriptText("'sig0' 'key0'"), 0xfffffffe));
        tx.vin.push_back(CTxIn(uint256(0x2222), 0, ParseScriptText("'sig1'"), 7));
        tx.vout.push_back(CTxOut(100, ParseScriptText("1")));
        tx.vout.push_back(CTxOut(200, ParseScriptText("2 DROP")));
        tx.vout.push_back(CTxOut(300, ParseScriptText("3")));
        tx.nLockTime = 77;
    }
    CPreimage Head() const { return CPreimage().U32(tx.nVersion).U32(tx.nTime); }
};

// With one input and one output, ALL has nothing to blank or drop. The preimage is the ordinary
// serialization with the input's script replaced, followed by the hash type as four bytes.
TEST_F(SignatureHashTest, AllOfOneInputOneOutputIsTheTransactionWithTheScriptCode) {
    CTransaction txOne = tx;
    txOne.vin.resize(1);
    txOne.vout.resize(1);
    CTransaction txCopy = txOne;
    txCopy.vin[0].scriptSig = scriptCode;
    CDataStream ss(STREAM_HASHING, 0);
    ss << txCopy;
    Bytes bytes(ss.begin(), ss.end());
    for (unsigned char b : {0x01, 0x00, 0x00, 0x00})
        bytes.push_back(b);
    EXPECT_EQ(SignatureHash(scriptCode, txOne, 0, SIGHASH_ALL), DoubleSha256(bytes));
}

TEST_F(SignatureHashTest, BaseTypesAndAnyoneCanPay) {
    const CScript blank;
    struct Case {
        int nHashType;
        unsigned int nIn;
        CPreimage expected;
    };
    const CTxIn& in0 = tx.vin[0];
    const CTxIn& in1 = tx.vin[1];
    // Takes the place of outputs before the signed one under SINGLE: eight ff bytes for the
    // amount, then 00 for the empty script.
    const CTxOut nullOut(-1, CScript());
    auto allOutputs = [&](CPreimage p) {
        return p.Count(3).Output(tx.vout[0]).Output(tx.vout[1]).Output(tx.vout[2]).U32(tx.nLockTime);
    };
    // The base type is the value masked with 0x1f, and the 0x80 bit is judged apart from it. So
    // 0x42 and 0x22 both give 2 and hash like NONE, and 0x12345601 gives 1 and hashes like ALL,
    // yet their digests differ because the full value ends the preimage.
    const std::vector<Case> cases = {
        // ALL: the other input blanked, every sequence kept, every output.
        {SIGHASH_ALL, 1, allOutputs(Head().Count(2).Input(in0, blank, in0.nSequence).Input(in1, scriptCode, 7)).U32(1)},
        {SIGHASH_ALL, 0, allOutputs(Head().Count(2).Input(in0, scriptCode, in0.nSequence).Input(in1, blank, 7)).U32(1)},
        // NONE: no outputs, the other sequences 0.
        {SIGHASH_NONE, 1,
         Head().Count(2).Input(in0, blank, 0).Input(in1, scriptCode, 7).Count(0).U32(tx.nLockTime).U32(2)},
        // SINGLE for input 1: outputs cut to two, the first a null output.
        {SIGHASH_SINGLE, 1,
         Head()
             .Count(2)
             .Input(in0, blank, 0)
             .Input(in1, scriptCode, 7)
             .Count(2)
             .Output(nullOut)
             .Output(tx.vout[1])
             .U32(tx.nLockTime)
             .U32(3)},
        {SIGHASH_SINGLE, 0,
         Head()
             .Count(2)
             .Input(in0, scriptCode, in0.nSequence)
             .Input(in1, blank, 0)
             .Count(1)
             .Output(tx.vout[0])
             .U32(tx.nLockTime)
             .U32(3)},
        // ANYONECANPAY: the signed input alone, with its own sequence.
        {SIGHASH_ALL | SIGHASH_ANYONECANPAY, 1, allOutputs(Head().Count(1).Input(in1, scriptCode, 7)).U32(0x81)},
        {SIGHASH_NONE | SIGHASH_ANYONECANPAY, 1,
         Head().Count(1).Input(in1, scriptCode, 7).Count(0).U32(tx.nLockTime).U32(0x82)},
        {SIGHASH_SINGLE | SIGHASH_ANYONECANPAY, 1,
         Head()
             .Count(1)
             .Input(in1, scriptCode, 7)
             .Count(2)
             .Output(nullOut)
             .Output(tx.vout[1])
             .U32(tx.nLockTime)
             .U32(0x83)},
        // Low five bits other than NONE and SINGLE act as ALL; the whole 32-bit value is appended.
        {0, 1, allOutputs(Head().Count(2).Input(in0, blank, in0.nSequence).Input(in1, scriptCode, 7)).U32(0)},
        {4, 1, allOutputs(Head().Count(2).Input(in0, blank, in0.nSequence).Input(in1, scriptCode, 7)).U32(4)},
        {0x1f, 1, allOutputs(Head().Count(2).Input(in0, blank, in0.nSequence).Input(in1, scriptCode, 7)).U32(0x1f)},
        {0x12345601, 1,
         allOutputs(Head().Count(2).Input(in0, blank, in0.nSequence).Input(in1, scriptCode, 7)).U32(0x12345601)},
        {0x42, 1, Head().Count(2).Input(in0, blank, 0).Input(in1, scriptCode, 7).Count(0).U32(tx.nLockTime).U32(0x42)},
        {0x22, 1, Head().Count(2).Input(in0, blank, 0).Input(in1, scriptCode, 7).Count(0).U32(tx.nLockTime).U32(0x22)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignatureHash(scriptCode, tx, c.nIn, c.nHashType), c.expected.Digest())
            << "hash type " << c.nHashType << " input " << c.nIn;
}

TEST_F(SignatureHashTest, OutOfRangeGivesOneAndLogs) {
    const uint256 one(1);
    EXPECT_EQ(one.ToString(), std::string(63, '0') + "1");
    EXPECT_EQ(SignatureHash(scriptCode, tx, 2, SIGHASH_ALL), one);
    EXPECT_NE(dataDir.ReadLog().find("ERROR: SignatureHash() : nIn=2 out of range\n"), std::string::npos);

    // With one output left, input 1 has no partner under SINGLE. ANYONECANPAY changes nothing,
    // since the output is still looked up by the input's index in the transaction. ALL needs no
    // partner and gives a real digest.
    CTransaction txFewOutputs = tx;
    txFewOutputs.vout.resize(1);
    EXPECT_EQ(SignatureHash(scriptCode, txFewOutputs, 1, SIGHASH_SINGLE), one);
    EXPECT_EQ(SignatureHash(scriptCode, txFewOutputs, 1, SIGHASH_SINGLE | SIGHASH_ANYONECANPAY), one);
    EXPECT_NE(dataDir.ReadLog().find("ERROR: SignatureHash() : nOut=1 out of range\n"), std::string::npos);
    EXPECT_NE(SignatureHash(scriptCode, txFewOutputs, 1, SIGHASH_ALL), one);
}

TEST_F(SignatureHashTest, CodeSeparatorsAreRemovedAtOperationBoundariesOnly) {
    const CScript withSeparators = ParseScriptText("CODESEPARATOR 1 CODESEPARATOR CODESEPARATOR 2");
    EXPECT_EQ(SignatureHash(withSeparators, tx, 0, SIGHASH_ALL), SignatureHash(ParseScriptText("1 2"), tx, 0, 1));
    // Inside a push the byte stays; the separator after it goes.
    const CScript inPush = ParseScriptText("0x01 0xab CODESEPARATOR");
    // The script is a one-byte push of ab, which is also the CODESEPARATOR opcode, and then a real
    // separator. Deleting every ab byte would leave a push without its data, so removal has to go
    // operation by operation.
    EXPECT_EQ(SignatureHash(inPush, tx, 0, SIGHASH_ALL), SignatureHash(ParseScriptText("0x01 0xab"), tx, 0, 1));
    EXPECT_NE(SignatureHash(inPush, tx, 0, SIGHASH_ALL), SignatureHash(CScript(), tx, 0, 1));
}

class CheckScriptSignatureTest : public SignatureHashTest {
protected:
    const CKey key = FixtureKey(0);
    const Bytes vchPubKey = PubKeyBytes(key);
};

TEST_F(CheckScriptSignatureTest, HashTypeComesFromTheSignature) {
    EXPECT_FALSE(CheckScriptSignature(Bytes(), vchPubKey, scriptCode, tx, 0, 0));
    // The item ends with its hash type byte. An expected type of 0 accepts whatever that byte
    // says, while a non-zero one has to equal it.
    const Bytes sig81 = SignatureItem(key, scriptCode, tx, 1, 0x81);
    EXPECT_TRUE(CheckScriptSignature(sig81, vchPubKey, scriptCode, tx, 1, 0));
    EXPECT_TRUE(CheckScriptSignature(sig81, vchPubKey, scriptCode, tx, 1, 0x81));
    // Made for ALL, labelled 0x81: checked against the 0x81 digest, which it does not sign.
    Bytes sigRelabelled = SignatureItem(key, scriptCode, tx, 1, SIGHASH_ALL);
    sigRelabelled.back() = 0x81;
    EXPECT_FALSE(CheckScriptSignature(sigRelabelled, vchPubKey, scriptCode, tx, 1, 0));
    EXPECT_FALSE(CheckScriptSignature(sig81, FixtureKey(1).GetPubKey().Raw(), scriptCode, tx, 1, 0));
    EXPECT_FALSE(CheckScriptSignature(sig81, Bytes{0x02, 0x00}, scriptCode, tx, 1, 0)) << "a key that does not load";
}

TEST_F(CheckScriptSignatureTest, MismatchedHashTypeArgumentFailsBeforeHashing) {
    // The value 1 that an out-of-range input is signed as verifies like any digest.
    Bytes vchSig;
    // Input 9 does not exist, so its digest is the number 1 and this signature is valid for it.
    // The same item can then show both outcomes: refused when the argument is NONE, accepted when
    // it is 0.
    ASSERT_TRUE(key.SignHash(uint256(1), vchSig));
    vchSig.push_back(SIGHASH_ALL);
    // Reading from this offset leaves out earlier lines, so a missing nIn=9 shows that the
    // mismatch returned before any digest was computed.
    const size_t nLogBefore = dataDir.ReadLog().size();
    EXPECT_FALSE(CheckScriptSignature(vchSig, vchPubKey, scriptCode, tx, 9, SIGHASH_NONE));
    EXPECT_EQ(dataDir.ReadLog(nLogBefore).find("nIn=9"), std::string::npos) << "hashed despite the mismatch";
    EXPECT_TRUE(CheckScriptSignature(vchSig, vchPubKey, scriptCode, tx, 9, 0));
    EXPECT_NE(dataDir.ReadLog(nLogBefore).find("ERROR: SignatureHash() : nIn=9 out of range\n"), std::string::npos);
}

TEST_F(CheckScriptSignatureTest, VerifiedSignaturesAreAnsweredFromTheCache) {
    CVerifiedSignatureCache& cache = CVerifiedSignatureCache::Instance();
    const Bytes vchSig = SignatureItem(key, scriptCode, tx, 0);
    const uint256 hash = SignatureHash(scriptCode, tx, 0, SIGHASH_ALL);
    // Cache entries hold the signature without its hash type byte, which is already part of the
    // digest.
    const Bytes vchDer(vchSig.begin(), vchSig.end() - 1);
    ASSERT_TRUE(CheckScriptSignature(vchSig, vchPubKey, scriptCode, tx, 0, 0));
    EXPECT_TRUE(cache.Contains(hash, vchDer, vchPubKey));
    // A triple that is in the cache is accepted without loading the key or verifying anything.
    const Bytes vchJunkSig{0xde, 0xad};
    const Bytes vchJunkKey{0xbe, 0xef};
    // Refused first, to show that the acceptance below comes from the remembered entry and not
    // from the check itself.
    EXPECT_FALSE(CheckScriptSignature(Bytes{0xde, 0xad, SIGHASH_ALL}, vchJunkKey, scriptCode, tx, 0, 0));
    cache.Remember(hash, vchJunkSig, vchJunkKey);
    EXPECT_TRUE(CheckScriptSignature(Bytes{0xde, 0xad, SIGHASH_ALL}, vchJunkKey, scriptCode, tx, 0, 0));
}

// Sets -maxsigcachesize and a seeded random source for one test.
class SignatureCacheBound : public ::testing::Test {
protected:
    CTempDataDir dataDir; // also restores the options
    CSeededRandomSource random{42};
    CRandomSource* pPrevious = nullptr;
    void SetUp() override { pPrevious = SetRandomSource(&random); }
    // The seeded source is a member and dies with the fixture, so the previous one must be back in
    // place before that.
    void TearDown() override { SetRandomSource(pPrevious); }

    // Two bytes, low one first: 300 becomes 2c 01. A single byte would repeat after 256 values,
    // and the threads below count to 499.
    static Bytes Numbered(int n) { return Bytes{static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8)}; }
};

TEST_F(SignatureCacheBound, ZeroStoresNothingOneKeepsAtMostTwo) {
    CVerifiedSignatureCache& cache = CVerifiedSignatureCache::Instance();
    mapOptions["-maxsigcachesize"] = "0";
    cache.Remember(uint256(7), Numbered(1), Numbered(2));
    EXPECT_FALSE(cache.Contains(uint256(7), Numbered(1), Numbered(2)));

    mapOptions["-maxsigcachesize"] = "1";
    for (int i = 0; i < 5; i++) {
        cache.Remember(uint256(8), Numbered(i), Numbered(i));
        // The size may pass the limit by one: 2 for a limit of 1, and likewise 101 for 100 in the
        // next test.
        EXPECT_LE(cache.Size(), 2u);
        EXPECT_TRUE(cache.Contains(uint256(8), Numbered(i), Numbered(i))) << "the newest entry is kept";
    }
}

TEST_F(SignatureCacheBound, ConcurrentUseStaysWithinTheBound) {
    CVerifiedSignatureCache& cache = CVerifiedSignatureCache::Instance();
    mapOptions["-maxsigcachesize"] = "100";
    std::vector<std::thread> threads;
    // The hash and key vary by thread and the signature by number, which makes 4 * 500 = 2000
    // different triples. The loop changes t, so each thread captures its own copy.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 500; i++) {
                cache.Remember(uint256(1000 + t), Numbered(i), Numbered(t));
                // The answer is ignored because another thread may have pushed the entry out by
                // now; the call is there to mix reads with writes.
                cache.Contains(uint256(1000 + t), Numbered(i), Numbered(t));
            }
        });
    // Every thread must be joined before the vector is destroyed, or the program terminates, and
    // before TearDown swaps the random source.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(cache.Size(), 101u);
    // Far more triples than the limit were stored, so the cache must also end up full and not
    // merely small.
    EXPECT_GE(cache.Size(), 100u);
}

// A DER signature item from its parts: 30 len 02 lenR R 02 lenS S hashtype.
Bytes SigItem(const std::string& hexR, const std::string& hexS, unsigned char nHashType = SIGHASH_ALL) {
    const Bytes R = ParseHexBytes(hexR), S = ParseHexBytes(hexS);
    // The length byte leaves out the first two bytes and the hash type. Two 32-byte values give 4
    // + 64 = 68 in an item of 71 bytes. R and S go in as given, with no zero added for a high
    // first bit, so bad values can be built.
    Bytes sig{0x30, static_cast<unsigned char>(4 + R.size() + S.size()), 0x02, static_cast<unsigned char>(R.size())};
    sig.insert(sig.end(), R.begin(), R.end());
    sig.push_back(0x02);
    sig.push_back(static_cast<unsigned char>(S.size()));
    sig.insert(sig.end(), S.begin(), S.end());
    sig.push_back(nHashType);
    return sig;
}

Bytes Patched(Bytes v, size_t i, unsigned char b) {
    v[i] = b;
    return v;
}

const std::string R32 = "7fa1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f";
const std::string S32 = "1f2e3d4c5b6a79880796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
// The highest S that is accepted and the one just above it; they differ in the last byte, a0
// against a1.
const std::string HALF_ORDER = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0";
const std::string HALF_ORDER_PLUS_ONE = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a1";

TEST(StrictEncoding, SignatureRefusalsInOrder) {
    CTempDataDir dataDir;
    // In this 71-byte item R's length is at index 3, S's marker at 36, S's length at 37 and the
    // hash type at 70.
    const Bytes good = SigItem(R32, S32);
    struct Case {
        Bytes sig;
        const char* pszRefusal; // nullptr: accepted
    };
    // An R length of 0x42 puts the S length at 5 + 66 = 71, just past the end. With 0x1f it falls
    // on index 36, whose value 2 makes the sum 31 + 2 instead of 64. The two items in plain hex
    // have lengths that add up, so the zero length is what stops them. 0080 passes because 80
    // alone would be negative, while 007f has a zero it does not need.
    const std::vector<Case> cases = {
        {good, nullptr},
        {Bytes(8, 0x30), "too short"},
        {Bytes(74, 0x30), "too long"},
        {SigItem("01", "01", 0x00), "unknown hashtype byte"},
        {SigItem("01", "01", 0x04), "unknown hashtype byte"},
        {SigItem("01", "01", 0x80), "unknown hashtype byte"},
        {SigItem("01", "01", 0x84), "unknown hashtype byte"},
        {SigItem("01", "01", 0x01), nullptr},
        {SigItem("01", "01", 0x02), nullptr},
        {SigItem("01", "01", 0x03), nullptr},
        {SigItem("01", "01", 0x81), nullptr},
        {SigItem("01", "01", 0x82), nullptr},
        {SigItem("01", "01", 0x83), nullptr},
        {Patched(good, 0, 0x31), "wrong type"},
        {Patched(good, 1, good[1] + 1), "wrong length marker"},
        {Patched(good, 3, 0x42), "S length misplaced"},
        {Patched(good, 3, 0x1f), "R+S length mismatch"},
        {Patched(good, 2, 0x03), "R value type mismatch"},
        {ParseHexBytes("300602000202010101"), "R length is zero"},
        {SigItem("80" + R32.substr(2), S32), "R value negative"},
        {SigItem("007f", S32), "R value excessively padded"},
        {SigItem("0080", S32), nullptr},
        {Patched(good, 4 + 32, 0x03), "S value type mismatch"},
        {ParseHexBytes("300602020101020001"), "S length is zero"},
        {SigItem(R32, "80" + S32.substr(2)), "S value negative"},
        {SigItem(R32, "007f"), "S value excessively padded"},
        {SigItem(R32, HALF_ORDER), nullptr},
        {SigItem(R32, HALF_ORDER_PLUS_ONE), "S value is unnecessarily high"},
        {SigItem(R32, "00"), "S value is unnecessarily high"},
    };
    for (const Case& c : cases) {
        const size_t nLogBefore = dataDir.ReadLog().size();
        EXPECT_EQ(IsStrictSignatureEncoding(c.sig), c.pszRefusal == nullptr) << ToHexString(c.sig);
        const std::string strLogged = dataDir.ReadLog(nLogBefore);
        // The whole new log text is compared, so an item with several defects, such as eight 30
        // bytes, must report just the first one.
        if (c.pszRefusal)
            EXPECT_EQ(strLogged, std::string("ERROR: Non-canonical signature: ") + c.pszRefusal + "\n")
                << ToHexString(c.sig);
        else
            EXPECT_EQ(strLogged, "") << ToHexString(c.sig);
    }
}

TEST(StrictEncoding, PublicKeyRefusals) {
    CTempDataDir dataDir;
    // n must be at least 1 because the first byte is overwritten; the empty case therefore uses
    // Bytes() directly.
    auto key = [](unsigned char first, size_t n) {
        Bytes v(n, 0x11);
        v[0] = first;
        return v;
    };
    struct Case {
        Bytes key;
        const char* pszRefusal;
    };
    // From 33 bytes up, the first byte decides the length required: 65 for 04, 33 for 02 or 03. A
    // length that suits the other form is refused, as with 04 at 33 bytes.
    const std::vector<Case> cases = {
        {key(0x02, 33), nullptr},
        {key(0x03, 33), nullptr},
        {key(0x04, 65), nullptr},
        {key(0x02, 32), "too short"},
        {Bytes(), "too short"},
        {key(0x04, 33), "invalid length for uncompressed key"},
        {key(0x04, 66), "invalid length for uncompressed key"},
        {key(0x02, 65), "invalid length for compressed key"},
        {key(0x03, 34), "invalid length for compressed key"},
        {key(0x06, 65), "neither compressed nor uncompressed"},
        {key(0x00, 33), "neither compressed nor uncompressed"},
    };
    for (const Case& c : cases) {
        const size_t nLogBefore = dataDir.ReadLog().size();
        EXPECT_EQ(IsStrictPublicKeyEncoding(c.key), c.pszRefusal == nullptr) << ToHexString(c.key);
        const std::string strLogged = dataDir.ReadLog(nLogBefore);
        if (c.pszRefusal)
            EXPECT_EQ(strLogged, std::string("ERROR: Non-canonical public key: ") + c.pszRefusal + "\n");
        else
            EXPECT_EQ(strLogged, "");
    }
}

} // namespace

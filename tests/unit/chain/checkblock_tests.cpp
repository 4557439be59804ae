/*
 * Builds one valid work block and one valid stake block, damages them one rule at a time, and
 * compares CheckBlock's verdict, nDoSScore and log line with a table. The blocks come from the
 * fixture, which runs on the test network with a very easy work limit. Finish has to come after
 * any change to a hashed field, because the merkle root feeds the block hash and that hash feeds
 * the nonce search or the signature. The later tests turn single checks off, compare the times
 * printed in two log lines, and call VerifyStakeBlockSignature directly.
 */
#include "chain/checkblock.h"

#include "chain/block.h"
#include "chain/chainparams.h"
#include "crypto/key.h"
#include "script/script.h"
#include "testutil/chainfixtures.h"
#include "testutil/grindnonce.h"
#include "testutil/loggedtext.h"
#include "testutil/scriptfixtures.h"
#include "util/bignum.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The expected log texts below spell this time out as 1600000000, so a change of CHAIN_TEST_TIME
// has to be carried into them.
const uint32_t T = static_cast<uint32_t>(CHAIN_TEST_TIME);

// The single output has value 0 and an empty script, as a stake block demands of its coinbase; the
// "stake coinbase pays" case breaks that by setting the value to 1.
CTransaction Coinbase(uint32_t nTime) {
    CTransaction tx;
    tx.nTime = nTime;
    tx.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript().PushNumber(7) << std::vector<unsigned char>(4, 0));
    tx.vout.emplace_back(0, CScript());
    return tx;
}

// Each seed gives a different transaction, so blocks with several spends need different seeds to
// stay clear of the duplicate rule.
CTransaction Spend(uint64_t nSeed, uint32_t nTime, const CScript& script = CScript() << OP_1) {
    CTransaction tx = MakeSpendTx(nSeed);
    tx.nTime = nTime;
    tx.vout[0].scriptPubKey = script;
    return tx;
}

// The bytes go in raw, not as one pushed item, so each is an opcode of its own: Bytes(2000,
// OP_CHECKSIG) counts as 2000 signature operations.
CScript Bytes(size_t n, unsigned char c) {
    const std::vector<unsigned char> v(n, c);
    return CScript(v.begin(), v.end());
}

class CheckBlockTest : public ChainTest {
protected:
    CKey key = FixtureKey(3);

    void SetUp() override {
        ChainTest::SetUp();
        SelectChainParameters(true);
        // Half of all hashes meet this limit, so a work block is found in about two tries.
        bnWorkTargetLimit = CBigNum().AssignUint256(~uint256(0) >> 1);
    }

    // Builds the merkle root and grinds the nonce (work blocks) or signs (stake blocks).
    void Finish(CBlock& block) const {
        // The root is part of the hashed header, so it has to be set before the block is signed or
        // its nonce is ground.
        block.hashMerkleRoot = block.MakeMerkleTree();
        if (block.IsStakeBlock()) {
            // ASSERT_TRUE needs a function returning void and leaves only this one, so after a
            // failed signing the caller still goes on with the block.
            ASSERT_TRUE(key.SignHash(block.GetHash(), block.vchBlockSig));
            return;
        }
        GrindNonce(block);
    }
    CBlock WorkBlock() const {
        CBlock block;
        block.nTime = T;
        // The compact form keeps only the top three bytes: the limit 0x7fff...ff becomes
        // 0x207fffff, a target just below the limit.
        block.nBits = bnWorkTargetLimit.ToCompact();
        block.vtx.push_back(Coinbase(T));
        block.vtx.push_back(Spend(1, T));
        Finish(block);
        return block;
    }
    CBlock StakeBlock() const {
        CBlock block;
        block.nTime = T;
        block.nBits = 0x1f3fffff;
        CTransaction coinstake = MakeCoinstakeTx(COutPoint(uint256(99), 1), T);
        // The block signature is checked against the public key in this output, so it has to carry
        // the key that Finish signs with.
        coinstake.vout[1].scriptPubKey = CScript() << key.GetPubKey().Raw() << OP_CHECKSIG;
        block.vtx.push_back(Coinbase(T));
        block.vtx.push_back(coinstake);
        block.vtx.push_back(Spend(2, T));
        Finish(block);
        return block;
    }
};

// One row of the table: fStake picks the starting block, mutate damages it after it was finished,
// and fFinish says whether to repair root, nonce or signature so that only the intended rule is
// broken.
struct RuleCase {
    const char* name;
    bool fStake;
    std::function<void(CBlock&)> mutate; // leaves the block unfinished
    bool fFinish;                        // rebuild root and nonce or signature afterwards
    const char* message;                 // empty: the block passes
    int32_t nScore;
};

TEST_F(CheckBlockTest, EachRuleInOrderWithItsScore) {
    // Rows with fFinish false would lose their damage or never end if finished: 0x03000001 is the
    // compact form of target 1, which grinding would practically never meet, and signing again
    // would replace the flipped signature byte.
    const std::vector<RuleCase> cases = {
        {"valid work block", false, [](CBlock&) {}, false, "", 0},
        {"valid stake block", true, [](CBlock&) {}, false, "", 0},
        {"no transactions", false, [](CBlock& b) { b.vtx.clear(); }, true, "size limits failed", 100},
        {"over 1,000,000 bytes", false, [](CBlock& b) { b.vtx[1].vout[0].scriptPubKey = Bytes(MAX_BLOCK_BYTES, OP_1); },
         true, "size limits failed", 100},
        {"hash above target", false, [](CBlock& b) { b.nBits = 0x03000001; }, false, "proof of work failed", 50},
        {"601 s in the future", false, [](CBlock& b) { b.nTime = T + 601; }, true,
         "block timestamp too far in the future", 0},
        {"600 s in the future", false,
         [](CBlock& b) {
             // Moving the coinbase along keeps its lag behind the block at 0 s, so this row tests
             // the block's own limit alone: T + 600 passes, T + 601 does not.
             b.nTime = T + 600;
             b.vtx[0].nTime = T + 600;
         },
         true, "", 0},
        {"first not coinbase", false, [](CBlock& b) { std::swap(b.vtx[0], b.vtx[1]); }, true,
         "first tx is not coinbase", 100},
        {"two coinbases", false, [](CBlock& b) { b.vtx.push_back(Coinbase(T - 1)); }, true, "more than one coinbase",
         100},
        {"coinbase 601 s before block", false, [](CBlock& b) { b.vtx[0].nTime = T - 601; }, true,
         "coinbase timestamp is too early", 50},
        {"stake coinbase pays", true, [](CBlock& b) { b.vtx[0].vout[0].nValue = 1; }, true,
         "coinbase output not empty for proof-of-stake block", 100},
        {"second coinstake", true, [](CBlock& b) { b.vtx.push_back(MakeCoinstakeTx(COutPoint(uint256(98), 0), T)); },
         true, "more than one coinstake", 100},
        {"coinstake time differs", true, [](CBlock& b) { b.vtx[1].nTime = T - 1; }, true,
         "coinstake timestamp violation nTimeBlock=1600000000 nTimeTx=1599999999", 50},
        {"bad block signature", true, [](CBlock& b) { b.vchBlockSig[10] ^= 1; }, false,
         "bad proof-of-stake block signature", 100},
        {"invalid transaction", false, [](CBlock& b) { b.vtx[1].vout.clear(); }, true, "CheckTransaction failed", 10},
        {"transaction later than block", false, [](CBlock& b) { b.vtx[1].nTime = T + 1; }, true,
         "block timestamp earlier than transaction timestamp", 50},
        {"duplicate transaction", false, [](CBlock& b) { b.vtx.push_back(b.vtx[1]); }, true, "duplicate transaction",
         100},
        {"20,000 signature operations", false,
         [](CBlock& b) {
             // Ten outputs of 2000 operations make 20,000, the highest count that passes. Seeds
             // 100 to 109 differ from the seed 1 already in the block.
             for (int i = 0; i < 10; i++)
                 b.vtx.push_back(Spend(100 + i, T, Bytes(2000, OP_CHECKSIG)));
         },
         true, "", 0},
        {"20,001 signature operations", false,
         [](CBlock& b) {
             for (int i = 0; i < 10; i++)
                 b.vtx.push_back(Spend(100 + i, T, Bytes(2000, OP_CHECKSIG)));
             // The coinbase script was empty, so this adds exactly one operation: 10 * 2000 + 1 =
             // 20,001.
             b.vtx[0].vout[0].scriptPubKey = CScript() << OP_CHECKSIG;
         },
         true, "out-of-bounds SigOpCount", 100},
        {"merkle root mismatch", true,
         [this](CBlock& b) {
             // The wrong root changes the block hash, so the block is signed again by hand;
             // otherwise the signature would fail too. Finish can't be used, since it would put
             // the right root back.
             b.hashMerkleRoot = uint256(5);
             ASSERT_TRUE(key.SignHash(b.GetHash(), b.vchBlockSig));
         },
         false, "hashMerkleRoot mismatch", 100},
    };
    for (const RuleCase& c : cases) {
        // Each row gets a newly built block, so neither damage nor score carries over from the row
        // before.
        CBlock block = c.fStake ? StakeBlock() : WorkBlock();
        c.mutate(block);
        if (c.fFinish) Finish(block);
        bool fOk = false;
        const std::string strLog = LoggedText([&] { fOk = CheckBlock(block, true, true, true); });
        const std::string strMessage = c.message;
        EXPECT_EQ(fOk, strMessage.empty()) << c.name << "\n" << strLog;
        // Refusal and score are separate: the block 601 s in the future is refused with score 0.
        EXPECT_EQ(block.nDoSScore, c.nScore) << c.name;
        if (!strMessage.empty()) {
            EXPECT_NE(strLog.find("ERROR: CheckBlock() : " + strMessage), std::string::npos) << c.name << strLog;
        }
    }
}

// The three switches turn on the work, merkle root and signature checks, in that order. The work
// block has both a bad target and a bad root, so with work off, turning the root check on is
// enough to refuse it.
TEST_F(CheckBlockTest, SwitchesSkipWorkRootAndSignature) {
    CBlock work = WorkBlock();
    work.nBits = 0x03000001;
    work.hashMerkleRoot = uint256(5);
    EXPECT_TRUE(CheckBlock(work, false, false, true));
    EXPECT_FALSE(CheckBlock(work, false, true, true));

    CBlock stake = StakeBlock();
    stake.vchBlockSig.clear();
    EXPECT_TRUE(CheckBlock(stake, true, true, false));
    EXPECT_FALSE(CheckBlock(stake, true, true, true));
}

TEST_F(CheckBlockTest, FutureLogLinesCarryBothTimes) {
    CBlock block = WorkBlock();
    block.nTime = T + 601;
    Finish(block);
    const std::string strLog = LoggedText([&] { EXPECT_FALSE(CheckBlock(block, true, true, true)); });
    // The block time is T + 601 and the limit is the pinned clock plus 600 s, one second less.
    EXPECT_NE(strLog.find("Block Time: 1600000601 Future Drift: 1600000600"), std::string::npos) << strLog;

    block = WorkBlock();
    block.vtx[0].nTime = T - 601;
    Finish(block);
    const std::string strLog2 = LoggedText([&] { EXPECT_FALSE(CheckBlock(block, true, true, true)); });
    // Here the limit is the coinbase time plus 600 s: T - 601 + 600 = 1599999999, one second
    // before the block time.
    EXPECT_NE(strLog2.find("\nBlockTime: 1600000000, FutureDrift: 1599999999\n"), std::string::npos) << strLog2;
}

TEST_F(CheckBlockTest, StakeSignatureNeedsPayToPublicKeyAndTheBlockHash) {
    const CBlock good = StakeBlock();
    EXPECT_TRUE(VerifyStakeBlockSignature(good));

    CBlock keyHash = good;
    const CKeyID id = key.GetPubKey().ComputeKeyID();
    keyHash.vtx[1].vout[1].scriptPubKey = CScript()
                                          << OP_DUP << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end())
                                          << OP_EQUALVERIFY << OP_CHECKSIG;
    // The block is signed again after the script change, so the refusal comes from the kind of
    // script and not from an outdated signature.
    Finish(keyHash);
    EXPECT_FALSE(VerifyStakeBlockSignature(keyHash));

    CBlock otherHash = good;
    // The nonce is part of the block hash, so the old signature no longer matches.
    otherHash.nNonce++;
    EXPECT_FALSE(VerifyStakeBlockSignature(otherHash));

    CBlock empty = good;
    empty.vchBlockSig.clear();
    EXPECT_FALSE(VerifyStakeBlockSignature(empty));

    CBlock work = WorkBlock();
    EXPECT_FALSE(VerifyStakeBlockSignature(work));
}

} // namespace

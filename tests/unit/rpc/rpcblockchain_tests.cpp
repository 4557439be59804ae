/*
 * Checks the RPC commands that describe the chain, and the figures behind them. RpcChainTest runs
 * commands on a small test chain and compares their text: RunRpc returns the reply or the error as
 * text, while rpcCommandTable.run gives the value itself where single members are looked at.
 * ChainFiguresTest builds index entries by hand and compares difficulty, stake weight, hash rate
 * and the facts kept with the tip against figures worked out in the tests. Both act on the global
 * chain tip, under cs_main where index data is read directly.
 */
#include "rpc/rpcblockchain.h"

#include "chain/checkpoints.h"
#include "chain/difficulty.h"
#include "mining/miner.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcprotocol.h"
#include "rpcrun.h"
#include "testutil/indexchain.h"
#include "testutil/testchain.h"
#include "util/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The hash as a JSON string, quotes included, ready for comparison with compact reply text.
std::string Quoted(const uint256& hash) { return "\"" + hash.ToHex() + "\""; }

// Names in stored order with repeats kept, so that comparing the list checks order and
// completeness at once.
std::vector<std::string> MemberNames(const JsonObject& object) {
    std::vector<std::string> vNames;
    for (const auto& member : object)
        vNames.push_back(member.first);
    return vNames;
}

// Golden texts of the test network's genesis block as the only block of the chain, and of a stake block on it.
const std::string GENESIS_GOLDEN =
    "{\"hash\":\"000086edb41656ecd563717e12e113f6be602360b1da625e40c1cdefab09df96\",\"confirmations\":1,\""
    "size\":255,\"height\":0,\"version\":1,\"merkleroot\":\"25eeada3b55610419dfa5f2a5ed8d2141751326210c60"
    "17f0811509cc7937b5c\",\"mint\":0.00000000,\"time\":1486329989,\"nonce\":26710,\"bits\":\"1f00ffff\","
    "\"difficulty\":0.00001526,\"blocktrust\":\"10001\",\"chaintrust\":\"10001\",\"flags\":\"proof-of-wor"
    "k\",\"proofhash\":\"000086edb41656ecd563717e12e113f6be602360b1da625e40c1cdefab09df96\",\"entropybit\""
    ":0,\"modifier\":\"0000000000000000\",\"tx\":[\"25eeada3b55610419dfa5f2a5ed8d2141751326210c6017f08115"
    "09cc7937b5c\"]}";
// Equal to the text above up to "tx", where the detail object of the transaction takes the place
// of its id.
const std::string GENESIS_TXINFO_GOLDEN =
    "{\"hash\":\"000086edb41656ecd563717e12e113f6be602360b1da625e40c1cdefab09df96\",\"confirmations\":1,\""
    "size\":255,\"height\":0,\"version\":1,\"merkleroot\":\"25eeada3b55610419dfa5f2a5ed8d2141751326210c60"
    "17f0811509cc7937b5c\",\"mint\":0.00000000,\"time\":1486329989,\"nonce\":26710,\"bits\":\"1f00ffff\","
    "\"difficulty\":0.00001526,\"blocktrust\":\"10001\",\"chaintrust\":\"10001\",\"flags\":\"proof-of-wor"
    "k\",\"proofhash\":\"000086edb41656ecd563717e12e113f6be602360b1da625e40c1cdefab09df96\",\"entropybit\""
    ":0,\"modifier\":\"0000000000000000\",\"tx\":[{\"txid\":\"25eeada3b55610419dfa5f2a5ed8d2141751326210c"
    "6017f0811509cc7937b5c\",\"txid\":\"25eeada3b55610419dfa5f2a5ed8d2141751326210c6017f0811509cc7937b5c\""
    ",\"version\":1,\"time\":1486329989,\"locktime\":0,\"vin\":[{\"coinbase\":\"00012a4c684f6e20352046656"
    "27275617279203230313720546f76616c696e74206f70656e656420697473206f776e20636861696e2077697468206120636"
    "f696e6261736520746861742070617973206e6f7468696e672c20696e2073656e74656e636520303434393534342e\",\"se"
    "quence\":4294967295}],\"vout\":[{\"value\":0.00000000,\"n\":0,\"scriptPubKey\":{\"asm\":\"\",\"type\""
    ":\"nonstandard\"}}]}]}";
// Most of these values are set by IndexStakeBlock. The trusts are hexadecimal: 10001 of the
// genesis block plus 2 of this one gives 10003. The difficulty is about 0.0000000005 and so shows
// as zero at eight decimals.
const std::string STAKE_GOLDEN =
    "{\"hash\":\"bf8676d3790fc618f856286ab1ba3e8fe942b02ea6f413898ea817c57b0f1ece\",\"confirmations\":-1,"
    "\"size\":539,\"height\":1,\"version\":1,\"merkleroot\":\"d838c10187f9a23fd84f78fb2a9ada52b25fbf21b51"
    "35869932d68ea1184628a\",\"mint\":2.50000000,\"time\":1600000000,\"nonce\":7,\"bits\":\"207fffff\",\""
    "difficulty\":0.00000000,\"blocktrust\":\"2\",\"chaintrust\":\"10003\",\"previousblockhash\":\"000086"
    "edb41656ecd563717e12e113f6be602360b1da625e40c1cdefab09df96\",\"flags\":\"proof-of-stake stake-modifi"
    "er\",\"proofhash\":\"0000000000000000000000000000000000000000000000000000000000abcdef\",\"entropybit"
    "\":1,\"modifier\":\"00c0ffee00001234\",\"tx\":[\"2bc611f632bde16adf5f53aa3b900f168a4f63975e616253547"
    "1e7e59cc66c69\",\"9ad85054c26188557219a1467cb6b769a8db536a5e8a5418a32bfb3da919f440\",\"d1cde902195ec"
    "68ed3a73ea0e957c5dcfa7c15ea4d5b28dc307ee1f503abf8c7\"],\"signature\":\"30303030303030303030303030303"
    "0303030303030303030303030303030303030303030303030303030303030303030303030303030303030303030303030303"
    "0303030303030\"}";

class RpcChainTest : public TestChain {
protected:
    // Initialised when the fixture is constructed, before SetUp and the test body, so these hold
    // the values from before any change.
    OptionMap savedOptions = mapOptions;
    int64_t nSavedUserTxFee = nUserTxFee;

    // Runs after a failed assertion too, so changed globals do not leak into the next test. The
    // checkpoint policy is not saved but set to strict, the policy the checkpoint test expects to
    // start with. The base class comes last, since it takes down the chain itself.
    void TearDown() override {
        mapOptions = savedOptions;
        nUserTxFee = nSavedUserTxFee;
        Checkpoints::syncCheckpointPolicy = Checkpoints::CPPOLICY_STRICT;
        TestChain::TearDown();
    }

    // The lock covers reading the global pointer and is released on return.
    static CBlockIndexEntry* Tip() {
        LOCK(cs_main);
        return pindexChainTip;
    }

    // A stake block on pprev, written and indexed but not offered: an entry off the best chain.
    CBlockIndexEntry* IndexStakeBlock(CBlockIndexEntry* pprev) {
        CBlock block = MakeStakeBlock(1);
        // The header fields have to be final before Index, because the block's hash covers them
        // and the entry is found by that hash.
        block.hashPrevBlock = pprev->BlockHash();
        block.nBits = nBitsEasy;
        block.nNonce = 7;
        CBlockIndexEntry* pindex = Index(block, pprev);
        LOCK(cs_main);
        // The fields from here on are written into the entry by hand, as this block does not go
        // through acceptance. The flags yield "proof-of-stake stake-modifier" and the entropy bit
        // 1 in STAKE_GOLDEN.
        pindex->nEntryFlags = ENTRY_STAKE | ENTRY_ENTROPY_BIT | ENTRY_MODIFIER_GENERATED;
        // The leading zeros are on purpose: the reply must pad the modifier to 16 hex digits.
        pindex->nModifier = 0x00c0ffee00001234ULL;
        pindex->hashProof = uint256(0xabcdef);
        // Two and a half coins in whole units, multiplied before dividing so that nothing is lost;
        // shown as 2.50000000.
        pindex->nMinted = 5 * COIN_UNITS / 2;
        return pindex;
    }
};

// Figures over synthetic index chains, without block files.
class ChainFiguresTest : public ::testing::Test {
protected:
    CIndexChain chain;
};

} // namespace

TEST_F(RpcChainTest, CountsAndHashesFollowTheBestChain) {
    // The count is the height of the tip, so a chain with just the genesis block gives 0.
    EXPECT_EQ(RunRpc("getblockcount"), "0");
    EXPECT_EQ(RunRpc("getblockhash", {0}), Quoted(NetworkGenesisHash()));
    EXPECT_EQ(RunRpc("getbestblockhash"), Quoted(NetworkGenesisHash()));
    ExtendTo(3);
    EXPECT_EQ(RunRpc("getblockcount"), "3");
    EXPECT_EQ(RunRpc("getbestblockhash"), Quoted(Tip()->BlockHash()));
    EXPECT_EQ(RunRpc("getblockhash", {3}), Quoted(Tip()->BlockHash()));
    // Height 2 is the parent of the tip at height 3, which shows that the lookup follows the best
    // chain downwards.
    EXPECT_EQ(RunRpc("getblockhash", {2}), Quoted(Tip()->pprev->BlockHash()));
    // One above the tip, one below zero, and 2^40, whose low 32 bits are zero: cut to 32 bits it
    // would pass as height 0 and return the genesis hash.
    for (const JsonValue& height : {JsonValue(4), JsonValue(-1), JsonValue(int64_t{1} << 40)}) {
        EXPECT_EQ(RunRpc("getblockhash", {height}), RpcErrorText(RpcMiscError, "Block number out of range."));
        EXPECT_EQ(RunRpc("getblockbynumber", {height}), RpcErrorText(RpcMiscError, "Block number out of range."));
    }
    // A number given as a string is not converted; it is an error of type, not of range.
    EXPECT_EQ(RunRpc("getblockhash", {"1"}), RpcErrorText(RpcMiscError, "value is type str, expected int"));
    // Too many or too few arguments answer with the usage text of the command.
    EXPECT_EQ(RunRpc("getblockcount", {1}), RpcUsage("getblockcount"));
    EXPECT_EQ(RunRpc("getblockhash"), RpcUsage("getblockhash"));
    EXPECT_EQ(RunRpc("getblock", {"00", false, 1}), RpcUsage("getblock"));
}

TEST_F(RpcChainTest, BlockObjectsHaveTheirMembersInOrder) {
    const std::string strGenesis = NetworkGenesisHash().ToHex();
    // Has to run before the chain grows: the text holds one confirmation and no next block, which
    // is true only while the genesis block is the tip.
    EXPECT_EQ(RunRpc("getblock", {strGenesis}), GENESIS_GOLDEN);
    EXPECT_EQ(RunRpc("getblock", {strGenesis, true}), GENESIS_TXINFO_GOLDEN);
    // Looking up by height or by hash must give the same object.
    EXPECT_EQ(RunRpc("getblockbynumber", {0, true}), GENESIS_TXINFO_GOLDEN);

    // A stake block off the best chain: no confirmation, no next block, the signature after the transactions.
    const CBlockIndexEntry* pindexStake = IndexStakeBlock(pindexGenesis);
    EXPECT_EQ(RunRpc("getblock", {pindexStake->BlockHash().ToHex()}), STAKE_GOLDEN);

    // A block in the middle of the best chain names both neighbours; the tip has one confirmation.
    ExtendTo(2);
    // Copied into a variable of its own, so the pointers that find returns below stay valid after
    // the reply is gone.
    const JsonObject middle = rpcCommandTable.run("getblockbynumber", {1}).getObject();
    EXPECT_EQ(MemberNames(middle), (std::vector<std::string>{"hash",          "confirmations",
                                                             "size",          "height",
                                                             "version",       "merkleroot",
                                                             "mint",          "time",
                                                             "nonce",         "bits",
                                                             "difficulty",    "blocktrust",
                                                             "chaintrust",    "previousblockhash",
                                                             "nextblockhash", "flags",
                                                             "proofhash",     "entropybit",
                                                             "modifier",      "tx"}));
    // Height 1 under a tip at height 2 gives 2 - 1 + 1 = 2 confirmations; the tip itself gives 1.
    EXPECT_EQ(WriteJsonCompact(*middle.find("confirmations")), "2");
    EXPECT_EQ(WriteJsonCompact(*middle.find("previousblockhash")), Quoted(NetworkGenesisHash()));
    EXPECT_EQ(WriteJsonCompact(*middle.find("nextblockhash")), Quoted(Tip()->BlockHash()));
    const JsonObject tip = rpcCommandTable.run("getblock", {Tip()->BlockHash().ToHex()}).getObject();
    EXPECT_EQ(WriteJsonCompact(*tip.find("confirmations")), "1");
    // At the tip the member is left out altogether, not set to null.
    EXPECT_EQ(tip.find("nextblockhash"), nullptr);
}

TEST_F(RpcChainTest, TransactionDetailsBeginWithTheIdTwice) {
    ExtendTo(1);
    const JsonObject block = rpcCommandTable.run("getblockbynumber", {1, true}).getObject();
    const JsonArray& txs = block.find("tx")->getArray();
    // The block holds its coinbase alone. The assertions here and on the size below end the test
    // before an index could run past the end.
    ASSERT_EQ(txs.size(), 1u);
    const JsonObject& tx = txs[0].getObject();
    ASSERT_GE(tx.size(), 2u);
    EXPECT_EQ(tx[0].first, "txid");
    // Read by index, because find would return the first "txid" both times.
    EXPECT_EQ(tx[1].first, "txid");
    EXPECT_EQ(tx[0].second, tx[1].second);
    EXPECT_EQ(WriteJsonCompact(tx[0].second), Quoted(FundingCoinbase().GetHash()));
    // Shown without a block position: no block members.
    EXPECT_EQ(tx.find("blockhash"), nullptr);
}

TEST_F(RpcChainTest, UnknownAndUnreadableBlocksAreErrors) {
    // Well-formed as a hash, but no block has it.
    EXPECT_EQ(RunRpc("getblock", {std::string(64, '1')}), RpcErrorText(RpcInvalidAddressOrKey, "Block not found"));
    // Not hex at all: read as far as it is hex, which names no block.
    EXPECT_EQ(RunRpc("getblock", {"not a hash"}), RpcErrorText(RpcInvalidAddressOrKey, "Block not found"));
    EXPECT_EQ(RunRpc("getblock", {5}), RpcErrorText(RpcMiscError, "value is type int, expected str"));
    // The block exists, so the type of the second argument is the one thing wrong here.
    EXPECT_EQ(RunRpc("getblock", {NetworkGenesisHash().ToHex(), "yes"}),
              RpcErrorText(RpcMiscError, "value is type str, expected bool"));

    // An entry whose block the files do not hold (a cut block file) answers an error, not a made-up object.
    ExtendTo(2);
    // The parent of the tip at height 2, so the same block can be asked for by hash and as number
    // 1.
    CBlockIndexEntry* pindex = Tip()->pprev;
    const uint32_t nSavedPos = pindex->nBlockPos;
    // Points far beyond the data of the small test chain. The entry is still found by its hash,
    // and only the read of the block fails.
    pindex->nBlockPos = 0x7fffff00;
    EXPECT_EQ(RunRpc("getblock", {pindex->BlockHash().ToHex()}),
              RpcErrorText(RpcMiscError, "Can't read block from disk"));
    EXPECT_EQ(RunRpc("getblockbynumber", {1}), RpcErrorText(RpcMiscError, "Can't read block from disk"));
    pindex->nBlockPos = nSavedPos;
    // With the position restored the read works again, so the errors came from the position alone.
    EXPECT_NE(RunRpc("getblockbynumber", {1}), RpcErrorText(RpcMiscError, "Can't read block from disk"));
}

TEST_F(RpcChainTest, DifficultyReportsEachKindAndTheSearchInterval) {
    // A global of the staking search. It is put back to zero right after the call, before any
    // check can end the test.
    nLastStakeSearchSpan = 60;
    const JsonObject difficulty = rpcCommandTable.run("getdifficulty", {}).getObject();
    nLastStakeSearchSpan = 0;
    EXPECT_EQ(MemberNames(difficulty), (std::vector<std::string>{"proof-of-work", "proof-of-stake",
                                                                 "proof-of-stake (flash)", "search-interval"}));
    double dGenesis = 0;
    {
        // The scope ends the lock as soon as the figure is read.
        LOCK(cs_main);
        dGenesis = DifficultyOf(pindexGenesis);
    }
    // Only the genesis block: every kind falls back to it.
    EXPECT_EQ(difficulty.find("proof-of-work")->getReal(), dGenesis);
    // The genesis block is a work block, yet both stake kinds report its difficulty, since the
    // chain has no stake block.
    EXPECT_EQ(difficulty.find("proof-of-stake")->getReal(), dGenesis);
    EXPECT_EQ(difficulty.find("proof-of-stake (flash)")->getReal(), dGenesis);
    EXPECT_EQ(difficulty.find("search-interval")->getInt64(), 60);
}

TEST_F(RpcChainTest, CheckpointShowsItsBlockPolicyAndMaster) {
    {
        // The checkpoint hash has a lock of its own, which is held just for the assignment.
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        Checkpoints::hashSyncCheckpoint = NetworkGenesisHash();
    }
    // Built from the time in the index entry, so the expected text follows the genesis block.
    const std::string strTime = FormatUtcDateTime("%Y-%m-%d %H:%M:%S UTC", pindexGenesis->nTime);
    // The members common to the replies below; each check adds what follows the timestamp.
    const std::string strStart =
        "{\"synccheckpoint\":" + Quoted(NetworkGenesisHash()) + ",\"height\":0,\"timestamp\":\"" + strTime + "\"";
    EXPECT_EQ(RunRpc("getcheckpoint"), strStart + ",\"policy\":\"strict\"}");
    Checkpoints::syncCheckpointPolicy = Checkpoints::CPPOLICY_ADVISORY;
    // Setting the option adds "checkpointmaster"; once it is erased the member is gone, not false.
    mapOptions["-checkpointkey"] = "";
    EXPECT_EQ(RunRpc("getcheckpoint"), strStart + ",\"policy\":\"advisory\",\"checkpointmaster\":true}");
    Checkpoints::syncCheckpointPolicy = Checkpoints::CPPOLICY_PERMISSIVE;
    mapOptions.erase("-checkpointkey");
    EXPECT_EQ(RunRpc("getcheckpoint"), strStart + ",\"policy\":\"permissive\"}");
    // None of the three named policies, so the reply leaves the policy out and is otherwise
    // complete.
    Checkpoints::syncCheckpointPolicy = 7;
    EXPECT_EQ(RunRpc("getcheckpoint"), strStart + "}");
    EXPECT_EQ(RunRpc("getcheckpoint", {1}), RpcUsage("getcheckpoint"));

    // Before the index is loaded there is no checkpoint block to describe.
    ResetChainState();
    EXPECT_EQ(RunRpc("getcheckpoint"), RpcErrorText(RpcInvalidAddressOrKey, "Block not found"));
}

TEST_F(RpcChainTest, MemoryPoolListsPooledIdsInOrder) {
    EXPECT_EQ(RunRpc("getrawmempool"), "[]");
    ExtendTo(11);
    const CTransaction txFunding = FundingCoinbase();
    const CTransaction tx0 = Spend(txFunding, 0);
    const CTransaction tx1 = Spend(txFunding, 1);
    ASSERT_TRUE(Accept(tx0));
    ASSERT_TRUE(Accept(tx1));
    // Which of the two ids is smaller depends on their hashes, so the order is worked out here.
    // The pool is listed by ascending id, not by time of arrival.
    const uint256 hashLow = std::min(tx0.GetHash(), tx1.GetHash());
    const uint256 hashHigh = std::max(tx0.GetHash(), tx1.GetHash());
    EXPECT_EQ(RunRpc("getrawmempool"), "[" + Quoted(hashLow) + "," + Quoted(hashHigh) + "]");
    EXPECT_EQ(RunRpc("getrawmempool", {true}), RpcUsage("getrawmempool"));
}

// A cent is 1000000 units: 0.019 is 1900000 units and becomes 1000000. The smallest amount taken,
// 0.0001, is itself below a cent and so sets the fee to 0. Just under it, 0.00009 answers with the
// usage text, while zero, negative and huge amounts are invalid.
TEST_F(RpcChainTest, FeeIsRoundedDownToWholeCents) {
    struct Case {
        JsonValue amount;
        std::string strResult;
        int64_t nFee; // the fee afterwards
    };
    const std::string strInvalid = RpcErrorText(RpcTypeError, "Invalid amount");
    const Case cases[] = {
        {0.019, "true", 1000000},
        {1, "true", COIN_UNITS},
        {0.0001, "true", 0},
        {0.0099999, "true", 0},
        {0.00009, RpcUsage("settxfee"), 7},
        {0, strInvalid, 7},
        {-0.5, strInvalid, 7},
        {1e12, strInvalid, 7},
        {"0.1", RpcErrorText(RpcMiscError, "value is type str, expected real"), 7},
    };
    for (const Case& c : cases) {
        // No accepted row results in 7, so finding it afterwards proves that a refused call left
        // the fee alone.
        nUserTxFee = 7;
        EXPECT_EQ(RunRpc("settxfee", {c.amount}), c.strResult) << WriteJsonCompact(c.amount);
        EXPECT_EQ(nUserTxFee, c.nFee) << WriteJsonCompact(c.amount);
    }
    EXPECT_EQ(RunRpc("settxfee"), RpcUsage("settxfee"));
}

// The top byte of the bits is an exponent in base 256, so one step down makes the difficulty 256
// times larger and two steps 65536 times. A smaller mantissa raises it too: 65535 / 32767 is about
// 2.
TEST_F(ChainFiguresTest, DifficultyScalesByTheCompactExponent) {
    struct Case {
        uint32_t nBits;
        double dDifficulty;
    };
    const Case cases[] = {
        {0x1d00ffff, 1.0},     {0x1c00ffff, 256.0}, {0x1e00ffff, 1.0 / 256}, {0x1d007fff, 65535.0 / 0x7fff},
        {0x1b00ffff, 65536.0},
    };
    LOCK(cs_main);
    for (const Case& c : cases) {
        // A bare entry is enough, as the difficulty of a given entry comes from its bits alone.
        CBlockIndexEntry entry;
        entry.nBits = c.nBits;
        EXPECT_DOUBLE_EQ(DifficultyOf(&entry), c.dDifficulty) << std::hex << c.nBits;
    }
    // No tip: 1. With a tip: the newest work entry, here below a stake entry.
    EXPECT_EQ(DifficultyOf(nullptr), 1.0);
    CBlockIndexEntry* pindexWork = chain.Add(nullptr, 1000, false, 0x1c00ffff);
    // The stake tip would give 1/256, so the 256 expected below can come from the work entry under
    // it only.
    chain.SetBestChain(chain.Add(pindexWork, 1100, true, 0x1e00ffff));
    EXPECT_EQ(DifficultyOf(nullptr), 256.0);
}

// The weight is the sum of the stake blocks' difficulties times 2^32, divided by the seconds
// between the oldest and the newest of them.
TEST_F(ChainFiguresTest, StakeWeightSumsTheLastStakeBlocksOverTheirSpan) {
    LOCK(cs_main);
    // Without a tip there is nothing to sum, and the result is 0.
    EXPECT_EQ(EstimateNetStakeWeight(), 0.0);
    CBlockIndexEntry* pindex = chain.Add(nullptr, TEST_DAY_START);
    pindex = chain.Add(pindex, TEST_DAY_START + 60, true);
    chain.SetBestChain(pindex);
    // One stake block has no span.
    EXPECT_EQ(EstimateNetStakeWeight(), 0.0);
    // Work blocks between stake blocks count neither their difficulty nor break the span.
    pindex = chain.Add(pindex, TEST_DAY_START + 100);
    pindex = chain.Add(pindex, TEST_DAY_START + 180, true, 0x1c00ffff);
    chain.SetBestChain(pindex);
    // The stake blocks lie at 60 and 180 seconds, so the span is 120; their difficulties are 1 and
    // 256. The work block at 100 seconds adds nothing to the sum.
    EXPECT_DOUBLE_EQ(EstimateNetStakeWeight(), (1.0 + 256.0) * 4294967296.0 / 120);

    // Only the last 72 stake blocks: 72 difficulties over 71 gaps of 10 s.
    std::vector<uint32_t> vTimes;
    // With 100 new blocks the window of 72 lies wholly among them. The earlier block of difficulty
    // 256 must drop out, or the sum would be far too large.
    for (uint32_t i = 1; i <= 100; i++)
        vTimes.push_back(TEST_DAY_START + 1000 + 10 * i);
    chain.SetBestChain(chain.Extend(pindex, vTimes, true).back());
    EXPECT_DOUBLE_EQ(EstimateNetStakeWeight(), 72 * 4294967296.0 / 710);
}

// The rate is difficulty times 2^32 hashes, divided by the average spacing of work blocks and
// given in millions per second, hence 4294.967296. The average starts at 30 s, and each work block
// then moves it by 2/73 of the way to the newest gap.
TEST_F(ChainFiguresTest, HashRateAveragesTheWorkSpacing) {
    LOCK(cs_main);
    CBlockIndexEntry* pindexGenesis = chain.Add(nullptr, TEST_DAY_START);
    chain.SetBestChain(pindexGenesis);
    // The genesis entry alone: the starting spacing of 30 s.
    EXPECT_DOUBLE_EQ(EstimatePowHashRate(), 4294.967296 / 30);
    // 30 (genesis), then (71 * 30 + 2 * 3650) / 73 = 129; the stake entry between is passed over.
    CBlockIndexEntry* pindex = chain.Add(pindexGenesis, TEST_DAY_START + 100, true);
    // The quotient is 129.18, cut to 129 by integer division. Measured from the stake entry at 100
    // s the gap would be 3550 and the result 126, so the test can tell the two apart.
    chain.SetBestChain(chain.Add(pindex, TEST_DAY_START + 3650));
    EXPECT_DOUBLE_EQ(EstimatePowHashRate(), 4294.967296 / 129);
    // A block stamped before its predecessor pulls the average down, never below 30 s.
    chain.SetBestChain(chain.Add(pindexGenesis, TEST_DAY_START - 100000, false, 0x1c00ffff));
    // (71 * 30 - 2 * 100000) / 73 is negative and is raised to 30. The new block forks off at the
    // genesis block, so this step also replaces the former tip.
    EXPECT_DOUBLE_EQ(EstimatePowHashRate(), 256.0 * 4294.967296 / 30);
}

namespace {

// The facts kept with the tip, against the walks from the tip that define them, along a chain of work and stake
// blocks in and out of the flash hours, through reorganisations to shorter and longer branches.
TEST_F(ChainFiguresTest, TipFactsFollowTheTipThroughReorganisations) {
    LOCK(cs_main);
    // Works out each fact anew from the current tip and compares it with what TipFacts returns. It
    // is called after every move of the tip, and pszWhen names the move in a failure message.
    auto expectWalks = [](const char* pszWhen) {
        SCOPED_TRACE(pszWhen);
        const CTipFacts& facts = TipFacts();
        EXPECT_EQ(facts.pindexTip, pindexChainTip);
        EXPECT_EQ(facts.pindexLastWork, LastBlockOfKind(pindexChainTip, false));
        EXPECT_EQ(facts.pindexLastStake, LastBlockOfKind(pindexChainTip, true));
        // The two flash-state walks start at different entries: this one at the last stake block,
        // the next one at the tip itself.
        EXPECT_EQ(facts.pindexLastPlainStake, LastStakeBlockOfFlashState(LastBlockOfKind(pindexChainTip, true), false));
        EXPECT_EQ(facts.pindexLastFlashStake, LastStakeBlockOfFlashState(pindexChainTip, true));
        // The spacing average and the stake weight as walks over the whole chain compute them.
        std::vector<const CBlockIndexEntry*> vChain;
        // Inserting at the front turns the walk from the tip into a list that starts at the
        // genesis block, the order the average below needs.
        for (const CBlockIndexEntry* p = pindexChainTip; p != nullptr; p = p->pprev)
            vChain.insert(vChain.begin(), p);
        int64_t nSpacing = 30;
        // The genesis block is its own predecessor here, so its gap is 0: (71 * 30 + 0) / 73 = 29
        // is raised to 30, the starting value.
        const CBlockIndexEntry* pindexPrevWork = vChain.front();
        for (const CBlockIndexEntry* p : vChain) {
            if (p->IsStakeEntry()) continue;
            // Division and lower bound apply at every step, so the result depends on going from
            // the oldest block to the newest; summing the gaps first would give another number.
            nSpacing = std::max<int64_t>(30, (71 * nSpacing + 2 * (p->BlockTime() - pindexPrevWork->BlockTime())) / 73);
            pindexPrevWork = p;
        }
        EXPECT_EQ(facts.nWorkSpacing, nSpacing);
        double dSum = 0;
        // Unsigned on purpose: a block stamped before its predecessor makes a gap that wraps, and
        // the sum wraps back. The cast to int32_t below then restores the sign of the whole span.
        uint32_t nSpan = 0;
        int nStakes = 0;
        const CBlockIndexEntry* pindexPrevStake = nullptr;
        // Newest first, ending at 72 stake blocks or at the genesis block, whichever comes sooner.
        for (auto it = vChain.rbegin(); it != vChain.rend() && nStakes < 72; ++it) {
            if (!(*it)->IsStakeEntry()) continue;
            dSum += DifficultyOf(*it) * 4294967296.0;
            // No gap is added for the first stake block met, so n blocks give n - 1 gaps.
            if (pindexPrevStake != nullptr) nSpan += pindexPrevStake->nTime - (*it)->nTime;
            pindexPrevStake = *it;
            nStakes++;
        }
        // A span of zero, as with no stake block or a single one, gives 0 instead of a division by
        // zero. The comparison allows for rounding, as the terms may be added in another order.
        EXPECT_DOUBLE_EQ(facts.dNetStakeWeight, nSpan == 0 ? 0.0 : dSum / static_cast<int32_t>(nSpan));
    };

    // A pattern of kinds and times that crosses the day's first flash hour (the second hour) twice.
    std::mt19937 random(11); // seeded: the same chain every run
    CBlockIndexEntry* pindexGenesis = chain.Add(nullptr, TEST_DAY_START);
    chain.SetBestChain(pindexGenesis);
    expectWalks("genesis alone");
    // The position in this list equals the height, which the picks of 150 and 299 below rely on.
    std::vector<CBlockIndexEntry*> vMain{pindexGenesis};
    uint32_t nTime = TEST_DAY_START;
    for (int i = 0; i < 300; i++) {
        // Steps of 20 to 79 seconds, so the times always rise along the main chain.
        nTime += 20 + static_cast<uint32_t>(random() % 60);
        // About two blocks in three are stake blocks, so runs of both kinds occur.
        const bool fStake = random() % 3 != 0;
        // The small change in the bits gives neighbouring blocks different difficulties; a weight
        // summed over the wrong blocks would then come out different.
        vMain.push_back(chain.Add(vMain.back(), nTime, fStake, fStake ? 0x1e00ffff - (i % 7) : 0x1d00ffff - (i % 5)));
        // One block at a time, then several at once.
        if (i < 20 || i % 37 == 0) {
            // After the first 20 blocks the tip moves at multiples of 37 only, so the facts have
            // to catch up over dozens of blocks at once.
            chain.SetBestChain(vMain.back());
            expectWalks("extended");
        }
    }
    chain.SetBestChain(vMain.back());
    expectWalks("the whole main chain");

    // A branch from the middle, shorter, then longer than the main chain; and back.
    CBlockIndexEntry* pindexFork = vMain[150];
    // Two stake blocks on height 150 make a tip at 152, so 150 blocks of the main chain are left
    // for a branch far shorter than it.
    std::vector<CBlockIndexEntry*> vBranch = chain.Extend(pindexFork, {nTime + 10, nTime + 70}, true, 0x1c00ffff);
    chain.SetBestChain(vBranch.back());
    expectWalks("reorganised to a branch");
    // Brings the branch to height 352, above the main chain. The 200 blocks share one time, so
    // after the first gap the others are 0 and the spacing average falls step by step.
    const std::vector<CBlockIndexEntry*> vLonger = chain.Extend(vBranch.back(), std::vector<uint32_t>(200, nTime + 7200));
    chain.SetBestChain(vLonger.back());
    expectWalks("the branch extended by work blocks");
    // Goes back through the fork to height 299, one below the former tip, so facts remembered for
    // the old tip at 300 would be wrong here.
    chain.SetBestChain(vMain[299]);
    expectWalks("back to the main chain below its old tip");
    // A single step forward onto a block that was the tip before; its facts must come out as they
    // did the first time.
    chain.SetBestChain(vMain.back());
    expectWalks("the main chain's tip again");
}

} // namespace

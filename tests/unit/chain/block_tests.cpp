/*
 * Checks block hashing, Merkle trees, serialization, stake helpers and log text against values the
 * tests work out separately. Small helpers supply the references: one hashes a pair of Merkle
 * nodes, another runs scrypt directly on header bytes. The last tests hash many headers at once
 * and compare each result with hashing it alone. Those tests share two things that outlive a
 * single block object, the worker count and the remembered header hashes, so they pick header
 * times not used before and set the worker count back to 0 at the end.
 */
#include "testutil/chainfixtures.h"

#include "chain/block.h"
#include "chain/headerhashahead.h"
#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "util/streams.h"
#include "util/workerpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// Joins the two 32-byte values in memory order, left before right, and hashes the 64 bytes twice.
// This is the rule for a parent node, written out apart from the tree code.
uint256 HashPair(const uint256& a, const uint256& b) {
    unsigned char pair[64];
    std::memcpy(pair, a.begin(), 32);
    std::memcpy(pair + 32, b.begin(), 32);
    return DoubleSha256(std::span<const unsigned char>(pair, sizeof(pair)));
}

// Leaves the header untouched, so hashMerkleRoot stays zero until a caller stores the result of
// MakeMerkleTree in it.
CBlock BlockOfSpends(size_t nTx) {
    CBlock block;
    for (size_t i = 0; i < nTx; i++)
        block.vtx.push_back(MakeSpendTx(i + 1));
    return block;
}

class BlockTest : public ChainTest {};

TEST_F(BlockTest, MerkleTreeShapes) {
    // (transactions, tree entries): each level halves, rounding up, and an odd level pairs its last entry with
    // itself.
    const std::pair<size_t, size_t> shapes[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {5, 11}, {7, 14}};
    // Five transactions give levels of 5, 3, 2 and 1, together 11 entries; seven give 7, 4, 2 and
    // 1, together 14. An empty block has no entries and a zero root.
    for (const auto& [nTx, nEntries] : shapes) {
        const CBlock block = BlockOfSpends(nTx);
        // The call works on a const block although it fills vMerkleTree, so the tree acts as a
        // cache and not as part of the block's value.
        const uint256 root = block.MakeMerkleTree();
        ASSERT_EQ(block.vMerkleTree.size(), nEntries) << nTx;
        EXPECT_EQ(root, nTx == 0 ? uint256() : block.vMerkleTree.back()) << nTx;
        for (size_t i = 0; i < nTx; i++)
            EXPECT_EQ(block.vMerkleTree[i], block.vtx[i].GetHash());
    }
}

TEST_F(BlockTest, MerkleRootsOfSmallBlocks) {
    const CBlock one = BlockOfSpends(1);
    EXPECT_EQ(one.MakeMerkleTree(), one.vtx[0].GetHash());

    const CBlock two = BlockOfSpends(2);
    EXPECT_EQ(two.MakeMerkleTree(), HashPair(two.vtx[0].GetHash(), two.vtx[1].GetHash()));

    const CBlock three = BlockOfSpends(3);
    const uint256 root3 = three.MakeMerkleTree();
    const uint256 id1 = three.vtx[0].GetHash(), id2 = three.vtx[1].GetHash(), id3 = three.vtx[2].GetHash();
    // Leaves fill entries 0 to 2 and the next level entries 3 and 4, so entry 4 is the third leaf
    // paired with itself; the root is entry 5.
    EXPECT_EQ(three.vMerkleTree[4], HashPair(id3, id3));
    EXPECT_EQ(root3, HashPair(HashPair(id1, id2), HashPair(id3, id3)));

    const CBlock five = BlockOfSpends(5);
    std::vector<uint256> ids;
    for (const CTransaction& tx : five.vtx)
        ids.push_back(tx.GetHash());
    // The fifth leaf has no partner, and neither has its parent l1c one level up, so pairing with
    // itself happens twice on the way to the root.
    const uint256 l1a = HashPair(ids[0], ids[1]), l1b = HashPair(ids[2], ids[3]), l1c = HashPair(ids[4], ids[4]);
    EXPECT_EQ(five.MakeMerkleTree(), HashPair(HashPair(l1a, l1b), HashPair(l1c, l1c)));

    // Rebuilding replaces the tree rather than appending to it.
    five.MakeMerkleTree();
    EXPECT_EQ(five.vMerkleTree.size(), 11u);
}

TEST_F(BlockTest, HeaderOnlyKindsWriteAndReadEightyBytes) {
    const CBlock block = MakeStakeBlock(3);
    // Hashing implies the header-only form, while disk and network streams need the extra flag for
    // it.
    for (int nKind : {STREAM_HASHING, STREAM_DISK | STREAM_HEADER_ONLY, STREAM_NETWORK | STREAM_HEADER_ONLY}) {
        CDataStream ss(nKind, CLIENT_VERSION_NUMBER);
        ss << block;
        ASSERT_EQ(ss.size(), BLOCK_HEADER_SIZE) << nKind;
        EXPECT_EQ(block.SerializedSize(nKind), BLOCK_HEADER_SIZE);
        const auto header = block.HeaderBytes();
        EXPECT_TRUE(std::equal(header.begin(), header.end(), reinterpret_cast<const unsigned char*>(&*ss.begin())));

        // Starts with transactions and a signature of its own, so the checks below prove that
        // reading a header clears them and does not just leave them unset.
        CBlock readBack = MakeStakeBlock(2, 7);
        ss >> readBack;
        EXPECT_TRUE(readBack.vtx.empty());
        EXPECT_TRUE(readBack.vchBlockSig.empty());
        EXPECT_EQ(readBack.GetHash(), block.GetHash());
    }
}

TEST_F(BlockTest, FullFormRoundTripsAndMatchesItsComputedSize) {
    CBlock block = MakeStakeBlock(4);
    // A length of 300 no longer fits in one byte and is written as fd 2c 01, which the computed
    // size has to count too.
    block.vtx[2].vout[0].scriptPubKey.assign(300, 0x51); // a 3-byte script length
    // Set to a nonzero value so that the 0 after reading shows the score is not part of the
    // serialized form.
    block.nDoSScore = 5;
    for (int nKind : {STREAM_DISK, STREAM_NETWORK}) {
        CDataStream ss(nKind, CLIENT_VERSION_NUMBER);
        ss << block;
        EXPECT_EQ(ss.size(), block.SerializedSize(nKind));
        CBlock readBack;
        ss >> readBack;
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(readBack.GetHash(), block.GetHash());
        ASSERT_EQ(readBack.vtx.size(), block.vtx.size());
        for (size_t i = 0; i < block.vtx.size(); i++)
            EXPECT_EQ(readBack.vtx[i].GetHash(), block.vtx[i].GetHash());
        EXPECT_EQ(readBack.vchBlockSig, block.vchBlockSig);
        EXPECT_EQ(readBack.nDoSScore, 0);
        EXPECT_TRUE(readBack.vMerkleTree.empty());
    }
    CDataStream viaSerializeTo(STREAM_DISK, CLIENT_VERSION_NUMBER), viaOperator(STREAM_DISK, CLIENT_VERSION_NUMBER);
    block.SerializeTo(viaSerializeTo, STREAM_DISK);
    viaOperator << block;
    EXPECT_EQ(viaSerializeTo.UnreadBytes(), viaOperator.UnreadBytes());
    CDataStream headerOnly(STREAM_DISK, CLIENT_VERSION_NUMBER);
    // The kind passed as argument decides the form, not the kind the stream was opened with: a
    // disk stream receives just the header here.
    block.SerializeTo(headerOnly, STREAM_HASHING);
    EXPECT_EQ(headerOnly.size(), BLOCK_HEADER_SIZE);
}

TEST_F(BlockTest, ForgedTransactionCountFailsAtTheEndOfData) {
    CBlock block = MakeStakeBlock(0);
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << block;
    std::string bytes = ss.UnreadBytes().substr(0, BLOCK_HEADER_SIZE);
    // The prefix fe announces a four-byte little-endian count, here 0x02000000. The explicit
    // length 5 is needed because the literal contains zero bytes and would otherwise end after the
    // first byte.
    bytes += std::string("\xfe\x00\x00\x00\x02", 5); // 32 Mi transactions claimed, none present
    CDataStream forged(bytes, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    CBlock readBack;
    EXPECT_THROW(forged >> readBack, std::ios_base::failure);
    // Memory must follow the data that arrives and not the claimed count, so the vector may have
    // room for one batch at most when the read fails.
    EXPECT_LE(readBack.vtx.capacity(), BLOCK_TX_READ_BATCH);
}

TEST_F(BlockTest, FreshAndCopiedState) {
    CBlock block = MakeStakeBlock(1);
    block.MakeMerkleTree();
    block.nDoSScore = 20;
    // Unlike a trip through a stream, a copy keeps the cached tree and the score.
    const CBlock copy(block);
    EXPECT_EQ(copy.vMerkleTree, block.vMerkleTree);
    EXPECT_EQ(copy.nDoSScore, 20);
    block.Reset();
    EXPECT_EQ(block.nVersion, 1);
    EXPECT_TRUE(!block.hashPrevBlock && !block.hashMerkleRoot);
    // The combined value is zero only if all three fields are zero.
    EXPECT_EQ(block.nTime | block.nBits | block.nNonce, 0u);
    EXPECT_TRUE(block.vtx.empty() && block.vchBlockSig.empty() && block.vMerkleTree.empty());
    EXPECT_EQ(block.nDoSScore, 0);
}

TEST_F(BlockTest, StakeHelpers) {
    const CBlock stake = MakeStakeBlock(1);
    EXPECT_TRUE(stake.IsStakeBlock());
    const auto [outpoint, nTime] = stake.StakeOutpointAndTime();
    EXPECT_EQ(outpoint, COutPoint(uint256(1001), 1));
    EXPECT_EQ(nTime, stake.vtx[1].nTime);

    CBlock work = stake;
    // What marks a stake block is its second transaction, so removing that one turns the rest into
    // a work block.
    work.vtx.erase(work.vtx.begin() + 1); // the second transaction is now an ordinary spend
    CBlock lone = stake;
    // With a single transaction there is no second one to look at; the helpers must return a null
    // outpoint and time 0, not read past the end.
    lone.vtx.resize(1);
    for (const CBlock* block : {&work, &lone}) {
        EXPECT_FALSE(block->IsStakeBlock());
        EXPECT_TRUE(block->StakeOutpointAndTime().first.IsNull());
        EXPECT_EQ(block->StakeOutpointAndTime().second, 0u);
    }
}

TEST_F(BlockTest, RefreshTimeNeverMovesBack) {
    CBlock block;
    // Fifty seconds behind the test clock moves up to the clock, while fifty seconds ahead further
    // down stays as it is. The null argument means no previous block is supplied.
    block.nTime = static_cast<uint32_t>(CHAIN_TEST_TIME - 50);
    block.RefreshTime(nullptr);
    EXPECT_EQ(block.nTime, static_cast<uint32_t>(CHAIN_TEST_TIME));
    block.nTime = static_cast<uint32_t>(CHAIN_TEST_TIME + 50);
    block.RefreshTime(nullptr);
    EXPECT_EQ(block.nTime, static_cast<uint32_t>(CHAIN_TEST_TIME + 50));
}

TEST_F(BlockTest, DescriptionTextInTheLog) {
    CBlock block = BlockOfSpends(3);
    block.nBits = 0x1e0fffff;
    block.nNonce = 42;
    block.vchBlockSig = {0xab, 0x01};
    // Fills the tree for the log but does not store the root, which is why the expected header
    // line still shows a zero Merkle root.
    block.MakeMerkleTree();
    const size_t nLogStart = dataDir.ReadLog().size();
    block.LogDescription();
    const std::string strLog = dataDir.ReadLog(nLogStart);
    const std::string strFirst =
        "CBlock(hash=" + block.GetHash().ToString() + ", ver=1, hashPrevBlock=" + std::string(64, '0') +
        ", hashMerkleRoot=" + std::string(64, '0') + ", nTime=0, nBits=1e0fffff, nNonce=42, vtx=3, vchBlockSig=ab01)\n";
    EXPECT_EQ(strLog.substr(0, strFirst.size()), strFirst);
    EXPECT_NE(strLog.find("  CTransaction(hash=" + block.vtx[0].GetHash().ToString().substr(0, 10)), std::string::npos);
    std::string strTree = "  vMerkleTree: ";
    for (const uint256& hash : block.vMerkleTree)
        strTree += hash.ToString().substr(0, 10) + " ";
    // The tree line must be the very last text logged; the extra 1 accounts for its newline. Three
    // transactions give six entries, each cut to ten digits and followed by a space.
    EXPECT_EQ(strLog.substr(strLog.size() - strTree.size() - 1), strTree + "\n");
}

} // namespace

namespace {

// Headers of consecutive nonces on one block.
std::vector<BlockHeaderBytes> HeadersOfNonces(CBlock& block, size_t n) {
    // Works on the caller's block and leaves its nonce at the last value used. Callers get header
    // i back by setting the nonce to 1000 + i with the other fields unchanged.
    std::vector<BlockHeaderBytes> v;
    for (size_t i = 0; i < n; i++) {
        block.nNonce = static_cast<uint32_t>(1000 + i);
        v.push_back(block.HeaderBytes());
    }
    return v;
}

// Goes straight to scrypt and past GetHash, so a remembered hash cannot influence the reference
// value.
uint256 ScryptOf(const BlockHeaderBytes& header) {
    return ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE>(header));
}

TEST_F(BlockTest, HeadersHashedTogetherOnAnyWorkerCountHashAsAlone) {
    CBlock block = BlockOfSpends(2);
    block.hashMerkleRoot = block.MakeMerkleTree();
    for (const size_t nWorkers : {size_t{1}, size_t{4}}) {
        SetValidationWorkers(nWorkers);
        // Covers the empty batch, a single header, sizes just around eight, and larger batches
        // with an uneven tail.
        for (const size_t nHeaders : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{33}, size_t{100}}) {
            SCOPED_TRACE(std::to_string(nWorkers) + " workers, " + std::to_string(nHeaders) + " headers");
            // Gives each combination its own time, for example 1100 for one worker with 100
            // headers and 4033 for four workers with 33, so no header repeats an earlier round.
            block.nTime = static_cast<uint32_t>(nWorkers * 1000 + nHeaders); // headers not hashed before
            const std::vector<BlockHeaderBytes> vHeaders = HeadersOfNonces(block, nHeaders);
            const std::vector<uint256> vHashes = HashBlockHeaders(vHeaders);
            ASSERT_EQ(vHashes.size(), nHeaders);
            for (size_t i = 0; i < nHeaders; i++)
                EXPECT_EQ(vHashes[i], ScryptOf(vHeaders[i])) << i;
        }
    }
    // The worker count outlives this test, so it is set back for those that follow.
    SetValidationWorkers(0);
}

// A batch hashed ahead gives its hashes a lane group at a time: a caller that needs the first blocks waits for
// their group alone, and what it has not asked for yet is not remembered yet, with workers and without.
TEST_F(BlockTest, HeadersHashedAheadAreFinishedGroupByGroup) {
    CBlock block = BlockOfSpends(2);
    block.hashMerkleRoot = block.MakeMerkleTree();
    for (const size_t nWorkers : {size_t{1}, size_t{3}}) {
        SCOPED_TRACE(std::to_string(nWorkers) + " workers");
        SetValidationWorkers(nWorkers);
        block.nTime = static_cast<uint32_t>(7000 + nWorkers);
        // Three full groups and a tail of five, which the last step below expects to be finished
        // as one shorter group.
        const std::vector<BlockHeaderBytes> vHeaders = HeadersOfNonces(block, 3 * HEADER_HASH_LANES + 5);
        // Demands an exact boundary: headers before nEnd must be known and those from nEnd on must
        // not be, so finishing too much fails as well as finishing too little.
        const auto KnownBelow = [&](size_t nEnd) {
            for (size_t i = 0; i < vHeaders.size(); i++)
                if (IsBlockHeaderHashKnown(vHeaders[i]) != (i < nEnd)) return false;
            return true;
        };
        CHeaderHashesAhead ahead(*ValidationWorkers(), vHeaders);
        // Starting the batch may already have workers hashing, but nothing counts as known until
        // it is asked for.
        EXPECT_TRUE(KnownBelow(0));
        struct Step {
            size_t nThrough;
            size_t nKnownBelow;
        };
        // The argument is an index, not a count: asking for 3 finishes the whole first group, and
        // asking for HEADER_HASH_LANES is the first request to reach the second. Smaller indexes
        // asked for later change nothing.
        for (const Step step : {Step{3, HEADER_HASH_LANES}, Step{HEADER_HASH_LANES - 1, HEADER_HASH_LANES},
                                Step{0, HEADER_HASH_LANES}, Step{HEADER_HASH_LANES, 2 * HEADER_HASH_LANES},
                                Step{3 * HEADER_HASH_LANES, vHeaders.size()}}) {
            ahead.FinishThrough(step.nThrough);
            EXPECT_TRUE(KnownBelow(step.nKnownBelow)) << step.nThrough;
        }
        // All groups are finished by now, so this also checks that finishing again does no harm.
        ahead.Finish();
        for (size_t i = 0; i < vHeaders.size(); i++) {
            block.nNonce = static_cast<uint32_t>(1000 + i);
            EXPECT_EQ(block.GetHash(), ScryptOf(vHeaders[i])) << i;
        }
    }
    SetValidationWorkers(0);
}

TEST_F(BlockTest, RememberedHashesServeOnlyTheirOwnHeadersEvenPastTheBound) {
    CBlock block = BlockOfSpends(2);
    block.hashMerkleRoot = block.MakeMerkleTree();
    block.nTime = 5;
    // One header more than the bound, so they cannot all be remembered at the same time.
    const std::vector<BlockHeaderBytes> vHeaders = HeadersOfNonces(block, KNOWN_HEADER_HASHES + 1);
    const std::vector<uint256> vHashes = HashBlockHeaders(vHeaders);
    // Every block with one of the headers gets the hash its header hashes to; any other header is hashed.
    for (const size_t i : {size_t{0}, size_t{1}, size_t{2000}, KNOWN_HEADER_HASHES}) {
        block.nNonce = static_cast<uint32_t>(1000 + i);
        EXPECT_EQ(block.GetHash(), vHashes[i]) << i;
        EXPECT_EQ(block.GetHash(), ScryptOf(block.HeaderBytes())) << i;
    }
    // Nonce 1001 was hashed with time 5, so changing only the time to 6 makes a header outside the
    // batch. A lookup that ignored the time would wrongly return vHashes[1].
    block.nNonce = 1001;
    block.nTime = 6;
    EXPECT_EQ(block.GetHash(), ScryptOf(block.HeaderBytes()));
    EXPECT_NE(block.GetHash(), vHashes[1]);
}

} // namespace

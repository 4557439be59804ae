/*
 * Runs the synchronized checkpoint code against a hand-built block index, an index database in the
 * test's data directory and a peer that records what is asked of it. Received makes a signed
 * message as it would come off the network and Process hands it to ProcessSyncCheckpoint; the
 * tests then read the outcome from the global current, pending and invalid hashes, the stored
 * hash, the log and the peer's records. As that state is global, the fixture resets it before and
 * after each test. The tests of CheckpointPolicyTest run once per policy.
 */
#include "chain/checkpoints.h"

#include "chain/block.h"
#include "chain/chainparams.h"
#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "chain/orphanblocks.h"
#include "chain/txdb.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "testutil/chainfixtures.h"
#include "testutil/grindnonce.h"
#include "testutil/testindex.h"
#include "util/bignum.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Checkpoints;

namespace {

// A peer that records what the checkpoint code asks of it.
class CRecordingPeer : public CChainPeer {
public:
    std::vector<std::pair<std::string, std::vector<unsigned char>>> messages;
    // Each pair holds the entry where the request starts and the hash where it stops.
    std::vector<std::pair<const CBlockIndexEntry*, uint256>> blockInventoryRequests;
    std::vector<uint256> blockRequests;

    void QueueMessage(const char* pszCommand, const CDataStream& payload) override {
        // The payload is copied out because the stream is only borrowed for the call, while
        // CheckpointsSent decodes the messages later.
        messages.emplace_back(pszCommand, std::vector<unsigned char>(payload.begin(), payload.end()));
    }
    void RequestBlockInventory(const CBlockIndexEntry* pindexBegin, const uint256& hashStop) override {
        blockInventoryRequests.emplace_back(pindexBegin, hashStop);
    }
    void RequestBlock(const uint256& hashBlock) override { blockRequests.push_back(hashBlock); }
    void QueueBlockInventory(const uint256&) override {}
    void Misbehaving(int) override {}

    // The checkpoint hashes of the "checkpoint" messages queued, decoded as a receiving node would.
    std::vector<uint256> CheckpointsSent() const {
        std::vector<uint256> vHashes;
        for (const auto& [strCommand, vchPayload] : messages) {
            // A queued message of another kind fails the test here, so callers needn't check the
            // commands themselves.
            EXPECT_EQ(strCommand, "checkpoint");
            CDataStream ss(vchPayload, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
            CSyncCheckpoint checkpoint;
            ss >> checkpoint;
            // CheckSignature has to run before the hash is read: it fills hashCheckpointBlock from
            // the signed bytes, and until then the body fields are null.
            EXPECT_TRUE(checkpoint.CheckSignature());
            vHashes.push_back(checkpoint.hashCheckpointBlock);
        }
        return vHashes;
    }
};

// Holds plain pointers and owns no peer, so a peer that a test adds must stay alive for as long as
// the checkpoint code may walk the list.
class CTestPeerList : public CChainPeerList {
public:
    std::vector<CChainPeer*> peers;
    void ForEachPeer(const std::function<void(CChainPeer&)>& fn) override {
        for (CChainPeer* ppeer : peers)
            fn(*ppeer);
    }
};

// Puts the global state back to "no checkpoint, strict policy, no signing key"; hash 0 stands for
// none. The hash stored in the database isn't touched.
void ResetCheckpointState() {
    LOCK(cs_hashSyncCheckpoint);
    hashSyncCheckpoint = 0;
    hashSyncCheckpointPending = 0;
    hashSyncCheckpointInvalid = 0;
    syncCheckpointMessage.Reset();
    syncCheckpointPendingMessage.Reset();
    syncCheckpointPolicy = CPPOLICY_STRICT;
    checkpointSigningKeyHex.clear();
}

// Gives the key as the hex text that SetCheckpointPrivKey and the -checkpointkey option take.
std::string PrivKeyHex(const CKey& key) {
    const CLockedBytes vch = key.GetPrivKey();
    return ToHexString(vch.begin(), vch.end());
}

// The chain fixture (data directory, pinned clock, main network) with an open index database, a test master key
// pair, one peer in the peer list and a clean checkpoint state.
class CheckpointsTest : public ChainTest {
protected:
    CTestIndex index;
    CKey masterKey;
    CKey otherKey;
    CRecordingPeer peer;
    CTestPeerList peerList;
    // The built-in key text that the test key displaced; TearDown installs it again so that later
    // tests see the original.
    std::string strSavedMasterKey;

    void SetUp() override {
        ChainTest::SetUp();
        masterKey.MakeNewKey(false);
        otherKey.MakeNewKey(false);
        // Installing returns the text it replaces. The messages of the tests are signed with
        // masterKey, so they verify only while this key is installed.
        strSavedMasterKey = InstallCheckpointMasterPubKeyForTest(ToHexString(masterKey.GetPubKey().Raw()));
        ResetCheckpointState();
        // Creates the database, so that the read-only handle in StoredCheckpoint has something to
        // open.
        CTxDB txdb("cr+");
        peerList.peers = {&peer};
        SetChainPeerList(&peerList);
    }
    void TearDown() override {
        // The peer list and the peer are members of this fixture, so the global pointer to the
        // list is cleared before they go away.
        SetChainPeerList(nullptr);
        ResetCheckpointState();
        // The advisory policy sets this global warning, which would otherwise show up in the next
        // test.
        SetStatusWarning("");
        InstallCheckpointMasterPubKeyForTest(strSavedMasterKey);
        ChainTest::TearDown();
    }

    // A checkpoint message as it arrives from a peer: signed, serialized, and read into a fresh object.
    static CSyncCheckpoint Received(const uint256& hash, const CKey& signer) {
        CSyncCheckpoint made;
        made.SetBody(hash);
        // The signature covers the double SHA-256 of the serialized body, not the separate fields,
        // so SetBody has to come first.
        EXPECT_TRUE(signer.SignHash(DoubleSha256(made.vchBody.begin(), made.vchBody.end()), made.vchSignature));
        CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        ss << made;
        // Only vchBody and the signature travel. The fresh object therefore has null body fields
        // until CheckSignature succeeds, just as in a receiving node.
        CSyncCheckpoint received;
        ss >> received;
        return received;
    }

    // A best chain of 0..10, 120 s apart, with the current checkpoint at the given height.
    void StartWithCheckpointAt(int32_t nHeight) {
        index.BuildBestChain(10, 1400000000, 120);
        LOCK2(cs_main, cs_hashSyncCheckpoint);
        // Sets the checkpoint directly, in memory and in the database, without a message or any
        // validation.
        ASSERT_TRUE(WriteSyncCheckpoint(index.AtHeight(nHeight)->BlockHash()));
    }

    // Takes the message by value, since processing fills its body fields; the caller's copy stays
    // as received. Some tests already hold cs_main when they call this, which works because the
    // lock is recursive. A null pfrom means there is no peer to ask for blocks.
    bool Process(CSyncCheckpoint checkpoint, CChainPeer* pfrom = nullptr) {
        LOCK(cs_main);
        return checkpoint.ProcessSyncCheckpoint(pfrom);
    }

    // Reads through a new handle, so it shows what was written to the database and not just the
    // global hash.
    static uint256 StoredCheckpoint() {
        CTxDB txdb("r");
        uint256 hash;
        EXPECT_TRUE(txdb.ReadSyncCheckpointHash(hash));
        return hash;
    }

    // A test takes the size before a step and passes it to LogSince, so that lines of earlier
    // steps can't satisfy a search.
    size_t LogSize() const { return dataDir.ReadLog().size(); }
    std::string LogSince(size_t nFrom) const { return dataDir.ReadLog(nFrom); }
};

} // namespace

// The match is exact: another case, a trailing blank or an unknown word gives the strict policy,
// as does empty text.
TEST(CheckpointPolicyOptionTest, ExactLowerCaseNames) {
    const std::pair<const char*, int32_t> cases[] = {
        {"strict", CPPOLICY_STRICT},         {"", CPPOLICY_STRICT},         {"advisory", CPPOLICY_ADVISORY},
        {"permissive", CPPOLICY_PERMISSIVE}, {"ADVISORY", CPPOLICY_STRICT}, {"Permissive", CPPOLICY_STRICT},
        {"advisory ", CPPOLICY_STRICT},      {"lenient", CPPOLICY_STRICT},
    };
    for (const auto& [pszText, nPolicy] : cases)
        EXPECT_EQ(CheckpointPolicyFromText(pszText), nPolicy) << pszText;

    const OptionMap saved = mapOptions;
    mapOptions["-cppolicy"] = "permissive";
    ReadCheckpointPolicyOption();
    EXPECT_EQ(syncCheckpointPolicy, CPPOLICY_PERMISSIVE);
    // With the option gone, reading it again goes back to strict and doesn't keep the permissive
    // value set just before.
    mapOptions.erase("-cppolicy");
    ReadCheckpointPolicyOption();
    EXPECT_EQ(syncCheckpointPolicy, CPPOLICY_STRICT);
    mapOptions = saved;
}

TEST_F(CheckpointsTest, MessageBytesAndSignature) {
    const CSyncCheckpoint fresh;
    EXPECT_TRUE(fresh.IsNull());

    const uint256 hash("00000000000000000000000000000000000000000000000000000000deadbeef");
    CSyncCheckpoint made;
    made.SetBody(hash);
    // Four bytes of version plus 32 bytes of hash make 36.
    ASSERT_EQ(made.vchBody.size(), CSyncCheckpointBody::SERIALIZED_SIZE);
    // Both fields are little-endian: version 1 is written as 01000000, and the hash text ending in
    // deadbeef starts with efbeadde.
    EXPECT_EQ(ToHexString(made.vchBody), "01000000"
                                         "efbeadde00000000000000000000000000000000000000000000000000000000");
    ASSERT_TRUE(masterKey.SignHash(DoubleSha256(made.vchBody.begin(), made.vchBody.end()), made.vchSignature));

    // Payload: compact size 36, the body, compact size of the signature, the signature.
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << made;
    const std::string strPayload = ToHexString(ss.begin(), ss.end());
    // In hex digits: 2 for the size byte (0x24 is 36) and 72 for the 36 body bytes, so the
    // signature's size byte starts at digit 74.
    EXPECT_EQ(strPayload.substr(0, 2 + 72), "24" + ToHexString(made.vchBody));
    // Compact sizes below 253 take a single byte, which is enough for any signature here.
    EXPECT_EQ(strPayload.substr(74, 2), FormatString("%02x", static_cast<unsigned>(made.vchSignature.size())));
    EXPECT_EQ(ss.size(), 1 + 36 + 1 + made.vchSignature.size());

    CSyncCheckpoint received;
    ss >> received;
    EXPECT_TRUE(received.IsNullBody()); // the body fields come from vchBody only once the signature checked out
    ASSERT_TRUE(received.CheckSignature());
    EXPECT_EQ(received.hashCheckpointBlock, hash);
    EXPECT_EQ(received.nVersion, 1);
}

TEST_F(CheckpointsTest, CheckSignatureRefusals) {
    const uint256 hash(12345);
    const size_t nLog = LogSize();

    CSyncCheckpoint foreign = Received(hash, otherKey);
    EXPECT_FALSE(foreign.CheckSignature());
    // A failed signature leaves the body fields null, so contents that weren't signed by the
    // master key never reach them.
    EXPECT_TRUE(foreign.IsNullBody());
    EXPECT_NE(LogSince(nLog).find("ERROR: CSyncCheckpoint::CheckSignature() : verify signature failed"),
              std::string::npos);

    // A body the master key signed but that is one byte short of a body: the read fails after the signature.
    CSyncCheckpoint shortBody = Received(hash, masterKey);
    // Leaves 35 bytes. They are signed again so that the signature check passes and the failure
    // comes from reading the body.
    shortBody.vchBody.pop_back();
    ASSERT_TRUE(
        masterKey.SignHash(DoubleSha256(shortBody.vchBody.begin(), shortBody.vchBody.end()), shortBody.vchSignature));
    // The inner handler looks at the text and throws again, because EXPECT_THROW itself checks
    // only the type of the exception.
    EXPECT_THROW(
        {
            try {
                (void)shortBody.CheckSignature();
            } catch (const std::ios_base::failure& e) {
                EXPECT_NE(std::string(e.what()).find("CDataStream::read() : end of data"), std::string::npos);
                throw;
            }
        },
        std::ios_base::failure);

    // Bytes after the first 36 are ignored.
    CSyncCheckpoint longBody = Received(hash, masterKey);
    longBody.vchBody.insert(longBody.vchBody.end(), {0xff, 0xee});
    ASSERT_TRUE(
        masterKey.SignHash(DoubleSha256(longBody.vchBody.begin(), longBody.vchBody.end()), longBody.vchSignature));
    EXPECT_TRUE(longBody.CheckSignature());
    EXPECT_EQ(longBody.hashCheckpointBlock, hash);

    // A built-in key text that is no public key.
    InstallCheckpointMasterPubKeyForTest("04abcd");
    // The message is signed with the right key, yet it is refused because the installed text can't
    // be turned into a public key. This gives false, not an exception, and TearDown puts the real
    // key text back.
    CSyncCheckpoint any = Received(hash, masterKey);
    EXPECT_FALSE(any.CheckSignature());
    EXPECT_NE(LogSince(nLog).find("CSyncCheckpoint::CheckSignature() : SetPubKey failed"), std::string::npos);
}

// The checkpoint state machine is the same under every policy; the policy only decides what block acceptance
// does with a block that disagrees (PassesSyncCheckpointPolicy).
class CheckpointPolicyTest : public CheckpointsTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // The policy has to be set after the base SetUp, which resets it to strict; the other way
    // round every run would test the strict policy.
    void SetUp() override {
        CheckpointsTest::SetUp();
        syncCheckpointPolicy = GetParam();
    }
};

TEST_P(CheckpointPolicyTest, AcceptsDescendantsIgnoresEqualAndOlder) {
    StartWithCheckpointAt(2);
    const uint256 hash5 = index.AtHeight(5)->BlockHash();
    size_t nLog = LogSize();
    CSyncCheckpoint checkpoint = Received(hash5, masterKey);
    // Block 5 descends from the current checkpoint at height 2, so it replaces it in memory and in
    // the database.
    EXPECT_TRUE(Process(checkpoint, &peer));
    EXPECT_EQ(hashSyncCheckpoint, hash5);
    EXPECT_EQ(StoredCheckpoint(), hash5);
    EXPECT_EQ(syncCheckpointMessage.vchSignature, checkpoint.vchSignature);
    EXPECT_EQ(hashSyncCheckpointPending, uint256(0));
    EXPECT_NE(LogSince(nLog).find("ProcessSyncCheckpoint: sync-checkpoint at " + hash5.ToHex() + "\n"),
              std::string::npos);

    // The same checkpoint again, and an older one on the same chain: ignored without a log line.
    nLog = LogSize();
    // False means "not adopted" and not "bad": the invalid hash checked below stays 0 for both
    // messages.
    EXPECT_FALSE(Process(Received(hash5, masterKey)));
    EXPECT_FALSE(Process(Received(index.AtHeight(3)->BlockHash(), masterKey)));
    EXPECT_EQ(LogSince(nLog), "");
    EXPECT_EQ(hashSyncCheckpoint, hash5);
    EXPECT_EQ(hashSyncCheckpointInvalid, uint256(0));
    EXPECT_TRUE(peer.messages.empty()); // relaying is the message handler's
}

TEST_P(CheckpointPolicyTest, ConflictsAreMarkedInvalid) {
    StartWithCheckpointAt(5);
    const uint256 hashCurrent = hashSyncCheckpoint;

    // Lower, on another branch.
    CBlockIndexEntry* pindexFork3 = index.Branch(index.AtHeight(2), 1);
    size_t nLog = LogSize();
    // The branch leaves at height 2, so its one block has height 3, below the checkpoint at 5, but
    // it isn't the block at height 3 that the checkpoint descends from.
    EXPECT_FALSE(Process(Received(pindexFork3->BlockHash(), masterKey)));
    EXPECT_EQ(hashSyncCheckpointInvalid, pindexFork3->BlockHash());
    EXPECT_NE(LogSince(nLog).find("ValidateSyncCheckpoint: new sync-checkpoint " + pindexFork3->BlockHash().ToHex() +
                                  " is conflicting with current sync-checkpoint " + hashCurrent.ToHex()),
              std::string::npos);

    // Higher, not descending from the current one.
    CBlockIndexEntry* pindexFork8 = index.Branch(index.AtHeight(4), 4);
    nLog = LogSize();
    // Four blocks on top of height 4 end at height 8. Going back from there to height 5 meets the
    // branch's own block and not the checkpoint.
    EXPECT_FALSE(Process(Received(pindexFork8->BlockHash(), masterKey)));
    // Only the latest refused hash is kept: this one has replaced that of the first conflict.
    EXPECT_EQ(hashSyncCheckpointInvalid, pindexFork8->BlockHash());
    EXPECT_NE(LogSince(nLog).find("is not a descendant of current sync-checkpoint " + hashCurrent.ToHex()),
              std::string::npos);

    EXPECT_EQ(hashSyncCheckpoint, hashCurrent);
    EXPECT_EQ(StoredCheckpoint(), hashCurrent);
}

TEST_P(CheckpointPolicyTest, PendingUntilTheBlockIsIndexed) {
    LOCK(cs_main);
    StartWithCheckpointAt(5);
    CRecordingPeer otherPeer;
    // The second peer takes no part in the message. It is there to show that an adopted checkpoint
    // is relayed to the whole list and not just to the peer that sent it.
    peerList.peers.push_back(&otherPeer);
    const uint256 hash11 = index.NewHash();
    const CSyncCheckpoint checkpoint = Received(hash11, masterKey);

    const size_t nLog = LogSize();
    EXPECT_FALSE(Process(checkpoint, &peer));
    EXPECT_EQ(hashSyncCheckpointPending, hash11);
    EXPECT_EQ(syncCheckpointPendingMessage.vchSignature, checkpoint.vchSignature);
    EXPECT_NE(LogSince(nLog).find("ProcessSyncCheckpoint: pending for sync-checkpoint " + hash11.ToHex() + "\n"),
              std::string::npos);
    // The sender is asked for two things: the block inventory from the present tip up to the
    // checkpoint, and the checkpoint block itself.
    ASSERT_EQ(peer.blockInventoryRequests.size(), 1u);
    EXPECT_EQ(peer.blockInventoryRequests[0].first, pindexChainTip);
    EXPECT_EQ(peer.blockInventoryRequests[0].second, hash11);
    EXPECT_EQ(peer.blockRequests, std::vector<uint256>{hash11});
    EXPECT_TRUE(LeadsToPendingCheckpoint(hash11));
    // An indexed block of the best chain doesn't lead to the pending checkpoint; the wanted block
    // itself does.
    EXPECT_FALSE(LeadsToPendingCheckpoint(index.AtHeight(10)->BlockHash()));

    // Asked for again while it is unknown, not once it is indexed.
    RequestPendingCheckpointBlock(&peer);
    EXPECT_EQ(peer.blockRequests.size(), 2u);
    // While the block is unknown, nothing is accepted and the checkpoint stays pending.
    EXPECT_FALSE(AcceptPendingSyncCheckpoint());

    // Height 11 continues the spacing of the chain: 1400000000 + 11 * 120 = 1400001320.
    index.SetBestChainTo(index.Add(hash11, index.AtHeight(10), 1400001320));
    RequestPendingCheckpointBlock(&peer);
    // Still two requests: the one made by processing and the repeat before the block was indexed.
    EXPECT_EQ(peer.blockRequests.size(), 2u);
    EXPECT_TRUE(AcceptPendingSyncCheckpoint());
    EXPECT_EQ(hashSyncCheckpoint, hash11);
    EXPECT_EQ(StoredCheckpoint(), hash11);
    EXPECT_EQ(hashSyncCheckpointPending, uint256(0));
    EXPECT_TRUE(syncCheckpointPendingMessage.IsNull());
    EXPECT_EQ(syncCheckpointMessage.vchSignature, checkpoint.vchSignature);
    EXPECT_NE(LogSince(nLog).find("AcceptPendingSyncCheckpoint : sync-checkpoint at " + hash11.ToHex() + "\n"),
              std::string::npos);
    // Relayed to every peer, once.
    EXPECT_EQ(peer.CheckpointsSent(), std::vector<uint256>{hash11});
    EXPECT_EQ(otherPeer.CheckpointsSent(), std::vector<uint256>{hash11});
    // Adoption cleared the pending hash, so no block leads to it any more.
    EXPECT_FALSE(LeadsToPendingCheckpoint(hash11));
}

TEST_P(CheckpointPolicyTest, PendingBehindOrphansAsksForTheMissingParent) {
    LOCK(cs_main);
    StartWithCheckpointAt(5);
    // Orphans: missing <- orphan1 <- orphan2, where orphan2 is the checkpoint block.
    const uint256 hashMissing = index.NewHash();
    auto orphan1 = std::make_unique<CBlock>();
    orphan1->hashPrevBlock = hashMissing;
    orphan1->nNonce = 1;
    // The hash has to be taken after the nonce is set and before the block is moved into the map,
    // where its unique_ptr leaves this variable null.
    const uint256 hashOrphan1 = orphan1->GetHash();
    auto orphan2 = std::make_unique<CBlock>();
    orphan2->hashPrevBlock = hashOrphan1;
    orphan2->nNonce = 2;
    const uint256 hashOrphan2 = orphan2->GetHash();
    mapOrphanBlockCopies[hashOrphan1] = std::move(orphan1);
    mapOrphanBlockCopies[hashOrphan2] = std::move(orphan2);

    EXPECT_FALSE(Process(Received(hashOrphan2, masterKey), &peer));
    EXPECT_EQ(hashSyncCheckpointPending, hashOrphan2);
    // The checkpoint block is already held as an orphan, so the request goes to the far end of its
    // chain: the parent of orphan1, which nobody has supplied.
    EXPECT_EQ(peer.blockRequests, std::vector<uint256>{hashMissing});
    EXPECT_TRUE(LeadsToPendingCheckpoint(hashMissing));
    EXPECT_TRUE(LeadsToPendingCheckpoint(hashOrphan2));
    // Only the two ends count, the block being asked for and the checkpoint block; an orphan in
    // between does not.
    EXPECT_FALSE(LeadsToPendingCheckpoint(hashOrphan1));
    // An orphan holds it: the orphan handling fetches the chain, not this request.
    RequestPendingCheckpointBlock(&peer);
    EXPECT_EQ(peer.blockRequests.size(), 1u);
}

TEST_P(CheckpointPolicyTest, PendingThatFailsValidationIsForgotten) {
    StartWithCheckpointAt(5);
    const uint256 hashFork = index.NewHash();
    // Even with no peer to ask, the checkpoint is recorded as pending.
    EXPECT_FALSE(Process(Received(hashFork, masterKey)));
    ASSERT_EQ(hashSyncCheckpointPending, hashFork);

    // Its block turns out to sit on a branch that leaves the chain below the current checkpoint.
    index.Add(hashFork, index.Branch(index.AtHeight(3), 5), 1400002000);
    {
        LOCK(cs_main);
        // The branch leaves at height 3 and has five blocks, 4 to 8, so the fork block sits at
        // height 9 without passing the checkpoint at 5. The pending checkpoint is dropped and
        // marked invalid, and the current one stays.
        EXPECT_FALSE(AcceptPendingSyncCheckpoint());
    }
    EXPECT_EQ(hashSyncCheckpointPending, uint256(0));
    EXPECT_TRUE(syncCheckpointPendingMessage.IsNull());
    EXPECT_EQ(hashSyncCheckpointInvalid, hashFork);
    EXPECT_EQ(hashSyncCheckpoint, index.AtHeight(5)->BlockHash());
}

TEST_P(CheckpointPolicyTest, CheckSyncAndWhatThePolicyMakesOfIt) {
    StartWithCheckpointAt(5);
    // Three blocks on top of height 4 give heights 5 to 7, so the branch has its own block at the
    // checkpoint's height.
    CBlockIndexEntry* pindexFork7 = index.Branch(index.AtHeight(4), 3);
    const uint256 hashCheckpoint = hashSyncCheckpoint;
    struct Case {
        const char* pszName;
        uint256 hash;
        // The block under test would come right after this entry: a parent at height 4 means a
        // block at height 5.
        const CBlockIndexEntry* pindexPrev;
        bool fAgrees;
    };
    // The rule depends on the height against the checkpoint at 5. At 5 the hash must be the
    // checkpoint's; below it the block must already be indexed; above it the parent's chain must
    // pass through the checkpoint.
    const Case cases[] = {
        {"at the checkpoint height: the checkpoint itself", hashCheckpoint, index.AtHeight(4), true},
        {"at the checkpoint height: another block", index.NewHash(), index.AtHeight(4), false},
        {"below: already indexed", index.AtHeight(3)->BlockHash(), index.AtHeight(2), true},
        {"below: new", index.NewHash(), index.AtHeight(2), false},
        {"above: through the checkpoint", index.NewHash(), index.AtHeight(7), true},
        {"above: on top of the tip", index.NewHash(), index.AtHeight(10), true},
        {"above: on a branch that avoids it", index.NewHash(), pindexFork7, false},
    };
    for (const Case& c : cases) {
        // Clears the warning of the previous row, which would otherwise be taken for this one's.
        SetStatusWarning("");
        LOCK(cs_main);
        EXPECT_EQ(CheckSync(c.hash, c.pindexPrev), c.fAgrees) << c.pszName;
        const bool fPasses = PassesSyncCheckpointPolicy(c.hash, c.pindexPrev);
        // Only the strict policy turns a disagreement into a refusal. The other two let the block
        // pass, and the advisory one also sets the warning checked below.
        EXPECT_EQ(fPasses, c.fAgrees || GetParam() != CPPOLICY_STRICT) << c.pszName;
        const bool fWarned = !c.fAgrees && GetParam() == CPPOLICY_ADVISORY;
        EXPECT_EQ(GetStatusWarning(), fWarned ? CHECKPOINT_ADVISORY_WARNING : "") << c.pszName;
    }

    // On the test network every block agrees.
    SelectChainParameters(true);
    LOCK(cs_main);
    // The same parent failed on the main network just before, so the pass comes from the change of
    // network alone.
    EXPECT_TRUE(CheckSync(index.NewHash(), pindexFork7));
    EXPECT_TRUE(PassesSyncCheckpointPolicy(index.NewHash(), index.AtHeight(2)));
}

INSTANTIATE_TEST_SUITE_P(AllPolicies, CheckpointPolicyTest,
                         ::testing::Values(CPPOLICY_STRICT, CPPOLICY_ADVISORY, CPPOLICY_PERMISSIVE));

TEST_F(CheckpointsTest, PickCheckpointBlock) {
    {
        LOCK(cs_main);
        // Hash 0 is the answer for "nothing to pick".
        EXPECT_EQ(PickCheckpointBlock(), uint256(0)); // no tip
    }
    index.BuildBestChain(1000, 1400000000, 120);
    {
        LOCK(cs_main);
        // The pick is 10 blocks and 10 * 120 = 1200 s behind the tip, so both limits are met
        // exactly here.
        EXPECT_EQ(PickCheckpointBlock(), index.AtHeight(990)->BlockHash());
    }
    // One second too young for block 990 makes it 989.
    index.AtHeight(990)->nTime += 1;
    {
        LOCK(cs_main);
        // Block 990 is now only 1199 s older than the tip, so the search goes one block further
        // back.
        EXPECT_EQ(PickCheckpointBlock(), index.AtHeight(989)->BlockHash());
    }

    // With slow blocks the depth decides: more than nine blocks below the tip.
    CTestIndex slowChain;
    slowChain.BuildBestChain(20, 1400000000, 600);
    {
        LOCK(cs_main);
        // At 600 s a block, height 18 would already be old enough (1200 s), but the depth rule
        // holds the pick back to 20 - 10 = 10.
        EXPECT_EQ(PickCheckpointBlock(), slowChain.AtHeight(10)->BlockHash());
    }

    CTestIndex shortChain;
    shortChain.BuildBestChain(4, 1400000000, 3600);
    LOCK(cs_main);
    // With only four blocks above the start none is deep enough, so the search ends at the genesis
    // block, however old the blocks are.
    EXPECT_EQ(PickCheckpointBlock(), hashGenesisBlock);
}

TEST_F(CheckpointsTest, MaturityByDepthOrAge) {
    StartWithCheckpointAt(0);
    CBlockIndexEntry* pindexGenesis = index.AtHeight(0);
    LOCK(cs_main);
    // 10 blocks on top of it (20 needed), and its time long past the stake age floor.
    EXPECT_TRUE(IsSyncCheckpointMature());
    // Exactly the age floor isn't enough; one second more is, as the next step shows. With 10 of
    // 20 blocks the depth can't help, so age alone decides.
    pindexGenesis->nTime = static_cast<uint32_t>(GetNetworkAdjustedTime() - nStakeAgeFloor);
    EXPECT_FALSE(IsSyncCheckpointMature());
    pindexGenesis->nTime -= 1;
    EXPECT_TRUE(IsSyncCheckpointMature());
    pindexGenesis->nTime += 1;
    // The time is back at the boundary that fails, so now depth alone decides. The height is set
    // by hand without adding blocks, and reaching the limit exactly counts as mature.
    nBestHeight = nGeneratedMaturity;
    EXPECT_TRUE(IsSyncCheckpointMature());
}

TEST_F(CheckpointsTest, MissingCheckpointEntry) {
    index.BuildBestChain(3, 1400000000, 120);
    {
        LOCK(cs_hashSyncCheckpoint);
        // No index entry has this hash, so the current checkpoint can't be looked up.
        hashSyncCheckpoint = uint256(99);
    }
    const size_t nLog = LogSize();
    LOCK(cs_main);
    EXPECT_EQ(GetSyncCheckpoint(), nullptr);
    EXPECT_NE(LogSince(nLog).find("GetSyncCheckpoint: block index missing for current sync-checkpoint " +
                                  uint256(99).ToHex()),
              std::string::npos);
    // A block on top of the tip would normally agree. Without an entry for the checkpoint there is
    // nothing to compare with, and each of the checks here answers false.
    EXPECT_FALSE(CheckSync(index.NewHash(), index.AtHeight(3)));
    EXPECT_FALSE(IsSyncCheckpointMature());
    // Taken after cs_main, in the same order as the LOCK2 in StartWithCheckpointAt; the opposite
    // order could deadlock with it.
    LOCK(cs_hashSyncCheckpoint);
    EXPECT_FALSE(ValidateSyncCheckpoint(index.AtHeight(3)->BlockHash()));
}

TEST_F(CheckpointsTest, SigningKeyMustBelongToTheMasterKey) {
    struct Case {
        const char* pszName;
        std::string strKeyHex;
        bool fAccepted;
    };
    const Case cases[] = {
        {"the master key's private half", PrivKeyHex(masterKey), true},
        {"another valid key", PrivKeyHex(otherKey), false},
        {"not a key", "00112233", false},
        {"not hex", "zz", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        // A recognizable old value, to show that a refused key leaves the earlier one in place
        // instead of clearing it.
        checkpointSigningKeyHex = "previous";
        EXPECT_EQ(SetCheckpointPrivKey(c.strKeyHex), c.fAccepted) << c.pszName;
        EXPECT_EQ(std::string(checkpointSigningKeyHex.begin(), checkpointSigningKeyHex.end()),
                  c.fAccepted ? c.strKeyHex : "previous")
            << c.pszName;
    }
}

TEST_F(CheckpointsTest, KeyOptionLeavesNoPlainCopyAndReportsARefusal) {
    std::vector<std::string> messageBoxes;
    // The handler writes to a local vector, so it has to be disconnected before the test ends.
    auto connection = coreUiSignals.ShowMessageBox.connect(
        [&](const std::string& strMessage, const std::string&, int) { messageBoxes.push_back(strMessage); });
    const std::string strWrong = PrivKeyHex(otherKey);
    const std::string strRight = PrivKeyHex(masterKey);
    const size_t nLog = LogSize();

    mapOptions["-checkpointkey"] = strWrong;
    // The key text can sit in three places: under both spellings of the option and in the map of
    // repeated options. All of them must be emptied, even when the key is refused.
    mapOptions["--checkpointkey"] = strWrong;
    mapMultiOptions["-checkpointkey"] = {strWrong};
    EXPECT_FALSE(ApplyCheckpointKeyOption());
    EXPECT_EQ(messageBoxes, std::vector<std::string>{CHECKPOINT_KEY_INIT_ERROR});
    EXPECT_TRUE(checkpointSigningKeyHex.empty());
    EXPECT_EQ(mapOptions.count("-checkpointkey") + mapOptions.count("--checkpointkey"), 0u);
    EXPECT_EQ(mapMultiOptions.count("-checkpointkey"), 0u);

    mapOptions["-checkpointkey"] = strRight;
    EXPECT_TRUE(ApplyCheckpointKeyOption());
    // Still the one box from the refused key: accepting a key shows none.
    EXPECT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(std::string(checkpointSigningKeyHex.begin(), checkpointSigningKeyHex.end()), strRight);
    EXPECT_EQ(mapOptions.count("-checkpointkey"), 0u);

    // Without the option nothing changes.
    EXPECT_TRUE(ApplyCheckpointKeyOption());
    // The option was removed by the call before, so this call finds nothing to apply and keeps the
    // key already set.
    EXPECT_FALSE(checkpointSigningKeyHex.empty());

    const std::string strLog = LogSince(nLog);
    // Neither the refused nor the accepted key may appear in the log.
    EXPECT_EQ(strLog.find(strWrong), std::string::npos);
    EXPECT_EQ(strLog.find(strRight), std::string::npos);
    connection.disconnect();
}

TEST_F(CheckpointsTest, SendSyncCheckpoint) {
    StartWithCheckpointAt(2);
    const uint256 hash7 = index.AtHeight(7)->BlockHash();
    size_t nLog = LogSize();
    {
        LOCK(cs_main);
        // Without a signing key the call stops with an error.
        EXPECT_FALSE(SendSyncCheckpoint(hash7));
    }
    EXPECT_NE(LogSince(nLog).find("ERROR: SendSyncCheckpoint: Checkpoint master key unavailable."), std::string::npos);

    ASSERT_TRUE(SetCheckpointPrivKey(PrivKeyHex(masterKey)));
    {
        LOCK(cs_main);
        EXPECT_TRUE(SendSyncCheckpoint(hash7));
    }
    EXPECT_EQ(hashSyncCheckpoint, hash7);
    EXPECT_EQ(StoredCheckpoint(), hash7);
    // A checkpoint made here goes through the same adoption as a received one and is sent to the
    // peers only once it is adopted.
    EXPECT_EQ(peer.CheckpointsSent(), std::vector<uint256>{hash7});

    // The same one again is not adopted, so not sent.
    nLog = LogSize();
    {
        LOCK(cs_main);
        // Block 7 is already the current checkpoint, so processing answers false and this call
        // reports a failure, though the state hasn't changed.
        EXPECT_FALSE(SendSyncCheckpoint(hash7));
    }
    EXPECT_NE(LogSince(nLog).find("WARNING: SendSyncCheckpoint: Failed to process checkpoint.\n"), std::string::npos);

    // A block that is not indexed becomes pending and is not sent.
    const uint256 hashUnknown = index.NewHash();
    {
        LOCK(cs_main);
        EXPECT_FALSE(SendSyncCheckpoint(hashUnknown));
    }
    EXPECT_EQ(hashSyncCheckpointPending, hashUnknown);
    // Still only the message for block 7.
    EXPECT_EQ(peer.messages.size(), 1u);
}

TEST_F(CheckpointsTest, SendToPeerOncePerCheckpoint) {
    LOCK(cs_main);
    CSyncCheckpoint first = Received(uint256(1), masterKey);
    // Needed before sending: it fills hashCheckpointBlock, which SendToPeer compares with the hash
    // the peer is known to have.
    ASSERT_TRUE(first.CheckSignature());
    CSyncCheckpoint second = Received(uint256(2), masterKey);
    ASSERT_TRUE(second.CheckSignature());

    EXPECT_TRUE(first.SendToPeer(peer));
    // The first send recorded the hash in hashKnownCheckpoint, so the repeat is dropped; a
    // different hash goes out again.
    EXPECT_FALSE(first.SendToPeer(peer));
    EXPECT_EQ(peer.hashKnownCheckpoint, uint256(1));
    EXPECT_TRUE(second.SendToPeer(peer));
    EXPECT_EQ(peer.CheckpointsSent(), (std::vector<uint256>{uint256(1), uint256(2)}));

    // A null message matches a new peer's hash 0, so there is nothing to send.
    CRecordingPeer freshPeer;
    EXPECT_FALSE(CSyncCheckpoint().SendToPeer(freshPeer));
    EXPECT_TRUE(freshPeer.messages.empty());
}

TEST_F(CheckpointsTest, ResetToTheFixedCheckpoint) {
    StartWithCheckpointAt(6);
    {
        LOCK(cs_main);
        // A reset may go back from height 6 to 0, whereas a received message for an older block is
        // ignored.
        EXPECT_TRUE(ResetSyncCheckpoint());
    }
    EXPECT_EQ(hashSyncCheckpoint, hashGenesisBlock);
    EXPECT_EQ(StoredCheckpoint(), hashGenesisBlock);
    EXPECT_EQ(hashSyncCheckpointPending, uint256(0));

    // Without the genesis block indexed there is nothing to reset to; the fixed checkpoint becomes pending.
    CTestIndex other;
    // This chain starts from a block with a new hash, so the genesis hash has no entry in the
    // index.
    other.SetBestChainTo(other.Add(other.NewHash(), nullptr, 1400000000));
    const size_t nLog = LogSize();
    LOCK(cs_main);
    EXPECT_FALSE(ResetSyncCheckpoint());
    EXPECT_EQ(hashSyncCheckpointPending, hashGenesisBlock);
    // The pending hash comes from the program's fixed checkpoint and not from a signed message, so
    // there is no message to keep with it.
    EXPECT_TRUE(syncCheckpointPendingMessage.IsNull());
    EXPECT_NE(LogSince(nLog).find("ResetSyncCheckpoint: pending for sync-checkpoint " + hashGenesisBlock.ToHex()),
              std::string::npos);
}

// A checkpoint off the best chain has to become the best chain first: a failed switch marks it invalid, a
// successful one lets it be adopted.
TEST_F(CheckpointsTest, CheckpointOffTheBestChain) {
    LOCK(cs_main);
    StartWithCheckpointAt(2);

    // An entry without a readable block.
    CBlockIndexEntry* pindexUnreadable = index.Branch(index.AtHeight(3), 1);
    size_t nLog = LogSize();
    // The entry sits at height 4 and descends from the checkpoint at 2, so it passes validation;
    // the step that fails is reading its block.
    EXPECT_FALSE(Process(Received(pindexUnreadable->BlockHash(), masterKey)));
    EXPECT_NE(LogSince(nLog).find("ProcessSyncCheckpoint: ReadFromDisk failed for sync checkpoint " +
                                  pindexUnreadable->BlockHash().ToHex()),
              std::string::npos);
    // A block that can't be read isn't marked invalid, unlike the failed switch below.
    EXPECT_EQ(hashSyncCheckpointInvalid, uint256(0));

    // A stake block written to the block files, indexed on a branch from height 3. Switching to it would first
    // disconnect heights 10 down to 4, whose blocks are not on disk here: the switch fails.
    CBlock block = MakeStakeBlock(0);
    // The parent has to be set before GetHash, or the entry would be indexed under a hash the
    // stored block doesn't have.
    block.hashPrevBlock = index.AtHeight(3)->BlockHash();
    CBlockIndexEntry* pindexBranch = index.Add(block.GetHash(), index.AtHeight(3), block.nTime);
    // Writing fills in the entry's file number and position, by which the block is found again.
    ASSERT_TRUE(block.WriteToDisk(pindexBranch->nFile, pindexBranch->nBlockPos));
    CBlockIndexEntry* pindexTip = pindexChainTip;
    nLog = LogSize();
    EXPECT_FALSE(Process(Received(pindexBranch->BlockHash(), masterKey)));
    EXPECT_NE(LogSince(nLog).find("SetBestChain() : Reorganize failed"), std::string::npos);
    EXPECT_EQ(hashSyncCheckpointInvalid, pindexBranch->BlockHash());
    EXPECT_NE(LogSince(nLog).find("ProcessSyncCheckpoint: SetBestChain failed for sync checkpoint"), std::string::npos);
    EXPECT_EQ(hashSyncCheckpoint, index.AtHeight(2)->BlockHash());
    // The failed switch has to leave the old tip in place, not only the old checkpoint.
    EXPECT_EQ(pindexChainTip, pindexTip);

    // A work block on the tip, written and indexed but not connected yet: the switch connects it and the
    // checkpoint is adopted.
    CBlock blockNext;
    blockNext.hashPrevBlock = pindexTip->BlockHash();
    blockNext.nTime = pindexTip->nTime + 120;
    // Half of all hashes meet this limit (each test's fixture restores the network's), so the proof of work
    // that reading the block back checks is found in about two tries.
    bnWorkTargetLimit = CBigNum().AssignUint256(~uint256(0) >> 1);
    blockNext.nBits = bnWorkTargetLimit.ToCompact();
    blockNext.vtx.push_back(MakeCoinbaseTx(1011));
    // Connecting checks that no transaction is stamped later than its block.
    blockNext.vtx.back().nTime = blockNext.nTime;
    // The transaction's time is part of its hash, so the root is built after the time is set. The
    // nonce is ground next, and only then is the hash final for the index.
    blockNext.hashMerkleRoot = blockNext.MakeMerkleTree();
    GrindNonce(blockNext);
    CBlockIndexEntry* pindexNext = index.Add(blockNext.GetHash(), pindexTip, blockNext.nTime);
    ASSERT_TRUE(blockNext.WriteToDisk(pindexNext->nFile, pindexNext->nBlockPos));
    nLog = LogSize();
    EXPECT_TRUE(Process(Received(pindexNext->BlockHash(), masterKey))) << LogSince(nLog);
    EXPECT_EQ(hashSyncCheckpoint, pindexNext->BlockHash());
    EXPECT_EQ(pindexChainTip, pindexNext);
    // The switch also has to link the old tip forward to the new block, as pnextBest is what marks
    // a block as lying on the best chain.
    EXPECT_EQ(pindexTip->pnextBest, pindexNext);
    EXPECT_EQ(StoredCheckpoint(), pindexNext->BlockHash());
}

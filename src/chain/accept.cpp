/*
 * Takes a block from first sight to its place in the chain, under cs_main throughout. ProcessBlock
 * turns away known blocks and repeated stakes, parks a block whose parent is unknown among the
 * orphans, and hands the rest to AcceptBlock. That function tests the block against its parent's
 * place in the chain, writes it to disk and passes the position and proof hash to AddToBlockIndex,
 * which stores the index record and may move the tip. Once a block is in, ProcessBlock returns to
 * the orphans that waited for it. Refusals that count against the sender add to the block's
 * nDoSScore.
 */
#include "chain/accept.h"

#include "chain/bestchain.h"
#include "chain/catchingup.h"
#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/checkpoints.h"
#include "chain/difficulty.h"
#include "chain/fixedcheckpoints.h"
#include "chain/kernel.h"
#include "chain/notifications.h"
#include "chain/orphanblocks.h"
#include "chain/reward.h"
#include "chain/stakemodifier.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "chain/warnings.h"
#include "script/script.h"
#include "util/bignum.h"
#include "util/logging.h"
#include "util/options.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Coinbase hash of the block that last became the tip through AddToBlockIndex; it holds the
// default value until the first one does.
uint256 hashLastTipCoinbase;

namespace {

// Adds to the score through a const reference, so nDoSScore is a mutable field and the caller can
// read it after the refusal. The message goes through "%s" and is therefore never parsed as a
// format itself.
bool Refuse(const CBlock& block, int32_t nScore, const char* pszMessage) {
    block.nDoSScore += nScore;
    return ReportError("%s", pszMessage);
}

// Whether an orphan waits for the block.
bool OrphanWaitsFor(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    return mapOrphanBlocksByParent.count(hash) != 0;
}

} // namespace

// Expects the block's bytes to be on disk already at nFile and nBlockPos, since the record
// committed here points to them. A false result does not always mean that the block stayed out of
// the index: SetBestChain runs after the entry has joined it.
bool AddToBlockIndex(const CBlock& block, uint32_t nFile, uint32_t nBlockPos, const uint256& hashProof) {
    AssertLockHeld(cs_main);
    const uint256 hash = block.GetHash();
    if (mapBlockIndex.count(hash) != 0)
        return ReportError("AddToBlockIndex() : %s already exists", HexPrefix(hash, LOG_BLOCK_HASH_DIGITS).c_str());

    // Owned here until the record is committed, so the early returns below free the entry.
    auto pindexNew = std::make_unique<CBlockIndexEntry>();
    pindexNew->nFile = nFile;
    pindexNew->nBlockPos = nBlockPos;
    // A stake block carries its stake in the first input of its second transaction; the outpoint
    // and that transaction's time together identify the stake.
    if (block.IsStakeBlock()) {
        pindexNew->nEntryFlags = ENTRY_STAKE;
        pindexNew->outpointStake = block.vtx[1].vin[0].prevout;
        pindexNew->nStakeTxTime = block.vtx[1].nTime;
    }
    pindexNew->nVersion = block.nVersion;
    pindexNew->hashMerkleRoot = block.hashMerkleRoot;
    pindexNew->nTime = block.nTime;
    pindexNew->nBits = block.nBits;
    pindexNew->nNonce = block.nNonce;
    // A block without an indexed parent, such as the first of a chain, keeps the entry's default
    // parent and height.
    const auto itPrev = mapBlockIndex.find(block.hashPrevBlock);
    if (itPrev != mapBlockIndex.end()) {
        pindexNew->pprev = itPrev->second;
        pindexNew->nBlockHeight = itPrev->second->nBlockHeight + 1;
    }
    // Trust accumulates along the chain: if the parent's sum is 500 and this block adds 20, the
    // entry holds 520. Without a parent the sum starts from zero.
    pindexNew->nTrustSum =
        (pindexNew->pprev != nullptr ? pindexNew->pprev->nTrustSum : uint256()) + pindexNew->BlockTrust();

    // The stake entropy bit is the lowest bit of the block hash.
    const unsigned int nEntropyBit = static_cast<unsigned int>(hash.GetLow64() & 1);
    if (fVerboseLog && GetOptionBool("-printstakemodifier", false))
        DebugLogPrintf("GetStakeEntropyBit: hashBlock=%s nEntropyBit=%u\n", hash.ToHex().c_str(), nEntropyBit);
    if (nEntropyBit != 0) pindexNew->nEntryFlags |= ENTRY_ENTROPY_BIT;
    pindexNew->hashProof = hashProof;

    // The modifier is computed from the parent, so pprev has to be linked before this call.
    uint64_t nModifier = 0;
    bool fGenerated = false;
    if (!ComputeNextStakeModifier(pindexNew->pprev, nModifier, fGenerated))
        return ReportError("AddToBlockIndex() : ComputeNextStakeModifier() failed");
    pindexNew->nModifier = nModifier;
    if (fGenerated) pindexNew->nEntryFlags |= ENTRY_MODIFIER_GENERATED;

    // The entry joins the index in memory only once its record is committed: an entry without a record would
    // make every later offer of the block a duplicate while no restart would ever know the block.
    CTxDB txdb("r+");
    // The write is attempted only if the transaction began; either failure ends in the same abort.
    if (!txdb.TxnBegin() || !txdb.WriteBlockIndex(CStoredBlockIndex(*pindexNew))) {
        txdb.TxnAbort();
        return ReportError("AddToBlockIndex() : writing the index record of %s failed",
                           HexPrefix(hash, LOG_BLOCK_HASH_DIGITS).c_str());
    }
    if (!txdb.TxnCommit())
        return ReportError("AddToBlockIndex() : committing the index record of %s failed",
                           HexPrefix(hash, LOG_BLOCK_HASH_DIGITS).c_str());

    // From here the index holds a raw pointer, and no later return in this function frees the
    // entry.
    CBlockIndexEntry* pindex = pindexNew.release();
    const auto it = mapBlockIndex.emplace(hash, pindex).first;
    // Points at the key stored in the map, because the local hash is gone when the function
    // returns.
    pindex->phashKey = &it->first;
    // ProcessBlock looks in this set to recognise a stake that an indexed block has already used.
    if (pindex->IsStakeEntry()) setIndexedStakes.emplace(pindex->outpointStake, pindex->nStakeTxTime);

    // Equal trust never replaces the tip: the first chain seen keeps it.
    if (pindex->nTrustSum > nTipChainTrust && !SetBestChain(block, txdb, pindex)) return false;
    // True if SetBestChain made this block the tip. The wallets are told of the previous tip's
    // coinbase, so the announcement must come before the hash is overwritten.
    if (pindex == pindexChainTip) {
        for (CWalletInterface* pwallet : RegisteredWallets())
            pwallet->AnnounceTxUpdate(hashLastTipCoinbase);
        hashLastTipCoinbase = block.vtx[0].GetHash();
    }
    return true;
}

// The contextual checks, which need the parent's entry. They run before anything is written, so a
// block refused by them leaves neither bytes on disk nor an index entry.
bool AcceptBlock(const CBlock& block) {
    AssertLockHeld(cs_main);
    if (block.nVersion > MAX_BLOCK_VERSION) {
        block.nDoSScore += 100;
        return ReportError("AcceptBlock() : reject unknown block version %d", block.nVersion);
    }
    const uint256 hash = block.GetHash();
    if (mapBlockIndex.count(hash) != 0) return ReportError("AcceptBlock() : block already in mapBlockIndex");
    const auto itPrev = mapBlockIndex.find(block.hashPrevBlock);
    if (itPrev == mapBlockIndex.end()) return Refuse(block, 10, "AcceptBlock() : prev block not found");
    const CBlockIndexEntry* pindexPrev = itPrev->second;
    const int32_t nHeight = pindexPrev->nBlockHeight + 1;
    const bool fStake = block.IsStakeBlock();

    // The bits must equal the computed value exactly; a harder target than required is refused as
    // well.
    if (block.nBits != NextTargetBits(pindexPrev, fStake, block.nTime)) {
        block.nDoSScore += 100;
        return ReportError("AcceptBlock() : incorrect %s", fStake ? "proof-of-stake" : "proof-of-work");
    }
    // The time must be later than the median: with a median of 1000, 1000 is refused and 1001
    // passes. It may lie before the parent's time by up to BLOCK_FUTURE_DRIFT, that limit
    // included. Widening to 64 bits keeps the addition from wrapping.
    if (static_cast<int64_t>(block.nTime) <= pindexPrev->MedianTimePast() ||
        static_cast<int64_t>(block.nTime) + BLOCK_FUTURE_DRIFT < pindexPrev->BlockTime())
        return ReportError("AcceptBlock() : block's timestamp is too early");
    // Finality is judged at the block's own height and time, not at those of the current tip.
    for (const CTransaction& tx : block.vtx)
        if (!IsLockFinal(tx, nHeight, block.nTime))
            return Refuse(block, 10, "AcceptBlock() : contains a non-final transaction");
    if (!Checkpoints::MatchesFixedCheckpoint(nHeight, hash)) {
        block.nDoSScore += 100;
        return ReportError("AcceptBlock() : rejected by hardened checkpoint lock-in at %d", nHeight);
    }

    // For a stake block CheckProofOfStake supplies the proof hash; for a work block the block hash
    // is itself the proof. A failed stake check adds no score here.
    uint256 hashProof;
    if (fStake) {
        uint256 targetProofOfStake;
        if (!CheckProofOfStake(block.vtx[1], block.nBits, hashProof, targetProofOfStake)) {
            DebugLogPrintf("WARNING: AcceptBlock(): check proof-of-stake failed for block %s\n", hash.ToHex().c_str());
            return false;
        }
    } else {
        hashProof = hash;
    }

    if (!Checkpoints::PassesSyncCheckpointPolicy(hash, pindexPrev))
        return ReportError("AcceptBlock() : rejected by synchronized checkpoint");

    CScript expected;
    expected.PushNumber(nHeight);
    // Blocks reach this point checked on their own, so the coinbase input exists; a caller that skipped the
    // checks still gets a refusal rather than a read past the transactions.
    if (block.vtx.empty() || block.vtx[0].vin.empty())
        return Refuse(block, 100, "AcceptBlock() : block height mismatch in coinbase");
    const CScript& scriptSig = block.vtx[0].vin[0].scriptSig;
    // The coinbase script must begin with the pushed height; further bytes may follow. The size is
    // compared first because std::equal would otherwise read past a shorter script.
    if (scriptSig.size() < expected.size() || !std::equal(expected.begin(), expected.end(), scriptSig.begin()))
        return Refuse(block, 100, "AcceptBlock() : block height mismatch in coinbase");

    if (!EnsureDiskSpace(block.SerializedSize(STREAM_DISK))) return ReportError("AcceptBlock() : out of disk space");
    uint32_t nFile = 0xFFFFFFFF;
    uint32_t nBlockPos = 0;
    // The block is written before it is indexed, so that a committed record has a position to
    // refer to.
    if (!block.WriteToDisk(nFile, nBlockPos)) return ReportError("AcceptBlock() : WriteToDisk failed");
    if (!AddToBlockIndex(block, nFile, nBlockPos, hashProof))
        return ReportError("AcceptBlock() : AddToBlockIndex failed");

    // Announces the block only if it has just become the tip; one accepted on a side branch is not
    // relayed here.
    if (hashBestChain == hash) {
        // The walk calls back at once, on this thread, which holds cs_main.
        ForEachChainPeer([&](CChainPeer& peer) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            // A peer that reported height 5000 is sent the hash once our best height exceeds 5000
            // less the margin. For -1, the last fixed checkpoint's height serves as the limit.
            const int32_t nLimit = peer.nStartHeight == -1 ? Checkpoints::LastFixedCheckpointHeight()
                                                           : peer.nStartHeight - RELAY_START_HEIGHT_MARGIN;
            if (nBestHeight > nLimit) peer.QueueBlockInventory(hash);
        });
    }
    // False only means that no pending checkpoint could be adopted yet; it stays pending for a later block.
    (void)Checkpoints::AcceptPendingSyncCheckpoint();
    return true;
}

namespace {

// Whether the block meets the easiest target allowed since the synchronised checkpoint. Blocks that extend the
// tip, or lead to the pending checkpoint, are not held to it.
bool HasEnoughProofSinceCheckpoint(CChainPeer* pfrom, const CBlock& block, const uint256& hash)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const CBlockIndexEntry* pcheckpoint = Checkpoints::GetSyncCheckpoint();
    if (pcheckpoint == nullptr || block.hashPrevBlock == hashBestChain || Checkpoints::LeadsToPendingCheckpoint(hash))
        return true;
    // Both times are widened before the subtraction, so a block older than the checkpoint gives a
    // negative span: 1000 against 1600 is -600, not a huge unsigned number.
    const int64_t nSpan = static_cast<int64_t>(block.nTime) - static_cast<int64_t>(pcheckpoint->nTime);
    const bool fStake = block.IsStakeBlock();
    uint32_t nRequired = 0;
    if (fStake) {
        const CBlockIndexEntry* pbase = LastStakeBlockOfFlashState(pcheckpoint, IsFlashHour(block.nTime));
        nRequired = MinimumStakeAfter(pbase->nBits, nSpan, block.nTime);
    } else {
        // Work is measured against the latest work block at or before the checkpoint; the walk
        // stops at the first entry of the chain if it meets none.
        const CBlockIndexEntry* pbase = pcheckpoint;
        while (pbase->IsStakeEntry() && pbase->pprev != nullptr)
            pbase = pbase->pprev;
        nRequired = MinimumWorkAfter(pbase->nBits, nSpan);
    }
    CBigNum bnTarget;
    bnTarget.AssignCompact(block.nBits);
    CBigNum bnRequired;
    bnRequired.AssignCompact(nRequired);
    // A larger target is easier to meet, so a block fails when its target exceeds the limit; an
    // equal one passes.
    if (bnTarget > bnRequired) {
        if (pfrom != nullptr) pfrom->Misbehaving(100);
        return ReportError("ProcessBlock() : block with too little %s", fStake ? "proof-of-stake" : "proof-of-work");
    }
    return true;
}

} // namespace

// True means that the block was accepted or was handled as an orphan, so it does not prove that
// the block is indexed. A null pfrom is allowed: no peer is then asked for blocks or penalised.
bool ProcessBlock(CChainPeer* pfrom, const CBlock& block) {
    AssertLockHeld(cs_main);
    const uint256 hash = block.GetHash();
    const auto itIndexed = mapBlockIndex.find(hash);
    if (itIndexed != mapBlockIndex.end())
        return ReportError("ProcessBlock() : already have block %d %s", itIndexed->second->nBlockHeight,
                           HexPrefix(hash, LOG_BLOCK_HASH_DIGITS).c_str());
    if (mapOrphanBlockCopies.count(hash) != 0)
        return ReportError("ProcessBlock() : already have block (orphan) %s",
                           HexPrefix(hash, LOG_BLOCK_HASH_DIGITS).c_str());

    const bool fStake = block.IsStakeBlock();
    // One stake may not back a second block, unless an orphan already waits for this block or it
    // leads to the pending checkpoint.
    if (fStake && setIndexedStakes.count(block.StakeOutpointAndTime()) != 0 && !OrphanWaitsFor(hash) &&
        !Checkpoints::LeadsToPendingCheckpoint(hash)) {
        const auto stake = block.StakeOutpointAndTime();
        return ReportError("ProcessBlock() : duplicate proof-of-stake (%s, %d) for block %s",
                           stake.first.Describe().c_str(), static_cast<int>(stake.second), hash.ToHex().c_str());
    }

    if (!CheckBlock(block, true, true, true)) return ReportError("ProcessBlock() : CheckBlock FAILED");
    if (!HasEnoughProofSinceCheckpoint(pfrom, block, hash)) return false;
    if (!IsCatchingUp()) Checkpoints::RequestPendingCheckpointBlock(pfrom);

    if (mapBlockIndex.count(block.hashPrevBlock) == 0) {
        DebugLogPrintf("ProcessBlock: ORPHAN BLOCK, prev=%s\n",
                       HexPrefix(block.hashPrevBlock, LOG_BLOCK_HASH_DIGITS).c_str());
        if (fStake) {
            const auto stake = block.StakeOutpointAndTime();
            // The same rule as for indexed stakes, applied among the orphans.
            if (setOrphanStakes.count(stake) != 0 && !OrphanWaitsFor(hash) &&
                !Checkpoints::LeadsToPendingCheckpoint(hash))
                return ReportError("ProcessBlock() : duplicate proof-of-stake (%s, %d) for orphan block %s",
                                   stake.first.Describe().c_str(), static_cast<int>(stake.second),
                                   hash.ToHex().c_str());
            setOrphanStakes.insert(stake);
        }
        const CBlock* pcopy = StoreOrphanBlock(block);
        // The requests start from the stored copy: inventory from our tip up to the root of its
        // orphan chain and, when not catching up, the missing parent directly.
        if (pfrom != nullptr && pcopy != nullptr) {
            pfrom->RequestBlockInventory(pindexChainTip, OrphanChainRoot(*pcopy));
            if (!IsCatchingUp()) pfrom->RequestBlock(MissingParentOfOrphanChain(*pcopy));
        }
        return true;
    }

    if (!AcceptBlock(block)) return ReportError("ProcessBlock() : AcceptBlock FAILED");

    // The orphans that waited for the block, and those that waited for them, breadth first.
    std::vector<uint256> vWorkQueue{hash};
    // Walked by index because push_back may move the vector's storage. If B and C wait for A, and
    // D for B, the queue grows from A to A, B, C and then D.
    for (size_t i = 0; i < vWorkQueue.size(); i++) {
        const uint256 hashParent = vWorkQueue[i];
        // The hashes are collected first, since dropping orphans in the next loop alters the
        // containers being searched.
        std::vector<uint256> vWaiting;
        const auto range = mapOrphanBlocksByParent.equal_range(hashParent);
        for (auto it = range.first; it != range.second; ++it)
            vWaiting.push_back(it->second->GetHash());
        for (const uint256& hashOrphan : vWaiting) {
            const auto itCopy = mapOrphanBlockCopies.find(hashOrphan);
            if (itCopy == mapOrphanBlockCopies.end()) continue;
            // An accepted orphan is queued so that its own children get their turn; those of a
            // refused one are not tried here. The drop comes last because AcceptBlock still reads
            // the stored copy.
            if (AcceptBlock(*itCopy->second)) vWorkQueue.push_back(hashOrphan);
            DropOrphanBlock(hashOrphan);
        }
    }

    if (fVerboseLog) DebugLogPrintf("ProcessBlock: ACCEPTED\n");
    // The block is accepted whatever becomes of the checkpoint; a checkpoint that fails is logged where it fails.
    if (pfrom != nullptr && !Checkpoints::checkpointSigningKeyHex.empty())
        (void)Checkpoints::SendSyncCheckpoint(Checkpoints::PickCheckpointBlock());
    return true;
}

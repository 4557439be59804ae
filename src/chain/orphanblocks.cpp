/*
 * Stores blocks whose parent is not known yet, within a limit on their number and one on their
 * total bytes. mapOrphanBlockCopies owns the blocks, the parent map points into it, and a separate
 * age list with its sizes decides which block goes first when a limit is passed. Removal has to
 * keep all of these in step, so single blocks leave through DropOrphanBlock. Two walks follow
 * stored parents down to the lowest orphan of a chain or to the hash it waits for.
 */
#include "chain/orphanblocks.h"

#include "util/logging.h"
#include "util/options.h"
#include "util/serialize.h"

#include <iterator>
#include <list>
#include <utility>

// The only owner of the blocks: erasing an entry here frees the block that mapOrphanBlocksByParent
// points at.
std::map<uint256, std::unique_ptr<CBlock>> mapOrphanBlockCopies;
std::multimap<uint256, CBlock*> mapOrphanBlocksByParent;
std::set<StakePair> setOrphanStakes;

namespace {

// The orphans in the order they were stored (oldest first) with their serialized sizes, and where each one
// stands in that order. The maps above know nothing of age; code that empties them directly (tests) leaves
// names here, which StoreOrphanBlock skips.
std::list<std::pair<uint256, uint64_t>> listOrphanAge GUARDED_BY(cs_main);
// List iterators stay valid while other elements are added or erased, so an orphan leaves the
// middle of the age list without a search.
std::map<uint256, std::list<std::pair<uint256, uint64_t>>::iterator> mapOrphanAge GUARDED_BY(cs_main);
uint64_t nOrphanBlockBytes GUARDED_BY(cs_main) = 0;

void ForgetOrphanAge(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const auto it = mapOrphanAge.find(hash);
    if (it == mapOrphanAge.end()) return;
    // The size is read through the iterator before the list entry is erased; it is the size
    // recorded at storing, so the total returns exactly to its earlier value.
    nOrphanBlockBytes -= it->second->second;
    listOrphanAge.erase(it->second);
    mapOrphanAge.erase(it);
}

} // namespace

uint256 OrphanChainRoot(const CBlock& block) {
    AssertLockHeld(cs_main);
    const CBlock* pblock = &block;
    for (;;) {
        // With orphans B on A and A on an unknown block X, a call for B steps to A, finds no X and
        // returns A's hash; MissingParentOfOrphanChain returns X. A block without a stored parent
        // is its own root.
        const auto it = mapOrphanBlockCopies.find(pblock->hashPrevBlock);
        if (it == mapOrphanBlockCopies.end()) return pblock->GetHash();
        pblock = it->second.get();
    }
}

uint256 MissingParentOfOrphanChain(const CBlock& block) {
    AssertLockHeld(cs_main);
    const CBlock* pblock = &block;
    for (;;) {
        const auto it = mapOrphanBlockCopies.find(pblock->hashPrevBlock);
        if (it == mapOrphanBlockCopies.end()) return pblock->hashPrevBlock;
        pblock = it->second.get();
    }
}

void DropOrphanBlock(const uint256& hash) {
    AssertLockHeld(cs_main);
    // Done before the lookup, so a hash that only the age list still knows is removed as well.
    ForgetOrphanAge(hash);
    const auto it = mapOrphanBlockCopies.find(hash);
    if (it == mapOrphanBlockCopies.end()) return;
    const CBlock* pblock = it->second.get();
    auto range = mapOrphanBlocksByParent.equal_range(pblock->hashPrevBlock);
    for (auto itParent = range.first; itParent != range.second; ++itParent) {
        // Several orphans can share a parent, so the entry is picked by the block's address;
        // erasing by key would drop the siblings too.
        if (itParent->second == pblock) {
            mapOrphanBlocksByParent.erase(itParent);
            break;
        }
    }
    if (pblock->IsStakeBlock()) setOrphanStakes.erase(pblock->StakeOutpointAndTime());
    // Comes last because it frees the block that the two steps above still read.
    mapOrphanBlockCopies.erase(it);
}

void ClearOrphanBlocks() {
    AssertLockHeld(cs_main);
    mapOrphanBlocksByParent.clear();
    mapOrphanBlockCopies.clear();
    setOrphanStakes.clear();
    listOrphanAge.clear();
    mapOrphanAge.clear();
    nOrphanBlockBytes = 0;
}

uint64_t OrphanBlockBytes() {
    AssertLockHeld(cs_main);
    return nOrphanBlockBytes;
}

const CBlock* StoreOrphanBlock(const CBlock& block) {
    AssertLockHeld(cs_main);
    const uint256 hash = block.GetHash();
    auto copy = std::make_unique<CBlock>(block);
    CBlock* pcopy = copy.get();
    // The block must not be stored already: assigning over an entry would free the copy that the
    // parent map still points at.
    mapOrphanBlockCopies[hash] = std::move(copy);
    mapOrphanBlocksByParent.emplace(block.hashPrevBlock, pcopy);
    const uint64_t nBytes = block.SerializedSize(STREAM_NETWORK);
    listOrphanAge.emplace_back(hash, nBytes);
    mapOrphanAge[hash] = std::prev(listOrphanAge.end());
    nOrphanBlockBytes += nBytes;
    // The age list may name orphans that left the maps by another way (a cleared store); they are skipped.
    while (!listOrphanAge.empty() &&
           (mapOrphanBlockCopies.size() > MAX_ORPHAN_BLOCKS || nOrphanBlockBytes > MAX_ORPHAN_BLOCK_BYTES)) {
        // A copy is needed: DropOrphanBlock erases the list entry and goes on using the hash it
        // was given by reference.
        const uint256 hashOldest = listOrphanAge.front().first;
        if (fVerboseLog)
            DebugLogPrintf("ProcessBlock: dropping oldest orphan block %s\n",
                           HexPrefix(hashOldest, LOG_BLOCK_HASH_DIGITS).c_str());
        if (mapOrphanBlockCopies.count(hashOldest) != 0)
            DropOrphanBlock(hashOldest);
        else
            ForgetOrphanAge(hashOldest);
    }
    // The new block is the youngest and goes last, but it does go when it alone is larger than
    // MAX_ORPHAN_BLOCK_BYTES. pcopy then points at freed memory, so the caller gets null.
    return mapOrphanBlockCopies.count(hash) != 0 ? pcopy : nullptr;
}

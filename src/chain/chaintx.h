// A transaction that remembers where it was confirmed: the block that holds it, the merkle branch from it to the
// block's merkle root and its position in the block. The wallet's transactions build on it; it answers how deep
// a transaction lies in the best chain and how long a coinbase or coinstake must still wait. Also here: the
// depth of an indexed transaction and the lookup of a transaction in the pool or the chain.
//
// Serialized form (util/serialize.h; the wallet file's transaction records start with it):
//   chain_tx := transaction  uint256 hashBlock  compact_size(#branch) uint256*#branch  int32 nIndex
// where transaction is the form of script/txtypes.h. fMerkleVerified is never written, and reading clears it.
//
// Depth counts from the best tip, whose transactions have depth 1; a block off the best chain gives 0. Callers
// hold cs_main (LookupTransaction takes it itself); the pool's lock is taken inside it for pool lookups only.
#pragma once

#include "chain/chainstate.h"
#include "script/txtypes.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

class CBlock;
class CBlockIndexEntry;

class CChainTx : public CTransaction {
public:
    uint256 hashBlock; // ScryptBlockHash of the block that holds the transaction; 0 when unknown
    // The sibling hashes from the leaf level up to the root.
    std::vector<uint256> vMerkleBranch;
    int32_t nIndex; // position in the block's transactions; -1 when unknown
    // Set once the branch has been checked against the block's merkle root, so that later depth queries skip
    // the hashing; copies carry it. A branch changed after that is not checked again.
    mutable bool fMerkleVerified;

    CChainTx() { InitChainFields(); }
    explicit CChainTx(const CTransaction& tx) : CTransaction(tx) { InitChainFields(); }

    // Unconfirmed: hashBlock 0, no branch, index -1, not verified.
    void InitChainFields();

    // Records the block, the branch and the position of this transaction in pblock, or (pblock null) in the
    // block that the transaction index names. Returns the depth: 0 when the block is not on the best chain or
    // cannot be read. A block without the transaction keeps its hash here but empties the branch, sets the index
    // to -1 and logs an error. The flag is left as it is.
    int SetMerkleBranch(const CBlock* pblock = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The depth of the recorded block on the best chain, with pindexRet its entry; 0 when the block is unknown,
    // off the best chain or (on the first check) the branch does not lead to its merkle root.
    int MerkleDepth(CBlockIndexEntry*& pindexRet) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int MerkleDepth() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // MerkleDepth, except that a transaction in no best-chain block is 0 when the pool holds it and -1 when not.
    int ConfirmationDepth(CBlockIndexEntry*& pindexRet) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int ConfirmationDepth() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Blocks a coinbase or coinstake must still wait before a spend of its outputs enters the memory pool
    // (nGeneratedMaturity + 1 less its confirmation depth, at least 0); 0 for every other transaction. The
    // wallet counts, offers and stakes a generated coin only once this is 0.
    int BlocksUntilMature() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    void SerializeTo(CDataStream& s) const { s << *this; }

    IMPLEMENT_SERIALIZE(obj) {
        CTransaction::SerializationOp(obj, s, ser_action);
        READWRITE(obj.hashBlock, obj.vMerkleBranch, obj.nIndex);
        if constexpr (ser_action.ForRead()) obj.fMerkleVerified = false;
    }
};

// The merkle root that a branch leads to from a leaf hash at a position: at each level the hash is paired with
// the branch hash on the side the position's low bit gives, then the position is halved.
uint256 MerkleRootFromBranch(const uint256& hashLeaf, const std::vector<uint256>& vBranch, int32_t nIndex);

// The pooled transaction with that id (hashBlockRet untouched), or the best-chain transaction that the index
// knows with hashBlockRet the hash of its block (untouched when the block header cannot be read). False when
// neither has it. Takes cs_main.
[[nodiscard]] bool LookupTransaction(const uint256& hash, CTransaction& txOut, uint256& hashBlockRet);

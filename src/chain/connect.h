// Connecting transactions and blocks to the transaction index, and disconnecting them again.
//
// A block is connected inside the caller's open batch of the index database: every input is checked against the
// output it spends and recorded as spending it, the rewards are checked, and the block's mint and the money
// supply are recorded. Nothing in memory but the entry's mint and supply figures changes here; the caller moves
// the links and the tip after the batch is committed, and only then tells the wallets what was collected.
#pragma once

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/prevtxreads.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "script/txtypes.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

// The new and changed index records of a block being connected (or of a candidate block), by transaction id;
// written to the database only when the whole block has passed.
typedef std::map<uint256, CTxIndexEntry> PendingTxIndex;

class CBlockScriptChecks;

// Loads the transactions that tx spends into inputs: from the pending changes (block and template checks), the
// index and the block files, or the memory pool. False with fInvalid set for an input beyond the outputs of the
// transaction it names (score 100); false with fInvalid clear when a spent transaction is simply not known.
// With a cache, index records and transactions it holds are taken from it, and transactions read from the block
// files are added to it.
[[nodiscard]] bool FetchInputs(const CTransaction& tx, CTxDB& txdb, const PendingTxIndex& pending, bool fBlock,
                               bool fTemplate, FetchedInputs& inputs, bool& fInvalid, CPrevTxCache* pcache = nullptr);

// Whether block connection checks signatures now: not while the best chain is below the last fixed checkpoint.
bool BlockSignaturesChecked() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Checks the inputs against the outputs they spend (maturity against pindexBlock, time order, value ranges,
// double spends, signatures, the fee) and records them as spent at posThisTx; block and template checks also
// move the changed records from inputs into pending once every input passed (inputs then holds no records).
// A signature check that pchecks ran ahead is answered from there. Under cs_main.
[[nodiscard]] bool ConnectInputs(const CTransaction& tx, CTxDB& txdb, FetchedInputs& inputs, PendingTxIndex& pending,
                                 const CDiskTxPos& posThisTx, const CBlockIndexEntry* pindexBlock, bool fBlock,
                                 bool fTemplate, const CBlockScriptChecks* pchecks = nullptr)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Marks the outputs tx spent as unspent again and erases tx's own index record.
[[nodiscard]] bool DisconnectInputs(const CTransaction& tx, CTxDB& txdb);

// The wallet notices of blocks connected or disconnected inside one batch. They are delivered only after the
// batch was committed, so that the wallets never see a chain state that the database does not hold.
class CWalletNotices {
public:
    void Add(const CBlock& block, bool fConnect) { vBlocks.emplace_back(block, fConnect); }
    void Add(CBlock&& block, bool fConnect) { vBlocks.emplace_back(std::move(block), fConnect); }
    // Every block's transactions in order, blocks in the order they were added; empties the list. Under cs_main.
    void Deliver() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    void Discard() { vBlocks.clear(); }
    bool empty() const { return vBlocks.empty(); }

private:
    std::vector<std::pair<CBlock, bool>> vBlocks;
};

// With fConnect every registered wallet gets AddTxIfRelevant (tx, pblock, fUpdate); without it only a coinstake
// matters: every wallet that it debits gets RevertTxSpends. The caller holds cs_main.
void NotifyWalletsOfTx(const CTransaction& tx, const CBlock* pblock, bool fUpdate, bool fConnect)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Connects the block whose index entry is given, inside the caller's open batch. The wallet notices of its
// transactions go into notices. Under cs_main.
[[nodiscard]] bool ConnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndexEntry* pindex, CWalletNotices& notices)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Disconnects the block (transactions from the last to the first) inside the caller's open batch. Under cs_main.
[[nodiscard]] bool DisconnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndexEntry* pindex, CWalletNotices& notices)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

/*
 * SetBestChain takes one of three routes: it records the genesis block, connects a block whose
 * parent is the tip through SetBestChainInner, or lets Reorganize swap branches and then connects
 * the rest of the new branch block by block. The tip globals are rewritten only after a commit has
 * succeeded; until then the functions here read them as the old tip. A chain that fails to connect
 * goes to InvalidChainFound, which remembers the highest trust seen on one. The caller's cs_main
 * guards this shared state. Wallet locators, the version warning and the notify command are
 * skipped while the node is catching up.
 */
#include "chain/bestchain.h"

#include "chain/catchingup.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/connect.h"
#include "chain/fixedcheckpoints.h"
#include "chain/locator.h"
#include "chain/mempool.h"
#include "chain/notifications.h"
#include "util/bignum.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/threads.h"
#include "util/time.h"

#include <algorithm>
#include <cinttypes>
#include <deque>
#include <memory>
#include <vector>

namespace {

// Of every entry, the log shows its trust in decimal and the trust of its own block.
std::string TrustText(const uint256& nTrust) { return CBigNum().AssignUint256(nTrust).ToString(); }
// nTrustSum is cumulative, so a block's own share is its sum less its parent's: sums of 130 and
// 100 give 30. An entry without a parent owns its whole sum. Only the low 64 bits are kept, which
// serves the log lines and must not decide between chains.
int64_t OwnBlockTrust(const CBlockIndexEntry* pindex) {
    const uint256 nOwn =
        pindex->pprev != nullptr ? uint256(pindex->nTrustSum - pindex->pprev->nTrustSum) : pindex->nTrustSum;
    return static_cast<int64_t>(nOwn.GetLow64());
}
std::string EntryDate(const CBlockIndexEntry* pindex) { return FormatUtcDateTime("%x %H:%M:%S", pindex->BlockTime()); }

// The share of recent blocks, counted back from the tip, that must carry a newer version before the node warns
// that it is obsolete.
constexpr int VERSION_CHECK_BLOCKS = 100;
// The comparison is strictly greater: 50 newer blocks among the last 100 give no warning, 51 do.
constexpr int VERSION_WARNING_COUNT = 50;

// Takes over the heap string passed as parg. The unique_ptr holds it before the command runs, so
// it is freed however this function is left.
void RunBlockNotifyThread(void* parg) {
    std::unique_ptr<std::string> pstrCommand(static_cast<std::string*>(parg));
    runCommand(*pstrCommand);
}

// Removes from the pool what the block confirms, and every pooled transaction that spends one of the block's
// inputs differently, with its descendants.
void RemoveBlockFromPool(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    for (const CTransaction& tx : block.vtx) {
        // The confirmed transaction leaves the pool first, so that what evictConflicts then meets
        // are other transactions spending the same inputs.
        txMemPool.removeTx(tx, false);
        txMemPool.evictConflicts(tx);
    }
}

} // namespace

// Scans the configured text only, never the inserted hash, and steps two characters past each
// match. "a %s b %s" becomes "a ", hash, " b ", hash, and the final substr adds whatever follows
// the last match. Without a "%s" the command comes back unchanged.
std::string BlockNotifyCommand(const std::string& strCommand, const uint256& hashTip) {
    const std::string strHash = hashTip.ToHex();
    std::string strResult;
    size_t nFrom = 0;
    for (size_t nAt; (nAt = strCommand.find("%s", nFrom)) != std::string::npos; nFrom = nAt + 2)
        strResult += strCommand.substr(nFrom, nAt - nFrom) + strHash;
    return strResult + strCommand.substr(nFrom);
}

// Both callers abort their batch before coming here, so the write below, made through a handle of
// its own, is not discarded with the failed switch.
void InvalidChainFound(CBlockIndexEntry* pindexInvalid) {
    AssertLockHeld(cs_main);
    if (pindexInvalid->nTrustSum > nHighestInvalidTrust) {
        // This run knows the chain is invalid whatever the disk says; a failed write only means that the next
        // start remembers a lower figure, which it may then learn again.
        nHighestInvalidTrust = pindexInvalid->nTrustSum;
        CTxDB txdb("r+");
        if (!txdb.WriteBestInvalidChainTrust(CBigNum().AssignUint256(nHighestInvalidTrust)))
            ReportError("InvalidChainFound() : writing the highest invalid trust %s failed",
                        TrustText(nHighestInvalidTrust).c_str());
    }
    DebugLogPrintf("InvalidChainFound: invalid block=%s  height=%d  trust=%s  blocktrust=%" PRId64 "  date=%s\n",
                   HexPrefix(pindexInvalid->BlockHash(), LOG_BLOCK_HASH_DIGITS).c_str(), pindexInvalid->nBlockHeight,
                   TrustText(pindexInvalid->nTrustSum).c_str(), OwnBlockTrust(pindexInvalid),
                   EntryDate(pindexInvalid).c_str());
    // There is no tip before the genesis block has been connected, and OwnBlockTrust and EntryDate
    // dereference their argument.
    if (pindexChainTip != nullptr)
        DebugLogPrintf("InvalidChainFound:  current best=%s  height=%d  trust=%s  blocktrust=%" PRId64 "  date=%s\n",
                       HexPrefix(hashBestChain, LOG_BLOCK_HASH_DIGITS).c_str(), nBestHeight,
                       TrustText(nTipChainTrust).c_str(), OwnBlockTrust(pindexChainTip),
                       EntryDate(pindexChainTip).c_str());
}

// Works in the batch that SetBestChain opened. Every early return leaves that batch uncommitted
// for the caller to abort, and since links, wallets and pool are touched only after the commit,
// nothing in memory has to be undone.
bool Reorganize(CTxDB& txdb, CBlockIndexEntry* pindexTarget) {
    AssertLockHeld(cs_main);
    DebugLogPrintf("REORGANIZE\n");

    CBlockIndexEntry* pfork = pindexChainTip;
    CBlockIndexEntry* plonger = pindexTarget;
    // Finds the last common block by stepping back whichever side is higher, then the tip's side
    // once when heights are equal. With the tip at 100, the target at 102 and a fork at 98,
    // plonger drops to 100, pfork to 99, plonger to 99, pfork to 98 and plonger to 98, where they
    // meet.
    while (pfork != plonger) {
        while (plonger->nBlockHeight > pfork->nBlockHeight) {
            plonger = plonger->pprev;
            if (plonger == nullptr) return ReportError("Reorganize() : plonger->pprev is null");
        }
        if (pfork == plonger) break;
        pfork = pfork->pprev;
        if (pfork == nullptr) return ReportError("Reorganize() : pfork->pprev is null");
    }

    std::vector<CBlockIndexEntry*> vDisconnect;
    // Collected from the tip downwards, which is the order needed for undoing: a block can be
    // disconnected only after those built on it.
    for (CBlockIndexEntry* p = pindexChainTip; p != pfork; p = p->pprev)
        vDisconnect.push_back(p);
    std::vector<CBlockIndexEntry*> vConnect;
    for (CBlockIndexEntry* p = pindexTarget; p != pfork; p = p->pprev)
        vConnect.push_back(p);
    // The walk ran from the target back to the fork, but a block must be connected after its
    // parent, whose outputs it may spend.
    std::reverse(vConnect.begin(), vConnect.end());

    DebugLogPrintf("REORGANIZE: Disconnect %u blocks; %s..%s\n", static_cast<unsigned>(vDisconnect.size()),
                   HexPrefix(pfork->BlockHash(), LOG_BLOCK_HASH_DIGITS).c_str(),
                   HexPrefix(pindexChainTip->BlockHash(), LOG_BLOCK_HASH_DIGITS).c_str());
    DebugLogPrintf("REORGANIZE: Connect %u blocks; %s..%s\n", static_cast<unsigned>(vConnect.size()),
                   HexPrefix(pfork->BlockHash(), LOG_BLOCK_HASH_DIGITS).c_str(),
                   HexPrefix(pindexTarget->BlockHash(), LOG_BLOCK_HASH_DIGITS).c_str());

    // Until the commit, wallet notices are only collected: a failure below discards them with the batch.
    CWalletNotices notices;
    std::deque<CTransaction> vResurrect;
    for (CBlockIndexEntry* pindex : vDisconnect) {
        CBlock block;
        if (!block.ReadFromDisk(pindex)) return ReportError("Reorganize() : ReadFromDisk for disconnect failed");
        if (!DisconnectBlock(block, txdb, pindex, notices))
            return ReportError("Reorganize() : DisconnectBlock %s failed",
                               HexPrefix(pindex->BlockHash(), LOG_BLOCK_HASH_DIGITS).c_str());
        // Blocks at or below the last fixed checkpoint are still disconnected, but their
        // transactions are not offered to the pool again.
        if (pindex->nBlockHeight <= Checkpoints::LastFixedCheckpointHeight()) continue;
        // Blocks come newest first and each is read backwards, so push_front restores chain order.
        // If block 100 holds a, b and block 99 holds c, d, the queue ends as c, d, a, b, and a
        // parent is offered to the pool before its child. Coinbase and coinstake transactions are
        // left out because they are valid only within their own block.
        for (auto it = block.vtx.rbegin(); it != block.vtx.rend(); ++it)
            if (!it->IsCoinbaseTx() && !it->IsCoinstakeTx()) vResurrect.push_front(*it);
    }
    std::vector<CTransaction> vDelete;
    for (CBlockIndexEntry* pindex : vConnect) {
        CBlock block;
        if (!block.ReadFromDisk(pindex)) return ReportError("Reorganize() : ReadFromDisk for connect failed");
        if (!ConnectBlock(block, txdb, pindex, notices))
            return ReportError("Reorganize() : ConnectBlock %s failed",
                               HexPrefix(pindex->BlockHash(), LOG_BLOCK_HASH_DIGITS).c_str());
        vDelete.insert(vDelete.end(), block.vtx.begin(), block.vtx.end());
    }
    // Written in the same batch as the block changes, so the database cannot name a best block
    // whose effects it lacks.
    if (!txdb.WriteHashBestChain(pindexTarget->BlockHash()))
        return ReportError("Reorganize() : WriteHashBestChain failed");
    if (!txdb.TxnCommit()) return ReportError("Reorganize() : TxnCommit failed");

    // Old links are cleared before new ones are set because both branches share the fork block:
    // its pnextBest is nulled here and then pointed at the first connected block. In the reverse
    // order the new link would be lost.
    for (CBlockIndexEntry* pindex : vDisconnect)
        if (pindex->pprev != nullptr) pindex->pprev->pnextBest = nullptr;
    for (CBlockIndexEntry* pindex : vConnect)
        if (pindex->pprev != nullptr) pindex->pprev->pnextBest = pindex;
    notices.Deliver();

    // A disconnected transaction that no longer fits the new chain is simply not pooled again.
    for (const CTransaction& tx : vResurrect)
        (void)txMemPool.accept(txdb, tx, nullptr);
    // Runs after the resurrection, so a transaction present in both branches, or one conflicting
    // with the new branch, does not stay pooled.
    for (const CTransaction& tx : vDelete) {
        txMemPool.removeTx(tx, false);
        txMemPool.evictConflicts(tx);
    }
    DebugLogPrintf("REORGANIZE: done\n");
    return true;
}

// Needs an open batch and leaves the tip globals alone; the caller moves them after success. The
// pnextBest link, the notices and the pool change only once the commit has succeeded.
bool SetBestChainInner(const CBlock& block, CTxDB& txdb, CBlockIndexEntry* pindexNew) {
    AssertLockHeld(cs_main);
    CWalletNotices notices;
    // The short circuit means the best hash is written only for a block that connected. Either
    // failure drops the whole batch before the chain is recorded as invalid.
    if (!ConnectBlock(block, txdb, pindexNew, notices) || !txdb.WriteHashBestChain(pindexNew->BlockHash())) {
        txdb.TxnAbort();
        InvalidChainFound(pindexNew);
        return false;
    }
    if (!txdb.TxnCommit()) return ReportError("SetBestChain() : TxnCommit failed");
    if (pindexNew->pprev != nullptr) pindexNew->pprev->pnextBest = pindexNew;
    notices.Deliver();
    RemoveBlockFromPool(block);
    return true;
}

bool SetBestChain(const CBlock& block, CTxDB& txdb, CBlockIndexEntry* pindexNew) {
    AssertLockHeld(cs_main);
    const uint256 hash = pindexNew->BlockHash();
    if (!txdb.TxnBegin()) return ReportError("SetBestChain() : TxnBegin failed");

    // The entry the tip moves to: the new block, or the last block connected when a postponed reconnect fails.
    CBlockIndexEntry* pindexTip = pindexNew;
    // The genesis block has no parent to build on, so it skips ConnectBlock and only its hash is
    // recorded as best. The null test lets this route run once.
    if (pindexGenesisBlock == nullptr && hash == NetworkGenesisHash()) {
        if (!txdb.WriteHashBestChain(hash)) {
            txdb.TxnAbort();
            return ReportError("SetBestChain() : WriteHashBestChain failed");
        }
        if (!txdb.TxnCommit()) return ReportError("SetBestChain() : TxnCommit failed");
        pindexGenesisBlock = pindexNew;
    } else if (block.hashPrevBlock == hashBestChain && pindexChainTip != nullptr) {
        if (!SetBestChainInner(block, txdb, pindexNew)) return ReportError("SetBestChain() : SetBestChainInner failed");
    } else {
        if (pindexChainTip == nullptr) {
            txdb.TxnAbort();
            return ReportError("SetBestChain() : no best chain to switch from");
        }
        // Only the branch up to the first block that outweighs the tip goes into the reorganisation's batch;
        // the blocks beyond follow one batch each.
        std::vector<CBlockIndexEntry*> vPostponed;
        CBlockIndexEntry* pindexSwitch = pindexNew;
        // With a tip trust of 100 and branch sums of 90, 105, 110 and 120, the walk postpones 120
        // and 110 and stops at 105, whose parent no longer outweighs the tip. Reorganize then
        // switches to 105, already the better chain.
        while (pindexSwitch->pprev != nullptr && pindexSwitch->pprev->nTrustSum > nTipChainTrust) {
            vPostponed.push_back(pindexSwitch);
            pindexSwitch = pindexSwitch->pprev;
        }
        if (!vPostponed.empty()) DebugLogPrintf("Postponing %u reconnects\n", static_cast<unsigned>(vPostponed.size()));
        if (!Reorganize(txdb, pindexSwitch)) {
            txdb.TxnAbort();
            InvalidChainFound(pindexNew);
            return ReportError("SetBestChain() : Reorganize failed");
        }
        pindexTip = pindexSwitch;
        // vPostponed was filled from the new block backwards, so reading it in reverse connects
        // parents first: 110, then 120 in the example above.
        for (auto it = vPostponed.rbegin(); it != vPostponed.rend(); ++it) {
            CBlock blockPostponed;
            if (!blockPostponed.ReadFromDisk(*it)) {
                DebugLogPrintf("SetBestChain() : ReadFromDisk failed\n");
                break;
            }
            // Reorganize has committed and so closed the batch opened at the top; each postponed
            // block needs a fresh one.
            if (!txdb.TxnBegin()) {
                DebugLogPrintf("SetBestChain() : TxnBegin 2 failed\n");
                break;
            }
            // Stopping here is not a failure of the switch: the earlier blocks are committed and
            // outweigh the old tip, so pindexTip stays on the last one connected and the function
            // goes on to return true.
            if (!SetBestChainInner(blockPostponed, txdb, *it)) break;
            pindexTip = *it;
        }
    }

    // Asked once and reused, so the three steps that depend on it agree although the tip globals
    // change in between.
    const bool fCatchingUp = IsCatchingUp();
    if (!fCatchingUp) {
        // Built from pindexTip because pindexChainTip still names the old tip at this point.
        const CChainLocator locator(pindexTip);
        for (CWalletInterface* pwallet : RegisteredWallets())
            pwallet->StoreBestBlockLocator(locator);
    }

    pindexLastHeightLookup = nullptr;
    // Hash, entry, height and trust all come from pindexTip, not pindexNew, so they describe one
    // block even when a postponed reconnect stopped early. The next call compares hashPrevBlock
    // and branch trust against these values.
    hashBestChain = pindexTip->BlockHash();
    pindexChainTip = pindexTip;
    nBestHeight = pindexTip->nBlockHeight;
    nTipChainTrust = pindexTip->nTrustSum;
    nTipReceivedTime = GetUnixTime();
    nTxUpdateCounter++;

    if (fVerboseLog)
        DebugLogPrintf("SetBestChain: new best=%s  height=%d  trust=%s  blocktrust=%" PRId64 "  date=%s\n",
                       HexPrefix(hashBestChain, LOG_BLOCK_HASH_DIGITS).c_str(), nBestHeight,
                       TrustText(nTipChainTrust).c_str(), OwnBlockTrust(pindexChainTip),
                       EntryDate(pindexChainTip).c_str());

    if (!fCatchingUp) {
        int nUpgraded = 0;
        const CBlockIndexEntry* p = pindexChainTip;
        // Counts back from the new tip and stops early when the chain is shorter than the window.
        for (int i = 0; i < VERSION_CHECK_BLOCKS && p != nullptr; i++, p = p->pprev)
            if (p->nVersion > CBlock::CURRENT_VERSION) nUpgraded++;
        if (nUpgraded > 0)
            DebugLogPrintf("SetBestChain: %d of last 100 blocks above version %d\n", nUpgraded,
                           static_cast<int>(CBlock::CURRENT_VERSION));
        if (nUpgraded > VERSION_WARNING_COUNT)
            SetStatusWarning(TranslateText("Warning: This version is obsolete, upgrade required!"));
    }

    const std::string strCommand = GetOptionString("-blocknotify", "");
    if (!fCatchingUp && !strCommand.empty()) {
        auto* pstrRun = new std::string(BlockNotifyCommand(strCommand, hashBestChain));
        // The thread owns the text; when no thread could be started it is ours to free.
        if (!StartDetachedThread(RunBlockNotifyThread, pstrRun)) delete pstrRun;
    }
    return true;
}

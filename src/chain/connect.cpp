#include "chain/connect.h"

#include "chain/blockfile.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/coinage.h"
#include "chain/fixedcheckpoints.h"
#include "chain/mempool.h"
#include "chain/notifications.h"
#include "chain/reward.h"
#include "chain/scriptchecks.h"
#include "chain/spentscripts.h"
#include "chain/transaction.h"
#include "chain/txdisk.h"
#include "script/interpreter.h"
#include "util/logging.h"
#include "util/serialize.h"
#include "util/strencodings.h"
#include "util/version.h"
#include "util/workerpool.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Index records serialized per task of the pool when a block's are written.
constexpr size_t RECORDS_PER_TASK = 128;

std::string DescribeDiskPos(const CDiskTxPos& pos) {
    return FormatString("(nFile=%u, nBlockPos=%u, nTxPos=%u)", pos.nFile, pos.nBlockPos, pos.nTxPos);
}

// The signature check of input nIn, answered by the checks run ahead when they ran it against this very
// transaction.
bool InputScriptPasses(const CTransaction& tx, unsigned int nIn, const CFetchedTx& fetched,
                       const CBlockScriptChecks* pchecks) {
    AssertLockHeld(cs_main);
    if (pchecks != nullptr) {
        const std::optional<bool> fAnswer = pchecks->Answer(tx, nIn, fetched);
        if (fAnswer.has_value()) return *fAnswer;
    }
    return VerifySignature(*fetched, fetched.hash, tx, nIn, 0);
}

// The block's transaction ids: its rules have just built the merkle tree, whose first level holds them.
std::vector<uint256> TransactionIds(const CBlock& block) {
    if (block.vMerkleTree.size() >= block.vtx.size())
        return std::vector<uint256>(block.vMerkleTree.begin(), block.vMerkleTree.begin() + block.vtx.size());
    std::vector<uint256> vHashes;
    for (const CTransaction& tx : block.vtx)
        vHashes.push_back(tx.GetHash());
    return vHashes;
}

// Writes the pending records into txdb as UpdateTxIndex writes them, in the order of the map, and false (logged)
// at the first that fails. The workers make their bytes, a group of records per task, while the calling thread
// writes the groups made so far; the tasks after the groups run vBeside, work that must be done by the time the
// records are written and reads nothing the writes change.
bool WritePendingRecords(CTxDB& txdb, const PendingTxIndex& pending, CWorkerPool& pool,
                         const std::vector<std::function<void()>>& vBeside) {
    // A small block's records are written at once: waking the workers would cost more than they save.
    if (pending.size() < 2 * RECORDS_PER_TASK) {
        for (const auto& [hashTx, txindex] : pending)
            if (!txdb.WriteRecordBytes(CTxDB::TxIndexRecordBytes(hashTx, txindex)))
                return ReportError("ConnectBlock() : UpdateTxIndex failed");
        for (const std::function<void()>& beside : vBeside)
            beside();
        return true;
    }
    std::vector<const PendingTxIndex::value_type*> vEntries;
    vEntries.reserve(pending.size());
    for (const PendingTxIndex::value_type& entry : pending)
        vEntries.push_back(&entry);
    std::vector<CTxDB::CRecordBytes> vRecords(vEntries.size());
    const size_t nGroups = (vEntries.size() + RECORDS_PER_TASK - 1) / RECORDS_PER_TASK;
    CWorkerPool::COpenBatch batch(pool, nGroups + vBeside.size(), [&](size_t nTask) {
        if (nTask >= nGroups) {
            vBeside[nTask - nGroups]();
            return true;
        }
        const size_t nEnd = std::min(vEntries.size(), (nTask + 1) * RECORDS_PER_TASK);
        for (size_t n = nTask * RECORDS_PER_TASK; n < nEnd; n++)
            vRecords[n] = CTxDB::TxIndexRecordBytes(vEntries[n]->first, vEntries[n]->second);
        return true;
    });
    txdb.ReserveBatchWrites(vRecords.size());
    for (size_t nGroup = 0; nGroup < nGroups; nGroup++) {
        (void)batch.Ran(nGroup);
        const size_t nEnd = std::min(vRecords.size(), (nGroup + 1) * RECORDS_PER_TASK);
        for (size_t n = nGroup * RECORDS_PER_TASK; n < nEnd; n++)
            if (!txdb.WriteRecordBytes(std::move(vRecords[n])))
                return ReportError("ConnectBlock() : UpdateTxIndex failed");
    }
    for (size_t nTask = nGroups; nTask < nGroups + vBeside.size(); nTask++)
        (void)batch.Ran(nTask);
    return true;
}

} // namespace

bool FetchInputs(const CTransaction& tx, CTxDB& txdb, const PendingTxIndex& pending, bool fBlock, bool fTemplate,
                 FetchedInputs& inputs, bool& fInvalid, CPrevTxCache* pcache) {
    fInvalid = false;
    if (tx.IsCoinbaseTx()) return true;
    for (const CTxIn& txin : tx.vin) {
        const uint256& hashPrev = txin.prevout.hash;
        if (inputs.count(hashPrev) != 0) continue;
        CTxIndexEntry txindex;
        bool fFound = true;
        const auto itPending = pending.find(hashPrev);
        const CTxIndexEntry* pcachedIndex = pcache != nullptr ? pcache->FindIndexEntry(hashPrev) : nullptr;
        if ((fBlock || fTemplate) && itPending != pending.end())
            txindex = itPending->second;
        else if (pcachedIndex != nullptr)
            txindex = *pcachedIndex;
        else
            fFound = txdb.ReadTxIndex(hashPrev, txindex);
        if (!fFound && (fBlock || fTemplate)) {
            if (fTemplate) return false;
            return ReportError("FetchInputs() : %s prev tx %s index entry not found", HexPrefix(tx.GetHash()).c_str(),
                               HexPrefix(hashPrev).c_str());
        }
        CFetchedTx fetched;
        if (!fFound || txindex.pos == POOL_POSITION) {
            CTransaction txPrev;
            if (!txMemPool.findTx(hashPrev, txPrev))
                return ReportError("FetchInputs() : %s mempool Tx prev not found %s", HexPrefix(tx.GetHash()).c_str(),
                                   HexPrefix(hashPrev).c_str());
            if (!fFound) txindex.vSpent.assign(txPrev.vout.size(), CDiskTxPos());
            fetched = CFetchedTx(std::move(txPrev));
        } else if (const CFetchedTx* pcachedTx = pcache != nullptr ? pcache->FindTx(hashPrev, txindex.pos) : nullptr) {
            fetched = *pcachedTx;
        } else {
            CTransaction txPrev;
            // A connection keeps its block file open from one read to the next; a failed read is made again the
            // ordinary way, which reports it.
            if ((pcache == nullptr || !pcache->reader.Read(txindex.pos, txPrev)) && !ReadFromDisk(txPrev, txindex.pos))
                return ReportError("FetchInputs() : %s ReadFromDisk prev tx %s failed", HexPrefix(tx.GetHash()).c_str(),
                                   HexPrefix(hashPrev).c_str());
            fetched = CFetchedTx(std::move(txPrev));
            if (pcache != nullptr) pcache->AddTx(hashPrev, txindex.pos, fetched);
        }
        inputs[hashPrev] = std::make_pair(std::move(txindex), std::move(fetched));
    }
    for (const CTxIn& txin : tx.vin) {
        const COutPoint& prevout = txin.prevout;
        const auto& [txindex, fetched] = inputs.at(prevout.hash);
        const CTransaction& txPrev = *fetched;
        if (prevout.n >= txPrev.vout.size() || prevout.n >= txindex.vSpent.size()) {
            fInvalid = true;
            tx.nDoSScore += 100;
            return ReportError("FetchInputs() : %s prevout.n out of range %d %u %u prev tx %s\n%s",
                               HexPrefix(tx.GetHash()).c_str(), static_cast<int>(prevout.n),
                               static_cast<unsigned>(txPrev.vout.size()), static_cast<unsigned>(txindex.vSpent.size()),
                               HexPrefix(prevout.hash).c_str(), txPrev.Describe().c_str());
        }
    }
    return true;
}

bool BlockSignaturesChecked() {
    AssertLockHeld(cs_main);
    return nBestHeight >= Checkpoints::LastFixedCheckpointHeight();
}

bool ConnectInputs(const CTransaction& tx, CTxDB&, FetchedInputs& inputs, PendingTxIndex& pending,
                   const CDiskTxPos& posThisTx, const CBlockIndexEntry* pindexBlock, bool fBlock, bool fTemplate,
                   const CBlockScriptChecks* pchecks) {
    AssertLockHeld(cs_main);
    if (tx.IsCoinbaseTx()) return true;
    int64_t nValueIn = 0;
    for (const CTxIn& txin : tx.vin) {
        const COutPoint& prevout = txin.prevout;
        const auto it = inputs.find(prevout.hash);
        if (it == inputs.end())
            return ReportError("ConnectInputs() : %s prev tx not fetched", HexPrefix(tx.GetHash()).c_str());
        const CTxIndexEntry& txindex = it->second.first;
        const CTransaction& txPrev = *it->second.second;
        if (prevout.n >= txPrev.vout.size() || prevout.n >= txindex.vSpent.size()) {
            tx.nDoSScore += 100;
            return ReportError("ConnectInputs() : %s prevout.n out of range %d %u %u prev tx %s\n%s",
                               HexPrefix(tx.GetHash()).c_str(), static_cast<int>(prevout.n),
                               static_cast<unsigned>(txPrev.vout.size()), static_cast<unsigned>(txindex.vSpent.size()),
                               HexPrefix(prevout.hash).c_str(), txPrev.Describe().c_str());
        }
        if ((txPrev.IsCoinbaseTx() || txPrev.IsCoinstakeTx()) && pindexBlock != nullptr) {
            for (const CBlockIndexEntry* p = pindexBlock;
                 p != nullptr && pindexBlock->nBlockHeight - p->nBlockHeight < nGeneratedMaturity; p = p->pprev) {
                if (p->nBlockPos == txindex.pos.nBlockPos && p->nFile == txindex.pos.nFile)
                    return ReportError("ConnectInputs() : tried to spend %s at depth %d",
                                       txPrev.IsCoinbaseTx() ? "coinbase" : "coinstake",
                                       pindexBlock->nBlockHeight - p->nBlockHeight);
            }
        }
        if (txPrev.nTime > tx.nTime) {
            tx.nDoSScore += 100;
            return ReportError("ConnectInputs() : transaction timestamp earlier than input transaction");
        }
        if (!AddInputValueInRange(nValueIn, txPrev.vout[prevout.n].nValue)) {
            tx.nDoSScore += 100;
            return ReportError("ConnectInputs() : txin values out of range");
        }
    }

    const bool fSkipSignatures = fBlock && !BlockSignaturesChecked();
    // The records changed, each once however many inputs spend its transaction: a record of a large transaction
    // is not copied per input. They reach pending only when every input passed; a caller drops pending when
    // the transaction is refused.
    std::vector<FetchedInputs::value_type*> vChanged;
    vChanged.reserve(tx.vin.size());
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const COutPoint& prevout = tx.vin[i].prevout;
        FetchedInputs::value_type& input = *inputs.find(prevout.hash);
        auto& [txindex, fetched] = input.second;
        CDiskTxPos& posSpent = txindex.vSpent[prevout.n];
        if (!posSpent.IsNull()) {
            if (fTemplate) return false;
            return ReportError("ConnectInputs() : %s prev tx already used at %s", HexPrefix(tx.GetHash()).c_str(),
                               DescribeDiskPos(posSpent).c_str());
        }
        if (!fSkipSignatures && !InputScriptPasses(tx, i, fetched, pchecks)) {
            tx.nDoSScore += 100;
            return ReportError("ConnectInputs() : %s VerifySignature failed", HexPrefix(tx.GetHash()).c_str());
        }
        posSpent = posThisTx;
        vChanged.push_back(&input);
    }
    if (fBlock || fTemplate) {
        std::sort(vChanged.begin(), vChanged.end());
        vChanged.erase(std::unique(vChanged.begin(), vChanged.end()), vChanged.end());
        for (FetchedInputs::value_type* pinput : vChanged)
            pending[pinput->first] = std::move(pinput->second.first);
    }

    if (tx.IsCoinstakeTx()) return true;
    const int64_t nValueOut = GetValueOut(tx);
    if (nValueIn < nValueOut) {
        tx.nDoSScore += 100;
        return ReportError("ConnectInputs() : %s value in < value out", HexPrefix(tx.GetHash()).c_str());
    }
    const int64_t nFee = nValueIn - nValueOut;
    const int64_t nRequired = MinimumFee(1, FEE_MODE_BLOCK, 0);
    if (nFee < nRequired) {
        if (!fBlock) return false;
        tx.nDoSScore += 100;
        return ReportError("ConnectInputs() : %s not paying required fee=%s, paid=%s", HexPrefix(tx.GetHash()).c_str(),
                           FormatMoneyAmount(nRequired).c_str(), FormatMoneyAmount(nFee).c_str());
    }
    return true;
}

bool DisconnectInputs(const CTransaction& tx, CTxDB& txdb) {
    if (!tx.IsCoinbaseTx()) {
        for (const CTxIn& txin : tx.vin) {
            const COutPoint& prevout = txin.prevout;
            CTxIndexEntry txindex;
            if (!txdb.ReadTxIndex(prevout.hash, txindex)) return ReportError("DisconnectInputs() : ReadTxIndex failed");
            if (prevout.n >= txindex.vSpent.size()) return ReportError("DisconnectInputs() : prevout.n out of range");
            txindex.vSpent[prevout.n].SetNull();
            if (!txdb.UpdateTxIndex(prevout.hash, txindex))
                return ReportError("DisconnectInputs() : UpdateTxIndex failed");
        }
    }
    if (!txdb.EraseTxIndexEntry(tx)) return ReportError("DisconnectInputs() : EraseTxIndexEntry failed");
    return true;
}

void CWalletNotices::Deliver() {
    AssertLockHeld(cs_main);
    std::vector<std::pair<CBlock, bool>> vDeliver;
    vDeliver.swap(vBlocks);
    for (const auto& [block, fConnect] : vDeliver)
        for (const CTransaction& tx : block.vtx)
            NotifyWalletsOfTx(tx, &block, fConnect, fConnect);
}

void NotifyWalletsOfTx(const CTransaction& tx, const CBlock* pblock, bool fUpdate, bool fConnect) {
    AssertLockHeld(cs_main);
    if (fConnect) {
        for (CWalletInterface* pwallet : RegisteredWallets())
            pwallet->AddTxIfRelevant(tx, pblock, fUpdate);
        return;
    }
    if (!tx.IsCoinstakeTx()) return;
    for (CWalletInterface* pwallet : RegisteredWallets())
        if (pwallet->GetDebit(tx) > 0) pwallet->RevertTxSpends(tx);
}

bool ConnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndexEntry* pindex, CWalletNotices& notices) {
    AssertLockHeld(cs_main);
    const std::shared_ptr<CWorkerPool> pool = ValidationWorkers();
    // With several workers the script checks run ahead, beside the block's own rules and the pass below, which
    // takes each answer where it needs it.
    const bool fAhead = BlockSignaturesChecked() && block.vtx.size() > 1 && pool->Concurrency() > 1;
    // Many inputs may spend one transaction; it is read once for all of them.
    CPrevTxCache cache;
    CBlockScriptChecks checks;
    const auto blockRules = [&block] { return CheckBlock(block, true, true, false); };
    if (fAhead ? !checks.Start(block, txdb, *pool, blockRules) : !blockRules()) return false;
    const CBlockScriptChecks* pchecks = fAhead ? &checks : nullptr;
    const std::vector<uint256> vHashes = TransactionIds(block);

    uint32_t nTxPos =
        pindex->nBlockPos + static_cast<uint32_t>(BLOCK_HEADER_SIZE) + CompactSizeLength(block.vtx.size());
    PendingTxIndex pending;
    // Exact sums: chained spends of one large balance inside a block count that balance once per spend, so the
    // block's totals can leave the 64-bit range although every transaction's own values lie within MONEY_CAP.
    __int128 nFees = 0;
    __int128 nValueIn = 0;
    __int128 nValueOut = 0;
    int64_t nStakeReward = 0;
    unsigned int nSigOps = 0;
    CSpentScriptCollector* pSpentCollector = SpentScriptCollector();
    BlockSpentScripts vSpentScripts(pSpentCollector != nullptr ? block.vtx.size() : 0);
    for (size_t k = 0; k < block.vtx.size(); k++) {
        const CTransaction& tx = block.vtx[k];
        const uint256& hashTx = vHashes[k];
        CTxIndexEntry txindexOld;
        if (txdb.ReadTxIndex(hashTx, txindexOld)) {
            for (const CDiskTxPos& posSpent : txindexOld.vSpent)
                if (posSpent.IsNull()) return false;
        }
        nSigOps += tx.CountSigOps();
        if (nSigOps > MAX_BLOCK_SIGOP_COUNT) {
            block.nDoSScore += 100;
            return ReportError("ConnectBlock() : too many sigops");
        }
        const CDiskTxPos posThisTx(pindex->nFile, pindex->nBlockPos, nTxPos);
        nTxPos += static_cast<uint32_t>(TxSerializedSize(tx));
        if (tx.IsCoinbaseTx()) {
            nValueOut += GetValueOut(tx);
        } else {
            if (fAhead) checks.FillCache(tx, cache);
            FetchedInputs inputs;
            bool fInvalid = false;
            if (!FetchInputs(tx, txdb, pending, true, false, inputs, fInvalid, &cache)) return false;
            // FetchInputs found every spent output in range.
            if (pSpentCollector != nullptr)
                for (const CTxIn& txin : tx.vin)
                    vSpentScripts[k].push_back(inputs.at(txin.prevout.hash).second->vout[txin.prevout.n].scriptPubKey);
            nSigOps += CountScriptHashSigOps(tx, inputs);
            if (nSigOps > MAX_BLOCK_SIGOP_COUNT) {
                block.nDoSScore += 100;
                return ReportError("ConnectBlock() : too many sigops");
            }
            int64_t nTxValueIn = 0;
            // An input total out of range is refused by ConnectInputs below; it must not reach the sums first.
            if (CheckedInputValueTotal(tx, inputs, nTxValueIn)) {
                const int64_t nTxValueOut = GetValueOut(tx);
                nValueIn += nTxValueIn;
                nValueOut += nTxValueOut;
                if (tx.IsCoinstakeTx())
                    nStakeReward = nTxValueOut - nTxValueIn;
                else
                    nFees += nTxValueIn - nTxValueOut;
            }
            if (!ConnectInputs(tx, txdb, inputs, pending, posThisTx, pindex, true, false, pchecks)) return false;
        }
        pending[hashTx] = CTxIndexEntry(posThisTx, tx.vout.size());
    }

    // Every check was answered; none may read the index while it is written below.
    if (fAhead) checks.Finish();

    // Every transaction passed its input checks, so no fee is negative. A coinbase or coinstake pays at most
    // MONEY_CAP, so fees beyond MONEY_CAP allow it whatever they are: the reward rules see them capped there,
    // which keeps their 64-bit sums exact and gives the answer that the exact fees give.
    const int64_t nFeesForReward = static_cast<int64_t>(nFees < MONEY_CAP ? nFees : __int128{MONEY_CAP});
    if (!block.IsStakeBlock()) {
        const int64_t nReward = GetProofOfWorkReward(pindex->nBlockHeight, nFeesForReward);
        const int64_t nActual = GetValueOut(block.vtx[0]);
        if (nActual > nReward) {
            block.nDoSScore += 50;
            return ReportError("ConnectBlock() : coinbase reward exceeded (actual=%" PRId64 " vs calculated=%" PRId64
                               ")",
                               nActual, nReward);
        }
    } else {
        uint64_t nCoinAge = 0;
        if (!CoinAgeConsumed(block.vtx[1], txdb, nCoinAge))
            return ReportError("ConnectBlock() : %s unable to get coin age for coinstake",
                               HexPrefix(block.vtx[1].GetHash()).c_str());
        const int64_t nAllowed = GetProofOfStakeReward(nCoinAge, nFeesForReward, pindex->nBlockHeight, pindex->nTime);
        if (nStakeReward > nAllowed) {
            block.nDoSScore += 100;
            return ReportError("ConnectBlock() : coinstake pays too much(actual=%" PRId64 " vs calculated=%" PRId64 ")",
                               nStakeReward, nAllowed);
        }
    }

    // Exactly what the coinbase and the coinstake created (the fees cancel out), and the supply moved by it less
    // the fees: both fit the 64-bit fields that hold them.
    pindex->nMinted = static_cast<int64_t>(nValueOut - nValueIn + nFees);
    pindex->nSupplyTotal = static_cast<int64_t>(__int128{pindex->pprev != nullptr ? pindex->pprev->nSupplyTotal : 0} +
                                                nValueOut - nValueIn);
    if (!txdb.WriteBlockIndex(CStoredBlockIndex(*pindex)))
        return ReportError("Connect() : WriteBlockIndex for pindex failed");
    // While the records are written, the workers copy the block for the wallets and let go of what was read
    // for the connection: thousands of small allocations each.
    CBlock blockForWallets;
    const std::vector<std::function<void()>> vBeside = {
        [&blockForWallets, &block] { blockForWallets = block; },
        [&cache] { cache = CPrevTxCache(); },
        [&checks] { checks.Release(); },
    };
    if (!WritePendingRecords(txdb, pending, *pool, vBeside)) return false;
    if (pindex->pprev != nullptr) {
        CStoredBlockIndex prevRecord(*pindex->pprev);
        prevRecord.hashNext = pindex->BlockHash();
        if (!txdb.WriteBlockIndex(prevRecord)) return ReportError("ConnectBlock() : WriteBlockIndex failed");
    }
    notices.Add(std::move(blockForWallets), true);
    if (pSpentCollector != nullptr) pSpentCollector->mapBlocks[pindex->BlockHash()] = std::move(vSpentScripts);
    return true;
}

bool DisconnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndexEntry* pindex, CWalletNotices& notices) {
    AssertLockHeld(cs_main);
    for (auto it = block.vtx.rbegin(); it != block.vtx.rend(); ++it)
        if (!DisconnectInputs(*it, txdb)) return false;
    if (pindex->pprev != nullptr) {
        CStoredBlockIndex prevRecord(*pindex->pprev);
        prevRecord.hashNext = 0;
        if (!txdb.WriteBlockIndex(prevRecord)) return ReportError("DisconnectBlock() : WriteBlockIndex failed");
    }
    notices.Add(block, false);
    return true;
}

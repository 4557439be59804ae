#include "chain/scriptchecks.h"

#include "chain/connect.h"
#include "script/interpreter.h"
#include "util/uint256.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

// Spent transactions read ahead per task of the pool: enough that a task keeps its block file open across many
// reads, few enough that the reads spread over the workers. Index lookups of the block's own transactions go by
// as many per task.
constexpr size_t READS_PER_TASK = 16;

} // namespace

bool CBlockScriptChecks::Start(const CBlock& block, const std::vector<uint256>& vHashes,
                               const std::vector<CDiskTxPos>& vPositions, CTxDB& txdb, CPrevTxCache& cache,
                               CWorkerPool& pool, const std::function<bool()>& blockRules) {
    // What every input spends, each transaction once, from where the pass will fetch it: an earlier transaction
    // of the block from its pending record, which names its place; any other through the index. Every input
    // gets its check.
    std::map<uint256, size_t> mapRead;
    std::map<uint256, size_t> mapEarlier;
    for (size_t k = 0; k < block.vtx.size(); k++) {
        const CTransaction& tx = block.vtx[k];
        if (!tx.IsCoinbaseTx()) {
            mapFirstCheck.emplace(&tx, vChecks.size());
            for (unsigned int i = 0; i < tx.vin.size(); i++) {
                const uint256& hashPrev = tx.vin[i].prevout.hash;
                const auto [itRead, fNew] = mapRead.emplace(hashPrev, vReads.size());
                Check& check = vChecks.emplace_back();
                check.ptx = &tx;
                check.nIn = i;
                check.nRead = itRead->second;
                if (!fNew) continue;
                ReadAheadTx& read = vReads.emplace_back();
                read.hash = hashPrev;
                const auto itEarlier = mapEarlier.find(hashPrev);
                if (itEarlier != mapEarlier.end()) {
                    read.fInBlock = true;
                    read.pos = vPositions[itEarlier->second];
                }
            }
        }
        mapEarlier.emplace(vHashes[k], k);
    }
    vAbsent.assign(vHashes.size(), 0);

    // The tasks, in the order they start: the index lookups of the block's own transactions, which the pass needs
    // first; the reads; the checks, each of which waits for its read. The index is only read while they run (the
    // caller writes nothing through it meanwhile), and a handle's reads share no state; the transactions held in
    // the memory pool are the pass's to fetch.
    nLookupTasks = (vHashes.size() + READS_PER_TASK - 1) / READS_PER_TASK;
    nReadTasks = (vReads.size() + READS_PER_TASK - 1) / READS_PER_TASK;
    batch = std::make_unique<CWorkerPool::COpenBatch>(
        pool, nLookupTasks + nReadTasks + vChecks.size(), [this, &txdb, &vHashes](size_t nTask) {
            if (nTask < nLookupTasks) {
                const size_t nBegin = nTask * READS_PER_TASK;
                for (size_t k = nBegin; k < std::min(vHashes.size(), nBegin + READS_PER_TASK); k++) {
                    // Known absent only when the lookup found nothing and said nothing.
                    CCapturedLog said;
                    CTxIndexEntry txindex;
                    bool fFound = false;
                    {
                        CLogCaptureScope quiet(said);
                        fFound = txdb.ReadTxIndex(vHashes[k], txindex);
                    }
                    vAbsent[k] = !fFound && said.empty();
                }
            } else if (nTask < nLookupTasks + nReadTasks) {
                CCapturedLog discarded;
                CLogCaptureScope quiet(discarded);
                CBlockFileTxReader reader;
                const size_t nBegin = (nTask - nLookupTasks) * READS_PER_TASK;
                for (size_t n = nBegin; n < std::min(vReads.size(), nBegin + READS_PER_TASK); n++) {
                    ReadAheadTx& read = vReads[n];
                    if (!read.fInBlock) {
                        read.fIndexFound = txdb.ReadTxIndex(read.hash, read.txindex);
                        read.pos = read.txindex.pos;
                        if (!read.fIndexFound || read.pos == POOL_POSITION) continue;
                    }
                    CTransaction tx;
                    if (reader.Read(read.pos, tx)) read.fetched = CFetchedTx(std::move(tx));
                }
            } else {
                Check& check = vChecks[nTask - nLookupTasks - nReadTasks];
                batch->Waited(nLookupTasks + check.nRead / READS_PER_TASK);
                const CFetchedTx& fetched = vReads[check.nRead].fetched;
                if (!fetched.ptx) return true;
                {
                    CLogCaptureScope capture(check.log);
                    try {
                        check.fPassed = VerifySignature(*fetched, fetched.hash, *check.ptx, check.nIn, 0);
                    } catch (...) {
                        check.exception = std::current_exception();
                    }
                }
                check.fRun = true;
                return check.fPassed && !check.exception;
            }
            return true;
        });
    batch->Open();
    // The block's rules on this thread meanwhile; then, once everything is read, what was read goes to the cache.
    if (!blockRules()) {
        batch.reset();
        return false;
    }
    for (size_t n = 0; n < nLookupTasks + nReadTasks; n++)
        batch->Ran(n);
    for (ReadAheadTx& read : vReads) {
        if (read.fIndexFound) cache.AddIndexEntry(read.hash, read.txindex);
        if (read.fetched.ptx) cache.AddTx(read.hash, read.pos, read.fetched);
    }
    return true;
}

void CBlockScriptChecks::WaitForChecksOf(const CTransaction& tx) const {
    const auto it = mapFirstCheck.find(&tx);
    if (it == mapFirstCheck.end() || !batch) return;
    for (size_t n = it->second; n < it->second + tx.vin.size(); n++)
        batch->Ran(nLookupTasks + nReadTasks + n);
}

std::optional<bool> CBlockScriptChecks::Answer(const CTransaction& tx, unsigned int nIn,
                                               const CFetchedTx& fetched) const {
    const auto it = mapFirstCheck.find(&tx);
    if (it == mapFirstCheck.end() || nIn >= tx.vin.size() || !batch) return std::nullopt;
    const size_t nCheck = it->second + nIn;
    if (!batch->Ran(nLookupTasks + nReadTasks + nCheck)) return std::nullopt;
    const Check& check = vChecks[nCheck];
    if (!check.fRun || vReads[check.nRead].fetched.ptx != fetched.ptx) return std::nullopt;
    check.log.Write();
    if (check.exception) std::rethrow_exception(check.exception);
    return check.fPassed;
}

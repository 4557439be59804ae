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
// reads, few enough that the reads spread over the workers.
constexpr size_t READS_PER_TASK = 16;

// A transaction that the block's inputs spend, read ahead from where the in-order pass will look for it.
struct CReadAhead {
    uint256 hash;
    bool fInBlock = false; // an earlier transaction of the block: read at its place, not through the index
    CDiskTxPos pos;
    bool fIndexFound = false;
    CTxIndexEntry txindex;
    CFetchedTx fetched; // empty when it could not be read
};

} // namespace

void CBlockScriptChecks::ReadAhead(const CBlock& block, const std::vector<uint256>& vHashes,
                                   const std::vector<CDiskTxPos>& vPositions, CTxDB& txdb, CPrevTxCache& cache,
                                   CWorkerPool& pool, const std::function<void()>& besides) {
    // What every input spends, each transaction once, from where the pass will fetch it: an earlier transaction
    // of the block from its pending record, which names its place; any other through the index.
    std::vector<CReadAhead> vReads;
    std::vector<size_t> vReadOfInput; // each input's read, input by input of the block's transactions
    std::map<uint256, size_t> mapRead;
    std::map<uint256, size_t> mapEarlier;
    for (size_t k = 0; k < block.vtx.size(); k++) {
        const CTransaction& tx = block.vtx[k];
        if (!tx.IsCoinbaseTx()) {
            for (const CTxIn& txin : tx.vin) {
                const uint256& hashPrev = txin.prevout.hash;
                const auto [itRead, fNew] = mapRead.emplace(hashPrev, vReads.size());
                vReadOfInput.push_back(itRead->second);
                if (!fNew) continue;
                CReadAhead& read = vReads.emplace_back();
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
    // Whether the index has a record of each of the block's own transactions: known absent only when the lookup
    // found nothing and said nothing.
    vAbsent.assign(vHashes.size(), 0);

    // The index is only read while the workers run (the caller writes nothing through it meanwhile), and a
    // handle's reads share no state; the transactions held in the memory pool are the pass's to fetch.
    const size_t nReadTasks = (vReads.size() + READS_PER_TASK - 1) / READS_PER_TASK;
    const size_t nLookupTasks = (vHashes.size() + READS_PER_TASK - 1) / READS_PER_TASK;
    const auto readTask = [&](size_t nTask) {
        if (nTask < nReadTasks) {
            CCapturedLog discarded;
            CLogCaptureScope quiet(discarded);
            CBlockFileTxReader reader;
            const size_t nBegin = nTask * READS_PER_TASK;
            for (size_t n = nBegin; n < std::min(vReads.size(), nBegin + READS_PER_TASK); n++) {
                CReadAhead& read = vReads[n];
                if (!read.fInBlock) {
                    read.fIndexFound = txdb.ReadTxIndex(read.hash, read.txindex);
                    read.pos = read.txindex.pos;
                    if (!read.fIndexFound || read.pos == POOL_POSITION) continue;
                }
                CTransaction tx;
                if (reader.Read(read.pos, tx)) read.fetched = CFetchedTx(std::move(tx));
            }
            return true;
        }
        const size_t nBegin = (nTask - nReadTasks) * READS_PER_TASK;
        for (size_t k = nBegin; k < std::min(vHashes.size(), nBegin + READS_PER_TASK); k++) {
            CCapturedLog said;
            CTxIndexEntry txindex;
            bool fFound = false;
            {
                CLogCaptureScope quiet(said);
                fFound = txdb.ReadTxIndex(vHashes[k], txindex);
            }
            vAbsent[k] = !fFound && said.empty();
        }
        return true;
    };
    {
        // The caller's own task runs on its thread while the workers read; then it helps with what is left.
        const size_t nTasks = nReadTasks + nLookupTasks;
        CWorkerPool::COpenBatch reads(pool, nTasks, readTask);
        besides();
        for (size_t n = 0; n < nTasks; n++)
            reads.Ran(n);
    }
    for (CReadAhead& read : vReads) {
        if (read.fIndexFound) cache.AddIndexEntry(read.hash, std::move(read.txindex));
        if (read.fetched.ptx) cache.AddTx(read.hash, read.pos, read.fetched);
    }

    vChecks.reserve(vReadOfInput.size());
    for (const CTransaction& tx : block.vtx) {
        if (tx.IsCoinbaseTx()) continue;
        mapFirstCheck.emplace(&tx, vChecks.size());
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            Check& check = vChecks.emplace_back();
            check.ptx = &tx;
            check.nIn = i;
            check.fetched = vReads[vReadOfInput[vChecks.size() - 1]].fetched;
        }
    }
}

void CBlockScriptChecks::StartChecks(CWorkerPool& pool) {
    batch = std::make_unique<CWorkerPool::COpenBatch>(pool, vChecks.size(), [this](size_t n) {
        Check& check = vChecks[n];
        if (!check.fetched.ptx) return true;
        {
            CLogCaptureScope capture(check.log);
            try {
                check.fPassed = VerifySignature(*check.fetched, check.fetched.hash, *check.ptx, check.nIn, 0);
            } catch (...) {
                check.exception = std::current_exception();
            }
        }
        check.fRun = true;
        return check.fPassed && !check.exception;
    });
}

void CBlockScriptChecks::WaitForChecksOf(const CTransaction& tx) const {
    const auto it = mapFirstCheck.find(&tx);
    if (it == mapFirstCheck.end() || !batch) return;
    for (size_t n = it->second; n < it->second + tx.vin.size(); n++)
        batch->Ran(n);
}

std::optional<bool> CBlockScriptChecks::Answer(const CTransaction& tx, unsigned int nIn,
                                               const CFetchedTx& fetched) const {
    const auto it = mapFirstCheck.find(&tx);
    if (it == mapFirstCheck.end() || nIn >= tx.vin.size() || !batch) return std::nullopt;
    const size_t nCheck = it->second + nIn;
    if (!batch->Ran(nCheck)) return std::nullopt;
    const Check& check = vChecks[nCheck];
    if (!check.fRun || check.fetched.ptx != fetched.ptx) return std::nullopt;
    check.log.Write();
    if (check.exception) std::rethrow_exception(check.exception);
    return check.fPassed;
}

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

} // namespace

bool CBlockScriptChecks::Start(const CBlock& block, CTxDB& txdb, CPrevTxCache& cache, CWorkerPool& pool,
                               const std::function<bool()>& blockRules) {
    // What every input spends, each transaction once; every input gets its check.
    size_t nInputs = 0;
    for (const CTransaction& tx : block.vtx)
        nInputs += tx.vin.size();
    vChecks.reserve(nInputs);
    vReads.reserve(nInputs);
    std::map<uint256, size_t> mapRead;
    for (const CTransaction& tx : block.vtx) {
        if (tx.IsCoinbaseTx()) continue;
        mapFirstCheck.emplace(&tx, vChecks.size());
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            const uint256& hashPrev = tx.vin[i].prevout.hash;
            const auto [itRead, fNew] = mapRead.emplace(hashPrev, vReads.size());
            if (fNew) vReads.emplace_back().hash = hashPrev;
            Check& check = vChecks.emplace_back();
            check.ptx = &tx;
            check.nIn = i;
            check.nRead = itRead->second;
        }
    }

    // The index is only read meanwhile (the caller writes nothing through it), and a handle's reads share no
    // state; the transactions held in the memory pool are the pass's to fetch.
    pool.RunAll((vReads.size() + READS_PER_TASK - 1) / READS_PER_TASK, [this, &txdb](size_t nTask) {
        ReadAhead(txdb, nTask * READS_PER_TASK, std::min(vReads.size(), (nTask + 1) * READS_PER_TASK));
    });
    for (ReadAheadTx& read : vReads) {
        if (read.fetched.ptx) cache.AddTx(read.hash, read.txindex.pos, read.fetched);
        if (read.fIndexFound) cache.AddIndexEntry(read.hash, std::move(read.txindex));
    }
    // The block's rules run while the checks start: they change no part of the block that a check reads.
    batch = std::make_unique<CWorkerPool::COpenBatch>(pool, vChecks.size(),
                                                      [this](size_t n) { return RunCheck(vChecks[n]); });
    if (blockRules()) return true;
    batch.reset();
    return false;
}

void CBlockScriptChecks::ReadAhead(CTxDB& txdb, size_t nBegin, size_t nEnd) {
    CCapturedLog discarded;
    CLogCaptureScope quiet(discarded);
    CBlockFileTxReader reader;
    for (size_t n = nBegin; n < nEnd; n++) {
        ReadAheadTx& read = vReads[n];
        read.fIndexFound = txdb.ReadTxIndex(read.hash, read.txindex);
        if (!read.fIndexFound || read.txindex.pos == POOL_POSITION) continue;
        CTransaction tx;
        if (reader.Read(read.txindex.pos, tx)) read.fetched = CFetchedTx(std::move(tx));
    }
}

bool CBlockScriptChecks::RunCheck(Check& check) const {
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

std::optional<bool> CBlockScriptChecks::Answer(const CTransaction& tx, unsigned int nIn,
                                               const CFetchedTx& fetched) const {
    const auto it = mapFirstCheck.find(&tx);
    if (it == mapFirstCheck.end() || nIn >= tx.vin.size() || !batch) return std::nullopt;
    const size_t nCheck = it->second + nIn;
    if (!batch->Ran(nCheck)) return std::nullopt;
    const Check& check = vChecks[nCheck];
    if (!check.fRun || vReads[check.nRead].fetched.ptx != fetched.ptx) return std::nullopt;
    check.log.Write();
    if (check.exception) std::rethrow_exception(check.exception);
    return check.fPassed;
}

/*
 * Reads and verifies a block's inputs ahead on worker threads and hands the results to the thread
 * that connects the block. Start lays out one slot per distinct spent transaction and one check
 * per input, then opens the batch over the checks. Workers come through RunCheck and the
 * connecting thread through FillCache, and both meet in Read, which fills a slot once. Answer
 * gives a result only while the batch exists, so it has to come before Finish, and Release after
 * it.
 */
#include "chain/scriptchecks.h"

#include "chain/prevtxreads.h"
#include "script/interpreter.h"
#include "util/uint256.h"

#include <map>
#include <memory>
#include <utility>

bool CBlockScriptChecks::Start(const CBlock& block, CTxDB& txdb, CWorkerPool& pool,
                               const std::function<bool()>& blockRules) {
    ptxdb = &txdb;
    // What every input spends, each transaction once; every input gets its check.
    size_t nInputs = 0;
    for (const CTransaction& tx : block.vtx)
        nInputs += tx.vin.size();
    vChecks.reserve(nInputs);
    std::vector<const uint256*> vReadHashes;
    vReadHashes.reserve(nInputs);
    std::map<uint256, size_t> mapRead;
    for (const CTransaction& tx : block.vtx) {
        if (tx.IsCoinbaseTx()) continue;
        // With a coinbase, then transactions of two and three inputs, the first checks are 0 and
        // 2, so input 1 of the last transaction is check 3.
        mapFirstCheck.emplace(&tx, vChecks.size());
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            const uint256& hashPrev = tx.vin[i].prevout.hash;
            // A hash seen before keeps its first slot, so inputs that spend the same transaction
            // share one read.
            const auto [itRead, fNew] = mapRead.emplace(hashPrev, vReadHashes.size());
            if (fNew) vReadHashes.push_back(&hashPrev);
            Check& check = vChecks.emplace_back();
            check.ptx = &tx;
            check.nIn = i;
            check.nRead = itRead->second;
        }
    }
    vReads = std::vector<ReadAheadTx>(vReadHashes.size());
    for (size_t n = 0; n < vReads.size(); n++)
        vReads[n].hash = *vReadHashes[n];

    // The block's rules run while the checks start: they change no part of the block that a check reads.
    batch = std::make_unique<CWorkerPool::COpenBatch>(pool, vChecks.size(),
                                                      [this](size_t n) { return RunCheck(vChecks[n]); });
    if (blockRules()) return true;
    batch.reset();
    return false;
}

CBlockScriptChecks::ReadAheadTx& CBlockScriptChecks::Read(size_t nRead) {
    ReadAheadTx& read = vReads[nRead];
    // A thread that arrives during another's read blocks here until it is complete, so the slot is
    // filled when Read returns.
    std::call_once(read.read, [this, &read] { ReadNow(read); });
    return read;
}

void CBlockScriptChecks::ReadNow(ReadAheadTx& read) {
    // The index is only read meanwhile (the caller writes nothing through it), and a handle's reads share no
    // state; the transactions held in the memory pool are the pass's to fetch. Nothing escapes: what cannot be
    // read here the pass reads again, and meets whatever went wrong in its place.
    CCapturedLog discarded;
    CLogCaptureScope quiet(discarded);
    try {
        read.fIndexFound = ptxdb->ReadTxIndex(read.hash, read.txindex);
        // A record at the pool position still counts as found: FillCache passes it on without a
        // transaction.
        if (!read.fIndexFound || read.txindex.pos == POOL_POSITION) return;
        std::unique_ptr<CBlockFileTxReader> reader;
        {
            // Held only while a reader is taken from the list, so that threads can read files at
            // the same time.
            LOCK(csReaders);
            if (!vIdleReaders.empty()) {
                reader = std::move(vIdleReaders.back());
                vIdleReaders.pop_back();
            }
        }
        if (!reader) reader = std::make_unique<CBlockFileTxReader>();
        CTransaction tx;
        if (reader->Read(read.txindex.pos, tx)) read.fetched = CFetchedTx(std::move(tx));
        LOCK(csReaders);
        vIdleReaders.push_back(std::move(reader));
    } catch (...) {
        // An exception can leave the slot half filled; emptied, it gives the cache nothing.
        read.fIndexFound = false;
        read.txindex.SetNull();
        read.fetched = CFetchedTx();
    }
}

void CBlockScriptChecks::FillCache(const CTransaction& tx, CPrevTxCache& cache) {
    const auto it = mapFirstCheck.find(&tx);
    if (it == mapFirstCheck.end()) return;
    for (size_t nCheck = it->second; nCheck < it->second + tx.vin.size(); nCheck++) {
        const size_t nRead = vChecks[nCheck].nRead;
        if (vReads[nRead].fInCache) continue;
        ReadAheadTx& read = Read(nRead);
        read.fInCache = true;
        if (read.fetched.ptx) cache.AddTx(read.hash, read.txindex.pos, read.fetched);
        // The checks read only the transaction, so the record can move.
        if (read.fIndexFound) cache.AddIndexEntry(read.hash, std::move(read.txindex));
    }
}

bool CBlockScriptChecks::RunCheck(Check& check) {
    const CFetchedTx& fetched = Read(check.nRead).fetched;
    // Without the spent transaction there is no verdict: fRun stays false, so Answer returns
    // nothing, and the true result does not count as a failure.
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

void CBlockScriptChecks::Release() {
    // Swapping with an empty vector gives up the storage too, which clear() would keep.
    std::vector<ReadAheadTx>().swap(vReads);
    std::vector<Check>().swap(vChecks);
    std::unordered_map<const CTransaction*, size_t>().swap(mapFirstCheck);
    LOCK(csReaders);
    vIdleReaders.clear();
}

std::optional<bool> CBlockScriptChecks::Answer(const CTransaction& tx, unsigned int nIn,
                                               const CFetchedTx& fetched) const {
    const auto it = mapFirstCheck.find(&tx);
    if (it == mapFirstCheck.end() || nIn >= tx.vin.size() || !batch) return std::nullopt;
    const size_t nCheck = it->second + nIn;
    // Comes before any look at the check's results, which a worker may still be writing.
    if (!batch->Ran(nCheck)) return std::nullopt;
    const Check& check = vChecks[nCheck];
    if (!check.fRun || vReads[check.nRead].fetched.ptx != fetched.ptx) return std::nullopt;
    check.log.Write();
    if (check.exception) std::rethrow_exception(check.exception);
    return check.fPassed;
}

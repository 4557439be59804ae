// The script checks of a block, run side by side on the worker pool while the block is connected in order.
//
// Block connection stays one in-order pass that stops at its first failure; only the verification of each input's
// scripts, which reads nothing but the input's transaction and the one it spends, is done ahead. Every input gets
// a check, taken by the workers in the order of the pass as soon as the checks start, while the connecting thread
// runs the block's own rules (which so log in their place) and then the pass. A check first reads the transaction
// its input spends through the index, unless another check or the pass already read it: each spent transaction is
// read once, by whoever needs it first, so the reading goes on beside the checks instead of before them. The
// reading says nothing: a read that fails is left to the pass, which reports it where it meets it. Before the pass
// fetches a transaction's inputs it takes what was read for them into the connection's cache (reading there what
// nobody has read yet).
//
// The pass asks for each check where it would have run it and gets the very answer running it there would have
// given: the result, the messages the check logged (written to the log at that point, not when the check ran) and
// the exception it threw. A check is answered only for the transaction object it ran against; any other input (one
// that spends a transaction of the same block, say) the pass checks itself. So the block's result, the failing
// input, its messages and its score are what connecting it in order gives, whatever ran ahead.
//
// The pass starts while the checks still run and waits for each answer where it needs it. Checks above the first
// failing one (in the order of the pass) may not run at all: the pass stops at or before that one. A check reads
// neither the scores nor anything else the pass changes.
#pragma once

#include "chain/block.h"
#include "chain/prevtxreads.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/threadsafety.h"
#include "util/uint256.h"
#include "util/workerpool.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class CBlockScriptChecks {
public:
    // Starts the checks on the pool and runs blockRules on the calling thread; false when blockRules gives false
    // (no further check starts). Otherwise the checks go on while the caller works, until Finish. Meanwhile the
    // index is only read (through txdb, which lives as long) and stays unchanged, and the block stays unchanged
    // but for the scores and the merkle tree, which no check reads.
    bool Start(const CBlock& block, CTxDB& txdb, CWorkerPool& pool, const std::function<bool()>& blockRules);

    // Puts into cache what was read ahead for the inputs of tx (a transaction of the block), reading on the
    // calling thread what no check has read yet; each spent transaction goes in once, before the pass fetches
    // the inputs of the first transaction that spends it.
    void FillCache(const CTransaction& tx, CPrevTxCache& cache);

    // The answer for the check of input nIn of tx (a transaction of the block) against fetched, when it ran
    // ahead against that very transaction: its messages are written to the log and its result returned, or its
    // exception rethrown. Nothing when it did not run ahead so. Waits for the check; the calling thread runs
    // checks no worker has taken yet meanwhile.
    std::optional<bool> Answer(const CTransaction& tx, unsigned int nIn, const CFetchedTx& fetched) const;

    // No check runs any more, nor reads the index, once it returns (before the caller writes what it connected);
    // no answer comes after it.
    void Finish() { batch.reset(); }
    // Lets go of everything the checks read and recorded, on any thread, once they are finished.
    void Release();

private:
    // A transaction that the block's inputs spend, read ahead through the index once, by the first that needs it.
    struct ReadAheadTx {
        uint256 hash;
        std::once_flag read;
        bool fIndexFound = false;
        CTxIndexEntry txindex;
        CFetchedTx fetched; // empty when it could not be read
        bool fInCache = false; // the pass's own: given to the cache
    };
    struct Check {
        const CTransaction* ptx = nullptr;
        unsigned int nIn = 0;
        size_t nRead = 0; // what the input spends, in vReads
        bool fRun = false;
        bool fPassed = false;
        std::exception_ptr exception;
        CCapturedLog log;
    };
    CTxDB* ptxdb = nullptr;
    std::vector<ReadAheadTx> vReads; // made at its full size: the entries stay where they are
    // In the order of the pass: transaction by transaction, input by input, one per input.
    std::vector<Check> vChecks;
    // Each transaction's first check.
    std::unordered_map<const CTransaction*, size_t> mapFirstCheck;
    // Block file readers not in use: a read takes one and gives it back, so that the reads of one thread keep
    // a block file open from one to the next.
    CRecursiveMutex csReaders;
    std::vector<std::unique_ptr<CBlockFileTxReader>> vIdleReaders GUARDED_BY(csReaders);
    // The checks as they run; gone, and no check left running, before what they read and write is.
    std::unique_ptr<CWorkerPool::COpenBatch> batch;

    // The read of vReads[nRead], made once whoever asks; afterwards its fields are only read.
    ReadAheadTx& Read(size_t nRead);
    void ReadNow(ReadAheadTx& read);
    // False when the check ran and failed or threw.
    bool RunCheck(Check& check);
};

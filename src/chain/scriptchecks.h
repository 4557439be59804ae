// The script checks of a block, run side by side on the worker pool while the block is connected in order.
//
// Block connection stays one in-order pass that stops at its first failure; only the verification of each input's
// scripts, which reads nothing but the input's transaction and the one it spends, is done ahead. First the
// transactions the inputs spend are read through the index into the connection's cache, each once, on the workers;
// the reading says nothing: a read that fails is left to the pass, which reports it where it meets it. Then every
// input whose spent transaction was read gets its check, run on the workers while the connecting thread runs the
// block's own rules (which so log in their place) and then the pass. The pass asks for each check where it would
// have run it and gets the very answer running it there would have given: the result, the messages the check
// logged (written to the log at that point, not when the check ran) and the exception it threw. A check is
// answered only for the transaction object it ran against; any other input (one that spends a transaction of the
// same block, say) the pass checks itself. So the block's result, the failing input, its messages and its score
// are what connecting it in order gives, whatever ran ahead.
//
// The pass starts while the checks still run and waits for each answer where it needs it. Checks above the first
// failing one (in the order of the pass) may not run at all: the pass stops at or before that one. A check reads
// neither the scores nor anything else the pass changes.
#pragma once

#include "chain/block.h"
#include "chain/connect.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "util/logging.h"
#include "util/uint256.h"
#include "util/workerpool.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class CBlockScriptChecks {
public:
    // Reads into cache, on the pool, what the block's inputs spend, then starts the checks and runs blockRules on
    // the calling thread; false when blockRules gives false (no further check starts). Otherwise the checks go on
    // while the caller works. The index is only read, and stays unchanged, while Start reads; the block stays
    // unchanged until the last answer, but for the scores and the merkle tree, which no check reads.
    bool Start(const CBlock& block, CTxDB& txdb, CPrevTxCache& cache, CWorkerPool& pool,
               const std::function<bool()>& blockRules);

    // The answer for the check of input nIn of tx (a transaction of the block) against fetched, when it ran
    // ahead against that very transaction: its messages are written to the log and its result returned, or its
    // exception rethrown. Nothing when it did not run ahead so. Waits for the check; the calling thread runs
    // checks no worker has taken yet meanwhile.
    std::optional<bool> Answer(const CTransaction& tx, unsigned int nIn, const CFetchedTx& fetched) const;

private:
    // A transaction that the block's inputs spend, read ahead through the index.
    struct ReadAheadTx {
        uint256 hash;
        bool fIndexFound = false;
        CTxIndexEntry txindex;
        CFetchedTx fetched; // empty when it could not be read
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
    std::vector<ReadAheadTx> vReads;
    // In the order of the pass: transaction by transaction, input by input, one per input.
    std::vector<Check> vChecks;
    // Each transaction's first check.
    std::unordered_map<const CTransaction*, size_t> mapFirstCheck;
    // The checks as they run; gone, and no check left running, before what they read and write is.
    std::unique_ptr<CWorkerPool::COpenBatch> batch;

    // Reads vReads[nBegin, nEnd) on one block file reader.
    void ReadAhead(CTxDB& txdb, size_t nBegin, size_t nEnd);
    // False when the check ran and failed or threw.
    bool RunCheck(Check& check) const;
};

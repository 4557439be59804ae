// The script checks of a block, run side by side on the worker pool while the block is connected in order.
//
// Block connection stays one in-order pass that stops at its first failure; only the verification of each input's
// scripts, which reads nothing but the input's transaction and the one it spends, is done ahead. Ahead of the pass,
// the transactions the inputs spend are read into the connection's cache (quietly: a read that fails is left to the
// pass, which reports it where it meets it, and so is a lookup that said anything), and every input whose spent
// transaction was read gets its check, run on the workers. The pass asks for each check where it would have run it
// and gets the very answer running it there would have given: the result, the messages the check logged (written to
// the log at that point, not when the check ran) and the exception it threw. A check is answered only for the
// transaction object it ran against; any other input the pass checks itself. So the block's result, the failing
// input, its messages and its score are what connecting it in order gives, whatever ran ahead.
//
// The pass starts while the checks still run and waits for each answer where it needs it. Checks above the first
// failing one (in the order of the pass) may not run at all: the pass stops at or before that one.
#pragma once

#include "chain/block.h"
#include "chain/blockindex.h"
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
    // Reads ahead on the pool, into cache, what the block's inputs spend and whether the index holds each of the
    // block's own transactions, and starts each input's check once what it spends is read; the calling thread
    // runs blockRules meanwhile (block connection runs the block's own rules there, which so log in their place:
    // reading and checking say nothing). False when blockRules gives false: nothing more starts. Otherwise the
    // checks go on while the caller works; each answer waits for its check, and the caller's thread runs checks
    // no worker has taken yet while it waits. vHashes holds each transaction's id and vPositions its place in the
    // block files (the block is on disk already); both, the index and the block stay unchanged, and the index is
    // only read, until the last answer.
    bool Start(const CBlock& block, const std::vector<uint256>& vHashes, const std::vector<CDiskTxPos>& vPositions,
               CTxDB& txdb, CPrevTxCache& cache, CWorkerPool& pool, const std::function<bool()>& blockRules);
    // Whether the index held no readable record of the block's transaction nTx when it was looked up ahead, and
    // the lookup logged nothing: looking it up again would find nothing and say nothing either.
    bool KnownAbsentFromIndex(size_t nTx) const { return nTx < vAbsent.size() && vAbsent[nTx] != 0; }
    // Waits until no check of tx runs any more, so that the caller may change the transaction's score: a check
    // copies the transaction it checks.
    void WaitForChecksOf(const CTransaction& tx) const;

    // The answer for the check of input nIn of tx (a transaction of the block) against fetched, when it ran
    // ahead against that very transaction: its messages are written to the log and its result returned, or its
    // exception rethrown. Nothing when it did not run ahead so.
    std::optional<bool> Answer(const CTransaction& tx, unsigned int nIn, const CFetchedTx& fetched) const;

private:
    // A transaction that the block's inputs spend, read ahead from where the in-order pass will look for it.
    struct ReadAheadTx {
        uint256 hash;
        bool fInBlock = false; // an earlier transaction of the block: read at its place, not through the index
        CDiskTxPos pos;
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
    // By transaction of the block: known absent from the index.
    std::vector<char> vAbsent;
    // The tasks of the batch: lookups, reads, then the checks.
    size_t nLookupTasks = 0;
    size_t nReadTasks = 0;
    // The tasks as they run; gone, and no task left running, before what they read and write is.
    std::unique_ptr<CWorkerPool::COpenBatch> batch;
};

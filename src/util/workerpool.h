// A pool of worker threads for batches of independent tasks, and the node's shared pool of them: the script
// checks of a block and the hashing of many block headers run on it.
//
// A batch is a number of tasks and one function of the task index. Tasks are taken in index order, by the pool's
// threads and by the thread that submitted the batch, which works on it too and is the one that returns: a batch
// completes even on a pool without threads, or one stopped while the batch runs. Nobody waits busily: idle
// threads and a caller whose last tasks run elsewhere sleep on condition variables.
//
// A batch answers as running its tasks one after another in index order would: the lowest index whose task
// failed (returned false) or threw, and no task above such an index is started once it is known (tasks above it
// already running finish). An exception that escapes a task is caught in the thread that ran it and rethrown to
// the batch's caller when the batch ends, if no lower task failed or threw. Anything thrown outside the tasks on
// a pool thread is reported and ends the process, as on the node's other threads.
#pragma once

#include "util/sync.h"
#include "util/threadsafety.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CWorkerPool {
public:
    // Starts nThreads threads, each named pszThreadName. A thread the system refuses is logged and left out: the
    // pool works with fewer.
    CWorkerPool(size_t nThreads, const char* pszThreadName);
    // Stop(); no batch may still be running.
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // The most tasks of one batch that run at once: the pool's threads and the caller (the caller alone once
    // stopped).
    size_t Concurrency() const;

    // Runs task(0), ..., task(nTasks - 1) and returns when every started task has ended. Rethrows the exception
    // of the lowest task that threw; the tasks above it may not have run.
    void RunAll(size_t nTasks, const std::function<void(size_t)>& task);
    // Runs the tasks as RunAll does and returns the lowest index whose task returned false, or nTasks when
    // none did; an exception of a task below that index is rethrown instead.
    size_t FirstFailure(size_t nTasks, const std::function<bool(size_t)>& task);

    // Each thread finishes the task it runs, takes no other and ends; waits for them. A batch still running is
    // finished by its caller, and later batches run on their callers alone. Must not be called from a task.
    void Stop();

private:
    struct Batch;

public:
    // A batch whose caller goes on with work of its own while the pool's threads take the tasks, and then asks
    // for the tasks' ends one at a time, usually in index order. Tasks start in index order and stop at a
    // failure, as in FirstFailure; the tasks keep their own results.
    class COpenBatch {
    public:
        // The pool's threads may take the tasks at once.
        COpenBatch(CWorkerPool& pool, size_t nTasks, std::function<bool(size_t)> task);
        // No further task starts; waits for those still running.
        ~COpenBatch();
        COpenBatch(const COpenBatch&) = delete;
        COpenBatch& operator=(const COpenBatch&) = delete;

        // Waits until task nIndex has ended and tells whether it ran: false when it never will, because a lower
        // task failed or threw first. Rethrows what task nIndex threw. While it waits, the calling thread runs
        // tasks that no thread has taken yet.
        bool Ran(size_t nIndex);

    private:
        CWorkerPool& pool;
        const std::function<bool(size_t)> task;
        std::unique_ptr<Batch> pbatch;
    };

private:
    const std::string strThreadName;
    mutable CRecursiveMutex cs;
    size_t nStartedThreads = 0; // set once, by the constructor
    std::vector<std::thread> vThreads GUARDED_BY(cs);
    // Batches whose tasks are not all taken yet, oldest first.
    std::deque<Batch*> queue GUARDED_BY(cs);
    bool fStopping GUARDED_BY(cs) = false;
    // Wakes the threads for a new batch or for the stop; wakes callers whose last tasks ended elsewhere.
    std::condition_variable_any condWork;
    std::condition_variable_any condDone;

    void ThreadMain();
    void WorkLoop();
    // The next task of the oldest batch that has one, taken; false when there is none.
    bool TakeQueuedTask(Batch*& pbatch, size_t& nIndex) EXCLUSIVE_LOCKS_REQUIRED(cs);
    // The next task of this batch, taken; false when none is left to start.
    bool TakeTask(Batch& batch, size_t& nIndex) EXCLUSIVE_LOCKS_REQUIRED(cs);
    // Runs a taken task without the lock and records how it ended.
    void RunTaken(Batch& batch, size_t nIndex) EXCLUSIVE_LOCKS_REQUIRED(cs);
    size_t RunBatch(size_t nTasks, const std::function<bool(size_t)>& task);
};

// The node's shared workers, made on first use: as many as SetValidationWorkers asked for, counting the caller of
// a batch, and by default one per processor core. A holder keeps its pool alive: a replaced pool ends its threads
// when its last holder lets go. A task must not hold the pool it runs on.
std::shared_ptr<CWorkerPool> ValidationWorkers();
// How many workers the shared pool has from now on (0: one per core), for tests and benchmarks; there is no
// user option. The pool in use is replaced when the count changes.
void SetValidationWorkers(size_t nWorkers);
// The count the shared pool is made with: the set count, or the number of processor cores (at least 1).
size_t ValidationWorkerCount();
// A pool of nWorkers validation workers counting the caller of a batch (nWorkers - 1 threads), made as the shared
// pool is.
std::shared_ptr<CWorkerPool> MakeValidationWorkerPool(size_t nWorkers);
// Makes pool the shared pool, for benchmarks that switch between pools they keep, as a node keeps its own: the
// set count becomes the pool's concurrency, so a later SetValidationWorkers with another count replaces it.
void UseValidationWorkerPool(std::shared_ptr<CWorkerPool> pool);

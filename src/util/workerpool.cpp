#include "util/workerpool.h"

#include "platform/threads.h"
#include "util/logging.h"
#include "util/threads.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

// Read and written only with the pool's lock held.
struct CWorkerPool::Batch {
    size_t nTasks;
    const std::function<bool(size_t)>& task;
    size_t nNext = 0;             // the next index to hand out
    size_t nRunning = 0;          // tasks handed out that have not ended
    size_t nStop;                 // the lowest index that failed or threw; nTasks while none did
    std::exception_ptr exception; // what the task at nStop threw, if it threw
    bool fClosed = false;         // an open batch given up by its caller: nothing more starts
    std::vector<char> vEnded;     // an open batch's record of the tasks that ended (empty for the others)

    Batch(size_t nTasksIn, const std::function<bool(size_t)>& taskIn)
        : nTasks(nTasksIn), task(taskIn), nStop(nTasksIn) {}
};

CWorkerPool::CWorkerPool(size_t nThreads, const char* pszThreadName) : strThreadName(pszThreadName) {
    LOCK(cs);
    for (size_t i = 0; i < nThreads; i++) {
        try {
            vThreads.emplace_back(&CWorkerPool::ThreadMain, this);
        } catch (const std::system_error& e) {
            DebugLogPrintf("Error creating thread: %s\n", e.what());
            break;
        }
    }
    nStartedThreads = vThreads.size();
}

CWorkerPool::~CWorkerPool() { Stop(); }

size_t CWorkerPool::Concurrency() const {
    LOCK(cs);
    return fStopping ? 1 : nStartedThreads + 1;
}

void CWorkerPool::Stop() {
    std::vector<std::thread> vJoin;
    {
        LOCK(cs);
        fStopping = true;
        vJoin.swap(vThreads);
    }
    condWork.notify_all();
    for (std::thread& thread : vJoin)
        thread.join();
}

void CWorkerPool::ThreadMain() {
    NameCurrentThread(strThreadName.c_str());
    try {
        WorkLoop();
    } catch (const std::exception& e) {
        LogExceptionAndRethrow(&e, "CWorkerPool::ThreadMain()");
    } catch (...) {
        LogExceptionAndRethrow(nullptr, "CWorkerPool::ThreadMain()");
    }
}

void CWorkerPool::WorkLoop() {
    LOCK(cs);
    for (;;) {
        Batch* pbatch = nullptr;
        size_t nIndex = 0;
        while (!fStopping && !TakeQueuedTask(pbatch, nIndex))
            condWork.wait(cs);
        if (fStopping) return;
        RunTaken(*pbatch, nIndex);
    }
}

bool CWorkerPool::TakeTask(Batch& batch, size_t& nIndex) {
    if (batch.fClosed || batch.nNext >= batch.nStop) return false;
    nIndex = batch.nNext++;
    batch.nRunning++;
    return true;
}

bool CWorkerPool::TakeQueuedTask(Batch*& pbatch, size_t& nIndex) {
    while (!queue.empty()) {
        Batch& batch = *queue.front();
        if (TakeTask(batch, nIndex)) {
            // A batch with nothing left to start leaves the queue at once, so that no thread looks at it again.
            if (batch.fClosed || batch.nNext >= batch.nStop) queue.pop_front();
            pbatch = &batch;
            return true;
        }
        queue.pop_front();
    }
    return false;
}

void CWorkerPool::RunTaken(Batch& batch, size_t nIndex) {
    cs.unlock();
    bool fOk = false;
    std::exception_ptr exception;
    try {
        fOk = batch.task(nIndex);
    } catch (...) {
        exception = std::current_exception();
    }
    cs.lock();
    if ((!fOk || exception) && nIndex < batch.nStop) {
        batch.nStop = nIndex;
        batch.exception = exception;
    }
    const bool fOpen = !batch.vEnded.empty();
    if (fOpen) batch.vEnded[nIndex] = 1;
    if (--batch.nRunning == 0 || fOpen) condDone.notify_all();
}

size_t CWorkerPool::RunBatch(size_t nTasks, const std::function<bool(size_t)>& task) {
    Batch batch(nTasks, task);
    LOCK(cs);
    if (!fStopping && nStartedThreads > 0 && nTasks > 1) {
        queue.push_back(&batch);
        if (nTasks - 1 >= nStartedThreads)
            condWork.notify_all();
        else
            for (size_t i = 1; i < nTasks; i++)
                condWork.notify_one();
    }
    size_t nIndex = 0;
    while (TakeTask(batch, nIndex))
        RunTaken(batch, nIndex);
    // Nothing is left to start; the tasks that other threads run may still be running.
    const auto it = std::find(queue.begin(), queue.end(), &batch);
    if (it != queue.end()) queue.erase(it);
    while (batch.nRunning > 0)
        condDone.wait(cs);
    if (batch.exception) std::rethrow_exception(batch.exception);
    return batch.nStop;
}

void CWorkerPool::RunAll(size_t nTasks, const std::function<void(size_t)>& task) {
    RunBatch(nTasks, [&task](size_t nIndex) {
        task(nIndex);
        return true;
    });
}

size_t CWorkerPool::FirstFailure(size_t nTasks, const std::function<bool(size_t)>& task) {
    return RunBatch(nTasks, task);
}

CWorkerPool::COpenBatch::COpenBatch(CWorkerPool& poolIn, size_t nTasks, std::function<bool(size_t)> taskIn)
    : pool(poolIn), task(std::move(taskIn)), pbatch(std::make_unique<Batch>(nTasks, task)) {
    LOCK(pool.cs);
    pbatch->vEnded.assign(nTasks, 0);
    if (pool.fStopping || pool.nStartedThreads == 0 || nTasks == 0) return;
    pool.queue.push_back(pbatch.get());
    // As many threads as there are tasks: a batch of one header group wakes one thread, not the whole pool.
    if (nTasks >= pool.nStartedThreads)
        pool.condWork.notify_all();
    else
        for (size_t i = 0; i < nTasks; i++)
            pool.condWork.notify_one();
}

CWorkerPool::COpenBatch::~COpenBatch() {
    LOCK(pool.cs);
    Batch& batch = *pbatch;
    batch.fClosed = true;
    const auto it = std::find(pool.queue.begin(), pool.queue.end(), &batch);
    if (it != pool.queue.end()) pool.queue.erase(it);
    while (batch.nRunning > 0)
        pool.condDone.wait(pool.cs);
}

bool CWorkerPool::COpenBatch::Ran(size_t nIndex) {
    LOCK(pool.cs);
    Batch& batch = *pbatch;
    for (;;) {
        if (batch.vEnded.at(nIndex) != 0) {
            if (nIndex == batch.nStop && batch.exception) std::rethrow_exception(batch.exception);
            return true;
        }
        // The next task no thread has taken: nIndex itself or one below it, or, while nIndex runs elsewhere, one
        // above it that is due anyway.
        size_t nTaken = 0;
        if (pool.TakeTask(batch, nTaken)) {
            pool.RunTaken(batch, nTaken);
            continue;
        }
        if (nIndex >= batch.nNext) return false; // never handed out, and nothing more will be
        pool.condDone.wait(pool.cs);
    }
}

namespace {

constexpr const char VALIDATION_WORKER_NAME[] = "tovalint-worker";

struct CSharedWorkers {
    CRecursiveMutex cs;
    size_t nSet GUARDED_BY(cs) = 0;
    std::shared_ptr<CWorkerPool> pool GUARDED_BY(cs);
};

// Never destroyed: a thread still at work while the process exits may hold the pool.
CSharedWorkers& SharedWorkers() {
    static CSharedWorkers* p = new CSharedWorkers;
    return *p;
}

size_t CoreCount() { return platform::UsableProcessorCount(); }

} // namespace

std::shared_ptr<CWorkerPool> ValidationWorkers() {
    CSharedWorkers& shared = SharedWorkers();
    LOCK(shared.cs);
    if (!shared.pool) {
        const size_t nWorkers = shared.nSet != 0 ? shared.nSet : CoreCount();
        shared.pool = MakeValidationWorkerPool(nWorkers);
    }
    return shared.pool;
}

void SetValidationWorkers(size_t nWorkers) {
    CSharedWorkers& shared = SharedWorkers();
    std::shared_ptr<CWorkerPool> replaced;
    {
        LOCK(shared.cs);
        if (nWorkers == shared.nSet) return;
        shared.nSet = nWorkers;
        replaced.swap(shared.pool);
    }
    // The replaced pool's threads end here, or when its last holder lets go of it.
}

size_t ValidationWorkerCount() {
    CSharedWorkers& shared = SharedWorkers();
    LOCK(shared.cs);
    return shared.nSet != 0 ? shared.nSet : CoreCount();
}

std::shared_ptr<CWorkerPool> MakeValidationWorkerPool(size_t nWorkers) {
    return std::make_shared<CWorkerPool>(std::max<size_t>(1, nWorkers) - 1, VALIDATION_WORKER_NAME);
}

void UseValidationWorkerPool(std::shared_ptr<CWorkerPool> pool) {
    CSharedWorkers& shared = SharedWorkers();
    {
        LOCK(shared.cs);
        shared.nSet = pool->Concurrency();
        shared.pool.swap(pool);
    }
    // The pool replaced ends its threads here, or when its last holder lets go of it.
}

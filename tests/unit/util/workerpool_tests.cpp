// The worker pool: every task once, the answer of in-order running (the lowest failure, the lowest exception),
// tasks side by side on named threads, a stop while a batch waits, and the shared pool's count.
#include "util/workerpool.h"

#include "platform/threads.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t POOL_THREADS[] = {0, 1, 3, 7};

std::vector<int> Counts(const std::vector<std::atomic<int>>& v) {
    std::vector<int> counts;
    for (const auto& n : v)
        counts.push_back(n.load());
    return counts;
}

TEST(WorkerPool, RunsEveryTaskOnce) {
    for (const size_t nThreads : POOL_THREADS) {
        CWorkerPool pool(nThreads, "tovalint-test");
        EXPECT_EQ(pool.Concurrency(), nThreads + 1);
        for (const size_t nTasks : {size_t{0}, size_t{1}, size_t{2}, size_t{1000}}) {
            SCOPED_TRACE(std::to_string(nThreads) + " threads, " + std::to_string(nTasks) + " tasks");
            std::vector<std::atomic<int>> runs(nTasks);
            pool.RunAll(nTasks, [&](size_t i) { runs[i]++; });
            EXPECT_EQ(Counts(runs), std::vector<int>(nTasks, 1));
            std::vector<std::atomic<int>> checks(nTasks);
            EXPECT_EQ(pool.FirstFailure(nTasks, [&](size_t i) { return ++checks[i] == 1; }), nTasks);
            EXPECT_EQ(Counts(checks), std::vector<int>(nTasks, 1));
        }
    }
}

TEST(WorkerPool, TasksRunSideBySideOnNamedThreads) {
    CWorkerPool pool(3, "tovalint-test");
    std::mutex mutex;
    std::condition_variable cond;
    size_t nEnded = 0;
    std::set<std::string> names;
    const std::thread::id caller = std::this_thread::get_id();
    // The first task waits until another one has ended: the batch ends only if tasks run at once.
    pool.RunAll(16, [&](size_t i) {
        std::unique_lock<std::mutex> lock(mutex);
        if (std::this_thread::get_id() != caller) names.insert(platform::GetCurrentThreadName());
        if (i == 0)
            cond.wait(lock, [&] { return nEnded > 0; });
        else
            nEnded++;
        cond.notify_all();
    });
    EXPECT_EQ(nEnded, 15u);
    EXPECT_EQ(names, std::set<std::string>{"tovalint-test"});
}

TEST(WorkerPool, FirstFailureIsTheLowestFailingIndex) {
    constexpr size_t TASKS = 100;
    struct Case {
        std::set<size_t> failing;
        size_t nExpected;
    };
    std::set<size_t> all;
    for (size_t i = 0; i < TASKS; i++)
        all.insert(i);
    const Case cases[] = {{{}, TASKS}, {{37}, 37}, {{37, 80}, 37}, {{0}, 0}, {{99}, 99}, {{5, 6, 7}, 5}, {all, 0}};
    for (const size_t nThreads : POOL_THREADS) {
        CWorkerPool pool(nThreads, "tovalint-test");
        for (const Case& c : cases) {
            for (int nRun = 0; nRun < 20; nRun++) {
                SCOPED_TRACE(std::to_string(nThreads) + " threads, expected " + std::to_string(c.nExpected));
                std::vector<std::atomic<int>> runs(TASKS);
                const size_t nFirst = pool.FirstFailure(TASKS, [&](size_t i) {
                    runs[i]++;
                    return c.failing.count(i) == 0;
                });
                ASSERT_EQ(nFirst, c.nExpected);
                // Every task up to the failure ran, and none twice; above it some may have started.
                for (size_t i = 0; i < TASKS; i++)
                    ASSERT_EQ(runs[i].load(), i <= nFirst ? 1 : std::min(runs[i].load(), 1)) << i;
            }
        }
    }
}

TEST(WorkerPool, ExceptionsReachTheCallerInTaskOrder) {
    const auto throwAt = [](size_t i, std::initializer_list<size_t> at) {
        for (size_t n : at)
            if (i == n) throw std::runtime_error("task " + std::to_string(i));
    };
    for (const size_t nThreads : POOL_THREADS) {
        SCOPED_TRACE(std::to_string(nThreads) + " threads");
        CWorkerPool pool(nThreads, "tovalint-test");
        for (int nRun = 0; nRun < 10; nRun++) {
            std::vector<std::atomic<int>> runs(100);
            try {
                pool.RunAll(100, [&](size_t i) {
                    runs[i]++;
                    throwAt(i, {70, 50});
                });
                FAIL() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "task 50");
            }
            for (size_t i = 0; i <= 50; i++)
                EXPECT_EQ(runs[i].load(), 1) << i;
            // A failure below the exception decides; an exception below the failure is thrown.
            EXPECT_EQ(pool.FirstFailure(100,
                                        [&](size_t i) {
                                            throwAt(i, {50});
                                            return i != 30;
                                        }),
                      30u);
            EXPECT_THROW(pool.FirstFailure(100,
                                           [&](size_t i) {
                                               throwAt(i, {50});
                                               return i != 60;
                                           }),
                         std::runtime_error);
        }
        // The pool is still whole after its tasks threw.
        std::vector<std::atomic<int>> runs(10);
        pool.RunAll(10, [&](size_t i) { runs[i]++; });
        EXPECT_EQ(Counts(runs), std::vector<int>(10, 1));
    }
}

TEST(WorkerPool, StopWhileABatchWaitsLeavesTheRestToItsCaller) {
    constexpr size_t TASKS = 100;
    CWorkerPool pool(2, "tovalint-test");
    std::mutex mutex;
    std::condition_variable cond;
    size_t nBlocked = 0;
    bool fRelease = false;
    std::vector<std::atomic<int>> runs(TASKS);
    std::vector<std::thread::id> ranOn(TASKS);
    std::thread::id callerId;
    std::thread caller([&] {
        callerId = std::this_thread::get_id();
        pool.RunAll(TASKS, [&](size_t i) {
            std::unique_lock<std::mutex> lock(mutex);
            runs[i]++;
            ranOn[i] = std::this_thread::get_id();
            if (i < 3) {
                // The pool's two threads and the caller each hold one of the first three tasks.
                nBlocked++;
                cond.notify_all();
                cond.wait(lock, [&] { return fRelease; });
            }
        });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return nBlocked == 3; });
    }
    std::thread stopper([&] { pool.Stop(); });
    // Stop marks the pool stopped before it waits for the threads, which are still inside their tasks.
    while (pool.Concurrency() != 1)
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(mutex);
        fRelease = true;
    }
    cond.notify_all();
    stopper.join();
    caller.join();
    EXPECT_EQ(Counts(runs), std::vector<int>(TASKS, 1));
    for (size_t i = 3; i < TASKS; i++)
        EXPECT_EQ(ranOn[i], callerId) << i;

    // A stopped pool runs later batches on their callers.
    std::vector<std::thread::id> later(50);
    pool.RunAll(later.size(), [&](size_t i) { later[i] = std::this_thread::get_id(); });
    EXPECT_EQ(std::set<std::thread::id>(later.begin(), later.end()), std::set{std::this_thread::get_id()});
    pool.Stop();
}

TEST(WorkerPool, AnOpenBatchAnswersTaskByTaskInIndexOrder) {
    constexpr size_t TASKS = 200;
    for (const size_t nThreads : POOL_THREADS) {
        CWorkerPool pool(nThreads, "tovalint-test");
        for (const size_t nFailing : {TASKS, size_t{0}, size_t{37}, TASKS - 1}) {
            SCOPED_TRACE(std::to_string(nThreads) + " threads, failing " + std::to_string(nFailing));
            std::vector<std::atomic<int>> runs(TASKS);
            std::vector<char> done(TASKS, 0);
            {
                CWorkerPool::COpenBatch batch(pool, TASKS, [&](size_t i) {
                    runs[i]++;
                    done[i] = 1;
                    return i != nFailing;
                });
                for (size_t i = 0; i < TASKS; i++) {
                    const bool fRan = batch.Ran(i);
                    // Up to the failure every task ran; above it a task ran only if it had started before.
                    if (i <= nFailing) {
                        ASSERT_TRUE(fRan) << i;
                    }
                    ASSERT_EQ(runs[i].load(), fRan ? 1 : 0) << i;
                    // What the task wrote is there once it is answered.
                    ASSERT_EQ(done[i], fRan ? 1 : 0) << i;
                }
            }
            for (size_t i = 0; i < TASKS; i++)
                EXPECT_LE(runs[i].load(), 1) << i;
        }
    }
}

TEST(WorkerPool, AnOpenBatchGivenUpStartsNothingMoreAndWaitsForItsRunningTasks) {
    {
        // Without threads the caller runs what it asks for, and nothing else ever runs.
        CWorkerPool pool(0, "tovalint-test");
        std::vector<int> runs(50, 0);
        {
            CWorkerPool::COpenBatch batch(pool, runs.size(), [&](size_t i) { return ++runs[i] == 1; });
            EXPECT_TRUE(batch.Ran(5));
        }
        std::vector<int> expected(50, 0);
        std::fill(expected.begin(), expected.begin() + 6, 1);
        EXPECT_EQ(runs, expected);
    }
    // With threads, the tasks that started have ended by the time the batch is gone.
    CWorkerPool pool(2, "tovalint-test");
    std::mutex mutex;
    std::condition_variable cond;
    size_t nStarted = 0;
    size_t nEnded = 0;
    bool fRelease = false;
    auto batch = std::make_unique<CWorkerPool::COpenBatch>(pool, 100, [&](size_t) {
        std::unique_lock<std::mutex> lock(mutex);
        nStarted++;
        cond.notify_all();
        cond.wait(lock, [&] { return fRelease; });
        nEnded++;
        return true;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return nStarted == 2; });
    }
    std::thread closer([&] { batch.reset(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        fRelease = true;
    }
    cond.notify_all();
    closer.join();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(nEnded, nStarted);
    EXPECT_GE(nEnded, 2u);
}

TEST(WorkerPool, SharedPoolFollowsTheSetCount) {
    SetValidationWorkers(3);
    EXPECT_EQ(ValidationWorkerCount(), 3u);
    const std::shared_ptr<CWorkerPool> held = ValidationWorkers();
    EXPECT_EQ(held->Concurrency(), 3u);
    EXPECT_EQ(ValidationWorkers(), held);
    SetValidationWorkers(2);
    EXPECT_EQ(ValidationWorkers()->Concurrency(), 2u);
    // The replaced pool works on for its holder.
    std::vector<std::atomic<int>> runs(20);
    held->RunAll(runs.size(), [&](size_t i) { runs[i]++; });
    EXPECT_EQ(Counts(runs), std::vector<int>(20, 1));
    EXPECT_EQ(held->Concurrency(), 3u);
    SetValidationWorkers(0);
    EXPECT_EQ(ValidationWorkerCount(), platform::UsableProcessorCount());
    EXPECT_EQ(ValidationWorkers()->Concurrency(), ValidationWorkerCount());
}

TEST(WorkerPool, TheDefaultCountIsTheProcessorsTheProcessMayRunOn) {
    // As under taskset or a container's cpuset: two processors of the machine's, however many it has.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    int nTaken = 0;
    for (int nCpu = 0; nCpu < CPU_SETSIZE && nTaken < 2; nCpu++) {
        if (!CPU_ISSET(nCpu, &saved)) continue;
        CPU_SET(nCpu, &two);
        nTaken++;
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
    const size_t nUsable = platform::UsableProcessorCount();
    SetValidationWorkers(5);
    SetValidationWorkers(0);
    const size_t nDefault = ValidationWorkerCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(nUsable, static_cast<size_t>(nTaken));
    EXPECT_EQ(nDefault, static_cast<size_t>(nTaken));
    EXPECT_EQ(platform::UsableProcessorCount(), static_cast<size_t>(CPU_COUNT(&saved)));
}

TEST(WorkerPool, AKeptPoolServesAsTheSharedPoolUntilAnotherCountIsSet) {
    const std::shared_ptr<CWorkerPool> one = MakeValidationWorkerPool(1);
    const std::shared_ptr<CWorkerPool> four = MakeValidationWorkerPool(4);
    EXPECT_EQ(one->Concurrency(), 1u);
    EXPECT_EQ(four->Concurrency(), 4u);
    for (int nRound = 0; nRound < 2; nRound++) {
        UseValidationWorkerPool(four);
        EXPECT_EQ(ValidationWorkers(), four);
        EXPECT_EQ(ValidationWorkerCount(), 4u);
        UseValidationWorkerPool(one);
        EXPECT_EQ(ValidationWorkers(), one);
        EXPECT_EQ(ValidationWorkerCount(), 1u);
    }
    SetValidationWorkers(1); // the count it has: kept
    EXPECT_EQ(ValidationWorkers(), one);
    SetValidationWorkers(4); // another count: a new pool, not the kept one
    EXPECT_NE(ValidationWorkers(), four);
    EXPECT_EQ(ValidationWorkers()->Concurrency(), 4u);
    // The pools a caller kept still work.
    std::vector<std::atomic<int>> runs(20);
    four->RunAll(runs.size(), [&](size_t i) { runs[i]++; });
    EXPECT_EQ(Counts(runs), std::vector<int>(20, 1));
    SetValidationWorkers(0);
}

} // namespace

// Block headers hashed on the shared workers' own threads while the caller goes on with other work: the import
// accepts one window of blocks while the next window's headers are hashed, a node serving a "getdata" sends one
// window of blocks while the next window's headers are hashed for the check of its reads, and the blocks waiting
// for a peer are processed one window at a time while the next window's headers are hashed.
#pragma once

#include "chain/block.h"
#include "util/workerpool.h"

#include <memory>
#include <vector>

// One batch of headers hashed ahead, a lane group per task: the pool's threads take the groups in their order, so
// that a caller who needs the first blocks waits for their groups alone while the rest are still being hashed.
class CHeaderHashesAhead {
public:
    // Starts hashing the headers on the pool's threads; on a pool without threads of its own they are hashed
    // only when finished, on the caller.
    CHeaderHashesAhead(CWorkerPool& pool, std::vector<BlockHeaderBytes> vHeadersIn);
    // Waits for the tasks that still run, without remembering their hashes.
    ~CHeaderHashesAhead() = default;
    CHeaderHashesAhead(const CHeaderHashesAhead&) = delete;
    CHeaderHashesAhead& operator=(const CHeaderHashesAhead&) = delete;

    // Waits for the groups of headers 0 to nHeader (running on this thread those no thread took yet) and
    // remembers their hashes, as HashBlockHeaders remembers the hashes it computed; the later groups go on on the
    // pool's threads. Asking again for headers already finished costs nothing.
    void FinishThrough(size_t nHeader);
    // FinishThrough the last header.
    void Finish();

private:
    const std::vector<BlockHeaderBytes> vHeaders;
    std::vector<uint256> vHashes;
    size_t nParts = 0;
    size_t nFinishedParts = 0; // the groups before it are finished and remembered
    // Last, so that it goes first: its end waits for the tasks that still write vHashes.
    std::unique_ptr<CWorkerPool::COpenBatch> pbatch;
};

// The headers of blocks that are used one after another, hashed in windows of a lane group per worker: the window
// of a header is hashed (on the caller and the workers) when that header is first needed, and the next window
// starts on the workers' threads at once, so that the caller works on the blocks of one window while the next is
// hashed. The windows stay far below what HashBlockHeaders remembers, so a window's hashes are still known when
// its blocks are used.
class CHeaderHashWindows {
public:
    explicit CHeaderHashWindows(std::vector<BlockHeaderBytes> vHeadersIn);
    // The window in flight is finished, so that blocks used later still find its hashes.
    ~CHeaderHashWindows();
    CHeaderHashWindows(const CHeaderHashWindows&) = delete;
    CHeaderHashWindows& operator=(const CHeaderHashWindows&) = delete;

    // Before the block of header nHeader is used; headers are used in their order, each at most once.
    void BeforeUse(size_t nHeader);

private:
    const std::shared_ptr<CWorkerPool> pool;
    const size_t nWindow;
    const std::vector<BlockHeaderBytes> vHeaders;
    size_t nHashedTo = 0;                       // the headers before it are hashed
    size_t nAheadTo = 0;                        // and those before this one are, or are being, hashed
    std::unique_ptr<CHeaderHashesAhead> pahead; // last, so that it goes first
};

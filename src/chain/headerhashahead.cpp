/*
 * Hashes block headers in groups of HEADER_HASH_LANES and remembers the results, so that a block's
 * hash is known when the block is used. CHeaderHashWindows::BeforeUse drives it: it completes the
 * window that a header opens, then hands the following window to a CHeaderHashesAhead, whose tasks
 * fill vHashes on the pool's threads.
 */
#include "chain/headerhashahead.h"

#include "crypto/scrypt.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

CHeaderHashesAhead::CHeaderHashesAhead(CWorkerPool& pool, std::vector<BlockHeaderBytes> vHeadersIn)
    : vHeaders(std::move(vHeadersIn)), vHashes(vHeaders.size()),
      nParts((vHeaders.size() + HEADER_HASH_LANES - 1) / HEADER_HASH_LANES) {
    // Each task writes its own range of vHashes, so the tasks share no element and need no lock.
    // The last group may be short: with 8 lanes, 20 headers make 3 groups, the last of 4.
    pbatch = std::make_unique<CWorkerPool::COpenBatch>(pool, nParts, [this](size_t nPart) {
        const size_t nBegin = nPart * HEADER_HASH_LANES;
        const size_t nCount = std::min(vHeaders.size() - nBegin, HEADER_HASH_LANES);
        ScryptBlockHashBatch(std::span<const ScryptBlockHeader>(vHeaders).subspan(nBegin, nCount),
                             std::span<uint256>(vHashes).subspan(nBegin, nCount));
        return true;
    });
}

void CHeaderHashesAhead::FinishThrough(size_t nHeader) {
    // The group holding nHeader counts as well: with 8 lanes, header 10 needs 10 / 8 + 1 = 2
    // groups.
    const size_t nThrough = std::min(nParts, nHeader / HEADER_HASH_LANES + 1);
    if (nThrough <= nFinishedParts) return;
    for (size_t nPart = nFinishedParts; nPart < nThrough; nPart++)
        (void)pbatch->Ran(nPart); // every task returns true, so each runs
    const size_t nBegin = nFinishedParts * HEADER_HASH_LANES;
    const size_t nEnd = std::min(vHeaders.size(), nThrough * HEADER_HASH_LANES);
    RememberBlockHeaderHashes(std::span<const BlockHeaderBytes>(vHeaders).subspan(nBegin, nEnd - nBegin),
                              std::span<const uint256>(vHashes).subspan(nBegin, nEnd - nBegin));
    nFinishedParts = nThrough;
    if (nFinishedParts == nParts) pbatch.reset();
}

void CHeaderHashesAhead::Finish() {
    // Without headers, size() - 1 would wrap around.
    if (!vHeaders.empty()) FinishThrough(vHeaders.size() - 1);
}

CHeaderHashWindows::CHeaderHashWindows(std::vector<BlockHeaderBytes> vHeadersIn)
    : pool(ValidationWorkers()), nWindow(std::min(HEADER_HASH_LANES * pool->Concurrency(), KNOWN_HEADER_HASHES / 4)),
      vHeaders(std::move(vHeadersIn)) {}

CHeaderHashWindows::~CHeaderHashWindows() {
    if (pahead != nullptr) pahead->Finish();
}

void CHeaderHashWindows::BeforeUse(size_t nHeader) {
    // Only the first header used of a window does any work. With windows of 64, header 0 hashes 0
    // to 63 and starts 64 to 127; headers 1 to 63 return here.
    if (nHeader < nHashedTo || nHeader >= vHeaders.size()) return;
    const auto itAt = [this](size_t n) { return vHeaders.begin() + static_cast<std::ptrdiff_t>(n); };
    if (pahead != nullptr && nHeader < nAheadTo) {
        pahead->Finish();
        pahead.reset();
    } else {
        // Hashed here, together on the caller and the workers: the first window, and one that nothing hashed
        // ahead (on a pool without threads, or after headers that were skipped). One header gains nothing from
        // the lanes: its hash is computed where it is needed.
        pahead.reset();
        nAheadTo = std::min(vHeaders.size(), nHeader + nWindow);
        if (nAheadTo - nHeader > 1) HashBlockHeaders(std::vector<BlockHeaderBytes>(itAt(nHeader), itAt(nAheadTo)));
    }
    nHashedTo = nAheadTo;
    if (nHashedTo < vHeaders.size() && pool->Concurrency() > 1) {
        nAheadTo = std::min(vHeaders.size(), nHashedTo + nWindow);
        pahead =
            std::make_unique<CHeaderHashesAhead>(*pool, std::vector<BlockHeaderBytes>(itAt(nHashedTo), itAt(nAheadTo)));
    }
}

#include "chain/headerhashahead.h"

#include "crypto/scrypt.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

CHeaderHashesAhead::CHeaderHashesAhead(CWorkerPool& pool, std::vector<BlockHeaderBytes> vHeadersIn)
    : vHeaders(std::move(vHeadersIn)), vHashes(vHeaders.size()) {
    // One part per thread of the pool, each a whole number of lane groups unless the headers run out.
    const size_t nGroups = (vHeaders.size() + HEADER_HASH_LANES - 1) / HEADER_HASH_LANES;
    nParts = std::max<size_t>(1, std::min(pool.Concurrency() - 1, nGroups));
    nPerPart = (nGroups + nParts - 1) / nParts * HEADER_HASH_LANES;
    pbatch = std::make_unique<CWorkerPool::COpenBatch>(pool, nParts, [this](size_t nPart) {
        const size_t nBegin = std::min(vHeaders.size(), nPart * nPerPart);
        const size_t nEnd = std::min(vHeaders.size(), nBegin + nPerPart);
        ScryptBlockHashBatch(std::span<const ScryptBlockHeader>(vHeaders).subspan(nBegin, nEnd - nBegin),
                             std::span<uint256>(vHashes).subspan(nBegin, nEnd - nBegin));
        return true;
    });
}

void CHeaderHashesAhead::Finish() {
    for (size_t nPart = 0; nPart < nParts; nPart++)
        (void)pbatch->Ran(nPart); // every task returns true, so each runs
    pbatch.reset();
    RememberBlockHeaderHashes(vHeaders, vHashes);
}

CHeaderHashWindows::CHeaderHashWindows(std::vector<BlockHeaderBytes> vHeadersIn)
    : pool(ValidationWorkers()), nWindow(std::min(HEADER_HASH_LANES * pool->Concurrency(), KNOWN_HEADER_HASHES / 4)),
      vHeaders(std::move(vHeadersIn)) {}

CHeaderHashWindows::~CHeaderHashWindows() {
    if (pahead != nullptr) pahead->Finish();
}

void CHeaderHashWindows::BeforeUse(size_t nHeader) {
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

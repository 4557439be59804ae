// Block hashes of many headers: the PBKDF2 frame per header, the core for a group of headers at once.
#include "crypto/scrypt_internal.h"

#include "crypto/hash.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The most lanes any core runs.
#if defined(TOVALINT_SCRYPT_AVX2)
constexpr size_t MAX_LANES = SCRYPT_AVX2_LANES;
#else
constexpr size_t MAX_LANES = SCRYPT_INTERLEAVED_LANES;
#endif
static_assert(MAX_LANES >= SCRYPT_INTERLEAVED_LANES);

bool HasAvx2() {
#if defined(TOVALINT_SCRYPT_AVX2)
    // Also false where the operating system does not save the AVX registers.
    static const bool fHas = __builtin_cpu_supports("avx2");
    return fHas;
#else
    return false;
#endif
}

// The calling thread's tables for every lane of the widest core, made on its first batch: 128 KiB a lane is too
// much for a thread's stack, and a block import hashes batch after batch.
uint32_t* ThreadTables() {
    thread_local std::vector<unsigned char> scratch;
    if (scratch.empty())
        scratch.resize(MAX_LANES * SCRYPT_LANE_STRIDE_WORDS * sizeof(uint32_t) + SCRYPT_TABLE_ALIGNMENT);
    return ScryptTableIn(scratch.data());
}

// Hashes headers[0 .. n) (n at most the core's lanes) on one run of the core, lanes past n filled with copies of
// the last header.
void HashGroup(ScryptBatchCore core, const ScryptBlockHeader* headers, size_t n, uint256* out, uint32_t* V) {
    const size_t nLanes = ScryptBatchCoreLanes(core);
    HmacSha256Context keyed[MAX_LANES];
    alignas(64) uint32_t X[MAX_LANES][SCRYPT_STATE_WORDS];
    for (size_t l = 0; l < nLanes; l++) {
        const ScryptBlockHeader& header = headers[std::min(l, n - 1)];
        HmacSha256Init(keyed[l], header);
        ScryptFrameBegin(keyed[l], header, X[l]);
    }
    switch (core) {
    case ScryptBatchCore::PORTABLE:
        ScryptCorePortable(X[0], V);
        break;
    case ScryptBatchCore::INTERLEAVED:
        ScryptCoreInterleaved(X, V);
        break;
    case ScryptBatchCore::AVX2:
#if defined(TOVALINT_SCRYPT_AVX2)
        ScryptCoreAvx2(X, V);
#endif
        break;
    }
    for (size_t l = 0; l < n; l++)
        out[l] = ScryptFrameEnd(keyed[l], X[l]);
}

void CheckSizes(std::span<const ScryptBlockHeader> headers, std::span<uint256> out) {
    if (headers.size() != out.size())
        throw std::invalid_argument("ScryptBlockHashBatch: " + std::to_string(headers.size()) + " headers but " +
                                    std::to_string(out.size()) + " results");
}

} // namespace

bool ScryptBatchCoreAvailable(ScryptBatchCore core) {
    switch (core) {
    case ScryptBatchCore::PORTABLE:
    case ScryptBatchCore::INTERLEAVED:
        return true;
    case ScryptBatchCore::AVX2:
        return HasAvx2();
    }
    return false;
}

size_t ScryptBatchCoreLanes(ScryptBatchCore core) {
    switch (core) {
    case ScryptBatchCore::PORTABLE:
        return 1;
    case ScryptBatchCore::INTERLEAVED:
        return SCRYPT_INTERLEAVED_LANES;
    case ScryptBatchCore::AVX2:
#if defined(TOVALINT_SCRYPT_AVX2)
        return SCRYPT_AVX2_LANES;
#else
        return 1;
#endif
    }
    return 1;
}

ScryptBatchCore ScryptBatchCoreInUse() { return HasAvx2() ? ScryptBatchCore::AVX2 : ScryptBatchCore::INTERLEAVED; }

void ScryptBlockHashBatchOn(ScryptBatchCore core, std::span<const ScryptBlockHeader> headers, std::span<uint256> out) {
    CheckSizes(headers, out);
    if (!ScryptBatchCoreAvailable(core)) throw std::invalid_argument("ScryptBlockHashBatchOn: core not available");
    uint32_t* V = ThreadTables();
    const size_t nLanes = ScryptBatchCoreLanes(core);
    for (size_t i = 0; i < headers.size(); i += nLanes)
        HashGroup(core, &headers[i], std::min(nLanes, headers.size() - i), &out[i], V);
}

void ScryptBlockHashBatch(std::span<const ScryptBlockHeader> headers, std::span<uint256> out) {
    CheckSizes(headers, out);
    uint32_t* V = ThreadTables();
    // Full groups on the widest core; a remainder that would leave more than half of a core's lanes idle goes to
    // the next narrower one.
    const ScryptBatchCore order[] = {ScryptBatchCore::AVX2, ScryptBatchCore::INTERLEAVED, ScryptBatchCore::PORTABLE};
    size_t i = 0;
    for (ScryptBatchCore core : order) {
        if (!ScryptBatchCoreAvailable(core)) continue;
        const size_t nLanes = ScryptBatchCoreLanes(core);
        for (; headers.size() - i >= nLanes; i += nLanes)
            HashGroup(core, &headers[i], nLanes, &out[i], V);
        if (core != ScryptBatchCore::PORTABLE && 2 * (headers.size() - i) > nLanes) {
            HashGroup(core, &headers[i], headers.size() - i, &out[i], V);
            i = headers.size();
        }
    }
}

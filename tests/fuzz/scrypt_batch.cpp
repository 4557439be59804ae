// The batch block hash against the single one, on every core the processor has.
//
// Input: the headers, 80 bytes each, the last one zero-padded; at most MAX_HEADERS of them (two groups of the
// widest core and one more), the rest of the input ignored. Any difference aborts.
#include "crypto/scrypt.h"

#include "crypto/scrypt_internal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t MAX_HEADERS = 17;

void Check(bool f) {
    if (!f) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t nHeaders = std::min(MAX_HEADERS, (size + SCRYPT_BLOCK_HEADER_SIZE - 1) / SCRYPT_BLOCK_HEADER_SIZE);
    std::vector<ScryptBlockHeader> headers(nHeaders);
    for (size_t i = 0; i < nHeaders; i++) {
        const size_t nOffset = i * SCRYPT_BLOCK_HEADER_SIZE;
        std::memcpy(headers[i].data(), data + nOffset, std::min(SCRYPT_BLOCK_HEADER_SIZE, size - nOffset));
    }
    std::vector<uint256> expected(nHeaders);
    for (size_t i = 0; i < nHeaders; i++)
        expected[i] = ScryptBlockHash(headers[i]);

    std::vector<uint256> out(nHeaders);
    ScryptBlockHashBatch(headers, out);
    Check(out == expected);
    for (ScryptBatchCore core : {ScryptBatchCore::PORTABLE, ScryptBatchCore::INTERLEAVED, ScryptBatchCore::AVX2}) {
        if (!ScryptBatchCoreAvailable(core)) continue;
        std::fill(out.begin(), out.end(), uint256());
        ScryptBlockHashBatchOn(core, headers, out);
        Check(out == expected);
    }
    return 0;
}

// Random file bytes through the block import: the magic scan and the record reader must end on any input,
// without crash or over-read. Acceptance refuses everything, so no chain state is needed.
#include "node/blockimport.h"
#include "node/blocksubmit.h"

#include "chain/chainparams.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

bool RefuseAll(const CBlock&) { return false; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool fInit = [] {
        SelectChainParameters(false);
        SetBlockSubmitter(&RefuseAll);
        return true;
    }();
    (void)fInit;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f == nullptr) return 0;
    uint64_t nPos = 0;
    while (FindNextRecordStart(f, nPos)) {
        if (nPos > size) __builtin_trap();
    }
    rewind(f);
    LoadExternalBlockFile(f);
    return 0;
}

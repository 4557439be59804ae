// Random file bytes through the block import: the magic scan and the record reader must end on any input,
// without crash or over-read. Acceptance refuses everything, so no chain state is needed.
#include "mining/blockimport.h"
#include "mining/blocksubmit.h"

#include "chain/chainparams.h"
#include "util/options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool RefuseAll(const CBlock&) { return false; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The import logs its count: into a throw-away data directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    mapOptions["-datadir"] = pattern;
    SelectChainParameters(false);
    SetBlockSubmitter(&RefuseAll);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

// File bytes through the block import (-loadblock, the bootstrap file) onto a small chain (common/fuzzchain.h):
// the magic scan and the record reader must end on any input, without crash or over-read, and the blocks found
// go through block acceptance, so that blocks that extend the chain are accepted (the fuzz build skips the proof
// rules, chain/checkblock.h; the seeds meet them). The chain is restored after an input that changed it.
//
// Input: the bytes of an import file (the test network's magic: 02 04 05 0d).
#include "fuzzchain.h"

#include "mining/blockimport.h"
#include "mining/blocksubmit.h"

#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/orphanblocks.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef TOVALINT_FUZZING
    fFuzzSkipProofChecks = true;
#endif
    FuzzChain::SetUp();
    SetBlockSubmitter(nullptr);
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
    size_t nIndexedBefore = 0;
    {
        LOCK(cs_main);
        nIndexedBefore = mapBlockIndex.size();
    }
    const bool fLoaded = LoadExternalBlockFile(f);
    {
        LOCK(cs_main);
        // An import counts the blocks that acceptance took: indexed, or kept as orphans.
        if (fLoaded && mapBlockIndex.size() == nIndexedBefore && mapOrphanBlockCopies.empty()) __builtin_trap();
    }
    FuzzChain::RestoreIfChanged();
    return 0;
}

// Random bytes read as a block in the network form and put through the context-free block checks, as a block
// from a peer meets them first. The checks must decide without crashing, and a refusal must carry a score of
// 0, 10, 50 or 100 (no score overflows or goes negative). A block with more than one transaction whose second
// is a coinstake also has its signature checked.
//
// Input: the bytes of the block; what is left after the block is ignored.
#include "chain/block.h"
#include "chain/chainparams.h"
#include "chain/checkblock.h"
#include "util/options.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/time.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ios>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals are logged: into a throw-away data directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    mapOptions["-datadir"] = pattern;
    // A fixed clock, so the future-time rule decides the same way on every run.
    SetMockTime(1600000000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataStream s(std::string(reinterpret_cast<const char*>(data), size), STREAM_NETWORK, CLIENT_VERSION_NUMBER);
    CBlock block;
    try {
        s >> block;
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    const bool fOk = CheckBlock(block, true, true, true);
    if (fOk && block.nDoSScore != 0) std::abort();
    if (block.nDoSScore < 0 || block.nDoSScore > 100) std::abort();
    return 0;
}

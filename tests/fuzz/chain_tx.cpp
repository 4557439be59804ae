// Transactions with their merkle branch as the wallet file stores them: reading arbitrary bytes, then the depth
// queries on whatever reads (with an empty block index they must all find nothing).
// Input: the serialized chain transaction (trailing bytes are ignored).
#include "fuzzdatadir.h"

#include "chain/chainstate.h"
#include "chain/chaintx.h"
#include "util/streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataStream ss(data, data + size, STREAM_DISK, CLIENT_VERSION_NUMBER);
    CChainTx ctx;
    ctx.fMerkleVerified = true;
    try {
        ss >> ctx;
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    if (ctx.fMerkleVerified) __builtin_trap(); // a stored verdict must never be trusted

    // What was read writes back to exactly the bytes consumed.
    const size_t nConsumed = size - ss.size();
    CDataStream out(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ctx.SerializeTo(out);
    if (out.size() != nConsumed) __builtin_trap();
    if (!std::equal(out.begin(), out.end(), reinterpret_cast<const char*>(data))) __builtin_trap();

    LOCK(cs_main);
    (void)MerkleRootFromBranch(ctx.GetHash(), ctx.vMerkleBranch, ctx.nIndex);
    if (ctx.MerkleDepth() != 0) __builtin_trap();
    if (ctx.fMerkleVerified) __builtin_trap();
    const int nWait = ctx.BlocksUntilMature();
    if (nWait < 0) __builtin_trap();
    return 0;
}

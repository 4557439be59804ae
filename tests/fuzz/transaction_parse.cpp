// Transactions from peers and block files: reading arbitrary bytes, and the checks and texts of whatever reads.
// Input: the serialized transaction (trailing bytes are ignored).
#include "fuzzdatadir.h"

#include "chain/transaction.h"
#include "util/streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The rule checks log their refusals; keep them off the disk.
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataStream ss(data, data + size, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    CTransaction tx;
    try {
        ss >> tx;
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    // What was read writes back to exactly the bytes consumed, whose size is known without writing.
    const size_t nConsumed = size - ss.size();
    CDataStream out(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    out << tx;
    if (out.size() != nConsumed || TxSerializedSize(tx) != nConsumed) __builtin_trap();
    if (!std::equal(out.begin(), out.end(), reinterpret_cast<const char*>(data))) __builtin_trap();

    const uint256 hash = tx.GetHash();
    const bool fValid = CheckTransaction(tx);
    if (fValid && tx.nDoSScore != 0) __builtin_trap();
    if (tx.GetHash() != hash) __builtin_trap();
    (void)PassesStandardPolicy(tx);
    (void)IsLockFinal(tx, 1000, 1500000000);
    (void)tx.CountSigOps();
    (void)tx.Describe();
    try {
        (void)GetValueOut(tx);
    } catch (const std::runtime_error&) {
        if (fValid) __builtin_trap(); // a valid transaction's outputs sum within range
    }
    return 0;
}

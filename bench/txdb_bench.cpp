// Reading back what a pending batch holds, as a reorganisation does with the records it has already changed:
// N transaction records written into one batch, then each read through the same handle.
#include "chain/txdb.h"
#include "chain/txdbrecords.h"

#include "benchdatadir.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_PendingBatchReadBack(benchmark::State& state) {
    const CBenchDataDir dataDir;
    const auto nRecords = static_cast<uint64_t>(state.range(0));
    CTxDB txdb("cr+");
    for (auto _ : state) {
        if (!txdb.TxnBegin()) state.SkipWithError("begin failed");
        // A write into the pending batch cannot fail.
        for (uint64_t i = 0; i < nRecords; i++)
            (void)txdb.UpdateTxIndex(uint256(i + 1), CTxIndexEntry(CDiskTxPos(1, 8, static_cast<uint32_t>(i)), 2));
        CTxIndexEntry txindex;
        for (uint64_t i = 0; i < nRecords; i++)
            benchmark::DoNotOptimize(txdb.ReadTxIndex(uint256(i + 1), txindex));
        txdb.TxnAbort();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nRecords));
}
BENCHMARK(BM_PendingBatchReadBack)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace

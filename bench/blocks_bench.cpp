// Block files and the index database: reading a block back from its file, writing and reading index records,
// and a batch of 1,000 transaction index writes committed at once; beside them, a transaction's id (the hash of
// its serialization, written field by field into the hash), for an ordinary spend and for a transaction of 1,000
// outputs (34 KB), as the funding transactions of the connection benchmarks are.
#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "script/opcodes.h"
#include "util/options.h"

#include "benchdatadir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A proof-of-stake block (not checked against a target when read) of nSpends two-output spends, about 230 bytes
// each.
CBlock StakeBlock(size_t nSpends) {
    CBlock block;
    block.nBits = 0x1f3fffff;
    CTransaction coinbase;
    coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript().PushNumber(1));
    coinbase.vout.emplace_back();
    block.vtx.push_back(coinbase);
    CTransaction coinstake;
    coinstake.vin.emplace_back(uint256(1), 0);
    coinstake.vout.emplace_back();
    coinstake.vout.emplace_back(1, CScript() << std::vector<unsigned char>(33, 2));
    block.vtx.push_back(coinstake);
    for (size_t i = 0; i < nSpends; i++) {
        CTransaction tx;
        tx.vin.emplace_back(uint256(i + 2), 0, CScript() << std::vector<unsigned char>(72, 0x30));
        for (int n = 0; n < 2; n++)
            tx.vout.emplace_back(n + 1, CScript() << std::vector<unsigned char>(33, 3));
        block.vtx.push_back(tx);
    }
    block.hashMerkleRoot = block.MakeMerkleTree();
    return block;
}

void BM_ReadBlockFromFile(benchmark::State& state) {
    LOCK(cs_main);
    CBenchDataDir dataDir;
    const CBlock block = StakeBlock(static_cast<size_t>(state.range(0)));
    uint32_t nFile = 0, nPos = 0;
    if (!block.WriteToDisk(nFile, nPos)) state.SkipWithError("write failed");
    CBlock readBack;
    for (auto _ : state) {
        if (!readBack.ReadFromDisk(nFile, nPos)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(readBack.vtx.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block.SerializedSize(STREAM_DISK));
}
BENCHMARK(BM_ReadBlockFromFile)->Arg(1)->Arg(100)->Arg(1000);

void BM_TransactionId(benchmark::State& state) {
    CTransaction tx;
    tx.vin.emplace_back(uint256(7), 0,
                        CScript() << std::vector<unsigned char>(72, 0x30) << std::vector<unsigned char>(33, 0x02));
    for (int64_t n = 0; n < state.range(0); n++)
        tx.vout.emplace_back(n + 1, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0x14)
                                              << OP_EQUALVERIFY << OP_CHECKSIG);
    for (auto _ : state)
        benchmark::DoNotOptimize(tx.GetHash());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TxSerializedSize(tx));
}
BENCHMARK(BM_TransactionId)->ArgName("outputs")->Arg(2)->Arg(1000);

void BM_TxIndexRecordWriteRead(benchmark::State& state) {
    CBenchDataDir dataDir;
    CTxDB db("cr+");
    CTxIndexEntry txindex(CDiskTxPos(1, 8, 89), 2);
    CTxIndexEntry readBack;
    uint64_t n = 0;
    for (auto _ : state) {
        const uint256 hash(++n);
        if (!db.UpdateTxIndex(hash, txindex)) state.SkipWithError("write failed");
        if (!db.ReadTxIndex(hash, readBack)) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_TxIndexRecordWriteRead);

// Includes one scrypt header hash, which every block index record of a new block costs.
void BM_BlockIndexRecordWriteRead(benchmark::State& state) {
    CBenchDataDir dataDir;
    CTxDB db("cr+");
    CBlockIndexEntry entry;
    entry.nBits = 0x1e0fffff;
    entry.nTime = 1600000000;
    CStoredBlockIndex readBack;
    for (auto _ : state) {
        entry.nNonce++;
        CStoredBlockIndex record(entry);
        // Hashed once: the write takes the cached hash of a block older than a day.
        const uint256 hash = record.BlockHash();
        if (!db.WriteBlockIndex(record)) state.SkipWithError("write failed");
        if (!db.ReadRecord(PairKey(DB_KEY_BLOCK_INDEX, hash), readBack)) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_BlockIndexRecordWriteRead);

void BM_TxIndexBatchOf1000(benchmark::State& state) {
    CBenchDataDir dataDir;
    CTxDB db("cr+");
    CTxIndexEntry txindex(CDiskTxPos(1, 8, 89), 2);
    uint64_t n = 0;
    for (auto _ : state) {
        if (!db.TxnBegin()) state.SkipWithError("begin failed");
        // A write into the pending batch cannot fail; the commit below tells.
        for (int i = 0; i < 1000; i++)
            (void)db.UpdateTxIndex(uint256(++n), txindex);
        if (!db.TxnCommit()) state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_TxIndexBatchOf1000);

} // namespace

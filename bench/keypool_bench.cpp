// Generating and storing keys as a key-pool top-up does: each key made, added to the store, its "keymeta" and
// "key" records written through a handle of its own, then its "pool" record. One fresh wallet file per pass; one
// pass of 1,000 keys gives a steady figure per key, and more passes would make this the bulk of the suite's time
// (each key's records reach the disk).
#include "util/options.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include "benchdatadir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

void BM_KeyPoolTopUp(benchmark::State& state) {
    const CBenchDataDir dataDir;
    const auto nKeys = static_cast<unsigned int>(state.range(0));
    const bool fCompressed = state.range(1) != 0;
    int nPass = 0;
    {
        CDBEnv env;
        for (auto _ : state) {
            state.PauseTiming();
            const std::string strFile = "wallet" + std::to_string(++nPass) + ".dat";
            { CWalletDB create(strFile, "cr+", env); }
            CWallet wallet(strFile, env);
            if (fCompressed) wallet.RaiseMaxVersion(WALLET_VERSION_COMPRESSED);
            state.ResumeTiming();

            // A pool of nKeys entries: the size asked for is one less.
            benchmark::DoNotOptimize(wallet.TopUpKeyPool(nKeys - 1));
        }
        env.Flush(true);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * nKeys);
}
BENCHMARK(BM_KeyPoolTopUp)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->ArgNames({"keys", "compressed"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

// The staking wallet's kernel search: CWallet::CreateCoinStake over 100 and 1,000 stakeable coins with a 60-second
// window, under a target that no kernel meets, so that every coin is tried at each of the 60 time stamps and the
// call returns false at the end of the whole search. The coins are the payments of the stake blocks of the bench
// chain (benchchain.h): each coin in a block of its own, 40 days old, in a wallet without file whose clock is the
// bench chain's.
//
// The search is judged against one scrypt block hash per coin: what it costs to hash each coin's block header
// once. The chain remembers the last 4,096 header hashes it computed, so a node that searches again finds its
// coins' block hashes remembered (headers_remembered); a node that has just started, or whose coins lie in more
// blocks than that, hashes every header (headers_hashed, which makes the chain forget them, untimed, before each
// search). After each search an iteration times a scrypt hash of a tenth of the coins' block headers, in turn,
// from which the columns give one scrypt hash per coin beside the search ("scrypt ms", "x scrypt") within one
// run; BM_CoinStakeScryptHashes is the hashes of all the coins' headers alone.
//   taskset -c 4 ./build-release/bench/tovalint_bench --benchmark_filter='CoinStake' --benchmark_repetitions=3
#include "chain/block.h"
#include "chain/kernel.h"
#include "chain/txdb.h"
#include "crypto/scrypt.h"
#include "util/shutdown.h"
#include "util/time.h"
#include "wallet/coinselection.h"
#include "wallet/wallet.h"

#include "benchchain.h"
#include "benchwallet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int64_t STAKE_WINDOW_SECONDS = 60;
// A target of 1 weighted by a coin's coin-days: no kernel hash meets it.
constexpr uint32_t UNREACHABLE_BITS = 0x01010000;
// After each search, one scrypt hash of the block header of one coin in this many, the coins taken in turn.
constexpr size_t REFERENCE_SAMPLE = 10;

// A wallet without file that owns the payments of the first nCoins stake blocks, with no reserve and no
// side-stake wallet. Build it inside a CBenchChain::CUse.
class CStakeWallet {
public:
    CStakeWallet(CBenchChain& chain, size_t nCoins) : savedReserve(nStakeReserve), pSavedStakeWallet(pStakeWallet) {
        if (nCoins > chain.vStakePayments.size()) throw std::runtime_error("stake bench: too few stake blocks");
        if (!wallet.CCryptoKeyStore::AddKey(chain.key)) throw std::runtime_error("stake bench: key refused");
        nStakeReserve = 0;
        pStakeWallet = nullptr;
        LOCK2(cs_main, wallet.cs_wallet);
        // After the coinbase.
        for (size_t i = 0; i < nCoins; i++)
            AddBenchWalletTx(wallet, chain.vStakePayments[i], chain.vStakeHeaders[i].GetHash(), 1, BENCH_TIME);
    }
    ~CStakeWallet() {
        nStakeReserve = savedReserve;
        pStakeWallet = pSavedStakeWallet;
    }
    CStakeWallet(const CStakeWallet&) = delete;
    CStakeWallet& operator=(const CStakeWallet&) = delete;

    CWallet wallet;

private:
    int64_t savedReserve;
    CWallet* pSavedStakeWallet;
};

// Makes the chain forget every header hash it remembers, by hashing as many headers it never saw.
void ForgetHeaderHashes(uint32_t& nNonce) {
    std::vector<BlockHeaderBytes> vHeaders(KNOWN_HEADER_HASHES);
    for (BlockHeaderBytes& header : vHeaders) {
        header.fill(0xA5);
        std::memcpy(header.data() + BLOCK_HEADER_SIZE - 4, &nNonce, sizeof(nNonce));
        nNonce++;
    }
    benchmark::DoNotOptimize(HashBlockHeaders(vHeaders));
}

// Empty when the wallet stakes exactly nCoins coins and none of them has a kernel at any of the window's time
// stamps back from nTime, each check having reached its kernel hash (no early refusal); otherwise what is wrong.
std::string WholeWindowSearched(CStakeWallet& stake, size_t nCoins, uint32_t nTime) {
    std::vector<CSpendableOutput> vCoins;
    stake.wallet.StakeableCoins(vCoins, nTime);
    if (vCoins.size() != nCoins) return "the wallet does not stake every coin";
    LOCK(cs_main);
    CTxDB txdb("r");
    for (const CSpendableOutput& coin : vCoins) {
        const CTransaction& tx = *coin.pWtx;
        CTxIndexEntry txindex;
        CBlock blockFrom;
        if (!txdb.ReadTxIndex(tx.GetHash(), txindex) ||
            !blockFrom.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, false))
            return "a coin's block cannot be read";
        const uint256 hashBlockFrom = blockFrom.GetHash();
        const COutPoint prevout(tx.GetHash(), static_cast<uint32_t>(coin.nOut));
        for (int64_t n = 0; n < STAKE_WINDOW_SECONDS; n++) {
            uint256 hashProof, target;
            if (CheckStakeKernelHash(UNREACHABLE_BITS, blockFrom, hashBlockFrom,
                                     txindex.pos.nTxPos - txindex.pos.nBlockPos, tx, prevout,
                                     nTime - static_cast<uint32_t>(n), hashProof, target, false))
                return "a kernel meets the target";
            if (hashProof == 0) return "a kernel check stops before its hash";
        }
    }
    return "";
}

enum HeaderHashes { HEADERS_HASHED, HEADERS_REMEMBERED };

void BM_CreateCoinStake(benchmark::State& state, HeaderHashes headers) {
    const auto nCoins = static_cast<size_t>(state.range(0));
    const bool fRemembered = headers == HEADERS_REMEMBERED;
    CBenchChain& chain = CBenchChain::GetWithStakeBlocks();
    CBenchChain::CUse use(chain);
    fNodeShutdown = false;
    CStakeWallet stake(chain, nCoins);
    // The staking loop stamps the coinstake with the network-adjusted time.
    const auto nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
    if (const std::string strError = WholeWindowSearched(stake, nCoins, nTime); !strError.empty()) {
        state.SkipWithError(strError.c_str());
        return;
    }
    std::vector<BlockHeaderBytes> vHeaders;
    for (size_t i = 0; i < nCoins; i++)
        vHeaders.push_back(chain.vStakeHeaders[i].HeaderBytes());
    const size_t nSample = nCoins / REFERENCE_SAMPLE;
    size_t nNextHeader = 0, nHashed = 0;
    uint32_t nNonce = 0;
    double stakeSeconds = 0, scryptSeconds = 0;
    for (auto _ : state) {
        if (!fRemembered) ForgetHeaderHashes(nNonce);
        CTransaction txNew;
        txNew.nTime = nTime;
        CKey key;
        const auto t0 = std::chrono::steady_clock::now();
        const bool fStaked = stake.wallet.CreateCoinStake(UNREACHABLE_BITS, STAKE_WINDOW_SECONDS, 0, txNew, key);
        const auto t1 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < nSample; i++, nNextHeader = (nNextHeader + 1) % nCoins)
            benchmark::DoNotOptimize(
                ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE>(vHeaders[nNextHeader])));
        const auto t2 = std::chrono::steady_clock::now();
        nHashed += nSample;
        if (fStaked || !txNew.vin.empty()) state.SkipWithError("a kernel was found: the search ended early");
        const double seconds = BenchSeconds(t1 - t0);
        stakeSeconds += seconds;
        scryptSeconds += BenchSeconds(t2 - t1);
        state.SetIterationTime(seconds);
    }
    const auto nKernels = static_cast<double>(state.iterations() * nCoins * STAKE_WINDOW_SECONDS);
    state.counters["kernels/s"] = benchmark::Counter(nKernels, benchmark::Counter::kIsRate);
    const auto n = static_cast<double>(state.iterations());
    if (n == 0) return;
    // Scrypt hashes cost the same whatever the header: a tenth of them stands for them all.
    const double nCoinsScrypt = scryptSeconds / static_cast<double>(nHashed) * static_cast<double>(nCoins);
    state.counters["scrypt ms"] = nCoinsScrypt * 1e3;
    state.counters["x scrypt"] = nCoinsScrypt > 0 ? stakeSeconds / n / nCoinsScrypt : 0;
}
void CoinStakeRuns(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->ArgName("coins")->UseManualTime()->MinTime(0.25)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_CreateCoinStake, headers_hashed, HEADERS_HASHED)->Apply(CoinStakeRuns);
BENCHMARK_CAPTURE(BM_CreateCoinStake, headers_remembered, HEADERS_REMEMBERED)->Apply(CoinStakeRuns);

// One scrypt hash per coin of the search above, alone.
void BM_CoinStakeScryptHashes(benchmark::State& state) {
    const auto nHashes = static_cast<size_t>(state.range(0));
    std::vector<BlockHeaderBytes> vHeaders;
    for (size_t i = 0; i < nHashes; i++)
        vHeaders.push_back(CBenchChain::GetWithStakeBlocks().vStakeHeaders[i].HeaderBytes());
    for (auto _ : state)
        for (const BlockHeaderBytes& header : vHeaders)
            benchmark::DoNotOptimize(ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE>(header)));
    state.counters["hashes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * nHashes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoinStakeScryptHashes)
    ->Arg(100)
    ->Arg(1000)
    ->ArgName("hashes")
    ->MinTime(0.25)
    ->Unit(benchmark::kMillisecond);

} // namespace

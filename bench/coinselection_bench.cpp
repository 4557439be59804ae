// Coin selection and payment building on a wallet without file, with the random source seeded:
// - one selection policy over 10,000 candidates of varied values, for a target that the random subset search
//   decides;
// - building and signing a payment that spends a coin-control pick of 100 coins (its change to a given
//   address), the coins confirmed along a synthetic best chain of index entries.
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "script/standard.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include "benchdatadir.h"
#include "benchwallet.h"
#include "testutil/besttip.h"
#include "testutil/scriptfixtures.h"
#include "testutil/seededdraws.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int SELECTION_CANDIDATES = 10000;
constexpr int PAYMENT_INPUTS = 100;
constexpr int CHAIN_ENTRIES = 21;
constexpr uint32_t BENCH_TIME = 1600000000;

// Wallet transactions of one output each, paying the key, confirmed in the second entry of a synthetic chain.
class CSelectionWallet {
public:
    explicit CSelectionWallet(int nOutputs) {
        key = FixtureKey(8101);
        if (!wallet.CCryptoKeyStore::AddKey(key)) throw std::runtime_error("selection bench: key refused");
        scriptPay.PayToDestination(CDestination(key.GetPubKey().ComputeKeyID()));
        for (int i = 0; i < CHAIN_ENTRIES; i++) {
            vHashes.push_back(uint256(static_cast<uint64_t>(7000 + i)));
            CBlockIndexEntry& entry = entries.emplace_back();
            entry.pprev = i == 0 ? nullptr : &entries[static_cast<size_t>(i - 1)];
            entry.nBlockHeight = i;
        }
        LOCK2(cs_main, wallet.cs_wallet);
        for (int i = 0; i < CHAIN_ENTRIES; i++) {
            const auto [it, fInserted] = mapBlockIndex.emplace(vHashes[static_cast<size_t>(i)], &entries[i]);
            if (!fInserted) throw std::runtime_error("selection bench: hash already indexed");
            entries[static_cast<size_t>(i)].phashKey = &it->first;
        }
        LinkBestChain(&entries.back());
        // Values of the outputs, the same on every run.
        CSeededDraws draws(9);
        for (int i = 0; i < nOutputs; i++) {
            CTransaction tx;
            tx.nTime = BENCH_TIME;
            tx.vin.emplace_back(uint256(static_cast<uint64_t>(1000000 + i)), 0, CScript() << OP_0);
            // Between 0.01 and 10 coins.
            tx.vout.emplace_back(CENT + static_cast<int64_t>(draws() % 1000) * CENT, scriptPay);
            AddBenchWalletTx(wallet, tx, vHashes[1], 1, BENCH_TIME);
        }
    }
    ~CSelectionWallet() {
        ForgetBestTip();
        LOCK(cs_main);
        for (const uint256& hash : vHashes)
            mapBlockIndex.erase(hash);
    }
    CSelectionWallet(const CSelectionWallet&) = delete;
    CSelectionWallet& operator=(const CSelectionWallet&) = delete;

    CWallet wallet;
    CKey key;
    CScript scriptPay;

private:
    std::deque<CBlockIndexEntry> entries;
    std::vector<uint256> vHashes;
};

void BM_SelectCoins(benchmark::State& state) {
    CBenchDataDir dataDir;
    SetMockTime(BENCH_TIME);
    CSeededRandomSource random(21);
    CRandomSource* pPrevious = SetRandomSource(&random);
    {
        CSelectionWallet selection(SELECTION_CANDIDATES);
        std::vector<CSpendableOutput> vCoins;
        selection.wallet.SpendableOutputs(vCoins, true);
        if (vCoins.size() != static_cast<size_t>(SELECTION_CANDIDATES)) state.SkipWithError("candidates missing");
        // Above every single value: a subset of the small coins or the search decides.
        const int64_t nTarget = 12 * COIN + 3;
        for (auto _ : state) {
            CSelectedCoins setCoins;
            int64_t nTotal = 0;
            if (!selection.wallet.SelectCoins(nTarget, BENCH_TIME, 1, 1, vCoins, setCoins, nTotal))
                state.SkipWithError("no selection");
            benchmark::DoNotOptimize(nTotal);
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SELECTION_CANDIDATES);
    }
    SetRandomSource(pPrevious);
    SetMockTime(0);
}
BENCHMARK(BM_SelectCoins)->Unit(benchmark::kMillisecond);

void BM_BuildAndSignPayment(benchmark::State& state) {
    CBenchDataDir dataDir;
    { CTxDB create("cr+"); }
    SetMockTime(BENCH_TIME);
    CSeededRandomSource random(22);
    CRandomSource* pPrevious = SetRandomSource(&random);
    {
        CSelectionWallet selection(PAYMENT_INPUTS);
        CCoinControlSelection coinControl;
        coinControl.destChange = CDestination(FixtureKey(8102).GetPubKey().ComputeKeyID());
        int64_t nValueIn = 0;
        {
            LOCK(selection.wallet.cs_wallet);
            for (const auto& [hash, wtx] : selection.wallet.mapWallet) {
                coinControl.Select(COutPoint(hash, 0));
                nValueIn += wtx.vout[0].nValue;
            }
        }
        CScript scriptPayee;
        scriptPayee.PayToDestination(CDestination(FixtureKey(8103).GetPubKey().ComputeKeyID()));
        for (auto _ : state) {
            CWalletTx wtx;
            CReserveKey reservekey(&selection.wallet);
            int64_t nFee = 0;
            int nChangePos = -1;
            if (!selection.wallet.BuildTransaction({{scriptPayee, nValueIn / 2}}, wtx, reservekey, nFee, nChangePos, 1,
                                                   &coinControl) ||
                wtx.vin.size() != static_cast<size_t>(PAYMENT_INPUTS))
                state.SkipWithError("the payment was not built");
            benchmark::DoNotOptimize(wtx);
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * PAYMENT_INPUTS);
        state.counters["inputs"] = PAYMENT_INPUTS;
    }
    SetRandomSource(pPrevious);
    SetMockTime(0);
}
BENCHMARK(BM_BuildAndSignPayment)->Unit(benchmark::kMillisecond);

} // namespace

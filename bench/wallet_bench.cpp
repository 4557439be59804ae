// The wallet's passes over the chain and over its own transactions:
// - a rescan of a 10,000-block chain (written to block files and indexed as the best chain, built once per
//   process) in which every tenth block holds one payment to the wallet, 1,000 in all, into a fresh wallet file;
// - the balances, which the desktop interface polls every half second, on a wallet of 10,000 transactions:
//   9,000 confirmed along that chain and 1,000 that are neither confirmed nor pooled;
// - with the interface built, the wallet model's half-second poll and its balance refresh on that wallet.
#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/genesis.h"
#include "script/standard.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/time.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include "benchdatadir.h"
#include "benchwallet.h"
#include "benchwork.h"
#include "testutil/besttip.h"
#include "testutil/grindnonce.h"
#include "testutil/scriptfixtures.h"

#include <benchmark/benchmark.h>

#ifdef TOVALINT_BENCH_WITH_GUI
#include "benchqtapp.h"
#include "qt/transactionfilterproxy.h"
#include "qt/transactiontablemodel.h"
#include "qt/txlistrecord.h"
#include "qt/walletmodel.h"
#endif

#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int WALLET_BENCH_BLOCKS = 10000;
constexpr int WALLET_BENCH_PAYMENT_EVERY = 10;
constexpr int WALLET_BENCH_TRANSACTIONS = 10000;
constexpr uint32_t WALLET_BENCH_TIME = 1600000000;

class CWalletBenchChain {
public:
    static CWalletBenchChain& Get() {
        static CWalletBenchChain chain;
        return chain;
    }

    CKey key;
    CScript scriptPay;
    std::deque<CBlockIndexEntry> entries;
    std::vector<uint256> vHashes;
    // A payment of each tenth block, with its block's position.
    std::vector<std::pair<CTransaction, size_t>> vPayments;

    // The chain as the node's state for one benchmark run.
    class CUse {
    public:
        explicit CUse(CWalletBenchChain& chainIn) : chain(chainIn), dataDir(chainIn.path) {
            LOCK(cs_main);
            bnSavedLimit = bnWorkTargetLimitTestNet;
            bnWorkTargetLimitTestNet = BenchWorkLimit();
            SelectChainParameters(true);
            SetMockTime(WALLET_BENCH_TIME);
            for (size_t i = 0; i < chain.entries.size(); i++) {
                const auto [it, fInserted] = mapBlockIndex.emplace(chain.vHashes[i], &chain.entries[i]);
                if (!fInserted) throw std::runtime_error("wallet bench chain: hash already indexed");
                chain.entries[i].phashKey = &it->first;
            }
            if (!chain.entries.empty()) LinkBestChain(&chain.entries.back());
        }
        ~CUse() {
            LOCK(cs_main);
            if (!chain.entries.empty()) ForgetBestTip();
            for (size_t i = 0; i < chain.entries.size(); i++) {
                mapBlockIndex.erase(chain.vHashes[i]);
                chain.entries[i].phashKey = &chain.vHashes[i];
            }
            bnWorkTargetLimitTestNet = bnSavedLimit;
            SelectChainParameters(false);
            SetMockTime(0);
        }
        CUse(const CUse&) = delete;
        CUse& operator=(const CUse&) = delete;

    private:
        CWalletBenchChain& chain;
        CBenchDataDir dataDir;
        CBigNum bnSavedLimit;
    };

private:
    // Outlives every run; removed when the process ends.
    std::filesystem::path path = CBenchDataDir::MakeTempDirectory();

    ~CWalletBenchChain() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    CWalletBenchChain() {
        key = FixtureKey(8001);
        scriptPay.PayToDestination(CDestination(key.GetPubKey().ComputeKeyID()));
        SelectChainParameters(true);
        CBlock genesis = BuildGenesisBlock();
        CUse use(*this);
        LOCK(cs_main);
        nCurrentBlockFile = 1;
        const uint32_t nEasyBits = BenchWorkLimit().ToCompact();
        Append(genesis);
        for (int nHeight = 1; nHeight <= WALLET_BENCH_BLOCKS; nHeight++) {
            CBlock block;
            block.hashPrevBlock = vHashes.back();
            block.nTime = WALLET_BENCH_TIME - static_cast<uint32_t>(WALLET_BENCH_BLOCKS - nHeight) * 60;
            block.nBits = nEasyBits;
            CTransaction coinbase;
            coinbase.nTime = block.nTime;
            coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript().PushNumber(nHeight).PushNumber(0));
            coinbase.vout.emplace_back();
            block.vtx.push_back(coinbase);
            if (nHeight % WALLET_BENCH_PAYMENT_EVERY == 0) {
                CTransaction pay;
                pay.nTime = block.nTime;
                pay.vin.emplace_back(uint256(static_cast<uint64_t>(nHeight)), 0, CScript() << OP_0);
                pay.vout.emplace_back(COIN_UNITS, scriptPay);
                block.vtx.push_back(pay);
                vPayments.emplace_back(pay, entries.size());
            }
            block.hashMerkleRoot = block.MakeMerkleTree();
            GrindNonce(block);
            Append(block);
        }
        // The entries go into the index at each run.
        for (size_t i = 0; i < entries.size(); i++) {
            mapBlockIndex.erase(vHashes[i]);
            entries[i].phashKey = &vHashes[i];
        }
        // (CUse's destructor erases them once more, which changes nothing.)
    }

    void Append(const CBlock& block) {
        uint32_t nFile = 0, nBlockPos = 0;
        if (!block.WriteToDisk(nFile, nBlockPos)) throw std::runtime_error("wallet bench chain: WriteToDisk failed");
        vHashes.push_back(block.GetHash());
        CBlockIndexEntry* pprev = entries.empty() ? nullptr : &entries.back();
        CBlockIndexEntry& entry = entries.emplace_back();
        entry.phashKey = &vHashes.back();
        entry.pprev = pprev;
        entry.nFile = nFile;
        entry.nBlockPos = nBlockPos;
        entry.nVersion = block.nVersion;
        entry.hashMerkleRoot = block.hashMerkleRoot;
        entry.nTime = block.nTime;
        entry.nBits = block.nBits;
        entry.nNonce = block.nNonce;
        entry.hashProof = vHashes.back();
        entry.nBlockHeight = pprev != nullptr ? pprev->nBlockHeight + 1 : 0;
        entry.nTrustSum = (pprev != nullptr ? pprev->nTrustSum : uint256()) + entry.BlockTrust();
        // Keyed by the index at once: the vector of hashes moves while the chain grows.
        const auto [it, fInserted] = mapBlockIndex.emplace(vHashes.back(), &entry);
        if (fInserted) entry.phashKey = &it->first;
    }
};

void BM_RescanWalletPayments(benchmark::State& state) {
    CWalletBenchChain& chain = CWalletBenchChain::Get();
    CWalletBenchChain::CUse use(chain);
    mapOptions["-walletnotify"] = "";
    CDBEnv env;
    int nPass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string strFile = "rescan" + std::to_string(++nPass) + ".dat";
        { CWalletDB create(strFile, "cr+", env); }
        auto pwallet = std::make_unique<CWallet>(strFile, env);
        if (!pwallet->CCryptoKeyStore::AddKey(chain.key)) throw std::runtime_error("wallet bench: key refused");
        CBlockIndexEntry* pindexGenesis;
        {
            LOCK(cs_main);
            pindexGenesis = pindexGenesisBlock;
        }
        state.ResumeTiming();

        const int nFound = pwallet->RescanBlocks(pindexGenesis, true);
        if (nFound != WALLET_BENCH_BLOCKS / WALLET_BENCH_PAYMENT_EVERY)
            state.SkipWithError("the rescan did not find every payment");
    }
    env.Flush(true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * WALLET_BENCH_BLOCKS);
    state.counters["blocks"] = WALLET_BENCH_BLOCKS;
}
BENCHMARK(BM_RescanWalletPayments)->Unit(benchmark::kMillisecond)->Iterations(1);

// A wallet without file holding 10,000 transactions: the chain's payments repeated nine times over its blocks
// (their branches taken as checked), and 1,000 loose ones.
std::unique_ptr<CWallet> MakeBalanceWallet(CWalletBenchChain& chain) {
    auto pwallet = std::make_unique<CWallet>();
    if (!pwallet->CCryptoKeyStore::AddKey(chain.key)) throw std::runtime_error("wallet bench: key refused");
    LOCK2(cs_main, pwallet->cs_wallet);
    const int nConfirmed = WALLET_BENCH_TRANSACTIONS * 9 / 10;
    for (int i = 0; i < WALLET_BENCH_TRANSACTIONS; i++) {
        CTransaction tx;
        tx.nTime = WALLET_BENCH_TIME;
        tx.vin.emplace_back(uint256(static_cast<uint64_t>(1000000 + i)), 0, CScript() << OP_0);
        tx.vout.emplace_back(COIN_UNITS, chain.scriptPay);
        tx.vout.emplace_back(2 * COIN_UNITS, chain.scriptPay);
        const size_t nEntry = 1 + static_cast<size_t>(i) % (chain.entries.size() - 1);
        AddBenchWalletTx(*pwallet, tx, i < nConfirmed ? chain.vHashes[nEntry] : uint256(), 1, WALLET_BENCH_TIME);
    }
    return pwallet;
}

enum BalanceKind { SPENDABLE, PENDING, CONFIRMING, MATURING, PER_ADDRESS };

void BM_WalletBalances(benchmark::State& state) {
    CWalletBenchChain& chain = CWalletBenchChain::Get();
    CWalletBenchChain::CUse use(chain);
    // The benchmark library calls this function several times per kind while it settles the iteration count;
    // one wallet of 10,000 transactions serves every call (it is built once and kept for the process).
    static CWallet* const pwallet = MakeBalanceWallet(chain).release();
    const auto kind = static_cast<BalanceKind>(state.range(0));
    // The first call fills the caches; the polls read them.
    benchmark::DoNotOptimize(pwallet->SpendableBalance());
    for (auto _ : state) {
        switch (kind) {
        case SPENDABLE:
            benchmark::DoNotOptimize(pwallet->SpendableBalance());
            break;
        case PENDING:
            benchmark::DoNotOptimize(pwallet->PendingBalance());
            break;
        case CONFIRMING:
            benchmark::DoNotOptimize(pwallet->GetConfirmingBalance());
            break;
        case MATURING:
            benchmark::DoNotOptimize(pwallet->GetMaturingBalance());
            break;
        case PER_ADDRESS:
            benchmark::DoNotOptimize(pwallet->BalancePerAddress());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * WALLET_BENCH_TRANSACTIONS);
}
BENCHMARK(BM_WalletBalances)
    ->Arg(SPENDABLE)
    ->Arg(PENDING)
    ->Arg(CONFIRMING)
    ->Arg(MATURING)
    ->Arg(PER_ADDRESS)
    ->ArgName("kind")
    ->Unit(benchmark::kMicrosecond);

#ifdef TOVALINT_BENCH_WITH_GUI
enum WalletModelPass { POLL_WITHOUT_NEW_BLOCK, BALANCE_REFRESH };

void BM_WalletModel(benchmark::State& state) {
    EnsureBenchApplication();
    CWalletBenchChain& chain = CWalletBenchChain::Get();
    CWalletBenchChain::CUse use(chain);
    static CWallet* const pwallet = MakeBalanceWallet(chain).release();
    WalletModel model(pwallet, nullptr);
    // The first poll sees a new tip and fills the cache; later ones find the same tip.
    model.pollBalanceChanged();
    const auto pass = static_cast<WalletModelPass>(state.range(0));
    for (auto _ : state) {
        if (pass == POLL_WITHOUT_NEW_BLOCK)
            model.pollBalanceChanged();
        else
            model.updateTransaction(QString(), 1); // a changed transaction: the six balances read again
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * WALLET_BENCH_TRANSACTIONS);
}
BENCHMARK(BM_WalletModel)
    ->Arg(POLL_WITHOUT_NEW_BLOCK)
    ->Arg(BALANCE_REFRESH)
    ->ArgName("pass")
    ->Unit(benchmark::kMicrosecond);

// The transaction table of the wallet of 10,000 transactions (20,000 lines: each pays two own outputs). LOAD makes
// the table as the wallet model does, one pass over the wallet under both locks; REFRESH_ONE is what reading one
// row costs after the best height moved: the try-locks, the record's status computed again from its wallet
// transaction and the chain, and the status text of its tool tip. goal_ms is the figure each is judged against.
enum TransactionTablePass { LOAD, REFRESH_ONE };

void BM_TransactionTable(benchmark::State& state) {
    EnsureBenchApplication();
    CWalletBenchChain& chain = CWalletBenchChain::Get();
    CWalletBenchChain::CUse use(chain);
    static CWallet* const pwallet = MakeBalanceWallet(chain).release();
    const auto pass = static_cast<TransactionTablePass>(state.range(0));
    if (pass == LOAD) {
        for (auto _ : state) {
            TransactionTableModel table(pwallet, nullptr);
            if (table.rowCount() != 2 * WALLET_BENCH_TRANSACTIONS) state.SkipWithError("not every line was loaded");
        }
        state.counters["goal_ms"] = 200;
    } else {
        TransactionTableModel table(pwallet, nullptr);
        const int nRow = table.rowCount() / 2;
        for (auto _ : state) {
            state.PauseTiming();
            // As after a new block: the row's status is stale.
            static_cast<TxListRecord*>(table.index(nRow, 0).internalPointer())->status.computedAtHeight = -1;
            state.ResumeTiming();
            benchmark::DoNotOptimize(table.index(nRow, TransactionTableModel::StatusColumn).data(Qt::ToolTipRole));
        }
        state.counters["goal_ms"] = 1;
    }
    state.counters["lines"] = 2 * WALLET_BENCH_TRANSACTIONS;
}
BENCHMARK(BM_TransactionTable)->Arg(LOAD)->Arg(REFRESH_ONE)->ArgName("pass")->Unit(benchmark::kMillisecond);

// One keystroke in the transaction list's filter bar over the table of the wallet of 10,000 transactions (20,000
// lines), through the proxy set up as the list sets it up (sorted by date, newest first, re-sorting as it filters):
// TEXT types the next character of an address (or takes one away), DATE changes the date range; the proxy then
// tests every line again and sorts what it accepts. goal_ms is the figure each keystroke is judged against.
enum TransactionFilterPass { TEXT, DATE };

void BM_TransactionFilter(benchmark::State& state) {
    EnsureBenchApplication();
    CWalletBenchChain& chain = CWalletBenchChain::Get();
    CWalletBenchChain::CUse use(chain);
    static CWallet* const pwallet = MakeBalanceWallet(chain).release();
    TransactionTableModel table(pwallet, nullptr);
    TransactionFilterProxy proxy;
    proxy.setSourceModel(&table);
    proxy.setDynamicSortFilter(true);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSortRole(Qt::EditRole);
    proxy.sort(TransactionTableModel::DateColumn, Qt::DescendingOrder);
    const QString address = table.index(0, 0).data(TransactionTableModel::RoleAddressText).toString();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(WALLET_BENCH_TIME);
    const auto pass = static_cast<TransactionFilterPass>(state.range(0));
    int nStep = 0;
    for (auto _ : state) {
        if (pass == TEXT) {
            // Typing the address character by character, then starting again.
            proxy.filterByAddress(address.left(1 + nStep % address.size()));
        } else {
            // Between a range that holds every line and one that holds none.
            proxy.filterByDates(nStep % 2 ? when : when.addSecs(1), TransactionFilterProxy::latestTime);
        }
        benchmark::DoNotOptimize(proxy.rowCount());
        nStep++;
    }
    state.counters["goal_ms"] = 100;
    state.counters["lines"] = table.rowCount();
}
BENCHMARK(BM_TransactionFilter)->Arg(TEXT)->Arg(DATE)->ArgName("pass")->Unit(benchmark::kMillisecond);
#endif

} // namespace

// The coin control dialog over a wallet of 5,000 spendable outputs in 50 address groups: filling its list (list
// and tree mode) beside a plain tree widget filled with the same 5,000 rows of 17 texts and sorted once, the cost
// floor of the widget itself; and the summary refresh that one tick causes beside the estimate's arithmetic alone.
// The wallet model is the pages' test fake, so that the figures are the dialog's and not the wallet's.
#if defined(TOVALINT_BENCH_WITH_GUI) && defined(TOVALINT_BENCH_WITH_GUI_FAKES)
#include "benchqtapp.h"
#include "harness/fakeoptionsmodel.h"
#include "harness/fakewalletmodel.h"

#include "qt/coincontroldialog.h"
#include "qt/coincontrolestimate.h"
#include "qt/coincontroltreewidget.h"
#include "script/base58.h"
#include "testutil/scriptfixtures.h"
#include "util/time.h"
#include "wallet/coinselection.h"
#include "wallet/wallettx.h"

#include <QRadioButton>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

namespace {

constexpr int COIN_BENCH_OUTPUTS = 5000;
constexpr int COIN_BENCH_GROUPS = 50;
constexpr int64_t COIN_BENCH_NOW = 1700000000;

// The wallet of the benchmarks, made once: 5,000 outputs of 1 to 5,000 coins, 100 per receiving address, of
// ages from an hour to 50 days.
class CoinBenchWallet {
public:
    static CoinBenchWallet& Get() {
        static CoinBenchWallet wallet;
        return wallet;
    }

    FakeOptionsModel options;
    FakeWalletModel model{&options};
    std::deque<CWalletTx> txs;

private:
    CoinBenchWallet() {
        EnsureBenchApplication();
        for (int nGroup = 0; nGroup < COIN_BENCH_GROUPS; ++nGroup) {
            const CDestination dest(FixtureKey(nGroup).GetPubKey().ComputeKeyID());
            const QString address = QString::fromStdString(CBase58Address(dest).Encode());
            if (nGroup % 2 == 0) model.mapLabels[address] = "group " + QString::number(nGroup);
            CScript script;
            script.PayToDestination(dest);
            std::vector<CSpendableOutput>& vCoins = model.mapCoins[address];
            for (int i = 0; i < COIN_BENCH_OUTPUTS / COIN_BENCH_GROUPS; ++i) {
                const int n = nGroup * (COIN_BENCH_OUTPUTS / COIN_BENCH_GROUPS) + i;
                CTransaction tx;
                tx.nTime = uint32_t(COIN_BENCH_NOW - 3600 - int64_t(n) * 864);
                tx.vin.resize(1);
                tx.vin[0].prevout = COutPoint(uint256(), uint32_t(n));
                tx.vout.push_back(CTxOut(int64_t(n + 1) * 100000000, script));
                txs.emplace_back(nullptr, tx);
                txs.back().nReceivedTime = tx.nTime;
                vCoins.emplace_back(&txs.back(), 0, 1 + n % 500);
                model.vSpendable.push_back(vCoins.back());
            }
        }
        model.dNetworkStakeWeight = 1.5e9;
    }
};

enum FillMode { LIST_MODE, TREE_MODE };

void BM_CoinControlFill(benchmark::State& state) {
    CoinBenchWallet& wallet = CoinBenchWallet::Get();
    SetMockTime(COIN_BENCH_NOW);
    CoinControlDialog dialog;
    if (state.range(0) == TREE_MODE) dialog.findChild<QRadioButton*>("radioTreeMode")->setChecked(true);
    dialog.bindModel(&wallet.model);
    for (auto _ : state)
        dialog.fillOutputTree();
    state.SetItemsProcessed(int64_t(state.iterations()) * COIN_BENCH_OUTPUTS);
    SetMockTime(0);
}
BENCHMARK(BM_CoinControlFill)->Arg(LIST_MODE)->Arg(TREE_MODE)->ArgName("tree")->Unit(benchmark::kMillisecond);

// The floor the fill is judged against: the same number of rows with 17 texts, checkable, sorted once.
void BM_CoinControlFillFloor(benchmark::State& state) {
    EnsureBenchApplication();
    QTreeWidget tree;
    tree.setColumnCount(CoinControlDialog::COLUMN_COUNT);
    for (auto _ : state) {
        tree.clear();
        for (int n = 0; n < COIN_BENCH_OUTPUTS; ++n) {
            QTreeWidgetItem* item = new QTreeWidgetItem(&tree);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(0, Qt::Unchecked);
            for (int column = 1; column < CoinControlDialog::COLUMN_COUNT; ++column)
                item->setText(column, QString::number(n * 31 + column).rightJustified(15));
        }
        tree.sortItems(CoinControlDialog::ColumnConfirmations, Qt::DescendingOrder);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * COIN_BENCH_OUTPUTS);
}
BENCHMARK(BM_CoinControlFillFloor)->Unit(benchmark::kMillisecond);

// One tick on the filled list of 5,000 rows: the choice changes and the summary is estimated and written. Each
// iteration ticks or unticks the same row, so the choice holds one output or none, alternately.
void BM_CoinControlTick(benchmark::State& state) {
    CoinBenchWallet& wallet = CoinBenchWallet::Get();
    SetMockTime(COIN_BENCH_NOW);
    CoinControlDialog::selection->UnSelectAll();
    CoinControlDialog::pendingAmounts = {250000000};
    CoinControlDialog dialog;
    dialog.bindModel(&wallet.model);
    QTreeWidgetItem* row = dialog.findChild<CoinControlTreeWidget*>("treeWidget")->topLevelItem(0);
    // The wallet finds a chosen outpoint by its id; the fake searches its list, hashing every entry, so it is
    // given the ticked coin alone: the figure is the dialog's and not the fake's search.
    const std::vector<CSpendableOutput> vAll = wallet.model.vSpendable;
    for (const CSpendableOutput& coin : vAll)
        if (QString::fromStdString(coin.pWtx->GetHash().ToHex()) == row->text(CoinControlDialog::ColumnTxHash))
            wallet.model.vSpendable = {coin};
    for (auto _ : state)
        row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    wallet.model.vSpendable = vAll;
    CoinControlDialog::selection->UnSelectAll();
    CoinControlDialog::pendingAmounts.clear();
    SetMockTime(0);
}
BENCHMARK(BM_CoinControlTick)->Unit(benchmark::kMicrosecond);

// The estimate's arithmetic for one chosen output and one entry, without the model or the labels.
void BM_CoinControlEstimateOnly(benchmark::State& state) {
    CoinControlEstimateInput input;
    input.vPayments = {250000000};
    input.vInputs = {{500000000, 10, COIN_CONTROL_INPUT_BYTES}};
    for (auto _ : state)
        benchmark::DoNotOptimize(EstimateCoinControl(input));
}
BENCHMARK(BM_CoinControlEstimateOnly)->Unit(benchmark::kMicrosecond);

} // namespace
#endif

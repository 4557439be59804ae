// The wallet on a test chain: a real wallet file, registered for the chain's notices, owning the key that the
// test chain's coinbases pay (key 1) and key 2, which the chain never pays unless a test does.
#include "chain/mempool.h"
#include "testutil/loggedtext.h"
#include "testutil/testchain.h"
#include "util/options.h"
#include "util/threads.h"
#include "wallet/chainscan.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <fstream>
#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs each -walletnotify command on the calling thread, so that a test sees its effect at once.
std::vector<std::string> vNotifyCommands;
bool SynchronousLauncher(void (*pfn)(void*), void* parg, std::string&) {
    vNotifyCommands.push_back(*static_cast<std::string*>(parg));
    pfn(parg);
    return true;
}

class ChainWallet : public TestChain {
protected:
    CDBEnv env;
    std::unique_ptr<CWallet> pwallet;
    CScript scriptKey2;
    std::vector<std::pair<uint256, ChangeType>> vChanges;
    std::vector<uint256> vRelayed;
    ThreadLauncher previousLauncher = nullptr;

    void SetUp() override {
        TestChain::SetUp();
        SetMockTime(CHAIN_TEST_TIME);
        { CWalletDB create("wallet.dat", "cr+", env); }
        pwallet = std::make_unique<CWallet>("wallet.dat", env);
        ASSERT_TRUE(pwallet->AddKey(FixtureKey(1)));
        ASSERT_TRUE(pwallet->AddKey(FixtureKey(2)));
        scriptKey2.PayToDestination(CDestination(FixtureKey(2).GetPubKey().ComputeKeyID()));
        pwallet->TransactionChanged.connect(
            [this](CWallet*, const uint256& hash, ChangeType status) { vChanges.emplace_back(hash, status); });
        AddWalletListener(pwallet.get());
        SetWalletTxRelay([this](const CTransaction& tx) { vRelayed.push_back(tx.GetHash()); });
        previousLauncher = SetThreadLauncher(SynchronousLauncher);
        vNotifyCommands.clear();
        nIgnoreInputsBelow = 0;
        ResetRebroadcastTimers();
    }
    void TearDown() override {
        SetThreadLauncher(previousLauncher);
        SetWalletTxRelay(nullptr);
        RemoveWalletListener(pwallet.get());
        pwallet.reset();
        env.Flush(true);
        TestChain::TearDown();
    }

    // A transaction that pays nValue to key 2 out of output n of txFrom (which pays key 1), signed, with the
    // rest (less the fee) back to key 1.
    CTransaction PayKey2(const CTransaction& txFrom, uint32_t n, int64_t nValue) const {
        CTransaction tx;
        tx.vin.emplace_back(txFrom.GetHash(), n);
        tx.vout.emplace_back(nValue, scriptKey2);
        const int64_t nRest = txFrom.vout[n].nValue - nValue - TEST_FEE;
        if (nRest > 0) tx.vout.emplace_back(nRest, scriptPay);
        EXPECT_TRUE(SignInputFromTx(keystore, txFrom, tx, 0, SIGHASH_ALL));
        return tx;
    }

    CWalletTx* Find(const uint256& hash) {
        LOCK(pwallet->cs_wallet);
        auto it = pwallet->mapWallet.find(hash);
        return it == pwallet->mapWallet.end() ? nullptr : &it->second;
    }
    int Depth(const uint256& hash) {
        LOCK2(cs_main, pwallet->cs_wallet);
        return pwallet->mapWallet.at(hash).ConfirmationDepth();
    }
    std::string LogFrom(size_t nStart) { return dataDir.ReadLog(nStart); }
    size_t LogSize() { return dataDir.ReadLog().size(); }

    // A wallet transaction paying key 2 that is in no block and not in the pool.
    CWalletTx Loose(uint32_t nSeed, int64_t nValue = COIN_UNITS) {
        CTransaction tx;
        tx.nTime = static_cast<uint32_t>(CHAIN_TEST_TIME);
        tx.vin.emplace_back(uint256(nSeed), 0, CScript() << OP_0);
        tx.vout.emplace_back(nValue, scriptKey2);
        return CWalletTx(pwallet.get(), tx);
    }
    bool Add(const CWalletTx& wtx) {
        LOCK(cs_main);
        return pwallet->AddToWallet(wtx);
    }
};

TEST_F(ChainWallet, PaymentsArriveWithTheirSmartTimesAndFollowAReorganisation) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    CWalletTx* pfunding = Find(funding.GetHash());
    ASSERT_NE(pfunding, nullptr);
    // The block is a second younger than the clock: the receive time wins.
    EXPECT_EQ(pfunding->nSmartTime, static_cast<uint32_t>(CHAIN_TEST_TIME));
    EXPECT_EQ(pfunding->nOrderPosition, 0);
    EXPECT_EQ(Depth(funding.GetHash()), 11);

    // A payment to key 2, first in the pool, then in a block; then a rival branch takes the block away.
    const CTransaction pay = PayKey2(funding, 0, 5 * COIN_UNITS);
    SetMockTime(CHAIN_TEST_TIME + 100);
    ASSERT_TRUE(Accept(pay));
    ASSERT_NE(Find(pay.GetHash()), nullptr);
    EXPECT_EQ(Depth(pay.GetHash()), 0);
    EXPECT_TRUE(Find(funding.GetHash())->IsSpent(0));
    CBlockIndexEntry* pindexFork;
    {
        LOCK(cs_main);
        pindexFork = pindexChainTip;
    }
    CBlockIndexEntry* pindexPay = Extend(pindexFork, {pay});
    EXPECT_EQ(Depth(pay.GetHash()), 1);
    EXPECT_EQ(Find(pay.GetHash())->hashBlock, pindexPay->BlockHash());
    EXPECT_EQ(Find(pay.GetHash())->nReceivedTime, static_cast<uint32_t>(CHAIN_TEST_TIME + 100));

    // Equal trust: no switch yet.
    CBlockIndexEntry* pindexRival = Extend(pindexFork, {}, 1);
    EXPECT_EQ(Depth(pay.GetHash()), 1);
    Extend(pindexRival, {}, 1);
    // Back to unconfirmed: in the pool again, or at least in no best-chain block.
    EXPECT_LE(Depth(pay.GetHash()), 0);
    CBlockIndexEntry* pindexAgain;
    {
        LOCK(cs_main);
        pindexAgain = Extend(pindexChainTip, {pay}, 1);
    }
    EXPECT_EQ(Depth(pay.GetHash()), 1);
    EXPECT_EQ(Find(pay.GetHash())->hashBlock, pindexAgain->BlockHash());
}

TEST_F(ChainWallet, SmartTimeIsBoundedByTheNewestItemWithinTolerance) {
    CBlockIndexEntry* pindex = Extend(pindexGenesis);
    const uint32_t nReceived = static_cast<uint32_t>(CHAIN_TEST_TIME);
    struct Case {
        uint32_t nOtherOffset; // the other item's time after the receive time
        uint32_t nBlockTime;
        uint32_t nExpected;
    };
    const std::vector<Case> cases = {
        {600, nReceived - 50, nReceived - 50}, // beyond the tolerance: the block time, no later than received
        {600, nReceived + 50, nReceived},
        {240, nReceived - 50, nReceived + 240}, // within it: exactly the item's time, whatever the block time
        {240, nReceived + 500, nReceived + 240},
    };
    uint32_t nSeed = 100;
    for (const Case& c : cases) {
        {
            LOCK(pwallet->cs_wallet);
            pwallet->mapWallet.clear();
            CWalletTx other = Loose(nSeed++);
            other.nSmartTime = nReceived + c.nOtherOffset;
            other.nOrderPosition = 0;
            pwallet->mapWallet[other.GetHash()] = other;
            pwallet->nOrderPositionNext = 1;
        }
        {
            LOCK(cs_main);
            pindex->nTime = c.nBlockTime;
        }
        CWalletTx wtx = Loose(nSeed++);
        wtx.hashBlock = pindex->BlockHash();
        ASSERT_TRUE(Add(wtx));
        EXPECT_EQ(Find(wtx.GetHash())->nSmartTime, c.nExpected) << c.nOtherOffset << " " << c.nBlockTime;
        EXPECT_EQ(Find(wtx.GetHash())->nOrderPosition, 1);
    }

    // A block the index does not know: the receive time, and a log line.
    CWalletTx unknown = Loose(nSeed++);
    unknown.hashBlock = uint256(12345);
    const size_t nLogStart = LogSize();
    ASSERT_TRUE(Add(unknown));
    EXPECT_EQ(Find(unknown.GetHash())->nSmartTime, nReceived);
    EXPECT_THAT(LogFrom(nLogStart), HasSubstr("AddToWallet() : found " + unknown.GetHash().ToString().substr(0, 10) +
                                              " in block " + uint256(12345).ToString() + " not in index\n"));
}

TEST_F(ChainWallet, AddingAgainMergingAndTheNotifyCommand) {
    const std::string strNotified = (dataDir.Path() / "notified.txt").string();
    mapOptions["-walletnotify"] = "echo %s %s >> '" + strNotified + "'";
    const CWalletTx wtx = Loose(1);
    const std::string strHash = wtx.GetHash().ToString();

    ASSERT_TRUE(Add(wtx));
    EXPECT_EQ(vChanges.back(), std::make_pair(wtx.GetHash(), CT_NEW));
    // The same again: nothing written, and still the signal and the command.
    const unsigned int nUpdatesBefore = nWalletFileUpdates;
    const size_t nLogStart = LogSize();
    ASSERT_TRUE(Add(wtx));
    EXPECT_EQ(nWalletFileUpdates, nUpdatesBefore);
    EXPECT_THAT(LogFrom(nLogStart), HasSubstr("AddToWallet " + strHash.substr(0, 10) + "  \n"));
    EXPECT_EQ(vChanges.back(), std::make_pair(wtx.GetHash(), CT_UPDATED));
    ASSERT_EQ(vNotifyCommands.size(), 2u);
    std::ifstream in(strNotified);
    std::string strLine1, strLine2;
    std::getline(in, strLine1);
    std::getline(in, strLine2);
    EXPECT_EQ(strLine1, strHash + " " + strHash);
    EXPECT_EQ(strLine2, strLine1);

    // A merge that brings a block and spent flags: written once for the merge, then once per owned output as
    // the block's bookkeeping marks them unspent again.
    mapOptions.erase("-walletnotify");
    CBlockIndexEntry* pindex = Extend(pindexGenesis);
    {
        LOCK(pwallet->cs_wallet);
        pwallet->mapWallet.at(wtx.GetHash()).MarkSpent(0);
    }
    CWalletTx merged = wtx;
    merged.hashBlock = pindex->BlockHash();
    const unsigned int nUpdatesMerge = nWalletFileUpdates;
    const size_t nLogMerge = LogSize();
    ASSERT_TRUE(Add(merged));
    EXPECT_THAT(LogFrom(nLogMerge), HasSubstr("AddToWallet " + strHash.substr(0, 10) + "  update\n"));
    EXPECT_EQ(nWalletFileUpdates, nUpdatesMerge + 2);
    EXPECT_EQ(Find(wtx.GetHash())->hashBlock, pindex->BlockHash());
    EXPECT_FALSE(Find(wtx.GetHash())->IsSpent(0));
    // On file: the record reads back with the block.
    CWalletDB db("wallet.dat", "r", env);
    CWalletTx stored;
    ASSERT_TRUE(db.ReadRecord(std::make_pair(std::string("tx"), wtx.GetHash()), stored));
    EXPECT_EQ(stored.hashBlock, pindex->BlockHash());
}

TEST_F(ChainWallet, RelevanceMinimumInputRemovalAndCopies) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    // From others (key 3) to key 2, below -mininput: not taken; at it: taken.
    CTransaction small;
    small.vin.emplace_back(uint256(77), 0, CScript() << OP_0);
    small.vout.emplace_back(999, scriptKey2);
    nIgnoreInputsBelow = 1000;
    {
        LOCK(cs_main);
        EXPECT_FALSE(pwallet->AddTxIfRelevant(small, nullptr, true));
    }
    EXPECT_EQ(Find(small.GetHash()), nullptr);
    small.vout[0].nValue = 1000;
    {
        LOCK(cs_main);
        EXPECT_TRUE(pwallet->AddTxIfRelevant(small, nullptr, true));
        // Known already and no update asked: nothing.
        EXPECT_FALSE(pwallet->AddTxIfRelevant(small, nullptr, false));
    }

    // A spend of the wallet's coin is relevant through its debit, whatever it pays; the coin is marked spent.
    CTransaction spend;
    spend.vin.emplace_back(funding.GetHash(), 1);
    spend.vout.emplace_back(10, CScript() << OP_1);
    {
        LOCK(cs_main);
        EXPECT_TRUE(pwallet->AddTxIfRelevant(spend, nullptr, true));
    }
    EXPECT_TRUE(Find(funding.GetHash())->IsSpent(1));

    CWalletTx copy;
    EXPECT_TRUE(pwallet->CopyWalletTx(small.GetHash(), copy));
    EXPECT_EQ(copy.GetHash(), small.GetHash());
    EXPECT_EQ(copy.pwallet, pwallet.get());
    EXPECT_FALSE(pwallet->CopyWalletTx(uint256(5), copy));

    vChanges.clear();
    pwallet->AnnounceTxUpdate(small.GetHash());
    pwallet->AnnounceTxUpdate(uint256(5));
    EXPECT_EQ(vChanges, (std::vector<std::pair<uint256, ChangeType>>{{small.GetHash(), CT_UPDATED}}));

    EXPECT_TRUE(pwallet->RemoveWalletTx(small.GetHash()));
    EXPECT_EQ(Find(small.GetHash()), nullptr);
    EXPECT_TRUE(pwallet->RemoveWalletTx(uint256(5)));
    CWalletDB db("wallet.dat", "r", env);
    EXPECT_FALSE(db.HasKey(std::make_pair(std::string("tx"), small.GetHash())));
    CWallet scratch;
    EXPECT_FALSE(scratch.RemoveWalletTx(uint256(5)));
}

TEST_F(ChainWallet, Balances) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    // Mature funding: both outputs spendable.
    EXPECT_EQ(pwallet->SpendableBalance(), 2 * TEST_OUTPUT_VALUE);
    EXPECT_EQ(pwallet->PendingBalance(), 0);
    EXPECT_EQ(pwallet->GetConfirmingBalance(), 0);

    // An own payment in the pool whose parent is confirmed and attached: spendable, not pending.
    const CTransaction own = PayKey2(funding, 0, 5 * COIN_UNITS);
    ASSERT_TRUE(Accept(own));
    {
        LOCK2(cs_main, pwallet->cs_wallet);
        CTxDB txdb("r");
        pwallet->mapWallet.at(own.GetHash()).AddSupportingTransactions(txdb);
        ASSERT_EQ(pwallet->mapWallet.at(own.GetHash()).vSupportingTx.size(), 1u);
    }
    const int64_t nOwnCredit = TEST_OUTPUT_VALUE - TEST_FEE;
    EXPECT_EQ(pwallet->SpendableBalance(), TEST_OUTPUT_VALUE + nOwnCredit);
    EXPECT_EQ(pwallet->PendingBalance(), 0);
    fConfirmedChangeOnly = true;
    EXPECT_EQ(pwallet->SpendableBalance(), TEST_OUTPUT_VALUE);
    EXPECT_EQ(pwallet->PendingBalance(), nOwnCredit);
    fConfirmedChangeOnly = false;
    {
        // Without its parent attached it is not trusted.
        LOCK(pwallet->cs_wallet);
        pwallet->mapWallet.at(own.GetHash()).vSupportingTx.clear();
    }
    EXPECT_EQ(pwallet->SpendableBalance(), TEST_OUTPUT_VALUE);
    EXPECT_EQ(pwallet->GetConfirmingBalance(), nOwnCredit);

    // Neither in the chain nor in the pool: only confirming.
    ASSERT_TRUE(Add(Loose(1, 7 * COIN_UNITS)));
    EXPECT_EQ(pwallet->GetConfirmingBalance(), nOwnCredit + 7 * COIN_UNITS);
    EXPECT_EQ(pwallet->PendingBalance(), nOwnCredit);

    // Once in a block, with nine then ten confirmations.
    Extend(pindexChainTip, {own});
    EXPECT_EQ(pwallet->SpendableBalance(), TEST_OUTPUT_VALUE + nOwnCredit);
    for (int i = 0; i < 8; i++)
        Extend(pindexChainTip);
    EXPECT_EQ(pwallet->GetConfirmingBalance(), nOwnCredit + 7 * COIN_UNITS);
    Extend(pindexChainTip);
    EXPECT_EQ(pwallet->GetConfirmingBalance(), 7 * COIN_UNITS);

    // Per address: key 1 holds its change and the second funding output, key 2 the payment; the loose payment
    // from others without a confirmation is left out.
    const CDestination dest1(FixtureKey(1).GetPubKey().ComputeKeyID());
    const CDestination dest2(FixtureKey(2).GetPubKey().ComputeKeyID());
    EXPECT_EQ(pwallet->BalancePerAddress(),
              (std::map<CDestination, int64_t>{{dest1, TEST_OUTPUT_VALUE + nOwnCredit - 5 * COIN_UNITS},
                                               {dest2, 5 * COIN_UNITS}}));
    // All spent: the address stays with 0.
    {
        LOCK(pwallet->cs_wallet);
        pwallet->mapWallet.at(own.GetHash()).MarkSpent(0);
    }
    EXPECT_EQ(pwallet->BalancePerAddress().at(dest2), 0);

    // Cached amounts stay until cleared.
    {
        LOCK(pwallet->cs_wallet);
        CWalletTx& wtx = pwallet->mapWallet.at(funding.GetHash());
        wtx.nAvailableCreditCache = 1;
    }
    EXPECT_EQ(pwallet->SpendableBalance(), 1 + nOwnCredit - 5 * COIN_UNITS);
    pwallet->ClearCachedAmounts();
    EXPECT_EQ(pwallet->SpendableBalance(), TEST_OUTPUT_VALUE + nOwnCredit - 5 * COIN_UNITS);
}

TEST_F(ChainWallet, GeneratedBalancesByMaturity) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    // A coinstake of the wallet five blocks deep (its branch taken as checked), minting 3 coins.
    CBlockIndexEntry* pindexStake;
    {
        LOCK(cs_main);
        pindexStake = BlockIndexAtHeight(7);
    }
    CTransaction stake;
    stake.vin.emplace_back(funding.GetHash(), 1);
    stake.vout.emplace_back();
    stake.vout.emplace_back(TEST_OUTPUT_VALUE + 3 * COIN_UNITS, scriptPay);
    CWalletTx wtxStake(pwallet.get(), stake);
    wtxStake.hashBlock = pindexStake->BlockHash();
    wtxStake.nIndex = 1;
    wtxStake.fMerkleVerified = true;
    ASSERT_TRUE(Add(wtxStake));
    EXPECT_EQ(Depth(stake.GetHash()), 5);
    EXPECT_EQ(pwallet->GetImmatureStake(), TEST_OUTPUT_VALUE + 3 * COIN_UNITS);
    EXPECT_EQ(pwallet->GetMintedTotal(), 0);
    {
        LOCK2(cs_main, pwallet->cs_wallet);
        // Immature: no credit, whatever the cache holds.
        CWalletTx& wtx = pwallet->mapWallet.at(stake.GetHash());
        wtx.nCreditCache = 99;
        wtx.fCreditCacheValid = true;
        EXPECT_EQ(wtx.GetCreditCached(), 0);
    }
    // Ten blocks deep the next block could spend it, but the pool only at eleven: it stays immature till then.
    for (int i = 0; i < 5; i++)
        Extend(pindexChainTip);
    EXPECT_EQ(pwallet->GetImmatureStake(), TEST_OUTPUT_VALUE + 3 * COIN_UNITS);
    Extend(pindexChainTip);
    EXPECT_EQ(pwallet->GetImmatureStake(), 0);
    pwallet->ClearCachedAmounts();
    EXPECT_EQ(pwallet->GetMintedTotal(), 3 * COIN_UNITS);

    // Coinbases: immature ones count while they are in the best chain.
    EXPECT_EQ(pwallet->GetImmatureMint(), 0); // the later coinbases pay nothing
    CTransaction coinbase = Coinbase(30, 7, 1, 4 * COIN_UNITS);
    CWalletTx wtxCoinbase(pwallet.get(), coinbase);
    {
        LOCK(cs_main);
        wtxCoinbase.hashBlock = pindexChainTip->BlockHash();
    }
    wtxCoinbase.nIndex = 0;
    wtxCoinbase.fMerkleVerified = true;
    ASSERT_TRUE(Add(wtxCoinbase));
    EXPECT_EQ(pwallet->GetImmatureMint(), 4 * COIN_UNITS);
    EXPECT_EQ(pwallet->GetMaturingBalance(), 4 * COIN_UNITS);
}

TEST_F(ChainWallet, AddressClusters) {
    CWallet wallet;
    std::vector<CDestination> dest;
    std::vector<CScript> script;
    for (int n = 0; n < 5; n++) {
        ASSERT_TRUE(wallet.AddKey(FixtureKey(10 + n)));
        dest.emplace_back(FixtureKey(10 + n).GetPubKey().ComputeKeyID());
        script.emplace_back();
        script.back().PayToDestination(dest.back());
    }
    CScript scriptStranger;
    scriptStranger.PayToDestination(CDestination(FixtureKey(30).GetPubKey().ComputeKeyID()));
    LOCK(wallet.cs_wallet);
    // A and B and D labelled, C unlabelled (so change); E only ever paid by others.
    wallet.mapAddressBook[dest[0]] = "A";
    wallet.mapAddressBook[dest[1]] = "B";
    wallet.mapAddressBook[dest[3]] = "D";
    auto Store = [&](const std::vector<COutPoint>& vIn, const std::vector<std::pair<int64_t, CScript>>& vOut) {
        CTransaction tx;
        for (const COutPoint& prev : vIn)
            tx.vin.emplace_back(prev.hash, prev.n, CScript() << OP_0);
        for (const auto& [nValue, s] : vOut)
            tx.vout.emplace_back(nValue, s);
        wallet.mapWallet[tx.GetHash()] = CWalletTx(&wallet, tx);
        return tx.GetHash();
    };
    const uint256 hashToA = Store({COutPoint(uint256(1), 0)}, {{5, script[0]}, {6, script[0]}});
    const uint256 hashToB = Store({COutPoint(uint256(2), 0)}, {{7, script[1]}});
    Store({COutPoint(uint256(3), 0)}, {{8, script[3]}});
    Store({COutPoint(uint256(4), 0)}, {{9, script[4]}});
    // A and B spent together; later A's other coin with change to C.
    Store({COutPoint(hashToA, 0), COutPoint(hashToB, 0)}, {{11, scriptStranger}});
    Store({COutPoint(hashToA, 1)}, {{2, scriptStranger}, {3, script[2]}});
    EXPECT_EQ(wallet.AddressClusters(),
              (std::set<std::set<CDestination>>{{dest[0], dest[1], dest[2]}, {dest[3]}, {dest[4]}}));
}

TEST_F(ChainWallet, CheckAndRepair) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    const CWalletTx loose = Loose(1);
    ASSERT_TRUE(Add(loose));
    // Made now, so that its time is not later than the block that will hold it.
    const CTransaction spend = Spend(funding, 1);
    int nMismatches = 0, nOrphans = 0;
    int64_t nBalance = 0;

    // 600 s old: left alone; 601 s: a rejected transaction, found by the check and removed by the repair.
    SetMockTime(CHAIN_TEST_TIME + 600);
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, true);
    EXPECT_EQ(std::make_tuple(nMismatches, nBalance, nOrphans), std::make_tuple(0, int64_t{0}, 0));
    SetMockTime(CHAIN_TEST_TIME + 601);
    size_t nLogStart = LogSize();
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, true);
    EXPECT_EQ(nOrphans, 1);
    EXPECT_THAT(LogFrom(nLogStart),
                HasSubstr("FixSpentCoins found rejected transaction " + loose.GetHash().ToString() + "\n"));
    EXPECT_NE(Find(loose.GetHash()), nullptr);

    // Lost coin (marked spent, unspent in the index) and spent coin (the other way round) of the funding.
    {
        LOCK(pwallet->cs_wallet);
        pwallet->mapWallet.at(funding.GetHash()).MarkSpent(0);
    }
    {
        // The wallet does not hear of this spend, as when it happened from a copy of the wallet.
        RemoveWalletListener(pwallet.get());
        Extend(pindexChainTip, {spend});
        AddWalletListener(pwallet.get());
    }
    nLogStart = LogSize();
    vChanges.clear();
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, true);
    EXPECT_EQ(std::make_tuple(nMismatches, nBalance, nOrphans), std::make_tuple(2, 2 * TEST_OUTPUT_VALUE, 1));
    const std::string strFunding = funding.GetHash().ToString();
    EXPECT_THAT(LogFrom(nLogStart),
                HasSubstr("FixSpentCoins found lost coin 1000.00zorv " + strFunding + "[0], repair not attempted\n"));
    EXPECT_THAT(LogFrom(nLogStart),
                HasSubstr("FixSpentCoins found spent coin 1000.00zorv " + strFunding + "[1], repair not attempted\n"));
    EXPECT_TRUE(vChanges.empty());

    nLogStart = LogSize();
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, false);
    EXPECT_EQ(std::make_tuple(nMismatches, nBalance, nOrphans), std::make_tuple(2, 2 * TEST_OUTPUT_VALUE, 1));
    EXPECT_THAT(LogFrom(nLogStart), HasSubstr("FixSpentCoins removed rejected transaction "));
    EXPECT_THAT(LogFrom(nLogStart), HasSubstr("[0], repairing\n"));
    EXPECT_EQ(Find(loose.GetHash()), nullptr);
    EXPECT_FALSE(Find(funding.GetHash())->IsSpent(0));
    EXPECT_TRUE(Find(funding.GetHash())->IsSpent(1));
    EXPECT_THAT(vChanges, ::testing::Contains(std::make_pair(loose.GetHash(), CT_DELETED)));
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, true);
    EXPECT_EQ(std::make_tuple(nMismatches, nBalance, nOrphans), std::make_tuple(0, int64_t{0}, 0));
}

// An old coin that one of the wallet's own payments spends, the payment not yet in a block: the coin is spent,
// and neither the check nor the repair may count it lost while the network may still take the payment. Once the
// payment is old and still unconfirmed (rejected), its coin is lost again, and the repair frees it.
TEST_F(ChainWallet, ACoinSpentByAPendingPaymentIsNotLost) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    SetMockTime(CHAIN_TEST_TIME + 3600);
    const CTransaction payment = PayKey2(funding, 0, COIN_UNITS);
    ASSERT_TRUE(Add(CWalletTx(pwallet.get(), payment)));
    ASSERT_TRUE(Find(funding.GetHash())->IsSpent(0));
    int nMismatches = 0, nOrphans = 0;
    int64_t nBalance = 0;
    for (const bool fCheckOnly : {true, false}) {
        pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, fCheckOnly);
        EXPECT_EQ(std::make_tuple(nMismatches, nBalance, nOrphans), std::make_tuple(0, int64_t{0}, 0)) << fCheckOnly;
        EXPECT_TRUE(Find(funding.GetHash())->IsSpent(0));
        EXPECT_NE(Find(payment.GetHash()), nullptr);
    }

    SetMockTime(CHAIN_TEST_TIME + 3600 + FIX_SPENT_AGE_SECONDS + 1);
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, true);
    EXPECT_EQ(std::make_tuple(nMismatches, nBalance, nOrphans), std::make_tuple(1, TEST_OUTPUT_VALUE, 1));
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, false);
    EXPECT_EQ(std::make_tuple(nMismatches, nBalance, nOrphans), std::make_tuple(1, TEST_OUTPUT_VALUE, 1));
    EXPECT_EQ(Find(payment.GetHash()), nullptr);
    EXPECT_FALSE(Find(funding.GetHash())->IsSpent(0));
}

// A rescan over the block of a coin that a pending payment of the wallet spends (-rescan at start-up, which a
// load that passed over a bad transaction record also asks for) must leave the coin spent: offered again with its
// block, the coin's transaction would otherwise have all its outputs marked unspent, and the coin would be counted
// in the balance and spent a second time.
TEST_F(ChainWallet, ARescanLeavesACoinThatAPendingPaymentSpendsSpent) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    const CTransaction payment = PayKey2(funding, 0, COIN_UNITS);
    ASSERT_TRUE(Add(CWalletTx(pwallet.get(), payment)));
    ASSERT_TRUE(Find(funding.GetHash())->IsSpent(0));
    (void)pwallet->RescanBlocks(pindexGenesis, true);
    ASSERT_NE(Find(payment.GetHash()), nullptr);
    EXPECT_TRUE(Find(funding.GetHash())->IsSpent(0));
}

TEST_F(ChainWallet, AnOrphanedCoinstakeIsFoundWhateverItsAgeAndRemovedOnce) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    CTransaction stake;
    stake.vin.emplace_back(funding.GetHash(), 1);
    stake.vout.emplace_back();
    stake.vout.emplace_back(TEST_OUTPUT_VALUE + COIN_UNITS, scriptPay);
    CWalletTx wtxStake(pwallet.get(), stake);
    wtxStake.hashBlock = uint256(999); // a block no longer (or never) in the best chain
    ASSERT_TRUE(Add(wtxStake));
    int nMismatches = 0, nOrphans = 0;
    int64_t nBalance = 0;
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, true);
    EXPECT_EQ(nOrphans, 1);
    SetMockTime(CHAIN_TEST_TIME + 601);
    size_t nLogStart = LogSize();
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, true);
    EXPECT_EQ(nOrphans, 2);
    EXPECT_THAT(LogFrom(nLogStart),
                HasSubstr("FixSpentCoins found orphaned generation tx " + stake.GetHash().ToString() + "\n"));
    // The repair removes it as rejected and examines nothing more of it.
    nLogStart = LogSize();
    pwallet->FixSpentCoins(nMismatches, nBalance, nOrphans, false);
    EXPECT_EQ(nOrphans, 1);
    EXPECT_THAT(LogFrom(nLogStart), Not(HasSubstr("orphaned generation")));
    EXPECT_EQ(Find(stake.GetHash()), nullptr);
}

TEST_F(ChainWallet, RescanFindsPaymentsSkipsDamagedBlocksAndOldOnes) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    const CTransaction pay1 = PayKey2(funding, 0, 5 * COIN_UNITS);
    CBlockIndexEntry* pindex1 = Extend(pindexChainTip, {pay1});
    const CTransaction pay2 = PayKey2(funding, 1, 6 * COIN_UNITS);
    CBlockIndexEntry* pindex2 = Extend(pindex1, {pay2});

    // A wallet that holds only key 2 and heard nothing.
    CWallet fresh("wallet.dat", env);
    ASSERT_TRUE(fresh.CCryptoKeyStore::AddKey(FixtureKey(2)));
    EXPECT_EQ(fresh.RescanBlocks(pindexGenesis, true), 2);
    {
        LOCK(fresh.cs_wallet);
        EXPECT_EQ(fresh.mapWallet.count(pay1.GetHash()), 1u);
        EXPECT_EQ(fresh.mapWallet.at(pay2.GetHash()).hashBlock, pindex2->BlockHash());
        fresh.mapWallet.clear();
        // Keys younger than the blocks by more than two hours: nothing is read.
        fresh.nEarliestKeyTime = CHAIN_TEST_TIME + 7200 + 100;
    }
    EXPECT_EQ(fresh.RescanBlocks(pindexGenesis, true), 0);
    {
        LOCK(fresh.cs_wallet);
        fresh.nEarliestKeyTime = 0;
    }

    // The first payment's block damaged on disk (its nonce): skipped with a log line, the rest still found.
    {
        std::fstream file(BlockFilePath(pindex1->nFile).string(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(pindex1->nBlockPos + 76);
        const char garbage[4] = {'\x5a', '\x5a', '\x5a', '\x5a'};
        file.write(garbage, sizeof(garbage));
    }
    const size_t nLogStart = LogSize();
    EXPECT_EQ(fresh.RescanBlocks(pindexGenesis, true), 1);
    EXPECT_THAT(LogFrom(nLogStart), HasSubstr("RescanBlocks() : skipping unreadable block " +
                                              pindex1->BlockHash().ToString() + " at height 12\n"));
    LOCK(fresh.cs_wallet);
    EXPECT_EQ(fresh.mapWallet.count(pay1.GetHash()), 0u);
    EXPECT_EQ(fresh.mapWallet.count(pay2.GetHash()), 1u);
}

TEST_F(ChainWallet, ReacceptanceMarksWhatTheIndexShowsSpentAndRepoolsTheRest) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    const CTransaction spend = Spend(funding, 0);
    {
        RemoveWalletListener(pwallet.get());
        Extend(pindexChainTip, {spend});
        AddWalletListener(pwallet.get());
    }
    ASSERT_FALSE(Find(funding.GetHash())->IsSpent(0));
    // An unconfirmed own payment the pool has forgotten.
    const CTransaction pay = PayKey2(funding, 1, 5 * COIN_UNITS);
    ASSERT_TRUE(Add(CWalletTx(pwallet.get(), pay)));
    {
        LOCK(cs_main);
        ASSERT_FALSE(txMemPool.exists(pay.GetHash()));
    }
    const size_t nLogStart = LogSize();
    pwallet->ReacceptWalletTransactions();
    EXPECT_TRUE(Find(funding.GetHash())->IsSpent(0));
    EXPECT_THAT(LogFrom(nLogStart), HasSubstr("ReacceptWalletTransactions found spent coin "));
    // The rescan found the spend itself.
    EXPECT_NE(Find(spend.GetHash()), nullptr);
    LOCK(cs_main);
    EXPECT_TRUE(txMemPool.exists(pay.GetHash()));
}

TEST_F(ChainWallet, SupportingTransactionsRevertAndBlockLines) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    const CTransaction pay = PayKey2(funding, 0, 5 * COIN_UNITS);
    Extend(pindexChainTip, {pay});
    Extend(pindexChainTip);
    CTxDB txdb("r");
    {
        // Two confirmations: the parent travels with it; three: nothing does.
        LOCK2(cs_main, pwallet->cs_wallet);
        CWalletTx& wtx = pwallet->mapWallet.at(pay.GetHash());
        wtx.AddSupportingTransactions(txdb);
        ASSERT_EQ(wtx.vSupportingTx.size(), 1u);
        EXPECT_EQ(wtx.vSupportingTx[0].GetHash(), funding.GetHash());
    }
    Extend(pindexChainTip);
    {
        LOCK2(cs_main, pwallet->cs_wallet);
        CWalletTx& wtx = pwallet->mapWallet.at(pay.GetHash());
        wtx.AddSupportingTransactions(txdb);
        EXPECT_TRUE(wtx.vSupportingTx.empty());
    }

    // A disconnected coinstake of the wallet gives back what it spent.
    CTransaction stake;
    stake.vin.emplace_back(funding.GetHash(), 1);
    stake.vout.emplace_back();
    stake.vout.emplace_back(TEST_OUTPUT_VALUE + COIN_UNITS, scriptPay);
    {
        LOCK2(cs_main, pwallet->cs_wallet);
        pwallet->mapWallet.at(funding.GetHash()).MarkSpent(1);
        pwallet->RevertTxSpends(stake);
        EXPECT_FALSE(pwallet->mapWallet.at(funding.GetHash()).IsSpent(1));
    }

    // The debug line of the funding block: depth, blocks to maturity and credit.
    CBlock block;
    {
        LOCK(cs_main);
        ASSERT_TRUE(block.ReadFromDisk(BlockIndexAtHeight(1)));
    }
    const std::string strLine = LoggedText([&] { pwallet->LogWalletForBlock(block); });
    EXPECT_EQ(strLine, "    mine:  14  0  " + std::to_string(2 * TEST_OUTPUT_VALUE) + "\n");
}

TEST_F(ChainWallet, TheFirstRebroadcastArmsTheTimerAndAForcedOneRelaysWhatTheIndexLacks) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    const CTransaction pay = PayKey2(funding, 0, 5 * COIN_UNITS);
    ASSERT_TRUE(Add(CWalletTx(pwallet.get(), pay)));
    pwallet->ResendWalletTransactions(false);
    EXPECT_TRUE(vRelayed.empty());
    // Before the timer is due: nothing either.
    pwallet->ResendWalletTransactions(false);
    EXPECT_TRUE(vRelayed.empty());

    // Forced: every transaction the index does not hold, whatever its age; the indexed funding is not relayed.
    const size_t nLogStart = LogSize();
    pwallet->ResendWalletTransactions(true);
    EXPECT_EQ(vRelayed, std::vector<uint256>{pay.GetHash()});
    EXPECT_THAT(LogFrom(nLogStart),
                HasSubstr("ResendWalletTransactions()\nRelaying wtx " + pay.GetHash().ToString().substr(0, 10)));

    // Half an hour on, after a new tip that came more than five minutes after the payment was received.
    vRelayed.clear();
    SetMockTime(CHAIN_TEST_TIME + 1800);
    Extend(pindexChainTip);
    pwallet->ResendWalletTransactions(false);
    EXPECT_EQ(vRelayed, std::vector<uint256>{pay.GetHash()});
}

} // namespace

// Around the funding coinbase's maturity, whatever the wallet counts, offers for a payment or stakes is what the
// pool takes: the youngest coin it offers is always accepted, and a coin the pool would refuse is still immature.
TEST_F(ChainWallet, TheYoungestCoinOfferedEntersThePoolAtTheMaturityBoundary) {
    ASSERT_TRUE(pwallet->TopUpKeyPool(3));
    const uint32_t nStakeTime = static_cast<uint32_t>(CHAIN_TEST_TIME) + nStakeAgeFloor + 100;
    for (int nHeight = 9; nHeight <= 11; nHeight++) {
        SCOPED_TRACE(testing::Message() << "tip " << nHeight);
        ExtendTo(nHeight);
        const CTransaction funding = FundingCoinbase();
        // The pool's rule, ConnectInputs against the tip: the coin's block nGeneratedMaturity blocks below it.
        const bool fPoolTakes = nHeight - 1 >= nGeneratedMaturity;
        std::vector<CSpendableOutput> vCoins;
        std::vector<CSpendableOutput> vStakeable;
        pwallet->SpendableOutputs(vCoins, true, nullptr);
        pwallet->StakeableCoins(vStakeable, nStakeTime);
        EXPECT_EQ(vCoins.size(), fPoolTakes ? 2u : 0u);
        EXPECT_EQ(vStakeable.size(), vCoins.size());
        EXPECT_EQ(pwallet->SpendableBalance(), fPoolTakes ? 2 * TEST_OUTPUT_VALUE : 0);
        EXPECT_EQ(pwallet->GetImmatureMint(), fPoolTakes ? 0 : 2 * TEST_OUTPUT_VALUE);
        {
            LOCK2(cs_main, pwallet->cs_wallet);
            EXPECT_EQ(pwallet->mapWallet.at(funding.GetHash()).BlocksUntilMature(), std::max(0, 11 - nHeight));
        }
        // Each offered coin's spend enters the pool; the wallet does not hear of it, so the coins stay unspent.
        RemoveWalletListener(pwallet.get());
        for (const CSpendableOutput& coin : vCoins) {
            ASSERT_EQ(coin.pWtx->GetHash(), funding.GetHash());
            EXPECT_TRUE(Accept(Spend(funding, static_cast<uint32_t>(coin.nOut))));
        }
        {
            LOCK(cs_main);
            txMemPool.clear();
        }
        AddWalletListener(pwallet.get());
        if (!fPoolTakes) {
            // Nothing is offered, so a payment does not get as far as the pool.
            CWalletTx wtx;
            EXPECT_EQ(pwallet->PayDestination(CDestination(FixtureKey(2).GetPubKey().ComputeKeyID()), 5 * COIN_UNITS,
                                              "", wtx, false),
                      "Insufficient funds");
        }
    }
    // At the first height the pool takes it, a payment of both coins is pooled and confirms in the next block.
    CWalletTx wtx;
    ASSERT_EQ(pwallet->PayDestination(CDestination(FixtureKey(2).GetPubKey().ComputeKeyID()),
                                      TEST_OUTPUT_VALUE + 5 * COIN_UNITS, "", wtx, false),
              "");
    LOCK(cs_main);
    EXPECT_TRUE(txMemPool.exists(wtx.GetHash()));
    Extend(pindexChainTip, {wtx});
    EXPECT_TRUE(Indexed(wtx));
}

// A chain of pending payments, each spending the one before, comes back into the pool whole, whatever the order
// of their ids: the wallet offers parents first. None carries its parents along (as a payment received from a
// peer does not).
TEST_F(ChainWallet, ReacceptanceRepoolsAChainOfPendingPaymentsParentsFirst) {
    ExtendTo(11);
    std::vector<CTransaction> vChain{Spend(FundingCoinbase(), 0)};
    for (int i = 1; i < 8; i++)
        vChain.push_back(Spend(vChain.back(), 0));
    for (const CTransaction& tx : vChain)
        ASSERT_TRUE(Add(CWalletTx(pwallet.get(), tx)));
    {
        // The map's order by id has a child before its parent: the order the pool refuses.
        LOCK(pwallet->cs_wallet);
        std::map<uint256, size_t> mapLink;
        for (size_t i = 0; i < vChain.size(); i++)
            mapLink[vChain[i].GetHash()] = i;
        std::vector<size_t> vByID;
        for (const auto& [hash, n] : mapLink)
            vByID.push_back(n);
        ASSERT_FALSE(std::is_sorted(vByID.begin(), vByID.end()));
    }
    {
        LOCK(cs_main);
        ASSERT_EQ(txMemPool.size(), 0u);
    }
    pwallet->ReacceptWalletTransactions();
    LOCK(cs_main);
    EXPECT_EQ(txMemPool.size(), vChain.size());
    for (const CTransaction& tx : vChain)
        EXPECT_TRUE(txMemPool.exists(tx.GetHash())) << tx.GetHash().ToHex();
}

// Building, committing and sending on a test chain: a wallet owning key 1, which the chain's funding coinbase
// pays twice 1,000 coins, with its key pool for change, and the runtime's random source seeded.
#include "chain/chainparams.h"
#include "chain/mempool.h"
#include "testutil/testchain.h"
#include "util/coreuisignals.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "wallet/chainscan.h"
#include "wallet/sendtx.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

CScript PayTo(int nKey) {
    CScript script;
    script.PayToDestination(CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()));
    return script;
}

class SendTx : public TestChain {
protected:
    CDBEnv env;
    std::unique_ptr<CWallet> pwallet;
    std::vector<uint256> vRelayed;
    CSeededRandomSource random{41};
    CRandomSource* pPreviousRandom = nullptr;
    int64_t nSavedUserTxFee = 0;
    CTransaction funding;

    void SetUp() override {
        TestChain::SetUp();
        SetMockTime(CHAIN_TEST_TIME);
        pPreviousRandom = SetRandomSource(&random);
        nSavedUserTxFee = nUserTxFee;
        nIgnoreInputsBelow = 0;
        fUnlockedForStakingOnly = false;
        { CWalletDB create("wallet.dat", "cr+", env); }
        pwallet = std::make_unique<CWallet>("wallet.dat", env);
        ASSERT_TRUE(pwallet->AddKey(FixtureKey(1)));
        ASSERT_TRUE(pwallet->TopUpKeyPool(3));
        AddWalletListener(pwallet.get());
        SetWalletTxRelay([this](const CTransaction& tx) { vRelayed.push_back(tx.GetHash()); });
        ExtendTo(11);
        funding = FundingCoinbase();
        SetMockTime(CHAIN_TEST_TIME + 100);
    }
    void TearDown() override {
        SetWalletTxRelay(nullptr);
        RemoveWalletListener(pwallet.get());
        pwallet.reset();
        env.Flush(true);
        nUserTxFee = nSavedUserTxFee;
        nIgnoreInputsBelow = 0;
        fUnlockedForStakingOnly = false;
        SetRandomSource(pPreviousRandom);
        TestChain::TearDown();
    }

    // Pays the funding coinbase's second output to the script in a block.
    CTransaction PaySecondCoin(const CScript& scriptPubKey) {
        CTransaction tx;
        // No younger than the block it goes into.
        tx.nTime = static_cast<uint32_t>(CHAIN_TEST_TIME);
        tx.vin.emplace_back(funding.GetHash(), 1);
        tx.vout.emplace_back(funding.vout[1].nValue - TEST_FEE, scriptPubKey);
        EXPECT_TRUE(SignInputFromTx(keystore, funding, tx, 0, SIGHASH_ALL));
        LOCK(cs_main);
        Extend(pindexChainTip, {tx});
        return tx;
    }
    // Pays the second coin away to key 3: the wallet keeps one coin.
    void KeepOneCoin() { PaySecondCoin(PayTo(3)); }

    bool Build(const std::vector<std::pair<CScript, int64_t>>& vecSend, CWalletTx& wtx, int64_t& nFee, int& nChangePos,
               int nSplit = 1, const CCoinControlSelection* coinControl = nullptr) {
        CReserveKey reservekey(pwallet.get());
        return pwallet->BuildTransaction(vecSend, wtx, reservekey, nFee, nChangePos, nSplit, coinControl);
    }

    // Inputs less outputs: what the built transaction pays as fee.
    int64_t PaidFee(const CTransaction& tx) {
        LOCK(pwallet->cs_wallet);
        int64_t nIn = 0;
        for (const CTxIn& txin : tx.vin)
            nIn += pwallet->mapWallet.at(txin.prevout.hash).vout[txin.prevout.n].nValue;
        return nIn - GetValueOut(tx);
    }

    std::set<int64_t> Pool() {
        LOCK(pwallet->cs_wallet);
        return pwallet->setKeyPool;
    }
};

} // namespace

TEST_F(SendTx, EmptyOrNegativeRecipientListsFail) {
    CWalletTx wtx;
    int64_t nFee = -1;
    int nChangePos = -7;
    EXPECT_FALSE(Build({}, wtx, nFee, nChangePos));
    EXPECT_FALSE(Build({{PayTo(2), -1}}, wtx, nFee, nChangePos));
    EXPECT_FALSE(Build({{PayTo(2), WALLET_MONEY_LIMIT}, {PayTo(2), WALLET_MONEY_LIMIT}}, wtx, nFee, nChangePos));
    EXPECT_EQ(nChangePos, -7);
    EXPECT_TRUE(wtx.vin.empty());
}

TEST_F(SendTx, APaymentIsSignedFeedAndChangedToAPoolKey) {
    CWalletTx wtx;
    int64_t nFee = 0;
    int nChangePos = -1;
    CReserveKey reservekey(pwallet.get());
    ASSERT_TRUE(pwallet->BuildTransaction({{PayTo(2), 5 * COIN}}, wtx, reservekey, nFee, nChangePos, 1));
    EXPECT_EQ(nFee, MIN_TX_FEE_UNITS);
    EXPECT_EQ(PaidFee(wtx), nFee);
    ASSERT_EQ(wtx.vout.size(), 2u);
    ASSERT_TRUE(nChangePos == 0 || nChangePos == 1);
    EXPECT_EQ(wtx.vout[1 - nChangePos], CTxOut(5 * COIN, PayTo(2)));
    CPublicKey pubKeyChange;
    ASSERT_TRUE(reservekey.GetReservedKey(pubKeyChange));
    CScript scriptChange;
    scriptChange.PayToDestination(CDestination(pubKeyChange.ComputeKeyID()));
    EXPECT_EQ(wtx.vout[nChangePos].scriptPubKey, scriptChange);
    EXPECT_TRUE(wtx.fSentByMe);
    EXPECT_EQ(wtx.fReceivedAtTxTime, 1u);
    EXPECT_EQ(wtx.pwallet, pwallet.get());

    // The commit keeps the key, records and pools the transaction, marks the coin and relays.
    const int64_t nIndex = reservekey.PoolIndex();
    ASSERT_GT(nIndex, 0);
    ASSERT_TRUE(pwallet->CommitTransaction(wtx, reservekey));
    EXPECT_EQ(reservekey.PoolIndex(), -1);
    EXPECT_EQ(Pool().count(nIndex), 0u);
    EXPECT_TRUE(txMemPool.exists(wtx.GetHash()));
    EXPECT_EQ(vRelayed, std::vector<uint256>{wtx.GetHash()});
    LOCK2(cs_main, pwallet->cs_wallet);
    ASSERT_EQ(pwallet->mapWallet.count(wtx.GetHash()), 1u);
    EXPECT_EQ(pwallet->mapPeerRequests.at(wtx.GetHash()), 0);
    const CTxIn& txin = wtx.vin.at(0);
    EXPECT_TRUE(pwallet->mapWallet.at(txin.prevout.hash).IsSpent(txin.prevout.n));
}

TEST_F(SendTx, SplitOutputsAndTheirStartingFee) {
    {
        LOCK(pwallet->cs_wallet);
        pwallet->fSplitOutputs = true;
    }
    CWalletTx wtx;
    int64_t nFee = 0;
    int nChangePos = -1;
    ASSERT_TRUE(Build({{PayTo(2), 10}}, wtx, nFee, nChangePos, 3));
    EXPECT_EQ(nFee, SPLIT_OUTPUTS_START_FEE);
    std::vector<int64_t> vPaid;
    for (size_t i = 0; i < wtx.vout.size(); i++)
        if (static_cast<int>(i) != nChangePos) vPaid.push_back(wtx.vout[i].nValue);
    EXPECT_EQ(vPaid, (std::vector<int64_t>{3, 3, 4}));
    // A count of 0 or less is one output.
    ASSERT_TRUE(Build({{PayTo(2), 10}}, wtx, nFee, nChangePos, 0));
    EXPECT_EQ(wtx.vout.size(), 2u);
}

TEST_F(SendTx, TheFeeLoopTakesDustChangeIntoTheFeeAndConverges) {
    KeepOneCoin();
    nUserTxFee = 5000;
    const int64_t nCoin = funding.vout[0].nValue;
    CWalletTx wtx;
    int64_t nFee = 0;
    int nChangePos = -1;
    // Change of 700,000 after a fee of 5,000: 5,000 of it goes into the fee, and that fee is then enough.
    ASSERT_TRUE(Build({{PayTo(2), nCoin - 5000 - 700000}}, wtx, nFee, nChangePos));
    EXPECT_EQ(nFee, MIN_TX_FEE_UNITS);
    ASSERT_EQ(wtx.vout.size(), 2u);
    EXPECT_EQ(wtx.vout[nChangePos].nValue, 695000);
    EXPECT_EQ(PaidFee(wtx), MIN_TX_FEE_UNITS);

    // Change of 3,000: all of it goes into the fee (8,000, no change output); the next pass needs 10,000, which
    // the one coin cannot give.
    CWalletTx wtxShort;
    nChangePos = -1;
    EXPECT_FALSE(Build({{PayTo(2), nCoin - 5000 - 3000}}, wtxShort, nFee, nChangePos));
    EXPECT_EQ(nFee, MIN_TX_FEE_UNITS);
    EXPECT_EQ(nChangePos, -1);

    // A fee per kilobyte above the minimum fee sets the fee of a larger transaction.
    nUserTxFee = 20000;
    std::vector<std::pair<CScript, int64_t>> vecSend;
    for (int i = 0; i < 40; i++)
        vecSend.emplace_back(PayTo(2), COIN);
    ASSERT_TRUE(Build(vecSend, wtx, nFee, nChangePos));
    const size_t nBytes =
        GetSerializeSize(static_cast<const CTransaction&>(wtx), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_GT(nBytes, 1000u);
    EXPECT_EQ(nFee, 20000 * static_cast<int64_t>(1 + nBytes / 1000));
    EXPECT_EQ(PaidFee(wtx), nFee);
}

TEST_F(SendTx, ANoteStaysRightAfterItsPayment) {
    std::set<int> setPositions;
    for (int i = 0; i < 24; i++) {
        CWalletTx wtx;
        int64_t nFee = 0;
        CReserveKey reservekey(pwallet.get());
        ASSERT_TRUE(pwallet->BuildTransactionTo(PayTo(2), COIN, "for the rent", wtx, reservekey, nFee));
        ASSERT_EQ(wtx.vout.size(), 3u);
        int nPayment = wtx.vout[0].nValue == COIN ? 0 : 1;
        EXPECT_EQ(wtx.vout[nPayment].scriptPubKey, PayTo(2));
        EXPECT_EQ(wtx.vout[nPayment + 1], CTxOut(0, NoteOutputScript("for the rent")));
        setPositions.insert(nPayment == 0 ? 2 : 0);
    }
    EXPECT_EQ(setPositions, (std::set<int>{0, 2}));
    const std::vector<unsigned char> vchNote = ParseHexBytes("6a026e706a0161");
    EXPECT_EQ(NoteOutputScript("a"), CScript(vchNote.begin(), vchNote.end()));
}

TEST_F(SendTx, ATransactionReachingTheSizeLimitIsRefused) {
    std::vector<std::pair<CScript, int64_t>> vecSend;
    // 34 bytes per output: 3,000 outputs are past 100,000 bytes, though the coins would pay any fee.
    for (int i = 0; i < 3000; i++)
        vecSend.emplace_back(PayTo(2), COIN / 10);
    CWalletTx wtx;
    int64_t nFee = 0;
    int nChangePos = -1;
    EXPECT_FALSE(Build(vecSend, wtx, nFee, nChangePos));
    EXPECT_GE(GetSerializeSize(static_cast<const CTransaction&>(wtx), STREAM_NETWORK, NODE_PROTOCOL_VERSION),
              MAX_BUILT_TX_SIZE);
    vecSend.resize(2000);
    EXPECT_TRUE(Build(vecSend, wtx, nFee, nChangePos));
}

TEST_F(SendTx, CoinControlTakesThePickWholeAndHonoursTheMinimumInput) {
    CCoinControlSelection coinControl;
    EXPECT_TRUE(std::holds_alternative<CNoDestination>(coinControl.destChange));
    EXPECT_FALSE(coinControl.fReturnChange);
    coinControl.Select(COutPoint(funding.GetHash(), 0));
    coinControl.Select(COutPoint(funding.GetHash(), 1));
    EXPECT_TRUE(coinControl.IsSelected(funding.GetHash(), 1));
    EXPECT_EQ(coinControl.ListSelected().size(), 2u);

    LOCK2(cs_main, pwallet->cs_wallet);
    CSelectedCoins setCoins;
    int64_t nTotal = 0;
    EXPECT_FALSE(pwallet->SelectCoinsWithControl(2001 * COIN, funding.nTime + 1000, setCoins, nTotal, &coinControl));
    EXPECT_EQ(setCoins.size(), 2u);
    EXPECT_EQ(nTotal, 2000 * COIN);

    // Without the pick one coin would do; with it both are spent, and the change goes where the user said.
    coinControl.destChange = CDestination(FixtureKey(4).GetPubKey().ComputeKeyID());
    CWalletTx wtx;
    int64_t nFee = 0;
    int nChangePos = -1;
    ASSERT_TRUE(Build({{PayTo(2), COIN}}, wtx, nFee, nChangePos, 1, &coinControl));
    EXPECT_EQ(wtx.vin.size(), 2u);
    EXPECT_EQ(wtx.vout[nChangePos].scriptPubKey, PayTo(4));
    // Return change beats a change address: back to the spent coins' own address.
    coinControl.fReturnChange = true;
    ASSERT_TRUE(Build({{PayTo(2), COIN}}, wtx, nFee, nChangePos, 1, &coinControl));
    EXPECT_EQ(wtx.vout[nChangePos].scriptPubKey, scriptPay);

    // Below -mininput: no candidate, not even when picked.
    nIgnoreInputsBelow = 1001 * COIN;
    std::vector<CSpendableOutput> vCoins;
    pwallet->SpendableOutputs(vCoins, true, &coinControl);
    EXPECT_TRUE(vCoins.empty());
    nIgnoreInputsBelow = 0;
    coinControl.UnSelect(COutPoint(funding.GetHash(), 0));
    pwallet->SpendableOutputs(vCoins, true, &coinControl);
    ASSERT_EQ(vCoins.size(), 1u);
    EXPECT_EQ(vCoins[0].nOut, 1);
    EXPECT_EQ(vCoins[0].nDepth, 11);
    coinControl.UnSelectAll();
    pwallet->SpendableOutputs(vCoins, true, &coinControl);
    EXPECT_EQ(vCoins.size(), 2u);
}

TEST_F(SendTx, SpendableOutputsSkipSpentCoinsAndFollowTheChangeRule) {
    std::vector<CSpendableOutput> vCoins;
    KeepOneCoin();
    CWalletTx wtx;
    int64_t nFee = 0;
    CReserveKey reservekey(pwallet.get());
    ASSERT_TRUE(pwallet->BuildTransactionTo(PayTo(2), COIN, "", wtx, reservekey, nFee));
    ASSERT_TRUE(pwallet->CommitTransaction(wtx, reservekey));
    LOCK2(cs_main, pwallet->cs_wallet);
    pwallet->SpendableOutputs(vCoins, false);
    // The funding coin is spent; the change of the new transaction (depth 0) is there.
    ASSERT_EQ(vCoins.size(), 1u);
    EXPECT_EQ(vCoins[0].pWtx->GetHash(), wtx.GetHash());
    EXPECT_EQ(vCoins[0].nDepth, 0);
    // Own change with its confirmed parent attached is trusted; -confchange takes that trust away.
    pwallet->SpendableOutputs(vCoins, true);
    EXPECT_EQ(vCoins.size(), 1u);
    fConfirmedChangeOnly = true;
    pwallet->ClearCachedAmounts();
    pwallet->SpendableOutputs(vCoins, true);
    EXPECT_TRUE(vCoins.empty());
    fConfirmedChangeOnly = false;
}

TEST_F(SendTx, SendingTextsAndRefusals) {
    KeepOneCoin();
    const CDestination dest(FixtureKey(2).GetPubKey().ComputeKeyID());
    CWalletTx wtx;
    EXPECT_EQ(pwallet->PayDestination(dest, 0, "", wtx, false), "Invalid amount");
    EXPECT_EQ(pwallet->PayDestination(dest, 1000 * COIN, "", wtx, false), "Insufficient funds");
    EXPECT_EQ(pwallet->PayDestination(dest, COIN, std::string(25, 'n'), wtx, false),
              "Note must be 24 characters or less.");

    fUnlockedForStakingOnly = true;
    EXPECT_EQ(pwallet->PayDestination(dest, COIN, "", wtx, false),
              "Error: Wallet unlocked for staking only, unable to create transaction.");
    fUnlockedForStakingOnly = false;

    CWallet locked;
    ASSERT_TRUE(locked.EnterEncryptedMode());
    CWalletTx wtxLocked;
    EXPECT_EQ(locked.SendMoney(PayTo(2), COIN, "", wtxLocked, false),
              "Error: Wallet locked, unable to create transaction  ");

    // The fee the balance cannot cover: the coin less 8,000 needs 10,000.
    nUserTxFee = 5000;
    CWalletTx wtxFee;
    EXPECT_EQ(pwallet->SendMoney(PayTo(2), funding.vout[0].nValue - 8000, "", wtxFee, false),
              "Error: This transaction requires a transaction fee of at least " + FormatMoneyAmount(MIN_TX_FEE_UNITS) +
                  " because of its amount, complexity, or use of recently received funds  ");
    nUserTxFee = MIN_TX_FEE_UNITS;

    // A refused fee question commits nothing.
    boost::signals2::scoped_connection refuse(
        coreUiSignals.ConfirmFee.connect([](int64_t, const std::string&) { return false; }));
    CWalletTx wtxAsked;
    EXPECT_EQ(pwallet->PayDestination(dest, COIN, "", wtxAsked, true), "ABORTED");
    {
        LOCK(pwallet->cs_wallet);
        EXPECT_EQ(pwallet->mapWallet.count(wtxAsked.GetHash()), 0u);
    }
    refuse.disconnect();

    // A note of 24 bytes goes through; the transaction is in the wallet and the pool.
    CWalletTx wtxSent;
    EXPECT_EQ(pwallet->PayDestination(dest, COIN, std::string(24, 'n'), wtxSent, false), "");
    EXPECT_TRUE(txMemPool.exists(wtxSent.GetHash()));

    // The same coins again (a copy of the wallet that did not see the spend): the pool refuses and says why, and
    // the wallet is as it was: the same balance, the coin unspent and offered, no transaction, the key in the pool.
    COutPoint spent;
    {
        LOCK(pwallet->cs_wallet);
        for (const CTxIn& txin : wtxSent.vin)
            pwallet->mapWallet.at(txin.prevout.hash).MarkUnspent(txin.prevout.n);
        pwallet->mapWallet.erase(wtxSent.GetHash());
        pwallet->ClearCachedAmounts();
        spent = wtxSent.vin.at(0).prevout;
    }
    const int64_t nBalance = pwallet->SpendableBalance();
    const std::set<int64_t> setPool = Pool();
    const size_t nRelayed = vRelayed.size();
    std::vector<CSpendableOutput> vBefore;
    pwallet->SpendableOutputs(vBefore, true);
    std::vector<std::pair<uint256, ChangeType>> vChanges;
    boost::signals2::scoped_connection changes(pwallet->TransactionChanged.connect(
        [&](CWallet*, const uint256& hash, ChangeType status) { vChanges.emplace_back(hash, status); }));
    CWalletTx wtxDouble;
    EXPECT_EQ(pwallet->PayDestination(dest, 2 * COIN, "", wtxDouble, false),
              "Error: The transaction was rejected.  This might happen if some of the coins in your wallet were "
              "already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not "
              "marked as spent here. (input " +
                  spent.hash.ToHex() + ":" + std::to_string(spent.n) + " is already spent by " +
                  wtxSent.GetHash().ToHex() + " in the memory pool)");
    EXPECT_FALSE(txMemPool.exists(wtxDouble.GetHash()));
    EXPECT_EQ(pwallet->SpendableBalance(), nBalance);
    // The reserved change key is back (the pool may have grown by a top-up meanwhile).
    const std::set<int64_t> setPoolAfter = Pool();
    EXPECT_TRUE(std::includes(setPoolAfter.begin(), setPoolAfter.end(), setPool.begin(), setPool.end()));
    EXPECT_EQ(vRelayed.size(), nRelayed);
    std::vector<CSpendableOutput> vAfter;
    pwallet->SpendableOutputs(vAfter, true);
    ASSERT_EQ(vAfter.size(), vBefore.size());
    for (size_t i = 0; i < vAfter.size(); i++)
        EXPECT_EQ(std::make_pair(vAfter[i].pWtx, vAfter[i].nOut), std::make_pair(vBefore[i].pWtx, vBefore[i].nOut));
    // Whoever listens hears the transaction come and go, and the coin spent and given back.
    ASSERT_FALSE(vChanges.empty());
    EXPECT_EQ(vChanges.back(), std::make_pair(wtxDouble.GetHash(), CT_DELETED));
    {
        LOCK(pwallet->cs_wallet);
        EXPECT_EQ(pwallet->mapWallet.count(wtxDouble.GetHash()), 0u);
        EXPECT_FALSE(pwallet->mapWallet.at(spent.hash).IsSpent(spent.n));
    }
    // Nor does the file keep the refused transaction.
    CWalletDB walletdb("wallet.dat", "r", env);
    EXPECT_TRUE(walletdb.HasKey(std::make_pair(std::string(WALLET_RECORD_TX), spent.hash)));
    EXPECT_FALSE(walletdb.HasKey(std::make_pair(std::string(WALLET_RECORD_TX), wtxDouble.GetHash())));
}

TEST_F(SendTx, ReturnChangeFromACoinWithoutAddressGoesToAPoolKey) {
    // A 1-of-1 multisig output of key 1: the wallet's own, but its script names no address.
    CScript scriptMultisig;
    scriptMultisig.MakeMultisig(1, {FixtureKey(1)});
    const CTransaction tx = PaySecondCoin(scriptMultisig);
    CCoinControlSelection coinControl;
    coinControl.fReturnChange = true;
    coinControl.Select(COutPoint(tx.GetHash(), 0));
    CWalletTx wtx;
    int64_t nFee = 0;
    int nChangePos = -1;
    ASSERT_TRUE(Build({{PayTo(2), COIN}}, wtx, nFee, nChangePos, 1, &coinControl));
    ASSERT_EQ(wtx.vin.size(), 1u);
    EXPECT_EQ(wtx.vin[0].prevout, COutPoint(tx.GetHash(), 0));
    const CScript& scriptChange = wtx.vout.at(nChangePos).scriptPubKey;
    CDestination dest;
    EXPECT_TRUE(ExtractDestination(scriptChange, dest));
    EXPECT_TRUE(StoreOwnsScript(*pwallet, scriptChange));
}

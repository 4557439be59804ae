// The wallet maintenance commands on a test chain, with a main wallet on a real file that hears of the chain's
// payments to key 1.
#include "rpc/rpcwalletmaint.h"

#include "rpcrun.h"
#include "testutil/testchain.h"
#include "wallet/chainscan.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Joins three globals to one wallet: the commands find it through pwalletMain, blocks reach it as
// a listener, and what it relays is only recorded, as hashes in vRelayed.
class RpcWalletMaintTest : public TestChain {
protected:
    CDBEnv env;
    CWallet* pSavedWallet = pwalletMain;
    std::unique_ptr<CWallet> pwallet;
    std::vector<uint256> vRelayed;

    void SetUp() override {
        TestChain::SetUp();
        { CWalletDB create("wallet.dat", "cr+", env); }
        // The block above has created the database file and closed its handle, so the wallet opens
        // an existing file.
        pwallet = std::make_unique<CWallet>("wallet.dat", env);
        ASSERT_TRUE(pwallet->AddKey(FixtureKey(1)));
        AddWalletListener(pwallet.get());
        pwalletMain = pwallet.get();
        SetWalletTxRelay([this](const CTransaction& tx) { vRelayed.push_back(tx.GetHash()); });
        nIgnoreInputsBelow = 0;
        ResetRebroadcastTimers();
    }
    // The relay callback and the listener refer to the fixture and the wallet, so they are removed
    // before the wallet is destroyed. The environment is flushed after that, when the wallet no
    // longer uses it.
    void TearDown() override {
        SetWalletTxRelay(nullptr);
        RemoveWalletListener(pwallet.get());
        pwalletMain = pSavedWallet;
        pwallet.reset();
        env.Flush(true);
        TestChain::TearDown();
    }

    // Binary mode keeps the bytes unchanged. A file that cannot be opened reads as empty, so
    // callers should know first that it exists.
    static std::string ReadBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Builds the exact reply for one wrong coin, with the amount turned from units into coins.
    // Check and repair use different names for the amount, hence the parameter.
    static std::string Mismatch(const char* pszAmountName, int64_t nAmount) {
        JsonObject result;
        result.push_back("mismatched spent coins", 1);
        result.push_back(pszAmountName, static_cast<double>(nAmount) / COIN_UNITS);
        return WriteJsonCompact(result);
    }
};

constexpr char PASSED[] = "{\"wallet check passed\":true}";

TEST_F(RpcWalletMaintTest, CheckFindsAWrongSpentFlagAndRepairMendsIt) {
    ExtendTo(11);
    const CTransaction funding = FundingCoinbase();
    EXPECT_EQ(RunRpc("checkwallet"), PASSED);
    EXPECT_EQ(RunRpc("repairwallet"), PASSED);

    // A coin marked spent that the index has unspent, in a transaction old enough to be looked at.
    SetMockTime(CHAIN_TEST_TIME + FIX_SPENT_AGE_SECONDS + 1);
    {
        LOCK(pwallet->cs_wallet);
        pwallet->mapWallet.at(funding.GetHash()).MarkSpent(0);
    }
    // The check only looks: it finds the same coin twice.
    EXPECT_EQ(RunRpc("checkwallet"), Mismatch("amount in question", TEST_OUTPUT_VALUE));
    EXPECT_EQ(RunRpc("checkwallet"), Mismatch("amount in question", TEST_OUTPUT_VALUE));
    // The first repair still reports the mismatch, because it counts what it mended; only the next
    // run finds nothing.
    EXPECT_EQ(RunRpc("repairwallet"), Mismatch("amount affected by repair", TEST_OUTPUT_VALUE));
    EXPECT_EQ(RunRpc("repairwallet"), PASSED);
    EXPECT_EQ(RunRpc("checkwallet"), PASSED);
    {
        LOCK(pwallet->cs_wallet);
        EXPECT_FALSE(pwallet->mapWallet.at(funding.GetHash()).IsSpent(0));
    }
    for (const char* pszCommand : {"checkwallet", "repairwallet"})
        EXPECT_EQ(RunRpc(pszCommand, {1}), RpcUsage(pszCommand));
}

TEST_F(RpcWalletMaintTest, ResendRelaysUnconfirmedPaymentsAtOnceWithAtMostOneParameter) {
    ExtendTo(11);
    const CTransaction spend = Spend(FundingCoinbase(), 0);
    ASSERT_TRUE(Accept(spend));
    // Accepting the payment may itself relay it, so the list is emptied and holds only what
    // resendtx sends.
    vRelayed.clear();
    EXPECT_EQ(RunRpc("resendtx"), "null");
    EXPECT_EQ(vRelayed, std::vector<uint256>{spend.GetHash()});
    EXPECT_EQ(RunRpc("resendtx", {"ignored"}), "null");
    // The clock has not moved since the first call, so the command does not wait for a rebroadcast
    // interval. One parameter is accepted and has no effect; two are refused and relay nothing.
    EXPECT_EQ(vRelayed.size(), 2u);
    EXPECT_EQ(RunRpc("resendtx", {1, 2}), RpcUsage("resendtx"));
    EXPECT_EQ(vRelayed.size(), 2u);
}

TEST_F(RpcWalletMaintTest, BackupIsAnOwnerOnlyCopyInAFolderOrAtAPath) {
    const std::filesystem::path pathFolder = dataDir.Path() / "backups";
    std::filesystem::create_directory(pathFolder);
    struct Case {
        std::filesystem::path pathDest; // what the command is given
        std::filesystem::path pathCopy; // where the copy must be
    };
    // Given a folder, the copy keeps the wallet file's name inside it; given any other path, the
    // copy is made under exactly that name.
    const Case cases[] = {
        {pathFolder, pathFolder / "wallet.dat"},
        {pathFolder / "named.bak", pathFolder / "named.bak"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunRpc("backupwallet", {c.pathDest.string()}), "null") << c.pathDest;
        struct stat st;
        ASSERT_EQ(stat(c.pathCopy.c_str(), &st), 0) << c.pathCopy;
        // The mask leaves only the permission bits, as st_mode also holds the file type. 0600 lets
        // the owner alone read and write the copy, which contains the wallet's keys.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The file was detached for the copy, so the copy is the whole file, byte for byte.
        EXPECT_EQ(ReadBytes(c.pathCopy), ReadBytes(dataDir.Path() / "wallet.dat"));
    }
    // The folder "missing" does not exist, and the command reports failure rather than creating
    // it.
    EXPECT_EQ(RunRpc("backupwallet", {(dataDir.Path() / "missing" / "w.dat").string()}),
              RpcErrorText(RpcWalletError, "Error: Wallet backup failed!"));
    EXPECT_EQ(RunRpc("backupwallet"), RpcUsage("backupwallet"));
    EXPECT_EQ(RunRpc("backupwallet", {"a", "b"}), RpcUsage("backupwallet"));
}

} // namespace

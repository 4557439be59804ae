// A wallet on a file in a throw-away data directory, the clock pinned and the options restored afterwards.
#pragma once

#include "dbfixture.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/keypool.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

inline constexpr int64_t WALLET_TEST_TIME = 1700000000;

class WalletTest : public DbTest {
protected:
    std::unique_ptr<CWallet> wallet;

    void SetUp() override {
        DbTest::SetUp();
        SetMockTime(WALLET_TEST_TIME);
        { CWalletDB create("wallet.dat", "cr+", env); }
        wallet = std::make_unique<CWallet>("wallet.dat", env);
    }
    void TearDown() override {
        wallet.reset();
        SetMockTime(0);
        DbTest::TearDown();
    }

    // The records of one type, as (key after the type, value) in file order.
    std::vector<std::pair<std::string, std::string>> RecordsOfType(const std::string& strType) {
        std::vector<std::pair<std::string, std::string>> records;
        const std::string strPrefix = SerializedText(strType);
        for (const auto& [key, value] : ReadAll("wallet.dat"))
            if (key.compare(0, strPrefix.size(), strPrefix) == 0)
                records.emplace_back(key.substr(strPrefix.size()), value);
        return records;
    }

    // What a start-up reads back of the keys and the pool: a new wallet object on the file, after the environment
    // was closed and opened again, with the plain keys, their metadata and the pool indexes of the file.
    void Restart() {
        wallet.reset();
        ReopenEnvironment();
        wallet = std::make_unique<CWallet>("wallet.dat", env);
        LOCK(wallet->cs_wallet);
        for (const auto& [key, value] : RecordsOfType(WALLET_RECORD_POOL)) {
            CDataStream ss(key, STREAM_DISK, CLIENT_VERSION_NUMBER);
            int64_t nIndex = 0;
            ss >> nIndex;
            wallet->setKeyPool.insert(nIndex);
        }
        for (const auto& [key, value] : RecordsOfType(WALLET_RECORD_KEY)) {
            CDataStream ssValue(value, STREAM_DISK, CLIENT_VERSION_NUMBER);
            CLockedBytes vchPrivKey;
            ssValue >> vchPrivKey;
            CKey keyLoaded;
            ASSERT_TRUE(keyLoaded.LoadDerPrivateKey(vchPrivKey));
            ASSERT_TRUE(wallet->CCryptoKeyStore::AddKey(keyLoaded));
        }
    }

    std::set<int64_t> Pool() {
        LOCK(wallet->cs_wallet);
        return wallet->setKeyPool;
    }

    // Runs a command and returns what it printed; the exit status in nStatusRet (-1 when it could not run).
    static std::string RunCommand(const std::string& strCommand, int& nStatusRet) {
        std::string strOut;
        FILE* pipe = popen(strCommand.c_str(), "r");
        if (pipe == nullptr) {
            nStatusRet = -1;
            return strOut;
        }
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
            strOut.append(buf, n);
        nStatusRet = pclose(pipe);
        return strOut;
    }
};

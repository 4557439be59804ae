/*
 * Runs the wallet's key pool against a real database and compares the indexes held in memory with
 * the records in the file. Reserving takes the smallest index out of the set in memory but leaves
 * its record, so the key can still be put back; consuming it erases the record, and a restart
 * rebuilds the set from the records that remain. Filling goes to one entry more than the requested
 * size, which explains the counts in most tests. The last tests turn to key format, redeem scripts
 * and key creation times in the same wallet.
 */
#include "wallet/keypool.h"

#include "chain/chaintx.h"
#include "script/script.h"
#include "testutil/indexchain.h"
#include "testutil/loggedtext.h"
#include "testutil/scriptfixtures.h"
#include "walletfixture.h"

#include <gmock/gmock.h>
#include <thread>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using KeyPool = WalletTest;

// Both ends are included, so Range(2, 101) has 100 members; the set is empty when nLast is below
// nFirst.
std::set<int64_t> Range(int64_t nFirst, int64_t nLast) {
    std::set<int64_t> set;
    for (int64_t i = nFirst; i <= nLast; i++)
        set.insert(i);
    return set;
}

// Reserving from an empty pool fills it first: the default of 100 plus one gives 1..101, and then
// index 1 is taken.
TEST_F(KeyPool, FirstReservationFillsThePoolAndTheSmallestIndexGoesFirst) {
    int64_t nIndex = 0;
    CKeyPoolEntry entry;
    wallet->ReserveKeyFromKeyPool(nIndex, entry);
    EXPECT_EQ(nIndex, 1);
    EXPECT_EQ(Pool(), Range(2, 101));

    // Every index 1..101 has its record with a key the wallet holds, written now; each key has its metadata.
    const auto pool = RecordsOfType(WALLET_RECORD_POOL);
    // One more than Pool() holds: index 1 is reserved, but its record stays until the key is
    // consumed.
    ASSERT_EQ(pool.size(), 101u);
    for (int64_t i = 1; i <= 101; i++) {
        // An empty kind serializes to a single zero length byte; dropping it leaves the eight
        // bytes of the index. Position i - 1 matches index i because the indexes stay below 256:
        // they are little-endian, so in byte order 256 would come before 1.
        EXPECT_EQ(pool[i - 1].first, Serialized("", i).substr(1)) << i;
        CDataStream ss(pool[i - 1].second, STREAM_DISK, CLIENT_VERSION_NUMBER);
        CKeyPoolEntry stored;
        ss >> stored;
        EXPECT_EQ(stored.nTime, WALLET_TEST_TIME);
        EXPECT_TRUE(wallet->HasKey(stored.vchPubKey.ComputeKeyID()));
    }
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_KEY).size(), 101u);
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_KEYMETA).size(), 101u);
    // A new wallet keeps the base version and makes uncompressed keys.
    EXPECT_EQ(entry.vchPubKey.Raw().size(), PUBKEY_UNCOMPRESSED_SIZE);
    EXPECT_EQ(wallet->WalletVersion(), WALLET_VERSION_BASE);

    // The 100 entries 2..101 are one short of the target, so 102 is added before 2 is taken.
    wallet->ReserveKeyFromKeyPool(nIndex, entry);
    EXPECT_EQ(nIndex, 2);
    // The reservation topped the pool up again: 3..102.
    EXPECT_EQ(Pool(), Range(3, 102));
    // Index 1 can come back because its record was not erased. It is then smaller than everything
    // in 3..102, so the next reservation picks it again.
    wallet->ReturnPoolKey(1);
    wallet->ReserveKeyFromKeyPool(nIndex, entry);
    EXPECT_EQ(nIndex, 1);
}

TEST_F(KeyPool, BerkeleyDumpShowsThePoolRecordsKeys) {
    // The shell returns a nonzero status when the tool is not found, and the test is then skipped
    // rather than failed.
    const int nStatus = system("command -v db5.3_dump >/dev/null 2>&1");
    if (nStatus != 0) GTEST_SKIP() << "db5.3_dump is not installed";

    // Size 2 makes three entries, 1..3, which is why the dump must show index 3 and no index 4.
    ASSERT_TRUE(wallet->TopUpKeyPool(2));
    // The wallet object goes before its environment is closed, so the separate dump process reads
    // a file this one has let go.
    wallet.reset();
    env.Flush(true); // every record in the file itself, the log no longer needed

    int nDumpStatus = 0;
    // Error output is joined to the dump, so a failed run prints its reason through the assertion
    // below.
    const std::string strDump = RunCommand("db5.3_dump -p " + PathOf("wallet.dat").string() + " 2>&1", nDumpStatus);
    ASSERT_EQ(nDumpStatus, 0) << strDump;
    // Printable bytes as themselves, the others as two hex digits after a backslash.
    EXPECT_THAT(strDump, HasSubstr(" \\04pool\\01\\00\\00\\00\\00\\00\\00\\00\n"));
    // A key is a length byte, the kind and then the index in eight little-endian bytes: 4, "pool",
    // 3 and seven zeros.
    EXPECT_THAT(strDump, HasSubstr(" \\04pool\\03\\00\\00\\00\\00\\00\\00\\00\n"));
    EXPECT_THAT(strDump, Not(HasSubstr("\\04pool\\04")));
    // An uncompressed public key's length, 65, is the printable 'A'; the metadata shares the key's public key.
    EXPECT_THAT(strDump, HasSubstr(" \\03keyA\\04"));
    // The 04 after the 'A' is already the first byte of the public key, the prefix of an
    // uncompressed one.
    EXPECT_THAT(strDump, HasSubstr(" \\07keymetaA\\04"));
    // The newline right after the kind shows that this key has nothing behind it.
    EXPECT_THAT(strDump, HasSubstr(" \\07version\n"));
}

// New indexes continue from the largest one present, or start at 1 in an empty pool. With {5, 9}
// and size 3 the target is four entries, so 10 and 11 are added.
TEST_F(KeyPool, TopUpAppendsAfterTheLargestIndexAndFollowsTheOption) {
    struct Case {
        const char* pszKeypool; // -keypool, or null for the default
        std::set<int64_t> setBefore;
        // Zero takes the size from -keypool; another value is used in its place, as 3 is in the
        // first case.
        unsigned int nSize;
        std::set<int64_t> setAfter;
    };
    const std::vector<Case> cases = {
        {nullptr, {5, 9}, 3, {5, 9, 10, 11}}, // the gap 6..8 stays
        {"0", {}, 0, {1}},                    // -keypool=0 keeps exactly one entry
        {"-7", {}, 0, {1}},                   // a negative size counts as 0
        {"2", {}, 0, {1, 2, 3}},
        {"2", {1, 2, 3, 4}, 0, {1, 2, 3, 4}}, // a fuller pool is left alone
    };
    for (const Case& c : cases) {
        wallet = std::make_unique<CWallet>("wallet.dat", env);
        // The options outlive a case, so the default has to erase the entry; otherwise a value set
        // earlier would still count.
        if (c.pszKeypool != nullptr)
            mapOptions["-keypool"] = c.pszKeypool;
        else
            mapOptions.erase("-keypool");
        {
            LOCK(wallet->cs_wallet);
            // Sets the indexes in memory without writing records, which is enough here because
            // topping up looks at the set for its count and its largest index.
            wallet->setKeyPool = c.setBefore;
        }
        EXPECT_TRUE(wallet->TopUpKeyPool(c.nSize));
        EXPECT_EQ(Pool(), c.setAfter) << (c.pszKeypool ? c.pszKeypool : "default");
    }
}

// Follows one key through each end a reservation can have: held, put back, consumed, and still
// held at shutdown.
TEST_F(KeyPool, ReserveReturnAndKeepSurviveARestart) {
    mapOptions["-keypool"] = "4"; // five entries
    CPublicKey pubHeld, pubReturned, pubKept;
    {
        CReserveKey held(wallet.get()), returned(wallet.get()), kept(wallet.get());
        CPublicKey pubAgain;
        ASSERT_TRUE(held.GetReservedKey(pubHeld));         // 1; the pool is 2..5
        ASSERT_TRUE(returned.GetReservedKey(pubReturned)); // 2; topped up to 3..6
        ASSERT_TRUE(kept.GetReservedKey(pubKept));         // 3; topped up to 4..7
        EXPECT_EQ(held.PoolIndex(), 1);
        // A second call on the same reservation takes nothing further from the pool; it hands out
        // the key it already holds.
        ASSERT_TRUE(held.GetReservedKey(pubAgain)); // the same key while it is held
        EXPECT_EQ(pubAgain, pubHeld);
        returned.PutBack();
        kept.Consume();
        // Index 1 is absent because it is still held, 2 is back, and 3 is gone for good.
        EXPECT_EQ(Pool(), (std::set<int64_t>{2, 4, 5, 6, 7}));

        // A reservation still held when the process stops is neither returned nor erased.
        CShutdownFlag shutdown;
        // Declared after the shutdown flag, so it is destroyed first, while the flag is still set,
        // and skips the put-back. The flag is cleared next, and held is destroyed after that in
        // the ordinary way. Swapping the two declarations would lose the shutdown case.
        CReserveKey stopping(wallet.get());
        CPublicKey pub;
        ASSERT_TRUE(stopping.GetReservedKey(pub));
        EXPECT_EQ(stopping.PoolIndex(), 2);
        // The pool already has its five entries, so nothing is added, and the index put back
        // yields the same key as before.
        EXPECT_EQ(pub, pubReturned);
        // Reservations live in memory alone: held, put back at the end of this scope, changes nothing on disk.
    }

    // The new wallet learns its pool from the records alone, so an index whose reservation was
    // open at shutdown is available again.
    Restart();
    // Index 3 was kept: its record went. Indexes 1 (held) and 2 (returned, then held at shutdown) are back.
    std::set<int64_t> setExpected = {1, 2, 4, 5, 6, 7};
    EXPECT_EQ(Pool(), setExpected);
    int64_t nIndex = 0;
    CKeyPoolEntry entry;
    // Six entries are above the target of five, so these two reservations add no keys and simply
    // return the two lowest.
    wallet->ReserveKeyFromKeyPool(nIndex, entry);
    EXPECT_EQ(nIndex, 1);
    EXPECT_EQ(entry.vchPubKey, pubHeld);
    wallet->ReserveKeyFromKeyPool(nIndex, entry);
    EXPECT_EQ(nIndex, 2);
    EXPECT_EQ(entry.vchPubKey, pubReturned);
    EXPECT_TRUE(wallet->HasKey(pubKept.ComputeKeyID())); // a kept key stays in the wallet
}

TEST_F(KeyPool, ThreadsReservingAtOnceNeverShareAnIndex) {
    mapOptions["-keypool"] = "10";
    constexpr int THREADS = 4, RESERVATIONS = 9;
    // Sized before the threads start, and each thread appends only to its own element, so the
    // results need no lock.
    std::vector<std::vector<int64_t>> vKept(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < RESERVATIONS; i++) {
                // Made anew on each pass: its destructor puts the index back unless Consume() ran
                // before the pass ended.
                CReserveKey reserve(wallet.get());
                CPublicKey pub;
                // An early return leaves this thread's list short, and the total checked after the
                // joins reveals it.
                if (!reserve.GetReservedKey(pub)) return;
                vKept[t].push_back(reserve.PoolIndex());
                if (i % 3 == 0) continue; // put back when it goes
                reserve.Consume();
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<int64_t> setKept;
    size_t nReservations = 0;
    for (int t = 0; t < THREADS; t++)
        for (size_t i = 0; i < vKept[t].size(); i++) {
            nReservations++;
            // Positions 0, 3 and 6 of each list were put back and may rightly turn up again, in
            // another thread too. Only the other six of each thread, 24 in all, have to be
            // distinct.
            if (i % 3 != 0) {
                EXPECT_TRUE(setKept.insert(vKept[t][i]).second) << "index kept twice";
            }
        }
    EXPECT_EQ(nReservations, size_t{THREADS * RESERVATIONS});
    // What was kept is out of the pool and the file; everything else is in both.
    std::set<int64_t> setRecords;
    for (const auto& [key, value] : RecordsOfType(WALLET_RECORD_POOL)) {
        CDataStream ss(key, STREAM_DISK, CLIENT_VERSION_NUMBER);
        int64_t nIndex = 0;
        ss >> nIndex;
        setRecords.insert(nIndex);
    }
    // With all threads joined no reservation is open, so the file and the set in memory must agree
    // exactly.
    EXPECT_EQ(setRecords, Pool());
    for (int64_t nIndex : setKept)
        EXPECT_EQ(setRecords.count(nIndex), 0u);
}

TEST_F(KeyPool, LockedWalletWithEmptyPoolFallsBackToTheDefaultKey) {
    // A store without keys that is locked becomes encrypted and locked: the pool cannot grow.
    ASSERT_TRUE(wallet->LockKeys());
    ASSERT_TRUE(IsWalletLocked(*wallet));
    EXPECT_FALSE(wallet->TopUpKeyPool());
    EXPECT_FALSE(wallet->NewKeyPool());

    CPublicKey pub;
    // The second argument says whether the default key may stand in when the pool has nothing to
    // give.
    EXPECT_FALSE(wallet->TakePoolKey(pub, false));
    EXPECT_FALSE(wallet->TakePoolKey(pub, true)); // no default key yet
    {
        CReserveKey reserve(wallet.get());
        EXPECT_FALSE(reserve.GetReservedKey(pub));
    }

    const CPublicKey pubDefault = FixtureKey(1, false).GetPubKey();
    {
        LOCK(wallet->cs_wallet);
        ASSERT_TRUE(wallet->StoreDefaultKey(pubDefault));
    }
    CReserveKey reserve(wallet.get());
    const std::string strLog = LoggedText([&] { EXPECT_TRUE(reserve.GetReservedKey(pub)); });
    EXPECT_EQ(pub, pubDefault);
    // Index -1 says that the key came from no pool entry.
    EXPECT_EQ(reserve.PoolIndex(), -1);
    EXPECT_EQ(strLog, "CReserveKey::GetReservedKey(): Warning: Using default key instead of a new key, top up your "
                      "keypool!");
    EXPECT_TRUE(wallet->TakePoolKey(pub, true));
    EXPECT_EQ(pub, pubDefault);
    EXPECT_FALSE(wallet->TakePoolKey(pub, false));
}

TEST_F(KeyPool, TakePoolKeyKeepsAPoolKeyOrMakesOneOutsideThePool) {
    // Two entries, 1 and 2. Index 1 is taken and consumed in one call, which leaves 2 in the pool
    // and one record in the file.
    mapOptions["-keypool"] = "1";
    CPublicKey pub;
    ASSERT_TRUE(wallet->TakePoolKey(pub, false));
    EXPECT_EQ(Pool(), (std::set<int64_t>{2}));
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_POOL).size(), 1u); // index 1 is kept: its record went
    EXPECT_TRUE(wallet->HasKey(pub.ComputeKeyID()));
}

TEST_F(KeyPool, DamagedOrForeignPoolEntriesAreRefused) {
    mapOptions["-keypool"] = "1";
    ASSERT_TRUE(wallet->TopUpKeyPool());
    std::set<CKeyID> setIds;
    wallet->GetAllReserveKeyHashes(setIds);
    ASSERT_EQ(setIds.size(), 2u);
    for (const auto& [key, value] : RecordsOfType(WALLET_RECORD_POOL)) {
        CDataStream ss(value, STREAM_DISK, CLIENT_VERSION_NUMBER);
        CKeyPoolEntry entry;
        ss >> entry;
        EXPECT_EQ(setIds.count(entry.vchPubKey.ComputeKeyID()), 1u);
    }

    // One replacement key with the message expected from each of the two readers of the pool.
    struct Case {
        CPublicKey pubKey;
        const char* pszReserve;
        const char* pszAll;
    };
    // The first key has 20 bytes, which is no valid public key length; the second is well formed,
    // but the wallet does not hold it.
    const std::vector<Case> cases = {
        {CPublicKey(std::vector<unsigned char>(20, 2)), "ReserveKeyFromKeyPool() : invalid key in key pool",
         "GetAllReserveKeyHashes() : invalid key in key pool"},
        {FixtureKey(7).GetPubKey(), "ReserveKeyFromKeyPool() : unknown key in key pool",
         "GetAllReserveKeyHashes() : unknown key in key pool"},
    };
    for (const Case& c : cases) {
        {
            // The scope closes this handle before the wallet reads the replaced record.
            CWalletDB db("wallet.dat", "r+", env);
            ASSERT_TRUE(db.StorePoolRecord(1, CKeyPoolEntry(5, c.pubKey)));
        }
        {
            LOCK(wallet->cs_wallet);
            // Restores both indexes for each case, whatever the last refused reservation left
            // behind. Two entries meet the target, so nothing is topped up, and the damaged index
            // 1 is the smallest and is picked first.
            wallet->setKeyPool = {1, 2};
        }
        try {
            wallet->GetAllReserveKeyHashes(setIds);
            ADD_FAILURE() << "accepted " << c.pszAll;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.pszAll);
        }
        int64_t nIndex = 0;
        CKeyPoolEntry entry;
        try {
            wallet->ReserveKeyFromKeyPool(nIndex, entry);
            ADD_FAILURE() << "accepted " << c.pszReserve;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.pszReserve);
        }
    }

    // A missing record.
    {
        LOCK(wallet->cs_wallet);
        // No record was written for index 40, so the read itself fails before any key can be
        // checked.
        wallet->setKeyPool = {40};
    }
    try {
        wallet->GetAllReserveKeyHashes(setIds);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GetAllReserveKeyHashes() : read failed");
    }
}

TEST_F(KeyPool, CompressedKeysOnceTheMaximumAllowsThem) {
    const CPublicKey pubOld = wallet->GenerateNewKey();
    EXPECT_EQ(pubOld.Raw().size(), PUBKEY_UNCOMPRESSED_SIZE);
    EXPECT_EQ(wallet->WalletVersion(), WALLET_VERSION_BASE);
    EXPECT_TRUE(RecordsOfType(WALLET_RECORD_MINVERSION).empty());

    // Raises only what the wallet may use; the version in force and its record are checked after
    // the next key is made.
    ASSERT_TRUE(wallet->RaiseMaxVersion(WALLET_VERSION_COMPRESSED));
    const CPublicKey pubNew = wallet->GenerateNewKey();
    EXPECT_EQ(pubNew.Raw().size(), PUBKEY_COMPRESSED_SIZE);
    EXPECT_EQ(wallet->WalletVersion(), WALLET_VERSION_COMPRESSED);
    const auto minversion = RecordsOfType(WALLET_RECORD_MINVERSION);
    ASSERT_EQ(minversion.size(), 1u);
    EXPECT_EQ(minversion[0].second, SerializedInt(WALLET_VERSION_COMPRESSED));

    // Each key's metadata holds its creation time, and the birthday is the oldest.
    {
        LOCK(wallet->cs_wallet);
        EXPECT_EQ(wallet->mapKeyMeta[pubNew.ComputeKeyID()].nCreatedTime, WALLET_TEST_TIME);
        EXPECT_EQ(wallet->nEarliestKeyTime, WALLET_TEST_TIME);
    }
}

TEST_F(KeyPool, ScriptsAreWrittenOnceAndOversizedOnesNeverLoad) {
    CScript script;
    // Pushes the 30 bytes as data, so the script is 31 bytes long with its push opcode, well
    // within the limit.
    script << std::vector<unsigned char>(30, 1);
    const CScriptID scriptId(KeyHash160(script.begin(), script.end()));
    EXPECT_TRUE(wallet->AddCScript(script));
    EXPECT_FALSE(wallet->AddCScript(script)); // the record exists: not overwritten, reported
    EXPECT_TRUE(wallet->HasRedeemScript(scriptId));
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_CSCRIPT).size(), 1u);

    const std::vector<unsigned char> vchBig(521, 0x51);
    // Built from the raw bytes, not by a push, so the script is exactly 521 bytes, one over the
    // limit of 520.
    const CScript big(vchBig.begin(), vchBig.end());
    const CScriptID bigId(KeyHash160(big.begin(), big.end()));
    bool fLoaded = false;
    const std::string strLog = LoggedText([&] { fLoaded = wallet->LoadCScript(big); });
    // Loading reports success although the script is left out, so an oversized record is a warning
    // and not a load error.
    EXPECT_TRUE(fLoaded);
    EXPECT_FALSE(wallet->HasRedeemScript(bigId));
    EXPECT_THAT(strLog, HasSubstr("LoadCScript: Warning: This wallet contains a redeemScript of size 521 which "
                                  "exceeds maximum size 520 thus can never be redeemed. Do not use address "));
}

TEST_F(KeyPool, KeyCreationTimesFromMetadataOrTheFirstBlockPayingTheKey) {
    CIndexChain chain;
    std::vector<uint32_t> vTimes;
    // 301 blocks at heights 0..300, 600 seconds apart, so a height's time is the start plus 600
    // times the height.
    for (uint32_t i = 0; i <= 300; i++)
        vTimes.push_back(TEST_DAY_START + 600 * i);
    const std::vector<CBlockIndexEntry*> blocks = chain.Extend(nullptr, vTimes);
    chain.SetBestChain(blocks.back());

    const CKey keyMeta = FixtureKey(1), keyEarly = FixtureKey(2), keyLate = FixtureKey(3), keyUnpaid = FixtureKey(4);
    ASSERT_TRUE(wallet->LoadKeyMeta(keyMeta.GetPubKey(), CKeyMetaRecord(12345)));
    // The qualified call goes straight to the base key store, so keyMeta remains the one key given
    // metadata here.
    for (const CKey* pkey : {&keyMeta, &keyEarly, &keyLate, &keyUnpaid})
        ASSERT_TRUE(wallet->CCryptoKeyStore::AddKey(*pkey));

    auto PayingTx = [&](const CKey& key, CBlockIndexEntry* pindex) {
        CChainTx tx;
        CScript script;
        script.PayToDestination(CDestination(key.GetPubKey().ComputeKeyID()));
        tx.vout.emplace_back(1, script);
        // Ties the transaction to its block; the height that counts for the key is found through
        // this hash.
        tx.hashBlock = pindex->BlockHash();
        return tx;
    };
    // Paid at height 100 and again at 120: the lower counts. Paid at 200, above the limit 300 - 144 = 156.
    const CChainTx txEarly = PayingTx(keyEarly, blocks[120]), txEarlier = PayingTx(keyEarly, blocks[100]);
    const CChainTx txLate = PayingTx(keyLate, blocks[200]);

    LOCK2(cs_main, wallet->cs_wallet);
    std::map<CKeyID, int64_t> mapBirth;
    wallet->KeyCreationTimes(mapBirth);
    // Block 156 is 93600 seconds after the start; less 7200 that is 86400, the time of block 144.
    const int64_t nLimitTime = blocks[156]->BlockTime() - 7200;
    EXPECT_EQ(mapBirth[keyMeta.GetPubKey().ComputeKeyID()], 12345);
    EXPECT_EQ(mapBirth[keyUnpaid.GetPubKey().ComputeKeyID()], nLimitTime);
    EXPECT_EQ(mapBirth.size(), 4u);

    // Each key starts at the limit block, and a payment can only move it lower: 156 becomes 100
    // for keyEarly, while height 200 leaves keyLate where it was.
    std::map<CKeyID, CBlockIndexEntry*> mapFirst = {{keyEarly.GetPubKey().ComputeKeyID(), blocks[156]},
                                                    {keyLate.GetPubKey().ComputeKeyID(), blocks[156]},
                                                    {keyUnpaid.GetPubKey().ComputeKeyID(), blocks[156]}};
    wallet->LowerKeyBirthBlocks({&txEarly, &txEarlier, &txLate}, mapFirst);
    EXPECT_EQ(mapFirst[keyEarly.GetPubKey().ComputeKeyID()], blocks[100]);
    EXPECT_EQ(mapFirst[keyLate.GetPubKey().ComputeKeyID()], blocks[156]);
    EXPECT_EQ(mapFirst[keyUnpaid.GetPubKey().ComputeKeyID()], blocks[156]);
}

} // namespace

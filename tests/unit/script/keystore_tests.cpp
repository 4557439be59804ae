/*
 * Exercises the plain and the encrypting key store, from adding keys to fetching them back in each
 * state. A store starts plain, enters encrypted mode by one of several calls, and is then locked
 * or unlocked but not plain again; the tests walk these steps in order. KeyMaker draws keys and
 * master keys from a seed, PlainFixture fills a store with them, TestStore watches the virtual
 * AddEncryptedKey, and SignalProbe listens to LockStateChanged. ExpectFetchesSame is the shared
 * check that a key comes back whole through all three fetch calls.
 */
#include "script/keystore.h"

#include "crypto/hash.h"
#include "crypto/keycrypter.h"

#include "testutil/seededdraws.h"
#include "testutil/tempdatadir.h"

#include <algorithm>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Reproducible keys and master keys.
class KeyMaker {
public:
    // The bytes drawn depend on the seed and on the order of calls, so a new draw in the middle of
    // a test changes the keys made after it.
    explicit KeyMaker(uint64_t nSeed) : draws(nSeed) {}

    CLockedBytes Bytes32() {
        CLockedBytes v(32);
        draws.Fill(v.data(), v.size());
        return v;
    }
    CKey Key(bool fCompressed) {
        CKey key;
        // SetSecret returns false for 32 bytes that are no valid private key, such as zero; the
        // condition itself draws again until a secret is accepted, so the body stays empty.
        while (!key.SetSecret(Bytes32(), fCompressed)) {
        }
        return key;
    }

private:
    CSeededDraws draws;
};

// A script of n copies of one byte.
CScript Filled(size_t n, unsigned char b) {
    // The iterator constructor takes the bytes as the script itself and adds no push prefix, so
    // Filled(520, 0x51) is exactly 520 bytes long.
    const Bytes v(n, b);
    return CScript(v.begin(), v.end());
}

// The id is computed from the public key in its current form, so the compressed and uncompressed
// forms of one secret have different ids.
CKeyID IdOf(const CKey& key) { return key.GetPubKey().ComputeKeyID(); }

// Builds an encrypted record as the store reads it, with the double SHA-256 of the public key as
// IV. Secret and public key are separate arguments so that a test can pair a public key with
// another key's secret. The form flag is dropped: only the public key carries it.
std::vector<unsigned char> EncryptFor(const CLockedBytes& vMasterKey, const CKey& secretKey, const CPublicKey& pubKey) {
    bool fCompressed = false;
    std::vector<unsigned char> vchCrypted;
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns one.
    EXPECT_TRUE(EncryptKeySecret(vMasterKey, secretKey.GetSecret(fCompressed), DoubleSha256(pubKey.Raw()), vchCrypted));
    return vchCrypted;
}

// A store as the wallet builds one: it sees the protected parts (the plain map through the base's HasKey, the
// mutex) and records what reaches AddEncryptedKey, which it can make fail after a number of calls.
class TestStore : public CCryptoKeyStore {
public:
    // Ids in call order with repeats kept; failed calls are not recorded. Its size is also the
    // count that nFailAfter is compared with, so clearing it restarts that count.
    std::vector<CKeyID> vEncryptedAdds;
    // A negative value forces no failure. With 2, two calls succeed and the third fails, because
    // it finds two ids recorded.
    int nFailAfter = -1;

    bool AddEncryptedKey(const CPublicKey& pubKey, const std::vector<unsigned char>& vchCrypted) override {
        // The base runs first, so a forced failure comes after the entry has reached the encrypted
        // map. The count of 3 in the "third write fails" case depends on this order.
        if (!CCryptoKeyStore::AddEncryptedKey(pubKey, vchCrypted)) return false;
        if (nFailAfter >= 0 && static_cast<int>(vEncryptedAdds.size()) >= nFailAfter) return false;
        vEncryptedAdds.push_back(pubKey.ComputeKeyID());
        return true;
    }
    bool HasPlainKey(const CKeyID& keyId) const { return CBasicKeyStore::HasKey(keyId); }
    CRecursiveMutex& Mutex() const { return cs_KeyStore; }
};

// Counts LockStateChanged and checks, from another thread, that cs_KeyStore is free while handlers run.
struct SignalProbe {
    int nRaised = 0;
    // Once false it stays false. It is also true when no handler has run, so it means something
    // only together with nRaised.
    bool fAllFree = true;
    CCryptoKeyStore* pLast = nullptr;

    // The handler keeps the address of this probe and a reference to the store, so the probe must
    // not be moved and must live as long as the store can raise the signal.
    explicit SignalProbe(TestStore& store) {
        store.LockStateChanged.connect([this, &store](CCryptoKeyStore* p) {
            nRaised++;
            pLast = p;
            // The mutex is recursive: a try from the raising thread would succeed even if that
            // thread held it, so another thread has to try. The get() waits for the answer, which
            // keeps the check inside the handler's run.
            const bool fFree = std::async(std::launch::async, [&store] {
                                   TRY_LOCK(store.Mutex(), lockStore);
                                   return lockStore.owns_lock();
                               }).get();
            fAllFree = fAllFree && fFree;
        });
    }
};

// A store holding a mix of compressed and uncompressed plain keys.
struct PlainFixture {
    KeyMaker maker{0x6b657973};
    TestStore store;
    std::vector<CKey> keys;
    // Initialized before the constructor's body runs, so it is drawn ahead of the keys. It uses
    // maker, which must therefore stay declared above it.
    CLockedBytes vMasterKey = maker.Bytes32();

    // Even positions are compressed and odd ones uncompressed, so keys[0] is compressed and a
    // fixture of two holds one of each form.
    explicit PlainFixture(int nKeys = 6) {
        for (int i = 0; i < nKeys; i++) {
            keys.push_back(maker.Key(i % 2 == 0));
            EXPECT_TRUE(store.AddKey(keys.back()));
        }
    }
    std::set<CKeyID> Ids() const {
        std::set<CKeyID> ids;
        for (const CKey& key : keys)
            ids.insert(IdOf(key));
        return ids;
    }
};

// A failed ASSERT leaves only this helper, and the calling test goes on. The store must be plain
// or unlocked, since a locked one gives out no secret.
void ExpectFetchesSame(const CKeyStore& store, const CKey& key) {
    CKey fetched;
    ASSERT_TRUE(store.FetchKey(IdOf(key), fetched));
    EXPECT_EQ(fetched.GetPubKey(), key.GetPubKey());
    EXPECT_EQ(fetched.IsCompressed(), key.IsCompressed());
    // The out flag starts as the opposite of the right answer, so a FetchSecret that does not
    // write it is noticed. GetSecret fills fCompressedIn below, before the two flags are compared.
    bool fCompressedIn = false, fCompressedOut = !key.IsCompressed();
    CLockedBytes vchSecret;
    ASSERT_TRUE(store.FetchSecret(IdOf(key), vchSecret, fCompressedOut));
    EXPECT_EQ(vchSecret, key.GetSecret(fCompressedIn));
    EXPECT_EQ(fCompressedOut, fCompressedIn);
    CPublicKey pubKey;
    ASSERT_TRUE(store.FetchPubKey(IdOf(key), pubKey));
    EXPECT_EQ(pubKey, key.GetPubKey());
}

TEST(BasicKeyStore, KeysRoundTripInTheirOwnForm) {
    KeyMaker maker(1);
    CBasicKeyStore store;
    const CKey compressed = maker.Key(true), uncompressed = maker.Key(false);
    EXPECT_TRUE(store.AddKey(compressed));
    EXPECT_TRUE(store.AddKey(uncompressed));
    EXPECT_TRUE(store.AddKey(compressed));
    ExpectFetchesSame(store, compressed);
    ExpectFetchesSame(store, uncompressed);

    // The other form of a stored key has another id, which the store does not hold.
    CKey otherForm = compressed;
    otherForm.UseUncompressedForm();
    EXPECT_FALSE(store.HasKey(IdOf(otherForm)));

    // The out set is replaced, not added to; a key added twice is one entry.
    std::set<CKeyID> ids = {IdOf(otherForm)};
    store.ListKeyIds(ids);
    EXPECT_EQ(ids, (std::set<CKeyID>{IdOf(compressed), IdOf(uncompressed)}));

    const CKeyID unknown = IdOf(maker.Key(true));
    CKey keyOut = compressed;
    CPublicKey pubKeyOut;
    CLockedBytes vchSecret;
    bool fCompressed = false;
    EXPECT_FALSE(store.HasKey(unknown));
    EXPECT_FALSE(store.FetchKey(unknown, keyOut));
    EXPECT_FALSE(store.FetchPubKey(unknown, pubKeyOut));
    EXPECT_FALSE(store.FetchSecret(unknown, vchSecret, fCompressed));
}

// Covers an empty key and one built from a public key alone. Both must raise key_error instead of
// returning false, and the basic store must list no id afterwards.
TEST(BasicKeyStore, KeyWithoutPrivatePartThrows) {
    KeyMaker maker(2);
    CKey publicOnly;
    ASSERT_TRUE(publicOnly.SetPubKey(maker.Key(true).GetPubKey()));
    for (const CKey& key : {CKey(), publicOnly}) {
        CBasicKeyStore basic;
        CCryptoKeyStore crypto;
        EXPECT_THROW((void)basic.AddKey(key), key_error);
        EXPECT_THROW((void)crypto.AddKey(key), key_error);
        std::set<CKeyID> ids;
        basic.ListKeyIds(ids);
        EXPECT_TRUE(ids.empty());
    }
}

TEST(BasicKeyStore, RedeemScriptLimitAndLookup) {
    CTempDataDir dataDir;
    CBasicKeyStore store;
    const CScript longest = Filled(520, 0x51);
    const CScript tooLong = Filled(521, 0x51);
    const CScriptID longestId(KeyHash160(longest.begin(), longest.end()));
    const CScriptID tooLongId(KeyHash160(tooLong.begin(), tooLong.end()));

    EXPECT_TRUE(store.AddCScript(longest));
    // The log is still empty after the longest allowed script, so the error line read next comes
    // from the refused one.
    EXPECT_EQ(dataDir.ReadLog(), "");
    EXPECT_FALSE(store.AddCScript(tooLong));
    EXPECT_EQ(dataDir.ReadLog(), "ERROR: CBasicKeyStore::AddCScript() : redeemScripts > 520 bytes are invalid\n");
    EXPECT_TRUE(store.HasRedeemScript(longestId));
    EXPECT_FALSE(store.HasRedeemScript(tooLongId));

    const CScript empty;
    const CScriptID emptyId(KeyHash160(empty.begin(), empty.end()));
    EXPECT_TRUE(store.AddCScript(empty));
    EXPECT_TRUE(store.AddCScript(empty));
    // Starts with three bytes so that the empty result below shows that the lookup wrote to it.
    CScript found = Filled(3, 0x00);
    ASSERT_TRUE(store.FindRedeemScript(emptyId, found));
    EXPECT_TRUE(found.empty());
    ASSERT_TRUE(store.FindRedeemScript(longestId, found));
    EXPECT_EQ(found, longest);
    // A failed lookup must leave the out script alone: it still holds the 520 bytes from the
    // lookup before.
    EXPECT_FALSE(store.FindRedeemScript(tooLongId, found));
    EXPECT_EQ(found, longest);
}

TEST(CryptoKeyStore, PlainModeActsAsTheBasicStore) {
    PlainFixture f;
    EXPECT_FALSE(f.store.IsEncrypted());
    EXPECT_FALSE(f.store.IsLocked());
    for (const CKey& key : f.keys) {
        EXPECT_TRUE(f.store.HasPlainKey(IdOf(key)));
        ExpectFetchesSame(f.store, key);
    }
    std::set<CKeyID> ids;
    f.store.ListKeyIds(ids);
    EXPECT_EQ(ids, f.Ids());
    // In plain mode AddKey does not pass through the virtual AddEncryptedKey.
    EXPECT_TRUE(f.store.vEncryptedAdds.empty());
}

TEST(CryptoKeyStore, EncryptAllKeysLeavesALockedStoreThatUnlocksWithTheSameKey) {
    PlainFixture f;
    SignalProbe probe(f.store);
    const CScript script = Filled(30, 0xac);
    ASSERT_TRUE(f.store.AddCScript(script));

    ASSERT_TRUE(f.store.EncryptAllKeys(f.vMasterKey));
    EXPECT_TRUE(f.store.IsEncrypted());
    EXPECT_TRUE(f.store.IsLocked());
    // Encrypting leaves the store locked but raises no signal. The unlock below brings the count
    // to 1 and LockKeys brings it to 2.
    EXPECT_EQ(probe.nRaised, 0);
    // Every key went through the virtual AddEncryptedKey, in key-id order, and no plain entry is left.
    const std::set<CKeyID> expected = f.Ids();
    // Comparing vectors checks order and count together; a comparison of sets would miss a key
    // written twice.
    EXPECT_EQ(f.store.vEncryptedAdds, std::vector<CKeyID>(expected.begin(), expected.end()));

    std::set<CKeyID> ids;
    f.store.ListKeyIds(ids);
    EXPECT_EQ(ids, f.Ids());
    for (const CKey& key : f.keys) {
        EXPECT_FALSE(f.store.HasPlainKey(IdOf(key)));
        EXPECT_TRUE(f.store.HasKey(IdOf(key)));
        CPublicKey pubKey;
        ASSERT_TRUE(f.store.FetchPubKey(IdOf(key), pubKey));
        EXPECT_EQ(pubKey, key.GetPubKey());
        // Locked: no secret comes out, whichever way it is asked for.
        CKey keyOut;
        CLockedBytes vchSecret;
        bool fCompressed = false;
        EXPECT_FALSE(f.store.FetchKey(IdOf(key), keyOut));
        EXPECT_FALSE(f.store.FetchSecret(IdOf(key), vchSecret, fCompressed));
        EXPECT_TRUE(vchSecret.empty());
    }
    EXPECT_TRUE(f.store.HasRedeemScript(CScriptID(KeyHash160(script.begin(), script.end()))));

    ASSERT_TRUE(f.store.UnlockWithMasterKey(f.vMasterKey));
    EXPECT_FALSE(f.store.IsLocked());
    for (const CKey& key : f.keys)
        ExpectFetchesSame(f.store, key);
    EXPECT_EQ(probe.nRaised, 1);
    EXPECT_EQ(probe.pLast, &f.store);
    EXPECT_TRUE(probe.fAllFree);

    ASSERT_TRUE(f.store.LockKeys());
    EXPECT_TRUE(f.store.IsLocked());
    CKey keyOut;
    EXPECT_FALSE(f.store.FetchKey(IdOf(f.keys[0]), keyOut));
    EXPECT_EQ(probe.nRaised, 2);
    EXPECT_TRUE(probe.fAllFree);
}

TEST(CryptoKeyStore, EncryptAllKeysRunsOnce) {
    PlainFixture f;
    ASSERT_TRUE(f.store.EncryptAllKeys(f.vMasterKey));
    // Refused while locked and, after the unlock below, while unlocked, even with the master key
    // already in use.
    EXPECT_FALSE(f.store.EncryptAllKeys(f.vMasterKey));
    ASSERT_TRUE(f.store.UnlockWithMasterKey(f.vMasterKey));
    EXPECT_FALSE(f.store.EncryptAllKeys(f.vMasterKey));

    // A store that holds loaded encrypted keys is encrypted already.
    TestStore loaded;
    ASSERT_TRUE(
        loaded.AddEncryptedKey(f.keys[0].GetPubKey(), EncryptFor(f.vMasterKey, f.keys[0], f.keys[0].GetPubKey())));
    EXPECT_FALSE(loaded.EncryptAllKeys(f.vMasterKey));
}

TEST(CryptoKeyStore, FailedEncryptionKeepsThePlainKeys) {
    // In the last case two of the six writes succeed and the third fails after the base has stored
    // its entry, so three encrypted entries are left. With a master key of the wrong size no entry
    // is written, hence 0.
    struct Case {
        const char* name;
        size_t nMasterKeySize;
        int nFailAfter;
        size_t nEncryptedLeft;
    };
    const Case cases[] = {
        {"master key too short", 31, -1, 0},
        {"empty master key", 0, -1, 0},
        {"third write fails", 32, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainFixture f;
        f.store.nFailAfter = c.nFailAfter;
        f.vMasterKey.resize(c.nMasterKeySize);
        EXPECT_FALSE(f.store.EncryptAllKeys(f.vMasterKey));
        // The switch to encrypted mode stays after a failure. ListKeyIds then answers from the
        // encrypted entries alone, so the six plain keys that are still held do not show in its
        // count.
        EXPECT_TRUE(f.store.IsEncrypted());
        for (const CKey& key : f.keys)
            EXPECT_TRUE(f.store.HasPlainKey(IdOf(key)));
        std::set<CKeyID> ids;
        f.store.ListKeyIds(ids);
        EXPECT_EQ(ids.size(), c.nEncryptedLeft);
    }
}

TEST(CryptoKeyStore, UnlockRefusesWrongMasterKeys) {
    PlainFixture f;
    ASSERT_TRUE(f.store.EncryptAllKeys(f.vMasterKey));
    SignalProbe probe(f.store);
    KeyMaker other(99);

    // Wrong sizes come first: 0, 16 and 31 bytes, the last being the right key without its final
    // byte. The right key with a zero appended, 33 bytes, would pass a check that looked at its
    // first 32 bytes only.
    std::vector<CLockedBytes> wrong = {CLockedBytes(), CLockedBytes(16, 1),
                                       CLockedBytes(f.vMasterKey.begin(), f.vMasterKey.end() - 1)};
    CLockedBytes longer = f.vMasterKey;
    longer.push_back(0);
    wrong.push_back(longer);
    CLockedBytes flipped = f.vMasterKey;
    flipped[31] ^= 0x01;
    wrong.push_back(flipped);
    // Enough random keys that some pass the padding check of the last block (about one in 256) and must be caught
    // by the length check.
    for (int i = 0; i < 2000; i++)
        wrong.push_back(other.Bytes32());

    // About eight of the 2000 random candidates (2000 / 256) can be expected to pass the padding
    // check. The loop stops at the first one accepted, since the store would be unlocked from
    // there on.
    for (const CLockedBytes& candidate : wrong)
        ASSERT_FALSE(f.store.UnlockWithMasterKey(candidate)) << candidate.size();
    EXPECT_TRUE(f.store.IsLocked());
    EXPECT_EQ(probe.nRaised, 0);

    // Once unlocked, a wrong candidate leaves the right master key in place.
    ASSERT_TRUE(f.store.UnlockWithMasterKey(f.vMasterKey));
    // The refused attempt neither locks the store nor raises the signal: nRaised stays at the 1 of
    // the successful unlock.
    EXPECT_FALSE(f.store.UnlockWithMasterKey(flipped));
    EXPECT_FALSE(f.store.IsLocked());
    ExpectFetchesSame(f.store, f.keys[0]);
    EXPECT_EQ(probe.nRaised, 1);
}

TEST(CryptoKeyStore, UnlockChecksTheEntryWithTheLowestIdOnly) {
    KeyMaker maker(7);
    const CLockedBytes vMasterKey = maker.Bytes32();
    std::vector<CKey> keys;
    for (int i = 0; i < 4; i++)
        keys.push_back(maker.Key(i % 2 == 1));
    // After sorting, index 0 is the entry that the unlock checks and index 2 is one that it does
    // not look at.
    std::sort(keys.begin(), keys.end(), [](const CKey& a, const CKey& b) { return IdOf(a) < IdOf(b); });

    // Under the right master key, an entry whose secret is another key's: it decrypts and pads correctly, and
    // only the public-key comparison tells it apart.
    const auto storeWithMismatch = [&](size_t nBad) {
        auto store = std::make_unique<TestStore>();
        for (size_t i = 0; i < keys.size(); i++) {
            // The bad entry gets its neighbour's secret, wrapping at the end: nBad 2 takes the
            // secret of keys[3], nBad 3 would take that of keys[0]. The IV still comes from the
            // entry's own public key, so decryption itself succeeds.
            const CKey& secretKey = i == nBad ? keys[(i + 1) % keys.size()] : keys[i];
            EXPECT_TRUE(
                store->AddEncryptedKey(keys[i].GetPubKey(), EncryptFor(vMasterKey, secretKey, keys[i].GetPubKey())));
        }
        return store;
    };

    // The master key is right, yet the unlock is refused because the first entry's secret does not
    // give its public key.
    EXPECT_FALSE(storeWithMismatch(0)->UnlockWithMasterKey(vMasterKey));
    const auto store = storeWithMismatch(2);
    ASSERT_TRUE(store->UnlockWithMasterKey(vMasterKey));
    ExpectFetchesSame(*store, keys[0]);
    // The damaged entry decrypts to a key, but not to the key of its public key: it is refused, not handed out.
    CKey damaged = keys[0];
    CLockedBytes vchSecret;
    bool fCompressed = false;
    EXPECT_FALSE(store->FetchKey(IdOf(keys[2]), damaged));
    // It began as a copy of keys[0]; the failed fetch must clear it, so that a caller is not left
    // with an earlier key.
    EXPECT_TRUE(damaged.IsEmpty());
    EXPECT_FALSE(store->FetchSecret(IdOf(keys[2]), vchSecret, fCompressed));
    CPublicKey pubKey;
    EXPECT_TRUE(store->FetchPubKey(IdOf(keys[2]), pubKey));

    // A first entry whose encrypted secret is not even a cipher text.
    TestStore garbage;
    ASSERT_TRUE(garbage.AddEncryptedKey(keys[0].GetPubKey(), Bytes(48, 0x5a)));
    EXPECT_FALSE(garbage.UnlockWithMasterKey(vMasterKey));
    // An entry without a secret offers nothing to check a candidate against, and with no other
    // entry to decide, the unlock is refused. A store with no entries at all accepts any candidate
    // instead.
    ASSERT_TRUE(garbage.AddEncryptedKey(keys[0].GetPubKey(), Bytes()));
    EXPECT_FALSE(garbage.UnlockWithMasterKey(vMasterKey));
}

TEST(CryptoKeyStore, UnlockSkipsEntriesStillWaitingForTheirSecret) {
    KeyMaker maker(8);
    const CLockedBytes vMasterKey = maker.Bytes32();
    std::vector<CKey> keys;
    for (int i = 0; i < 3; i++)
        keys.push_back(maker.Key(true));
    std::sort(keys.begin(), keys.end(), [](const CKey& a, const CKey& b) { return IdOf(a) < IdOf(b); });

    // The lowest id has no secret yet (a stealth payment found while locked); the next one decides.
    TestStore store;
    ASSERT_TRUE(store.AddEncryptedKey(keys[0].GetPubKey(), Bytes()));
    for (size_t i = 1; i < keys.size(); i++)
        ASSERT_TRUE(store.AddEncryptedKey(keys[i].GetPubKey(), EncryptFor(vMasterKey, keys[i], keys[i].GetPubKey())));
    CLockedBytes wrong = vMasterKey;
    wrong[0] ^= 0x01;
    // Were the waiting entry taken as proof, this wrong key would be accepted. The refusal shows
    // that the check moved on to keys[1].
    EXPECT_FALSE(store.UnlockWithMasterKey(wrong));
    EXPECT_TRUE(store.IsLocked());
    ASSERT_TRUE(store.UnlockWithMasterKey(vMasterKey));
    ExpectFetchesSame(store, keys[1]);
}

// With no entry to compare against, even a 5-byte candidate is taken. The store starts plain, so
// the unlock call itself also moves it into encrypted mode.
TEST(CryptoKeyStore, EncryptedModeWithoutKeysAcceptsAnyCandidate) {
    for (const CLockedBytes& candidate : {CLockedBytes(32, 7), CLockedBytes(5, 1)}) {
        TestStore store;
        SignalProbe probe(store);
        EXPECT_TRUE(store.UnlockWithMasterKey(candidate));
        EXPECT_TRUE(store.IsEncrypted());
        EXPECT_EQ(probe.nRaised, 1);
        EXPECT_TRUE(probe.fAllFree);
    }
}

TEST(CryptoKeyStore, AddingKeysInEachState) {
    PlainFixture f(2);
    KeyMaker more(11);
    ASSERT_TRUE(f.store.EncryptAllKeys(f.vMasterKey));
    // Drops the two ids recorded by EncryptAllKeys, so that the list compared below holds only the
    // later additions.
    f.store.vEncryptedAdds.clear();

    // Locked: a new key is refused, an encrypted one (as loaded from the wallet file) is taken.
    const CKey refused = more.Key(true);
    EXPECT_FALSE(f.store.AddKey(refused));
    EXPECT_FALSE(f.store.HasKey(IdOf(refused)));
    const CKey loaded = more.Key(false);
    EXPECT_TRUE(f.store.AddEncryptedKey(loaded.GetPubKey(), EncryptFor(f.vMasterKey, loaded, loaded.GetPubKey())));
    EXPECT_TRUE(f.store.HasKey(IdOf(loaded)));
    EXPECT_TRUE(f.store.AddCScript(Filled(10, 0x00)));

    // Unlocked: new keys are encrypted through the virtual AddEncryptedKey, never kept plain.
    ASSERT_TRUE(f.store.UnlockWithMasterKey(f.vMasterKey));
    const CKey added = more.Key(true), addedUncompressed = more.Key(false);
    EXPECT_TRUE(f.store.AddKey(added));
    EXPECT_TRUE(f.store.AddKey(addedUncompressed));
    // Adding a key again succeeds and goes through AddEncryptedKey once more, so its id is
    // recorded twice but listed once.
    EXPECT_TRUE(f.store.AddKey(added));
    EXPECT_EQ(f.store.vEncryptedAdds,
              (std::vector<CKeyID>{IdOf(loaded), IdOf(added), IdOf(addedUncompressed), IdOf(added)}));
    for (const CKey& key : {loaded, added, addedUncompressed, f.keys[0], f.keys[1]}) {
        EXPECT_FALSE(f.store.HasPlainKey(IdOf(key)));
        ExpectFetchesSame(f.store, key);
    }
    std::set<CKeyID> ids;
    f.store.ListKeyIds(ids);
    // Two keys of the fixture, plus loaded, added and addedUncompressed; the refused key left no
    // entry.
    EXPECT_EQ(ids.size(), 5u);

    // Locked again, the new keys are as unreachable as the old ones.
    ASSERT_TRUE(f.store.LockKeys());
    CKey keyOut;
    EXPECT_FALSE(f.store.FetchKey(IdOf(added), keyOut));
    CPublicKey pubKey;
    EXPECT_TRUE(f.store.FetchPubKey(IdOf(added), pubKey));
}

TEST(CryptoKeyStore, NoWayBackToPlainMode) {
    // Each way into encrypted mode, on a store without plain keys.
    KeyMaker maker(13);
    const CKey key = maker.Key(true);
    const CLockedBytes vMasterKey = maker.Bytes32();
    // Every entry uses the same master key as the unlock in the loop. This matters for
    // AddEncryptedKey, whose store then holds a key that the candidate is checked against.
    const std::vector<std::pair<const char*, std::function<bool(TestStore&)>>> entries = {
        {"EncryptAllKeys", [&](TestStore& s) { return s.EncryptAllKeys(vMasterKey); }},
        {"AddEncryptedKey",
         [&](TestStore& s) {
             return s.AddEncryptedKey(key.GetPubKey(), EncryptFor(vMasterKey, key, key.GetPubKey()));
         }},
        {"LockKeys", [&](TestStore& s) { return s.LockKeys(); }},
        {"UnlockWithMasterKey", [&](TestStore& s) { return s.UnlockWithMasterKey(vMasterKey); }},
        {"EnterEncryptedMode", [&](TestStore& s) { return s.EnterEncryptedMode(); }},
    };
    for (const auto& [name, enter] : entries) {
        SCOPED_TRACE(name);
        TestStore store;
        ASSERT_TRUE(enter(store));
        EXPECT_TRUE(store.IsEncrypted());
        // Neither locking, unlocking nor anything else goes back; a key added unlocked is never plain.
        EXPECT_TRUE(store.EnterEncryptedMode());
        EXPECT_TRUE(store.LockKeys());
        EXPECT_TRUE(store.IsLocked());
        EXPECT_FALSE(store.AddKey(key));
        EXPECT_TRUE(store.UnlockWithMasterKey(vMasterKey));
        // Works only after the unlock above, because the store needs the master key to encrypt the
        // new secret; the same call failed while locked.
        EXPECT_TRUE(store.AddKey(key));
        EXPECT_FALSE(store.HasPlainKey(IdOf(key)));
        EXPECT_TRUE(store.IsEncrypted());
        EXPECT_FALSE(store.EncryptAllKeys(vMasterKey));
    }
}

// One plain key is enough to refuse these four calls, and each must leave the store as it was.
// EncryptAllKeys is not among them, as it is the call that converts plain keys.
TEST(CryptoKeyStore, PlainKeysBlockEveryWayIntoEncryptedMode) {
    PlainFixture f(1);
    SignalProbe probe(f.store);
    const CKey other = f.maker.Key(true);
    EXPECT_FALSE(f.store.AddEncryptedKey(other.GetPubKey(), EncryptFor(f.vMasterKey, other, other.GetPubKey())));
    EXPECT_FALSE(f.store.LockKeys());
    EXPECT_FALSE(f.store.UnlockWithMasterKey(f.vMasterKey));
    EXPECT_FALSE(f.store.EnterEncryptedMode());
    EXPECT_FALSE(f.store.IsEncrypted());
    EXPECT_FALSE(f.store.IsLocked());
    EXPECT_FALSE(f.store.HasKey(IdOf(other)));
    EXPECT_TRUE(f.store.vEncryptedAdds.empty());
    EXPECT_EQ(probe.nRaised, 0);
    ExpectFetchesSame(f.store, f.keys[0]);
}

TEST(CryptoKeyStore, LockOnAnEmptyPlainStoreEncryptsIt) {
    TestStore store;
    SignalProbe probe(store);
    EXPECT_TRUE(store.LockKeys());
    EXPECT_TRUE(store.IsEncrypted());
    EXPECT_TRUE(store.IsLocked());
    // Unlike EncryptAllKeys, LockKeys raises the signal even when it also makes the switch from
    // plain mode.
    EXPECT_EQ(probe.nRaised, 1);
    EXPECT_TRUE(probe.fAllFree);
    KeyMaker maker(17);
    EXPECT_FALSE(store.AddKey(maker.Key(false)));
}

TEST(CryptoKeyStore, EncryptedEntriesDecryptingToNoKeyAreRefused) {
    // A damaged record of the wallet file: under the right master key it decrypts, but not to a usable secret.
    KeyMaker maker(19);
    const CLockedBytes vMasterKey = maker.Bytes32();
    const CKey good = maker.Key(true), bad = maker.Key(false);
    TestStore store;
    ASSERT_TRUE(store.AddEncryptedKey(good.GetPubKey(), EncryptFor(vMasterKey, good, good.GetPubKey())));
    // Unlocking happens while the good entry is the only one. Added earlier, a bad entry with a
    // lower id would be the one checked and would block the unlock.
    ASSERT_TRUE(store.UnlockWithMasterKey(vMasterKey));

    // The same IV that the store derives from the public key, so each record decrypts properly and
    // only its content is at fault.
    const uint256 iv = DoubleSha256(bad.GetPubKey().Raw());
    const std::vector<CLockedBytes> secrets = {
        CLockedBytes(32, 0x00), // zero
        CLockedBytes(32, 0xff), // above the group order
        CLockedBytes(31, 0x01), // short
        CLockedBytes(33, 0x01), // long
        CLockedBytes(),         // empty
    };
    for (const CLockedBytes& secret : secrets) {
        std::vector<unsigned char> vchCrypted;
        ASSERT_TRUE(EncryptKeySecret(vMasterKey, secret, iv, vchCrypted));
        // The record is accepted even though the store is unlocked; the damage comes out only when
        // the secret is fetched.
        ASSERT_TRUE(store.AddEncryptedKey(bad.GetPubKey(), vchCrypted));
        CKey keyOut;
        EXPECT_FALSE(store.FetchKey(IdOf(bad), keyOut)) << secret.size();
        CLockedBytes vchSecret;
        bool fCompressed = false;
        EXPECT_FALSE(store.FetchSecret(IdOf(bad), vchSecret, fCompressed));
        CPublicKey pubKey;
        EXPECT_TRUE(store.FetchPubKey(IdOf(bad), pubKey));
    }
    ExpectFetchesSame(store, good);
}

} // namespace

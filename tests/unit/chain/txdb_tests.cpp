/*
 * Tests the LevelDB index of blocks and transactions through CTxDB handles, and the raw bytes it
 * leaves on disk. The first handle opens the shared database behind pSharedTxDb and later handles
 * use the same one, so a test that wants the opening logic to run again must close the database
 * first. Opening checks the stored version, which decides whether the index is kept, replaced or
 * refused. Between TxnBegin and TxnCommit, writes collect in a batch owned by one handle, and
 * reads through that handle look there before LevelDB. Other tests inject write faults or
 * overwrite table files to fix what a failure may and may not do.
 */
#include "testutil/chainfixtures.h"

#include "chain/blockfile.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "testutil/loggedtext.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/shutdown.h"

#include <boost/signals2.hpp>
#include <gtest/gtest.h>
#include <leveldb/db.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The serialized "version" value of this program: 70509 little-endian.
const std::string VERSION_70509("\x6d\x13\x01\x00", 4);
// The version field that leads structured values: 2010002 little-endian.
const std::string CLIENT_VERSION_FIELD("\x92\xab\x1e\x00", 4);

// Builds keys by hand, apart from the serialization under test: one length byte, the text and, in
// the overload below, the 32 hash bytes as they lie in memory. "tx" with a hash gives 1 + 2 + 32 =
// 35 bytes. A single length byte suffices for texts shorter than 253 characters.
std::string Key(const char* pszText) { return std::string(1, static_cast<char>(std::strlen(pszText))) + pszText; }
std::string Key(const char* pszText, const uint256& hash) {
    return Key(pszText) + std::string(reinterpret_cast<const char*>(hash.begin()), 32);
}

class TxDbTest : public ChainTest {
protected:
    std::filesystem::path IndexDir() const { return (GetDataDirectory() / TXDB_DIRECTORY_NAME).string(); }
    std::filesystem::path BlockFile(uint32_t nFile) const { return BlockFilePath(nFile).string(); }

    // Every record of the open shared database, raw.
    static std::map<std::string, std::string> AllRecords() {
        // Needs an open handle, as pSharedTxDb is null otherwise. It reads LevelDB itself, so
        // operations still waiting in a batch do not appear. The iterator is freed on return,
        // which LevelDB requires before the database is closed.
        std::map<std::string, std::string> records;
        std::unique_ptr<leveldb::Iterator> it(pSharedTxDb->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next())
            records[it->key().ToString()] = it->value().ToString();
        return records;
    }

    // Opens the database with the mode and closes it again (which also flushes its log into a table file).
    static void OpenAndClose(const char* pszMode = "cr+") {
        CTxDB db(pszMode);
        db.Close();
    }

    // Table files of the index, oldest first.
    std::vector<std::filesystem::path> TableFiles() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(IndexDir()))
            if (entry.path().extension() == ".ldb") files.push_back(entry.path());
        // LevelDB names its tables with rising, zero-padded numbers, so sorting by name is sorting
        // by age.
        std::sort(files.begin(), files.end());
        return files;
    }

    static void Zero(const std::filesystem::path& path) {
        // The size must be read before the stream truncates the file. Keeping the length makes
        // LevelDB find damaged content rather than a missing or shortened file.
        const auto nSize = std::filesystem::file_size(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(nSize, '\0');
    }

    // A proof-of-work entry whose fields hold different values, so that a field written at the
    // wrong offset shows up. The supply of -1 checks that the sign survives.
    static CStoredBlockIndex WorkEntry() {
        CBlockIndexEntry entry;
        entry.nFile = 1;
        entry.nBlockPos = 8;
        entry.nBlockHeight = 5;
        entry.nMinted = 150 * COIN_UNITS;
        entry.nSupplyTotal = -1;
        entry.nModifier = 0x0123456789abcdefULL;
        entry.hashProof = uint256(77);
        entry.nVersion = 1;
        entry.hashMerkleRoot = uint256(88);
        entry.nTime = 1500000000;
        entry.nBits = 0x1e0fffff;
        entry.nNonce = 99;
        CStoredBlockIndex stored(entry);
        // The entry has no neighbours in memory to take hashes from, so the links are set by hand,
        // with different values to reveal a swap.
        stored.hashPrev = uint256(0x55);
        stored.hashNext = uint256(0x66);
        return stored;
    }
};

TEST_F(TxDbTest, NewDirectoryHoldsOnlyTheVersion) {
    CTxDB db("cr+");
    EXPECT_EQ(db.IndexVersion(), REQUIRED_INDEX_VERSION);
    // The raw listing shows that creating the database writes the version and no other record.
    const std::map<std::string, std::string> records = AllRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.begin()->first, std::string("\x07version", 8));
    EXPECT_EQ(records.begin()->second, VERSION_70509);
    EXPECT_TRUE(std::filesystem::is_directory(IndexDir()));
    // Later handles share the open database.
    CTxDB reader("r");
    // LevelDB lets a directory be opened only once at a time, so this second handle works only
    // because it shares the first one's database.
    EXPECT_TRUE(reader.HasRecord(TextKey(DB_KEY_VERSION)));
}

TEST_F(TxDbTest, WithoutCreateAMissingDatabaseIsAnError) {
    try {
        CTxDB db("r+");
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        // rfind from position 0 can match only at the start, which makes this a prefix test; the
        // rest of the message is not compared.
        EXPECT_EQ(std::string(e.what()).rfind("init_blockindex(): error opening database environment ", 0), 0u)
            << e.what();
    }
    // A failed opening must leave no half-open database behind, or the next handle would share it.
    EXPECT_EQ(pSharedTxDb, nullptr);
}

// Fixes the disk format. The records are read raw as well as through the class, because a change
// made equally to writing and reading would pass a round trip and still make existing databases
// unreadable.
TEST_F(TxDbTest, RecordKeysAndValuesAreByteExact) {
    CTxDB db("cr+");
    ASSERT_TRUE(db.WriteHashBestChain(uint256(0xb1)));
    ASSERT_TRUE(db.WriteSyncCheckpointHash(uint256(0xc1)));
    ASSERT_TRUE(db.WriteCheckpointPublicKey("04ab"));
    ASSERT_TRUE(db.WriteBestInvalidChainTrust(CBigNum(0x1234)));
    // The 2 is the number of outputs, each with a slot for the position of its spender. Slot 0
    // stays null, meaning unspent, and is stored as four 0xff bytes and eight zeros; slot 1 is
    // filled below.
    CTxIndexEntry txindex(CDiskTxPos(1, 8, 89), 2);
    txindex.vSpent[1] = CDiskTxPos(3, 4, 5);
    ASSERT_TRUE(db.UpdateTxIndex(uint256(1), txindex));

    const std::map<std::string, std::string> records = AllRecords();
    const std::string txKey = std::string("\x02tx\x01", 4) + std::string(31, '\0');
    EXPECT_EQ(Key(DB_KEY_TX, uint256(1)), txKey);
    // Some literals are split after the length byte because a hex escape takes in every hex digit
    // that follows: "\x12b" would be read as one escape. The transaction value is 4 + 12 + 1 + 2 ×
    // 12 = 41 bytes. The big number 0x1234 is stored as a length of 2 and its bytes from the
    // lowest up.
    const std::map<std::string, std::string> expected = {
        {std::string("\x07version", 8), VERSION_70509},
        {std::string("\x0dhashBestChain", 14), std::string("\xb1", 1) + std::string(31, '\0')},
        {std::string("\x12hashSyncCheckpoint", 19), std::string("\xc1", 1) + std::string(31, '\0')},
        {std::string("\x13strCheckpointPubKey", 20), std::string("\x04"
                                                                 "04ab",
                                                                 5)},
        {std::string("\x12"
                     "bnBestInvalidTrust",
                     19),
         std::string("\x02\x34\x12", 3)},
        {txKey, CLIENT_VERSION_FIELD + std::string("\x01\0\0\0\x08\0\0\0\x59\0\0\0", 12) + "\x02" +
                    std::string("\xff\xff\xff\xff\0\0\0\0\0\0\0\0", 12) +
                    std::string("\x03\0\0\0\x04\0\0\0\x05\0\0\0", 12)},
    };
    // Comparing whole maps also catches records that should not be there.
    EXPECT_EQ(records, expected);

    uint256 hash;
    std::string strKey;
    CBigNum bn;
    CTxIndexEntry readBack;
    EXPECT_TRUE(db.ReadBestChainHash(hash) && hash == uint256(0xb1));
    EXPECT_TRUE(db.ReadSyncCheckpointHash(hash) && hash == uint256(0xc1));
    EXPECT_TRUE(db.ReadCheckpointPublicKey(strKey) && strKey == "04ab");
    EXPECT_TRUE(db.ReadBestInvalidChainTrust(bn) && bn == CBigNum(0x1234));
    EXPECT_TRUE(db.ReadTxIndex(uint256(1), readBack));
    EXPECT_EQ(readBack, txindex);
    EXPECT_TRUE(readBack.vSpent[0].IsNull());
}

// Work and stake entries share one layout except for 40 bytes that only a stake record has: the
// outpoint hash, its index and the stake time, 32 + 4 + 4. They sit at offset 76, and everything
// after them moves by 40.
TEST_F(TxDbTest, BlockIndexRecords) {
    LOCK(cs_main);
    CTxDB db("cr+");
    CStoredBlockIndex work = WorkEntry();
    CStoredBlockIndex stake = WorkEntry();
    // The stake flag is what makes the three stake fields part of the record.
    stake.nEntryFlags = ENTRY_STAKE | ENTRY_ENTROPY_BIT;
    stake.outpointStake = COutPoint(uint256(0x44), 3);
    stake.nStakeTxTime = 1499999999;
    // The other header fields are the same in both entries. The nonce gives them different block
    // hashes and therefore different keys; otherwise the second write would replace the first.
    stake.nNonce = 100;
    ASSERT_TRUE(db.WriteBlockIndex(work));
    ASSERT_TRUE(db.WriteBlockIndex(stake));
    // BlockHash is called on a copy, so work and stake stay as they were whatever the call does to
    // its object.
    const uint256 hashWork = CStoredBlockIndex(work).BlockHash();
    const uint256 hashStake = CStoredBlockIndex(stake).BlockHash();

    const std::map<std::string, std::string> records = AllRecords();
    const std::string workKey = Key(DB_KEY_BLOCK_INDEX, hashWork), stakeKey = Key(DB_KEY_BLOCK_INDEX, hashStake);
    ASSERT_EQ(workKey.size(), 43u);
    ASSERT_TRUE(records.count(workKey) && records.count(stakeKey));
    const std::string& workValue = records.at(workKey);
    const std::string& stakeValue = records.at(stakeKey);
    ASSERT_EQ(workValue.size(), STORED_BLOCK_INDEX_SIZE_WORK);
    ASSERT_EQ(stakeValue.size(), STORED_BLOCK_INDEX_SIZE_STAKE);

    // The offsets fall anywhere in the string, so the bytes are copied out instead of read through
    // a cast pointer. The result is in host order, which matches the stored little-endian bytes on
    // a little-endian machine.
    auto U32 = [](const std::string& v, size_t nOffset) {
        uint32_t n;
        std::memcpy(&n, v.data() + nOffset, 4);
        return n;
    };
    auto Hash = [](const std::string& v, size_t nOffset) {
        uint256 h;
        std::memcpy(h.begin(), v.data() + nOffset, 32);
        return h;
    };
    // (offset in a work record, offset in a stake record) of the fields after the stake fields.
    EXPECT_EQ(workValue.substr(0, 4), CLIENT_VERSION_FIELD);
    EXPECT_EQ(Hash(workValue, 4), uint256(0x66));
    EXPECT_EQ(U32(workValue, 44), 5u);
    EXPECT_EQ(U32(stakeValue, 64), ENTRY_STAKE | ENTRY_ENTROPY_BIT);
    EXPECT_EQ(Hash(stakeValue, 76), uint256(0x44));
    EXPECT_EQ(U32(stakeValue, 108), 3u);
    EXPECT_EQ(U32(stakeValue, 112), 1499999999u);
    // One set of offsets serves both records, for example the previous hash at 112 in the work
    // record and at 152 in the stake record. The block hash comes last, at 188 or 228.
    for (const auto& [value, nShift] : {std::pair(&workValue, 0), std::pair(&stakeValue, 40)}) {
        EXPECT_EQ(Hash(*value, 76 + nShift), uint256(77));
        EXPECT_EQ(Hash(*value, 112 + nShift), uint256(0x55));
        EXPECT_EQ(U32(*value, 180 + nShift), 0x1e0fffffu);
        EXPECT_EQ(Hash(*value, 188 + nShift), value == &workValue ? hashWork : hashStake);
    }

    // Reading: a work record leaves the stake fields null; a stake record brings them back.
    CStoredBlockIndex readWork;
    // The stake fields are given values first, to show that reading a work record clears them.
    // Without that, an object used again would keep the stake data of the record before.
    readWork.nStakeTxTime = 9;
    readWork.outpointStake = COutPoint(uint256(1), 1);
    CDataStream(workValue, STREAM_DISK, CLIENT_VERSION_NUMBER) >> readWork;
    EXPECT_TRUE(readWork.outpointStake.IsNull());
    EXPECT_EQ(readWork.nStakeTxTime, 0u);
    EXPECT_EQ(readWork.nMinted, 150 * COIN_UNITS);
    EXPECT_EQ(readWork.nSupplyTotal, -1);
    EXPECT_EQ(readWork.nModifier, 0x0123456789abcdefULL);
    EXPECT_EQ(readWork.hashPrev, uint256(0x55));
    EXPECT_EQ(readWork.blockHash, hashWork);
    CStoredBlockIndex readStake;
    CDataStream(stakeValue, STREAM_DISK, CLIENT_VERSION_NUMBER) >> readStake;
    EXPECT_EQ(readStake.outpointStake, COutPoint(uint256(0x44), 3));
    EXPECT_EQ(readStake.nStakeTxTime, 1499999999u);
    EXPECT_EQ(readStake.nNonce, 100u);
    // A record cut short does not read.
    CStoredBlockIndex cut;
    // A work record has 220 bytes, so one is missing from the block hash at the end. The read must
    // throw rather than accept a partial hash.
    CDataStream shortStream(workValue.substr(0, 219), STREAM_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_THROW(shortStream >> cut, std::ios_base::failure);
}

TEST_F(TxDbTest, StoredBlockHashShortcut) {
    LOCK(cs_main);
    CStoredBlockIndex stored = WorkEntry();
    // Taken while no hash is cached, so this value is computed from the header.
    const uint256 hashReal = CStoredBlockIndex(stored).BlockHash();
    // An obviously wrong hash makes it visible which path was taken: 123 means the cached value
    // was used, hashReal that it was computed.
    stored.blockHash = uint256(123); // a cached hash, taken on trust for an old block with -fastindex
    EXPECT_EQ(CStoredBlockIndex(stored).BlockHash(), uint256(123));
    // With the option off, the cached hash is ignored whatever the age of the block.
    fFastIndex = false;
    EXPECT_EQ(CStoredBlockIndex(stored).BlockHash(), hashReal);
    fFastIndex = true;
    SetMockTime(stored.nTime + FAST_INDEX_MIN_AGE); // not older than a day
    EXPECT_EQ(CStoredBlockIndex(stored).BlockHash(), hashReal);
    // The limit is strict: an age of exactly FAST_INDEX_MIN_AGE still computes the hash, one
    // second more uses the cached one.
    SetMockTime(stored.nTime + FAST_INDEX_MIN_AGE + 1);
    EXPECT_EQ(CStoredBlockIndex(stored).BlockHash(), uint256(123));

    // The record of an in-memory entry takes its links' hashes.
    const uint256 hashA(1), hashB(2);
    CBlockIndexEntry prev, entry, next;
    // phashKey only points to the hash, so hashA and hashB must live as long as the entries. The
    // record copies the values through these pointers.
    prev.phashKey = &hashA;
    next.phashKey = &hashB;
    entry.pprev = &prev;
    entry.pnextBest = &next;
    const CStoredBlockIndex linked(entry);
    EXPECT_EQ(linked.hashPrev, hashA);
    EXPECT_EQ(linked.hashNext, hashB);
    // The entry has no key hash of its own here, and the constructor leaves the block hash null.
    EXPECT_EQ(linked.blockHash, uint256());
}

TEST_F(TxDbTest, BatchReadsSeeTheirOwnWritesAndDeletes) {
    CTxDB db("cr+");
    const uint256 a(10), b(11), c(12);
    ASSERT_TRUE(db.WriteHashBestChain(a));
    ASSERT_TRUE(db.UpdateTxIndex(c, CTxIndexEntry(CDiskTxPos(1, 2, 3), 1)));

    // From here to the abort, LevelDB keeps hash a and position (1, 2, 3) for c, while the
    // handle's own reads see the batch on top of them.
    ASSERT_TRUE(db.TxnBegin());
    ASSERT_TRUE(db.WriteHashBestChain(b));
    uint256 hash;
    EXPECT_TRUE(db.ReadBestChainHash(hash));
    EXPECT_EQ(hash, b) << "the batch's value, not LevelDB's";
    {
        CTxDB other("r");
        EXPECT_TRUE(other.ReadBestChainHash(hash));
        EXPECT_EQ(hash, a) << "other handles do not see the batch";
    }
    EXPECT_TRUE(db.HasTxIndex(c));
    ASSERT_TRUE(db.UpdateTxIndex(c, CTxIndexEntry(CDiskTxPos(4, 5, 6), 2)));
    // A delete in the batch has to hide the record that LevelDB still holds, and also the put
    // queued just before it. Falling through to LevelDB here would bring back (1, 2, 3).
    ASSERT_TRUE(db.Erase(PairKey(DB_KEY_TX, c)));
    CTxIndexEntry txindex;
    EXPECT_FALSE(db.ReadTxIndex(c, txindex)) << "put, then deleted";
    EXPECT_TRUE(txindex.IsNull());
    EXPECT_FALSE(db.HasTxIndex(c));
    ASSERT_TRUE(db.UpdateTxIndex(c, CTxIndexEntry(CDiskTxPos(7, 8, 9), 3)));
    EXPECT_TRUE(db.ReadTxIndex(c, txindex)) << "deleted, then put again";
    EXPECT_EQ(txindex.pos, CDiskTxPos(7, 8, 9));
    std::string strValue;
    // Starts as true to show that FindInBatch resets it for a key the batch has not touched. Such
    // a key must be told apart from a deleted one, since only then may the read go on to LevelDB.
    bool fDeleted = true;
    EXPECT_FALSE(db.FindInBatch(Key(DB_KEY_SYNC_CHECKPOINT), strValue, fDeleted));
    EXPECT_FALSE(fDeleted);

    // Dropping the batch undoes the write and the deletes together, so the values from before
    // TxnBegin are visible again.
    ASSERT_TRUE(db.TxnAbort());
    EXPECT_TRUE(db.ReadBestChainHash(hash));
    EXPECT_EQ(hash, a);
    EXPECT_TRUE(db.ReadTxIndex(c, txindex));
    EXPECT_EQ(txindex.pos, CDiskTxPos(1, 2, 3));

    ASSERT_TRUE(db.TxnBegin());
    ASSERT_TRUE(db.WriteHashBestChain(b));
    // The first erase names a transaction that was never indexed; it succeeds, and the batch is
    // still committed.
    ASSERT_TRUE(db.EraseTxIndexEntry(MakeSpendTx(1)) && db.Erase(PairKey(DB_KEY_TX, c)));
    ASSERT_TRUE(db.TxnCommit());
    CTxDB other("r");
    // Read through another handle, so the answer comes from LevelDB and not from a leftover of the
    // batch.
    EXPECT_TRUE(other.ReadBestChainHash(hash));
    EXPECT_EQ(hash, b);
    EXPECT_FALSE(other.HasTxIndex(c));

    // A handle that goes away drops its batch.
    {
        CTxDB scoped("r+");
        ASSERT_TRUE(scoped.TxnBegin());
        ASSERT_TRUE(scoped.WriteHashBestChain(c));
    }
    // The value c was only in the batch of the handle that has gone, so b stays.
    EXPECT_TRUE(other.ReadBestChainHash(hash));
    EXPECT_EQ(hash, b);
}

TEST_F(TxDbTest, PendingOperationsLeaveWithTheirBatch) {
    CTxDB db("cr+");
    const uint256 a(10), b(11), c(12);
    ASSERT_TRUE(db.WriteHashBestChain(a));
    uint256 hash;
    // Whichever way a batch ends, the next batch of the same handle reads LevelDB again, not the old operations.
    const std::vector<std::pair<const char*, std::function<bool()>>> endings = {
        {"abort", [&] { return db.TxnAbort(); }},
        {"failed commit",
         [&] {
             // The fault covers just this commit and is lifted at once, because a hook left in
             // place would make later writes fail as well.
             SetTxDbWriteFault([] { return true; });
             const bool fOk = db.TxnCommit();
             SetTxDbWriteFault(nullptr);
             return !fOk;
         }},
    };
    for (const auto& [name, end] : endings) {
        ASSERT_TRUE(db.TxnBegin());
        // Three operations on one key, so order matters: the last one wins and c is read, although
        // a delete is also on record for the key.
        ASSERT_TRUE(db.WriteHashBestChain(b) && db.Erase(TextKey(DB_KEY_BEST_CHAIN)) && db.WriteHashBestChain(c));
        EXPECT_TRUE(db.ReadBestChainHash(hash) && hash == c) << name;
        ASSERT_TRUE(end()) << name;
        // This also shows that a failed commit gives up its batch, since beginning while one is
        // active trips an assertion.
        ASSERT_TRUE(db.TxnBegin());
        EXPECT_TRUE(db.ReadBestChainHash(hash)) << name;
        EXPECT_EQ(hash, a) << name;
        std::string strValue;
        bool fDeleted = true;
        // Neither a put nor a delete may remain. An old delete would hide the value a in LevelDB,
        // an old put would return c.
        EXPECT_FALSE(db.FindInBatch(Key(DB_KEY_BEST_CHAIN), strValue, fDeleted)) << name;
        EXPECT_FALSE(fDeleted) << name;
        ASSERT_TRUE(db.TxnAbort());
    }
    // A committed batch is LevelDB's now; the last operation on a key is the one that was written.
    ASSERT_TRUE(db.TxnBegin());
    ASSERT_TRUE(db.WriteHashBestChain(b) && db.Erase(TextKey(DB_KEY_BEST_CHAIN)) && db.WriteHashBestChain(c));
    ASSERT_TRUE(db.TxnCommit());
    ASSERT_TRUE(db.TxnBegin());
    EXPECT_TRUE(db.ReadBestChainHash(hash));
    EXPECT_EQ(hash, c);
    ASSERT_TRUE(db.TxnAbort());
}

// A write the database refuses (a full disk) would leave the node running, stuck behind an index it cannot
// extend: whichever write it was, the node stops, once, and says why in the log, in getinfo's errors and in a
// box that the console writes to standard error.
TEST_F(TxDbTest, RefusedWriteStopsTheNodeOnceAndSaysWhy) {
    CTxDB db("cr+");
    // Each function returns true when the write was refused. In the batch case the first two steps
    // succeed because they only fill the batch; LevelDB is first asked at the commit.
    const std::vector<std::pair<const char*, std::function<bool()>>> writes = {
        {"batch commit", [&] { return db.TxnBegin() && db.WriteHashBestChain(uint256(1)) && !db.TxnCommit(); }},
        {"single write", [&] { return !db.WriteHashBestChain(uint256(2)); }},
        {"single erase", [&] { return !db.Erase(TextKey(DB_KEY_BEST_CHAIN)); }},
    };
    const std::string strMessage = "Error: writing the block index failed (IO error: injected write failure). "
                                   "Tovalint is shutting down: free some disk space or repair the disk, then "
                                   "start it again.";
    for (const auto& [name, write] : writes) {
        std::vector<std::string> vBoxes;
        int nQuits = 0;
        // The connections are scoped to one round. They must end with it, as the slots refer to
        // this round's local variables.
        boost::signals2::scoped_connection box =
            coreUiSignals.ShowMessageBox.connect([&](const std::string& strText, const std::string&, int nStyle) {
                vBoxes.push_back(strText);
                EXPECT_EQ(nStyle, MSGBOX_STARTUP_WARNING);
            });
        boost::signals2::scoped_connection quit = coreUiSignals.RequestQuit.connect([&] { ++nQuits; });
        // The flags and the warning are cleared for each round. Left over from the round before,
        // they would satisfy the checks below without this write having stopped anything.
        fNodeShutdown = false;
        fShutdownForFailure = false;
        SetStatusWarning("");
        SetTxDbWriteFault([] { return true; });
        bool fFailed = false;
        const std::string strLog = LoggedText([&] {
            fFailed = write();
            // While the node is already stopping, a further refused write still returns false but
            // must not ask for a second quit or show a second box.
            EXPECT_FALSE(db.WriteHashBestChain(uint256(3))) << name; // a second failure while stopping
        });
        SetTxDbWriteFault(nullptr);
        EXPECT_TRUE(fFailed) << name;
        EXPECT_TRUE(fNodeShutdown) << name;
        EXPECT_TRUE(fShutdownForFailure) << name << ": the process ends with status 1";
        EXPECT_EQ(nQuits, 1) << name;
        EXPECT_EQ(vBoxes, std::vector<std::string>{strMessage}) << name;
        EXPECT_EQ(GetStatusWarning(), strMessage) << name;
        EXPECT_NE(strLog.find("*** " + strMessage + "\n"), std::string::npos) << name << strLog;
    }
    // Writes that succeed stop nothing.
    fNodeShutdown = false;
    // With the fault lifted, an ordinary write and erase leave the flag as it was reset above.
    EXPECT_TRUE(db.WriteHashBestChain(uint256(4)) && db.Erase(TextKey(DB_KEY_BEST_CHAIN)));
    EXPECT_FALSE(fNodeShutdown);
}

TEST_F(TxDbTest, TransactionRecords) {
    LOCK(cs_main);
    CTxDB db("cr+");
    const CTransaction tx = MakeSpendTx(5, 3);
    CTxIndexEntry txindex;
    // Filled in beforehand to show that a failed read resets the result, so a caller cannot
    // mistake an old position for an answer.
    txindex.pos = CDiskTxPos(1, 1, 1);
    EXPECT_FALSE(db.ReadTxIndex(tx.GetHash(), txindex));
    EXPECT_TRUE(txindex.IsNull() && txindex.vSpent.empty());
    EXPECT_TRUE(db.EraseTxIndexEntry(tx)) << "erasing a missing record succeeds";

    // A block on disk, its transactions indexed at their positions.
    const CBlock block = MakeStakeBlock(2);
    uint32_t nFile = 0, nPos = 0;
    ASSERT_TRUE(block.WriteToDisk(nFile, nPos));
    // The first transaction follows the header and the transaction count, which takes one byte for
    // fewer than 253 transactions. Each later one starts where the one before it ends, so the
    // position advances by the serialized size.
    uint32_t nTxPos = nPos + BLOCK_HEADER_SIZE + 1;
    for (const CTransaction& blockTx : block.vtx) {
        ASSERT_TRUE(db.AddTxIndexEntry(blockTx, CDiskTxPos(nFile, nPos, nTxPos)));
        nTxPos += static_cast<uint32_t>(TxSerializedSize(blockTx));
    }
    const CTransaction& spend = block.vtx[3];
    EXPECT_TRUE(db.HasTxIndex(spend.GetHash()));
    CTransaction readBack;
    ASSERT_TRUE(db.ReadTxAndIndex(spend.GetHash(), readBack, txindex));
    EXPECT_EQ(readBack.GetHash(), spend.GetHash());
    // A new index entry gets one slot per output, all null, because nothing has spent them yet.
    EXPECT_EQ(txindex.vSpent.size(), spend.vout.size());
    for (const CDiskTxPos& spent : txindex.vSpent)
        EXPECT_TRUE(spent.IsNull());
    ASSERT_TRUE(db.ReadTxById(block.vtx[1].GetHash(), readBack));
    EXPECT_TRUE(readBack.IsCoinstakeTx());
    // The lookup by outpoint finds the transaction by the hash part; here it leads to the coinbase
    // at the start of the block.
    ASSERT_TRUE(db.ReadTxForOutpoint(COutPoint(block.vtx[0].GetHash(), 0), readBack));
    EXPECT_TRUE(readBack.IsCoinbaseTx());
    ASSERT_TRUE(db.ReadTxAndIndexForOutpoint(COutPoint(spend.GetHash(), 1), readBack, txindex));
    EXPECT_EQ(readBack.GetHash(), spend.GetHash());

    // Not indexed: false, and the transaction is left in its fresh state.
    EXPECT_FALSE(db.ReadTxAndIndex(tx.GetHash(), readBack, txindex));
    // readBack still held the spend from the successful read above, so empty lists prove that the
    // failed call cleared it.
    EXPECT_TRUE(readBack.vin.empty() && readBack.vout.empty());
    // Indexed at a position whose file is gone.
    ASSERT_TRUE(db.AddTxIndexEntry(tx, CDiskTxPos(9, 8, 7)));
    // The index record is found, but there is no block file 9, so success depends on reading the
    // transaction itself.
    EXPECT_FALSE(db.ReadTxById(tx.GetHash(), readBack));
    // A value that does not parse reads as false.
    ASSERT_TRUE(db.Write(PairKey(DB_KEY_TX, uint256(3)), std::string("xyz")));
    // The stored value is a length byte and three letters, four bytes in all. That is enough for
    // the leading version field and leaves nothing for the position; the failed parse is turned
    // into false.
    EXPECT_FALSE(db.ReadTxIndex(uint256(3), txindex));
}

TEST_F(TxDbTest, VersionsDecideWhatOpeningKeeps) {
    struct Case {
        int32_t nStored;
        bool fWiped;
    };
    // The comparison is signed and looks for older versions only: -1 and 70508 lead to a wipe,
    // while the equal 70509 and the newer 70510 are kept.
    const Case cases[] = {{70508, true}, {0, true}, {-1, true}, {70509, false}, {70510, false}};
    for (const Case& c : cases) {
        {
            CTxDB db("cr+");
            // Overwrites the version that opening has just checked or stamped. The close below is
            // needed so that the next handle opens the database anew and judges this value.
            ASSERT_TRUE(db.WriteIndexVersion(c.nStored));
            ASSERT_TRUE(db.WriteHashBestChain(uint256(1)));
            db.Close();
        }
        // Block files 1 and 3: numbering stops at the first missing file, so 3 survives a wipe.
        for (uint32_t nFile : {1u, 3u})
            std::ofstream(BlockFile(nFile)) << "block";
        const size_t nLogStart = dataDir.ReadLog().size();
        CTxDB db("cr+");
        uint256 hash;
        // The best chain hash serves as a marker: it can be read only if the old records were
        // kept.
        EXPECT_EQ(db.ReadBestChainHash(hash), !c.fWiped) << c.nStored;
        EXPECT_EQ(std::filesystem::exists(BlockFile(1)), !c.fWiped) << c.nStored;
        EXPECT_TRUE(std::filesystem::exists(BlockFile(3)));
        int32_t nVersion = 0;
        EXPECT_TRUE(db.ReadRecord(TextKey(DB_KEY_VERSION), nVersion));
        // A newer version is left as it is and not lowered to the required one; only a wiped
        // database gets a fresh stamp.
        EXPECT_EQ(nVersion, c.fWiped ? REQUIRED_INDEX_VERSION : c.nStored);
        const std::string strLog = dataDir.ReadLog(nLogStart);
        EXPECT_NE(strLog.find(FormatString("Transaction index version is %d\n", c.nStored)), std::string::npos);
        EXPECT_EQ(strLog.find("Required index version is 70509, removing old database\n") != std::string::npos,
                  c.fWiped);
        EXPECT_NE(strLog.find("Opened LevelDB successfully\n"), std::string::npos);
        db.Close();
        // File 1 is still there when the index was kept, and file 3 in both outcomes, so both are
        // removed before the next case.
        std::filesystem::remove(BlockFile(1));
        std::filesystem::remove(BlockFile(3));
    }
}

TEST_F(TxDbTest, ObsoleteDatabaseOpenedReadOnlyIsStillReplacedByAnEmptyOne) {
    {
        CTxDB db("cr+");
        ASSERT_TRUE(db.WriteIndexVersion(70000));
        db.Close();
    }
    // Neither creating nor writing is allowed by this mode, yet the version check applies all the
    // same: 70000 is below 70509, so the old index is replaced and the new one stamped.
    CTxDB db("r");
    int32_t nVersion = 0;
    EXPECT_TRUE(db.ReadRecord(TextKey(DB_KEY_VERSION), nVersion));
    EXPECT_EQ(nVersion, REQUIRED_INDEX_VERSION);
}

// A version that cannot be read says nothing about the age of the index. Treating it as 0 would
// delete the index and the block files, so opening fails and leaves everything in place.
TEST_F(TxDbTest, UnreadableVersionIsCorruptionNotAWipe) {
    {
        CTxDB db("cr+");
        ASSERT_TRUE(db.Write(TextKey(DB_KEY_VERSION), static_cast<uint8_t>(7))); // one byte: no int32 in it
        ASSERT_TRUE(db.WriteHashBestChain(uint256(1)));
        db.Close();
    }
    std::ofstream(BlockFile(1)) << "block";
    const size_t nLogStart = dataDir.ReadLog().size();
    EXPECT_THROW(CTxDB("cr+"), std::runtime_error);
    // The database must have been released too, as LevelDB's directory lock would otherwise make
    // the raw opening below fail.
    EXPECT_EQ(pSharedTxDb, nullptr);
    EXPECT_NE(dataDir.ReadLog(nLogStart).find("ERROR: CTxDB::CTxDB() : the index version record is unreadable"),
              std::string::npos);
    EXPECT_EQ(dataDir.ReadLog(nLogStart).find("removing old database"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(BlockFile(1)));

    // Everything is still there for whoever repairs it.
    leveldb::DB* praw = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(leveldb::Options(), IndexDir().string(), &praw).ok());
    // Takes over the pointer that Open returned, so the raw database is closed at the end of the
    // test. CTxDB cannot be used for this look, since its constructor throws on this version
    // record.
    std::unique_ptr<leveldb::DB> raw(praw);
    std::string strValue;
    EXPECT_TRUE(raw->Get(leveldb::ReadOptions(), Key(DB_KEY_BEST_CHAIN), &strValue).ok());
}

TEST_F(TxDbTest, LevelDbReadErrorsAreFailuresNotPresence) {
    OpenAndClose(); // the version record, flushed to its own table file on the next opening
    {
        // LevelDB turns the log of the previous session into a table when it opens. This opening
        // stores the version record that way, and the transaction written here has to wait for the
        // next one.
        CTxDB db("cr+");
        ASSERT_TRUE(db.UpdateTxIndex(uint256(1), CTxIndexEntry(CDiskTxPos(1, 2, 3), 1)));
        db.Close();
    }
    OpenAndClose(); // the tx record to a second table file
    const std::vector<std::filesystem::path> tables = TableFiles();
    // The test relies on one record per table, so that damaging one file hits exactly one of them.
    ASSERT_EQ(tables.size(), 2u);

    // The newer table holds the transaction. The version in the older one stays readable, so the
    // opening below succeeds and the error appears only on the lookup.
    Zero(tables[1]);
    {
        const size_t nLogStart = dataDir.ReadLog().size();
        CTxDB db("r");
        // The lookup ends in a corruption error, not in "not found". A test that only ruled out
        // "not found" would report the record as present.
        EXPECT_FALSE(db.HasTxIndex(uint256(1)));
        CTxIndexEntry txindex;
        EXPECT_FALSE(db.ReadTxIndex(uint256(1), txindex));
        EXPECT_NE(dataDir.ReadLog(nLogStart).find("LevelDB read failure: Corruption"), std::string::npos);
        // The database must be closed before the next table is damaged, so that the constructor
        // below really opens it and reads the version from disk.
        db.Close();
    }

    // The same error on the version record stops the opening; nothing is stamped over it or removed.
    Zero(tables[0]);
    std::ofstream(BlockFile(1)) << "block";
    EXPECT_THROW(CTxDB("cr+"), std::runtime_error);
    EXPECT_EQ(pSharedTxDb, nullptr);
    EXPECT_TRUE(std::filesystem::exists(BlockFile(1)));
    // The damaged table itself is also kept, which shows that the failed opening did not start
    // over with an empty database.
    EXPECT_TRUE(std::filesystem::exists(tables[0]));
}

TEST_F(TxDbTest, CacheSizeIsClampedAndComputedInSixtyFourBits) {
    const std::pair<int64_t, uint64_t> cases[] = {
        {INT64_MIN, 4u << 20}, {-1, 4u << 20},          {0, 4u << 20},           {3, 4u << 20},
        {4, 4u << 20},         {25, 25u << 20},         {2047, 2047ull << 20},   {2048, 2048ull << 20},
        {4096, 4096ull << 20}, {16384, 16384ull << 20}, {16385, 16384ull << 20}, {INT64_MAX, 16384ull << 20},
    };
    // 2048 MiB is 2 to the power of 31 bytes, too much for a signed 32-bit number, and 4096 MiB
    // would become 0 in 32 bits. The value is limited before it is multiplied, or INT64_MAX would
    // overflow even in 64 bits.
    for (const auto& [nMiB, nBytes] : cases)
        EXPECT_EQ(DbCacheBytes(nMiB), nBytes) << nMiB;

    mapOptions["-dbcache"] = "99999";
    const size_t nLogStart = dataDir.ReadLog().size();
    // The option is read when the database is opened, and the log names both the value given and
    // the one used.
    OpenAndClose();
    EXPECT_NE(dataDir.ReadLog(nLogStart).find("-dbcache=99999 is outside 4 to 16384 MiB; using 16384 MiB"),
              std::string::npos);
}

TEST_F(TxDbTest, WrongStateIsAProgrammingError) {
    // This style runs the test again in a new process instead of only forking, which matters
    // because LevelDB may have started background threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The modes below do not create a database. Without one on disk, the constructors would throw
    // before the assertion under test is reached.
    OpenAndClose();
    EXPECT_DEATH(
        {
            CTxDB db("r");
            (void)db.WriteHashBestChain(uint256(1));
        },
        "Write called on database in read-only mode");
    // The mode is checked before the record is looked for: this transaction is not indexed, and
    // the call still ends the process.
    EXPECT_DEATH(
        {
            CTxDB db("r");
            (void)db.EraseTxIndexEntry(MakeSpendTx(1));
        },
        "Erase called on database in read-only mode");
    // Beginning again would silently lose the operations of the first batch, so batches cannot be
    // nested. The expected text is the asserted condition.
    EXPECT_DEATH(
        {
            CTxDB db("r+");
            (void)db.TxnBegin();
            (void)db.TxnBegin();
        },
        "!activeBatch");
    // Committing without a batch breaks the order of calls and ends the process, where a return
    // value of false would look like a failed write.
    EXPECT_DEATH(
        {
            CTxDB db("r+");
            (void)db.TxnCommit();
        },
        "activeBatch");
}

} // namespace

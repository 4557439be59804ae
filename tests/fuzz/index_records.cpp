// Hostile records in the block index database, through the start-up load (LoadBlockIndexFromDb): the records
// of the fuzz chain (common/fuzzchain.h) are overwritten, added to or erased as the input says, then the index
// is loaded as at start-up, with its verification of the newest blocks and its repair.
//
// Input: up to MAX_OPS operations, each a tag byte and what the tag reads:
//   tag % 8 = 0  block k, field f, value v (1 + 1 + 8 bytes): block k's record with one field set, written under
//                the hash of its (changed) header
//            1  a 32-byte hash and a byte vector: a raw value under ("blockindex", hash)
//            2  block k (1 byte): "hashBestChain" names it
//            3  block k (1 byte): "hashSyncCheckpoint" names it
//            4  a byte vector: the raw value of "bnBestInvalidTrust"
//            5  block k (1 byte): its record is erased (k past the chain: "hashBestChain", then
//               "hashSyncCheckpoint")
//            6  two byte vectors: a raw key and its value
//            7  block k, offset, byte (3 bytes): block k's record with that byte of its value xor-ed
// Byte vectors are a compact size and that many bytes (network grammar). What is cut short ends the input.
// The load must end without a crash, hang or sanitizer report (a broken record may throw: that is a refusal).
// A load that succeeds leaves a consistent tip, and loading the same database again gives the same tip.
#include "fuzzchain.h"

#include "chain/chainstate.h"
#include "chain/loadindex.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <leveldb/db.h>
#include <leveldb/options.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int MAX_OPS = 16;
// Blocks of the chain an operation can name: 0..FUZZ_CHAIN_HEIGHT.
constexpr size_t CHAIN_BLOCKS = FUZZ_CHAIN_HEIGHT + 1;

void Check(bool f) {
    if (!f) std::abort();
}

template <typename... T> std::string DiskBytes(const T&... objs) {
    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    (s << ... << objs);
    return s.UnreadBytes();
}

void Put(const std::string& strKey, const std::string& strValue) {
    pSharedTxDb->Put(leveldb::WriteOptions(), strKey, strValue);
}

std::string BlockKey(const uint256& hash) { return DiskBytes(std::string(DB_KEY_BLOCK_INDEX), hash); }

const uint256& ChainHash(uint8_t k) { return FuzzChain::ChainHashes()[k % CHAIN_BLOCKS]; }

// The records of the chain as loaded at start, before any input changed them.
std::vector<CStoredBlockIndex> vChainRecords;

const CStoredBlockIndex& ChainRecord(uint8_t k) { return vChainRecords[k % CHAIN_BLOCKS]; }

void SetField(CStoredBlockIndex& stored, uint8_t nField, uint64_t v) {
    const uint32_t n32 = static_cast<uint32_t>(v);
    switch (nField % 12) {
    case 0:
        stored.nFile = n32;
        break;
    case 1:
        stored.nBlockPos = n32;
        break;
    case 2:
        stored.nBlockHeight = static_cast<int32_t>(n32);
        break;
    case 3:
        stored.nEntryFlags = n32;
        break;
    case 4:
        stored.nBits = n32;
        break;
    case 5:
        stored.nTime = n32;
        break;
    case 6:
        stored.hashPrev = ChainHash(static_cast<uint8_t>(v));
        break;
    case 7:
        stored.hashNext = ChainHash(static_cast<uint8_t>(v));
        break;
    case 8:
        stored.nMinted = static_cast<int64_t>(v);
        break;
    case 9:
        stored.nModifier = v;
        break;
    case 10:
        stored.hashPrev = uint256(v);
        break;
    case 11:
        stored.hashNext = uint256(v);
        break;
    }
}

// One operation; an input that ends inside it throws the stream's failure.
void ApplyOp(CDataStream& s) {
    uint8_t tag = 0;
    s >> tag;
    switch (tag % 8) {
    case 0: {
        uint8_t k = 0, nField = 0;
        uint64_t v = 0;
        s >> k >> nField >> v;
        CStoredBlockIndex stored = ChainRecord(k);
        SetField(stored, nField, v);
        stored.blockHash = 0;
        CStoredBlockIndex copy = stored;
        Put(BlockKey(copy.BlockHash()), DiskBytes(stored));
        break;
    }
    case 1: {
        uint256 hash;
        std::vector<unsigned char> vchValue;
        s >> hash >> vchValue;
        Put(BlockKey(hash), std::string(vchValue.begin(), vchValue.end()));
        break;
    }
    case 2:
    case 3: {
        uint8_t k = 0;
        s >> k;
        Put(DiskBytes(std::string(tag % 8 == 2 ? DB_KEY_BEST_CHAIN : DB_KEY_SYNC_CHECKPOINT)), DiskBytes(ChainHash(k)));
        break;
    }
    case 4: {
        std::vector<unsigned char> vchValue;
        s >> vchValue;
        Put(DiskBytes(std::string(DB_KEY_BEST_INVALID_TRUST)), std::string(vchValue.begin(), vchValue.end()));
        break;
    }
    case 5: {
        uint8_t k = 0;
        s >> k;
        const size_t n = k % (CHAIN_BLOCKS + 2);
        const std::string strKey = n < CHAIN_BLOCKS    ? BlockKey(ChainHash(k))
                                   : n == CHAIN_BLOCKS ? DiskBytes(std::string(DB_KEY_BEST_CHAIN))
                                                       : DiskBytes(std::string(DB_KEY_SYNC_CHECKPOINT));
        pSharedTxDb->Delete(leveldb::WriteOptions(), strKey);
        break;
    }
    case 6: {
        std::vector<unsigned char> vchKey, vchValue;
        s >> vchKey >> vchValue;
        Put(std::string(vchKey.begin(), vchKey.end()), std::string(vchValue.begin(), vchValue.end()));
        break;
    }
    case 7: {
        uint8_t k = 0, nOffset = 0, nXor = 0;
        s >> k >> nOffset >> nXor;
        const uint256& hash = ChainHash(k);
        std::string strValue = DiskBytes(ChainRecord(k));
        strValue[nOffset % strValue.size()] ^= static_cast<char>(nXor);
        Put(BlockKey(hash), strValue);
        break;
    }
    }
}

// Loads the index from the database; false for a refusal, thrown or returned.
bool Load(CTxDB& txdb) {
    FuzzChain::ForgetChainMemory();
    LOCK(cs_main);
    try {
        return LoadBlockIndexFromDb(txdb);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzChain::SetUp();
    CTxDB txdb("r");
    for (const uint256& hash : FuzzChain::ChainHashes()) {
        CStoredBlockIndex stored;
        Check(txdb.ReadRecord(PairKey(DB_KEY_BLOCK_INDEX, hash), stored));
        vChainRecords.push_back(stored);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        CTxDB txdb("r+");
        CDataStream s(std::string(reinterpret_cast<const char*>(data), size), STREAM_NETWORK, CLIENT_VERSION_NUMBER);
        try {
            for (int i = 0; i < MAX_OPS && !s.empty(); i++)
                ApplyOp(s);
        } catch (const std::ios_base::failure&) {
        }

        if (Load(txdb)) {
            LOCK(cs_main);
            if (pindexChainTip != nullptr) {
                Check(mapBlockIndex.count(hashBestChain) == 1 && pindexChainTip->BlockHash() == hashBestChain);
                Check(nBestHeight == pindexChainTip->nBlockHeight && nTipChainTrust == pindexChainTip->nTrustSum);
            }
            // The load's repair, if any, is in the database now: a second load finds nothing left to move.
            const uint256 hashTip = hashBestChain;
            Check(Load(txdb));
            Check(hashBestChain == hashTip);
        }
    }
    FuzzChain::Restore();
    return 0;
}

// Reading the transactions that a block's inputs spend: a block-file reader that keeps its file and a few windows
// of it open from one read to the next, and the cache of one connection's reads. Block connection and the script
// checks that run ahead of it both read through these, so they live apart from either.
#pragma once

#include "chain/transaction.h"
#include "chain/txdbrecords.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

// The position (1, 1, 1) as a transaction's index position means: held in the memory pool, in no block file.
extern const CDiskTxPos POOL_POSITION;

// Reads transactions from the block files as ReadFromDisk does, but keeps the last block file open for the next
// read, and says nothing: a caller that must report a failure reads again with ReadFromDisk. After a failed read
// the file is opened afresh. It keeps a few aligned windows of the open file in memory and reads a transaction
// that lies inside one from there, so that many reads of one block cost a few file reads instead of a seek and a
// read each; block files only grow, so what a window holds is what the file holds. A transaction that a window
// does not hold whole is read from the file as before.
class CBlockFileTxReader {
public:
    bool Read(const CDiskTxPos& pos, CTransaction& tx);

    static constexpr size_t WINDOW_SIZE = 16 * 1024;
    static constexpr size_t WINDOWS = 16;

private:
    struct Window {
        uint32_t nStart = 0;
        uint64_t nLastUse = 0;
        size_t nSize = 0;            // 0: unused
        std::unique_ptr<char[]> pch; // WINDOW_SIZE bytes once used, of which nSize were read
    };
    std::unique_ptr<CAutoFile> file;
    uint32_t nFile = 0;
    Window windows[WINDOWS];
    uint64_t nUses = 0;

    // The window that holds nPos, loaded in place of the least recently used one when none does; nullptr when
    // the file cannot be read there.
    const Window* WindowAt(uint32_t nPos);
};

// The previous transactions of one block's connection, each read once however many of the block's inputs spend
// it: index records as the database held them while the block was being connected (nothing is written before
// every transaction has passed), and transactions by the id and the position they were read under.
class CPrevTxCache {
public:
    // The database's record of the transaction, when it was looked up and found.
    const CTxIndexEntry* FindIndexEntry(const uint256& hashTx) const;
    void AddIndexEntry(const uint256& hashTx, CTxIndexEntry txindex) { mapIndex[hashTx] = std::move(txindex); }
    // The transaction read from pos for the id, when it was read there.
    const CFetchedTx* FindTx(const uint256& hashTx, const CDiskTxPos& pos) const;
    void AddTx(const uint256& hashTx, const CDiskTxPos& pos, const CFetchedTx& fetched) {
        mapTxs[hashTx] = {pos, fetched};
    }
    // The reader of the connection's own reads.
    CBlockFileTxReader reader;

private:
    std::map<uint256, CTxIndexEntry> mapIndex;
    std::map<uint256, std::pair<CDiskTxPos, CFetchedTx>> mapTxs;
};

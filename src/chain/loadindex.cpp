#include "chain/loadindex.h"

#include "chain/accept.h"
#include "chain/bestchain.h"
#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/checkpoints.h"
#include "chain/genesis.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "chain/txdisk.h"
#include "util/bignum.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/streams.h"
#include "util/testnet.h"
#include "util/time.h"

#include <leveldb/db.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The text that starts the key of every block index record.
constexpr const char BLOCK_INDEX_KEY[] = "blockindex";
// The signature of stake blocks is verified above this level.
constexpr int64_t CHECK_LEVEL_SIGNATURES_ABOVE = 6;
// Blocks whose headers are hashed together before they are verified one after another.
constexpr size_t VERIFY_WINDOW_BLOCKS = 256;

// The genesis block built from the chain's constants does not match them: the program itself is broken, so it
// stops rather than start a chain of its own.
[[noreturn]] void ProgramConstantsBroken(const char* pszWhat) {
    DebugLogPrintf("LoadBlockIndex() : the chain's constants disagree: %s\n", pszWhat);
    std::fprintf(stderr, "LoadBlockIndex() : the chain's constants disagree: %s\n", pszWhat);
    std::abort();
}

// Verified entries by (file, block offset), so that spends can be matched to blocks verified in this run. The
// position of a block that could not be read maps to null: what it spent is undone with it, so its spends are
// not looked at.
typedef std::map<std::pair<uint32_t, uint32_t>, CBlockIndexEntry*> VerifiedPositions;

// One transaction's checks from level 2 on; every failure is logged and marks the entry as damaged.
void VerifyTransaction(CTxDB& txdb, const CTransaction& tx, const CBlockIndexEntry* pindex, int64_t nLevel,
                       const VerifiedPositions& mapVerified, bool& fDamaged) {
    const uint256 hashTx = tx.GetHash();
    CTxIndexEntry txindex;
    if (txdb.ReadTxIndex(hashTx, txindex)) {
        const bool fSameBlock = txindex.pos.nFile == pindex->nFile && txindex.pos.nBlockPos == pindex->nBlockPos;
        if (nLevel > 2 || !fSameBlock) {
            CTransaction txFound;
            txFound.Reset();
            if (!ReadFromDisk(txFound, txindex.pos)) {
                DebugLogPrintf("LoadBlockIndex() : *** cannot read mislocated transaction %s\n",
                               hashTx.ToHex().c_str());
                fDamaged = true;
            } else if (txFound.GetHash() != hashTx) {
                DebugLogPrintf("LoadBlockIndex(): *** invalid tx position for %s\n", hashTx.ToHex().c_str());
                fDamaged = true;
            }
        }
        for (size_t i = 0; i < txindex.vSpent.size() && nLevel > 3; i++) {
            const CDiskTxPos& posSpend = txindex.vSpent[i];
            if (posSpend.IsNull()) continue;
            const auto itSpender = mapVerified.find({posSpend.nFile, posSpend.nBlockPos});
            if (itSpender == mapVerified.end()) {
                DebugLogPrintf("LoadBlockIndex(): *** found bad spend at %d, hashBlock=%s, hashTx=%s\n",
                               pindex->nBlockHeight, pindex->BlockHash().ToHex().c_str(), hashTx.ToHex().c_str());
                fDamaged = true;
            } else if (itSpender->second == nullptr) {
                continue;
            }
            if (nLevel <= 5) continue;
            CTransaction txSpend;
            txSpend.Reset();
            const int nOut = static_cast<int>(i);
            if (!ReadFromDisk(txSpend, posSpend)) {
                DebugLogPrintf("LoadBlockIndex(): *** cannot read spending transaction of %s:%i from disk\n",
                               hashTx.ToHex().c_str(), nOut);
                fDamaged = true;
            } else if (!CheckTransaction(txSpend)) {
                DebugLogPrintf("LoadBlockIndex(): *** spending transaction of %s:%i is invalid\n",
                               hashTx.ToHex().c_str(), nOut);
                fDamaged = true;
            } else {
                const bool fSpends = std::any_of(txSpend.vin.begin(), txSpend.vin.end(), [&](const CTxIn& txin) {
                    return txin.prevout.hash == hashTx && txin.prevout.n == static_cast<uint32_t>(i);
                });
                if (!fSpends) {
                    DebugLogPrintf("LoadBlockIndex(): *** spending transaction of %s:%i does not spend it\n",
                                   hashTx.ToHex().c_str(), nOut);
                    fDamaged = true;
                }
            }
        }
    }
    if (nLevel <= 4) return;
    for (const CTxIn& txin : tx.vin) {
        CTxIndexEntry txindexPrev;
        if (!txdb.ReadTxIndex(txin.prevout.hash, txindexPrev)) continue;
        if (txindexPrev.vSpent.size() <= txin.prevout.n || txindexPrev.vSpent[txin.prevout.n].IsNull()) {
            DebugLogPrintf("LoadBlockIndex(): *** found unspent prevout %s:%i in %s\n",
                           txin.prevout.hash.ToHex().c_str(), static_cast<int>(txin.prevout.n), hashTx.ToHex().c_str());
            fDamaged = true;
        }
    }
}

// Undoes, inside the open batch, what connecting the blocks at these positions recorded, without reading them:
// the transaction records that name one of them as their place are erased, and the spends they recorded in
// other records are cleared. One pass over every transaction record.
bool UndoConnectedPositions(CTxDB& txdb, const std::set<std::pair<uint32_t, uint32_t>>& setPositions) {
    CDataStream ssPrefix(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ssPrefix << std::string(DB_KEY_TX);
    const std::string strPrefix = ssPrefix.UnreadBytes();
    const auto InBlocks = [&](const CDiskTxPos& pos) { return setPositions.count({pos.nFile, pos.nBlockPos}) != 0; };
    std::unique_ptr<leveldb::Iterator> iterator(pSharedTxDb->NewIterator(leveldb::ReadOptions()));
    for (iterator->Seek(strPrefix); iterator->Valid() && iterator->key().starts_with(strPrefix); iterator->Next()) {
        std::pair<std::string, uint256> key;
        CTxIndexEntry txindex;
        try {
            CDataStream ssKey(iterator->key().ToString(), STREAM_DISK, CLIENT_VERSION_NUMBER);
            ssKey >> key;
            CDataStream ssValue(iterator->value().ToString(), STREAM_DISK, CLIENT_VERSION_NUMBER);
            ssValue >> txindex;
        } catch (const std::exception&) {
            return ReportError("LoadBlockIndex() : unreadable transaction record while undoing unreadable blocks");
        }
        if (InBlocks(txindex.pos)) {
            if (!txdb.Erase(key)) return ReportError("LoadBlockIndex() : erasing a transaction record failed");
            continue;
        }
        bool fChanged = false;
        for (CDiskTxPos& posSpent : txindex.vSpent) {
            if (posSpent.IsNull() || !InBlocks(posSpent)) continue;
            posSpent.SetNull();
            fChanged = true;
        }
        if (fChanged && !txdb.UpdateTxIndex(key.second, txindex))
            return ReportError("LoadBlockIndex() : clearing the spends of unreadable blocks failed");
    }
    if (!iterator->status().ok())
        return ReportError("LoadBlockIndex() : reading the transaction records failed: %s",
                           iterator->status().ToString().c_str());
    return true;
}

// A block of the best chain that cannot be read (a block file cut by a crash inside its last records) can be
// neither verified nor disconnected as usual, and would stop every start. The best chain moves back below it in
// one batch: everything connected above that point is undone from the transaction records, and the unreadable
// block with every indexed block built on it is forgotten, record and entry, so that each is accepted again
// when peers or an import offer it. A synchronised checkpoint among them moves down with the tip.
bool CutBelowUnreadableBlock(CBlockIndexEntry* pindexUnreadable) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    CBlockIndexEntry* pindexNewTip = pindexUnreadable->pprev;
    std::set<std::pair<uint32_t, uint32_t>> setPositions;
    for (const CBlockIndexEntry* p = pindexChainTip; p != pindexNewTip; p = p->pprev)
        setPositions.insert({p->nFile, p->nBlockPos});
    std::vector<CBlockIndexEntry*> vForget;
    for (const auto& entry : mapBlockIndex) {
        const CBlockIndexEntry* p = entry.second;
        while (p != nullptr && p->nBlockHeight > pindexUnreadable->nBlockHeight)
            p = p->pprev;
        if (p == pindexUnreadable) vForget.push_back(entry.second);
    }
    const uint256 hashNewTip = pindexNewTip->BlockHash();
    uint256 hashCheckpoint;
    {
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        hashCheckpoint = Checkpoints::hashSyncCheckpoint;
    }
    const bool fMoveCheckpoint = std::any_of(
        vForget.begin(), vForget.end(), [&](const CBlockIndexEntry* p) { return p->BlockHash() == hashCheckpoint; });
    DebugLogPrintf("LoadBlockIndex() : *** moving best chain pointer back to block %d below the unreadable block at "
                   "%d; %u indexed blocks are forgotten until they come again\n",
                   pindexNewTip->nBlockHeight, pindexUnreadable->nBlockHeight, static_cast<unsigned>(vForget.size()));

    // Every kept record that names a forgotten block as its next one stops naming it: the new tip's, and any
    // other record's that still does (one left over from an older best chain), or the next load would find a
    // block named by a record but with none of its own, and refuse the index.
    const std::set<const CBlockIndexEntry*> setForget(vForget.begin(), vForget.end());
    std::vector<CBlockIndexEntry*> vUnlink;
    for (const auto& entry : mapBlockIndex)
        if (setForget.count(entry.second) == 0 &&
            (entry.second == pindexNewTip || setForget.count(entry.second->pnextBest) != 0))
            vUnlink.push_back(entry.second);

    CTxDB txdb("r+");
    bool fOk = txdb.TxnBegin() && UndoConnectedPositions(txdb, setPositions);
    for (const CBlockIndexEntry* p : vForget)
        fOk = fOk && txdb.Erase(PairKey(DB_KEY_BLOCK_INDEX, p->BlockHash()));
    for (const CBlockIndexEntry* p : vUnlink) {
        CStoredBlockIndex record(*p);
        record.hashNext = 0;
        fOk = fOk && txdb.WriteBlockIndex(record);
    }
    fOk = fOk && txdb.WriteHashBestChain(hashNewTip) && (!fMoveCheckpoint || txdb.WriteSyncCheckpointHash(hashNewTip));
    if (!fOk) txdb.TxnAbort();
    if (!fOk || !txdb.TxnCommit())
        return ReportError("LoadBlockIndex() : failed to move the best chain back to block %d below the unreadable "
                           "block",
                           pindexNewTip->nBlockHeight);

    for (CBlockIndexEntry* p = pindexChainTip; p != nullptr && p != pindexNewTip; p = p->pprev)
        if (p->pprev != nullptr) p->pprev->pnextBest = nullptr;
    for (CBlockIndexEntry* p : vUnlink)
        p->pnextBest = nullptr;
    for (CBlockIndexEntry* p : vForget) {
        if (p->IsStakeEntry()) setIndexedStakes.erase({p->outpointStake, p->nStakeTxTime});
        mapBlockIndex.erase(p->BlockHash());
        delete p;
    }
    pindexLastHeightLookup = nullptr;
    pindexChainTip = pindexNewTip;
    hashBestChain = hashNewTip;
    nBestHeight = pindexNewTip->nBlockHeight;
    nTipChainTrust = pindexNewTip->nTrustSum;
    if (fMoveCheckpoint) {
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        Checkpoints::hashSyncCheckpoint = hashNewTip;
    }
    return true;
}

// Reads back, for the blocks of the best chain below the verified ones, only what says that a block is still
// there: its record's magic, a size that fits in the file, and a header equal to the one its entry names (compared
// byte for byte, not hashed). A block file cut far back, where an unclean end lost its last records, then shows
// at every start and not only inside the verification window. Each file is opened once.
class CBlockRecordProbe {
public:
    enum class Result { Present, Absent, FileMissing };

    CBlockRecordProbe() = default;
    ~CBlockRecordProbe() {
        for (auto& [nFile, file] : mapFiles)
            if (file.pfile != nullptr) std::fclose(file.pfile);
    }
    CBlockRecordProbe(const CBlockRecordProbe&) = delete;
    CBlockRecordProbe& operator=(const CBlockRecordProbe&) = delete;

    Result Probe(const CBlockIndexEntry* pindex) {
        auto it = mapFiles.find(pindex->nFile);
        if (it == mapFiles.end()) {
            COpenFile file;
            file.pfile = OpenBlockFile(pindex->nFile, 0, "rb");
            if (file.pfile != nullptr && std::fseek(file.pfile, 0, SEEK_END) == 0) {
                const long nSize = std::ftell(file.pfile);
                file.nSize = nSize > 0 ? static_cast<uint64_t>(nSize) : 0;
            }
            file.fMissing = file.pfile == nullptr && !boost::filesystem::exists(BlockFilePath(pindex->nFile));
            it = mapFiles.emplace(pindex->nFile, file).first;
        }
        const COpenFile& file = it->second;
        if (file.fMissing) return Result::FileMissing;
        const uint64_t nPos = pindex->nBlockPos;
        if (file.pfile == nullptr || nPos < BLOCK_RECORD_HEADER_SIZE || nPos + BLOCK_HEADER_SIZE > file.nSize)
            return Result::Absent;
        unsigned char record[BLOCK_RECORD_HEADER_SIZE + BLOCK_HEADER_SIZE];
        if (std::fseek(file.pfile, static_cast<long>(nPos - BLOCK_RECORD_HEADER_SIZE), SEEK_SET) != 0 ||
            std::fread(record, 1, sizeof(record), file.pfile) != sizeof(record))
            return Result::Absent;
        uint32_t nBlockSize = 0;
        for (size_t i = 0; i < 4; i++)
            nBlockSize |= static_cast<uint32_t>(record[NET_MAGIC_SIZE + i]) << (8 * i);
        CBlock header;
        if (!header.ReadFromDisk(pindex, false)) return Result::Absent; // from the entry: it never fails
        const BlockHeaderBytes expected = header.HeaderBytes();
        const bool fPresent = std::equal(pchNetMagic, pchNetMagic + NET_MAGIC_SIZE, record) &&
                              nBlockSize >= BLOCK_HEADER_SIZE && nPos + nBlockSize <= file.nSize &&
                              std::equal(expected.begin(), expected.end(), record + BLOCK_RECORD_HEADER_SIZE);
        return fPresent ? Result::Present : Result::Absent;
    }

private:
    struct COpenFile {
        FILE* pfile = nullptr;
        uint64_t nSize = 0;
        bool fMissing = false;
    };
    std::map<uint32_t, COpenFile> mapFiles;
};

// The lowest block of the best chain from pindexFrom down (the genesis block aside) that cannot be read, or null;
// fFailed (reported) when a block file is missing, which is no crash's work and is not repaired. A block whose
// record does not probe as present is read in full once before it counts.
CBlockIndexEntry* FindLowestUnreadableBlock(CBlockIndexEntry* pindexFrom, bool& fFailed)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    fFailed = false;
    CBlockRecordProbe probe;
    CBlockIndexEntry* pindexLowest = nullptr;
    unsigned int nUnreadable = 0;
    for (CBlockIndexEntry* pindex = pindexFrom; pindex != nullptr && pindex->pprev != nullptr && !fShutdownRequested;
         pindex = pindex->pprev) {
        const CBlockRecordProbe::Result result = probe.Probe(pindex);
        if (result == CBlockRecordProbe::Result::Present) continue;
        if (result == CBlockRecordProbe::Result::FileMissing) {
            fFailed = true;
            ReportError("LoadBlockIndex() : block.ReadFromDisk failed: %s is missing",
                        BlockFilePath(pindex->nFile).string().c_str());
            return nullptr;
        }
        CBlock block;
        if (block.ReadFromDisk(pindex)) continue;
        pindexLowest = pindex;
        nUnreadable++;
    }
    if (pindexLowest != nullptr)
        DebugLogPrintf("LoadBlockIndex() : *** %u blocks of the best chain below the verified ones cannot be read; "
                       "the lowest is at %d, hash=%s\n",
                       nUnreadable, pindexLowest->nBlockHeight, pindexLowest->BlockHash().ToHex().c_str());
    return pindexLowest;
}

// Verifies the newest blocks of the best chain and moves the chain back below damage; fRepaired tells whether it
// did.
bool VerifyNewestBlocks(CTxDB& txdb, bool& fRepaired) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    fRepaired = false;
    const int32_t nLevel = static_cast<int32_t>(GetOptionInt64("-checklevel", DEFAULT_CHECK_LEVEL));
    int64_t nDepth64 = GetOptionInt64("-checkblocks", DEFAULT_CHECK_BLOCKS);
    if (nDepth64 == 0) nDepth64 = CHECK_BLOCKS_ALL;
    const int32_t nDepth = static_cast<int32_t>(std::min<int64_t>(nDepth64, nBestHeight));
    DebugLogPrintf("Verifying last %i blocks at level %i\n", nDepth, nLevel);

    CBlockIndexEntry* pindexRepair = nullptr;
    CBlockIndexEntry* pindexUnreadable = nullptr;
    VerifiedPositions mapVerified;
    // The best height does not move while the blocks are verified.
    const int64_t nLowestHeight = static_cast<int64_t>(nBestHeight) - nDepth;
    const auto InDepth = [nLowestHeight](const CBlockIndexEntry* pindex) {
        return pindex != nullptr && pindex->pprev != nullptr &&
               static_cast<int64_t>(pindex->nBlockHeight) >= nLowestHeight;
    };
    // The headers the entries name are hashed a window of blocks at a time, together on the workers; a block read
    // as its entry says then finds its hash known, and one that reads otherwise is hashed afresh.
    const CBlockIndexEntry* pindexHashedTo = pindexChainTip;
    for (CBlockIndexEntry* pindex = pindexChainTip; InDepth(pindex) && !fShutdownRequested; pindex = pindex->pprev) {
        if (pindex == pindexHashedTo) {
            std::vector<BlockHeaderBytes> vHeaders;
            for (; InDepth(pindexHashedTo) && vHeaders.size() < VERIFY_WINDOW_BLOCKS;
                 pindexHashedTo = pindexHashedTo->pprev) {
                CBlock header;
                if (!header.ReadFromDisk(pindexHashedTo, false)) break; // from the entry: it never fails
                vHeaders.push_back(header.HeaderBytes());
            }
            HashBlockHeaders(vHeaders);
        }
        CBlock block;
        if (!block.ReadFromDisk(pindex)) {
            // A missing file is no crash's work (a moved or unmounted data directory, say): nothing is undone for
            // it, so that the node starts again once the file is back.
            const boost::filesystem::path path = BlockFilePath(pindex->nFile);
            if (!boost::filesystem::exists(path))
                return ReportError("LoadBlockIndex() : block.ReadFromDisk failed: %s is missing",
                                   path.string().c_str());
            DebugLogPrintf("LoadBlockIndex() : *** cannot read block at %d, hash=%s\n", pindex->nBlockHeight,
                           pindex->BlockHash().ToHex().c_str());
            pindexUnreadable = pindex;
            pindexRepair = pindex->pprev;
            // The spends it recorded are undone with it, so they are no damage of the blocks below.
            mapVerified[{pindex->nFile, pindex->nBlockPos}] = nullptr;
            continue;
        }
        bool fDamaged = false;
        if (nLevel > 0 && !CheckBlock(block, true, true, nLevel > CHECK_LEVEL_SIGNATURES_ABOVE)) {
            DebugLogPrintf("LoadBlockIndex() : *** found bad block at %d, hash=%s\n", pindex->nBlockHeight,
                           pindex->BlockHash().ToHex().c_str());
            fDamaged = true;
        }
        if (nLevel > 1) {
            mapVerified[{pindex->nFile, pindex->nBlockPos}] = pindex;
            for (const CTransaction& tx : block.vtx)
                VerifyTransaction(txdb, tx, pindex, nLevel, mapVerified, fDamaged);
        }
        if (fDamaged) pindexRepair = pindex->pprev;
    }
    if (fShutdownRequested) return true;
    // The rest of the best chain, whatever the window: none of it may be unreadable.
    CBlockIndexEntry* pindexBelowWindow = pindexChainTip;
    while (InDepth(pindexBelowWindow))
        pindexBelowWindow = pindexBelowWindow->pprev;
    bool fMissingFile = false;
    if (CBlockIndexEntry* pindexLowest = FindLowestUnreadableBlock(pindexBelowWindow, fMissingFile)) {
        pindexUnreadable = pindexLowest;
        pindexRepair = pindexLowest->pprev;
    }
    if (fMissingFile) return false;
    if (pindexRepair == nullptr || fShutdownRequested) return true;

    fRepaired = true;
    if (pindexUnreadable != nullptr && !CutBelowUnreadableBlock(pindexUnreadable)) return false;
    // Below the lowest unreadable block there may still be damage that reads.
    if (pindexChainTip == pindexRepair) return true;
    DebugLogPrintf("LoadBlockIndex() : *** moving best chain pointer back to block %d\n", pindexRepair->nBlockHeight);
    CBlock block;
    if (!block.ReadFromDisk(pindexRepair)) return ReportError("LoadBlockIndex() : block.ReadFromDisk failed");
    CTxDB txdbRepair("r+");
    // A failed move would leave the tip above the damage while the load reports success: refuse instead.
    if (!SetBestChain(block, txdbRepair, pindexRepair) || pindexChainTip != pindexRepair)
        return ReportError("LoadBlockIndex() : failed to move the best chain back to block %d below the damage",
                           pindexRepair->nBlockHeight);
    return true;
}

// The first start writes the genesis block's index record, then the best chain, then the synchronised
// checkpoint, each in a commit of its own. A start killed between them left an index that holds the genesis
// block alone without one of the other two records; writing what is missing finishes that start. Any other
// index without them is damaged and stays an error.
bool FinishInterruptedFirstStart(CTxDB& txdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (pindexGenesisBlock == nullptr || mapBlockIndex.size() != 1) return true;
    uint256 hash;
    const bool fHasBestChain = txdb.ReadBestChainHash(hash);
    const bool fHasCheckpoint = txdb.ReadSyncCheckpointHash(hash);
    if (fHasBestChain && fHasCheckpoint) return true;
    const uint256 hashGenesis = pindexGenesisBlock->BlockHash();
    DebugLogPrintf("LoadBlockIndex() : finishing an interrupted first start: the genesis block %s becomes the best "
                   "chain and the synchronized checkpoint\n",
                   HexPrefix(hashGenesis, LOG_BLOCK_HASH_DIGITS).c_str());
    // Its own handle: the caller's may be a read-only one.
    CTxDB txdbFinish("r+");
    if (!txdbFinish.TxnBegin() || (!fHasBestChain && !txdbFinish.WriteHashBestChain(hashGenesis)) ||
        (!fHasCheckpoint && !txdbFinish.WriteSyncCheckpointHash(hashGenesis))) {
        txdbFinish.TxnAbort();
        return ReportError("LoadBlockIndex() : failed to finish the interrupted first start");
    }
    if (!txdbFinish.TxnCommit()) return ReportError("LoadBlockIndex() : failed to finish the interrupted first start");
    return true;
}

// A node killed between a block's index record and the commit that makes it the tip left the block indexed with
// more trust than the stored tip. Offered again it is known, so nothing else would ever connect it: the load makes
// the entry with the most trust the tip, as its acceptance would have. A chain that fails to connect is recorded
// as invalid by the switch, and a trust no higher than the highest invalid one is not tried again.
void AdoptStrongestIndexedChain() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    CBlockIndexEntry* pindexStrongest = pindexChainTip;
    for (const auto& entry : mapBlockIndex)
        if (entry.second->nTrustSum > pindexStrongest->nTrustSum) pindexStrongest = entry.second;
    if (pindexStrongest == pindexChainTip || !(pindexStrongest->nTrustSum > nHighestInvalidTrust)) return;
    const std::string strHash = HexPrefix(pindexStrongest->BlockHash(), LOG_BLOCK_HASH_DIGITS);
    DebugLogPrintf("LoadBlockIndex() : block %s at height %d carries more trust than the stored best chain; making "
                   "it the tip\n",
                   strHash.c_str(), pindexStrongest->nBlockHeight);
    CBlock block;
    CTxDB txdbSwitch("r+");
    if (!block.ReadFromDisk(pindexStrongest) || !SetBestChain(block, txdbSwitch, pindexStrongest))
        ReportError("LoadBlockIndex() : block %s did not become the tip; the best chain stays at height %d",
                    strHash.c_str(), nBestHeight);
}

// Every height, trust sum and best-chain walk rests on the records' links, so a record whose links disagree with
// its height, or that names a block with no record, is damage the load must not build on: heights taken on trust
// would order the trust sums wrongly and could make a block of nonsense height the tip. Only the genesis block
// stands without a predecessor.
bool CheckIndexLinks(const std::set<const CBlockIndexEntry*>& setStored) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    for (const auto& [hash, pindex] : mapBlockIndex) {
        const char* pszFault = nullptr;
        if (setStored.count(pindex) == 0)
            pszFault = "is named by a record but has none";
        else if (pindex->pprev == nullptr
                     ? pindex != pindexGenesisBlock || pindex->nBlockHeight != 0
                     : setStored.count(pindex->pprev) == 0 || pindex->nBlockHeight != pindex->pprev->nBlockHeight + 1)
            pszFault = "does not follow its predecessor";
        if (pszFault != nullptr)
            return ReportError("CTxDB::LoadBlockIndex() : the index is damaged: block %s at height %d %s",
                               hash.ToHex().c_str(), pindex->nBlockHeight, pszFault);
    }
    return true;
}

} // namespace

CBlockIndexEntry* InsertBlockIndexEntry(const uint256& hash) {
    AssertLockHeld(cs_main);
    if (hash == 0) return nullptr;
    const auto it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end()) return it->second;
    auto* pindex = new CBlockIndexEntry;
    const auto itNew = mapBlockIndex.emplace(hash, pindex).first;
    pindex->phashKey = &itNew->first;
    return pindex;
}

bool LoadBlockIndexFromDb(CTxDB& txdb) {
    AssertLockHeld(cs_main);
    if (!mapBlockIndex.empty()) return true;
    if (pSharedTxDb == nullptr) return ReportError("CTxDB::LoadBlockIndex() : index database not open");

    // The entries read from records; the others are only named by a record's links.
    std::set<const CBlockIndexEntry*> setStored;
    CDataStream ssStart(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ssStart << std::string(BLOCK_INDEX_KEY) << uint256();
    const std::string strStart = ssStart.UnreadBytes();
    {
        std::unique_ptr<leveldb::Iterator> iterator(pSharedTxDb->NewIterator(leveldb::ReadOptions()));
        for (iterator->Seek(strStart); iterator->Valid(); iterator->Next()) {
            const leveldb::Slice key = iterator->key();
            const leveldb::Slice value = iterator->value();
            CDataStream ssKey(std::string(key.data(), key.size()), STREAM_DISK, CLIENT_VERSION_NUMBER);
            CDataStream ssValue(std::string(value.data(), value.size()), STREAM_DISK, CLIENT_VERSION_NUMBER);
            std::string strType;
            ssKey >> strType;
            if (fShutdownRequested || strType != BLOCK_INDEX_KEY) break;
            CStoredBlockIndex stored;
            ssValue >> stored;
            const uint256 hash = stored.BlockHash();

            CBlockIndexEntry* pindex = InsertBlockIndexEntry(hash);
            setStored.insert(pindex);
            pindex->pprev = InsertBlockIndexEntry(stored.hashPrev);
            pindex->pnextBest = InsertBlockIndexEntry(stored.hashNext);
            pindex->nFile = stored.nFile;
            pindex->nBlockPos = stored.nBlockPos;
            pindex->nBlockHeight = stored.nBlockHeight;
            pindex->nMinted = stored.nMinted;
            pindex->nSupplyTotal = stored.nSupplyTotal;
            pindex->nEntryFlags = stored.nEntryFlags;
            pindex->nModifier = stored.nModifier;
            pindex->outpointStake = stored.outpointStake;
            pindex->nStakeTxTime = stored.nStakeTxTime;
            pindex->hashProof = stored.hashProof;
            pindex->nVersion = stored.nVersion;
            pindex->hashMerkleRoot = stored.hashMerkleRoot;
            pindex->nTime = stored.nTime;
            pindex->nBits = stored.nBits;
            pindex->nNonce = stored.nNonce;
            if (pindexGenesisBlock == nullptr && hash == NetworkGenesisHash()) pindexGenesisBlock = pindex;
            if (pindex->IsStakeEntry()) setIndexedStakes.emplace(pindex->outpointStake, pindex->nStakeTxTime);
        }
        if (!iterator->status().ok())
            return ReportError("CTxDB::LoadBlockIndex() : reading the index failed: %s",
                               iterator->status().ToString().c_str());
    }
    if (fShutdownRequested) return true;
    if (!CheckIndexLinks(setStored)) return false;

    // Trust in height order, so that each predecessor's sum is ready before it is used.
    std::vector<std::pair<int32_t, CBlockIndexEntry*>> vSorted;
    vSorted.reserve(mapBlockIndex.size());
    for (const auto& entry : mapBlockIndex)
        vSorted.emplace_back(entry.second->nBlockHeight, entry.second);
    std::sort(vSorted.begin(), vSorted.end());
    for (const auto& [nHeight, pindex] : vSorted)
        pindex->nTrustSum = (pindex->pprev != nullptr ? pindex->pprev->nTrustSum : uint256()) + pindex->BlockTrust();

    if (!FinishInterruptedFirstStart(txdb)) return false;
    if (!txdb.ReadBestChainHash(hashBestChain)) {
        if (pindexGenesisBlock == nullptr) return true;
        return ReportError("CTxDB::LoadBlockIndex() : hashBestChain not loaded");
    }
    const auto itBest = mapBlockIndex.find(hashBestChain);
    if (itBest == mapBlockIndex.end())
        return ReportError("CTxDB::LoadBlockIndex() : hashBestChain not found in the block index");
    pindexChainTip = itBest->second;
    nBestHeight = pindexChainTip->nBlockHeight;
    nTipChainTrust = pindexChainTip->nTrustSum;
    DebugLogPrintf("LoadBlockIndex(): hashBestChain=%s  height=%d  trust=%s  date=%s\n",
                   HexPrefix(hashBestChain, LOG_BLOCK_HASH_DIGITS).c_str(), nBestHeight,
                   CBigNum().AssignUint256(nTipChainTrust).ToString().c_str(),
                   FormatUtcDateTime("%x %H:%M:%S", pindexChainTip->BlockTime()).c_str());

    {
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        if (!txdb.ReadSyncCheckpointHash(Checkpoints::hashSyncCheckpoint))
            return ReportError("CTxDB::LoadBlockIndex() : hashSyncCheckpoint not loaded");
        DebugLogPrintf("LoadBlockIndex(): synchronized checkpoint %s\n",
                       Checkpoints::hashSyncCheckpoint.ToHex().c_str());
    }

    // Absent until a chain failed to connect; a record that cannot be read leaves 0, a figure the node may learn
    // again, as after a failed write of it.
    CBigNum bnBestInvalidTrust(0);
    (void)txdb.ReadBestInvalidChainTrust(bnBestInvalidTrust);
    nHighestInvalidTrust = bnBestInvalidTrust.ToUint256();

    bool fRepaired = false;
    if (!VerifyNewestBlocks(txdb, fRepaired)) return false;
    // Above a repair lies what the verification distrusts.
    if (!fRepaired && !fShutdownRequested) AdoptStrongestIndexedChain();
    return true;
}

bool LoadBlockIndex(bool fAllowNew) {
    LOCK(cs_main);
    // Start-up has selected the parameters already; a caller that only set fTestNet gets the test network's here.
    if (fTestNet) SelectChainParameters(true, fDevNet);

    CTxDB txdb("cr+");
    if (!LoadBlockIndexFromDb(txdb)) return false;

    if (mapBlockIndex.empty()) {
        if (!fAllowNew) return false;
        const CBlock block = BuildGenesisBlock();
        block.LogDescription();
        DebugLogPrintf("block.GetHash() == %s\n", block.GetHash().ToHex().c_str());
        DebugLogPrintf("block.hashMerkleRoot == %s\n", block.hashMerkleRoot.ToHex().c_str());
        DebugLogPrintf("block.nTime = %u \n", block.nTime);
        DebugLogPrintf("block.nNonce = %u \n", block.nNonce);
        // The chain's own constants must agree with each other; a mismatch is a broken build.
        if (block.hashMerkleRoot != hashGenesisMerkleRoot) ProgramConstantsBroken("genesis merkle root");
        block.LogDescription();
        if (block.GetHash() != NetworkGenesisHash()) ProgramConstantsBroken("genesis block hash");
        if (!CheckBlock(block, true, true, true)) ProgramConstantsBroken("genesis block checks");

        uint32_t nFile = 0;
        uint32_t nBlockPos = 0;
        if (!block.WriteToDisk(nFile, nBlockPos))
            return ReportError("LoadBlockIndex() : writing genesis block to disk failed");
        if (!AddToBlockIndex(block, nFile, nBlockPos, hashGenesisBlock))
            return ReportError("LoadBlockIndex() : genesis block not accepted");
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        if (!Checkpoints::WriteSyncCheckpoint(NetworkGenesisHash()))
            return ReportError("LoadBlockIndex() : failed to init sync checkpoint");
    }

    std::string strPubKey;
    if (!txdb.ReadCheckpointPublicKey(strPubKey) || strPubKey != checkpointMasterPubKeyHex) {
        if (!txdb.TxnBegin() || !txdb.WriteCheckpointPublicKey(checkpointMasterPubKeyHex))
            return ReportError("LoadBlockIndex() : failed to write new checkpoint master key to db");
        if (!txdb.TxnCommit())
            return ReportError("LoadBlockIndex() : failed to commit new checkpoint master key to db");
        if (!fTestNet && !Checkpoints::ResetSyncCheckpoint())
            return ReportError("LoadBlockIndex() : failed to reset sync-checkpoint");
    }
    return true;
}

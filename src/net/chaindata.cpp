#include "net/chaindata.h"

#include "chain/accept.h"
#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/headerhashahead.h"
#include "chain/locator.h"
#include "chain/mempool.h"
#include "chain/mempoolaccept.h"
#include "chain/notifications.h"
#include "chain/orphanblocks.h"
#include "chain/orphantx.h"
#include "chain/txdb.h"
#include "net/chainmessages.h"
#include "net/inventory.h"
#include "net/smsghooks.h"
#include "util/logging.h"
#include "util/shutdown.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Hex digits of a hash in the log lines of blocks and headers, and of an orphan transaction's id.
constexpr size_t LOGGED_HASH_DIGITS = 20;
constexpr size_t LOGGED_TX_DIGITS = 10;

std::string ShortHash(const uint256& hash, size_t nDigits = LOGGED_HASH_DIGITS) {
    return hash.ToString().substr(0, nDigits);
}

// CInv::Format, which refuses unknown types, for any item a peer may send.
std::string FormatAnyInv(const CInv& inv) {
    return inv.HasKnownType() ? inv.Format() : "unknown " + ShortHash(inv.hash);
}

// The object as the whole payload of one message, written with the peer's send version.
template <typename T> void SendObject(CNetNode* pto, const char* pszCommand, const T& obj) {
    pto->StartMessage(pszCommand);
    try {
        pto->ssSend << obj;
    } catch (...) {
        pto->DiscardMessage();
        throw;
    }
    pto->FinishMessage();
}

// The newest proof-of-work block of the best chain (the genesis block when there is none).
const CBlockIndexEntry* LastWorkEntry() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const CBlockIndexEntry* pindex = pindexChainTip;
    while (pindex != nullptr && pindex->IsStakeEntry() && pindex->pprev != nullptr)
        pindex = pindex->pprev;
    return pindex;
}

void ServeItem(CNetNode* pfrom, const CInv& inv, bool fLogItem) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (fLogItem) DebugLogPrintf("received getdata for: %s\n", FormatAnyInv(inv).c_str());
    if (inv.type == MSG_BLOCK) {
        const auto mi = mapBlockIndex.find(inv.hash);
        if (mi != mapBlockIndex.end()) {
            CBlock block;
            if (block.ReadFromDisk(mi->second)) {
                SendObject(pfrom, "block", block);
                if (inv.hash == pfrom->hashContinue) {
                    const CBlockIndexEntry* pindexWork = LastWorkEntry();
                    if (pindexWork != nullptr)
                        pfrom->QueueMessage("inv", std::vector<CInv>{CInv(MSG_BLOCK, pindexWork->BlockHash())});
                    pfrom->hashContinue = 0;
                }
            }
        }
    } else if (inv.HasKnownType()) {
        bool fSent = false;
        {
            LOCK(cs_mapRelay);
            const auto it = mapRelay.find(inv);
            if (it != mapRelay.end()) {
                pfrom->QueueMessage(inv.GetCommand(), it->second);
                fSent = true;
            }
        }
        CTransaction tx;
        if (!fSent && inv.type == MSG_TX && txMemPool.findTx(inv.hash, tx)) {
            CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
            ss.reserve(RELAY_TX_RESERVE);
            ss << tx;
            pfrom->QueueMessage("tx", ss);
        }
    }
    NotifyWalletsOfInventory(inv.hash);
}

} // namespace

bool IsInventoryKnown(CTxDB& txdb, const CInv& inv) {
    AssertLockHeld(cs_main);
    switch (inv.type) {
    case MSG_TX:
        return txMemPool.exists(inv.hash) || mapOrphanTxs.count(inv.hash) != 0 || txdb.HasTxIndex(inv.hash);
    case MSG_BLOCK:
        return mapBlockIndex.count(inv.hash) != 0 || mapOrphanBlockCopies.count(inv.hash) != 0;
    default:
        return true;
    }
}

bool ProcessInvMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) {
    std::vector<CInv> vInv;
    vRecv >> vInv;
    if (vInv.size() > MAX_INV_MESSAGE_SIZE) {
        pfrom->Misbehaving(20);
        return ReportError("message inv size() = %zu", vInv.size());
    }
    // The last block item, counting from the end: a known one there makes the peer tell what follows it.
    size_t nLastBlock = vInv.size();
    for (size_t i = vInv.size(); i-- > 0;) {
        if (vInv[i].type == MSG_BLOCK) {
            nLastBlock = i;
            break;
        }
    }
    CTxDB txdb("r");
    for (size_t i = 0; i < vInv.size(); ++i) {
        if (fNodeShutdown) {
            *pfShutdown = true;
            return true;
        }
        const CInv& inv = vInv[i];
        pfrom->NoteInventoryKnown(inv);
        const bool fKnown = IsInventoryKnown(txdb, inv);
        if (fVerboseLog)
            DebugLogPrintf("  got inventory: %s  %s\n", FormatAnyInv(inv).c_str(), fKnown ? "have" : "new");
        if (!fKnown) {
            pfrom->RequestInventory(inv);
        } else if (inv.type == MSG_BLOCK && mapOrphanBlockCopies.count(inv.hash) != 0) {
            pfrom->RequestBlockInventory(pindexChainTip, OrphanChainRoot(*mapOrphanBlockCopies[inv.hash]));
        } else if (i == nLastBlock) {
            const auto mi = mapBlockIndex.find(inv.hash);
            if (mi != mapBlockIndex.end()) {
                pfrom->RequestBlockInventory(mi->second, uint256());
                if (fVerboseLog) DebugLogPrintf("force request: %s\n", FormatAnyInv(inv).c_str());
            }
        }
        NotifyWalletsOfInventory(inv.hash);
    }
    return true;
}

namespace {

// Serving a block reads it back and checks its hash against the index, one scrypt hash a block: the headers of
// the blocks a "getdata" asks for, from their index entries, are hashed in windows (CHeaderHashWindows) as they are
// served, each next window on the workers while the blocks of the one before are sent. The peer gets the first
// blocks at once and the rest as fast as they are hashed, where hashing them all first held every block back
// until the last header was hashed.
class CRequestedHeaderHashes {
public:
    explicit CRequestedHeaderHashes(const std::vector<CInv>& vInv) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
        : windows(RequestedHeaders(vInv)) {}

    // Before an item of the request is served, in the request's order.
    void BeforeServing(const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        if (inv.type == MSG_BLOCK && mapBlockIndex.count(inv.hash) != 0) windows.BeforeUse(nBlocksSeen++);
    }

private:
    CHeaderHashWindows windows;
    size_t nBlocksSeen = 0; // of the request's blocks the index knows, served or about to be

    static std::vector<BlockHeaderBytes> RequestedHeaders(const std::vector<CInv>& vInv)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        std::vector<BlockHeaderBytes> vHeaders;
        for (const CInv& inv : vInv) {
            if (inv.type != MSG_BLOCK) continue;
            const auto mi = mapBlockIndex.find(inv.hash);
            if (mi == mapBlockIndex.end()) continue;
            CBlock header;
            (void)header.ReadFromDisk(mi->second, false); // the header from the entry alone
            vHeaders.push_back(header.HeaderBytes());
        }
        return vHeaders;
    }
};

bool ServeGetDataItems(CNetNode* pfrom, CRequestedHeaderHashes* phashes) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const bool fLogEach = fVerboseNetLog;
    while (!pfrom->vGetDataPending.empty()) {
        if (fNodeShutdown || pfrom->nSendSize >= SendBufferSize()) return false;
        const CInv inv = pfrom->vGetDataPending.front();
        pfrom->vGetDataPending.pop_front();
        if (phashes != nullptr) phashes->BeforeServing(inv);
        ServeItem(pfrom, inv, fLogEach);
    }
    return true;
}

} // namespace

bool ServePendingGetData(CNetNode* pfrom) {
    AssertLockHeld(cs_main);
    return ServeGetDataItems(pfrom, nullptr);
}

bool ProcessGetDataMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) {
    std::vector<CInv> vInv;
    vRecv >> vInv;
    if (vInv.size() > MAX_INV_MESSAGE_SIZE) {
        pfrom->Misbehaving(20);
        return ReportError("message getdata size() = %zu", vInv.size());
    }
    if (vInv.size() != 1 || fVerboseNetLog) DebugLogPrintf("received getdata (%zu invsz)\n", vInv.size());
    if (vInv.size() == 1 && !fVerboseNetLog) {
        // The one item is logged as it is served.
        DebugLogPrintf("received getdata for: %s\n", FormatAnyInv(vInv[0]).c_str());
    }
    // Nothing else waits to be served: ProcessMessages serves what is left before it reads a message.
    CRequestedHeaderHashes hashes(vInv);
    pfrom->vGetDataPending.insert(pfrom->vGetDataPending.end(), vInv.begin(), vInv.end());
    // What does not fit into the peer's send buffer now is served before its next message is read.
    if (!ServeGetDataItems(pfrom, &hashes) && fNodeShutdown) *pfShutdown = true;
    return true;
}

void ProcessGetBlocksMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) {
    CChainLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;
    CBlockIndexEntry* pindex = locator.FindFirstKnown();
    if (pindex != nullptr) pindex = pindex->pnextBest;
    int nLimit = GETBLOCKS_ANSWER_LIMIT;
    DebugLogPrintf("getblocks %d to %s limit %d\n", pindex != nullptr ? pindex->nBlockHeight : -1,
                   ShortHash(hashStop).c_str(), nLimit);
    for (; pindex != nullptr; pindex = pindex->pnextBest) {
        if (fNodeShutdown) {
            *pfShutdown = true;
            return;
        }
        const uint256 hash = pindex->BlockHash();
        if (hash == hashStop) {
            DebugLogPrintf("  getblocks stopping at %d %s\n", pindex->nBlockHeight, ShortHash(hash).c_str());
            // A peer that stops at a recent block gets the tip too, which it could not ask for yet.
            if (hashStop != hashBestChain && pindexChainTip != nullptr &&
                static_cast<int64_t>(pindex->nTime) + nStakeAgeFloor > static_cast<int64_t>(pindexChainTip->nTime))
                pfrom->QueueInventory(CInv(MSG_BLOCK, hashBestChain));
            break;
        }
        pfrom->QueueInventory(CInv(MSG_BLOCK, hash));
        if (--nLimit <= 0) {
            DebugLogPrintf("  getblocks stopping at limit %d %s\n", pindex->nBlockHeight, ShortHash(hash).c_str());
            pfrom->hashContinue = hash;
            break;
        }
    }
}

void ProcessGetHeadersMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) {
    CChainLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;
    CBlockIndexEntry* pindex = nullptr;
    if (locator.vBlockHashes.empty()) {
        const auto mi = mapBlockIndex.find(hashStop);
        if (mi == mapBlockIndex.end()) return;
        pindex = mi->second;
    } else {
        pindex = locator.FindFirstKnown();
        if (pindex != nullptr) pindex = pindex->pnextBest;
    }
    DebugLogPrintf("getheaders %d to %s\n", pindex != nullptr ? pindex->nBlockHeight : -1, ShortHash(hashStop).c_str());
    std::vector<CBlock> vHeaders;
    for (; pindex != nullptr; pindex = pindex->pnextBest) {
        if (fNodeShutdown) {
            *pfShutdown = true;
            return;
        }
        CBlock header;
        header.nVersion = pindex->nVersion;
        header.hashPrevBlock = pindex->pprev != nullptr ? pindex->pprev->BlockHash() : uint256();
        header.hashMerkleRoot = pindex->hashMerkleRoot;
        header.nTime = pindex->nTime;
        header.nBits = pindex->nBits;
        header.nNonce = pindex->nNonce;
        vHeaders.push_back(header);
        if (vHeaders.size() >= static_cast<size_t>(GETHEADERS_ANSWER_LIMIT) || pindex->BlockHash() == hashStop) break;
    }
    pfrom->QueueMessage("headers", vHeaders);
}

void ProcessTxMessage(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) {
    CTxDB txdb("r");
    CTransaction tx;
    vRecv >> tx;
    const uint256 hashTx = tx.GetHash();
    const CInv inv(MSG_TX, hashTx);
    pfrom->NoteInventoryKnown(inv);

    bool fMissingInputs = false;
    if (AddToMempool(tx, txdb, &fMissingInputs)) {
        RelayTx(tx, hashTx);
        mapRequestTimes.erase(inv);
        // The orphans that wait on it, breadth first: each one accepted may free others.
        std::vector<uint256> vWork{hashTx};
        std::vector<uint256> vErase{hashTx};
        std::set<uint256> setOffered{hashTx};
        for (size_t i = 0; i < vWork.size(); ++i) {
            if (fNodeShutdown) {
                *pfShutdown = true;
                break;
            }
            const auto itSpent = mapOrphanTxsBySpentTx.find(vWork[i]);
            if (itSpent == mapOrphanTxsBySpentTx.end()) continue;
            const std::set<uint256> setWaiting = itSpent->second;
            for (const uint256& hashOrphan : setWaiting) {
                const auto itOrphan = mapOrphanTxs.find(hashOrphan);
                if (itOrphan == mapOrphanTxs.end() || !setOffered.insert(hashOrphan).second) continue;
                const CTransaction orphan = itOrphan->second;
                bool fOrphanMissing = false;
                if (AddToMempool(orphan, txdb, &fOrphanMissing)) {
                    DebugLogPrintf("   accepted orphan tx %s\n", ShortHash(hashOrphan, LOGGED_TX_DIGITS).c_str());
                    RelayTx(orphan, hashOrphan);
                    mapRequestTimes.erase(CInv(MSG_TX, hashOrphan));
                    vWork.push_back(hashOrphan);
                    vErase.push_back(hashOrphan);
                } else if (!fOrphanMissing) {
                    vErase.push_back(hashOrphan);
                    DebugLogPrintf("   removed invalid orphan tx %s\n",
                                   ShortHash(hashOrphan, LOGGED_TX_DIGITS).c_str());
                } else {
                    // Still missing another parent: it may be offered again when that one comes.
                    setOffered.erase(hashOrphan);
                }
            }
        }
        for (const uint256& hash : vErase)
            DropOrphanTx(hash);
    } else if (fMissingInputs) {
        (void)StoreOrphanTx(tx);
        const unsigned int nEvicted = TrimOrphanTxs(MAX_ORPHAN_TXS);
        if (nEvicted > 0) DebugLogPrintf("mapOrphan overflow, removed %u tx\n", nEvicted);
    }
    if (tx.nDoSScore != 0) pfrom->Misbehaving(tx.nDoSScore);
}

void ProcessBlockMessage(CNetNode* pfrom, CDataStream& vRecv) {
    CBlock block;
    vRecv >> block;
    const uint256 hashBlock = block.GetHash();
    DebugLogPrintf("received block %s\n", ShortHash(hashBlock).c_str());
    const CInv inv(MSG_BLOCK, hashBlock);
    pfrom->NoteInventoryKnown(inv);
    // The key scan takes the spent outputs from the connection instead of reading them from the index again.
    CSpentScriptCollector spent;
    CSpentScriptCollector* pPrevCollector = SetSpentScriptCollector(&spent);
    const bool fProcessed = ProcessBlock(pfrom, block);
    SetSpentScriptCollector(pPrevCollector);
    if (fProcessed) mapRequestTimes.erase(inv);
    if (block.nDoSScore != 0) pfrom->Misbehaving(block.nDoSScore);
    const auto itSpent = spent.mapBlocks.find(hashBlock);
    SecureMsgHookScanBlock(block, itSpent != spent.mapBlocks.end() ? &itSpent->second : nullptr);
}

void ProcessMempoolMessage(CNetNode* pfrom) {
    std::vector<uint256> vHashes;
    txMemPool.listHashes(vHashes);
    std::vector<CInv> vInv;
    vInv.reserve(std::min(vHashes.size(), MEMPOOL_ANSWER_LIMIT));
    for (const uint256& hash : vHashes) {
        if (vInv.size() >= MEMPOOL_ANSWER_LIMIT) break;
        vInv.emplace_back(MSG_TX, hash);
    }
    if (!vInv.empty()) pfrom->QueueMessage("inv", vInv);
}

#include "chain/checkpoints.h"

#include "chain/bestchain.h"
#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "chain/fixedcheckpoints.h"
#include "chain/orphanblocks.h"
#include "chain/txdb.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <openssl/crypto.h>

namespace Checkpoints {

CRecursiveMutex cs_hashSyncCheckpoint;
uint256 hashSyncCheckpoint;
uint256 hashSyncCheckpointPending;
CSyncCheckpoint syncCheckpointMessage;
CSyncCheckpoint syncCheckpointPendingMessage;
uint256 hashSyncCheckpointInvalid;
int32_t syncCheckpointPolicy = CPPOLICY_STRICT;
CLockedString checkpointSigningKeyHex;

} // namespace Checkpoints

using namespace Checkpoints;

namespace {

// The block the authority proposes lies at least this many work spacings before the tip...
constexpr int64_t PICK_MIN_AGE_IN_WORK_SPACINGS = 10;
// ...and more than this many blocks below it.
constexpr int32_t PICK_MIN_DEPTH = 9;

// The option that carries the authority's signing key, and its two-dash twin that the option parser also stores.
constexpr const char CHECKPOINT_KEY_OPTION[] = "-checkpointkey";
constexpr const char CHECKPOINT_KEY_OPTION_TWO_DASHES[] = "--checkpointkey";

CBlockIndexEntry* IndexedEntry(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    auto it = mapBlockIndex.find(hash);
    return it != mapBlockIndex.end() ? it->second : nullptr;
}

std::string Hex(const uint256& hash) { return hash.ToHex(); }

// Hex digits to bytes with the rules of ParseHexBytes (white space before each byte is skipped, the first
// character that does not complete a byte ends the text), but straight into locked memory: the text is a
// private key.
CLockedBytes DecodeHexToLockedBytes(std::string_view strHex) {
    CLockedBytes vch;
    vch.reserve(strHex.size() / 2);
    size_t i = 0;
    for (;;) {
        while (i < strHex.size() && IsSpaceChar(strHex[i]))
            i++;
        if (i + 1 >= strHex.size()) break;
        const int8_t hi = HexDigit(strHex[i]);
        const int8_t lo = HexDigit(strHex[i + 1]);
        if (hi == -1 || lo == -1) break;
        vch.push_back(static_cast<unsigned char>((hi << 4) | lo));
        i += 2;
    }
    return vch;
}

// Signs the hash with the DER private key given as hex text. False for a text that is no usable key.
bool SignWithKeyText(std::string_view strPrivKeyHex, const uint256& hash, std::vector<unsigned char>& vchSig) {
    try {
        CKey key;
        if (!key.LoadDerPrivateKey(DecodeHexToLockedBytes(strPrivKeyHex))) return false;
        return key.SignHash(hash, vchSig);
    } catch (const key_error&) {
        return false;
    }
}

// Whether the signature over the hash verifies with the checkpoint master public key.
bool MasterKeyVerifies(const uint256& hash, const std::vector<unsigned char>& vchSig) {
    CKey key;
    if (!key.SetPubKey(CPublicKey(ParseHexBytes(checkpointMasterPubKeyHex)))) return false;
    return key.VerifyHash(hash, vchSig);
}

uint256 BodyHash(const CSyncCheckpoint& checkpoint) {
    return DoubleSha256(checkpoint.vchBody.begin(), checkpoint.vchBody.end());
}

// The log texts of one caller of AdoptCheckpoint, each with one %s for the checkpoint hash.
struct AdoptionTexts {
    const char* pszReadFailed;
    const char* pszBestChainFailed;
    const char* pszWriteFailed;
};

// Makes the indexed block of a checkpoint part of the best chain and stores the checkpoint. The caller holds
// cs_main and cs_hashSyncCheckpoint.
bool AdoptCheckpoint(const uint256& hash, CBlockIndexEntry* pindex, const AdoptionTexts& texts)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_hashSyncCheckpoint) {
    CTxDB txdb("r+");
    if (!pindex->IsOnBestChain()) {
        CBlock block;
        if (!block.ReadFromDisk(pindex)) return ReportError(texts.pszReadFailed, Hex(hash).c_str());
        if (!SetBestChain(block, txdb, pindex)) {
            hashSyncCheckpointInvalid = hash;
            return ReportError(texts.pszBestChainFailed, Hex(hash).c_str());
        }
    }
    if (!WriteSyncCheckpoint(hash)) return ReportError(texts.pszWriteFailed, Hex(hash).c_str());
    return true;
}

void WipeAndErase(std::string& str) {
    if (!str.empty()) OPENSSL_cleanse(str.data(), str.size());
    str.clear();
}

void WipeOption(const std::string& strName) {
    auto it = mapOptions.find(strName);
    if (it != mapOptions.end()) {
        WipeAndErase(it->second);
        mapOptions.erase(it);
    }
    auto itMulti = mapMultiOptions.find(strName);
    if (itMulti != mapMultiOptions.end()) {
        for (std::string& str : itMulti->second)
            WipeAndErase(str);
        mapMultiOptions.erase(itMulti);
    }
}

} // namespace

// ---- The message ----

void CSyncCheckpoint::SetBody(const uint256& hashBlock) {
    nVersion = CURRENT_VERSION;
    hashCheckpointBlock = hashBlock;
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << static_cast<const CSyncCheckpointBody&>(*this);
    vchBody.assign(ss.begin(), ss.end());
    vchSignature.clear();
}

bool CSyncCheckpoint::CheckSignature() {
    CKey key;
    if (!key.SetPubKey(CPublicKey(ParseHexBytes(checkpointMasterPubKeyHex))))
        return ReportError("CSyncCheckpoint::CheckSignature() : SetPubKey failed");
    if (!key.VerifyHash(BodyHash(*this), vchSignature))
        return ReportError("CSyncCheckpoint::CheckSignature() : verify signature failed");
    // Bytes after the body are ignored, and nVersion is not checked: the signature vouches for the content.
    CDataStream ss(vchBody, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss >> static_cast<CSyncCheckpointBody&>(*this);
    return true;
}

bool CSyncCheckpoint::ProcessSyncCheckpoint(CChainPeer* pfrom) {
    AssertLockHeld(cs_main);
    if (!CheckSignature()) return false;

    LOCK(cs_hashSyncCheckpoint);
    const uint256 hash = hashCheckpointBlock;
    CBlockIndexEntry* pindex = IndexedEntry(hash);
    if (pindex == nullptr) {
        hashSyncCheckpointPending = hash;
        syncCheckpointPendingMessage = *this;
        DebugLogPrintf("ProcessSyncCheckpoint: pending for sync-checkpoint %s\n", Hex(hash).c_str());
        if (pfrom != nullptr) {
            pfrom->RequestBlockInventory(pindexChainTip, hash);
            auto it = mapOrphanBlockCopies.find(hash);
            pfrom->RequestBlock(it != mapOrphanBlockCopies.end() ? MissingParentOfOrphanChain(*it->second) : hash);
        }
        return false;
    }
    if (!ValidateSyncCheckpoint(hash)) return false;
    static const AdoptionTexts texts = {
        "ProcessSyncCheckpoint: ReadFromDisk failed for sync checkpoint %s",
        "ProcessSyncCheckpoint: SetBestChain failed for sync checkpoint %s",
        "ProcessSyncCheckpoint(): failed to write sync checkpoint %s",
    };
    if (!AdoptCheckpoint(hash, pindex, texts)) return false;

    syncCheckpointMessage = *this;
    hashSyncCheckpointPending = 0;
    syncCheckpointPendingMessage.Reset();
    DebugLogPrintf("ProcessSyncCheckpoint: sync-checkpoint at %s\n", Hex(hash).c_str());
    return true;
}

bool CSyncCheckpoint::SendToPeer(CChainPeer& peer) const {
    AssertLockHeld(cs_main);
    if (peer.hashKnownCheckpoint == hashCheckpointBlock) return false;
    // The payload is complete before anything is queued, so a failure here leaves no half-built message.
    CDataStream ssPayload(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ssPayload << *this;
    peer.hashKnownCheckpoint = hashCheckpointBlock;
    peer.QueueMessage("checkpoint", ssPayload);
    return true;
}

namespace Checkpoints {

// ---- Synchronised checkpoint ----

uint256 PickCheckpointBlock() {
    AssertLockHeld(cs_main);
    const CBlockIndexEntry* pindexTip = pindexChainTip;
    if (pindexTip == nullptr) return uint256();
    const int64_t nMinAge = PICK_MIN_AGE_IN_WORK_SPACINGS * static_cast<int64_t>(nWorkSpacing);
    const CBlockIndexEntry* pindex = pindexTip;
    while (pindex->pprev != nullptr) {
        if (pindex->BlockTime() + nMinAge <= pindexTip->BlockTime() &&
            static_cast<int64_t>(pindex->nBlockHeight) + PICK_MIN_DEPTH < pindexTip->nBlockHeight)
            break;
        pindex = pindex->pprev;
    }
    return pindex->BlockHash();
}

CBlockIndexEntry* GetSyncCheckpoint() {
    AssertLockHeld(cs_main);
    LOCK(cs_hashSyncCheckpoint);
    CBlockIndexEntry* pindex = IndexedEntry(hashSyncCheckpoint);
    if (pindex == nullptr)
        ReportError("GetSyncCheckpoint: block index missing for current sync-checkpoint %s",
                    Hex(hashSyncCheckpoint).c_str());
    return pindex;
}

bool IsSyncCheckpointMature() {
    AssertLockHeld(cs_main);
    LOCK(cs_hashSyncCheckpoint);
    const CBlockIndexEntry* pindexSync = IndexedEntry(hashSyncCheckpoint);
    // A damaged index that lost the checkpoint's entry breaks the invariant; treat it as not mature.
    if (pindexSync == nullptr)
        return ReportError("IsSyncCheckpointMature: block index missing for current sync-checkpoint %s",
                           Hex(hashSyncCheckpoint).c_str());
    return static_cast<int64_t>(nBestHeight) >= static_cast<int64_t>(pindexSync->nBlockHeight) + nGeneratedMaturity ||
           pindexSync->BlockTime() + static_cast<int64_t>(nStakeAgeFloor) < GetNetworkAdjustedTime();
}

bool CheckSync(const uint256& hashBlock, const CBlockIndexEntry* pindexPrev) {
    AssertLockHeld(cs_main);
    if (fTestNet) return true;
    const int32_t nHeight = pindexPrev != nullptr ? pindexPrev->nBlockHeight + 1 : 0;

    LOCK(cs_hashSyncCheckpoint);
    const CBlockIndexEntry* pindexSync = IndexedEntry(hashSyncCheckpoint);
    // A damaged index that lost the checkpoint's entry: no block can be shown to agree with it.
    if (pindexSync == nullptr)
        return ReportError("CheckSync: block index missing for current sync-checkpoint %s",
                           Hex(hashSyncCheckpoint).c_str());

    if (nHeight > pindexSync->nBlockHeight) {
        // The new block's chain must pass through the checkpoint block.
        const CBlockIndexEntry* pindex = pindexPrev;
        while (pindex->nBlockHeight > pindexSync->nBlockHeight) {
            pindex = pindex->pprev;
            if (pindex == nullptr) return ReportError("CheckSync: pprev null - block index structure failure");
        }
        return pindex == pindexSync;
    }
    if (nHeight == pindexSync->nBlockHeight) return hashBlock == hashSyncCheckpoint;
    // Below the checkpoint only blocks already known are accepted.
    return mapBlockIndex.count(hashBlock) != 0;
}

bool PassesSyncCheckpointPolicy(const uint256& hashBlock, const CBlockIndexEntry* pindexPrev) {
    AssertLockHeld(cs_main);
    if (CheckSync(hashBlock, pindexPrev)) return true;
    switch (syncCheckpointPolicy) {
    case CPPOLICY_ADVISORY:
        SetStatusWarning(TranslateText(CHECKPOINT_ADVISORY_WARNING));
        return true;
    case CPPOLICY_PERMISSIVE:
        return true;
    default:
        return false;
    }
}

bool ValidateSyncCheckpoint(const uint256& hashCheckpoint) {
    AssertLockHeld(cs_main);
    AssertLockHeld(cs_hashSyncCheckpoint);
    const CBlockIndexEntry* pindexSync = IndexedEntry(hashSyncCheckpoint);
    if (pindexSync == nullptr)
        return ReportError("ValidateSyncCheckpoint: block index missing for current sync-checkpoint %s",
                           Hex(hashSyncCheckpoint).c_str());
    const CBlockIndexEntry* pindexCheckpointRecv = IndexedEntry(hashCheckpoint);
    if (pindexCheckpointRecv == nullptr)
        return ReportError("ValidateSyncCheckpoint: block index missing for received sync-checkpoint %s",
                           Hex(hashCheckpoint).c_str());

    if (pindexCheckpointRecv->nBlockHeight <= pindexSync->nBlockHeight) {
        // Not newer: an older checkpoint on the same chain is ignored, one on another branch conflicts.
        const CBlockIndexEntry* pindex = pindexSync;
        while (pindex->nBlockHeight > pindexCheckpointRecv->nBlockHeight) {
            pindex = pindex->pprev;
            if (pindex == nullptr)
                return ReportError("ValidateSyncCheckpoint: pprev null - block index structure failure");
        }
        if (pindex == pindexCheckpointRecv) return false;
        hashSyncCheckpointInvalid = hashCheckpoint;
        return ReportError("ValidateSyncCheckpoint: new sync-checkpoint %s is conflicting with current "
                           "sync-checkpoint %s",
                           Hex(hashCheckpoint).c_str(), Hex(hashSyncCheckpoint).c_str());
    }

    // Newer: it must descend from the current checkpoint.
    const CBlockIndexEntry* pindex = pindexCheckpointRecv;
    while (pindex->nBlockHeight > pindexSync->nBlockHeight) {
        pindex = pindex->pprev;
        if (pindex == nullptr)
            return ReportError("ValidateSyncCheckpoint: pprev2 null - block index structure failure");
    }
    if (pindex == pindexSync) return true;
    hashSyncCheckpointInvalid = hashCheckpoint;
    return ReportError("ValidateSyncCheckpoint: new sync-checkpoint %s is not a descendant of current "
                       "sync-checkpoint %s",
                       Hex(hashCheckpoint).c_str(), Hex(hashSyncCheckpoint).c_str());
}

bool WriteSyncCheckpoint(const uint256& hashCheckpoint) {
    AssertLockHeld(cs_main);
    AssertLockHeld(cs_hashSyncCheckpoint);
    const uint256 hash = hashCheckpoint; // the argument may be one of the globals that change below
    CTxDB txdb("r+");
    if (!txdb.TxnBegin() || !txdb.WriteSyncCheckpointHash(hash)) {
        txdb.TxnAbort();
        return ReportError("WriteSyncCheckpoint(): failed to write to db sync checkpoint %s", Hex(hash).c_str());
    }
    if (!txdb.TxnCommit())
        return ReportError("WriteSyncCheckpoint(): failed to commit to db sync checkpoint %s", Hex(hash).c_str());
    hashSyncCheckpoint = hash;
    return true;
}

bool AcceptPendingSyncCheckpoint() {
    AssertLockHeld(cs_main);
    LOCK(cs_hashSyncCheckpoint);
    const uint256 hashPending = hashSyncCheckpointPending;
    if (hashPending == 0) return false;
    CBlockIndexEntry* pindexPending = IndexedEntry(hashPending);
    if (pindexPending == nullptr) return false;
    if (!ValidateSyncCheckpoint(hashPending)) {
        hashSyncCheckpointPending = 0;
        syncCheckpointPendingMessage.Reset();
        return false;
    }
    // On failure the pending checkpoint stays, so that a later accepted block retries.
    static const AdoptionTexts texts = {
        "AcceptPendingSyncCheckpoint: ReadFromDisk failed for sync checkpoint %s",
        "AcceptPendingSyncCheckpoint: SetBestChain failed for sync checkpoint %s",
        "AcceptPendingSyncCheckpoint(): failed to write sync checkpoint %s",
    };
    if (!AdoptCheckpoint(hashPending, pindexPending, texts)) return false;

    hashSyncCheckpointPending = 0;
    syncCheckpointMessage = syncCheckpointPendingMessage;
    syncCheckpointPendingMessage.Reset();
    DebugLogPrintf("AcceptPendingSyncCheckpoint : sync-checkpoint at %s\n", Hex(hashSyncCheckpoint).c_str());
    // Relayed while the checkpoint lock is held: cs_vNodes comes after it in the lock order. The walk calls back
    // at once, on this thread.
    if (!syncCheckpointMessage.IsNull())
        ForEachChainPeer([](CChainPeer& peer) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_hashSyncCheckpoint) {
            syncCheckpointMessage.SendToPeer(peer);
        });
    return true;
}

void RequestPendingCheckpointBlock(CChainPeer* pfrom) {
    AssertLockHeld(cs_main);
    LOCK(cs_hashSyncCheckpoint);
    if (pfrom != nullptr && hashSyncCheckpointPending != 0 && mapBlockIndex.count(hashSyncCheckpointPending) == 0 &&
        mapOrphanBlockCopies.count(hashSyncCheckpointPending) == 0)
        pfrom->RequestBlock(hashSyncCheckpointPending);
}

bool LeadsToPendingCheckpoint(const uint256& hashBlock) {
    AssertLockHeld(cs_main);
    LOCK(cs_hashSyncCheckpoint);
    if (hashSyncCheckpointPending == 0) return false;
    if (hashBlock == hashSyncCheckpointPending) return true;
    auto it = mapOrphanBlockCopies.find(hashSyncCheckpointPending);
    if (it != mapOrphanBlockCopies.end()) return hashBlock == MissingParentOfOrphanChain(*it->second);
    return false;
}

bool ResetSyncCheckpoint() {
    AssertLockHeld(cs_main);
    LOCK(cs_hashSyncCheckpoint);
    // Only ever called on the main network, so the main table whatever fTestNet says.
    const CheckpointTable& table = FixedCheckpoints();
    const uint256& hash = table.rbegin()->second;
    CBlockIndexEntry* pindexHardened = IndexedEntry(hash);
    if (pindexHardened != nullptr && !pindexHardened->IsOnBestChain()) {
        if (fVerboseLog)
            DebugLogPrintf("ResetSyncCheckpoint: SetBestChain to hardened checkpoint %s\n", Hex(hash).c_str());
        CTxDB txdb("r+");
        CBlock block;
        if (!block.ReadFromDisk(pindexHardened))
            return ReportError("ResetSyncCheckpoint: ReadFromDisk failed for hardened checkpoint %s",
                               Hex(hash).c_str());
        if (!SetBestChain(block, txdb, pindexHardened))
            return ReportError("ResetSyncCheckpoint: SetBestChain failed for hardened checkpoint %s",
                               Hex(hash).c_str());
    } else if (pindexHardened == nullptr) {
        hashSyncCheckpointPending = hash;
        syncCheckpointPendingMessage.Reset();
        DebugLogPrintf("ResetSyncCheckpoint: pending for sync-checkpoint %s\n", Hex(hash).c_str());
    }

    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const CBlockIndexEntry* pindex = IndexedEntry(it->second);
        if (pindex == nullptr || !pindex->IsOnBestChain()) continue;
        if (!WriteSyncCheckpoint(it->second))
            return ReportError("ResetSyncCheckpoint: failed to write sync checkpoint %s", Hex(it->second).c_str());
        DebugLogPrintf("ResetSyncCheckpoint: sync-checkpoint reset to %s\n", Hex(hashSyncCheckpoint).c_str());
        return true;
    }
    return false;
}

bool SendSyncCheckpoint(const uint256& hashCheckpoint) {
    AssertLockHeld(cs_main);
    if (fVerboseLog) DebugLogPrintf("SendSyncCheckpoint()\n");
    CSyncCheckpoint checkpoint;
    checkpoint.SetBody(hashCheckpoint);
    if (checkpointSigningKeyHex.empty()) return ReportError("SendSyncCheckpoint: Checkpoint master key unavailable.");
    if (!SignWithKeyText(checkpointSigningKeyHex, BodyHash(checkpoint), checkpoint.vchSignature))
        return ReportError("SendSyncCheckpoint: Unable to sign checkpoint, check private key?");
    if (!checkpoint.ProcessSyncCheckpoint(nullptr)) {
        DebugLogPrintf("WARNING: SendSyncCheckpoint: Failed to process checkpoint.\n");
        return false;
    }
    ForEachChainPeer([&checkpoint](CChainPeer& peer)
                         EXCLUSIVE_LOCKS_REQUIRED(cs_main) { checkpoint.SendToPeer(peer); });
    return true;
}

// ---- Start-up ----

int32_t CheckpointPolicyFromText(const std::string& strPolicy) {
    if (strPolicy == "advisory") return CPPOLICY_ADVISORY;
    if (strPolicy == "permissive") return CPPOLICY_PERMISSIVE;
    return CPPOLICY_STRICT;
}

void ReadCheckpointPolicyOption() { syncCheckpointPolicy = CheckpointPolicyFromText(GetOptionString("-cppolicy", "")); }

bool SetCheckpointPrivKey(std::string_view strPrivKeyHex) {
    if (fVerboseLog) DebugLogPrintf("SetCheckpointPrivKey()\n");
    CSyncCheckpoint checkpoint;
    checkpoint.SetBody(NetworkGenesisHash());
    const uint256 hash = BodyHash(checkpoint);
    std::vector<unsigned char> vchSig;
    if (!SignWithKeyText(strPrivKeyHex, hash, vchSig)) return false;
    // A key that is not the master key's private half would sign checkpoints that every node drops.
    if (!MasterKeyVerifies(hash, vchSig))
        return ReportError("SetCheckpointPrivKey() : the key does not belong to the checkpoint master public key");
    checkpointSigningKeyHex.assign(strPrivKeyHex.begin(), strPrivKeyHex.end());
    return true;
}

bool ApplyCheckpointKeyOption() {
    auto it = mapOptions.find(CHECKPOINT_KEY_OPTION);
    if (it == mapOptions.end()) return true;
    // The option maps hold plain strings for the whole run: the secret moves to locked memory and the copies
    // there are wiped.
    const CLockedString strKey(it->second.begin(), it->second.end());
    WipeOption(CHECKPOINT_KEY_OPTION);
    WipeOption(CHECKPOINT_KEY_OPTION_TWO_DASHES);
    if (SetCheckpointPrivKey(strKey)) return true;
    ReportInitError(TranslateText(CHECKPOINT_KEY_INIT_ERROR));
    return false;
}

} // namespace Checkpoints

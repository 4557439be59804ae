// The synchronised checkpoint: the state behind it, its message, and its acceptance and checks.
//
// The synchronised checkpoint is a block hash that the network's checkpoint authority signs with the master key and
// broadcasts; a node adopts it when its block descends from the current one, makes it part of the best chain,
// stores it under "hashSyncCheckpoint" in the index database and relays it. Whether blocks that disagree with it
// are refused is the node's -cppolicy.
//
// The "checkpoint" message payload (network stream, version 60013):
//   checkpoint := byte_vector vchBody  byte_vector vchSignature
//   vchBody    := int32 nVersion  uint256 hashCheckpointBlock           (36 bytes when made here; a longer
//                                                                        body is read for its first 36)
//   vchSignature := DER ECDSA signature (secp256k1) of DoubleSha256(vchBody), made with the master key
//
// Lock order: cs_main, then Checkpoints::cs_hashSyncCheckpoint, then cs_vNodes (relay), then a peer's cs_vSend.
#pragma once

#include "chain/chainstate.h"
#include "util/allocators.h"
#include "util/serialize.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CBlockIndexEntry;
class CChainPeer;

// The signed content of a synchronised checkpoint.
class CSyncCheckpointBody {
public:
    static constexpr int32_t CURRENT_VERSION = 1;
    // Bytes of the serialized body: nVersion (4) and the block hash (32).
    static constexpr size_t SERIALIZED_SIZE = 4 + 32;

    int32_t nVersion = CURRENT_VERSION;
    uint256 hashCheckpointBlock; // 0 in the null form

    void ResetBody() {
        nVersion = CURRENT_VERSION;
        hashCheckpointBlock = 0;
    }
    bool IsNullBody() const { return hashCheckpointBlock == 0; }

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.nVersion, obj.hashCheckpointBlock); }
};

// A synchronised checkpoint as sent: the serialized body and its signature. The body fields of a received
// message are filled from vchBody only by CheckSignature.
class CSyncCheckpoint : public CSyncCheckpointBody {
public:
    std::vector<unsigned char> vchBody;
    std::vector<unsigned char> vchSignature;

    // The null form: null body, both vectors empty.
    void Reset() {
        ResetBody();
        vchBody.clear();
        vchSignature.clear();
    }
    bool IsNull() const { return IsNullBody() && vchBody.empty() && vchSignature.empty(); }

    // Sets the body to (1, hash) and vchBody to its serialized bytes; the signature is cleared.
    void SetBody(const uint256& hashBlock);

    // Verifies vchSignature over DoubleSha256(vchBody) with the master public key, then decodes vchBody into
    // the body fields. A body shorter than 36 bytes throws the stream's end-of-data failure after the signature
    // checked out.
    [[nodiscard]] bool CheckSignature();
    // Adopts the message as the current checkpoint, or keeps it as the pending one when its block is unknown
    // (asking the peer, when given, for the block). The caller holds cs_main.
    [[nodiscard]] bool ProcessSyncCheckpoint(CChainPeer* pfrom) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Queues the message to a peer that does not know this checkpoint yet; false when it does. Under cs_main,
    // which guards what the peer knows.
    bool SendToPeer(CChainPeer& peer) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.vchBody, obj.vchSignature); }
};

namespace Checkpoints {

// The -cppolicy modes.
inline constexpr int32_t CPPOLICY_STRICT = 0;     // "strict", no value, and any unknown text
inline constexpr int32_t CPPOLICY_ADVISORY = 1;   // "advisory"
inline constexpr int32_t CPPOLICY_PERMISSIVE = 2; // "permissive"

// The translated start-up error shown when the -checkpointkey value is refused.
inline constexpr const char CHECKPOINT_KEY_INIT_ERROR[] = "Unable to sign checkpoint, wrong checkpointkey?\n";
// The status warning set when the advisory policy lets a disagreeing block through.
inline constexpr const char CHECKPOINT_ADVISORY_WARNING[] =
    "WARNING: syncronized checkpoint violation detected, but skipped!";

// Guards every variable below except the policy and the signing key, which start-up writes before other threads
// run.
extern CRecursiveMutex cs_hashSyncCheckpoint;
// The current checkpoint; its block is indexed. Stored under "hashSyncCheckpoint".
extern uint256 hashSyncCheckpoint GUARDED_BY(cs_hashSyncCheckpoint);
// A checkpoint whose block is not indexed yet; 0 when none.
extern uint256 hashSyncCheckpointPending GUARDED_BY(cs_hashSyncCheckpoint);
// The signed messages of the current and of the pending checkpoint (null until one was received or made in
// this run; the pending one is null when the pending hash came from ResetSyncCheckpoint).
extern CSyncCheckpoint syncCheckpointMessage GUARDED_BY(cs_hashSyncCheckpoint);
extern CSyncCheckpoint syncCheckpointPendingMessage GUARDED_BY(cs_hashSyncCheckpoint);
// The last received checkpoint that conflicted with the current one or whose chain could not become the best
// chain; never cleared during the run.
extern uint256 hashSyncCheckpointInvalid GUARDED_BY(cs_hashSyncCheckpoint);
extern int32_t syncCheckpointPolicy;
// Hex text of the DER private key of the checkpoint authority; empty unless SetCheckpointPrivKey accepted one.
// Held in locked memory that is wiped on release, and never logged.
extern CLockedString checkpointSigningKeyHex;

// ---- Synchronised checkpoint (the caller holds cs_main) ----

// The hash the authority proposes: the newest block at least ten work spacings older than the tip and more
// than nine blocks below it, else the genesis block.
uint256 PickCheckpointBlock() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
CBlockIndexEntry* GetSyncCheckpoint() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
bool IsSyncCheckpointMature() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Whether a new block (hash, previous entry) agrees with the current checkpoint; always on the test network.
[[nodiscard]] bool CheckSync(const uint256& hashBlock, const CBlockIndexEntry* pindexPrev)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// CheckSync's answer under syncCheckpointPolicy: false (refuse the block) only under the strict policy. The
// advisory policy sets the status warning CHECKPOINT_ADVISORY_WARNING (translated) and lets the block through,
// the permissive policy lets it through silently.
[[nodiscard]] bool PassesSyncCheckpointPolicy(const uint256& hashBlock, const CBlockIndexEntry* pindexPrev)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Whether a received checkpoint may replace the current one. The caller also holds cs_hashSyncCheckpoint.
[[nodiscard]] bool ValidateSyncCheckpoint(const uint256& hashCheckpoint)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_hashSyncCheckpoint);
// Stores and adopts a checkpoint whose block is indexed; the in-memory value follows the commit. The caller also
// holds cs_hashSyncCheckpoint (start-up too, though no other thread runs yet).
[[nodiscard]] bool WriteSyncCheckpoint(const uint256& hashCheckpoint)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_hashSyncCheckpoint);
// Adopts the pending checkpoint once its block is indexed, and relays it.
[[nodiscard]] bool AcceptPendingSyncCheckpoint() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Asks the peer for the pending checkpoint's block when neither the index nor the orphans hold it.
void RequestPendingCheckpointBlock(CChainPeer* pfrom) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Whether the block is the pending checkpoint, or the missing parent of the orphans leading to it.
bool LeadsToPendingCheckpoint(const uint256& hashBlock) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Falls back to the highest fixed checkpoint of the main table on the best chain.
[[nodiscard]] bool ResetSyncCheckpoint() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Makes, adopts and broadcasts a checkpoint signed with the signing key.
[[nodiscard]] bool SendSyncCheckpoint(const uint256& hashCheckpoint) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// ---- Start-up ----

// The policy for a -cppolicy value (exact, case-sensitive); the empty text is the strict policy.
int32_t CheckpointPolicyFromText(const std::string& strPolicy);
// Sets syncCheckpointPolicy from -cppolicy.
void ReadCheckpointPolicyOption();
// Installs a signing key (hex of its DER private key) after a test signature that the master public key must
// verify; false keeps the previous key.
[[nodiscard]] bool SetCheckpointPrivKey(std::string_view strPrivKeyHex);
// When -checkpointkey is given: moves its value out of the option maps (wiping the copies there) and installs
// it; a refused key shows CHECKPOINT_KEY_INIT_ERROR through ReportInitError. True when no key is given or it
// was accepted.
[[nodiscard]] bool ApplyCheckpointKeyOption();

} // namespace Checkpoints

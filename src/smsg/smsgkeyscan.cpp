#include "smsg/smsgkeyscan.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "crypto/key.h"
#include "crypto/secp256k1_verify.h"
#include "script/base58.h"
#include "script/standard.h"
#include "smsg/smsgkeys.h"
#include "util/logging.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <cinttypes>
#include <exception>
#include <vector>

namespace {

constexpr unsigned char OP_PUSH_MAX_DIRECT = 0x4b;
constexpr unsigned char OP_PUSHDATA_1 = 0x4c;
constexpr unsigned char OP_PUSHDATA_2 = 0x4d;
constexpr unsigned char OP_PUSHDATA_4 = 0x4e;
// The push of a compressed public key.
constexpr unsigned char OP_PUSH_33 = 0x21;
constexpr size_t COMPRESSED_PUBKEY_LEN = 33;
constexpr uint32_t PROGRESS_EVERY_TRANSACTIONS = 10000;

// The outcome of one examined key for the walk of its input.
enum class KeyStep { NextPush, EndInput };

// The key of a 33-byte push in its compressed form, parsed and written by libsecp256k1; false for bytes that
// name no point (a 33-byte push holds no other key form).
bool CompressedKeyOf(const std::vector<unsigned char>& vchPush, CPublicKey& pubKey) {
    CSecp256k1PublicKey parsed;
    unsigned char compressed[STRICT_COMPRESSED_KEY_SIZE];
    if (!ParseStrictPublicKey(vchPush.data(), vchPush.size(), parsed) || !SerializeCompressedPublicKey(parsed, compressed))
        return false;
    pubKey = CPublicKey(std::vector<unsigned char>(compressed, compressed + sizeof(compressed)));
    return true;
}

// pscriptSpent: the script the input spends, when the caller has it; else it is read from the index.
KeyStep ExamineKey(const std::vector<unsigned char>& vchPush, const CTxIn& txin, const CScript* pscriptSpent,
                   CTxDB& txdb, SecMsgDB& addrpkdb, SecMsgKeyScanTallies& tallies) EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB) {
    CPublicKey pubKey;
    if (!CompressedKeyOf(vchPush, pubKey)) {
        DebugLogPrintf("Bad Public Key.\n");
        return KeyStep::NextPush;
    }
    static_assert(STRICT_COMPRESSED_KEY_SIZE == COMPRESSED_PUBKEY_LEN);
    CTransaction txSpent;
    if (pscriptSpent == nullptr) {
        if (!txdb.ReadTxById(txin.prevout.hash, txSpent)) {
            DebugLogPrintf("Could not get transaction for hash: %s.\n", txin.prevout.hash.ToHex().c_str());
            return KeyStep::NextPush;
        }
        if (txin.prevout.n >= txSpent.vout.size()) {
            DebugLogPrintf("Output %u, not in transaction: %s.\n", txin.prevout.n, txin.prevout.hash.ToHex().c_str());
            return KeyStep::NextPush;
        }
        pscriptSpent = &txSpent.vout[txin.prevout.n].scriptPubKey;
    }
    CDestination dest;
    if (!ExtractDestination(*pscriptSpent, dest)) {
        DebugLogPrintf("ExtractDestination failed: %s.\n", txin.prevout.hash.ToHex().c_str());
        return KeyStep::EndInput;
    }
    const CBase58Address address(dest);
    CKeyID keyIdSpent;
    if (!address.GetKeyID(keyIdSpent)) {
        DebugLogPrintf("coinAddress.GetKeyID failed: %s.\n", address.Encode().c_str());
        return KeyStep::EndInput;
    }
    // A key that another owner's input carries is not this address's key.
    if (pubKey.ComputeKeyID() != keyIdSpent) return KeyStep::EndInput;
    const int rv = SecureMsgInsertAddress(keyIdSpent, pubKey, addrpkdb);
    if (rv == 0)
        tallies.nNewKeys++;
    else if (rv == 4)
        tallies.nDuplicates++;
    return KeyStep::EndInput;
}

// Reads an n-byte little-endian length at p; false when it runs past the end.
bool ReadLength(const CScript& script, size_t& nPos, size_t nBytes, uint64_t& nLen) {
    if (script.size() - nPos < nBytes) return false;
    nLen = 0;
    for (size_t i = 0; i < nBytes; i++)
        nLen |= static_cast<uint64_t>(script[nPos + i]) << (8 * i);
    nPos += nBytes;
    return true;
}

void WalkInput(const CTxIn& txin, const CScript* pscriptSpent, CTxDB& txdb, SecMsgDB& addrpkdb,
               SecMsgKeyScanTallies& tallies) EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB) {
    const CScript& script = txin.scriptSig;
    size_t nPos = 0;
    while (nPos < script.size()) {
        const unsigned char opcode = script[nPos++];
        if (opcode > OP_PUSHDATA_4) continue;
        uint64_t nLen = opcode;
        if (opcode == OP_PUSHDATA_1 && !ReadLength(script, nPos, 1, nLen)) return;
        if (opcode == OP_PUSHDATA_2 && !ReadLength(script, nPos, 2, nLen)) return;
        if (opcode == OP_PUSHDATA_4 && !ReadLength(script, nPos, 4, nLen)) return;
        if (nLen > script.size() - nPos) return;
        const size_t nStart = nPos;
        nPos += static_cast<size_t>(nLen);
        if (opcode != OP_PUSH_33) continue;
        const std::vector<unsigned char> vchPush(script.begin() + static_cast<std::ptrdiff_t>(nStart),
                                                 script.begin() + static_cast<std::ptrdiff_t>(nPos));
        if (ExamineKey(vchPush, txin, pscriptSpent, txdb, addrpkdb, tallies) == KeyStep::EndInput) return;
    }
}

static_assert(OP_PUSH_33 <= OP_PUSH_MAX_DIRECT);

} // namespace

bool SecureMsgCollectTxKeys(const CBlock& block, CTxDB& txdb, SecMsgDB& addrpkdb, SecMsgKeyScanTallies& tallies,
                            const BlockSpentScripts* pvSpentScripts) {
    AssertLockHeld(cs_smsgDB);
    for (size_t k = 0; k < block.vtx.size(); k++) {
        const CTransaction& tx = block.vtx[k];
        if (!PassesStandardPolicy(tx)) continue;
        const std::vector<CScript>* pvSpent =
            pvSpentScripts != nullptr && k < pvSpentScripts->size() && (*pvSpentScripts)[k].size() == tx.vin.size()
                ? &(*pvSpentScripts)[k]
                : nullptr;
        for (size_t i = 0; i < tx.vin.size(); i++) {
            WalkInput(tx.vin[i], pvSpent != nullptr ? &(*pvSpent)[i] : nullptr, txdb, addrpkdb, tallies);
            tallies.nInputs++;
        }
        tallies.nTransactions++;
        if (tallies.nTransactions % PROGRESS_EVERY_TRANSACTIONS == 0)
            DebugLogPrintf("Scanning transaction no. %u.\n", tallies.nTransactions);
    }
    return true;
}

bool SecureMsgScanBlock(const CBlock& block, const BlockSpentScripts* pvSpentScripts) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgScanBlock().\n");
    SecMsgKeyScanTallies tallies;
    try {
        LOCK(cs_smsgDB);
        CTxDB txdb("r");
        SecMsgDB addrpkdb;
        if (!addrpkdb.open("cw") || !addrpkdb.BeginBatch()) return false;
        SecureMsgCollectTxKeys(block, txdb, addrpkdb, tallies, pvSpentScripts);
        // Only new keys are written; a block without any costs no synchronous write on the block's path.
        if (tallies.nNewKeys == 0)
            addrpkdb.AbortBatch();
        else if (!addrpkdb.CommitBatch())
            return false;
    } catch (const std::exception& e) {
        DebugLogPrintf("SecureMsgScanBlock() threw: %s.\n", e.what());
        return false;
    }
    if (secMsgVerbose)
        DebugLogPrintf("Found %u transactions, %u inputs, %u new public keys, %u duplicates.\n", tallies.nTransactions,
                       tallies.nInputs, tallies.nNewKeys, tallies.nDuplicates);
    return true;
}

bool ScanChainForPublicKeys() {
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) {
        DebugLogPrintf("ScanChainForPublicKeys() Could not lock main.\n");
        return false;
    }
    AssertLockHeld(cs_main);
    if (pindexGenesisBlock == nullptr) {
        DebugLogPrintf("Error: pindexGenesisBlock not set.\n");
        return false;
    }
    try {
        return ScanChainForPublicKeysFrom(pindexGenesisBlock);
    } catch (const std::exception& e) {
        DebugLogPrintf("ScanChainForPublicKeys() threw: %s.\n", e.what());
        return false;
    }
}

bool ScanChainForPublicKeysFrom(const CBlockIndexEntry* pindexStart) {
    AssertLockHeld(cs_main);
    DebugLogPrintf("Scanning block chain for public keys.\n");
    const int64_t nStartMs = GetTimeMillisecs();
    if (secMsgVerbose && pindexStart != nullptr)
        DebugLogPrintf("From height %u.\n", static_cast<unsigned int>(pindexStart->nBlockHeight));
    SecMsgKeyScanTallies tallies;
    uint32_t nBlocks = 0;
    {
        LOCK(cs_smsgDB);
        CTxDB txdb("r");
        SecMsgDB addrpkdb;
        if (!addrpkdb.open("cw") || !addrpkdb.BeginBatch()) return false;
        for (const CBlockIndexEntry* pindex = pindexStart; pindex != nullptr; pindex = pindex->pnextBest) {
            CBlock block;
            // A block that cannot be read yields no keys; the walk goes on with its successor.
            if (block.ReadFromDisk(pindex, true)) SecureMsgCollectTxKeys(block, txdb, addrpkdb, tallies);
            nBlocks++;
        }
        if (!addrpkdb.CommitBatch()) return false;
    }
    DebugLogPrintf("Scanned %u blocks, %u transactions, %u inputs\n", nBlocks, tallies.nTransactions, tallies.nInputs);
    DebugLogPrintf("Found %u public keys, %u duplicates.\n", tallies.nNewKeys, tallies.nDuplicates);
    DebugLogPrintf("Took %d ms\n", static_cast<int>(GetTimeMillisecs() - nStartMs));
    return true;
}

// Filling the key directory from the block chain: every compressed public key that a standard transaction input
// reveals, and that hashes to the address of the output it spends, is stored under that address's key id, so that
// messages can be sealed for owners who never published a key.
//
// A signature script is walked operation by operation: opcodes 0x00..0x4b push that many bytes, 0x4c, 0x4d and
// 0x4e read a 1-, 2- or 4-byte little-endian length first, any opcode above 0x4e is passed over. Only pushes made
// with opcode 0x21 (33 bytes) are looked at. A length or push that runs past the end of the script ends the walk.
//
// The key scans take cs_smsgDB and never cs_smsg; the chain scan only tries cs_main.
#pragma once

#include "chain/chainstate.h"
#include "chain/spentscripts.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgstate.h"

#include <cstdint>

class CBlock;
class CBlockIndexEntry;
class CTransaction;
class CTxDB;

// What a key scan looked at and found.
struct SecMsgKeyScanTallies {
    uint32_t nTransactions = 0;
    uint32_t nInputs = 0;
    uint32_t nNewKeys = 0;
    uint32_t nDuplicates = 0;
};

// Collects the keys of the block's transactions that pass the relay policy into the database handle (a batch, as
// the scans use). The scripts the inputs spent come from pvSpentScripts (as the block's connection fetched
// them) where it has them, else from the spent transactions in the index. Always true.
bool SecureMsgCollectTxKeys(const CBlock& block, CTxDB& txdb, SecMsgDB& addrpkdb, SecMsgKeyScanTallies& tallies,
                            const BlockSpentScripts* pvSpentScripts = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB);

// A received block's keys, in one batch: false when the transaction index or the database cannot be opened or
// the batch cannot be written.
bool SecureMsgScanBlock(const CBlock& block, const BlockSpentScripts* pvSpentScripts = nullptr)
    LOCKS_EXCLUDED(cs_smsgDB);

// The whole best chain from the genesis block: false when cs_main is held by another thread, the genesis block is
// not set or the scan failed.
bool ScanChainForPublicKeys();
// From pindexStart through each successor on the best chain to the tip, in one batch with one index handle; true
// when it ran to the end. The caller holds cs_main.
bool ScanChainForPublicKeysFrom(const CBlockIndexEntry* pindexStart) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    LOCKS_EXCLUDED(cs_smsgDB);

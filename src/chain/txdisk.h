// Reading transactions back: from a position in the block files (chain/blockfile.h), and through the transaction
// index (chain/txdb.h) for the transaction that holds a given output.
//
// A position names the block file, the block's offset and the transaction's own offset in that file (absolute,
// not relative to the block); the transaction there is read as a disk stream (kind STREAM_DISK, version
// CLIENT_VERSION_NUMBER) in the serialized form of script/txtypes.h.
//
// Like the rules of chain/transaction.h these are functions of the transaction rather than members, because the
// transaction type sits below the chain. Each read opens its own file handle, so concurrent reads share no file
// position.
#pragma once

#include "chain/txdbrecords.h"
#include "script/txtypes.h"

#include <cstdio>

class CTxDB;

// Reads the transaction at the position. Without pfileRet the file is opened "rb" and closed again; with it the
// file is opened "rb+" and, on success, handed to the caller positioned at the transaction (the caller closes
// it). A missing file, a failed seek or a transaction that cannot be read is logged and gives false, with
// *pfileRet untouched and nothing left open; tx may then be partly read.
bool ReadFromDisk(CTransaction& tx, const CDiskTxPos& pos, FILE** pfileRet = nullptr);

// The transaction that holds the output, found through its index record, which is left in txindexRet. False
// when the transaction is not indexed, cannot be read from its position, or has no output outpoint.n; in the
// last case tx is left in the fresh state (CTransaction::Reset), otherwise fresh or partly read.
bool LoadByOutpointWithIndex(CTransaction& tx, CTxDB& txdb, const COutPoint& outpoint, CTxIndexEntry& txindexRet);
// The same, discarding the index record.
bool LoadByOutpointDb(CTransaction& tx, CTxDB& txdb, const COutPoint& outpoint);
// The same through a read-only handle ("r") of its own.
bool LoadByOutpoint(CTransaction& tx, const COutPoint& outpoint);

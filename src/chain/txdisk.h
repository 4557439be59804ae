// Reading a transaction back from its position in the block files (chain/blockfile.h). The transaction index
// (chain/txdb.h) reads through it; finding the transaction that holds an output is chain/outpointlookup.h.
//
// A position names the block file, the block's offset and the transaction's own offset in that file (absolute,
// not relative to the block); the transaction there is read as a disk stream (kind STREAM_DISK, version
// CLIENT_VERSION_NUMBER) in the serialized form of script/txtypes.h.
//
// Like the rules of chain/transaction.h this is a function of the transaction rather than a member, because the
// transaction type sits below the chain. Each read opens its own file handle, so concurrent reads share no file
// position.
#pragma once

#include "chain/txdbrecords.h"
#include "script/txtypes.h"

#include <cstdio>

// Reads the transaction at the position. Without pfileRet the file is opened "rb" and closed again; with it the
// file is opened "rb+" and, on success, handed to the caller positioned at the transaction (the caller closes
// it). A missing file, a failed seek or a transaction that cannot be read is logged and gives false, with
// *pfileRet untouched and nothing left open; tx may then be partly read.
[[nodiscard]] bool ReadFromDisk(CTransaction& tx, const CDiskTxPos& pos, FILE** pfileRet = nullptr);

// The transaction that holds a given output, found through its record in the transaction index (chain/txdb.h)
// and read back from its position in the block files (chain/txdisk.h). Block production, the transaction
// lookup of chain/chaintx.h and the coin-age and kernel checks (through chain/coinage.h) read spent outputs
// this way.
#pragma once

#include "chain/txdbrecords.h"
#include "script/txtypes.h"

class CTxDB;

// The transaction that holds the output, found through its index record, which is left in txindexRet. False
// when the transaction is not indexed, cannot be read from its position, or has no output outpoint.n; in the
// last case tx is left in the fresh state (CTransaction::Reset), otherwise fresh or partly read.
[[nodiscard]] bool LoadByOutpointWithIndex(CTransaction& tx, CTxDB& txdb, const COutPoint& outpoint,
                                           CTxIndexEntry& txindexRet);
// The same, discarding the index record.
[[nodiscard]] bool LoadByOutpointDb(CTransaction& tx, CTxDB& txdb, const COutPoint& outpoint);
// The same through a read-only handle ("r") of its own.
[[nodiscard]] bool LoadByOutpoint(CTransaction& tx, const COutPoint& outpoint);

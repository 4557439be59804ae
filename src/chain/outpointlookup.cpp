/*
 * Resolves an outpoint in two steps, the index record and then the transaction at the position it
 * names; the shorter forms only supply the record or the database handle.
 */
#include "chain/outpointlookup.h"

#include "chain/txdb.h"
#include "chain/txdisk.h"

bool LoadByOutpointWithIndex(CTransaction& tx, CTxDB& txdb, const COutPoint& outpoint, CTxIndexEntry& txindexRet) {
    tx.Reset();
    if (!txdb.ReadTxIndex(outpoint.hash, txindexRet)) return false;
    if (!ReadFromDisk(tx, txindexRet.pos)) return false;
    // Outputs count from 0: with two of them, n may be 0 or 1.
    if (outpoint.n >= tx.vout.size()) {
        tx.Reset();
        return false;
    }
    return true;
}

bool LoadByOutpointDb(CTransaction& tx, CTxDB& txdb, const COutPoint& outpoint) {
    CTxIndexEntry txindex;
    return LoadByOutpointWithIndex(tx, txdb, outpoint, txindex);
}

bool LoadByOutpoint(CTransaction& tx, const COutPoint& outpoint) {
    CTxDB txdb("r");
    return LoadByOutpointDb(tx, txdb, outpoint);
}

// The way into the memory pool: CTxMemPool::accept, which chain/mempool.h declares with the pool and this file
// defines, and the helpers around it for loose and wallet transactions. Accepting a transaction runs the input
// checks of block connection (chain/connect.h), and those read the pool's store for inputs that only the pool
// holds; so the store sits below connection and the way in above it.
//
// Lock order: callers hold cs_main; the pool's cs is taken inside, for each lookup and change only.
#pragma once

#include "chain/chainstate.h"
#include "script/txtypes.h"

#include <string>
#include <vector>

class CTxDB;

// CTxMemPool::accept of txMemPool for the transaction.
[[nodiscard]] bool AddToMempool(const CTransaction& tx, CTxDB& txdb, bool* pfMissingInputs = nullptr)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The same through a handle of its own in mode "r".
[[nodiscard]] bool AddToMempoolOwnDb(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The same, and on a refusal why: the first error that the checks logged ("ConnectInputs() : tried to spend
// coinbase at depth 9"), or for a refusal that logs nothing what stood in the way. The log gets what it would
// have got without the reason.
[[nodiscard]] bool AddToMempoolOwnDb(const CTransaction& tx, std::string& strReasonRet)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// A wallet transaction back into the pool: first each previous transaction it carries (coinbases, coinstakes
// and transactions already pooled or indexed skipped, results not looked at), then the transaction itself.
[[nodiscard]] bool AddWithParentsToMempool(CTxDB& txdb, const std::vector<CTransaction>& vtxPrev,
                                           const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
[[nodiscard]] bool AddWalletTxToMempoolOwnDb(const std::vector<CTransaction>& vtxPrev, const CTransaction& tx)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

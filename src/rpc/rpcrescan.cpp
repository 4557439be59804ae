#include "rpc/rpcrescan.h"

#include "chain/blockindex.h"
#include "rpc/rpcwallethelpers.h"
#include "util/allocators.h"
#include "util/logging.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/sync.h"
#include "util/uint256.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cstdint>
#include <db_cxx.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char SCAN_USAGE[] = "scanforalltxns [fromHeight]\nScan blockchain for owned transactions.";
const char CLEAR_USAGE[] = "clearwallettransactions \ndelete all transactions from wallet - reload with "
                           "scanforalltxns\nWarning: Backup your wallet first!";
const char NO_CURSOR[] = "Cannot get wallet DB cursor";

// Record bytes may be private keys: a buffer that grows or goes is wiped first.
using RecordBuffer = std::vector<unsigned char, CWipeOnFreeAllocator<unsigned char>>;

// The wallet file with a cursor inside the handle's own transaction, so that the deletions through it are
// committed or aborted with the transaction.
class CWalletFileWalk : public CWalletDB {
public:
    using CWalletDB::CWalletDB;

    // Null without a database or when Berkeley DB refuses a cursor.
    Dbc* OpenTxnCursor() {
        if (pHandle == nullptr) return nullptr;
        Dbc* pcursor = nullptr;
        if (pHandle->cursor(pActiveTxn, &pcursor, 0) != 0) return nullptr;
        return pcursor;
    }
};

struct CCursorCloser {
    void operator()(Dbc* pcursor) const { pcursor->close(); }
};

Dbt UserMemDbt(RecordBuffer& buffer) {
    Dbt dbt(buffer.data(), 0);
    dbt.set_ulen(static_cast<u_int32_t>(buffer.size()));
    dbt.set_flags(DB_DBT_USERMEM);
    return dbt;
}

// Moves to the next record; a buffer that is too small grows to the size the database reports and the read is
// repeated (a failed read leaves the cursor where it was). Returns 0, DB_NOTFOUND at the end, or another code.
int NextRecord(Dbc* pcursor, RecordBuffer& key, RecordBuffer& value, Dbt& datKey, Dbt& datValue) {
    for (;;) {
        datKey = UserMemDbt(key);
        datValue = UserMemDbt(value);
        const int ret = pcursor->get(&datKey, &datValue, DB_NEXT);
        if (ret != DB_BUFFER_SMALL) return ret;
        const size_t nKeyNeeded = datKey.get_size(), nValueNeeded = datValue.get_size();
        if (nKeyNeeded <= key.size() && nValueNeeded <= value.size()) return ret;
        if (nKeyNeeded > key.size()) key.resize(nKeyNeeded);
        if (nValueNeeded > value.size()) value.resize(nValueNeeded);
    }
}

// The transaction hash of a "tx" key; false for every other key, a key that does not decode included.
bool TxRecordHash(const unsigned char* pKey, size_t nKey, uint256& hashRet) {
    CDataStream ssKey(reinterpret_cast<const char*>(pKey), reinterpret_cast<const char*>(pKey) + nKey, STREAM_DISK,
                      CLIENT_VERSION_NUMBER);
    try {
        std::string strType;
        ssKey >> strType;
        if (strType != WALLET_RECORD_TX) return false;
        ssKey >> hashRet;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// What memory keeps in step with the file: the deleted transactions leave mapWallet and are reported deleted.
void ForgetTransactions(CWallet& wallet, const std::vector<uint256>& vDeleted)
    EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
    for (const uint256& hash : vDeleted) {
        wallet.mapWallet.erase(hash);
        wallet.TransactionChanged(&wallet, hash, CT_DELETED);
    }
    if (!vDeleted.empty()) ++nWalletFileUpdates;
}

} // namespace

CBlockIndexEntry* RescanStartParam(const JsonArray& params, size_t nIndex) {
    CBlockIndexEntry* pindexStart = pindexGenesisBlock;
    if (params.size() > nIndex) {
        const int64_t nHeight = params[nIndex].getInt64();
        if (nHeight > 0) {
            pindexStart = pindexChainTip;
            while (pindexStart != nullptr && pindexStart->pprev != nullptr && nHeight < pindexStart->nBlockHeight)
                pindexStart = pindexStart->pprev;
        }
    }
    if (pindexStart == nullptr) throw std::runtime_error("Genesis Block is not set.");
    return pindexStart;
}

JsonValue RpcScanForAllTxns(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1) throw std::runtime_error(SCAN_USAGE);
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    CBlockIndexEntry* pindexStart = RescanStartParam(params, 0);
    wallet.ClearCachedAmounts();
    wallet.RescanBlocks(pindexStart, true);
    wallet.ReacceptWalletTransactions();
    JsonObject result;
    result.push_back("result", "Scan complete.");
    return result;
}

JsonValue RpcClearWalletTransactions(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty()) throw std::runtime_error(CLEAR_USAGE);
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    if (!wallet.fHasFile) throw std::runtime_error(NO_CURSOR);
    CWalletFileWalk walletdb(wallet.strFileName, "r+", wallet.envWallet);
    // Without a transaction the walk still runs, each deletion then standing on its own.
    const bool fInTxn = walletdb.TxnBegin();
    std::unique_ptr<Dbc, CCursorCloser> cursor(walletdb.OpenTxnCursor());
    if (!cursor) throw std::runtime_error(NO_CURSOR);

    RecordBuffer key(CLEAR_WALLET_INITIAL_BUFFER_SIZE), value(CLEAR_WALLET_INITIAL_BUFFER_SIZE);
    std::vector<uint256> vDeleted;
    for (;;) {
        Dbt datKey, datValue;
        const int ret = NextRecord(cursor.get(), key, value, datKey, datValue);
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) {
            cursor.reset();
            // Inside the transaction nothing of the walk is deleted: closing the handle aborts it. Without one,
            // what was deleted is gone from the file and leaves memory too.
            if (!fInTxn) ForgetTransactions(wallet, vDeleted);
            throw std::runtime_error(FormatString("wallet DB error %d, %s", ret, DbEnv::strerror(ret)));
        }
        uint256 hash;
        if (!TxRecordHash(key.data(), datKey.get_size(), hash)) continue;
        const int retDelete = cursor->del(0);
        if (retDelete != 0) {
            DebugLogPrintf("Delete transaction failed %d, %s\n", retDelete, DbEnv::strerror(retDelete));
            continue;
        }
        vDeleted.push_back(hash);
    }
    cursor.reset();
    // Memory changes only once the file has: a refused commit deletes nothing.
    if (fInTxn && !walletdb.TxnCommit()) throw std::runtime_error("wallet DB error: the deletion was not committed");
    ForgetTransactions(wallet, vDeleted);

    JsonObject result;
    result.push_back("complete", FormatString("Removed %u transactions.", static_cast<unsigned int>(vDeleted.size())));
    result.push_back("", "Reload with scanforstealthtxns or re-download blockchain.");
    return result;
}

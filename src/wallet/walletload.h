// Loading a wallet from its file: the record decoder, the tally of one scan and the upgrades of old layouts.
// The record layouts are at the top of wallet/walletdb.h; CWalletDB::LoadWallet walks them in the database's
// key order (the serialized type text first, so shorter type texts come first: "tx", "acc", "key", ...).
//
// Tolerance: a key record ("key", "wkey", "mkey", "ckey") that does not decode or check makes the whole file
// corrupt; any other bad record is skipped and only downgrades the result (a bad "tx" also asks for a rescan
// through the soft option -rescan). The walk never stops at a bad record.
//
// Old "tx" layouts: a value whose fReceivedAtTxTime field reads 31404 to 31703 was written by a version that
// put a flag byte, an unused byte and the source account after it; such records are read that way and written
// back in the current layout.
#pragma once

#include "util/streams.h"
#include "util/uint256.h"
#include "wallet/walletdb.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CWallet;

// The "version" of files written by the oldest releases, read as WALLET_VERSION_OLD_RECORDED.
inline constexpr int WALLET_VERSION_OLD_RECORDED_AS = 10300;
// The range of fReceivedAtTxTime values that marks a transaction record of the old layout.
inline constexpr uint32_t WTX_OLD_LAYOUT_FIRST = 31404;
inline constexpr uint32_t WTX_OLD_LAYOUT_LAST = 31703;

// What one scan of a file gathers besides the wallet's own state.
struct WalletLoadTally {
    uint32_t nPlainKeys = 0;
    uint32_t nEncryptedKeys = 0;
    uint32_t nKeysWithMeta = 0;
    bool fEncrypted = false;
    // Some transaction or accounting entry has no order position.
    bool fUnordered = false;
    int32_t nFileVersion = 0;
    // Transactions read in an old layout, to be written back after a clean load.
    std::vector<uint256> vUpgradedTx;
    // The "pool" records read: index and public key, checked against the keys once all records are in.
    std::vector<std::pair<int64_t, CPublicKey>> vPoolEntries;
};

// Decodes one record (serialized key and value) into the wallet; false when the record is bad. The record's
// type is handed back in strType even when decoding fails, and strError says why when there is something to
// say. Any exception inside gives false. Takes the wallet's cs_wallet.
bool ReadKeyValue(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, WalletLoadTally& tally,
                  std::string& strType, std::string& strError);

// Hands one record (serialized key and value) of a file to its loader.
using WalletRecordReader = std::function<void(CDataStream& ssKey, CDataStream& ssValue)>;
// The walk every database file of the wallet loads by, under the wallet's cs_wallet: forgets the default key,
// refuses a file whose "minversion" passes nMaxVersion and takes on the version it names, then hands each record
// to fnRecord in key order. WALLET_LOAD_TOO_NEW; WALLET_LOAD_CORRUPT when no cursor opens or a record cannot be
// read; else WALLET_LOAD_OK. Exceptions pass through.
WalletLoadResult WalkWalletFile(CDB& db, CWallet* pwallet, int nMaxVersion, const WalletRecordReader& fnRecord);

// A payment of the wallet and the spent flags of the coins it spends are separate records, so an end of the
// process between their writes (a crash, a kill) leaves on file a coin unspent that one of the wallet's own
// transactions spends; the wallet would count it in its balance and spend it again. A rescan clears the flags
// too, since a transaction taken in again with its block has its owned outputs marked unspent and a pending
// payment is in no block to mark them again. This marks every such coin spent in memory, as adding the payment
// did, and returns the transactions it changed, for the caller to write; pszWho starts its log lines.
std::set<uint256> MarkCoinsSpentByOwnTransactions(CWallet& wallet, const char* pszWho);

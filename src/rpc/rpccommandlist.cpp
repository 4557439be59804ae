// The node's 98 RPC commands in their fixed order, with their two flags, and the table built from them.
//
// A command whose handler is not written yet has a stand-in that keeps the handler contract: its usage text for
// the help flag and for a parameter count outside the command's range, so that "help" lists it with its real
// first line, and otherwise RpcMiscError "<name>: not built yet". Building a command replaces the null handler
// of its row; its usage text and range then live in the handler.
#include "rpc/rpccommands.h"

#include "rpc/rpcaddresses.h"
#include "rpc/rpcblockchain.h"
#include "rpc/rpckeys.h"
#include "rpc/rpclistings.h"
#include "rpc/rpcmessages.h"
#include "rpc/rpcmining.h"
#include "rpc/rpcmininginfo.h"
#include "rpc/rpcnet.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcrawtransaction.h"
#include "rpc/rpcrescan.h"
#include "rpc/rpcsend.h"
#include "rpc/rpcsidestake.h"
#include "rpc/rpcsmsg.h"
#include "rpc/rpcstealth.h"
#include "rpc/rpcwalletinfo.h"
#include "rpc/rpcwalletlock.h"
#include "rpc/rpcwalletmaint.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

struct CCommandRow {
    std::string_view strName;
    RpcHandlerFn pfnHandler; // null: the stand-in below
    bool fAllowedInSafeMode;
    bool fRunsUnlocked;
    // For the stand-in only: the parameter range and the usage text.
    size_t nMinParams;
    size_t nMaxParams;
    const char* pszUsage;
};

constexpr bool SAFE = true;
constexpr bool REFUSED_IN_SAFE_MODE = false;
constexpr bool UNLOCKED = true;
constexpr bool LOCKED = false;

constexpr CCommandRow COMMAND_ROWS[] = {
    {"help", &RpcHelp, SAFE, UNLOCKED, 0, 1, nullptr},
    {"stop", &RpcStop, SAFE, UNLOCKED, 0, 1, nullptr},
    {"getbestblockhash", &RpcGetBestBlockHash, SAFE, LOCKED, 0, 0, nullptr},
    {"getblockcount", &RpcGetBlockCount, SAFE, LOCKED, 0, 0, nullptr},
    {"getconnectioncount", &RpcGetConnectionCount, SAFE, LOCKED, 0, 0, nullptr},
    {"getnodes", &RpcGetNodes, SAFE, LOCKED, 0, 0, nullptr},
    {"getpeerinfo", &RpcGetPeerInfo, SAFE, LOCKED, 0, 0, nullptr},
    {"getdifficulty", &RpcGetDifficulty, SAFE, LOCKED, 0, 0, nullptr},
    {"getinfo", &RpcGetInfo, SAFE, LOCKED, 0, 0, nullptr},
    {"getsubsidy", &RpcGetSubsidy, SAFE, LOCKED, 0, 0, nullptr},
    {"getmininginfo", &RpcGetMiningInfo, SAFE, LOCKED, 0, 0, nullptr},
    {"getstakinginfo", &RpcGetStakingInfo, SAFE, LOCKED, 0, 0, nullptr},
    {"getnewaddress", &RpcGetNewAddress, SAFE, LOCKED, 0, 0, nullptr},
    {"getnewpubkey", &RpcGetNewPubKey, SAFE, LOCKED, 0, 0, nullptr},
    {"getaccountaddress", &RpcGetAccountAddress, SAFE, LOCKED, 0, 0, nullptr},
    {"setaccount", &RpcSetAccount, SAFE, LOCKED, 0, 0, nullptr},
    {"getaccount", &RpcGetAccount, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getaddressesbyaccount", &RpcGetAddressesByAccount, SAFE, LOCKED, 0, 0, nullptr},
    {"sendtoaddress", &RpcSendToAddress, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getreceivedbyaddress", &RpcGetReceivedByAddress, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getreceivedbyaccount", &RpcGetReceivedByAccount, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"listreceivedbyaddress", &RpcListReceivedByAddress, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"listreceivedbyaccount", &RpcListReceivedByAccount, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"backupwallet", &RpcBackupWallet, SAFE, LOCKED, 0, 0, nullptr},
    {"keypoolrefill", &RpcKeyPoolRefill, SAFE, LOCKED, 0, 0, nullptr},
    {"walletpassphrase", &RpcWalletPassphrase, SAFE, LOCKED, 0, 0, nullptr},
    {"walletpassphrasechange", &RpcWalletPassphraseChange, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"walletlock", &RpcWalletLock, SAFE, LOCKED, 0, 0, nullptr},
    {"encryptwallet", &RpcEncryptWallet, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"validateaddress", &RpcValidateAddress, SAFE, LOCKED, 0, 0, nullptr},
    {"validatepubkey", &RpcValidatePubKey, SAFE, LOCKED, 0, 0, nullptr},
    {"getbalance", &RpcGetBalance, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"move", &RpcMove, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"sendfrom", &RpcSendFrom, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"sendmany", &RpcSendMany, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"addmultisigaddress", &RpcAddMultisigAddress, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"addredeemscript", &RpcAddRedeemScript, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getrawmempool", &RpcGetRawMempool, SAFE, LOCKED, 0, 0, nullptr},
    {"getblock", &RpcGetBlock, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getblockbynumber", &RpcGetBlockByNumber, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getblockhash", &RpcGetBlockHash, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"gettransaction", &RpcGetTransaction, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"listtransactions", &RpcListTransactions, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"listaddressgroupings", &RpcListAddressGroupings, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"signmessage", &RpcSignMessage, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"verifymessage", &RpcVerifyMessage, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getwork", &RpcGetWork, SAFE, LOCKED, 0, 0, nullptr},
    {"getworkex", &RpcGetWorkEx, SAFE, LOCKED, 0, 0, nullptr},
    {"listaccounts", &RpcListAccounts, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"settxfee", &RpcSetTxFee, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getblocktemplate", &RpcGetBlockTemplate, SAFE, LOCKED, 0, 0, nullptr},
    {"submitblock", &RpcSubmitBlock, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"listsinceblock", &RpcListSinceBlock, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"dumpprivkey", &RpcDumpPrivKey, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"dumpwallet", &RpcDumpWallet, SAFE, LOCKED, 0, 0, nullptr},
    {"importwallet", &RpcImportWallet, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"importprivkey", &RpcImportPrivKey, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"listunspent", &RpcListUnspent, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getrawtransaction", &RpcGetRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"createrawtransaction", &RpcCreateRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"decoderawtransaction", &RpcDecodeRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"decodescript", &RpcDecodeScript, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"signrawtransaction", &RpcSignRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"sendrawtransaction", &RpcSendRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getcheckpoint", &RpcGetCheckpoint, SAFE, LOCKED, 0, 0, nullptr},
    {"reservebalance", &RpcReserveBalance, REFUSED_IN_SAFE_MODE, UNLOCKED, 0, 0, nullptr},
    {"checkwallet", &RpcCheckWallet, REFUSED_IN_SAFE_MODE, UNLOCKED, 0, 0, nullptr},
    {"repairwallet", &RpcRepairWallet, REFUSED_IN_SAFE_MODE, UNLOCKED, 0, 0, nullptr},
    {"resendtx", &RpcResendTx, REFUSED_IN_SAFE_MODE, UNLOCKED, 0, 0, nullptr},
    {"makekeypair", &RpcMakeKeyPair, REFUSED_IN_SAFE_MODE, UNLOCKED, 0, 0, nullptr},
    {"sendalert", &RpcSendAlert, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"setstakesplitthreshold", &RpcSetStakeSplitThreshold, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getstakesplitthreshold", &RpcGetStakeSplitThreshold, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getnewstealthaddress", &RpcGetNewStealthAddress, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"liststealthaddresses", &RpcListStealthAddresses, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"importstealthaddress", &RpcImportStealthAddress, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"sendtostealthaddress", &RpcSendToStealthAddress, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"clearwallettransactions", &RpcClearWalletTransactions, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"scanforalltxns", &RpcScanForAllTxns, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"scanforstealthtxns", &RpcScanForStealthTxns, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getwalletinfo", &RpcGetWalletInfo, SAFE, LOCKED, 0, 0, nullptr},
    {"addstakeout", &RpcAddStakeOut, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"delstakeout", &RpcDelStakeOut, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"liststakeout", &RpcListStakeOut, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"getstakeoutinfo", &RpcGetStakeoutInfo, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"smsgenable", &RpcSmsgEnable, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"smsgdisable", &RpcSmsgDisable, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"smsglocalkeys", &RpcSmsgLocalKeys, REFUSED_IN_SAFE_MODE, LOCKED, 0, 3, nullptr},
    {"smsgoptions", &RpcSmsgOptions, REFUSED_IN_SAFE_MODE, LOCKED, 0, 3, nullptr},
    {"smsgscanchain", &RpcSmsgScanChain, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"smsgscanbuckets", &RpcSmsgScanBuckets, REFUSED_IN_SAFE_MODE, LOCKED, 0, 0, nullptr},
    {"smsgaddkey", &RpcSmsgAddKey, REFUSED_IN_SAFE_MODE, LOCKED, 2, 2, nullptr},
    {"smsggetpubkey", &RpcSmsgGetPubKey, REFUSED_IN_SAFE_MODE, LOCKED, 1, 1, nullptr},
    {"smsgsend", &RpcSmsgSend, REFUSED_IN_SAFE_MODE, LOCKED, 3, 3, nullptr},
    {"smsgsendanon", &RpcSmsgSendAnon, REFUSED_IN_SAFE_MODE, LOCKED, 2, 2, nullptr},
    {"smsginbox", &RpcSmsgInbox, REFUSED_IN_SAFE_MODE, LOCKED, 0, 1, nullptr},
    {"smsgoutbox", &RpcSmsgOutbox, REFUSED_IN_SAFE_MODE, LOCKED, 0, 1, nullptr},
    {"smsgbuckets", &RpcSmsgBuckets, REFUSED_IN_SAFE_MODE, LOCKED, 0, 1, nullptr},
};

constexpr size_t COMMAND_COUNT = std::size(COMMAND_ROWS);
static_assert(COMMAND_COUNT == 98);

// One instance per row, so that every command has a handler of its own (the help listing asks each handler once).
template <size_t I> JsonValue NotBuiltHandler(const JsonArray& params, bool fHelp) {
    constexpr const CCommandRow& row = COMMAND_ROWS[I];
    if (fHelp || params.size() < row.nMinParams || params.size() > row.nMaxParams)
        throw std::runtime_error(row.pszUsage);
    throw MakeRpcError(RpcMiscError, std::string(row.strName) + ": not built yet");
}

RpcCommandEntry MakeEntry(const CCommandRow& row, RpcHandlerFn pfnStandIn) {
    return RpcCommandEntry{row.strName, row.pfnHandler != nullptr ? row.pfnHandler : pfnStandIn, row.fAllowedInSafeMode,
                           row.fRunsUnlocked};
}

template <size_t... I> std::array<RpcCommandEntry, COMMAND_COUNT> MakeEntries(std::index_sequence<I...>) {
    return {{MakeEntry(COMMAND_ROWS[I], &NotBuiltHandler<I>)...}};
}

// Filled at start-up, before the table below (same file, so in this order); a sanitizer build cannot choose
// between two function addresses at compile time.
const std::array<RpcCommandEntry, COMMAND_COUNT> COMMAND_ENTRIES =
    MakeEntries(std::make_index_sequence<COMMAND_COUNT>());

} // namespace

constinit const std::span<const RpcCommandEntry> rpcCommandEntries(COMMAND_ENTRIES);

const RpcCommandTable rpcCommandTable;

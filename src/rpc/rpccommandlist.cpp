// The node's 98 RPC commands in their fixed order, with their two flags, and the table built from them.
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

#include <iterator>
#include <span>

namespace {

constexpr bool SAFE = true;
constexpr bool REFUSED_IN_SAFE_MODE = false;
constexpr bool UNLOCKED = true;
constexpr bool LOCKED = false;

constexpr RpcCommandEntry COMMAND_ENTRIES[] = {
    {"help", &RpcHelp, SAFE, UNLOCKED},
    {"stop", &RpcStop, SAFE, UNLOCKED},
    {"getbestblockhash", &RpcGetBestBlockHash, SAFE, LOCKED},
    {"getblockcount", &RpcGetBlockCount, SAFE, LOCKED},
    {"getconnectioncount", &RpcGetConnectionCount, SAFE, LOCKED},
    {"getnodes", &RpcGetNodes, SAFE, LOCKED},
    {"getpeerinfo", &RpcGetPeerInfo, SAFE, LOCKED},
    {"getdifficulty", &RpcGetDifficulty, SAFE, LOCKED},
    {"getinfo", &RpcGetInfo, SAFE, LOCKED},
    {"getsubsidy", &RpcGetSubsidy, SAFE, LOCKED},
    {"getmininginfo", &RpcGetMiningInfo, SAFE, LOCKED},
    {"getstakinginfo", &RpcGetStakingInfo, SAFE, LOCKED},
    {"getnewaddress", &RpcGetNewAddress, SAFE, LOCKED},
    {"getnewpubkey", &RpcGetNewPubKey, SAFE, LOCKED},
    {"getaccountaddress", &RpcGetAccountAddress, SAFE, LOCKED},
    {"setaccount", &RpcSetAccount, SAFE, LOCKED},
    {"getaccount", &RpcGetAccount, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getaddressesbyaccount", &RpcGetAddressesByAccount, SAFE, LOCKED},
    {"sendtoaddress", &RpcSendToAddress, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getreceivedbyaddress", &RpcGetReceivedByAddress, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getreceivedbyaccount", &RpcGetReceivedByAccount, REFUSED_IN_SAFE_MODE, LOCKED},
    {"listreceivedbyaddress", &RpcListReceivedByAddress, REFUSED_IN_SAFE_MODE, LOCKED},
    {"listreceivedbyaccount", &RpcListReceivedByAccount, REFUSED_IN_SAFE_MODE, LOCKED},
    {"backupwallet", &RpcBackupWallet, SAFE, LOCKED},
    {"keypoolrefill", &RpcKeyPoolRefill, SAFE, LOCKED},
    {"walletpassphrase", &RpcWalletPassphrase, SAFE, LOCKED},
    {"walletpassphrasechange", &RpcWalletPassphraseChange, REFUSED_IN_SAFE_MODE, LOCKED},
    {"walletlock", &RpcWalletLock, SAFE, LOCKED},
    {"encryptwallet", &RpcEncryptWallet, REFUSED_IN_SAFE_MODE, LOCKED},
    {"validateaddress", &RpcValidateAddress, SAFE, LOCKED},
    {"validatepubkey", &RpcValidatePubKey, SAFE, LOCKED},
    {"getbalance", &RpcGetBalance, REFUSED_IN_SAFE_MODE, LOCKED},
    {"move", &RpcMove, REFUSED_IN_SAFE_MODE, LOCKED},
    {"sendfrom", &RpcSendFrom, REFUSED_IN_SAFE_MODE, LOCKED},
    {"sendmany", &RpcSendMany, REFUSED_IN_SAFE_MODE, LOCKED},
    {"addmultisigaddress", &RpcAddMultisigAddress, REFUSED_IN_SAFE_MODE, LOCKED},
    {"addredeemscript", &RpcAddRedeemScript, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getrawmempool", &RpcGetRawMempool, SAFE, LOCKED},
    {"getblock", &RpcGetBlock, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getblockbynumber", &RpcGetBlockByNumber, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getblockhash", &RpcGetBlockHash, REFUSED_IN_SAFE_MODE, LOCKED},
    {"gettransaction", &RpcGetTransaction, REFUSED_IN_SAFE_MODE, LOCKED},
    {"listtransactions", &RpcListTransactions, REFUSED_IN_SAFE_MODE, LOCKED},
    {"listaddressgroupings", &RpcListAddressGroupings, REFUSED_IN_SAFE_MODE, LOCKED},
    {"signmessage", &RpcSignMessage, REFUSED_IN_SAFE_MODE, LOCKED},
    {"verifymessage", &RpcVerifyMessage, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getwork", &RpcGetWork, SAFE, LOCKED},
    {"getworkex", &RpcGetWorkEx, SAFE, LOCKED},
    {"listaccounts", &RpcListAccounts, REFUSED_IN_SAFE_MODE, LOCKED},
    {"settxfee", &RpcSetTxFee, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getblocktemplate", &RpcGetBlockTemplate, SAFE, LOCKED},
    {"submitblock", &RpcSubmitBlock, REFUSED_IN_SAFE_MODE, LOCKED},
    {"listsinceblock", &RpcListSinceBlock, REFUSED_IN_SAFE_MODE, LOCKED},
    {"dumpprivkey", &RpcDumpPrivKey, REFUSED_IN_SAFE_MODE, LOCKED},
    {"dumpwallet", &RpcDumpWallet, SAFE, LOCKED},
    {"importwallet", &RpcImportWallet, REFUSED_IN_SAFE_MODE, LOCKED},
    {"importprivkey", &RpcImportPrivKey, REFUSED_IN_SAFE_MODE, LOCKED},
    {"listunspent", &RpcListUnspent, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getrawtransaction", &RpcGetRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED},
    {"createrawtransaction", &RpcCreateRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED},
    {"decoderawtransaction", &RpcDecodeRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED},
    {"decodescript", &RpcDecodeScript, REFUSED_IN_SAFE_MODE, LOCKED},
    {"signrawtransaction", &RpcSignRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED},
    {"sendrawtransaction", &RpcSendRawTransaction, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getcheckpoint", &RpcGetCheckpoint, SAFE, LOCKED},
    {"reservebalance", &RpcReserveBalance, REFUSED_IN_SAFE_MODE, UNLOCKED},
    {"checkwallet", &RpcCheckWallet, REFUSED_IN_SAFE_MODE, UNLOCKED},
    {"repairwallet", &RpcRepairWallet, REFUSED_IN_SAFE_MODE, UNLOCKED},
    {"resendtx", &RpcResendTx, REFUSED_IN_SAFE_MODE, UNLOCKED},
    {"makekeypair", &RpcMakeKeyPair, REFUSED_IN_SAFE_MODE, UNLOCKED},
    {"sendalert", &RpcSendAlert, REFUSED_IN_SAFE_MODE, LOCKED},
    {"setstakesplitthreshold", &RpcSetStakeSplitThreshold, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getstakesplitthreshold", &RpcGetStakeSplitThreshold, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getnewstealthaddress", &RpcGetNewStealthAddress, REFUSED_IN_SAFE_MODE, LOCKED},
    {"liststealthaddresses", &RpcListStealthAddresses, REFUSED_IN_SAFE_MODE, LOCKED},
    {"importstealthaddress", &RpcImportStealthAddress, REFUSED_IN_SAFE_MODE, LOCKED},
    {"sendtostealthaddress", &RpcSendToStealthAddress, REFUSED_IN_SAFE_MODE, LOCKED},
    {"clearwallettransactions", &RpcClearWalletTransactions, REFUSED_IN_SAFE_MODE, LOCKED},
    {"scanforalltxns", &RpcScanForAllTxns, REFUSED_IN_SAFE_MODE, LOCKED},
    {"scanforstealthtxns", &RpcScanForStealthTxns, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getwalletinfo", &RpcGetWalletInfo, SAFE, LOCKED},
    {"addstakeout", &RpcAddStakeOut, REFUSED_IN_SAFE_MODE, LOCKED},
    {"delstakeout", &RpcDelStakeOut, REFUSED_IN_SAFE_MODE, LOCKED},
    {"liststakeout", &RpcListStakeOut, REFUSED_IN_SAFE_MODE, LOCKED},
    {"getstakeoutinfo", &RpcGetStakeoutInfo, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgenable", &RpcSmsgEnable, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgdisable", &RpcSmsgDisable, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsglocalkeys", &RpcSmsgLocalKeys, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgoptions", &RpcSmsgOptions, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgscanchain", &RpcSmsgScanChain, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgscanbuckets", &RpcSmsgScanBuckets, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgaddkey", &RpcSmsgAddKey, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsggetpubkey", &RpcSmsgGetPubKey, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgsend", &RpcSmsgSend, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgsendanon", &RpcSmsgSendAnon, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsginbox", &RpcSmsgInbox, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgoutbox", &RpcSmsgOutbox, REFUSED_IN_SAFE_MODE, LOCKED},
    {"smsgbuckets", &RpcSmsgBuckets, REFUSED_IN_SAFE_MODE, LOCKED},
};

static_assert(std::size(COMMAND_ENTRIES) == 98);

} // namespace

constinit const std::span<const RpcCommandEntry> rpcCommandEntries(COMMAND_ENTRIES);

const RpcCommandTable rpcCommandTable;

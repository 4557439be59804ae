// The commands that report the main wallet's money: balances, amounts received by an address or an account, the
// transaction history and the groups of addresses used together. None of them changes the wallet.
#pragma once

#include "chain/chainstate.h"
#include "rpc/jsonvalue.h"
#include "util/threadsafety.h"

#include <string>

class CWalletTx;

// The JSON entries of one wallet transaction: a "send" entry per sent output (not for a coin stake) when the
// filter is "*" or the from-account, then, when the depth is at least nMinDepth, an entry per received output
// whose account passes the filter ("receive", or for generated transactions "orphan", "immature" or
// "generate"; a coin stake gives only its first one, with the whole stake reward). With fLong each entry ends
// with the wallet transaction's fields. The caller holds cs_main and the wallet's cs_wallet.
void AppendWalletTxEntries(const CWalletTx& wtx, const std::string& strAccount, int nMinDepth, bool fLong,
                           JsonArray& result) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The body of listreceivedbyaddress (fByAccount false) and listreceivedbyaccount (true): params are minconf and
// includeempty.
JsonValue ReceivedByReport(const JsonArray& params, bool fByAccount);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetBalance(const JsonArray& params, bool fHelp);
JsonValue RpcGetReceivedByAddress(const JsonArray& params, bool fHelp);
JsonValue RpcGetReceivedByAccount(const JsonArray& params, bool fHelp);
JsonValue RpcListReceivedByAddress(const JsonArray& params, bool fHelp);
JsonValue RpcListReceivedByAccount(const JsonArray& params, bool fHelp);
JsonValue RpcListTransactions(const JsonArray& params, bool fHelp);
JsonValue RpcListSinceBlock(const JsonArray& params, bool fHelp);
JsonValue RpcGetTransaction(const JsonArray& params, bool fHelp);
JsonValue RpcListAccounts(const JsonArray& params, bool fHelp);
JsonValue RpcListAddressGroupings(const JsonArray& params, bool fHelp);

// The reports on the node and the main wallet, and the commands that hand out new receiving addresses, public
// keys and script addresses.
#pragma once

#include "rpc/jsonvalue.h"

#include <cstdint>

// The time, in milliseconds since 1970, at which the wallet locks itself again after a timed unlock; 0 when no
// relock is pending (nWalletRelockTime, rpc/rpcwalletlock.h). Takes cs_walletRelock, after cs_wallet.
int64_t WalletRelockTimeMillis();

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetInfo(const JsonArray& params, bool fHelp);
JsonValue RpcGetWalletInfo(const JsonArray& params, bool fHelp);
JsonValue RpcGetNewAddress(const JsonArray& params, bool fHelp);
JsonValue RpcGetNewPubKey(const JsonArray& params, bool fHelp);
JsonValue RpcGetAddressesByAccount(const JsonArray& params, bool fHelp);
JsonValue RpcAddRedeemScript(const JsonArray& params, bool fHelp);
JsonValue RpcMakeKeyPair(const JsonArray& params, bool fHelp);
JsonValue RpcGetStakeoutInfo(const JsonArray& params, bool fHelp);
JsonValue RpcGetStakeSplitThreshold(const JsonArray& params, bool fHelp);

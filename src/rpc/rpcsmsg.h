// The secure-messaging commands: switching it on and off, its options and receiving addresses, the key directory,
// sending, and listing the inbox, the outbox and the buckets. Every parameter is read as a text. Replies are
// objects built pair by pair; several repeat a name ("message", "bucket", "key", "option"), one pair per item, in
// order. Every command but smsgoptions, smsgenable and smsgdisable needs secure messaging enabled and throws
// "Secure messaging is disabled." otherwise.
#pragma once

#include "rpc/jsonvalue.h"

// The command handlers (rpc/rpccommands.h).
JsonValue RpcSmsgEnable(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgDisable(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgOptions(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgScanChain(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgScanBuckets(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgAddKey(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgGetPubKey(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgSend(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgSendAnon(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgInbox(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgOutbox(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgBuckets(const JsonArray& params, bool fHelp);
JsonValue RpcSmsgLocalKeys(const JsonArray& params, bool fHelp);

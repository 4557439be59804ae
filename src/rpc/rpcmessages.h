// Signing a text with the key of a wallet address and checking such a signature.
//
// The signed bytes are hashed twice with SHA-256:
//   hashed    := compact_size(25) "Tovalint Signed Message:\n" compact_size(#message) message
//   signature := byte header  byte[32] r  byte[32] s      (65 bytes, handed out as padded standard Base64)
//   header    := 27 + recovery id (0..3), plus 4 when the public key is compressed
#pragma once

#include "rpc/jsonvalue.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <string>

// Appends the text's length in compact-size form and then its bytes at the stream's end.
void PutCompactSize(CDataStream& stream, const std::string& str);

// The hash a signed message's signature covers.
uint256 SignedMessageHash(const std::string& strMessage);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcSignMessage(const JsonArray& params, bool fHelp);
JsonValue RpcVerifyMessage(const JsonArray& params, bool fHelp);

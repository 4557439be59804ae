// The work commands for outside proof-of-work miners: classic work units with midstate (getwork), work with the
// coinbase and its merkle branch (getworkex), block templates (getblocktemplate) and whole blocks (submitblock).
//
// Work data, 128 bytes, as handed out and as taken back, after every 4-byte word is byte-reversed:
//   data  := header[80] 0x80 zero[45] 0x02 0x80      (SHA-256 padding of an 80-byte message)
//   header := int32 version  hash prev  hash merkle (offset 36)  uint32 time (68)  uint32 bits (72)
//             uint32 nonce (76)                          (little-endian integers, hashes as stored)
// hash1, 64 bytes, with the same word reversal: zero[32] 0x80 zero[29] 0x01 0x00.
//
// Each work command keeps its own cache of the blocks it handed out, guarded by cs_main (held by the command
// table for every command here), so that a solution for earlier work can still be matched to its block.
#pragma once

#include "rpc/jsonvalue.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMinerWallet;

// Bytes of the work data that getwork and getworkex hand out and take back.
inline constexpr size_t RPC_WORK_DATA_SIZE = 128;

// The fields of submitted work data that the work commands read.
struct CSubmittedWork {
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nNonce = 0;
};
// Reads hex work data: RpcInvalidParameter "Invalid parameter" unless it decodes to exactly 128 bytes.
CSubmittedWork ParseSubmittedWork(const std::string& strHex);

// The wallet the work commands build blocks for and keep the reserved keys of: the main wallet, or the one a
// test installs (null: the main wallet again). Without either, RpcWalletError "Error: No wallet is loaded.".
void SetRpcMiningWalletForTest(CMinerWallet* pwallet);
// Forgets every cached block, as at process start. For tests, whose index entries come and go.
void ResetRpcMiningCachesForTest();

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetWork(const JsonArray& params, bool fHelp);
JsonValue RpcGetWorkEx(const JsonArray& params, bool fHelp);
JsonValue RpcGetBlockTemplate(const JsonArray& params, bool fHelp);
JsonValue RpcSubmitBlock(const JsonArray& params, bool fHelp);

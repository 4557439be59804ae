// The genesis block, built in memory from the chain's constants (chain/chainparams.h).
//
// Coinbase: version 1, time GENESIS_TIME, one input spending nothing with sequence 0xFFFFFFFF and the script
//   PushNumber(0) push(CBigNum(GENESIS_COINBASE_NUMBER) bytes) push(message)   = 00 01 2a 4c 68 <104 bytes>
// one empty output (value 0, no script) and lock time 0. Block: version 1, no previous block, the coinbase's id
// as merkle root, time GENESIS_TIME, the network's nBits and nonce, no signature.
#pragma once

#include "chain/block.h"

#include <cstdint>
#include <string>

// The genesis block of the network that the chain parameters currently describe: nBits is the compact form of
// bnWorkTargetLimit, the nonce GENESIS_NONCE, GENESIS_NONCE_TESTNET or
// GENESIS_NONCE_DEVNET.
CBlock BuildGenesisBlock();

// The same block shape for any message, target and nonce (the genesis search tries candidates with it).
CBlock BuildGenesisBlock(const std::string& strMessage, uint32_t nBits, uint32_t nNonce);

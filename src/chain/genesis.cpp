/*
 * Assembles the genesis block field by field; the overload without arguments passes the message,
 * target limit and nonce of the current network to the general one.
 */
#include "chain/genesis.h"

#include "chain/chainparams.h"
#include "util/bignum.h"

#include <vector>

CBlock BuildGenesisBlock(const std::string& strMessage, uint32_t nBits, uint32_t nNonce) {
    CTransaction coinbase;
    coinbase.nVersion = CTransaction::CURRENT_VERSION;
    coinbase.nTime = GENESIS_TIME;
    CScript scriptSig;
    scriptSig.PushNumber(0);
    // The order and form of these pushes enter the coinbase's id, and through the merkle root the
    // block hash that the nonce was found for.
    scriptSig << CBigNum(GENESIS_COINBASE_NUMBER).ToBytes();
    scriptSig << std::vector<unsigned char>(strMessage.begin(), strMessage.end());
    coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, scriptSig, SEQUENCE_FINAL);
    coinbase.vout.emplace_back();
    coinbase.nLockTime = 0;

    CBlock block;
    block.nVersion = CBlock::CURRENT_VERSION;
    block.hashPrevBlock = 0;
    // The block takes a copy, so the coinbase must be complete here, before the merkle root is
    // computed.
    block.vtx.push_back(coinbase);
    block.hashMerkleRoot = block.MakeMerkleTree();
    block.nTime = GENESIS_TIME;
    block.nBits = nBits;
    block.nNonce = nNonce;
    return block;
}

CBlock BuildGenesisBlock() {
    return BuildGenesisBlock(std::string(GENESIS_MESSAGE, GENESIS_MESSAGE_SIZE), bnWorkTargetLimit.ToCompact(),
                             fDevNet    ? GENESIS_NONCE_DEVNET
                             : fTestNet ? GENESIS_NONCE_TESTNET
                                        : GENESIS_NONCE);
}

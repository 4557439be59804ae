// Wallet transactions as the wallet benchmarks give them to a wallet without file and without a rescan.
#pragma once

#include "chain/chainstate.h"
#include "wallet/wallet.h"

#include <cstdint>

// Enters tx in the wallet's map as the transaction at position nIndex of the block hashBlock, its merkle branch
// taken as checked, received at nReceivedTime; a zero hashBlock leaves it unconfirmed. Returns the wallet's copy.
inline CWalletTx& AddBenchWalletTx(CWallet& wallet, const CTransaction& tx, const uint256& hashBlock, int32_t nIndex,
                                   uint32_t nReceivedTime) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
    CWalletTx wtx(&wallet, tx);
    if (hashBlock != 0) {
        wtx.hashBlock = hashBlock;
        wtx.nIndex = nIndex;
        wtx.fMerkleVerified = true;
    }
    wtx.nReceivedTime = nReceivedTime;
    return wallet.mapWallet.emplace(wtx.GetHash(), wtx).first->second;
}

// A node's wallets on the fuzz chain (fuzzchain.h), for the fuzz targets that run wallet commands: the main wallet
// and the side-stake wallet, loaded through the node's own start-up steps from files in the data directory, with
// secure messaging enabled on them as the node's start-up enables it, only without its threads (nothing runs
// beside the target). The main wallet holds key 1 of the chain, which owns the funding outputs of block 1, the
// multisig redeem script of keys 1 and 2 (so the script-hash output is its own too) and a key pool of
// FUZZ_WALLET_KEYPOOL keys; its transactions are relayed into the memory pool as the node relays them.
//
// The wallets are made once into template files; Reset puts back, after an input, everything that commands may
// have changed: the wallet files, the chain (FuzzChain::RestoreIfChanged), the memory pool and relay, secure
// messaging's store and key directory, the settings of settxfee, reservebalance, walletpassphrase and stop, and
// the folder FilesDir.
#pragma once

#include <filesystem>

inline constexpr int FUZZ_WALLET_KEYPOOL = 5;

namespace FuzzWallet {

// Builds the chain and the wallets (once) and loads them; later calls only return.
void SetUp();

// Closes the wallets, puts everything back as SetUp left it and loads the wallets again.
void Reset();

// The only folder in which the commands of a fuzz target may make, write or read the files they are named
// (backups, key dumps, key imports); emptied by Reset.
const std::filesystem::path& FilesDir();

} // namespace FuzzWallet

// The chain's fixed parameters: the consensus constants, the values that differ between the main and the test
// network, and the constants that identify this chain (the genesis block and the checkpoint master key).
//
// The per-network values are plain globals that start with the main network's values; start-up switches them
// to the test network's before the block index is loaded (SelectChainParameters). Everything else only reads
// them.
#pragma once

#include "script/script.h"
#include "util/bignum.h"
#include "util/sync.h"
#include "util/testnet.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Consensus constants ----

inline constexpr int64_t COIN_UNITS = 100000000; // base units in one coin
inline constexpr int64_t CENT_UNITS = 1000000;   // base units in one cent
// Largest valid amount, and largest valid sum of amounts.
inline constexpr int64_t MONEY_CAP = 500000000 * COIN_UNITS;
// Largest serialized block, and largest transaction count of a block.
inline constexpr unsigned int MAX_BLOCK_BYTES = 1000000;
inline constexpr unsigned int MAX_BLOCK_SIGOP_COUNT = 20000;
// Seconds a block time may lie ahead of the network-adjusted time, and ahead of its own coinbase's time.
inline constexpr int64_t MAX_FUTURE_DRIFT = 600;
// Entries (this one and up to ten predecessors) whose times give the median time past.
inline constexpr int MEDIAN_TIME_SPAN = 11;
// Blocks with a higher nVersion are refused, and the new-tip check counts them as from newer software.
inline constexpr int32_t MAX_BLOCK_VERSION = 1;

// ---- Network identity ----

// Start of every peer message, block-file record and address-file body.
inline constexpr size_t NET_MAGIC_SIZE = 4;
inline constexpr unsigned char NET_MAGIC_MAIN[NET_MAGIC_SIZE] = {0xf2, 0xf4, 0xf9, 0xfb};
inline constexpr unsigned char NET_MAGIC_TEST[NET_MAGIC_SIZE] = {0x02, 0x04, 0x05, 0x0d};
inline constexpr unsigned char NET_MAGIC_DEV[NET_MAGIC_SIZE] = {0xd5, 0x3b, 0x6e, 0x91};

// ---- Chain parameters (main-network values until SelectChainParameters switches them) ----

extern unsigned char pchNetMagic[NET_MAGIC_SIZE];
// Blocks on top of a coinbase or coinstake before its outputs may be spent: 20 (test network 10).
extern int32_t nGeneratedMaturity;
// Minimum age of a staked output, in seconds.
extern uint32_t nStakeAgeFloor;
// Age beyond which stake weight stops growing: 30 days.
extern uint32_t nStakeAgeCap;
// Stake modifier interval, in seconds.
extern uint32_t nStakeModifierPeriod;
// Target spacings in seconds: proof-of-work blocks, proof-of-stake blocks, and proof-of-stake blocks in a flash
// hour.
extern int32_t nWorkSpacing;
extern int32_t nStakeSpacing;
extern int32_t nFlashStakeSpacing;
// Easiest targets: proof of work (2^256-1 >> 20, test network >> 16), proof of stake (>> 10) and proof of stake
// in a flash hour (the same value, a separate variable).
extern CBigNum bnWorkTargetLimit;
extern CBigNum bnWorkTargetLimitTestNet;
extern CBigNum bnStakeTargetLimit;
extern CBigNum bnFlashStakeTargetLimit;
// The user's transaction fee in base units; the wallet and the options set and read it.
extern int64_t nUserTxFee;

// Applies the parameters of the test network (true) or of the main network (false) and sets fTestNet to match;
// with fDevNetwork too, those of the development network (the test network's with its own magic bytes, genesis
// block and a work limit of 2^256-1 >> 1), setting fDevNet. Start-up calls it with fTestNet and fDevNet before
// loading the block index; tests use it to move between the networks.
void SelectChainParameters(bool fTestNetwork, bool fDevNetwork = false);

// Height of the best tip. It belongs to the chain state (chain/chainstate.h, which defines it and its lock); it
// is declared here too because the transaction rules read it beside the constants above.
extern CRecursiveMutex cs_main;
extern int nBestHeight GUARDED_BY(cs_main);

// ---- The genesis block ----

// Both networks share the genesis message, time and coinbase; they differ in nBits (the network's work limit)
// and the nonce. The test network's header cannot meet its target at the nonce of the main network's design,
// so it carries the first nonce from GENESIS_NONCE_TESTNET_SEARCH_START upwards that does.
inline constexpr size_t GENESIS_MESSAGE_SIZE = 104;
extern const char GENESIS_MESSAGE[GENESIS_MESSAGE_SIZE + 1];
inline constexpr uint32_t GENESIS_TIME = 1486329989; // 2017-02-05 21:26:29 UTC, block and coinbase time
inline constexpr uint32_t GENESIS_NONCE = 6777712;
inline constexpr uint32_t GENESIS_NONCE_TESTNET_SEARCH_START = 23112;
inline constexpr uint32_t GENESIS_NONCE_TESTNET = 26710;
// The development network's: the first nonce from 0 up that meets its work limit.
inline constexpr uint32_t GENESIS_NONCE_DEVNET = 0;
// The number the coinbase input script pushes between the height 0 and the message.
inline constexpr int GENESIS_COINBASE_NUMBER = 42;

// Merkle root of the genesis block (the id of its coinbase, the same on both networks) and the block hashes.
extern const uint256 hashGenesisMerkleRoot;
extern const uint256 hashGenesisBlock;
extern const uint256 hashGenesisBlockTestNet;
extern const uint256 hashGenesisBlockDevNet;
// hashGenesisBlockDevNet while fDevNet is set, else hashGenesisBlockTestNet while fTestNet is, else
// hashGenesisBlock.
const uint256& NetworkGenesisHash();

// ---- Texts and scripts ----

// Prefix of every message signed or verified with an address key.
extern const std::string strSignedMessageHeader;
// Appended by block templates to the coinbase input script; empty and never filled.
extern CScript scriptCoinbaseFlags;

// ---- Checkpoint master key ----

// The built-in checkpoint master public key: 130 hex digits of a 65-byte uncompressed secp256k1 key. Its private
// half is held by the network's checkpoint authority and appears nowhere in this program or its sources.
extern const char CHECKPOINT_MASTER_PUBKEY_HEX[];
// The key in force; CHECKPOINT_MASTER_PUBKEY_HEX unless a test installed its own.
extern std::string checkpointMasterPubKeyHex;
// Test seam: installs the public key of a key pair that a test made for itself and returns the previous text.
// The node never calls it.
std::string InstallCheckpointMasterPubKeyForTest(const std::string& strPubKeyHex);

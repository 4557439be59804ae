// A small test-network chain for the fuzz targets that reach block acceptance and the index: the genesis block
// and FUZZ_CHAIN_HEIGHT work blocks, built once per process through ProcessBlock into a template data
// directory, and loaded from a copy of it. An input that changed the chain (an accepted block, a new tip or
// checkpoint, a write to the block files) is undone by loading a fresh copy, so that every input meets the same
// chain whatever ran before it.
//
// The chain, identical in every process (the clock is pinned, the blocks hold no signature):
//   clock        FUZZ_CHAIN_CLOCK
//   block n      work block on block n-1, stamped FUZZ_CHAIN_START_TIME + n * FUZZ_CHAIN_SPACING, with nBits as
//                the retarget demands under the easy work limit below, and a coinbase whose input script is
//                PushNumber(n) PushNumber(0) push(4 zero bytes)
//   height 1     coinbase outputs: FUNDING_KEYHASH, FUNDING_PUBKEY, FUNDING_LARGE, FUNDING_SCRIPTHASH (below)
//   other blocks one empty coinbase output
// The work limit is eased to 2^255 - 1, so that half of all headers meet it and blocks are made in two tries.
// The funding outputs are mature for blocks from height 11 on (test-network maturity 10).
#pragma once

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "script/keystore.h"
#include "script/script.h"

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int64_t FUZZ_CHAIN_CLOCK = 1600000000;
inline constexpr int32_t FUZZ_CHAIN_HEIGHT = 12;
// Four hours before the clock, with blocks 15 minutes apart: the tip is an hour old (no catching up), the chain
// spans more than the stake-modifier selection interval after block 1, and the funding outputs are old enough
// to stake at the clock.
inline constexpr uint32_t FUZZ_CHAIN_SPACING = 15 * 60;
inline constexpr uint32_t FUZZ_CHAIN_START_TIME = static_cast<uint32_t>(FUZZ_CHAIN_CLOCK) - 4 * 60 * 60;

// The outputs of the coinbase of height 1, by position.
enum FundingOutput : uint32_t {
    FUNDING_KEYHASH = 0,    // FUNDING_VALUE to key 1's key hash
    FUNDING_PUBKEY = 1,     // FUNDING_VALUE to key 1's public key (the kind a stake block signs with)
    FUNDING_LARGE = 2,      // FUNDING_LARGE_VALUE to key 1's key hash
    FUNDING_SCRIPTHASH = 3, // FUNDING_VALUE to the hash of a 1-of-2 multisig script of keys 1 and 2
    FUNDING_OUTPUTS = 4,
};
inline constexpr int64_t FUNDING_VALUE = 1000 * COIN_UNITS;
inline constexpr int64_t FUNDING_LARGE_VALUE = 300000000 * COIN_UNITS;

namespace FuzzChain {

// Builds the chain (once) and loads it; every later call only returns. The caller installs its checkpoint
// master key first, if it wants one of its own.
void SetUp();

// Loads a fresh copy of the chain when the input changed anything of it; drops the orphan blocks either way. The
// copy replaces the whole data directory.
void RestoreIfChanged();
// Whether the input changed anything of the chain, so that RestoreIfChanged will load a fresh copy.
bool ChangedSinceLoad();
// Loads a fresh copy unconditionally.
void Restore();

// Empties the memory pool, the orphan transactions, the relay map, the request schedule and the ban list: what
// an input that offered transactions or misbehaved left outside the chain itself.
void ForgetPoolAndPeers();

// Forgets the chain in memory (index, tip, orphans, pool, checkpoint state) and leaves the index database open,
// as a target does that loads the index again itself; Restore follows.
void ForgetChainMemory();

// Keys 1 and 2 and the multisig redeem script.
const CBasicKeyStore& Keys();
const CScript& ScriptPayKeyHash();
const CScript& ScriptPayPubKey();
const CScript& RedeemScriptMultisig();
const CScript& ScriptPayScriptHash();

// Block n of the chain as stored (0 is the genesis block).
CBlock ChainBlock(int32_t nHeight);
// Hashes of blocks 0..FUZZ_CHAIN_HEIGHT.
const std::vector<uint256>& ChainHashes();

// A work block on the indexed pprev, with the transactions after a coinbase of one empty output, nBits as the
// retarget demands, and a header that meets it. The second form is for any parent, with the height and nBits
// given, and the coinbase outputs too (none given: one empty output).
CBlock MakeWorkBlock(const CBlockIndexEntry* pprev, const std::vector<CTransaction>& vtx, uint32_t nTime,
                     int nBranch = 0);
CBlock MakeWorkBlockAt(const uint256& hashPrev, int32_t nHeight, uint32_t nBits, const std::vector<CTransaction>& vtx,
                       uint32_t nTime, int nBranch = 0, const std::vector<CTxOut>& vCoinbaseOut = {});
// A transaction stamped nTime spending the outpoints into outputs of the given values that pay key 1's key hash,
// each input signed with the hash type for the output script it spends.
CTransaction Spend(const std::vector<std::pair<COutPoint, CScript>>& vFrom, const std::vector<int64_t>& vValues,
                   uint32_t nTime, int nHashType = 1);

} // namespace FuzzChain

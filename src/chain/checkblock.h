// The rules a block must meet on its own, before anything about its place in the chain is known: size, proof
// of work, time against the clock and its own transactions, the coinbase and coinstake layout, the block
// signature of a stake block, each transaction's own rules, distinct ids, the signature-operation limit and the
// merkle root. Each failed rule logs its reason and adds its misbehaviour score to block.nDoSScore.
#pragma once

#include "chain/block.h"

#include <cstdint>

// How far ahead of the network-adjusted time, and ahead of its coinbase, a block may be stamped (seconds).
inline constexpr int64_t BLOCK_FUTURE_DRIFT = 600;

// The context-free rules in their fixed order; the first one that fails decides. Message handling passes
// (true, true, true), block connection (true, true, false); the index check passes the signature only at its
// highest levels.
[[nodiscard]] bool CheckBlock(const CBlock& block, bool fCheckWork, bool fCheckMerkleRoot, bool fCheckSignature);

#ifdef TOVALINT_FUZZING
// Fuzz builds only (the build defines TOVALINT_FUZZING for FUZZ=ON alone, so no other build has this switch):
// when set, CheckBlock skips the proof-of-work and the block-signature rules, which random input never meets,
// so that a fuzz target reaches the rules behind them.
extern bool fFuzzSkipProofChecks;
#endif

// A stake block's signature: a DER signature of the block hash by the public key that the coinstake's second
// output pays to (only a pay-to-public-key output qualifies). False for any block without such an output.
[[nodiscard]] bool VerifyStakeBlockSignature(const CBlock& block);

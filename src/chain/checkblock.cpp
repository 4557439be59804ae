/*
 * Runs a block through its context-free rules: CheckBlock stops at the first broken one, logs it
 * and adds a score to block.nDoSScore. The size rule comes first, so later steps can index vtx[0]
 * and loop over a bounded list. Stake blocks go through extra layout, time and signature rules,
 * with VerifyStakeBlockSignature doing the key work; other blocks have their proof of work checked
 * instead when the caller asks.
 */
#include "chain/checkblock.h"

#include "chain/chainparams.h"
#include "chain/difficulty.h"
#include "chain/kernel.h"
#include "chain/transaction.h"
#include "crypto/key.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/time.h"

#include <set>

#ifdef TOVALINT_FUZZING
bool fFuzzSkipProofChecks = false;
#endif

namespace {

// False only in a fuzz build whose target asked to skip the proof rules.
bool ProofChecksEnabled() {
#ifdef TOVALINT_FUZZING
    return !fFuzzSkipProofChecks;
#else
    return true;
#endif
}

// Lets a rule refuse the block in one statement: the score is added and the result is false. The
// text goes through "%s", so a percent sign in it is not read as a format.
bool Fail(const CBlock& block, int32_t nScore, const char* pszMessage) {
    block.nDoSScore += nScore;
    return ReportError("%s", pszMessage);
}

} // namespace

bool VerifyStakeBlockSignature(const CBlock& block) {
    if (!block.IsStakeBlock() || block.vtx[1].vout.size() < 2) return false;
    ScriptOutputKind kind = OUTPUT_NONSTANDARD;
    ScriptSolutions vSolutions;
    if (!MatchScriptTemplate(block.vtx[1].vout[1].scriptPubKey, kind, vSolutions)) return false;
    // The kind is settled before vSolutions[0] is read as a public key; under another kind that
    // slot need not hold one.
    if (kind != OUTPUT_PUBKEY) return false;
    CKey key;
    if (!key.SetPubKey(CPublicKey(vSolutions[0]))) return false;
    if (block.vchBlockSig.empty()) return false;
    return key.VerifyHash(block.GetHash(), block.vchBlockSig);
}

bool CheckBlock(const CBlock& block, bool fCheckWork, bool fCheckMerkleRoot, bool fCheckSignature) {
    // The size is summed from the parts; serializing a hostile block only to measure it would cost its size.
    if (block.vtx.empty() || block.vtx.size() > MAX_BLOCK_BYTES ||
        block.SerializedSize(STREAM_NETWORK) > MAX_BLOCK_BYTES)
        return Fail(block, 100, "CheckBlock() : size limits failed");

    const bool fStake = block.IsStakeBlock();
    if (fCheckWork && !fStake && ProofChecksEnabled() && !CheckProofOfWork(block.GetHash(), block.nBits))
        return Fail(block, 50, "CheckBlock() : proof of work failed");

    const int64_t nBlockTime = block.nTime;
    const int64_t nLatest = GetNetworkAdjustedTime() + BLOCK_FUTURE_DRIFT;
    if (nBlockTime > nLatest) {
        DebugLogPrintf("Block Time: %lli Future Drift: %lli", static_cast<long long>(nBlockTime),
                       static_cast<long long>(nLatest));
        // Score 0, because the verdict depends on the clock: the same block may pass later.
        return Fail(block, 0, "CheckBlock() : block timestamp too far in the future");
    }

    if (!block.vtx[0].IsCoinbaseTx()) return Fail(block, 100, "CheckBlock() : first tx is not coinbase");
    for (size_t i = 1; i < block.vtx.size(); i++)
        if (block.vtx[i].IsCoinbaseTx()) return Fail(block, 100, "CheckBlock() : more than one coinbase");

    // The cast comes before the addition, so a time near 2^32 cannot wrap. With a coinbase time of
    // 1000, block time 1600 passes and 1601 fails.
    const int64_t nCoinbaseLatest = static_cast<int64_t>(block.vtx[0].nTime) + BLOCK_FUTURE_DRIFT;
    if (nBlockTime > nCoinbaseLatest) {
        DebugLogPrintf("\nBlockTime: %lli, FutureDrift: %lli\n", static_cast<long long>(nBlockTime),
                       static_cast<long long>(nCoinbaseLatest));
        return Fail(block, 50, "CheckBlock() : coinbase timestamp is too early");
    }

    if (fStake) {
        const CTransaction& coinbase = block.vtx[0];
        if (coinbase.vout.size() != 1 || !coinbase.vout[0].IsEmpty())
            return Fail(block, 100, "CheckBlock() : coinbase output not empty for proof-of-stake block");
        // Starts at 2 because vtx[1] is the stake block's own coinstake.
        for (size_t i = 2; i < block.vtx.size(); i++)
            if (block.vtx[i].IsCoinstakeTx()) return Fail(block, 100, "CheckBlock() : more than one coinstake");
        if (!CoinstakeTimeMatchesBlock(block.nTime, block.vtx[1].nTime)) {
            block.nDoSScore += 50;
            return ReportError("CheckBlock() : coinstake timestamp violation nTimeBlock=%d nTimeTx=%u",
                               static_cast<int>(block.nTime), block.vtx[1].nTime);
        }
        if (fCheckSignature && ProofChecksEnabled() && !VerifyStakeBlockSignature(block))
            return Fail(block, 100, "CheckBlock() : bad proof-of-stake block signature");
    }

    for (const CTransaction& tx : block.vtx) {
        if (!CheckTransaction(tx)) return Fail(block, tx.nDoSScore, "CheckBlock() : CheckTransaction failed");
        if (block.nTime < tx.nTime)
            return Fail(block, 50, "CheckBlock() : block timestamp earlier than transaction timestamp");
    }

    // The merkle root alone cannot reveal a repeat: an odd level pairs its last hash with itself,
    // so transactions a, b, c and a, b, c, c give the same root.
    std::set<uint256> setIds;
    for (const CTransaction& tx : block.vtx)
        setIds.insert(tx.GetHash());
    if (setIds.size() != block.vtx.size()) return Fail(block, 100, "CheckBlock() : duplicate transaction");

    unsigned int nSigOps = 0;
    for (const CTransaction& tx : block.vtx)
        nSigOps += tx.CountSigOps();
    if (nSigOps > MAX_BLOCK_SIGOP_COUNT) return Fail(block, 100, "CheckBlock() : out-of-bounds SigOpCount");

    // The flag is tested first, so the tree is built here only when the caller wants the root
    // checked.
    if (fCheckMerkleRoot && block.hashMerkleRoot != block.MakeMerkleTree())
        return Fail(block, 100, "CheckBlock() : hashMerkleRoot mismatch");
    return true;
}

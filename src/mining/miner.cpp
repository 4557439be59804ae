/*
 * Builds block templates from the memory pool, gives a template fresh work or a stake, and hands a
 * found block to acceptance. CreateNewBlock fixes the parent under cs_main and picks transactions
 * through a heap, but leaves the merkle root unset. For proof of work, BumpExtraNonce completes
 * the coinbase and the root, and CheckWork tests the result. For proof of stake, StakeAndSign
 * searches the time since the last search, adds the coinstake and signs, and CheckStake verifies
 * the result. Both checks refuse a block whose parent is no longer the best block and end in
 * SubmitBlock.
 */
#include "mining/miner.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/connect.h"
#include "chain/difficulty.h"
#include "chain/kernel.h"
#include "chain/mempool.h"
#include "chain/reward.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "chain/txdisk.h"
#include "mining/blocksubmit.h"
#include "script/destination.h"
#include "script/script.h"
#include "util/bignum.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <utility>

// Set at the end of CreateNewBlock. The size includes TEMPLATE_RESERVED_SIZE, while the
// transaction count leaves the coinbase out. Being atomic, they can be read without cs_main.
std::atomic<uint64_t> nLastTemplateSize{0};
std::atomic<uint64_t> nLastTemplateTxCount{0};
std::atomic<int64_t> nLastStakeSearchSpan{0};
// End of the stretch of time already searched for a stake; the next search covers only what came
// after it.
int64_t nStakeSearchedUntil = 0;

namespace {

// A pooled transaction that spends outputs of other pooled transactions, waiting until they are placed.
struct CTemplateOrphan {
    // Both pointers lead into the pool's own map, so they hold only while txMemPool.cs keeps the
    // pool from changing.
    const CTransaction* ptx = nullptr;
    const uint256* phashTx = nullptr;
    // A set, so a parent spent by several inputs counts once and a single erase settles it.
    std::set<uint256> setDependsOn;
    double dPriority = 0;
    double dFeePerKb = 0;
    uint64_t nTxSize = 0;
};

// With the transaction's pool key and size, which the selection needs again.
struct TemplateCandidate {
    double dPriority;
    double dFeePerKb;
    const CTransaction* ptx;
    const uint256* phashTx;
    uint64_t nTxSize;
};

// What the priority pass needs of a transaction that pooled transactions spend: whether it was read from the
// index and the block files, where it lies, and the values of its outputs.
struct CSpentTxOutputs {
    // Stays false for a transaction that is not indexed, cannot be read or has no outputs; the
    // caller then looks for the parent in the pool.
    bool fRead = false;
    CTxIndexEntry txindex;
    std::vector<int64_t> vValue;
};

// "Less than" for the max-heap: the candidate that ranks lower.
class TemplateCandidateOrder {
public:
    // A heap is valid only for the order it was built with, so changing the order calls for
    // make_heap over all the remaining candidates.
    explicit TemplateCandidateOrder(bool fByFeeIn) : fByFee(fByFeeIn) {}
    bool operator()(const TemplateCandidate& a, const TemplateCandidate& b) const {
        // The other measure breaks ties: by fee, two candidates at 10 per kB with priorities 5 and
        // 7 come out with the 7 first.
        if (fByFee) {
            if (a.dFeePerKb == b.dFeePerKb) return a.dPriority < b.dPriority;
            return a.dFeePerKb < b.dFeePerKb;
        }
        if (a.dPriority == b.dPriority) return a.dFeePerKb < b.dFeePerKb;
        return a.dPriority < b.dPriority;
    }

private:
    bool fByFee;
};

// The cast keeps the low 32 bits, so -1 becomes 4294967295, which the std::min at the call sites
// cuts down to the maximum block size.
uint32_t OptionAsUint32(const char* pszName, int64_t nDefault) {
    return static_cast<uint32_t>(GetOptionInt64(pszName, nDefault));
}

bool VerbosePriorityLog() { return fVerboseLog && GetOptionBool("-printpriority", false); }

// Parent of the block last given an extra nonce; a different parent restarts the count in
// BumpExtraNonce.
uint256 hashExtraNonceParent;

} // namespace

CTemplateLimits TemplateLimitsFromOptions() {
    CTemplateLimits limits;
    // Clamped first, because the priority and minimum sizes are then capped by this value; neither
    // can exceed the block's maximum.
    const int64_t nMaxSize = std::clamp(GetOptionInt64("-blockmaxsize", DEFAULT_BLOCK_MAX_SIZE), BLOCK_MAX_SIZE_FLOOR,
                                        BLOCK_MAX_SIZE_CEILING);
    limits.nMaxSize = static_cast<uint32_t>(nMaxSize);
    limits.nPrioritySize = std::min(limits.nMaxSize, OptionAsUint32("-blockprioritysize", DEFAULT_BLOCK_PRIORITY_SIZE));
    limits.nMinSize = std::min(limits.nMaxSize, OptionAsUint32("-blockminsize", DEFAULT_BLOCK_MIN_SIZE));
    limits.nMinTxFeePerKb = MIN_TX_FEE_UNITS;
    const auto it = mapOptions.find("-mintxfee");
    int64_t nParsed = 0;
    // A value that does not parse leaves the default fee rate in place without an error.
    if (it != mapOptions.end() && ParseMoneyAmount(it->second, nParsed)) limits.nMinTxFeePerKb = nParsed;
    return limits;
}

// Returns null only when no key can be reserved for a proof-of-work coinbase. A stake template
// keeps an empty coinbase output, which StakeAndSign requires. The pool's transactions are copied
// into the block, so the result does not depend on the locks once they are released.
std::unique_ptr<CBlock> CreateNewBlock(CMinerWallet& wallet, bool fProofOfStake, int64_t* pnFees) {
    auto pblock = std::make_unique<CBlock>();
    CBlock& block = *pblock;

    CTransaction txCoinbase;
    txCoinbase.nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
    txCoinbase.vin.resize(1);
    txCoinbase.vin[0].prevout.SetNull();
    txCoinbase.vout.resize(1);
    if (fProofOfStake) {
        // The height is read under cs_main below; the script is finished there.
    } else {
        // The reservation is given back when this function returns; CheckWork keeps the key of a found block.
        std::unique_ptr<CKeyReservation> reservekey = wallet.ReserveKey();
        CPublicKey pubKey;
        if (reservekey == nullptr || !reservekey->GetReservedKey(pubKey)) return nullptr;
        txCoinbase.vout[0].scriptPubKey.PayToDestination(CDestination(pubKey.ComputeKeyID()));
    }

    const CTemplateLimits limits = TemplateLimitsFromOptions();
    const uint32_t nBlockMaxSize = limits.nMaxSize;
    const uint32_t nBlockPrioritySize = limits.nPrioritySize;
    const uint32_t nBlockMinSize = limits.nMinSize;
    const int64_t nMinTxFee = limits.nMinTxFeePerKb;

    // Held until the return, so the height, target, median time and input checks all refer to the
    // same parent.
    LOCK(cs_main);
    CBlockIndexEntry* pindexPrev = pindexChainTip;
    const int nHeight = pindexPrev->nBlockHeight + 1;
    if (fProofOfStake) {
        // The height comes first and the flags last, so cutting an overlong script takes bytes off
        // its end and spares the height. A proof-of-work script stays empty here until
        // BumpExtraNonce writes it.
        txCoinbase.vin[0].scriptSig = CScript().PushNumber(nHeight) + scriptCoinbaseFlags;
        if (txCoinbase.vin[0].scriptSig.size() > COINBASE_SCRIPT_MAX_SIZE)
            txCoinbase.vin[0].scriptSig.resize(COINBASE_SCRIPT_MAX_SIZE);
    }
    block.vtx.push_back(txCoinbase);
    block.nBits = NextTargetBits(pindexPrev, fProofOfStake, static_cast<uint32_t>(GetUnixTime()));

    // Taken after cs_main and held to the end, since candidates and orphans point into the pool.
    LOCK(txMemPool.cs);
    CTxDB txdb("r");

    // The depth of a block by its position in the block files. Finding it reads and hashes the block's header,
    // a whole scrypt hash, and the best chain cannot move under cs_main: once per block, not once per input.
    std::map<std::pair<uint32_t, uint32_t>, int> mapDepthByBlock;
    auto chainDepth = [&mapDepthByBlock](const CTxIndexEntry& txindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        const auto [it, fNew] = mapDepthByBlock.try_emplace({txindex.pos.nFile, txindex.pos.nBlockPos}, 0);
        if (fNew) it->second = txindex.ChainDepth();
        return it->second;
    };
    // Read once per spent transaction, not once per input that spends it, and once for both passes: the
    // selection below finds the index record and the transaction in the cache, and reads what it lacks through the
    // cache's open block file. Nothing either pass reads can change under cs_main. A transaction that is not
    // indexed or cannot be read is remembered as such.
    CPrevTxCache cache;
    std::map<uint256, CSpentTxOutputs> mapSpentTxs;
    // The returned reference stays good while later calls add entries, as a std::map does not move
    // its elements.
    auto spentTx = [&mapSpentTxs, &txdb, &cache](const uint256& hashPrev) -> const CSpentTxOutputs& {
        const auto [it, fNew] = mapSpentTxs.try_emplace(hashPrev);
        if (fNew) {
            CSpentTxOutputs& spent = it->second;
            if (!txdb.ReadTxIndex(hashPrev, spent.txindex)) return spent;
            cache.AddIndexEntry(hashPrev, spent.txindex);
            CTransaction txPrev;
            // The open file says nothing when it fails; the ordinary read then reports the failure.
            if (!cache.reader.Read(spent.txindex.pos, txPrev) && !ReadFromDisk(txPrev, spent.txindex.pos)) return spent;
            // Output 0 must exist, as for any outpoint lookup.
            if (txPrev.vout.empty()) return spent;
            spent.fRead = true;
            for (const CTxOut& txout : txPrev.vout)
                spent.vValue.push_back(txout.nValue);
            // Comes after the loop over the outputs because it moves txPrev away.
            cache.AddTx(hashPrev, spent.txindex.pos, CFetchedTx(std::move(txPrev)));
        }
        return it->second;
    };
    // A list, because mapDependers keeps pointers to its elements and a growing vector would move
    // them.
    std::list<CTemplateOrphan> vOrphans;
    std::map<uint256, std::vector<CTemplateOrphan*>> mapDependers;
    std::vector<TemplateCandidate> vCandidates;
    vCandidates.reserve(txMemPool.mapPooledTxs.size());
    for (const auto& [hashTx, tx] : txMemPool.mapPooledTxs) {
        if (tx.IsCoinbaseTx() || tx.IsCoinstakeTx() || !IsLockFinal(tx)) continue;
        CTemplateOrphan* porphan = nullptr;
        double dPriority = 0;
        int64_t nTotalIn = 0;
        bool fMissingInputs = false;
        for (const CTxIn& txin : tx.vin) {
            const CSpentTxOutputs& spent = spentTx(txin.prevout.hash);
            // No usable output in the indexed chain: the input must then spend a pooled
            // transaction, or the whole transaction is left out.
            if (!spent.fRead || txin.prevout.n >= spent.vValue.size()) {
                const auto itParent = txMemPool.mapPooledTxs.find(txin.prevout.hash);
                if (itParent == txMemPool.mapPooledTxs.end() || txin.prevout.n >= itParent->second.vout.size()) {
                    ReportError("mempool transaction missing input");
                    fMissingInputs = true;
                    break;
                }
                if (porphan == nullptr) {
                    vOrphans.push_back(CTemplateOrphan{&tx, &hashTx, {}, 0, 0, 0});
                    porphan = &vOrphans.back();
                }
                // A transaction spending two outputs of one parent is entered twice here but once
                // in setDependsOn; the release loop below allows for that.
                mapDependers[txin.prevout.hash].push_back(porphan);
                porphan->setDependsOn.insert(txin.prevout.hash);
                // A pooled parent's value counts toward the fee but not the priority, since it has
                // no depth in the chain yet.
                nTotalIn += itParent->second.vout[txin.prevout.n].nValue;
                continue;
            }
            const int64_t nValueIn = spent.vValue[txin.prevout.n];
            nTotalIn += nValueIn;
            // Sums value times depth, divided by the size further down. Inputs of 1,000,000 at
            // depth 10 and 500,000 at depth 4 give 12,000,000; for 250 bytes that is a priority of
            // 48,000.
            dPriority += static_cast<double>(nValueIn) * chainDepth(spent.txindex);
        }
        // The pointers must leave mapDependers before the orphan is destroyed, or a parent placed
        // later would follow a dangling one. The orphan was added in this same pass, so it is the
        // last in the list and pop_back removes the right one.
        if (fMissingInputs) {
            if (porphan != nullptr) {
                for (const uint256& hashParent : porphan->setDependsOn) {
                    auto& v = mapDependers[hashParent];
                    v.erase(std::remove(v.begin(), v.end(), porphan), v.end());
                }
                vOrphans.pop_back();
            }
            continue;
        }
        const uint64_t nTxSize = TxSerializedSize(tx);
        const double dSize = static_cast<double>(nTxSize);
        dPriority /= dSize;
        // Fee per 1000 bytes: a fee of 5,000 on 250 bytes is 5,000 / 0.25 = 20,000.
        const double dFeePerKb = static_cast<double>(nTotalIn - GetValueOut(tx)) / (dSize / 1000.0);
        if (porphan != nullptr) {
            porphan->dPriority = dPriority;
            porphan->dFeePerKb = dFeePerKb;
            porphan->nTxSize = nTxSize;
        } else {
            vCandidates.push_back(TemplateCandidate{dPriority, dFeePerKb, &tx, &hashTx, nTxSize});
        }
    }

    // Size and signature operations start at the reserved amounts rather than at zero, so every
    // limit check below already counts the reserve.
    uint64_t nBlockSize = TEMPLATE_RESERVED_SIZE;
    uint64_t nBlockTx = 0;
    unsigned int nBlockSigOps = TEMPLATE_RESERVED_SIGOPS;
    int64_t nFees = 0;
    // With no space set aside for priority, the selection goes by fee from the first candidate.
    bool fSortedByFee = nBlockPrioritySize == 0;
    // Index records as they would stand after the transactions taken so far, so that later
    // candidates can spend their outputs and see what is already spent.
    PendingTxIndex mapTestPool;
    TemplateCandidateOrder order(fSortedByFee);
    std::make_heap(vCandidates.begin(), vCandidates.end(), order);

    while (!vCandidates.empty()) {
        std::pop_heap(vCandidates.begin(), vCandidates.end(), order);
        const TemplateCandidate candidate = vCandidates.back();
        vCandidates.pop_back();
        const CTransaction& tx = *candidate.ptx;
        const uint256& hashTx = *candidate.phashTx;
        const uint64_t nTxSize = candidate.nTxSize;
        // A candidate skipped here or below is gone for this template, and so are its dependers:
        // their setDependsOn never empties. The >= keeps the total strictly below the maximum.
        if (nBlockSize + nTxSize >= nBlockMaxSize) continue;
        // This count needs no inputs, so it can refuse a candidate before the costlier fetch; the
        // script-hash operations are added once the inputs are known.
        const unsigned int nTxSigOps = tx.CountSigOps();
        if (nBlockSigOps + nTxSigOps >= TEMPLATE_MAX_SIGOPS) continue;
        if (tx.nTime > GetNetworkAdjustedTime() || (fProofOfStake && tx.nTime > block.vtx[0].nTime)) continue;
        const int64_t nMinFee = MinimumFee(static_cast<unsigned int>(nBlockSize), FEE_MODE_BLOCK, 0);

        // Below the minimum size, a low fee rate alone does not exclude a transaction. With a
        // minimum of 10,000 and 9,000 used, 500 more bytes may pass, while 1,000 more reach the
        // minimum and are skipped.
        if (fSortedByFee && candidate.dFeePerKb < static_cast<double>(nMinTxFee) &&
            nBlockSize + nTxSize >= nBlockMinSize)
            continue;
        // The switch to fee order happens once and is not undone. The candidate in hand does not
        // return to the heap: it is still tried now, and the new order applies from the next pop.
        if (!fSortedByFee &&
            (nBlockSize + nTxSize >= nBlockPrioritySize || candidate.dPriority < FREE_PRIORITY_THRESHOLD)) {
            fSortedByFee = true;
            order = TemplateCandidateOrder(true);
            std::make_heap(vCandidates.begin(), vCandidates.end(), order);
        }

        FetchedInputs mapInputs;
        bool fInvalid = false;
        if (!FetchInputs(tx, txdb, mapTestPool, false, true, mapInputs, fInvalid, &cache)) continue;
        const int64_t nTxFees = InputValueTotal(tx, mapInputs) - GetValueOut(tx);
        if (nTxFees < nMinFee) continue;
        const unsigned int nTxTotalSigOps = nTxSigOps + CountScriptHashSigOps(tx, mapInputs);
        if (nBlockSigOps + nTxTotalSigOps >= TEMPLATE_MAX_SIGOPS) continue;
        // The input checks only write pending, and only the records of the transactions this one spends, even when
        // they refuse it halfway: collected apart, those records join the test pool once the candidate is taken,
        // so that a refused candidate leaves the pool as it was without a copy of the pool per candidate.
        PendingTxIndex mapSpentRecords;
        if (!ConnectInputs(tx, txdb, mapInputs, mapSpentRecords, POOL_POSITION, pindexPrev, false, true)) continue;
        // Overwrites the earlier record of a parent, so that spends by several candidates add up
        // in the test pool.
        for (auto& [hashPrev, txindex] : mapSpentRecords)
            mapTestPool.insert_or_assign(hashPrev, std::move(txindex));
        // The new transaction has no place in a block file yet, so its record carries
        // POOL_POSITION, with one slot for each output.
        mapTestPool[hashTx] = CTxIndexEntry(POOL_POSITION, tx.vout.size());

        // Dependers enter the heap only after this point, so a parent always stands before its
        // children in the block.
        block.vtx.push_back(tx);
        nBlockSize += nTxSize;
        ++nBlockTx;
        nBlockSigOps += nTxTotalSigOps;
        nFees += nTxFees;
        if (VerbosePriorityLog())
            DebugLogPrintf("priority %.1f feeperkb %.1f txid %s\n", candidate.dPriority, candidate.dFeePerKb,
                           hashTx.ToString().c_str());

        const auto itDependers = mapDependers.find(hashTx);
        if (itDependers == mapDependers.end()) continue;
        for (CTemplateOrphan* porphan : itDependers->second) {
            // Already released: the second entry of a transaction that spends this parent twice
            // must not queue it again.
            if (porphan->setDependsOn.empty()) continue;
            porphan->setDependsOn.erase(hashTx);
            if (porphan->setDependsOn.empty()) {
                vCandidates.push_back(TemplateCandidate{porphan->dPriority, porphan->dFeePerKb, porphan->ptx,
                                                        porphan->phashTx, porphan->nTxSize});
                // Uses the order now in force, so an orphan released after the switch is ranked by
                // fee.
                std::push_heap(vCandidates.begin(), vCandidates.end(), order);
            }
        }
    }

    nLastTemplateTxCount = nBlockTx;
    nLastTemplateSize = nBlockSize;
    if (VerbosePriorityLog())
        DebugLogPrintf("CreateNewBlock(): total size %llu\n", static_cast<unsigned long long>(nBlockSize));

    if (!fProofOfStake) block.vtx[0].vout[0].nValue = GetProofOfWorkReward(nHeight, nFees);
    if (pnFees != nullptr) *pnFees = nFees;

    block.hashPrevBlock = pindexPrev->BlockHash();
    // The latest of three bounds. With a median of 1000, a newest transaction at 1500, a tip at
    // 2000 and an allowance of 300, the time is max(1001, 1500, 1700) = 1700.
    int64_t nTime = pindexPrev->MedianTimePast() + 1;
    for (const CTransaction& tx : block.vtx)
        nTime = std::max<int64_t>(nTime, tx.nTime);
    nTime = std::max<int64_t>(nTime, static_cast<int64_t>(pindexPrev->nTime) - TEMPLATE_MAX_TIME_BEFORE_TIP);
    block.nTime = static_cast<uint32_t>(nTime);
    if (!fProofOfStake) block.RefreshTime(pindexPrev);
    block.nNonce = 0;
    return pblock;
}

void ResetExtraNonceParent() { hashExtraNonceParent = 0; }

// The caller owns the counter, and pindexPrev must be the block's parent, as the height comes from
// it. The first call on a new parent yields 1. Each new value changes the coinbase and so the
// merkle root, which gives the header nonce a fresh range to search.
void BumpExtraNonce(CBlock& block, const CBlockIndexEntry* pindexPrev, uint32_t& nExtraNonce) {
    if (hashExtraNonceParent != block.hashPrevBlock) {
        nExtraNonce = 0;
        hashExtraNonceParent = block.hashPrevBlock;
    }
    ++nExtraNonce;
    const int nHeight = pindexPrev->nBlockHeight + 1;
    CScript& script = block.vtx[0].vin[0].scriptSig;
    script = (CScript().PushNumber(nHeight) << CBigNum().AssignUnsigned(nExtraNonce).ToBytes()) + scriptCoinbaseFlags;
    if (script.size() > COINBASE_SCRIPT_MAX_SIZE) script.resize(COINBASE_SCRIPT_MAX_SIZE);
    // Must follow the last change to the script, or the header would commit to the old coinbase.
    block.hashMerkleRoot = block.MakeMerkleTree();
}

// Returns true for a block that already carries a coinstake, without signing again, and false when
// the coinbase output is not empty, no new time has passed or no usable stake is found.
bool StakeAndSign(CBlock& block, CMinerWallet& wallet, int64_t nFees) {
    if (!block.vtx[0].vout[0].IsEmpty()) return false;
    if (block.IsStakeBlock()) return true;

    // 0 only before the first search of the process (tests start over by setting it to 0).
    if (nStakeSearchedUntil == 0) nStakeSearchedUntil = GetNetworkAdjustedTime();
    CKey key;
    CTransaction txCoinStake; // stamped with the adjusted time: the end of the search
    // Copied before CreateCoinStake fills the transaction, so the bookkeeping below keeps the time
    // the search really ended. With 1000 searched and 1016 now, the span is 16.
    const int64_t nSearchTime = txCoinStake.nTime;
    if (nSearchTime <= nStakeSearchedUntil) return false;

    if (wallet.CreateCoinStake(block.nBits, nSearchTime - nStakeSearchedUntil, nFees, txCoinStake, key)) {
        int64_t nMedianPlusOne = 0;
        int64_t nTipFloor = 0;
        {
            // Held only to read the tip, not while the block is assembled and signed.
            LOCK(cs_main);
            nMedianPlusOne = pindexChainTip->MedianTimePast() + 1;
            nTipFloor = static_cast<int64_t>(pindexChainTip->nTime) - TEMPLATE_MAX_TIME_BEFORE_TIP;
        }
        // A stake too early for the current tip is dropped, and the stretch is then recorded as
        // searched, just as when nothing was found.
        if (txCoinStake.nTime >= std::max(nMedianPlusOne, nTipFloor)) {
            block.nTime = txCoinStake.nTime;
            block.vtx[0].nTime = txCoinStake.nTime;
            int64_t nTime = nMedianPlusOne;
            for (const CTransaction& tx : block.vtx)
                nTime = std::max<int64_t>(nTime, tx.nTime);
            block.nTime = static_cast<uint32_t>(std::max(nTime, nTipFloor));
            const uint32_t nBlockTime = block.nTime;
            block.vtx.erase(std::remove_if(block.vtx.begin(), block.vtx.end(),
                                           [nBlockTime](const CTransaction& tx) { return tx.nTime > nBlockTime; }),
                            block.vtx.end());
            // The coinstake goes right after the coinbase, where CheckStake reads it as vtx[1].
            // The merkle root follows the last change to vtx, and the signature comes last because
            // it covers the hash of the finished header.
            block.vtx.insert(block.vtx.begin() + 1, txCoinStake);
            block.hashMerkleRoot = block.MakeMerkleTree();
            return key.SignHash(block.GetHash(), block.vchBlockSig);
        }
    }
    nLastStakeSearchSpan = nSearchTime - nStakeSearchedUntil;
    nStakeSearchedUntil = nSearchTime;
    return false;
}

bool CheckStake(const CBlock& block, CMinerWallet& wallet) {
    const uint256 hashBlock = block.GetHash();
    if (!block.IsStakeBlock())
        return ReportError("CheckStake() : %s is not a proof-of-stake block", hashBlock.ToHex().c_str());

    // Held through SubmitBlock, so the tip cannot move between the stale check and acceptance.
    LOCK(cs_main);
    uint256 hashProof, hashTarget;
    if (!CheckProofOfStake(block.vtx[1], block.nBits, hashProof, hashTarget))
        return ReportError("CheckStake() : proof-of-stake checking failed");

    DebugLogPrintf("CheckStake() : new proof-of-stake block found  \n  hash: %s \nproofhash: %s  \ntarget: %s\n",
                   hashBlock.ToHex().c_str(), hashProof.ToHex().c_str(), hashTarget.ToHex().c_str());
    block.LogDescription();
    DebugLogPrintf("out %s\n", FormatMoneyAmount(GetValueOut(block.vtx[1])).c_str());

    if (block.hashPrevBlock != hashBestChain) return ReportError("CheckStake() : generated block is stale");
    {
        LOCK(wallet.cs_wallet);
        // Entered before submission, and it stays there even if the block is then refused.
        wallet.mapPeerRequests[hashBlock] = 0;
    }
    if (!SubmitBlock(block)) return ReportError("CheckStake() : ProcessBlock, block not accepted");
    return true;
}

bool WorkMeetsTarget(const uint256& hash, uint32_t nBits) {
    // A hash equal to the target passes. For nBits 0x04123456 the target is 0x12345600, so that
    // hash is enough and 0x12345601 is not.
    return !(hash > CBigNum().AssignCompact(nBits).ToUint256());
}

bool CheckWork(const CBlock& block, CMinerWallet& wallet, CKeyReservation& reservekey) {
    const uint256 hashBlock = block.GetHash();
    const uint256 hashTarget = CBigNum().AssignCompact(block.nBits).ToUint256();
    if (block.IsStakeBlock())
        return ReportError("CheckWork() : %s is not a proof-of-work block", hashBlock.ToHex().c_str());
    if (!WorkMeetsTarget(hashBlock, block.nBits)) return ReportError("CheckWork() : proof-of-work not meeting target");

    DebugLogPrintf("CheckWork() : new proof-of-work block found  \n  hash: %s  \ntarget: %s\n",
                   hashBlock.ToHex().c_str(), hashTarget.ToHex().c_str());
    block.LogDescription();
    DebugLogPrintf("generated %s\n", FormatMoneyAmount(block.vtx[0].vout[0].nValue).c_str());

    LOCK(cs_main);
    if (block.hashPrevBlock != hashBestChain) return ReportError("CheckWork() : generated block is stale");
    // After the stale check, so a stale block uses up no key, and before SubmitBlock, so the key
    // counts as used even if acceptance refuses the block.
    reservekey.Consume();
    {
        LOCK(wallet.cs_wallet);
        wallet.mapPeerRequests[hashBlock] = 0;
    }
    if (!SubmitBlock(block)) return ReportError("CheckWork() : ProcessBlock, block not accepted");
    return true;
}

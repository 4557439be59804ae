#include "wallet/coinstake.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/coinage.h"
#include "chain/kernel.h"
#include "chain/reward.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "crypto/hash.h"
#include "script/base58.h"
#include "script/opcodes.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/serialize.h"
#include "util/shutdown.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

// One chosen coin as the search keeps it: a copy of its transaction, so that nothing points into mapWallet while
// the search runs without cs_wallet.
struct CStakeCandidate {
    CTransaction tx;
    uint32_t nOut;
    const CTxOut& Output() const { return tx.vout[nOut]; }
};

bool PrintCoinStake() { return fVerboseLog && GetOptionBool("-printcoinstake", false); }

// The paid side-stake entries of pStakeWallet in map order, each with its percentage, under the same tests and
// running total for the count and for the payout. fLogRefusal logs an entry that would pass 100 %.
void ForEachPaidSideStake(bool fLogRefusal, const std::function<void(const CBase58Address&, double)>& fn) {
    CWallet* pstake = pStakeWallet;
    if (pstake == nullptr) return;
    LOCK(pstake->cs_wallet);
    double dTotal = 0;
    for (const auto& [dest, strPercent] : pstake->mapSideStakePercent) {
        const double dPercent = ParseSideStakePercent(strPercent);
        if (!(dPercent > 0 && dPercent <= 100)) continue;
        const CBase58Address address(dest);
        if (!address.IsValidForNetwork()) continue;
        dTotal += dPercent;
        if (dTotal > 100) {
            if (fLogRefusal) DebugLogPrintf("\nAttempt to stakeout over 100%%");
            dTotal -= dPercent;
            continue;
        }
        fn(address, dPercent);
    }
}

// The key and the stake output's script for a kernel output of ours; false (with its log line) for a kind that
// cannot stake or a key the wallet does not hold.
bool StakeScriptForKernel(const CWallet& wallet, const CScript& scriptKernel, CKey& key, CScript& scriptStake,
                          ScriptOutputKind& kind, bool fPrint) {
    kind = OUTPUT_NONSTANDARD;
    ScriptSolutions vSolutions;
    if (!MatchScriptTemplate(scriptKernel, kind, vSolutions)) {
        if (fPrint) DebugLogPrintf("CreateCoinStake : failed to parse kernel\n");
        return false;
    }
    if (fPrint) DebugLogPrintf("CreateCoinStake : parsed kernel type=%d\n", static_cast<int>(kind));
    if (kind != OUTPUT_PUBKEY && kind != OUTPUT_PUBKEYHASH) {
        if (fPrint) DebugLogPrintf("CreateCoinStake : no support for kernel type=%d\n", static_cast<int>(kind));
        return false;
    }
    CKeyID keyId;
    if (kind == OUTPUT_PUBKEYHASH) {
        std::memcpy(keyId.begin(), vSolutions[0].data(), std::min<size_t>(vSolutions[0].size(), keyId.size()));
    } else {
        keyId = CKeyID(KeyHash160(vSolutions[0]));
    }
    if (!wallet.FetchKey(keyId, key)) {
        if (fPrint) DebugLogPrintf("CreateCoinStake : failed to get key for kernel type=%d\n", static_cast<int>(kind));
        return false;
    }
    if (kind == OUTPUT_PUBKEYHASH) {
        scriptStake = CScript() << key.GetPubKey() << OP_CHECKSIG;
    } else {
        if (key.GetPubKey() != CPublicKey(vSolutions[0])) {
            if (fPrint) DebugLogPrintf("CreateCoinStake : invalid key for kernel type=%d\n", static_cast<int>(kind));
            return false;
        }
        scriptStake = scriptKernel;
    }
    return true;
}

} // namespace

double ParseSideStakePercent(const std::string& strPercent) {
    const char* p = strPercent.data();
    const char* pEnd = p + strPercent.size();
    while (p != pEnd && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool fNegative = false;
    if (p != pEnd && (*p == '+' || *p == '-')) {
        fNegative = *p == '-';
        ++p;
    }
    // A second sign would be taken by the parser; a number has one at most.
    if (p == pEnd || *p == '+' || *p == '-') return 0;
    double dValue = 0;
    const std::from_chars_result result = std::from_chars(p, pEnd, dValue, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return 0;
    return fNegative ? -dValue : dValue;
}

bool StakeSplitWanted(int64_t nKernelValue, int64_t nReward, uint64_t nSplitThresholdCoins) {
    const uint64_t nHalf = static_cast<uint64_t>(nKernelValue + nReward) / 2;
    return nHalf > nSplitThresholdCoins * static_cast<uint64_t>(COIN_UNITS);
}

std::pair<int64_t, int64_t> SplitStakeRemainder(int64_t nRemainder) {
    const int64_t nFirst = nRemainder / (2 * STAKE_SPLIT_UNIT) * STAKE_SPLIT_UNIT;
    return {nFirst, nRemainder - nFirst};
}

void CWallet::StakeableCoins(std::vector<CSpendableOutput>& vCoins, uint32_t nSpendTime) const {
    vCoins.clear();
    LOCK2(cs_main, cs_wallet);
    for (const auto& [hash, wtx] : mapWallet) {
        // Unsigned, as the time stamps are: a transaction stamped near the end of the range never stakes.
        if (wtx.nTime + nStakeAgeFloor > nSpendTime) continue;
        if (wtx.BlocksUntilMature() > 0) continue;
        const int nDepth = wtx.ConfirmationDepth();
        if (nDepth < 1 || wtx.vout.empty()) continue;
        for (uint32_t i = 0; i < wtx.vout.size(); i++)
            if (!wtx.IsSpent(i) && StoreOwnsScript(*this, wtx.vout[i].scriptPubKey))
                vCoins.emplace_back(&wtx, static_cast<int32_t>(i), nDepth);
    }
}

bool CWallet::PickStakeCoins(int64_t nTargetValue, uint32_t nSpendTime, CSelectedCoins& setCoinsRet,
                             int64_t& nValueRet) const {
    setCoinsRet.clear();
    nValueRet = 0;
    std::vector<CSpendableOutput> vCoins;
    LOCK2(cs_main, cs_wallet);
    StakeableCoins(vCoins, nSpendTime);
    for (const CSpendableOutput& output : vCoins) {
        if (nValueRet >= nTargetValue) break;
        const uint32_t n = static_cast<uint32_t>(output.nOut);
        setCoinsRet.insert(CSelectedCoin(output.pWtx, n));
        nValueRet += output.pWtx->vout[n].nValue;
    }
    return true;
}

bool CWallet::ComputeStakeWeight(uint64_t& nMinWeight, uint64_t& nMaxWeight, uint64_t& nWeight) const {
    // Both locks for the whole walk: the chosen coins point into mapWallet.
    LOCK2(cs_main, cs_wallet);
    const int64_t nBalance = SpendableBalance();
    const int64_t nReserve = nStakeReserve;
    if (nBalance <= nReserve) return false;
    const int64_t nNow = GetUnixTime();
    CSelectedCoins setCoins;
    int64_t nValueIn = 0;
    (void)PickStakeCoins(nBalance - nReserve, static_cast<uint32_t>(nNow), setCoins, nValueIn);
    if (setCoins.empty()) return false;

    nMinWeight = nMaxWeight = nWeight = 0;
    CTxDB txdb("r");
    for (const auto& [pcoin, n] : setCoins) {
        if (!txdb.HasTxIndex(pcoin->GetHash())) continue;
        const int64_t nTimeWeight = CoinAgeWeight(pcoin->nTime, nNow);
        const int64_t nCoinWeight = pcoin->vout[n].nValue / COIN_UNITS * nTimeWeight / COIN_DAY_SECONDS;
        if (nTimeWeight <= 0) continue;
        nWeight += static_cast<uint64_t>(nCoinWeight);
        if (nTimeWeight < static_cast<int64_t>(nStakeAgeCap)) nMinWeight += static_cast<uint64_t>(nCoinWeight);
        if (nTimeWeight == static_cast<int64_t>(nStakeAgeCap)) nMaxWeight += static_cast<uint64_t>(nCoinWeight);
    }
    return true;
}

unsigned int CWallet::CountSideStakes() const {
    unsigned int nCount = 0;
    ForEachPaidSideStake(false, [&nCount](const CBase58Address&, double) { nCount++; });
    return nCount;
}

int64_t CWallet::AddSideStakeOutputs(CTransaction& txNew, int64_t nReward) const {
    int64_t nPaid = 0;
    ForEachPaidSideStake(true, [&](const CBase58Address& address, double dPercent) {
        const int64_t nCoins = static_cast<int64_t>(dPercent * static_cast<double>(nReward) / 100.0);
        CScript scriptPubKey;
        scriptPubKey.PayToDestination(address.ToDestination());
        txNew.vout.emplace_back(nCoins, scriptPubKey);
        nPaid += nCoins;
        DebugLogPrintf("\nStakeout Coins: %" PRId64 " to Address: %s", nCoins, address.Encode().c_str());
    });
    return nPaid;
}

bool CWallet::CreateCoinStake(uint32_t nBits, int64_t nSearchInterval, int64_t nFees, CTransaction& txNew, CKey& key) {
    const CBlockIndexEntry* pindexBest = nullptr;
    {
        LOCK(cs_main);
        pindexBest = pindexChainTip;
    }
    txNew.vin.clear();
    txNew.vout.clear();
    txNew.vout.emplace_back(0, CScript());

    const int64_t nBalance = SpendableBalance();
    const int64_t nReserve = nStakeReserve;
    if (nBalance <= nReserve) return false;
    const int64_t nSpendable = nBalance - nReserve;

    std::vector<CStakeCandidate> vCandidates;
    uint64_t nSplitThreshold = 0;
    {
        LOCK2(cs_main, cs_wallet);
        CSelectedCoins setCoins;
        int64_t nValueIn = 0;
        (void)PickStakeCoins(nSpendable, txNew.nTime, setCoins, nValueIn);
        for (const auto& [pcoin, n] : setCoins)
            vCandidates.push_back({static_cast<const CTransaction&>(*pcoin), n});
        nSplitThreshold = nStakeSplitThreshold;
    }
    if (vCandidates.empty()) return false;

    const bool fPrint = PrintCoinStake();
    const int64_t nTries = std::min(nSearchInterval, MAX_STAKE_SEARCH_SECONDS);
    int64_t nCredit = 0;
    bool fSplit = false;
    CScript scriptKernel;
    uint256 hashKernelTx;
    std::vector<CTransaction> vFrom; // the spent transaction of each input, for signing
    for (const CStakeCandidate& coin : vCandidates) {
        if (nCredit > 0 || fNodeShutdown) break;
        const uint256 hashTx = coin.tx.GetHash();
        CTxIndexEntry txindex;
        {
            LOCK2(cs_main, cs_wallet);
            CTxDB txdb("r");
            if (!txdb.ReadTxIndex(hashTx, txindex)) continue;
        }
        CBlock blockFrom;
        {
            LOCK2(cs_main, cs_wallet);
            if (!blockFrom.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, false)) continue;
        }
        if (blockFrom.nTime + nStakeAgeFloor > txNew.nTime - STAKE_SEARCH_SLACK_SECONDS) continue;

        // One header hash for the whole window: a block hash is a scrypt hash, the kernel hash two SHA-256. What
        // else the check finds the same at every second (the modifier above all) is found once too, on the best
        // chain the search started on; the search leaves the coin as soon as that chain changes.
        const uint256 hashBlockFrom = blockFrom.GetHash();
        const uint32_t nTxOffset = txindex.pos.nTxPos - txindex.pos.nBlockPos;
        const COutPoint prevout(hashTx, coin.nOut);
        std::optional<CStakeKernelCoin> kernelCoin;
        for (int64_t n = 0; n < nTries; n++) {
            if (fNodeShutdown) break;
            uint256 hashProof, hashTarget;
            {
                LOCK(cs_main);
                if (pindexChainTip != pindexBest) break;
                if (!kernelCoin) kernelCoin.emplace(nBits, blockFrom, hashBlockFrom, nTxOffset, coin.tx, prevout);
                if (!kernelCoin->Check(txNew.nTime - static_cast<uint32_t>(n), hashProof, hashTarget, false)) continue;
            }
            if (fPrint) DebugLogPrintf("CreateCoinStake : kernel found\n");
            CScript scriptStake;
            ScriptOutputKind kind = OUTPUT_NONSTANDARD;
            if (!StakeScriptForKernel(*this, coin.Output().scriptPubKey, key, scriptStake, kind, fPrint)) break;
            if (fPrint) DebugLogPrintf("CreateCoinStake : added kernel type=%d\n", static_cast<int>(kind));

            txNew.nTime -= static_cast<uint32_t>(n);
            txNew.vin.emplace_back(hashTx, coin.nOut);
            nCredit += coin.Output().nValue;
            vFrom.push_back(coin.tx);
            txNew.vout.emplace_back(0, scriptStake);
            scriptKernel = coin.Output().scriptPubKey;
            hashKernelTx = hashTx;

            LOCK(cs_main);
            CTxDB txdb("r");
            uint64_t nCoinAge = 0;
            if (CoinAgeConsumed(txNew, txdb, nCoinAge)) {
                const int64_t nReward = GetProofOfStakeReward(nCoinAge, 0, nBestHeight + 1, txNew.nTime);
                if (StakeSplitWanted(coin.Output().nValue, nReward, nSplitThreshold)) {
                    txNew.vout.emplace_back(0, scriptStake);
                    fSplit = true;
                }
            }
            break;
        }
    }
    if (nCredit == 0 || nCredit > nSpendable) return false;

    if (!fSplit) {
        for (const CStakeCandidate& coin : vCandidates) {
            const CScript& script = coin.Output().scriptPubKey;
            if ((script != scriptKernel && script != txNew.vout[1].scriptPubKey) || coin.tx.GetHash() == hashKernelTx)
                continue;
            const int64_t nTimeWeight = CoinAgeWeight(coin.tx.nTime, txNew.nTime);
            if (txNew.vin.size() >= MAX_STAKE_INPUTS) break;
            if (nCredit >= STAKE_COMBINE_LIMIT) break;
            if (nCredit + coin.Output().nValue > nSpendable) break;
            if (coin.Output().nValue >= STAKE_COMBINE_LIMIT || nTimeWeight < static_cast<int64_t>(nStakeAgeFloor))
                continue;
            txNew.vin.emplace_back(coin.tx.GetHash(), coin.nOut);
            nCredit += coin.Output().nValue;
            vFrom.push_back(coin.tx);
        }
    }

    int64_t nReward = 0;
    int32_t nHeight = 0;
    {
        LOCK(cs_main);
        CTxDB txdb("r");
        uint64_t nCoinAge = 0;
        if (!CoinAgeConsumed(txNew, txdb, nCoinAge))
            return ReportError("CreateCoinStake : failed to calculate coin age");
        nHeight = nBestHeight;
        nReward = GetProofOfStakeReward(nCoinAge, nFees, nHeight + 1, txNew.nTime);
    }
    if (nReward < 1 && nHeight > STAKE_REWARD_REQUIRED_ABOVE_HEIGHT) return false;

    const int64_t nPaid = AddSideStakeOutputs(txNew, nReward);
    const int64_t nRemainder = nCredit + nReward - nPaid;
    // The split decided above, not an output count: an entry edited between counting and paying must not move
    // the remainder into a side stake's output.
    if (fSplit) {
        const auto [nFirst, nSecond] = SplitStakeRemainder(nRemainder);
        txNew.vout[1].nValue = nFirst;
        txNew.vout[2].nValue = nSecond;
    } else {
        txNew.vout[1].nValue = nRemainder;
    }

    for (unsigned int i = 0; i < txNew.vin.size(); i++)
        if (!SignInputFromTx(*this, vFrom[i], txNew, i, SIGHASH_ALL))
            return ReportError("CreateCoinStake : failed to sign coinstake");

    if (GetSerializeSize(txNew, STREAM_NETWORK, NODE_PROTOCOL_VERSION) >= MAX_COINSTAKE_BYTES)
        return ReportError("CreateCoinStake : exceeded coinstake size limit");
    return true;
}

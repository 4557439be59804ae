#include "chain/coinage.h"

#include "chain/chainparams.h"
#include "chain/outpointlookup.h"
#include "util/bignum.h"
#include "util/logging.h"
#include "util/options.h"

#include <cinttypes>

namespace {

bool LogCoinAge() { return fVerboseLog && GetOptionBool("-printcoinage", false); }

CBigNum BigInt64(int64_t n) { return CBigNum().AssignInt64(n); }

} // namespace

bool ReadSpentTxAndIndex(CTxDB& txdb, const COutPoint& prevout, CTransaction& txPrev, CTxIndexEntry& txindex) {
    return LoadByOutpointWithIndex(txPrev, txdb, prevout, txindex);
}

bool CoinAgeConsumed(const CTransaction& tx, CTxDB& txdb, uint64_t& nCoinAge) {
    nCoinAge = 0;
    if (tx.IsCoinbaseTx()) return true;

    CBigNum bnCentSecond = 0;
    for (const CTxIn& txin : tx.vin) {
        CTransaction txPrev;
        CTxIndexEntry txindex;
        if (!ReadSpentTxAndIndex(txdb, txin.prevout, txPrev, txindex)) continue;
        if (tx.nTime < txPrev.nTime) return false;

        CBlock block;
        if (!block.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, false)) return false;
        if (block.nTime + nStakeAgeFloor > tx.nTime) continue; // not old enough

        const int64_t nValueIn = txPrev.vout[txin.prevout.n].nValue;
        const int64_t nTimeDiff = static_cast<int64_t>(tx.nTime) - txPrev.nTime;
        bnCentSecond += BigInt64(nValueIn) * BigInt64(nTimeDiff) / BigInt64(CENT_UNITS);
        if (LogCoinAge())
            DebugLogPrintf("coin age nValueIn=%" PRId64 " nTimeDiff=%" PRId64 " bnCentSecond=%s\n", nValueIn, nTimeDiff,
                           bnCentSecond.ToString().c_str());
    }

    const CBigNum bnCoinDay = bnCentSecond * BigInt64(CENT_UNITS) / BigInt64(COIN_UNITS) / BigInt64(COIN_DAY_SECONDS);
    if (LogCoinAge()) DebugLogPrintf("coin age bnCoinDay=%s\n", bnCoinDay.ToString().c_str());
    nCoinAge = bnCoinDay.ToUint64();
    return true;
}

bool TotalCoinAge(const CBlock& block, uint64_t& nCoinAge) {
    nCoinAge = 0;
    CTxDB txdb("r");
    for (const CTransaction& tx : block.vtx) {
        uint64_t nTxCoinAge = 0;
        if (!CoinAgeConsumed(tx, txdb, nTxCoinAge)) return false;
        nCoinAge += nTxCoinAge;
    }
    if (nCoinAge == 0) nCoinAge = 1; // a block counts at least one coin-day
    if (LogCoinAge()) DebugLogPrintf("block coin age total nCoinDays=%" PRIu64 "\n", nCoinAge);
    return true;
}

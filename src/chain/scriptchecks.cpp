#include "chain/scriptchecks.h"

#include "chain/connect.h"
#include "chain/txdisk.h"
#include "script/interpreter.h"
#include "util/uint256.h"

#include <map>
#include <utility>

namespace {

// A transaction that the block's inputs spend, read ahead from where the in-order pass will look for it.
struct CReadAhead {
    uint256 hash;
    bool fInBlock = false; // an earlier transaction of the block: read at its place, not through the index
    CDiskTxPos pos;
    bool fIndexFound = false;
    CTxIndexEntry txindex;
    CFetchedTx fetched; // empty when it could not be read
};

// Reads without a word in the log: a failure here is the pass's to report, where it meets it.
void ReadQuietly(CReadAhead& read) {
    CCapturedLog discarded;
    CLogCaptureScope quiet(discarded);
    CTransaction tx;
    if (ReadFromDisk(tx, read.pos)) read.fetched = CFetchedTx(std::move(tx));
}

} // namespace

void CBlockScriptChecks::Run(const CBlock& block, const std::vector<CDiskTxPos>& vPositions, CTxDB& txdb,
                             CPrevTxCache& cache, CWorkerPool& pool) {
    // What every input spends, each transaction once, from where the pass will fetch it: an earlier transaction
    // of the block from its pending record, which names its place; any other through the index.
    std::vector<CReadAhead> vReads;
    std::map<uint256, size_t> mapRead;
    std::map<uint256, size_t> mapEarlier;
    for (size_t k = 0; k < block.vtx.size(); k++) {
        const CTransaction& tx = block.vtx[k];
        if (!tx.IsCoinbaseTx()) {
            for (const CTxIn& txin : tx.vin) {
                const uint256& hashPrev = txin.prevout.hash;
                if (mapRead.count(hashPrev) != 0) continue;
                CReadAhead read;
                read.hash = hashPrev;
                const auto itEarlier = mapEarlier.find(hashPrev);
                if (itEarlier != mapEarlier.end()) {
                    read.fInBlock = true;
                    read.pos = vPositions[itEarlier->second];
                }
                mapRead.emplace(hashPrev, vReads.size());
                vReads.push_back(std::move(read));
            }
        }
        mapEarlier.emplace(tx.GetHash(), k);
    }
    {
        CCapturedLog discarded;
        CLogCaptureScope quiet(discarded);
        for (CReadAhead& read : vReads) {
            if (read.fInBlock) continue;
            read.fIndexFound = txdb.ReadTxIndex(read.hash, read.txindex);
            read.pos = read.txindex.pos;
        }
    }
    // The pool's transactions are the pass's to fetch.
    pool.RunAll(vReads.size(), [&](size_t n) {
        CReadAhead& read = vReads[n];
        if (read.fInBlock || (read.fIndexFound && read.pos != POOL_POSITION)) ReadQuietly(read);
    });
    for (const CReadAhead& read : vReads) {
        if (read.fIndexFound) cache.AddIndexEntry(read.hash, read.txindex);
        if (read.fetched.ptx) cache.AddTx(read.hash, read.pos, read.fetched);
    }

    for (const CTransaction& tx : block.vtx) {
        if (tx.IsCoinbaseTx()) continue;
        mapFirstCheck.emplace(&tx, vChecks.size());
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            Check& check = vChecks.emplace_back();
            check.ptx = &tx;
            check.nIn = i;
            check.fetched = vReads[mapRead.at(tx.vin[i].prevout.hash)].fetched;
        }
    }
    pool.FirstFailure(vChecks.size(), [this](size_t n) {
        Check& check = vChecks[n];
        if (!check.fetched.ptx) return true;
        {
            CLogCaptureScope capture(check.log);
            try {
                check.fPassed = VerifySignature(*check.fetched, check.fetched.hash, *check.ptx, check.nIn, 0);
            } catch (...) {
                check.exception = std::current_exception();
            }
        }
        check.fRun = true;
        return check.fPassed && !check.exception;
    });
}

std::optional<bool> CBlockScriptChecks::Answer(const CTransaction& tx, unsigned int nIn,
                                               const CFetchedTx& fetched) const {
    const auto it = mapFirstCheck.find(&tx);
    if (it == mapFirstCheck.end() || nIn >= tx.vin.size()) return std::nullopt;
    const Check& check = vChecks[it->second + nIn];
    if (!check.fRun || check.fetched.ptx != fetched.ptx) return std::nullopt;
    check.log.Write();
    if (check.exception) std::rethrow_exception(check.exception);
    return check.fPassed;
}

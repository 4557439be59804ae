// A wallet double for block production: a lock flag, a key pool that records what became of its reservations,
// and a coinstake search that really looks for kernels, with the chain's stake-kernel code, among the outputs it
// is given to stake. The chain's wallet operations are those of the null wallet it derives from.
#pragma once

#include "chain/chainstate.h"
#include "chain/kernel.h"
#include "chain/minerwallet.h"
#include "chain/outpointlookup.h"
#include "chain/reward.h"
#include "chain/txdb.h"
#include "script/keystore.h"
#include "script/opcodes.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "mining/nullminerwallet.h"

#include <memory>
#include <string>
#include <vector>

class CTestMinerWallet : public CNullMinerWallet {
public:
    CTestMinerWallet(const CBasicKeyStore& keystoreIn, const CKey& keyIn) : keystore(keystoreIn), key(keyIn) {}

    bool fLocked = false;
    bool fKeyPoolEmpty = false;
    // What became of the reservations: "kept" or "returned", in order.
    std::vector<std::string> vReservations;
    // The outputs the search may stake.
    std::vector<COutPoint> vStakeable;
    int nCoinStakeCalls = 0;
    int64_t nLastSearchInterval = -1;

    bool IsLocked() const override { return fLocked; }

    std::unique_ptr<CKeyReservation> ReserveKey() override { return std::make_unique<CReservation>(*this); }

    bool CreateCoinStake(uint32_t nBits, int64_t nSearchInterval, int64_t nFees, CTransaction& txNew,
                         CKey& keyRet) override {
        ++nCoinStakeCalls;
        nLastSearchInterval = nSearchInterval;
        LOCK(cs_main);
        CTxDB txdb("r");
        for (const COutPoint& prevout : vStakeable) {
            CTransaction txPrev;
            CTxIndexEntry txindex;
            if (!LoadByOutpointWithIndex(txPrev, txdb, prevout, txindex)) continue;
            CBlock blockFrom;
            if (!blockFrom.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, false)) continue;
            // Hashed once per coin: every second of the window is checked against the same block.
            const uint256 hashBlockFrom = blockFrom.GetHash();
            const uint32_t nOffset = txindex.pos.nTxPos - txindex.pos.nBlockPos;
            for (int64_t n = 0; n < nSearchInterval; n++) {
                const uint32_t nTime = txNew.nTime - static_cast<uint32_t>(n);
                uint256 hashProof, target;
                if (!CheckStakeKernelHash(nBits, blockFrom, hashBlockFrom, nOffset, txPrev, prevout, nTime, hashProof,
                                          target, false))
                    continue;
                CTransaction tx;
                tx.nTime = nTime;
                tx.vin.emplace_back(prevout.hash, prevout.n);
                tx.vout.emplace_back(); // the empty output that marks a coinstake
                const int64_t nReward = GetProofOfStakeReward(0, nFees, nBestHeight + 1, nTime);
                tx.vout.emplace_back(txPrev.vout[prevout.n].nValue + nReward, CScript()
                                                                                  << key.GetPubKey() << OP_CHECKSIG);
                if (!SignInputFromTx(keystore, txPrev, tx, 0, SIGHASH_ALL)) return false;
                txNew = tx;
                keyRet = key;
                return true;
            }
        }
        return false;
    }

private:
    class CReservation : public CKeyReservation {
    public:
        explicit CReservation(CTestMinerWallet& walletIn) : wallet(walletIn) {}
        ~CReservation() override {
            if (fReserved) wallet.vReservations.push_back(fKept ? "kept" : "returned");
        }
        bool GetReservedKey(CPublicKey& pubKey) override {
            if (wallet.fKeyPoolEmpty) return false;
            fReserved = true;
            pubKey = wallet.key.GetPubKey();
            return true;
        }
        void Consume() override { fKept = true; }

    private:
        CTestMinerWallet& wallet;
        bool fReserved = false;
        bool fKept = false;
    };

    const CBasicKeyStore& keystore;
    CKey key;
};

// A wallet for block production that does nothing: it holds no transactions, hears chain events without
// keeping anything, is never locked, has no keys and finds no stake. Doubles that need some of it real derive
// from it and override just that.
#pragma once

#include "chain/minerwallet.h"
#include "crypto/key.h"
#include "script/txtypes.h"
#include "util/uint256.h"

#include <cstdint>
#include <memory>

class CNullMinerWallet : public CMinerWallet {
public:
    bool AddTxIfRelevant(const CTransaction&, const CBlock*, bool) override { return false; }
    void RevertTxSpends(const CTransaction&) override {}
    int64_t GetDebit(const CTransaction&) const override { return 0; }
    void AnnounceTxUpdate(const uint256&) override {}
    void StoreBestBlockLocator(const CChainLocator&) override {}
    void ResendWalletTransactions(bool) override {}
    void LogWalletForBlock(const CBlock&) override {}

    bool IsLocked() const override { return false; }
    std::unique_ptr<CKeyReservation> ReserveKey() override { return nullptr; }
    bool CreateCoinStake(uint32_t, int64_t, int64_t, CTransaction&, CKey&) override { return false; }
};

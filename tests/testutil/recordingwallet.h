// A wallet double for chain tests: it records, as text, each call the chain makes through CWalletInterface.
// Several wallets may share one record, so that the order across wallets shows.
#pragma once

#include "chain/walletinterface.h"
#include "script/txtypes.h"
#include "util/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CRecordingWallet : public CWalletInterface {
public:
    CRecordingWallet(std::string strNameIn, std::vector<std::string>& callsIn) : strName(strNameIn), calls(callsIn) {}

    // What GetDebit answers.
    int64_t nDebit = 0;

    bool AddTxIfRelevant(const CTransaction& tx, const CBlock* pblock, bool fUpdate) override {
        return Record("AddTxIfRelevant " + tx.GetHash().ToHex() + (pblock != nullptr ? " block" : " pool") +
                      (fUpdate ? " update" : ""));
    }
    void RevertTxSpends(const CTransaction& tx) override { Record("RevertTxSpends " + tx.GetHash().ToHex()); }
    int64_t GetDebit(const CTransaction&) const override { return nDebit; }
    void AnnounceTxUpdate(const uint256& hashTx) override { Record("AnnounceTxUpdate " + hashTx.ToHex()); }
    void StoreBestBlockLocator(const CChainLocator&) override { Record("StoreBestBlockLocator"); }
    void ResendWalletTransactions(bool fForce) override {
        Record(std::string("ResendWalletTransactions(") + (fForce ? "true" : "false") + ")");
    }
    void LogWalletForBlock(const CBlock&) override { Record("LogWalletForBlock"); }

private:
    std::string strName;
    std::vector<std::string>& calls;

    bool Record(const std::string& strCall) {
        calls.push_back(strName + " " + strCall);
        return true;
    }
};

#ifndef TOVALINT_TESTS_GUI_HARNESS_FAKETRANSACTIONTABLEMODEL_H
#define TOVALINT_TESTS_GUI_HARNESS_FAKETRANSACTIONTABLEMODEL_H

#include "qt/transactiontablemodel.h"
#include "qt/txlistrecord.h"

// The transaction table without a wallet, for the tests of the pages: addRecord puts in a line with the status
// the test gives it, which stays as given (there is no wallet to refresh it from). Texts, icons, colours and
// roles are the real model's; with a wallet model (a FakeWalletModel, say) the amounts follow its options'
// display unit and the labels its address table.
class FakeTransactionTableModel : public TransactionTableModel {
public:
    explicit FakeTransactionTableModel(WalletModelAccess* walletModel = nullptr)
        : TransactionTableModel(nullptr, walletModel) {}

    void addRecord(const TxListRecord& rec) { insertRecords({rec}); }
    // Several lines of one transaction in one insertion, as a payment to several addresses arrives.
    void addRecords(const std::vector<TxListRecord>& lines) { insertRecords(lines); }
};

#endif

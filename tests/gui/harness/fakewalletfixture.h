#ifndef TOVALINT_TESTS_GUI_HARNESS_FAKEWALLETFIXTURE_H
#define TOVALINT_TESTS_GUI_HARNESS_FAKEWALLETFIXTURE_H

#include "harness/fakeaddresstablemodel.h"
#include "harness/fakeoptionsmodel.h"
#include "harness/faketransactiontablemodel.h"
#include "harness/fakewalletmodel.h"

#include <memory>

// The fake models behind a page of one wallet: options, the wallet model, and its address book and transaction
// table, which the wallet model hands out. A test class makes them fresh before each test and drops them after
// it, once its page is gone, the table first.
class FakeWalletFixture {
protected:
    void makeFakeWallet() {
        options = std::make_unique<FakeOptionsModel>();
        wallet = std::make_unique<FakeWalletModel>(options.get());
        book = std::make_unique<FakeAddressTableModel>();
        wallet->addressTable = book.get();
        table = std::make_unique<FakeTransactionTableModel>(wallet.get());
        wallet->transactionTable = table.get();
    }
    void dropFakeWallet() {
        table.reset();
        book.reset();
        wallet.reset();
        options.reset();
    }

    std::unique_ptr<FakeOptionsModel> options;
    std::unique_ptr<FakeWalletModel> wallet;
    std::unique_ptr<FakeAddressTableModel> book;
    std::unique_ptr<FakeTransactionTableModel> table;
};

#endif

// The edit address dialog over the real address tables of a main wallet and a side-stake wallet on the
// development network: the table follows the wallet only when the wallet's queued signal arrives, so an edit that
// changes several fields at once must still leave the wallet with the new entry whole and without the old one.
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/walletchain.h"

#include "qt/addresstablemodel.h"
#include "qt/editaddressdialog.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "wallet/sidestakefile.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

CDestination DestOfKey(int nKey) { return CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()); }
QString AddressOfKey(int nKey) { return QString::fromStdString(CBase58Address(DestOfKey(nKey)).Encode()); }

// The wallet's label and percentage of a key's address, "-" for an address the book does not hold.
QString EntryOf(CWallet& wallet, int nKey) {
    LOCK(wallet.cs_wallet);
    const auto it = wallet.mapAddressBook.find(DestOfKey(nKey));
    if (it == wallet.mapAddressBook.end()) return QStringLiteral("-");
    QString entry = QString::fromStdString(it->second);
    const auto itPercent = wallet.mapSideStakePercent.find(DestOfKey(nKey));
    if (itPercent != wallet.mapSideStakePercent.end()) entry += " " + QString::fromStdString(itPercent->second);
    return entry;
}

} // namespace

class EditAddressWalletTests : public QObject {
    Q_OBJECT

private slots:
    void init() {
        chain = std::make_unique<WalletChain>();
        chain->Start();
        { CStakeDB create("stake.dat", "cr+", chain->env); }
        stakeWallet = std::make_unique<CWallet>("stake.dat", chain->env);
        pSavedMainWallet = pwalletMain;
        pSavedStakeWallet = pStakeWallet;
        pwalletMain = chain->pwallet.get();
        pStakeWallet = stakeWallet.get();
        QVERIFY(chain->pwallet->SetAddressLabel(DestOfKey(3), "Carol"));
        QVERIFY(stakeWallet->SetSideStakeEntry(DestOfKey(4), "Dave", "50"));
        QVERIFY(stakeWallet->SetSideStakeEntry(DestOfKey(6), "Fay", "30"));
        mainModel = std::make_unique<WalletModel>(chain->pwallet.get(), nullptr);
        stakeModel = std::make_unique<WalletModel>(stakeWallet.get(), nullptr);
        QCoreApplication::sendPostedEvents();
    }

    void cleanup() {
        QCoreApplication::sendPostedEvents();
        mainModel.reset();
        stakeModel.reset();
        pwalletMain = pSavedMainWallet;
        pStakeWallet = pSavedStakeWallet;
        stakeWallet.reset();
        chain->Stop();
        chain.reset();
    }

    // Label, address and percentage of a side stake at once: the entry moves with the new label and percentage,
    // the old one is gone, and the list's total stays within 100 %.
    void sideStakeMovesWhole() {
        AddressTableModel* table = stakeModel->addressTableModel();
        EditAddressDialog dialog(EditAddressDialog::EditSideStake);
        dialog.bindModel(table);
        dialog.loadEntry(table->findAddressRow(AddressOfKey(4)));
        dialog.findChild<QLineEdit*>("labelEdit")->setText(QStringLiteral("Dora"));
        dialog.findChild<QLineEdit*>("addressEdit")->setText(AddressOfKey(7));
        dialog.findChild<QDoubleSpinBox*>("spinPercent")->setValue(60);
        dialog.show();
        ModalResponder responder;
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(responder.Seen().isEmpty());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(EntryOf(*stakeWallet, 4), QStringLiteral("-"));
        QCOMPARE(EntryOf(*stakeWallet, 7), QStringLiteral("Dora 60.000000"));
        QCOMPARE(EntryOf(*stakeWallet, 6), QStringLiteral("Fay 30"));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->index(table->findAddressRow(AddressOfKey(7)), 0).data(Qt::EditRole).toString(),
                 QStringLiteral("Dora"));
    }

    // A percentage the others leave no room for is refused before anything moves, and the dialog stays open.
    void sideStakeOverTheLimitStaysPut() {
        AddressTableModel* table = stakeModel->addressTableModel();
        EditAddressDialog dialog(EditAddressDialog::EditSideStake);
        dialog.bindModel(table);
        dialog.loadEntry(table->findAddressRow(AddressOfKey(4)));
        dialog.findChild<QLineEdit*>("addressEdit")->setText(AddressOfKey(7));
        dialog.findChild<QDoubleSpinBox*>("spinPercent")->setValue(80);
        dialog.show();
        ModalResponder responder;
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QTest::qWait(30);
        QVERIFY(dialog.isVisible());
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].text, QStringLiteral("Percentage exceeds available limit."));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(EntryOf(*stakeWallet, 4), QStringLiteral("Dave 50"));
        QCOMPARE(EntryOf(*stakeWallet, 7), QStringLiteral("-"));
        QCOMPARE(dialog.findChild<QLineEdit*>("addressEdit")->text(), AddressOfKey(7)); // kept for mending
    }

    // Label and address of a sending entry at once: the new address carries the new label.
    void sendingEntryMovesWithItsNewLabel() {
        AddressTableModel* table = mainModel->addressTableModel();
        EditAddressDialog dialog(EditAddressDialog::EditSending);
        dialog.bindModel(table);
        dialog.loadEntry(table->findAddressRow(AddressOfKey(3)));
        dialog.findChild<QLineEdit*>("labelEdit")->setText(QStringLiteral("Caroline"));
        dialog.findChild<QLineEdit*>("addressEdit")->setText(AddressOfKey(8));
        dialog.show();
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(EntryOf(*chain->pwallet, 3), QStringLiteral("-"));
        QCOMPARE(EntryOf(*chain->pwallet, 8), QStringLiteral("Caroline"));
    }

private:
    std::unique_ptr<WalletChain> chain;
    std::unique_ptr<CWallet> stakeWallet;
    std::unique_ptr<WalletModel> mainModel;
    std::unique_ptr<WalletModel> stakeModel;
    CWallet* pSavedMainWallet = nullptr;
    CWallet* pSavedStakeWallet = nullptr;
};

TOVALINT_GUI_TEST_MAIN(EditAddressWalletTests)
#include "editaddresswallet_tests.moc"

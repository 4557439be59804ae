// The address table models of a main wallet and a side-stake wallet on the development network, reached through
// their wallet models as the pages reach them, so that every change comes back through the wallets' real signals:
// the percentage rules, adding entries of every kind, editing and removing rows (the side-stake move included),
// the cache's reaction to each change signal, the PM keys, and Qt's model checks through a run of changes.
#include "harness/fakeaddresstablemodel.h"
#include "harness/guitest.h"
#include "harness/walletchain.h"

#include "qt/addresstablemodel.h"
#include "qt/walletmodel.h"
#include "rpc/rpcsidestake.h"
#include "script/base58.h"
#include "smsg/smsgkeys.h"
#include "wallet/sidestakefile.h"
#include "wallet/stealthwallet.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>

#include <memory>

namespace {

// The tests that encrypt the main wallet also unlock it with this same text; applyLock has to be
// given what applyEncryption was given.
const char* const PASSPHRASE = "correct horse";

// The tests ask for the same number many times and compare the results, so they rely on FixtureKey
// giving one fixed key for each number.
CDestination DestOfKey(int nKey) { return CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()); }
QString AddressOfKey(int nKey) { return QString::fromStdString(CBase58Address(DestOfKey(nKey)).Encode()); }

// The address of key nKey with the main network's version byte: well formed, but not of this network.
QString MainNetworkAddressOfKey(int nKey) {
    // The version byte is handed to Assign directly instead of being chosen by the CBase58Address
    // constructor, as AddressOfKey does it. The text still decodes, so a refusal in the tests
    // below comes from the network check and not from a broken address.
    const CKeyID keyId = FixtureKey(nKey).GetPubKey().ComputeKeyID();
    CBase58Address address;
    address.Assign(ADDRESS_VERSION_KEY_ID, std::span<const unsigned char>(keyId.begin(), keyId.end()));
    return QString::fromStdString(address.Encode());
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The queued calls of the wallet models' core handlers.
void Deliver() { QCoreApplication::sendPostedEvents(); }

} // namespace

// QtTest runs init and cleanup around each test slot, and around each data row of a slot that has
// a matching "_data" slot, so one row's wallet changes do not reach the next. A test usually
// changes a wallet or a model, calls Deliver so that the queued wallet signals reach the table,
// and then compares the table with the wallet's own maps. A check made before Deliver sees the
// table as it was before the change.
class AddressTableModelTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tableIsReadFromTheWallets();
    void checkStakePercent_data();
    void checkStakePercent();
    void createEntry_data();
    void createEntry();
    void receivingEntryOfALockedWallet();
    void updateEntry_data();
    void updateEntry();
    void setData_data();
    void setData();
    void sideStakeMoveNeverPassesAHundred();
    void removeRows_data();
    void removeRows();
    void labelsAndRows();
    void dataFlagsAndTexts();
    void pmKeysFollowTheLock();
    void modelCheckThroughWalletChanges();
    void fakeServesThePages();

private:
    // "@n" is the address of fixture key n, "@sx" the stealth address of others, "@main" a main-network address,
    // "@badsx" a long text that is no stealth address; anything else stands for itself.
    QString resolve(const QString& name) const;
    // Book 0 is the main wallet and book 1 the side-stake wallet. The table belongs to its wallet
    // model, so the pointer is good only until cleanup resets that model.
    AddressTableModel* table(int book) const { return (book == 0 ? mainModel : stakeModel)->addressTableModel(); }
    // The wallet's label and percentage of an address; "-" when the book does not hold it.
    QString entryOf(int book, const QString& address) const;

    // The order of these members matters: stakeWallet is opened on the chain's environment, and
    // the models point at the wallets. Members are destroyed in reverse order, which is also the
    // order cleanup follows by hand.
    std::unique_ptr<WalletChain> chain;
    std::unique_ptr<CWallet> stakeWallet;
    std::unique_ptr<WalletModel> mainModel;
    std::unique_ptr<WalletModel> stakeModel;
    // What the global wallet pointers held before init replaced them; cleanup puts them back
    // before the wallets of the test are destroyed.
    CWallet* pSavedMainWallet = nullptr;
    CWallet* pSavedStakeWallet = nullptr;
    QString stealthOfOthers;
};

// Builds the same start for every row of every test: four entries in the main book and two side
// stakes. The expected counts, labels and shares further down are worked out from these, so a
// change here has to be carried through the data tables.
void AddressTableModelTests::init() {
    chain = std::make_unique<WalletChain>();
    // The flag is set before Start so that the chain comes up on the development network; the
    // main-network address counts as foreign only because of this.
    chain->fDevNetwork = true;
    chain->Start();
    { CStakeDB create("stake.dat", "cr+", chain->env); }
    // The scoped CStakeDB above has created the file and gone out of scope by the time the wallet
    // opens it.
    stakeWallet = std::make_unique<CWallet>("stake.dat", chain->env);
    pSavedMainWallet = pwalletMain;
    pSavedStakeWallet = pStakeWallet;
    // Code that reaches the wallets through the globals instead of through a model now finds the
    // wallets of this test.
    pwalletMain = chain->pwallet.get();
    pStakeWallet = stakeWallet.get();

    // A stealth address of someone else: without its secrets.
    std::string strError;
    CStealthAddress sxAddr;
    QVERIFY(chain->pwallet->NewStealthAddress(strError, "", sxAddr));
    sxAddr.vchScanSecret.clear();
    sxAddr.vchSpendSecret.clear();
    stealthOfOthers = QString::fromStdString(sxAddr.ToBase58());

    // The books before the models exist, so that the models read them.
    CWallet& wallet = *chain->pwallet;
    QVERIFY(wallet.SetAddressLabel(DestOfKey(3), "Carol"));
    QVERIFY(wallet.SetAddressLabel(DestOfKey(1), "me"));
    QVERIFY(wallet.SetAddressLabel(DestOfKey(5), "Eve"));
    // Only the encoded text goes to the wallet. The table is then expected to show this entry as a
    // sending row of kind "S", not as one of the wallet's own.
    QVERIFY(wallet.UpdateStealthAddress(Utf8(stealthOfOthers), "Sam", true));
    // Dave's 50 and Fay's 30 leave 20 of the hundred free. Later limits follow from this: a new
    // side stake may take 20 but not 20.5, and Dave's own share may rise to 70 but not to 70.5.
    QVERIFY(stakeWallet->SetSideStakeEntry(DestOfKey(4), "Dave", "50"));
    QVERIFY(stakeWallet->SetSideStakeEntry(DestOfKey(6), "Fay", "30"));

    mainModel = std::make_unique<WalletModel>(chain->pwallet.get(), nullptr);
    stakeModel = std::make_unique<WalletModel>(stakeWallet.get(), nullptr);
    // Clears calls still queued from the set-up, so that the first Deliver of a test brings only
    // that test's changes.
    Deliver();
}

// Takes the fixture down from the outside in. QtTest also calls it after a test that stopped early
// at a failed check, so it can't count on the test having delivered its last signals.
void AddressTableModelTests::cleanup() {
    // Queued calls are run while the models they are meant for still exist.
    Deliver();
    // The models go before the wallets, because they were built on raw wallet pointers and would
    // otherwise be left pointing at freed objects.
    mainModel.reset();
    stakeModel.reset();
    pwalletMain = pSavedMainWallet;
    pStakeWallet = pSavedStakeWallet;
    // The side-stake wallet uses the chain's environment, so it is closed before the chain stops.
    stakeWallet.reset();
    chain->Stop();
    chain.reset();
}

// The named texts are tested before the general "@n" form. Without that order "@sx" would reach
// toInt, which gives 0 for text that is no number, and would quietly become the address of key 0.
// A misspelt name in a data table ends the same way.
QString AddressTableModelTests::resolve(const QString& name) const {
    if (name == QLatin1String("@sx")) return stealthOfOthers;
    if (name == QLatin1String("@main")) return MainNetworkAddressOfKey(5);
    // Eighty characters is longer than the 75 that createEntry uses to tell a stealth address from
    // a plain one, so the text has the length of a stealth address without being one.
    if (name == QLatin1String("@badsx")) return QString(80, QLatin1Char('x'));
    if (name.startsWith(QLatin1Char('@'))) return AddressOfKey(name.mid(1).toInt());
    return name;
}

// Reads the wallet's maps directly, past the model, so that a test can tell what was stored from
// what is shown. A label alone gives "Carol", a label with a share "Dave/50". It works for plain
// addresses only: the lookup goes through a CBase58Address destination, so the tests do not ask it
// about a stealth entry.
QString AddressTableModelTests::entryOf(int book, const QString& address) const {
    CWallet& wallet = book == 0 ? *chain->pwallet : *stakeWallet;
    // Held to the end of the function because both maps are read and the iterator is used after
    // the first lookup.
    LOCK(wallet.cs_wallet);
    const CDestination dest = CBase58Address(Utf8(address)).ToDestination();
    const auto it = wallet.mapAddressBook.find(dest);
    if (it == wallet.mapAddressBook.end()) return QStringLiteral("-");
    QString entry = QString::fromStdString(it->second);
    // The share is looked up only once the label entry was found, so a share left behind without a
    // label would show as "-". That is why removeRows checks the percentage map separately.
    const auto itPercent = wallet.mapSideStakePercent.find(dest);
    if (itPercent != wallet.mapSideStakePercent.end())
        entry += QLatin1Char('/') + QString::fromStdString(itPercent->second);
    return entry;
}

void AddressTableModelTests::tableIsReadFromTheWallets() {
    struct Row {
        QString address;
        QString kind;
        QString label;
        QString percent;
    };
    // Only the entry of key 1 is expected as "R", since its key belongs to the main wallet. The
    // main book holds no shares, so the percentages are empty.
    QList<Row> expected = {{AddressOfKey(3), "S", "Carol", ""},
                           {AddressOfKey(1), "R", "me", ""},
                           {AddressOfKey(5), "S", "Eve", ""},
                           {stealthOfOthers, "S", "Sam", ""}};
    // Which address sorts first depends on the encoded keys, so the expected rows are put in the
    // table's order, by address text, before they are compared one by one.
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
    AddressTableModel* main = table(0);
    // The exact count also shows that the wallet adds no rows beyond the four entries made in
    // init.
    QCOMPARE(main->rowCount(), expected.size());
    for (int i = 0; i < expected.size(); i++) {
        // The edit role gives the stored text. The display role would put a placeholder in place
        // of an empty label.
        QCOMPARE(main->index(i, AddressTableModel::AddressColumn).data(Qt::EditRole).toString(), expected[i].address);
        QCOMPARE(main->index(i, 0).data(AddressTableModel::RoleKind).toString(), expected[i].kind);
        QCOMPARE(main->index(i, AddressTableModel::LabelColumn).data(Qt::EditRole).toString(), expected[i].label);
        QCOMPARE(main->index(i, AddressTableModel::PercentColumn).data(Qt::EditRole).toString(), expected[i].percent);
    }
    AddressTableModel* stake = table(1);
    QCOMPARE(stake->rowCount(), 2);
    const int rowDave = stake->findAddressRow(AddressOfKey(4));
    QVERIFY(rowDave >= 0);
    // Side stakes have a kind of their own, "X", beside "S" for sending and "R" for receiving
    // rows.
    QCOMPARE(stake->index(rowDave, 0).data(AddressTableModel::RoleKind).toString(), QStringLiteral("X"));
    QCOMPARE(stake->index(rowDave, AddressTableModel::PercentColumn).data().toString(), QStringLiteral("50"));
}

// The rows come in three groups: how the text is read, how much the other entries leave, and which
// addresses may hold a share at all. In the last group a share of 10 would fit, so the address
// alone causes the refusal.
void AddressTableModelTests::checkStakePercent_data() {
    QTest::addColumn<QStringList>("others"); // "@n=percent" entries of the side-stake list
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("normalised");

    const QStringList none;
    QTest::newRow("a comma becomes the point") << none << "@5"
                                               << "12,5" << true << "12.5";
    // The text has seven decimals and the result six: the last digit is dropped.
    QTest::newRow("six decimals are kept") << none << "@5"
                                           << "33.3333333" << true << "33.333333";
    QTest::newRow("a leading point gets a zero") << none << "@5"
                                                 << ".5" << true << "0.5";
    QTest::newRow("an empty text is zero") << none << "@5"
                                           << "" << true << "0";
    QTest::newRow("the whole hundred") << none << "@5"
                                       << "100" << true << "100";
    // Cutting at six decimals leaves 100.000000, which is exactly the limit. Rounding would give
    // 100.000001 and the text would be refused, so this row fixes both the cutting and its place
    // before the comparison.
    QTest::newRow("digits past the sixth do not count") << none << "@5"
                                                        << "100.0000009" << true << "100.000000";
    QTest::newRow("two points") << none << "@5"
                                << "1.2.3" << false << "";
    QTest::newRow("letters are three points") << none << "@5"
                                              << "abc" << false << "";
    QTest::newRow("a point alone") << none << "@5"
                                   << "." << false << "";
    QTest::newRow("negative") << none << "@5"
                              << "-5" << false << "";
    QTest::newRow("over a hundred") << none << "@5"
                                    << "150" << false << "";
    // The smallest step that six decimals can express above the limit. It shows that the
    // comparison has no tolerance.
    QTest::newRow("just over a hundred") << none << "@5"
                                         << "100.000001" << false << "";
    // The others hold 60 + 30 = 90, so a new address can take 10 and 10.5 is too much. For @3
    // itself its old 60 is left out of the sum: only the 30 of @4 counts, which gives a limit of
    // 70.
    const QStringList sixtyThirty = {"@3=60", "@4=30"};
    QTest::newRow("what the others leave") << sixtyThirty << "@5"
                                           << "10" << true << "10";
    QTest::newRow("more than the others leave") << sixtyThirty << "@5"
                                                << "10.5" << false << "";
    QTest::newRow("an entry's own share does not count") << sixtyThirty << "@3"
                                                         << "70" << true << "70";
    QTest::newRow("an entry's own share, over") << sixtyThirty << "@3"
                                                << "70.000001" << false << "";
    // With 60 + 40 the hundred is used up. Zero still fits, because it does not raise the sum,
    // while the smallest share above zero does not.
    const QStringList full = {"@3=60", "@4=40"};
    QTest::newRow("nothing left: zero fits") << full << "@5"
                                             << "0" << true << "0";
    QTest::newRow("nothing left: the least share") << full << "@5"
                                                   << "0.000001" << false << "";
    QTest::newRow("a stealth address") << none << "@sx"
                                       << "10" << false << "";
    QTest::newRow("a main-network address") << none << "@main"
                                            << "10" << false << "";
    QTest::newRow("no address") << none << "nothing"
                                << "10" << false << "";
}

void AddressTableModelTests::checkStakePercent() {
    QFETCH(QStringList, others);
    QFETCH(QString, address);
    QFETCH(QString, percent);
    QFETCH(bool, accepted);
    QFETCH(QString, normalised);
    // The two side stakes from init are removed so that only the entries named in the data row
    // count towards the sum.
    QVERIFY(stakeWallet->RemoveSideStakeEntry(DestOfKey(4)));
    QVERIFY(stakeWallet->RemoveSideStakeEntry(DestOfKey(6)));
    for (const QString& other : others) {
        const QStringList parts = other.split(QLatin1Char('='));
        // Written straight to the wallet, without the model's own check and without a Deliver
        // afterwards. The table still holds the 50 and 30 from init, yet "the whole hundred" has
        // to be accepted, so the check must count the shares the wallet holds now and not those in
        // the rows.
        stakeWallet->SetSideStakeEntry(CBase58Address(Utf8(resolve(parts[0]))).ToDestination(), "", Utf8(parts[1]));
    }
    // The check takes the text by reference and rewrites it when it accepts: "12,5" comes back as
    // "12.5". A refused text must come back untouched, so the comparison below expects the
    // original input in that case.
    QString text = percent;
    QCOMPARE(table(1)->checkStakePercent(resolve(address), text), accepted);
    QCOMPARE(text, accepted ? normalised : percent);
}

// Each row gives one call of createEntry, the result code it must leave and the row it must add.
// The refusals come from inputs that differ in one point from accepted ones where possible, so
// that the code tells which rule was applied.
void AddressTableModelTests::createEntry_data() {
    QTest::addColumn<int>("book");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("address");
    // The address kind decides what is generated for a receiving entry: a plain address or a
    // stealth address. The other rows pass the plain kind, whatever their address is.
    QTest::addColumn<int>("addressKind");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("stored"); // the new row's kind text and percentage; empty when nothing is added

    const int ok = AddressTableModel::EditOk;
    const int plain = AddressKindPlain;
    const int stealth = AddressKindStealth;
    QTest::newRow("sending address") << 0 << "S"
                                     << "@7" << plain << "" << ok << "S";
    QTest::newRow("sending address already in the book")
        << 0 << "S"
        << "@3" << plain << "" << int(AddressTableModel::EditDuplicateAddress) << "";
    QTest::newRow("sending text that is no address")
        << 0 << "S"
        << "notanaddress" << plain << "" << int(AddressTableModel::EditBadAddress) << "";
    QTest::newRow("sending address of the main network")
        << 0 << "S"
        << "@main" << plain << "" << int(AddressTableModel::EditBadAddress) << "";
    QTest::newRow("sending long text that is no stealth address")
        << 0 << "S"
        << "@badsx" << plain << "" << int(AddressTableModel::EditBadAddress) << "";
    // The call passes the plain kind, yet the entry is found as a duplicate: the stealth address
    // is recognised by its text and not by the argument.
    QTest::newRow("sending stealth address already held")
        << 0 << "S"
        << "@sx" << plain << "" << int(AddressTableModel::EditDuplicateAddress) << "";
    QTest::newRow("side stake") << 1 << "X"
                                << "@7" << plain << "15" << ok << "X/15";
    QTest::newRow("side stake with a comma") << 1 << "X"
                                             << "@7" << plain << "12,5" << ok << "X/12.5";
    // Exactly what Dave's 50 and Fay's 30 leave; the next row goes half a percent over it.
    QTest::newRow("side stake of what is left") << 1 << "X"
                                                << "@7" << plain << "20" << ok << "X/20";
    QTest::newRow("side stake over what is left")
        << 1 << "X"
        << "@7" << plain << "20.5" << int(AddressTableModel::EditBadPercent) << "";
    // The answer here is the percentage error, not the address error: checkStakePercent refuses a
    // share for a stealth address, and 10 would have fitted.
    QTest::newRow("side stake to a stealth address")
        << 1 << "X"
        << "@sx" << plain << "10" << int(AddressTableModel::EditBadPercent) << "";
    // This text would fail the percentage check as well, so the address error shows that the
    // address is judged first.
    QTest::newRow("side stake to no address")
        << 1 << "X"
        << "nothing" << plain << "10" << int(AddressTableModel::EditBadAddress) << "";
    // A share of 10 would be allowed for @4, whose own 50 does not count against it, so the
    // refusal is for the repeated address and nothing else.
    QTest::newRow("side stake already in the list")
        << 1 << "X"
        << "@4" << plain << "10" << int(AddressTableModel::EditDuplicateAddress) << "";
    // No address is passed, because the wallet makes a new one and createEntry returns it.
    QTest::newRow("receiving address") << 0 << "R"
                                       << "" << plain << "" << ok << "R";
    QTest::newRow("receiving stealth address") << 0 << "R"
                                               << "" << stealth << "" << ok << "R";
    // Nothing is added and the returned text is empty, but the result code stays at EditOk. A
    // caller has to look at the returned text to know whether there is an entry.
    QTest::newRow("unknown kind") << 0 << "Q"
                                  << "@7" << plain << "" << ok << "";
}

// Checks createEntry in two steps, before and after the wallet's signals are delivered. The
// returned text is the link between them: it is the address under which the new row is then found,
// or empty when nothing was added.
void AddressTableModelTests::createEntry() {
    QFETCH(int, book);
    QFETCH(QString, kind);
    QFETCH(QString, address);
    QFETCH(int, addressKind);
    QFETCH(QString, percent);
    QFETCH(int, result);
    QFETCH(QString, stored);
    AddressTableModel* model = table(book);
    const int nRowsBefore = model->rowCount();
    const QString text = resolve(address);
    const QString created = model->createEntry(kind, QStringLiteral("new"), text, AddressKind(addressKind), percent);
    QCOMPARE(int(model->editResult()), result);
    // The table changes only when the wallet's signal comes back.
    QCOMPARE(model->rowCount(), nRowsBefore);
    Deliver();
    if (stored.isEmpty()) {
        QVERIFY(created.isEmpty());
        QCOMPARE(model->rowCount(), nRowsBefore);
        return;
    }
    // Entries of the other kinds keep the address the user gave. For a receiving entry the input
    // is empty and the new address can't be known beforehand.
    if (kind != QLatin1String("R")) QCOMPARE(created, text);
    QCOMPARE(model->rowCount(), nRowsBefore + 1);
    const int row = model->findAddressRow(created);
    QVERIFY(row >= 0);
    // "X/15" splits into the kind and the share. "S" has no second part, and value(1) then gives
    // an empty string, which is what the percentage column must show.
    const QStringList parts = stored.split(QLatin1Char('/'));
    QCOMPARE(model->index(row, 0).data(AddressTableModel::RoleKind).toString(), parts[0]);
    QCOMPARE(model->index(row, AddressTableModel::LabelColumn).data().toString(), QStringLiteral("new"));
    QCOMPARE(model->index(row, AddressTableModel::PercentColumn).data().toString(), parts.value(1));
    QCOMPARE(model->lookupLabel(created), QStringLiteral("new"));
    if (kind == QLatin1String("R")) {
        // The length tells the two generated kinds apart: text over 75 characters is taken for a
        // stealth address.
        QCOMPARE(created.size() > 75, addressKind == AddressKindStealth);
        if (addressKind == AddressKindPlain) {
            CKeyID keyId;
            // The text must decode to a key id of this network, and the wallet must hold the key
            // for it, or the address would not be one it can receive on.
            QVERIFY(CBase58Address(Utf8(created)).GetKeyID(keyId));
            QVERIFY(chain->pwallet->HasKey(keyId));
            // An own address shows its secure-messaging key.
            std::string strPubKey;
            // The function returns 0 on success and puts the key text in its second argument.
            QCOMPARE(SecureMsgLocalKeyBase58(Utf8(created), strPubKey), 0);
            QCOMPARE(model->index(row, AddressTableModel::PmKeyColumn).data().toString(),
                     QString::fromStdString(strPubKey));
        }
    }
}

// A new receiving address needs the wallet unlocked. createEntry asks for that through the model's
// requireUnlock signal and then looks at the wallet's state, so the test plays the dialog twice:
// once as a user who cancels, once as one who enters the passphrase.
void AddressTableModelTests::receivingEntryOfALockedWallet() {
    QVERIFY(mainModel->applyEncryption(true, CLockedString(PASSPHRASE)));
    bool fDialogUnlocks = false;
    int nAsked = 0;
    // The handler runs inside createEntry, not after it, because both objects live in the same
    // thread and the connection is direct. The unlock is therefore done by the time the signal
    // returns, which is what createEntry depends on.
    connect(mainModel.get(), &WalletModel::requireUnlock, this, [&] {
        ++nAsked;
        if (fDialogUnlocks) QVERIFY(mainModel->applyLock(false, CLockedString(PASSPHRASE)));
    });
    AddressTableModel* model = table(0);
    // The dialog was shown but left the wallet locked, so no address is made and the caller gets
    // an empty text with the unlock error.
    QVERIFY(model->createEntry(QStringLiteral("R"), QStringLiteral("new"), QString()).isEmpty());
    QCOMPARE(int(model->editResult()), int(AddressTableModel::EditUnlockFailed));
    QCOMPARE(nAsked, 1);

    fDialogUnlocks = true;
    const QString created = model->createEntry(QStringLiteral("R"), QStringLiteral("new"), QString());
    QVERIFY(!created.isEmpty());
    QCOMPARE(int(model->editResult()), int(AddressTableModel::EditOk));
    QCOMPARE(nAsked, 2);
    // The guard locked the wallet again.
    QCOMPARE(mainModel->encryptionState(), WalletModel::CryptLocked);
    Deliver();
    // The row appears although the wallet is locked again by the time the signal is delivered.
    QVERIFY(model->findAddressRow(created) >= 0);
}

// Gives the effect of each change signal on the cache and the exact number of Qt signals that may
// follow. A change that does not apply must cause none, since views act on each one they receive.
void AddressTableModelTests::updateEntry_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("isMine");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("percent");
    // The three parts are joined by spaces even when the share is empty, so the space at the end
    // of "R mine " is part of the expected text.
    QTest::addColumn<QString>("row"); // the address's row afterwards: "kind label percent", or "-" when gone
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("changed");

    // The cache holds @3 "a" (sending) and @4 "b" (side stake of 10).
    QTest::newRow("new own address") << "@1"
                                     << "mine" << true << int(CT_NEW) << ""
                                     << "R mine " << 1 << 0 << 0;
    QTest::newRow("new side stake") << "@6"
                                    << "c" << false << int(CT_NEW) << "5"
                                    << "X c 5" << 1 << 0 << 0;
    // The cached label "a" stays, although the signal carries "other": a second CT_NEW for an
    // address neither doubles the row nor updates it.
    QTest::newRow("new for a cached address changes nothing") << "@3"
                                                              << "other" << false << int(CT_NEW) << ""
                                                              << "S a " << 0 << 0 << 0;
    QTest::newRow("updated label") << "@3"
                                   << "a2" << false << int(CT_UPDATED) << ""
                                   << "S a2 " << 0 << 0 << 1;
    // A change without a percentage leaves the cached 10 alone but sets the kind to "S". The next
    // row, which brings a percentage, keeps the kind "X" and takes the new share.
    QTest::newRow("address-book update of a side stake keeps the percentage") << "@4"
                                                                              << "b2" << false << int(CT_UPDATED) << ""
                                                                              << "S b2 10" << 0 << 0 << 1;
    QTest::newRow("side-stake update takes the percentage") << "@4"
                                                            << "b" << false << int(CT_UPDATED) << "20"
                                                            << "X b 20" << 0 << 0 << 1;
    // An update does not create a row. Only CT_NEW adds to the cache.
    QTest::newRow("updated but not cached") << "@7"
                                            << "x" << false << int(CT_UPDATED) << ""
                                            << "-" << 0 << 0 << 0;
    QTest::newRow("deleted") << "@3"
                             << "" << false << int(CT_DELETED) << ""
                             << "-" << 0 << 1 << 0;
    QTest::newRow("deleted but not cached") << "@7"
                                            << "" << false << int(CT_DELETED) << ""
                                            << "-" << 0 << 0 << 0;
}

// Feeds the change signals to updateEntry by hand, so no Deliver is needed and each call's effect
// can be counted at once.
void AddressTableModelTests::updateEntry() {
    QFETCH(QString, address);
    QFETCH(QString, label);
    QFETCH(bool, isMine);
    QFETCH(int, status);
    QFETCH(QString, percent);
    QFETCH(QString, row);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, changed);
    // A table without a wallet: only the change signals fill it.
    AddressTableModel model(nullptr, nullptr);
    // Attached while the table is still empty, so that the tester follows the two insertions below
    // as well. With this mode a broken model rule is reported as a failure of the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.updateEntry(AddressOfKey(3), QStringLiteral("a"), false, CT_NEW);
    model.updateEntry(AddressOfKey(4), QStringLiteral("b"), false, CT_NEW, QStringLiteral("10"));
    // The spies are made after the cache has been filled; otherwise the counts would include its
    // two insertions.
    QSignalSpy spyInserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy spyRemoved(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy spyChanged(&model, &QAbstractItemModel::dataChanged);

    const QString text = resolve(address);
    model.updateEntry(text, label, isMine, status, percent);
    QCOMPARE(spyInserted.count(), inserted);
    QCOMPARE(spyRemoved.count(), removed);
    QCOMPARE(spyChanged.count(), changed);
    if (changed > 0) {
        // One signal covers the row from the first column to the percentage, since an update can
        // change the label, the kind and the share together. The row in the signal must also be
        // the row of the changed address, not a neighbour's.
        const QModelIndex topLeft = spyChanged[0][0].value<QModelIndex>();
        const QModelIndex bottomRight = spyChanged[0][1].value<QModelIndex>();
        QCOMPARE(topLeft.column(), 0);
        QCOMPARE(bottomRight.column(), AddressTableModel::PercentColumn);
        QCOMPARE(topLeft.row(), model.findAddressRow(text));
    }
    const int n = model.findAddressRow(text);
    if (row == QLatin1String("-")) {
        QCOMPARE(n, -1);
    } else {
        QVERIFY(n >= 0);
        // Builds the row in the same form as the data table, for example "X b 20" for kind, label
        // and share.
        const QString shown = model.index(n, 0).data(AddressTableModel::RoleKind).toString() + QLatin1Char(' ') +
                              model.index(n, AddressTableModel::LabelColumn).data(Qt::EditRole).toString() +
                              QLatin1Char(' ') + model.index(n, AddressTableModel::PercentColumn).data().toString();
        QCOMPARE(shown, row);
    }
    // The rows stay sorted by address text.
    for (int i = 1; i < model.rowCount(); i++)
        QVERIFY(model.index(i - 1, 1).data().toString() < model.index(i, 1).data().toString());
    // An own address's PM key is read when it arrives.
    if (status == CT_NEW && isMine) {
        // This table has no wallet, yet it shows the key: it comes from the secure-messaging
        // lookup by address, and key 1 belongs to the main wallet set up in init.
        std::string strPubKey;
        QCOMPARE(SecureMsgLocalKeyBase58(Utf8(text), strPubKey), 0);
        QCOMPARE(model.index(n, AddressTableModel::PmKeyColumn).data().toString(), QString::fromStdString(strPubKey));
    }
}

// Each row makes one edit and names the entries that the wallet must hold afterwards. A refused
// edit lists the old entries again, to show that nothing was changed halfway.
void AddressTableModelTests::setData_data() {
    QTest::addColumn<int>("book");
    QTest::addColumn<QString>("address"); // the row edited
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("result");
    // "@4=David/50" means that the wallet holds label David and share 50 for the address of key 4;
    // "@3=-" means that the entry is gone.
    QTest::addColumn<QStringList>("after"); // "@n=entry" as entryOf gives it

    const int edit = Qt::EditRole;
    const int label = AddressTableModel::LabelColumn;
    const int address = AddressTableModel::AddressColumn;
    const int percent = AddressTableModel::PercentColumn;
    const int ok = AddressTableModel::EditOk;
    const int noChange = AddressTableModel::EditNoChange;
    const int bad = AddressTableModel::EditBadAddress;
    // Main book: @3 Carol, @1 me (own), @5 Eve, a stealth address Sam. Side stakes: @4 Dave 50, @6 Fay 30.
    QTest::newRow("label of a sending row")
        << 0 << "@3" << label << "Caroline" << edit << true << ok << QStringList{"@3=Caroline"};
    QTest::newRow("the same label") << 0 << "@3" << label << "Carol" << edit << false << noChange
                                    << QStringList{"@3=Carol"};
    QTest::newRow("label of an own row") << 0 << "@1" << label << "mine" << edit << true << ok
                                         << QStringList{"@1=mine"};
    QTest::newRow("label of a side stake keeps its share")
        << 1 << "@4" << label << "David" << edit << true << ok << QStringList{"@4=David/50"};
    // Returns false like a refusal, but the result code is EditOk and not EditNoChange: the code
    // is reset before the role is looked at.
    QTest::newRow("any role but edit") << 0 << "@3" << label << "Caroline" << int(Qt::DisplayRole) << false << ok
                                       << QStringList{"@3=Carol"};
    // The stealth address is in the book already, and still the answer is a bad address and not a
    // duplicate: a row can't be moved to a stealth address at all.
    QTest::newRow("address to a stealth address")
        << 0 << "@3" << address << "@sx" << edit << false << bad << QStringList{"@3=Carol"};
    QTest::newRow("address to itself") << 0 << "@3" << address << "@3" << edit << false << noChange
                                       << QStringList{"@3=Carol"};
    QTest::newRow("address to no address")
        << 0 << "@3" << address << "nothing" << edit << false << bad << QStringList{"@3=Carol"};
    QTest::newRow("address to one of the main network")
        << 0 << "@3" << address << "@main" << edit << false << bad << QStringList{"@3=Carol"};
    QTest::newRow("address to one in the book")
        << 0 << "@3" << address << "@5" << edit << false << int(AddressTableModel::EditDuplicateAddress)
        << QStringList{"@3=Carol", "@5=Eve"};
    QTest::newRow("a sending row moves") << 0 << "@3" << address << "@7" << edit << true << ok
                                         << QStringList{"@3=-", "@7=Carol"};
    // The edit reports success but does nothing, since the address of an own row belongs to a key
    // of the wallet. The flags test shows that such a cell is not offered for editing.
    QTest::newRow("an own row keeps its address")
        << 0 << "@1" << address << "@7" << edit << true << ok << QStringList{"@1=me", "@7=-"};
    // Dave's share has to follow him to the new address, the old entry has to go, and Fay's entry
    // must stay as it was.
    QTest::newRow("a side stake moves with its share")
        << 1 << "@4" << address << "@7" << edit << true << ok << QStringList{"@4=-", "@7=Dave/50", "@6=Fay/30"};
    QTest::newRow("a side stake cannot move onto another")
        << 1 << "@4" << address << "@6" << edit << false << int(AddressTableModel::EditDuplicateAddress)
        << QStringList{"@4=Dave/50", "@6=Fay/30"};
    QTest::newRow("percentage, the same")
        << 1 << "@4" << percent << "50" << edit << false << noChange << QStringList{"@4=Dave/50"};
    QTest::newRow("percentage with a comma")
        << 1 << "@4" << percent << "12,5" << edit << true << ok << QStringList{"@4=Dave/12.5"};
    // Fay's 30 leaves 70 for Dave, because his present 50 is not counted against the new value.
    QTest::newRow("percentage up to the hundred")
        << 1 << "@4" << percent << "70" << edit << true << ok << QStringList{"@4=Dave/70"};
    QTest::newRow("percentage over the hundred") << 1 << "@4" << percent << "70.5" << edit << false
                                                 << int(AddressTableModel::EditBadPercent) << QStringList{"@4=Dave/50"};
    QTest::newRow("percentage that is no number")
        << 1 << "@4" << percent << "abc" << edit << false << int(AddressTableModel::EditBadPercent)
        << QStringList{"@4=Dave/50"};
    // The list of entries is empty because entryOf cannot look up a stealth address; the return
    // value and the result code are the whole check.
    QTest::newRow("percentage of a stealth row")
        << 0 << "@sx" << percent << "10" << edit << false << noChange << QStringList{};
    // As with an own address, the value is ignored and the edit counts as done.
    QTest::newRow("the PM key is not the user's")
        << 0 << "@1" << int(AddressTableModel::PmKeyColumn) << "x" << edit << true << ok << QStringList{"@1=me"};
}

void AddressTableModelTests::setData() {
    QFETCH(int, book);
    QFETCH(QString, address);
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(int, role);
    QFETCH(bool, ok);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    AddressTableModel* model = table(book);
    const int row = model->findAddressRow(resolve(address));
    QVERIFY(row >= 0);
    // A result left from an earlier edit is reset by every edit of a valid index.
    model->createEntry(QStringLiteral("S"), QString(), QStringLiteral("nothing"));
    QCOMPARE(int(model->editResult()), int(AddressTableModel::EditBadAddress));
    // Passing the value through resolve is harmless for labels and shares: only texts starting
    // with "@" are translated.
    QCOMPARE(model->setData(model->index(row, column), resolve(value), role), ok);
    QCOMPARE(int(model->editResult()), result);
    Deliver();
    for (const QString& expected : after) {
        const QStringList parts = expected.split(QLatin1Char('='));
        QCOMPARE(entryOf(book, resolve(parts[0])), parts[1]);
        // The table shows what the wallet holds.
        const int shownRow = model->findAddressRow(resolve(parts[0]));
        // An entry that is gone from the wallet must be gone from the table too, and an entry that
        // moved must be found under its new address.
        QCOMPARE(shownRow >= 0, parts[1] != QLatin1String("-"));
        if (shownRow >= 0)
            QCOMPARE(model->index(shownRow, AddressTableModel::LabelColumn).data(Qt::EditRole).toString(),
                     parts[1].section(QLatin1Char('/'), 0, 0));
    }
}

void AddressTableModelTests::sideStakeMoveNeverPassesAHundred() {
    // A list over the hundred, as a file written elsewhere may hold it: a move must not keep both shares, and a
    // move whose share the others leave no room for is refused with everything as it was.
    QVERIFY(stakeWallet->SetSideStakeEntry(DestOfKey(6), "Fay", "70"));
    Deliver();
    AddressTableModel* model = table(1);
    const int row = model->findAddressRow(AddressOfKey(4));
    QVERIFY(!model->setData(model->index(row, AddressTableModel::AddressColumn), AddressOfKey(7), Qt::EditRole));
    QCOMPARE(int(model->editResult()), int(AddressTableModel::EditBadPercent));
    Deliver();
    // Both addresses are checked: the old entry must not be lost, and the new one must not have
    // been written before the refusal.
    QCOMPARE(entryOf(1, AddressOfKey(4)), QStringLiteral("Dave/50"));
    QCOMPARE(entryOf(1, AddressOfKey(7)), QStringLiteral("-"));
    QCOMPARE(model->rowCount(), 2);

    // Now the sum is exactly 100. The move fits only if Dave's old share is given up as part of
    // it; counted twice, it would make 150. No Deliver comes between this change and the move, so
    // the move has to be judged by the wallet's shares and not by the 70 still cached for Fay.
    QVERIFY(stakeWallet->SetSideStakeEntry(DestOfKey(6), "Fay", "50"));
    // The row number from above is still right, because the refused move neither added nor removed
    // a row.
    QVERIFY(model->setData(model->index(row, AddressTableModel::AddressColumn), AddressOfKey(7), Qt::EditRole));
    Deliver();
    QCOMPARE(entryOf(1, AddressOfKey(4)), QStringLiteral("-"));
    QCOMPARE(entryOf(1, AddressOfKey(7)), QStringLiteral("Dave/50"));
    // The map is passed by reference and read during the call, so the wallet stays locked for it.
    LOCK(stakeWallet->cs_wallet);
    // Zero left means that 50 + 50 is stored: no share was lost in the move and none was kept
    // twice.
    QCOMPARE(AvailableSideStakePercent(stakeWallet->mapSideStakePercent, {}), 0.0);
}

void AddressTableModelTests::removeRows_data() {
    QTest::addColumn<int>("book");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("removed");

    QTest::newRow("a sending row") << 0 << "@3" << 1 << true;
    QTest::newRow("a side stake") << 1 << "@4" << 1 << true;
    // Refused because the wallet itself holds the key of this address.
    QTest::newRow("an own row") << 0 << "@1" << 1 << false;
    // Only single rows can be removed. The whole call is refused, and the row it starts at stays.
    QTest::newRow("two rows at once") << 0 << "@3" << 2 << false;
    QTest::newRow("a stealth row, which the wallet cannot forget") << 0 << "@sx" << 1 << false;
}

void AddressTableModelTests::removeRows() {
    QFETCH(int, book);
    QFETCH(QString, address);
    QFETCH(int, count);
    QFETCH(bool, removed);
    AddressTableModel* model = table(book);
    const int nRows = model->rowCount();
    const QString text = resolve(address);
    // The return value is known at once, but the row goes only when the wallet's signal is
    // delivered, so the counts come after Deliver.
    QCOMPARE(model->removeRows(model->findAddressRow(text), count), removed);
    Deliver();
    QCOMPARE(model->rowCount(), removed ? nRows - 1 : nRows);
    QCOMPARE(model->findAddressRow(text) < 0, removed);
    // Skipped for the stealth row, which entryOf cannot look up; the table's row is the only check
    // there.
    if (text != stealthOfOthers) QCOMPARE(entryOf(book, text) == QLatin1String("-"), removed);
    // The share is kept in a map of its own, so a missing label does not prove that it went too.
    // The key number is fixed: a further side-stake row in the data table would need its own
    // address here.
    if (book == 1 && removed) {
        LOCK(stakeWallet->cs_wallet);
        QCOMPARE(stakeWallet->mapSideStakePercent.count(DestOfKey(4)), size_t(0));
    }
    // Rows outside the table must be refused without touching the list. The distance of 5 keeps
    // the number past the end whether or not a row was removed above.
    QVERIFY(!model->removeRows(nRows + 5, 1));
    QVERIFY(!model->removeRows(-1, 1));
}

void AddressTableModelTests::labelsAndRows() {
    AddressTableModel* model = table(0);
    QCOMPARE(model->lookupLabel(AddressOfKey(3)), QStringLiteral("Carol"));
    QCOMPARE(model->lookupLabel(stealthOfOthers), QStringLiteral("Sam"));
    // An unknown address gives an empty text, not the "(no label)" that the table shows for an
    // entry without a label.
    QCOMPARE(model->lookupLabel(AddressOfKey(7)), QString());
    QCOMPARE(model->lookupLabel(QString(80, QLatin1Char('x'))), QString());
    QCOMPARE(model->lookupLabel(QString()), QString());
    QCOMPARE(table(1)->lookupLabel(AddressOfKey(4)), QStringLiteral("Dave"));

    const int row = model->findAddressRow(AddressOfKey(3));
    QVERIFY(row >= 0);
    QCOMPARE(model->index(row, AddressTableModel::LabelColumn).data().toString(), QStringLiteral("Carol"));
    // The search is for the exact text. Base58 is case-sensitive, so other letter case means
    // another text, and a space at the end is not trimmed; callers have to clean up input
    // themselves.
    QCOMPARE(model->findAddressRow(AddressOfKey(3).toLower()), -1);
    QCOMPARE(model->findAddressRow(AddressOfKey(3) + QLatin1Char(' ')), -1);
    QCOMPARE(model->findAddressRow(AddressOfKey(7)), -1);
}

void AddressTableModelTests::dataFlagsAndTexts() {
    AddressTableModel* model = table(0);
    QCOMPARE(model->columnCount(), 4);
    const QStringList titles = {"Label", "Address", "PM Key", "Percent"};
    for (int i = 0; i < titles.size(); i++)
        QCOMPARE(model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), titles[i]);
    QVERIFY(!model->headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
    QVERIFY(!model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // An empty label is not a removal: the entry and its row stay, and the display and edit roles
    // start to differ.
    QVERIFY(chain->pwallet->SetAddressLabel(DestOfKey(3), ""));
    Deliver();
    const int rowSending = model->findAddressRow(AddressOfKey(3));
    QCOMPARE(model->index(rowSending, 0).data(Qt::DisplayRole).toString(), QStringLiteral("(no label)"));
    // An editor opens with the edit role's text. The placeholder there would be saved as a real
    // label if the user confirmed it.
    QCOMPARE(model->index(rowSending, 0).data(Qt::EditRole).toString(), QString());
    QCOMPARE(model->index(rowSending, 1).data(Qt::FontRole).value<QFont>().family(), QStringLiteral("Monospace"));
    QVERIFY(model->index(rowSending, 0).data(Qt::FontRole).value<QFont>().family() != QStringLiteral("Monospace"));
    QVERIFY(!model->index(rowSending, 0).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model->index(rowSending, 4).isValid());
    QVERIFY(!model->index(model->rowCount(), 0).isValid());
    // The table is flat: a cell has no children, so an index below another cell is invalid and the
    // row count under a cell is zero.
    QVERIFY(!model->index(0, 0, model->index(0, 0)).isValid());
    QCOMPARE(model->rowCount(model->index(0, 0)), 0);

    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int rowOwn = model->findAddressRow(AddressOfKey(1));
    const int rowStake = table(1)->findAddressRow(AddressOfKey(4));
    for (int column = 0; column < 4; column++) {
        QCOMPARE(model->flags(model->index(rowSending, column)), plain | Qt::ItemIsEditable);
        QCOMPARE(table(1)->flags(table(1)->index(rowStake, column)), plain | Qt::ItemIsEditable);
        // In an own row only the label can be edited; address, PM key and share are fixed. Sending
        // and side-stake rows are editable in each of the four columns.
        QCOMPARE(model->flags(model->index(rowOwn, column)), column == 0 ? plain | Qt::ItemIsEditable : plain);
    }
    QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);

    struct Text {
        AddressTableModel::EditResult result;
        const char* text;
    };
    // The entries stand in the order of the enum values, because the loop below compares each
    // result with a running number from 0. A new result has to be placed here where its value
    // falls.
    const Text texts[] = {
        {AddressTableModel::EditOk, ""},
        {AddressTableModel::EditNoChange, ""},
        {AddressTableModel::EditBadAddress, "The entered address \"<b>x</b>\" is not a valid Tovalint address."},
        {AddressTableModel::EditDuplicateAddress, "The entered address \"<b>x</b>\" is already in the address book."},
        {AddressTableModel::EditUnlockFailed, "Could not unlock wallet."},
        {AddressTableModel::EditKeyGenFailed, "New key generation failed."},
        {AddressTableModel::EditBadPercent, "Percentage exceeds available limit."},
    };
    int nCode = 0;
    for (const Text& t : texts) {
        QCOMPARE(int(t.result), nCode++);
        QCOMPARE(AddressTableModel::editResultText(t.result, QStringLiteral("<b>x</b>")), QString::fromUtf8(t.text));
    }
}

// The PM key of an own address can be shown only while the wallet is open. The test takes the key
// text once before encryption and expects the same text again after unlocking.
void AddressTableModelTests::pmKeysFollowTheLock() {
    AddressTableModel* model = table(0);
    std::string strPubKey;
    QCOMPARE(SecureMsgLocalKeyBase58(Utf8(AddressOfKey(1)), strPubKey), 0);
    const QString pmKey = QString::fromStdString(strPubKey);
    // Looks the row up again at each call, since refreshAddresses resets the model and an index
    // kept from before would no longer be valid.
    auto shownKey = [&] {
        return model->index(model->findAddressRow(AddressOfKey(1)), AddressTableModel::PmKeyColumn).data().toString();
    };
    QCOMPARE(shownKey(), pmKey);
    // Other people's addresses have none.
    QCOMPARE(model->index(model->findAddressRow(AddressOfKey(3)), AddressTableModel::PmKeyColumn).data().toString(),
             QString());

    // Encryption leaves the wallet locked, so the next refresh can't read the key and shows a
    // message in its place.
    QVERIFY(mainModel->applyEncryption(true, CLockedString(PASSPHRASE)));
    QSignalSpy spyReset(model, &QAbstractItemModel::modelReset);
    // The table is asked to read itself again after each change of the lock. One refresh must give
    // exactly one reset.
    model->refreshAddresses();
    QCOMPARE(spyReset.count(), 1);
    QCOMPARE(shownKey(), QStringLiteral("Wallet is Locked."));
    QVERIFY(mainModel->applyLock(false, CLockedString(PASSPHRASE)));
    model->refreshAddresses();
    QCOMPARE(shownKey(), pmKey);
}

// Runs the kinds of change one after another on the same two tables while the testers watch the
// signals of each step. Rows are looked up by address just before use, because sorted insertions
// and removals shift the row numbers.
void AddressTableModelTests::modelCheckThroughWalletChanges() {
    QAbstractItemModelTester mainTester(table(0), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester stakeTester(table(1), QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddressTableModel* main = table(0);
    AddressTableModel* stake = table(1);
    QVERIFY(!main->createEntry(QStringLiteral("S"), QStringLiteral("g"), AddressOfKey(8)).isEmpty());
    QVERIFY(!main->createEntry(QStringLiteral("R"), QStringLiteral("r"), QString()).isEmpty());
    QVERIFY(!main->createEntry(QStringLiteral("R"), QStringLiteral("rs"), QString(), AddressKindStealth).isEmpty());
    Deliver();
    QVERIFY(main->setData(main->index(main->findAddressRow(AddressOfKey(5)), 1), AddressOfKey(9), Qt::EditRole));
    QVERIFY(main->setData(main->index(main->findAddressRow(AddressOfKey(3)), 0), QStringLiteral("C"), Qt::EditRole));
    Deliver();
    QVERIFY(main->removeRows(main->findAddressRow(AddressOfKey(8)), 1));
    // Dave's 50, Fay's 30 and this 20 make the full hundred. Moving Dave's share afterwards
    // therefore works only because his old entry does not count: the others hold 50 and leave
    // exactly the 50 he brings.
    QVERIFY(!stake
                 ->createEntry(QStringLiteral("X"), QStringLiteral("h"), AddressOfKey(7), AddressKindPlain,
                               QStringLiteral("20"))
                 .isEmpty());
    Deliver();
    QVERIFY(stake->setData(stake->index(stake->findAddressRow(AddressOfKey(4)), 1), AddressOfKey(2), Qt::EditRole));
    QVERIFY(
        stake->setData(stake->index(stake->findAddressRow(AddressOfKey(6)), 3), QStringLiteral("10"), Qt::EditRole));
    Deliver();
    QVERIFY(stake->removeRows(stake->findAddressRow(AddressOfKey(7)), 1));
    Deliver();
    // Reads both tables from the wallets again, so the counts below tell what is stored; the steps
    // before were the testers' part.
    main->refreshAddresses();
    stake->refreshAddresses();
    // Four rows from init, plus one sending and two receiving entries, less the removed one make
    // six. The moved row does not change the count. The side stakes go from two to three and back
    // to two.
    QCOMPARE(main->rowCount(), 6);
    QCOMPARE(stake->rowCount(), 2);
    QCOMPARE(entryOf(1, AddressOfKey(2)), QStringLiteral("Dave/50"));
    QCOMPARE(entryOf(1, AddressOfKey(6)), QStringLiteral("Fay/10"));
}

void AddressTableModelTests::fakeServesThePages() {
    FakeAddressTableModel fake;
    QAbstractItemModelTester tester(&fake, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fake.addRow(AddressTableRow::RowSending, QStringLiteral("Carol"), AddressOfKey(3));
    fake.addRow(AddressTableRow::RowReceiving, QStringLiteral("me"), AddressOfKey(1), QString(), QStringLiteral("pk"));
    fake.addRow(AddressTableRow::RowSideStake, QStringLiteral("Dave"), AddressOfKey(4), QStringLiteral("50"));
    QCOMPARE(fake.rowCount(), 3);
    const int rowOwn = fake.findAddressRow(AddressOfKey(1));
    QCOMPARE(fake.index(rowOwn, AddressTableModel::PmKeyColumn).data().toString(), QStringLiteral("pk"));
    QCOMPARE(fake.index(fake.findAddressRow(AddressOfKey(4)), 0).data(AddressTableModel::RoleKind).toString(),
             QStringLiteral("X"));
    QCOMPARE(fake.lookupLabel(AddressOfKey(3)), QStringLiteral("Carol"));

    QCOMPARE(fake.createEntry(QStringLiteral("S"), QStringLiteral("g"), AddressOfKey(8)), AddressOfKey(8));
    QCOMPARE(fake.rowCount(), 4);
    // Sets the answer of the calls that follow. The address is in the fake by now, but the refusal
    // is the one asked for here.
    fake.createResult = AddressTableModel::EditDuplicateAddress;
    QVERIFY(fake.createEntry(QStringLiteral("S"), QStringLiteral("g"), AddressOfKey(8)).isEmpty());
    QCOMPARE(int(fake.editResult()), int(AddressTableModel::EditDuplicateAddress));
    // Refused calls are recorded too, so a page test can check what was asked for whatever the
    // answer was.
    QCOMPARE(fake.createCalls.size(), 2);

    QVERIFY(fake.setData(fake.index(fake.findAddressRow(AddressOfKey(3)), 1), AddressOfKey(9), Qt::EditRole));
    QCOMPARE(fake.findAddressRow(AddressOfKey(3)), -1);
    QCOMPARE(fake.lookupLabel(AddressOfKey(9)), QStringLiteral("Carol"));
    // An own row can't be removed here either, as in the real table, while the moved sending row
    // can. That takes the count from four to three.
    QVERIFY(!fake.removeRows(fake.findAddressRow(AddressOfKey(1)), 1));
    QVERIFY(fake.removeRows(fake.findAddressRow(AddressOfKey(9)), 1));
    QCOMPARE(fake.rowCount(), 3);
}

// QtTest finds the tests among the private slots, through the meta-object code in the included
// .moc file. A new test has to be declared under Q_SLOTS to be run.
TOVALINT_GUI_TEST_MAIN(AddressTableModelTests)
#include "addresstablemodel_tests.moc"

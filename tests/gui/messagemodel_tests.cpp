// The message model over a real secure-messaging store: what a locked wallet shows and what the locked-scan
// signal brings, where arriving rows go, the roles (the escaped HTML among them), the conversation filter's role,
// removal of one row, the public-key lookup, every send status with the address-book labels it leaves, and the
// core's signals fired on other threads.
#include "harness/guitest.h"
#include "harness/messagestore.h"
#include "harness/modalresponder.h"

#include "qt/messagemodel.h"
#include "smsg/smsgkeys.h"
#include "smsg/smsgsignals.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <memory>
#include <thread>

namespace {

// Message times are written as offsets from the moment at which the store pins the clock.
constexpr int64_t T0 = MessageStore::START_TIME;

// The message comes second here but last in the struct, so that label and key can be left out.
// Without a key the send succeeds only when the recipient's key can be found already, as for the
// friend; refusedSendShowsTheCoreReason covers the other case.
SendMessagesTarget Target(const std::string& strAddress, const QString& message, const QString& label = QString(),
                          const QString& pubkey = QString()) {
    return SendMessagesTarget{QString::fromStdString(strAddress), label, pubkey, message};
}

} // namespace

// Each test function, and each data row of one, runs between init() and cleanup(), so it starts
// with a new store and two own addresses. The tests call makeModel() themselves, because the
// moment matters: records stored earlier are loaded when the model is made, while later ones reach
// it through signals that need the event loop. After such a change a test calls processEvents() or
// uses a QTRY macro before it looks at the rows.
class MessageModelTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void lockedWalletShowsNothingUntilTheLockedScan();
    // Qt Test pairs the functions by name: the one ending in _data fills the table, and its
    // partner runs once for each row of it.
    void arrivalsGoToTheLowerBound_data();
    void arrivalsGoToTheLowerBound();
    void rolesAndHiddenColumns();
    void htmlEscapesDateAndNameButKeepsTheBody();
    void firstInConversationAnswersOncePerPass();
    void removeRowsTakesExactlyOneRow();
    void lookupPublicKey();
    void sendStatuses_data();
    void sendStatuses();
    void refusedSendShowsTheCoreReason();
    void sendLeavesLabels();
    void signalsFromOtherThreadsArriveQueued();

private:
    std::unique_ptr<MessageStore> store;
    std::unique_ptr<MessageModel> model;
    std::string strMine;
    std::string strFriend;

    // On a second call the new model is built before the old one is destroyed, so for a moment
    // both exist over the same store.
    void makeModel() { model = std::make_unique<MessageModel>(&store->wallet, store->walletModel.get()); }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return model->data(model->index(row, column), role);
    }
    // The texts of the whole table in row order, with sent messages among them; a test that wants
    // the inbox alone has to cut it out.
    QStringList messages() const {
        QStringList v;
        for (int r = 0; r < model->rowCount(); ++r)
            v << cell(r, MessageModel::Message).toString();
        return v;
    }
};

void MessageModelTests::init() {
    store = std::make_unique<MessageStore>();
    // The wallet holds the keys of both addresses, so messages can be sealed from either one to
    // the other, and the friend's public key needs no separate set-up.
    strMine = store->OwnAddress("me");
    strFriend = store->OwnAddress("friend");
    // The record of conversations already shown is static, so it outlives a model and would
    // otherwise carry over from one test to the next.
    MessageModel::clearShownConversations();
}

void MessageModelTests::cleanup() {
    // The model goes first, since it was given pointers to the wallet and the wallet model that
    // the store owns.
    model.reset();
    store.reset();
}

void MessageModelTests::lockedWalletShowsNothingUntilTheLockedScan() {
    // Three records are in the store before the wallet is encrypted, so the empty model below
    // comes from the lock and not from an empty store.
    QCOMPARE(store->Receive(strFriend, strMine, "first", T0 + 10), SMSG_SCAN_DONE);
    QCOMPARE(store->Receive(SMSG_ANON_ADDRESS, strMine, "second", T0 + 20), SMSG_SCAN_DONE);
    QCOMPARE(store->Send(strMine, strFriend, "reply", T0 + 30), 0);
    SecMsgHeader late;
    QVERIFY(MessageStore::Seal(SMSG_ANON_ADDRESS, strMine, "while locked", T0 + 40, late));
    QVERIFY(store->Encrypt());
    makeModel();
    QCOMPARE(model->rowCount(), 0);

    // A message that comes while locked cannot be read and adds no row.
    QCOMPARE(MessageStore::Arrive(late), SMSG_SCAN_LOCKED);
    // Gives a queued arrival its chance to add a row; without this the count of 0 would prove
    // nothing.
    QCoreApplication::processEvents();
    QCOMPARE(model->rowCount(), 0);

    // Made after the model, so it counts only what follows: one reset for the locked scan and a
    // second one for locking the wallet.
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QVERIFY(store->Unlock());
    QCoreApplication::processEvents();
    QCOMPARE(model->rowCount(), 0); // the unlock alone reloads nothing
    // The kept message enters the inbox here, which gives 3 inbox records and 1 outbox record, the
    // 4 rows expected after the reset.
    QCOMPARE(store->ScanAfterUnlock(), 0);
    QTRY_COMPARE(resets.count(), 1);
    // Inbox rows first (in the store's key order), then the outbox.
    QCOMPARE(model->rowCount(), 4);
    for (int r = 0; r < 3; ++r)
        QCOMPARE(cell(r, MessageModel::TypeNumber).toInt(), int(MessageTableRow::TypeReceived));
    QCOMPARE(cell(3, MessageModel::TypeNumber).toInt(), int(MessageTableRow::TypeSent));
    QCOMPARE(cell(3, MessageModel::Message).toString(), QStringLiteral("reply"));
    QStringList inbox = messages().mid(0, 3);
    // Key order need not be the order of arrival, so the texts are compared sorted.
    inbox.sort();
    QCOMPARE(inbox, (QStringList{"first", "second", "while locked"}));

    // Locking empties the model at once.
    QVERIFY(store->Lock());
    QTRY_COMPARE(model->rowCount(), 0);
    QCOMPARE(resets.count(), 2);
}

void MessageModelTests::arrivalsGoToTheLowerBound_data() {
    // The times are minutes after the start time, and "m0", "m1" and so on number the messages by
    // arrival. For 2, 3, 1 the third message is the oldest and goes to row 0, which gives m2, m0,
    // m1. For 1, 2, 2 the first row not older than the new one is row 1, so m2 lands there and
    // pushes m1 down.
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("in time order") << QList<int>{1, 2, 3} << QStringList{"m0", "m1", "m2"};
    QTest::newRow("older one before") << QList<int>{2, 3, 1} << QStringList{"m2", "m0", "m1"};
    QTest::newRow("between") << QList<int>{1, 3, 2} << QStringList{"m0", "m2", "m1"};
    // An equal time goes before the row it equals.
    QTest::newRow("equal time first") << QList<int>{1, 2, 2} << QStringList{"m0", "m2", "m1"};
    QTest::newRow("all equal") << QList<int>{5, 5, 5} << QStringList{"m2", "m1", "m0"};
}

void MessageModelTests::arrivalsGoToTheLowerBound() {
    QFETCH(QList<int>, times);
    QFETCH(QStringList, order);
    makeModel();
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < times.size(); ++i) {
        // Receive() also sets the mocked clock to the message's time, so the clock runs backwards
        // in the rows whose times are not ascending.
        QCOMPARE(store->Receive(strFriend, strMine, "m" + std::to_string(i), T0 + 60 * times[i]), SMSG_SCAN_DONE);
        // Each message is put into the model before the next one arrives, so every insert is
        // placed among the rows of the earlier ones.
        QCoreApplication::processEvents();
    }
    // One insert for each message shows that arrivals are placed singly; a reload would reset the
    // model and leave this count short.
    QCOMPARE(inserted.count(), times.size());
    // The signal's arguments are the parent, the first row and the last row.
    for (const QList<QVariant>& args : inserted)
        QCOMPARE(args.at(1).toInt(), args.at(2).toInt()); // one row each
    QCOMPARE(messages(), order);
}

void MessageModelTests::rolesAndHiddenColumns() {
    QCOMPARE(store->Receive(SMSG_ANON_ADDRESS, strMine, "anonymous hello", T0 + 5), SMSG_SCAN_DONE);
    QCOMPARE(store->Receive(strFriend, strMine, "signed hello", T0 + 6), SMSG_SCAN_DONE);
    QCOMPARE(store->Send(strMine, strFriend, "answer", T0 + 7), 0);
    makeModel();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 7);
    int nAnon = -1, nSigned = -1;
    // The two received rows can come in either order, so the sender's address tells them apart.
    // The sent message follows the inbox as row 2.
    for (int r = 0; r < 2; ++r)
        (cell(r, MessageModel::FromAddress).toString() == "anon" ? nAnon : nSigned) = r;
    QVERIFY(nAnon >= 0 && nSigned >= 0);

    QCOMPARE(cell(nAnon, MessageModel::Type).toString(), QStringLiteral("Received"));
    // The column shows a placeholder for a missing label, while RoleLabel gives the bare, empty
    // text.
    QCOMPARE(cell(nAnon, MessageModel::Label).toString(), QStringLiteral("(no label)"));
    QCOMPARE(cell(nAnon, 0, MessageModel::RoleLabel).toString(), QString());
    QCOMPARE(cell(nAnon, MessageModel::ToAddress).toString(), QString::fromStdString(strMine));
    QCOMPARE(cell(nAnon, MessageModel::ReceivedDateTime).toDateTime().toSecsSinceEpoch(), T0 + 5);
    // The HTML consists of date, name and body with line breaks between them, so part 1 is the
    // name. Without a label the address takes its place.
    QCOMPARE(cell(nAnon, 3, MessageModel::RoleHtml).toString().split("<br>").value(1), QStringLiteral("anon"));
    QCOMPARE(cell(nSigned, MessageModel::Label).toString(), QStringLiteral("friend"));
    QCOMPARE(cell(2, MessageModel::Type).toString(), QStringLiteral("Sent"));
    QCOMPARE(cell(2, MessageModel::Label).toString(), QStringLiteral("friend")); // the recipient's label
    QCOMPARE(cell(2, MessageModel::FromAddress).toString(), QString::fromStdString(strMine));

    // A received message from the friend and the reply to them are one conversation, the friend first.
    const QString conversation = QString::fromStdString(strFriend + strMine);
    // The two messages have sender and recipient swapped and still give the same text. They are
    // asked at columns 0 and 5, since the answer to this role does not depend on the column.
    QCOMPARE(cell(nSigned, 0, MessageModel::RoleConversation).toString(), conversation);
    QCOMPARE(cell(2, 5, MessageModel::RoleConversation).toString(), conversation);

    // The hidden columns answer through the model itself; a proxy sees seven columns.
    QVERIFY(model->index(0, 7).isValid());
    QCOMPARE(cell(2, MessageModel::TypeNumber).toInt(), 0);
    QCOMPARE(cell(2, MessageModel::Key).toByteArray().left(2), QByteArray("sm"));
    // The two bytes of the prefix are followed by 16 more.
    QCOMPARE(cell(2, MessageModel::Key).toByteArray().size(), 18);
    QCOMPARE(cell(2, MessageModel::Html).toString(), cell(2, 0, MessageModel::RoleHtml).toString());
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    // The proxy goes by columnCount(), which leaves the hidden columns out, although the model's
    // own index() accepts them.
    QCOMPARE(proxy.columnCount(), 7);
    QVERIFY(!proxy.index(0, 7).isValid());

    // With three rows the valid ones are 0 to 2, so 3 and -1 lie just outside on either side.
    QVERIFY(!model->index(3, 0).isValid());
    QVERIFY(!model->index(-1, 0).isValid());
    QCOMPARE(model->flags(model->index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
    QCOMPARE(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Received Date Time"));
    QVERIFY(!model->headerData(7, Qt::Horizontal, Qt::DisplayRole).isValid());
    // A role the model does not know gives an invalid value, not an empty text.
    QVERIFY(!cell(0, 0, Qt::UserRole + 40).isValid());
}

void MessageModelTests::htmlEscapesDateAndNameButKeepsTheBody() {
    // The address book label becomes the sender's name in the HTML, so the characters that need
    // escaping are put there.
    const std::string strTricky = store->OwnAddress("<img src=x>&co");
    QCOMPARE(store->Receive(strTricky, strMine, "<b>bold</b>", T0 + 9), SMSG_SCAN_DONE);
    makeModel();
    QCOMPARE(model->rowCount(), 1);
    // Neither the label nor the body holds a line break of its own, so exactly three parts come
    // out.
    const QStringList parts = cell(0, 0, MessageModel::RoleHtml).toString().split("<br>");
    QCOMPARE(parts.size(), 3);
    // Both sides format the time in the local zone, so the test does not depend on where it runs.
    QCOMPARE(parts[0], QDateTime::fromSecsSinceEpoch(T0 + 9).toString(Qt::TextDate));
    QCOMPARE(parts[1], QStringLiteral("&lt;img src=x&gt;&amp;co"));
    QCOMPARE(parts[2], QStringLiteral("<b>bold</b>"));
}

void MessageModelTests::firstInConversationAnswersOncePerPass() {
    QCOMPARE(store->Receive(strFriend, strMine, "one", T0 + 1), SMSG_SCAN_DONE);
    QCOMPARE(store->Send(strMine, strFriend, "two", T0 + 2), 0);
    QCOMPARE(store->Receive(SMSG_ANON_ADDRESS, strMine, "three", T0 + 3), SMSG_SCAN_DONE);
    makeModel();
    const QModelIndex first = model->index(0, 0);
    // Reading this role changes state: the first question about a conversation marks it as shown,
    // and later ones get false until the record is cleared. The two answers also differ in type,
    // the text "true" against a boolean false.
    QCOMPARE(model->data(first, MessageModel::RoleFirstInConversation), QVariant(QStringLiteral("true")));
    QCOMPARE(model->data(first, MessageModel::RoleFirstInConversation), QVariant(false));
    MessageModel::clearShownConversations();
    QCOMPARE(model->data(first, MessageModel::RoleFirstInConversation), QVariant(QStringLiteral("true")));

    // As a proxy's filter it lets through one row per conversation.
    MessageModel::clearShownConversations();
    QSortFilterProxyModel proxy;
    // The filter is set before the source model: changing it over rows already mapped would ask
    // them again, and a conversation that was asked about before answers false and would lose its
    // row.
    proxy.setFilterRole(MessageModel::RoleFirstInConversation);
    proxy.setFilterFixedString(QStringLiteral("true"));
    proxy.setSourceModel(model.get());
    // "one" and "two" belong to the same conversation and "three" to another, so 2 of the 3 rows
    // pass.
    QCOMPARE(proxy.rowCount(), 2);
}

void MessageModelTests::removeRowsTakesExactlyOneRow() {
    QCOMPARE(store->Receive(strFriend, strMine, "keep", T0 + 1), SMSG_SCAN_DONE);
    QCOMPARE(store->Receive(strFriend, strMine, "drop", T0 + 2), SMSG_SCAN_DONE);
    makeModel();
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_INBOX), size_t(2));
    // The row is looked up by its text because the store's key order decides whether it is 0 or 1.
    const int nDrop = messages().indexOf("drop");
    // A count other than 1 is refused, as is a row outside 0 to 1. The checks after these calls
    // show that a refusal changes neither the rows nor the stored records.
    QVERIFY(!model->removeRows(nDrop, 2));
    QVERIFY(!model->removeRows(2, 1));
    QVERIFY(!model->removeRows(-1, 1));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_INBOX), size_t(2));

    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(model->removeRows(nDrop, 1));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(messages(), QStringList{"keep"});
    // The removal also deletes the record from the store, so the inbox count goes from 2 to 1.
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_INBOX), size_t(1));
    // A fresh model over the store agrees.
    makeModel();
    QCOMPARE(messages(), QStringList{"keep"});
}

void MessageModelTests::lookupPublicKey() {
    makeModel();
    // This key is not added to the wallet, so its public key cannot be found until
    // SecureMsgAddPeerKey stores it.
    const CKey other = store->NewKey();
    const std::string strOther = MessageStore::AddressOf(other);
    // A marker text, to show that a failed lookup leaves the output parameter as it was.
    QString key = QStringLiteral("untouched");
    QVERIFY(!model->lookupPublicKey(QString::fromStdString(strOther), key));
    QCOMPARE(key, QStringLiteral("untouched"));
    QCOMPARE(SecureMsgAddPeerKey(strOther, MessageStore::PublicKeyText(other).toStdString()), 0);
    QVERIFY(model->lookupPublicKey(QString::fromStdString(strOther), key));
    QCOMPARE(key, MessageStore::PublicKeyText(other));

    // The wallet's own key.
    std::string strOwnKey;
    // OwnAddress() returns only the address and not the key, so the expected value comes from
    // secure messaging's own lookup.
    QCOMPARE(SecureMsgLocalKeyBase58(strMine, strOwnKey), 0);
    QVERIFY(model->lookupPublicKey(QString::fromStdString(strMine), key));
    QCOMPARE(key.toStdString(), strOwnKey);

    // A pay-to-script address has no key id, and texts that are no address of this network find nothing.
    const std::string strScript = CBase58Address(CDestination(CScriptID(other.GetPubKey().ComputeKeyID()))).Encode();
    // The marker is set again because key holds the wallet's key by now. The script address
    // carries the same hash as the peer whose key was just stored, so it is the kind of address,
    // not an unknown hash, that makes the lookup fail.
    key = QStringLiteral("untouched");
    for (const std::string& strText : {strScript, std::string("not an address"), std::string()})
        QVERIFY(!model->lookupPublicKey(QString::fromStdString(strText), key));
    QCOMPARE(key, QStringLiteral("untouched"));
}

void MessageModelTests::sendStatuses_data() {
    QTest::addColumn<QStringList>("recipients"); // "good", "bad", "friend", "mine"; a "-" suffix: empty message
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("sent");
    // An empty list counts as success, with nothing queued.
    QTest::newRow("none") << QStringList{} << int(MessageModel::Sent) << 0;
    QTest::newRow("one") << QStringList{"friend"} << int(MessageModel::Sent) << 1;
    QTest::newRow("two") << QStringList{"friend", "good"} << int(MessageModel::Sent) << 2;
    QTest::newRow("repeated") << QStringList{"friend", "good", "friend"} << int(MessageModel::RepeatedAddress) << 0;
    // Nothing goes before every recipient passed its check.
    QTest::newRow("bad second") << QStringList{"friend", "bad", "good"} << int(MessageModel::BadAddress) << 0;
    QTest::newRow("empty second") << QStringList{"friend", "good-"} << int(MessageModel::EmptyMessage) << 0;
    // Both recipients are faulty; the earlier one decides the status.
    QTest::newRow("empty first, bad second") << QStringList{"friend-", "bad"} << int(MessageModel::EmptyMessage) << 0;
}

void MessageModelTests::sendStatuses() {
    QFETCH(QStringList, recipients);
    QFETCH(int, status);
    QFETCH(int, sent);
    makeModel();
    const CKey other = store->NewKey();
    QList<SendMessagesTarget> list;
    // A copy, because the suffix is cut off: "good-" sets fEmpty and leaves "good" to choose the
    // recipient.
    for (QString name : recipients) {
        const bool fEmpty = name.endsWith('-');
        name.remove('-');
        const QString text = fEmpty ? QString() : QStringLiteral("hello ") + name;
        if (name == "good")
            list << Target(MessageStore::AddressOf(other), text, "other", MessageStore::PublicKeyText(other));
        else if (name == "bad")
            list << Target("1NotAnAddress", text);
        else
            list << Target(strFriend, text);
    }
    // No window is expected, but one that opened would block the test in its own event loop. The
    // responder would close it, and Seen() would then report it.
    ModalResponder responder(QMessageBox::Ok);
    QCOMPARE(model->sendToRecipientsFrom(list, QString::fromStdString(strMine)), status);
    // The queue holds one record for each message sent, so a refused list has to leave it empty
    // even when its first recipient is good.
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_QUEUE), size_t(sent));
    QCoreApplication::processEvents();
    QCOMPARE(model->rowCount(), sent); // each send's outbox copy arrives as a row
    QVERIFY(responder.Seen().isEmpty());
}

void MessageModelTests::refusedSendShowsTheCoreReason() {
    makeModel();
    // No key is known for this recipient: secure messaging refuses, the model shows why and stops there.
    const CKey unknown = store->NewKey();
    const CKey other = store->NewKey();
    ModalResponder responder(QMessageBox::Ok);
    // Both recipients pass the checks made before sending, so the failure comes from the send
    // itself. The second one brings its public key along and would not fail for want of one; the
    // empty queue shows that it was never tried.
    const int nStatus = model->sendToRecipientsFrom(
        {Target(MessageStore::AddressOf(unknown), "lost"),
         Target(MessageStore::AddressOf(other), "never", QString(), MessageStore::PublicKeyText(other))},
        QString::fromStdString(strMine));
    QCOMPARE(nStatus, int(MessageModel::FailedShown));
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Send Secure Message"));
    QCOMPARE(responder.Seen()[0].text, QStringLiteral("Send failed: Could not get public key for addressTo.."));
    QCOMPARE(responder.Seen()[0].buttons, QStringList{"OK"});
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_QUEUE), size_t(0));
}

void MessageModelTests::sendLeavesLabels() {
    makeModel();
    const CKey stranger = store->NewKey();
    const std::string strStranger = MessageStore::AddressOf(stranger);
    // Tells an address without an entry from one whose label is empty, which the last check of
    // this test depends on. The wallet's lock is held while its address book is read.
    const auto labelOf = [this](const std::string& strAddress) {
        LOCK(store->wallet.cs_wallet);
        const auto it = store->wallet.mapAddressBook.find(CBase58Address(strAddress).ToDestination());
        return it == store->wallet.mapAddressBook.end() ? std::string("<none>") : it->second;
    };
    const QString key = MessageStore::PublicKeyText(stranger);
    const QString from = QString::fromStdString(strMine);
    // The ban on repeated addresses covers one list, so the same stranger can be sent to in three
    // separate calls.
    QCOMPARE(model->sendToRecipientsFrom({Target(strStranger, "hi", "stranger", key)}, from), 0);
    QCOMPARE(labelOf(strStranger), std::string("stranger"));
    // An empty label leaves the stored one alone; another label replaces it.
    QCOMPARE(model->sendToRecipientsFrom({Target(strStranger, "again", QString(), key)}, from), 0);
    QCOMPARE(labelOf(strStranger), std::string("stranger"));
    QCOMPARE(model->sendToRecipientsFrom({Target(strStranger, "once more", "renamed", key)}, from), 0);
    QCOMPARE(labelOf(strStranger), std::string("renamed"));
    // A new address sent to without a label enters the book with an empty one.
    const CKey quiet = store->NewKey();
    // This overload takes no sender address.
    QCOMPARE(model->sendToRecipients(
                 {Target(MessageStore::AddressOf(quiet), "anonymous", QString(), MessageStore::PublicKeyText(quiet))}),
             0);
    QCOMPARE(labelOf(MessageStore::AddressOf(quiet)), std::string());
}

void MessageModelTests::signalsFromOtherThreadsArriveQueued() {
    makeModel();
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    // The thread causes three notifications: an inbox arrival, an outbox copy and the end of a
    // locked scan. The first two should each insert a row and the third should reset the model.
    std::thread core([this] {
        store->Receive(strFriend, strMine, "from the network thread", T0 + 100);
        store->Send(strMine, strFriend, "from an RPC thread", T0 + 200);
        SecMsgLockedScanDone();
    });
    // Joining runs no events on this thread, so when the count is checked all three signals have
    // been fired and none has been handled.
    core.join();
    // Nothing is touched until the interface thread runs the queued calls.
    QCOMPARE(model->rowCount(), 0);
    QTRY_COMPARE(inserted.count(), 2);
    QTRY_COMPARE(resets.count(), 1);
    // The order is the same by time, 100 before 200 seconds, and after the reload, which lists the
    // inbox before the outbox.
    QCOMPARE(messages(), (QStringList{"from the network thread", "from an RPC thread"}));
}

// The test class is defined in this source file and not in a header, so its generated meta-object
// code has to be included after it.
TOVALINT_GUI_TEST_MAIN(MessageModelTests)
#include "messagemodel_tests.moc"

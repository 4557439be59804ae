// The messages page over a real secure-messaging store: the table after binding, the two modes and their widgets,
// the conversation filter, Back, reply and its refusal, delete, the CSV export in both modes and its failure, the
// context menu's actions, bubbles that load no resource, the conversation kept across a lock and an unlock, and
// a screenshot of a conversation.
#include "harness/guitest.h"
#include "harness/messagestore.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"

#include "qt/desktopseams.h"
#include "qt/messagedocument.h"
#include "qt/messagemodel.h"
#include "qt/messagepage.h"
#include "qt/messageviewdelegate.h"
#include "qt/mrichtextedit.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int64_t T0 = MessageStore::START_TIME;

template <typename T> T* Child(QWidget* parent, const char* pszName) {
    T* child = parent->findChild<T*>(QString::fromLatin1(pszName));
    if (child == nullptr) qFatal("no child %s", pszName);
    return child;
}

QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class MessagePageTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void bindingListsOneRowPerConversation();
    void selectingOpensTheConversation();
    void backShowsEachConversationByItsOldestMessage();
    void replySendsAndClears();
    void refusedReplyKeepsTheText();
    void deleteRemovesOneMessage();
    void exportInBothModes();
    void exportFailure();
    void contextMenuActions();
    void bubblesLoadNoResource();
    void unlockKeepsTheOpenConversation();
    void screenshotOfAConversation();

private:
    std::unique_ptr<MessageStore> store;
    std::unique_ptr<MessageModel> model;
    std::unique_ptr<MessagePage> page;
    std::string strMine;
    std::string strAlice;
    std::string strBob;
    QTemporaryDir exportDir;

    void fillStore() {
        // Two conversations: Alice with three messages, Bob with one.
        QCOMPARE(store->Receive(strAlice, strMine, "alice 1", T0 + 100), SMSG_SCAN_DONE);
        QCOMPARE(store->Send(strMine, strAlice, "reply to alice", T0 + 200), 0);
        QCOMPARE(store->Receive(strBob, strMine, "bob 1", T0 + 300), SMSG_SCAN_DONE);
        QCOMPARE(store->Receive(strAlice, strMine, "alice 2", T0 + 400), SMSG_SCAN_DONE);
    }
    void bindPage() {
        model = std::make_unique<MessageModel>(&store->wallet, store->walletModel.get());
        page = std::make_unique<MessagePage>();
        page->bindModel(model.get());
        page->resize(900, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    QTableView* table() const { return Child<QTableView>(page.get(), "tableView"); }
    QListView* list() const { return Child<QListView>(page.get(), "listConversation"); }
    QStringList column(QAbstractItemModel* m, int nColumn) const {
        QStringList v;
        for (int r = 0; r < m->rowCount(); ++r)
            v << m->index(r, nColumn).data().toString();
        return v;
    }
    // Selects the table row whose message or sender is the text, as a click would.
    void openConversation(const QString& text) {
        int nRow = column(table()->model(), MessageModel::Message).indexOf(text);
        if (nRow < 0) nRow = column(table()->model(), MessageModel::FromAddress).indexOf(text);
        if (nRow < 0) nRow = column(table()->model(), MessageModel::ToAddress).indexOf(text);
        QVERIFY(nRow >= 0);
        table()->selectRow(nRow);
    }
    void openConversation(const std::string& strFrom) { openConversation(QString::fromStdString(strFrom)); }
    void checkMode(bool fConversation) {
        QCOMPARE(table()->isVisible(), !fConversation);
        QCOMPARE(Child<QGroupBox>(page.get(), "messageDetails")->isVisible(), fConversation);
        QCOMPARE(Child<QWidget>(page.get(), "messageEdit")->isVisible(), fConversation);
        QPushButton* newButton = Child<QPushButton>(page.get(), "newButton");
        QPushButton* sendButton = Child<QPushButton>(page.get(), "sendButton");
        QCOMPARE(newButton->isVisible() && newButton->isEnabled(), !fConversation);
        QCOMPARE(sendButton->isVisible() && sendButton->isEnabled(), fConversation);
        for (const char* pszName : {"copyFromAddressButton", "copyToAddressButton", "deleteButton"})
            QCOMPARE(Child<QPushButton>(page.get(), pszName)->isEnabled(), fConversation);
    }
    void exportTo(const QString& path) {
        GUIUtil::SetSaveFileNameDialog(
            [path](QWidget*, const QString&, const QString&, const QString&, QString*) { return path; });
        QVERIFY(QMetaObject::invokeMethod(page.get(), "exportClicked"));
    }
};

void MessagePageTests::init() {
    store = std::make_unique<MessageStore>();
    strMine = store->OwnAddress("me");
    strAlice = store->OwnAddress("Alice");
    strBob = store->OwnAddress(std::string(), false);
    QVERIFY(exportDir.isValid());
}

void MessagePageTests::cleanup() {
    GUIUtil::SetSaveFileNameDialog(nullptr);
    page.reset();
    model.reset();
    store.reset();
}

void MessagePageTests::bindingListsOneRowPerConversation() {
    fillStore();
    bindPage();
    checkMode(false);
    // One row per conversation, newest first.
    QCOMPARE(column(table()->model(), MessageModel::FromAddress),
             (QStringList{QString::fromStdString(strBob), QString::fromStdString(strAlice)}));
    QCOMPARE(table()->horizontalHeader()->sortIndicatorSection(), int(MessageModel::ReceivedDateTime));
    QCOMPARE(table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(table()->isColumnHidden(MessageModel::Message));
    for (int nColumn : {0, 1, 2, 4, 5})
        QVERIFY(!table()->isColumnHidden(nColumn));
    QHeaderView* header = table()->horizontalHeader();
    QCOMPARE(header->sectionSize(0), 100);
    QCOMPARE(header->sectionSize(1), 170);
    QCOMPARE(header->sectionSize(2), 170);
    QCOMPARE(header->sectionSize(4), 320);
    QCOMPARE(header->sectionSize(5), 320);
    QCOMPARE(header->sectionResizeMode(3), QHeaderView::Stretch);
}

void MessagePageTests::selectingOpensTheConversation() {
    fillStore();
    bindPage();
    openConversation(strAlice);
    checkMode(true);
    QCOMPARE(Child<QLabel>(page.get(), "contactLabel")->text(), QStringLiteral("Alice"));
    // Every message between Alice and the own address, oldest first; received on the left, sent on the right.
    QCOMPARE(column(list()->model(), MessageModel::Message), (QStringList{"alice 1", "reply to alice", "alice 2"}));
    QCOMPARE(column(list()->model(), MessageModel::TypeNumber).size(), 3);
    QStringList types;
    for (int r = 0; r < 3; ++r)
        types << list()->model()->index(r, 0).data(MessageModel::RoleType).toString();
    QCOMPARE(types, (QStringList{"1", "0", "1"}));
    QCOMPARE(list()->currentIndex().row(), 0);
    QVERIFY(list()->selectionModel()->isSelected(list()->currentIndex()));

    // Bob has no label: the contact reads "(no label)".
    QVERIFY(QMetaObject::invokeMethod(page.get(), "on_backButton_clicked"));
    openConversation(strBob);
    QCOMPARE(Child<QLabel>(page.get(), "contactLabel")->text(), QStringLiteral("(no label)"));
    QCOMPARE(column(list()->model(), MessageModel::Message), QStringList{"bob 1"});

    // Clearing the list's selection hides the details but leaves the table hidden.
    list()->clearSelection();
    QVERIFY(!Child<QGroupBox>(page.get(), "messageDetails")->isVisible());
    QVERIFY(!table()->isVisible());
}

void MessagePageTests::backShowsEachConversationByItsOldestMessage() {
    fillStore();
    bindPage();
    openConversation(strAlice);
    Child<QPushButton>(page.get(), "backButton")->click();
    checkMode(false);
    // The proxy keeps the conversation's ascending sort, so each conversation shows its oldest message.
    QCOMPARE(column(table()->model(), MessageModel::Message), (QStringList{"alice 1", "bob 1"}));
    QVERIFY(!table()->selectionModel()->hasSelection());
    QVERIFY(!list()->selectionModel()->hasSelection());
}

void MessagePageTests::replySendsAndClears() {
    fillStore();
    bindPage();
    openConversation(strAlice);
    MRichTextEdit* editor = Child<MRichTextEdit>(page.get(), "messageEdit");
    editor->setText("see http://example.org");
    SetMockTime(T0 + 500);
    ModalResponder responder(QMessageBox::Ok);
    Child<QPushButton>(page.get(), "sendButton")->click();
    QVERIFY(responder.Seen().isEmpty());
    QCOMPARE(editor->toPlainText(), QString());
    QCoreApplication::processEvents();
    // Sent from the own address to Alice, with the URL made a link, and shown at the end of the conversation.
    QCOMPARE(list()->model()->rowCount(), 4);
    const QModelIndex last = list()->model()->index(3, 0);
    QCOMPARE(last.data(MessageModel::RoleType).toInt(), int(MessageTableRow::TypeSent));
    QCOMPARE(last.data(MessageModel::RoleFromAddress).toString(), QString::fromStdString(strMine));
    QCOMPARE(last.data(MessageModel::RoleToAddress).toString(), QString::fromStdString(strAlice));
    QVERIFY(last.data(MessageModel::RoleMessage).toString().contains("<a href=\"http://example.org\">"));
}

void MessagePageTests::refusedReplyKeepsTheText() {
    fillStore();
    bindPage();
    // No conversation was opened: the reply goes to an empty recipient, which secure messaging refuses.
    MRichTextEdit* editor = Child<MRichTextEdit>(page.get(), "messageEdit");
    editor->setText("nobody hears this");
    ModalResponder responder(QMessageBox::Ok);
    QVERIFY(QMetaObject::invokeMethod(page.get(), "on_sendButton_clicked"));
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Send Secure Message"));
    QCOMPARE(responder.Seen()[0].text, QStringLiteral("Send failed: Invalid addressFrom.."));
    QCOMPARE(editor->toPlainText(), QStringLiteral("nobody hears this"));
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_QUEUE), size_t(1)); // only the store's own send
}

void MessagePageTests::deleteRemovesOneMessage() {
    fillStore();
    bindPage();
    openConversation(strAlice);
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_INBOX), size_t(3));
    Child<QPushButton>(page.get(), "deleteButton")->click(); // the selected first message
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_INBOX), size_t(2));
    QCOMPARE(column(list()->model(), MessageModel::Message), (QStringList{"reply to alice", "alice 2"}));
    QCOMPARE(model->rowCount(), 3);
    // The list moved its selection to the next message, so the conversation stays open.
    QVERIFY(list()->selectionModel()->hasSelection());
    checkMode(true);

    // The last message of a conversation leaves nothing selected: back to the list mode.
    Child<QPushButton>(page.get(), "backButton")->click();
    openConversation(strBob);
    Child<QPushButton>(page.get(), "deleteButton")->click();
    QCOMPARE(MessageStore::CountRecords(SMSG_DB_PREFIX_INBOX), size_t(1));
    checkMode(false);
    QCOMPARE(table()->model()->rowCount(), 1);
}

void MessagePageTests::exportInBothModes() {
    fillStore();
    bindPage();
    const QString header = QStringLiteral(
        "\"Type\",\"Label\",\"FromAddress\",\"ToAddress\",\"SentDateTime\",\"ReceivedDateTime\",\"Message\"");
    const QString listPath = exportDir.filePath("list.csv");
    exportTo(listPath);
    QStringList lines = ReadLines(listPath);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], header);
    QVERIFY(lines[1].startsWith("\"Received\",\"(no label)\",\"" + QString::fromStdString(strBob) + "\",\""));
    QVERIFY(lines[1].endsWith(",\"bob 1\""));
    QVERIFY(lines[2].endsWith(",\"alice 1\""));

    openConversation(strAlice);
    const QString conversationPath = exportDir.filePath("conversation.csv");
    exportTo(conversationPath);
    lines = ReadLines(conversationPath);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], header);
    QVERIFY(lines[2].startsWith("\"Sent\",\"Alice\",\"" + QString::fromStdString(strMine) + "\",\"" +
                                QString::fromStdString(strAlice) + "\","));
    QVERIFY(lines[3].endsWith(",\"alice 2\""));
}

void MessagePageTests::exportFailure() {
    fillStore();
    bindPage();
    const QString path = exportDir.filePath("missing/folder/out.csv");
    ModalResponder responder(QMessageBox::Abort);
    exportTo(path);
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Error exporting"));
    QCOMPARE(responder.Seen()[0].text, QStringLiteral("Could not write to file %1.").arg(path));
    QCOMPARE(responder.Seen()[0].buttons, QStringList{"Abort"});
    QCOMPARE(responder.Seen()[0].icon, QMessageBox::Critical);
    // A cancelled dialog writes nothing and shows nothing.
    GUIUtil::SetSaveFileNameDialog(
        [](QWidget*, const QString&, const QString&, const QString&, QString*) { return QString(); });
    QVERIFY(QMetaObject::invokeMethod(page.get(), "exportClicked"));
    QCOMPARE(responder.Seen().size(), 1);
}

void MessagePageTests::contextMenuActions() {
    bindPage();
    QMenu* menu = nullptr;
    for (QMenu* candidate : page->findChildren<QMenu*>())
        menu = candidate;
    // The menu has no parent; its actions belong to the page.
    QStringList texts;
    for (QAction* action : page->findChildren<QAction*>())
        texts << action->text();
    QCOMPARE(texts, (QStringList{"&Send", "&Copy From Address", "Copy To &Address", "&Delete"}));
    Q_UNUSED(menu);
    // Where no row is, nothing opens (an open menu would block here).
    QVERIFY(QMetaObject::invokeMethod(page.get(), "contextualMenu", Q_ARG(QPoint, QPoint(5, 5))));
}

void MessagePageTests::bubblesLoadNoResource() {
    // A real image on this machine that the message names.
    const QString imagePath = exportDir.filePath("secret.png");
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(imagePath));
    const std::string strHtml =
        "<p>look</p><img src=\"file://" + imagePath.toStdString() + "\"><img src=\"qrc:/icons/send\">";
    // A plain document would load it: the message would be 300 pixels high.
    QTextDocument plain;
    plain.setHtml(QString::fromStdString(strHtml));
    plain.setTextWidth(400);
    QVERIFY(!plain.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(imagePath)).isNull());

    QCOMPARE(store->Receive(strAlice, strMine, strHtml, T0 + 10), SMSG_SCAN_DONE);
    bindPage();
    openConversation(strAlice);
    const int nBefore = MessageDocument::refusedLoads();
    QVERIFY(!SaveScreenshot(page.get(), "messagepage-resources").isEmpty());
    QVERIFY(MessageDocument::refusedLoads() > nBefore); // the bubbles asked, and were refused
    MessageViewDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 100);
    const QSize size = delegate.sizeHint(option, list()->model()->index(0, 0));
    QVERIFY2(size.height() < 300, qPrintable(QString::number(size.height())));

    MessageDocument doc;
    doc.setHtml(QString::fromStdString(strHtml));
    QVERIFY(doc.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(imagePath)).isNull());
    QVERIFY(doc.resource(QTextDocument::ImageResource, QUrl("qrc:/icons/send")).isNull());
}

void MessagePageTests::unlockKeepsTheOpenConversation() {
    fillStore();
    bindPage();
    openConversation(strAlice);
    QCOMPARE(list()->model()->rowCount(), 3);
    QVERIFY(store->Encrypt());
    store->walletModel->updateStatus(); // the lock the wallet reports
    QTRY_COMPARE(model->rowCount(), 0);
    QVERIFY(store->Unlock());
    QCOMPARE(store->ScanAfterUnlock(), 0);
    QTRY_COMPARE(model->rowCount(), 4);
    // Still the open conversation's messages, not one per conversation.
    QTRY_COMPARE(column(list()->model(), MessageModel::Message), (QStringList{"alice 1", "reply to alice", "alice 2"}));
    checkMode(true);
    Child<QPushButton>(page.get(), "backButton")->click();
    QCOMPARE(table()->model()->rowCount(), 2);
}

void MessagePageTests::screenshotOfAConversation() {
    const std::string strNeighbour = store->OwnAddress("Neighbour");
    QCOMPARE(store->Receive(strNeighbour, strMine, "<p>Hello! Are you coming to the <b>market</b> on Saturday?</p>",
                            T0 + 60),
             SMSG_SCAN_DONE);
    QCOMPARE(store->Send(strMine, strNeighbour, "<p>Yes, at nine. Shall I bring the <i>apples</i>?</p>", T0 + 120), 0);
    QCOMPARE(store->Receive(strNeighbour, strMine, "<p>Please do, and see https://market.example/map</p>", T0 + 180),
             SMSG_SCAN_DONE);
    bindPage();
    openConversation(strNeighbour);
    Child<MRichTextEdit>(page.get(), "messageEdit")->setText("<p>See you there.</p>");
    QVERIFY(!SaveScreenshot(page.get(), "messagepage-conversation").isEmpty());
}

TOVALINT_GUI_TEST_MAIN(MessagePageTests)
#include "messagepage_tests.moc"

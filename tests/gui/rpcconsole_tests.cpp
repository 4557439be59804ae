// The debug console: the line splitter's table, exactly one reply per line with words and the error forms, real
// commands against a wallet of the development network through the executor's thread (getinfo, help, a wrong
// command), lines with secrets kept out of the echo and the history, the history's rules and keys, the key
// routing between the output and the input line, the byte and range texts, the information tab from the client
// model, and the console destroyed while a command waits for cs_main, its thread joined.
#include "harness/devwallet.h"
#include "harness/fakeclientmodel.h"
#include "harness/guitest.h"
#include "harness/lockholder.h"
#include "harness/screenshot.h"

#include "chain/chainstate.h"
#include "qt/rpcconsole.h"
#include "qt/rpcexecutor.h"
#include "qt/trafficgraphwidget.h"

#include <QRegularExpression>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>

#include <memory>
#include <string>
#include <vector>

// Qt has no built-in metatype for std::string, so the vector must be declared before it can be a
// column type in addColumn() and QFETCH. The macro belongs at global scope, outside the namespace
// below.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Searches the whole tree below parent by object name and type. A renamed widget or a wrong T ends
// the program through qFatal(), so callers use the result without a null check. The widget stays
// owned by its parent: don't keep the pointer beyond the console's life.
template <typename T> T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no child %s", name);
    return child;
}

// The threads of this process with the console executor's name.
QStringList ExecutorThreads() {
    // Reads Linux's /proc, where each thread has a directory named by its id. Thread names there
    // hold at most 15 characters; this one has 13 and so appears whole.
    QStringList tids;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        // comm ends in a newline, hence trimmed(). A thread that ends between the listing and this
        // open is passed over, as its file can't be opened any more.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "tovalint-cons") tids << tid;
    }
    return tids;
}

// Whether the thread waits in a futex (a mutex), not in its event loop's poll.
bool WaitsForMutex(const QString& tid) {
    // The first field of this file is the number of the system call the thread is blocked in.
    QFile syscall(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!syscall.open(QIODevice::ReadOnly)) return false;
    constexpr int FUTEX_SYSCALL_X86_64 = 202;
    // A line beginning "202 " gives true. A thread on the processor reads "running", which toInt()
    // turns into 0, and so gives false. The number holds for x86-64 only.
    return syscall.readAll().split(' ').value(0).toInt() == FUTEX_SYSCALL_X86_64;
}

} // namespace

// Qt Test calls init() and cleanup() around each test and, for tests with a _data slot, around
// each row. No row therefore sees the history, output or slider position of an earlier one. The
// helpers below are not slots, so they aren't run as tests.
class RPCConsoleTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void splitConsoleCommand_data();
    void splitConsoleCommand();
    void executorReplies_data();
    void executorReplies();
    void realCommandsThroughTheConsole();
    void secretsStayHidden();
    void history();
    void clearKeepsTheHistory();
    void keyRouting();
    void byteCounts_data();
    void byteCounts();
    void graphRanges_data();
    void graphRanges();
    void informationTab();
    void destroyedWhileACommandWaits();

private:
    void Enter(const QString& line);
    QString Output() const;
    QLineEdit* Input() const { return Child<QLineEdit>(console.get(), "lineEdit"); }

    // The console is declared after the wallet, so it is also destroyed first if the members go
    // without cleanup().
    std::unique_ptr<DevWallet> devWallet;
    std::unique_ptr<RPCConsole> console;
};

// The wallet comes first, so it is in place before the console and its executor can run a command.
void RPCConsoleTests::init() {
    devWallet = std::make_unique<DevWallet>();
    console = std::make_unique<RPCConsole>(nullptr);
    console->show();
    console->activateWindow();
    // Focus checks and shortcuts work only in an active window. If the window doesn't become
    // active, the failure here keeps the test from running.
    QVERIFY(QTest::qWaitForWindowActive(console.get()));
    // Tab 1 holds the console; informationTab() switches to 0 and 2 for the other pages.
    Child<QTabWidget>(console.get(), "tabWidget")->setCurrentIndex(1);
}

// The reverse of init(): destroying the console joins the executor's thread, so no command can
// still be using the wallet when that goes. After destroyedWhileACommandWaits() the console is
// already null and the first reset does nothing.
void RPCConsoleTests::cleanup() {
    console.reset();
    devWallet.reset();
}

// setText() replaces whatever stood in the line, then Return is delivered synchronously. On return
// the history is up to date, but the reply isn't there yet: it comes from the executor's thread,
// so tests wait for it with QTRY_ macros.
void RPCConsoleTests::Enter(const QString& line) {
    Input()->setText(line);
    QTest::keyClick(Input(), Qt::Key_Return);
}

// Plain text has lost the markup, so a test that cares about escaping must read toHtml() instead.
QString RPCConsoleTests::Output() const { return Child<QTextEdit>(console.get(), "messagesWidget")->toPlainText(); }

void RPCConsoleTests::splitConsoleCommand_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::vector<std::string>>("words");

    using V = std::vector<std::string>;
    // No words is a success, not an error; only an open quote or a trailing backslash gives false.
    QTest::newRow("empty") << "" << true << V{};
    QTest::newRow("blanks only") << " \t\n " << true << V{};
    QTest::newRow("words") << "getblock  abc\tdef\nghi" << true << V{"getblock", "abc", "def", "ghi"};
    QTest::newRow("leading and trailing blanks") << "  help  " << true << V{"help"};
    // Only a blank outside quotes ends a word. Here a, 'b c', "d e" and f touch, so they join to
    // "ab cd ef", and the blank after f starts the word g.
    QTest::newRow("quotes join what touches them") << "a'b c'\"d e\"f g" << true << V{"ab cd ef", "g"};
    QTest::newRow("the letters a and b, 'c d', then e") << "ab'c d'e" << true << V{"abc de"};
    QTest::newRow("empty quotes make a word") << "x '' \"\" y" << true << V{"x", "", "", "y"};
    QTest::newRow("inside single quotes all is plain") << "'a\\b\"c'" << true << V{"a\\b\"c"};
    QTest::newRow("escapes in double quotes") << "\"a\\\"b\\\\c\\nd\"" << true << V{"a\"b\\c\\nd"};
    // Outside quotes the backslash takes the next character as it is, so the blank doesn't split
    // and the single quote opens nothing.
    QTest::newRow("a backslash outside quotes") << "a\\ b \\'c" << true << V{"a b", "'c"};
    QTest::newRow("carriage return is a letter") << "a\rb" << true << V{"a\rb"};
    QTest::newRow("JSON in single quotes") << "sendmany '' '{\"a\":1}'" << true << V{"sendmany", "", "{\"a\":1}"};
    // Words finished before the error stay in the result: help was ended by its blank, the open
    // word get is dropped.
    QTest::newRow("unclosed double quote") << "help \"get" << false << V{"help"};
    QTest::newRow("unclosed single quote") << "'" << false << V{};
    // Here help is still unfinished when the line ends, so unlike in the row with the unclosed
    // double quote it is not in the result.
    QTest::newRow("trailing backslash") << "help\\" << false << V{};
    QTest::newRow("trailing backslash in quotes") << "\"a\\" << false << V{};
    QTest::newRow("bytes beyond ASCII") << QString::fromUtf8("label 'Grüße'") << true << V{"label", "Grüße"};
}

void RPCConsoleTests::splitConsoleCommand() {
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QFETCH(std::vector<std::string>, words);

    // The vector starts filled to prove that the function clears it, on failure too.
    std::vector<std::string> vWords{"left over"};
    // The leading :: is needed, because inside the class the plain name means this test slot and
    // hides the free function.
    QCOMPARE(::splitConsoleCommand(line.toUtf8().toStdString(), vWords), ok);
    QCOMPARE(vWords, words);
}

void RPCConsoleTests::executorReplies_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("reply"); // a text that ends in "..." is a prefix

    const QString strParseError = QStringLiteral("Parse error: unbalanced ' or \"");
    // With 0 replies expected, the category and text columns are placeholders that the test
    // doesn't reach.
    QTest::newRow("no words") << "" << 0 << 0 << "";
    QTest::newRow("blanks") << "   \t" << 0 << 0 << "";
    QTest::newRow("unknown command") << "nosuchcommand" << 1 << int(CMD_ERROR) << "Method not found (code -32601)";
    QTest::newRow("unclosed quote") << "help \"getinfo" << 1 << int(CMD_ERROR) << strParseError;
    QTest::newRow("trailing backslash") << "help getinfo\\" << 1 << int(CMD_ERROR) << strParseError;
    QTest::newRow("usage text") << "getinfo extra" << 1 << int(CMD_ERROR)
                                << "getinfo\nReturns an object containing various state info. (code -1)";
    // This error has its text after "Error: " and no code at the end, unlike the rows with "(code
    // ...)".
    QTest::newRow("a parameter that is no number")
        << "getblockhash abc" << 1 << int(CMD_ERROR) << "Error: Error parsing JSON:abc";
    QTest::newRow("a string reply is shown as it is")
        << "help getinfo" << 1 << int(CMD_REPLY) << "getinfo\nReturns an object containing various state info.";
    QTest::newRow("an object reply is pretty JSON") << "getinfo" << 1 << int(CMD_REPLY) << "{\n    \"version\" : \"...";
    // A null result still sends one reply, with empty text. That sets it apart from a line without
    // words, which sends none.
    QTest::newRow("a null reply is empty") << "keypoolrefill" << 1 << int(CMD_REPLY) << "";
    // Dots at the front turn the match round: only the end of the reply, "(code -15)", is
    // compared.
    QTest::newRow("a wallet error") << "walletlock" << 1 << int(CMD_ERROR) << "...(code -15)";
}

// Drives an executor without console or thread. request() has emitted its reply by the time it
// returns, so the spy can be read straight away.
void RPCConsoleTests::executorReplies() {
    QFETCH(QString, line);
    QFETCH(int, replies);
    QFETCH(int, category);
    QFETCH(QString, reply);

    RPCExecutor executor;
    QSignalSpy spy(&executor, &RPCExecutor::reply);
    executor.request(line);
    QCOMPARE(spy.count(), replies);
    // Without this return, spy[0] would index an empty list.
    if (replies == 0) return;
    QCOMPARE(spy[0][0].toInt(), category);
    const QString strReply = spy[0][1].toString();
    // chopped(3) and mid(3) cut the dots off: "...(code -15)" becomes "(code -15)" and must end
    // the reply. The whole reply is the failure message, as the expected part alone would not tell
    // what came.
    if (reply.endsWith(QLatin1String("...")))
        QVERIFY2(strReply.startsWith(reply.chopped(3)), qPrintable(strReply));
    else if (reply.startsWith(QLatin1String("...")))
        QVERIFY2(strReply.endsWith(reply.mid(3)), qPrintable(strReply));
    else
        QCOMPARE(strReply, reply);
}

void RPCConsoleTests::realCommandsThroughTheConsole() {
    const QString strWelcome = Output();
    QVERIFY(strWelcome.contains(QStringLiteral("Welcome to the Tovalint RPC console.")));
    Enter(QStringLiteral("getinfo"));
    Enter(QStringLiteral("help"));
    Enter(QStringLiteral("nosuchcommand <b>"));
    Enter(QStringLiteral("   "));
    // The replies come from the executor's thread, in the order the lines were entered.
    QTRY_VERIFY(Output().contains(QStringLiteral("Method not found (code -32601)")));
    // One snapshot, so that the three positions below refer to the same text.
    const QString strOutput = Output();
    const int nInfo = strOutput.indexOf(QStringLiteral("\"version\" : "));
    const int nHelp = strOutput.indexOf(QStringLiteral("verifymessage <tovalintaddress>"));
    const int nWrong = strOutput.indexOf(QStringLiteral("Method not found"));
    // indexOf() gives -1 for a text that isn't there, and -1 fails each of these comparisons, so
    // this checks presence as well as order.
    QVERIFY2(nInfo > 0 && nHelp > nInfo && nWrong > nHelp, qPrintable(strOutput));
    QVERIFY(strOutput.contains(QStringLiteral("\"testnet\" : true")));
    // The request rows show the text as typed, markup escaped; a line of blanks has a row and no reply.
    QVERIFY(Child<QTextEdit>(console.get(), "messagesWidget")->toHtml().contains(QStringLiteral("&lt;b&gt;")));
    // Each row starts with the time of day.
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"), QRegularExpression::MultilineOption);
    QCOMPARE(strOutput.count(time), 8); // the welcome, four requests and three replies
    // Pretty JSON keeps its indent.
    QVERIFY(strOutput.contains(QStringLiteral("\n    \"version\" : ")));
    SaveScreenshot(console.get(), QStringLiteral("rpcconsole_console"));
}

void RPCConsoleTests::secretsStayHidden() {
    Enter(QStringLiteral("walletpassphrase 'my secret words' 60"));
    Enter(QStringLiteral("importprivkey 5KsecretKeyText label"));
    // The last quote is left open on purpose: the line can't be split into words, and its secret
    // must stay hidden all the same.
    Enter(QStringLiteral("walletpassphrasechange \"old secret\" \"new secret"));
    Enter(QStringLiteral("getblockcount"));
    Enter(QStringLiteral("nosuchcommand"));
    // The replies come in order: the last one means all are in.
    QTRY_VERIFY(Output().contains(QStringLiteral("Method not found")));
    const QString strOutput = Output();
    // Searches the whole output, so an error reply that quoted a parameter would fail here too.
    QVERIFY(!strOutput.contains(QStringLiteral("secret")));
    QVERIFY(strOutput.contains(QStringLiteral("walletpassphrase ********")));
    QVERIFY(strOutput.contains(QStringLiteral("importprivkey ********")));
    QVERIFY(strOutput.contains(QStringLiteral("walletpassphrasechange ********")));
    // The commands still ran: an unencrypted wallet refuses the passphrase.
    QVERIFY(strOutput.contains(QStringLiteral("running with an unencrypted wallet")));
    // The three lines with secrets are missing altogether; they aren't kept in a masked form.
    QCOMPARE(console->commandHistory(),
             (QStringList{QStringLiteral("getblockcount"), QStringLiteral("nosuchcommand")}));
    // Nothing brings the line back: neither the history nor undo.
    QTest::keyClick(Input(), Qt::Key_Up);
    QTest::keyClick(Input(), Qt::Key_Up);
    // There are two entries, so the third Up has nowhere to go and the line stays at the oldest.
    QTest::keyClick(Input(), Qt::Key_Up);
    QCOMPARE(Input()->text(), QStringLiteral("getblockcount"));
    // One step more than needed: the first Down shows nosuchcommand, the second the empty line,
    // and the third must leave it empty.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(Input(), Qt::Key_Down);
    Input()->undo();
    QCOMPARE(Input()->text(), QString());
}

void RPCConsoleTests::history() {
    // An empty line does nothing: no row, no entry.
    const QString strBefore = Output();
    // Only a truly empty line is ignored; a line of blanks gets a row, as
    // realCommandsThroughTheConsole() counts.
    Enter(QString());
    QCOMPARE(Output(), strBefore);
    QVERIFY(console->commandHistory().isEmpty());

    Enter(QStringLiteral("help a"));
    Enter(QStringLiteral("help b"));
    Enter(QStringLiteral("help a"));
    // Entering "help a" again moves it to the newest end instead of adding a second copy, so two
    // entries remain from three lines.
    QCOMPARE(console->commandHistory(), (QStringList{QStringLiteral("help b"), QStringLiteral("help a")}));
    // These are exactly as many new lines as the history holds, numbered 0 to 49, so they push out
    // "help b" and "help a" and leave "help 0" as the oldest.
    for (int i = 0; i < RPCConsole::CONSOLE_HISTORY; ++i)
        Enter(QStringLiteral("help %1").arg(i));
    QCOMPARE(console->commandHistory().size(), RPCConsole::CONSOLE_HISTORY);
    QCOMPARE(console->commandHistory().first(), QStringLiteral("help 0"));
    QCOMPARE(console->commandHistory().last(), QStringLiteral("help 49"));

    // Up walks back and stops at the oldest; Down walks forward to an empty line and stays there.
    QTest::keyClick(Input(), Qt::Key_Up);
    QCOMPARE(Input()->text(), QStringLiteral("help 49"));
    // 60 steps exceed the 50 entries, so the walk runs against its end, which must neither wrap
    // round nor clear the line.
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(Input(), Qt::Key_Up);
    QCOMPARE(Input()->text(), QStringLiteral("help 0"));
    QTest::keyClick(Input(), Qt::Key_Down);
    QCOMPARE(Input()->text(), QStringLiteral("help 1"));
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(Input(), Qt::Key_Down);
    QCOMPARE(Input()->text(), QString());
    QTest::keyClick(Input(), Qt::Key_Up);
    QCOMPARE(Input()->text(), QStringLiteral("help 49"));
    // A line entered from the history moves to the newest end and the walk starts over.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(Input(), Qt::Key_Up);
    QCOMPARE(Input()->text(), QStringLiteral("help 44"));
    QTest::keyClick(Input(), Qt::Key_Return);
    QCOMPARE(console->commandHistory().last(), QStringLiteral("help 44"));
    QTest::keyClick(Input(), Qt::Key_Up);
    QCOMPARE(Input()->text(), QStringLiteral("help 44"));
    QTest::keyClick(Input(), Qt::Key_Up);
    QCOMPARE(Input()->text(), QStringLiteral("help 49"));
}

void RPCConsoleTests::clearKeepsTheHistory() {
    const QString strWelcome = Output();
    Enter(QStringLiteral("help getinfo"));
    QTRY_VERIFY(Output().contains(QStringLiteral("Returns an object")));
    QTest::keyClick(Input(), Qt::Key_L, Qt::ControlModifier);
    // A button's shortcut clicks it a moment later, as the button is shown pressed first.
    // The clock may have moved on since the first welcome: its time stamps are left out of the comparison.
    const auto withoutTimes = [](QString text) {
        // The text is taken by value, so replace() changes only the lambda's copy. Both sides of a
        // comparison must go through it.
        return text.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")), QStringLiteral("hh:mm:ss"));
    };
    QTRY_COMPARE(withoutTimes(Output()), withoutTimes(strWelcome));
    QTest::keyClick(Input(), Qt::Key_Up);
    QCOMPARE(Input()->text(), QStringLiteral("help getinfo"));
    // The line still holds the recalled command, so this click shows that the button empties the
    // input as well as the output. It acts at once, so no waiting is needed.
    QTest::mouseClick(Child<QPushButton>(console.get(), "clearButton"), Qt::LeftButton);
    QVERIFY(Input()->text().isEmpty());
    QCOMPARE(withoutTimes(Output()), withoutTimes(strWelcome));
}

void RPCConsoleTests::keyRouting() {
    auto* messages = Child<QTextEdit>(console.get(), "messagesWidget");
    // A letter typed into the output lands in the input line, with the focus.
    messages->setFocus();
    QTest::keyClick(messages, Qt::Key_G);
    QTRY_COMPARE(Input()->text(), QStringLiteral("g"));
    QVERIFY(Input()->hasFocus());
    // So does a paste, by either key.
    QApplication::clipboard()->setText(QStringLiteral("etinfo"));
    // The routed key moved the focus to the input line, so it has to go back to the output before
    // each further key.
    messages->setFocus();
    QTest::keyClick(messages, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(Input()->text(), QStringLiteral("getinfo"));
    messages->setFocus();
    QTest::keyClick(messages, Qt::Key_Insert, Qt::ShiftModifier);
    // The second paste is added at the cursor, behind the first: "getinfo" and "etinfo".
    QTRY_COMPARE(Input()->text(), QStringLiteral("getinfoetinfo"));
    // A capital typed with Shift, Up and Tab are the output's own.
    messages->setFocus();
    QTest::keyClick(messages, Qt::Key_X, Qt::ShiftModifier, -1);
    QTest::keyClick(messages, Qt::Key_Up);
    // Nothing is meant to happen here, so there is nothing to wait for. Running the pending events
    // gives a wrongly forwarded key the time to arrive before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(Input()->text(), QStringLiteral("getinfoetinfo"));
    QVERIFY(messages->hasFocus());

    // Page Up and Down in the input line scroll the output.
    for (int i = 0; i < 40; ++i)
        console->message(CMD_REPLY, QStringLiteral("line %1").arg(i));
    // Starts from the very end, so that nBottom is the position Page Down must come back to.
    console->scrollToEnd();
    QScrollBar* scrollBar = messages->verticalScrollBar();
    const int nBottom = scrollBar->value();
    // Zero would mean that all rows fit without scrolling, and the Page Up check below could not
    // succeed.
    QVERIFY(nBottom > 0);
    Input()->setFocus();
    QTest::keyClick(Input(), Qt::Key_PageUp);
    QTRY_VERIFY(scrollBar->value() < nBottom);
    QTest::keyClick(Input(), Qt::Key_PageDown);
    QTRY_COMPARE(scrollBar->value(), nBottom);
    QCOMPARE(Input()->text(), QStringLiteral("getinfoetinfo"));
}

void RPCConsoleTests::byteCounts_data() {
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << quint64(0) << "0 B";
    QTest::newRow("1023") << quint64(1023) << "1023 B";
    QTest::newRow("1024") << quint64(1024) << "1 KB";
    // The division drops the rest instead of rounding: 1535 / 1024 gives 1, although the value is
    // almost 1.5 KB.
    QTest::newRow("1535 drops the rest") << quint64(1535) << "1 KB";
    QTest::newRow("1048575") << quint64(1048575) << "1023 KB";
    QTest::newRow("1048576") << quint64(1048576) << "1 MB";
    QTest::newRow("1073741823") << quint64(1073741823) << "1023 MB";
    QTest::newRow("1073741824") << quint64(1073741824) << "1 GB";
    // The cast on the first factor makes the whole product 64-bit. 5 * 2^40 bytes are 5120 GB: GB
    // is the largest unit and the number simply grows.
    QTest::newRow("beyond 32 bits") << quint64(5) * 1073741824 * 1024 << "5120 GB";
}

void RPCConsoleTests::byteCounts() {
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(RPCConsole::formatByteCount(bytes), text);
}

// One slider step is five minutes, so 13 steps are 65 minutes, "1 h 5 m". A part that is zero is
// left out, and a full day stays in hours.
void RPCConsoleTests::graphRanges_data() {
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("minutes");

    QTest::newRow("first step") << 1 << "5 m" << 5;
    QTest::newRow("the start") << 6 << "30 m" << 30;
    QTest::newRow("11 steps") << 11 << "55 m" << 55;
    QTest::newRow("an hour") << 12 << "1 h" << 60;
    QTest::newRow("an hour and five minutes") << 13 << "1 h 5 m" << 65;
    QTest::newRow("a day") << 288 << "24 h" << 1440;
}

void RPCConsoleTests::graphRanges() {
    QFETCH(int, slider);
    QFETCH(QString, label);
    QFETCH(int, minutes);

    auto* graph = Child<TrafficGraphWidget>(console.get(), "trafficGraph");
    auto* rangeSlider = Child<QSlider>(console.get(), "sldGraphRange");
    // Every row gets a new console, so the starting values can be checked before each move.
    QCOMPARE(rangeSlider->value(), 6);
    QCOMPARE(graph->rangeMinutes(), 30);
    QCOMPARE(Child<QLabel>(console.get(), "lblGraphRange")->text(), QStringLiteral("30 m"));
    // A slider sends no change signal when it is set to the value it already has. The row for 6
    // equals the start, so it goes to 7 first and then really moves back.
    rangeSlider->setValue(slider == 6 ? 7 : slider);
    rangeSlider->setValue(slider);
    QCOMPARE(Child<QLabel>(console.get(), "lblGraphRange")->text(), label);
    QCOMPARE(graph->rangeMinutes(), minutes);
}

void RPCConsoleTests::informationTab() {
    // Before a model: every value is "N/A", but the libraries' versions.
    for (const char* name : {"clientName", "clientVersion", "buildDate", "startupTime", "numberOfConnections",
                             "numberOfBlocks", "totalBlocks", "lastBlockTime"})
        QCOMPARE(Child<QLabel>(console.get(), name)->text(), QStringLiteral("N/A"));
    QVERIFY(Child<QLabel>(console.get(), "openSSLVersion")->text().startsWith(QStringLiteral("OpenSSL 3.")));
    QVERIFY(Child<QLabel>(console.get(), "berkeleyDBVersion")->text().startsWith(QStringLiteral("Berkeley DB 5.3")));

    // The fields are filled before binding, because the console reads peers, network and byte
    // totals while it binds.
    FakeClientModel model;
    model.nPeers = 3;
    model.fTestNet = true;
    model.nBytesIn = 1536;
    model.nBytesOut = 3 * 1048576;
    model.lastBlock = QDateTime::fromSecsSinceEpoch(1600000000);
    console->bindClientModel(&model);
    QCOMPARE(Child<QLabel>(console.get(), "numberOfConnections")->text(), QStringLiteral("3"));
    QVERIFY(Child<QCheckBox>(console.get(), "isTestNet")->isChecked());
    QCOMPARE(Child<QLabel>(console.get(), "clientVersion")->text(), model.fullVersionText());
    QCOMPARE(Child<QLabel>(console.get(), "clientName")->text(), model.clientNameText());
    QCOMPARE(Child<QLabel>(console.get(), "startupTime")->text(), model.startupTime());
    // 1536 bytes are cut to 1 KB, by the same rule as in byteCounts().
    QCOMPARE(Child<QLabel>(console.get(), "lblBytesIn")->text(), QStringLiteral("1 KB"));
    QCOMPARE(Child<QLabel>(console.get(), "lblBytesOut")->text(), QStringLiteral("3 MB"));
    // The block figures wait for the model's first signal.
    QCOMPARE(Child<QLabel>(console.get(), "numberOfBlocks")->text(), QStringLiteral("N/A"));
    emit model.numBlocksChanged(120, 0);
    QCOMPARE(Child<QLabel>(console.get(), "numberOfBlocks")->text(), QStringLiteral("120"));
    // A total of 0 counts as unknown and leaves "N/A"; 150 in the next signal replaces it.
    QCOMPARE(Child<QLabel>(console.get(), "totalBlocks")->text(), QStringLiteral("N/A"));
    QCOMPARE(Child<QLabel>(console.get(), "lastBlockTime")->text(), model.lastBlock.toString());
    emit model.numBlocksChanged(120, 150);
    QCOMPARE(Child<QLabel>(console.get(), "totalBlocks")->text(), QStringLiteral("150"));
    // The model's own nPeers is still 3, so the 8 shown proves that the label follows the signal's
    // argument. The byte totals below work the same way.
    emit model.numConnectionsChanged(8);
    QCOMPARE(Child<QLabel>(console.get(), "numberOfConnections")->text(), QStringLiteral("8"));
    emit model.bytesChanged(2048, 1073741824);
    QCOMPARE(Child<QLabel>(console.get(), "lblBytesIn")->text(), QStringLiteral("2 KB"));
    QCOMPARE(Child<QLabel>(console.get(), "lblBytesOut")->text(), QStringLiteral("1 GB"));

    auto* tabs = Child<QTabWidget>(console.get(), "tabWidget");
    tabs->setCurrentIndex(0);
    SaveScreenshot(console.get(), QStringLiteral("rpcconsole_information"));
    tabs->setCurrentIndex(2);
    auto* graph = Child<TrafficGraphWidget>(console.get(), "trafficGraph");
    // Calls updateRates() by hand after each growth, so the test doesn't have to wait for 300
    // samples. The remainders make the steps uneven, 400000 to 454000 bytes in and 90000 to 150000
    // out, so the curves aren't flat.
    for (int i = 0; i < 300; ++i) {
        model.nBytesIn += 400000 + 9000 * (i % 7);
        model.nBytesOut += 90000 + 30000 * (i % 3);
        graph->updateRates();
    }
    SaveScreenshot(console.get(), QStringLiteral("rpcconsole_traffic"));
    // The model is a local and goes at the end of this slot, while the console lives until
    // cleanup(), so it must let go of the model first.
    console->bindClientModel(nullptr);
}

void RPCConsoleTests::destroyedWhileACommandWaits() {
    // Exactly one thread must exist beforehand, or the empty list at the end would prove nothing.
    QCOMPARE(ExecutorThreads().size(), 1);
    const QString strTid = ExecutorThreads().value(0);
    auto holder = std::make_unique<LockHolder>(cs_main);
    // getinfo waits for cs_main on the executor's thread; the console goes meanwhile.
    Enter(QStringLiteral("getinfo"));
    // Waits until the command is really stuck on the lock. Destroying the console earlier could
    // catch the thread still idle and miss the case.
    QTRY_VERIFY(WaitsForMutex(strTid));
    // Both ends live in this thread, so the lambda runs inside the emit, while the console is
    // being destroyed. Released sooner, the command could finish before the destruction began;
    // without the release, the join would wait on a thread that waits for the lock. The holder is
    // captured by reference and must outlive the console.
    connect(console.get(), &RPCConsole::stopExecutor, this, [&holder]() { holder->Release(); });
    console.reset();
    // The thread was joined before the console was gone.
    QVERIFY(ExecutorThreads().isEmpty());
    // Shows that the signal freed the lock and not the holder's own time limit, which would let
    // the join finish as well.
    QVERIFY(!holder->TimedOut());
    holder.reset();
    // Replies of the command, if any, reach no one.
    QCoreApplication::processEvents();
}

TOVALINT_GUI_TEST_MAIN(RPCConsoleTests)
#include "rpcconsole_tests.moc"

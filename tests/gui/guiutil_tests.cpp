// The shared services of the interface: HTML escaping and plain tool tips, the rich-text tool-tip filter at its
// length edge, the save-name suffix rule through the file-dialog seam, copying a selected cell, the connection
// type for core threads, the covered-window test, the log and configuration files through the desktop seam, the
// XDG autostart entry, the usage box and the address field set-up.
#include "harness/clipboardprobe.h"
#include "harness/filedialogstub.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"

#include "qt/ardlumeaddressvalidator.h"
#include "qt/desktopseams.h"
#include "qt/guiutil.h"
#include "qt/helpmessagebox.h"
#include "qt/tooltiptorichtextfilter.h"
#include "qt/xdgautostart.h"

#include "util/options.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTextDocument>
#include <QThread>

namespace {

// Parses the rich text and reads it back as plain text, so a test compares what a reader would
// see: &lt; turns back into <, and a <br> into a line feed.
QString PlainTextOf(const QString& richText) {
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

} // namespace

// Qt Test runs the private slots; one ending in _data fills a table, and the slot of the same name
// without the ending runs once for each row. The class carries Q_OBJECT inside a .cpp file, so the
// moc output is included at the end, after the class.
class GuiUtilTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escapeHtml();
    void plainTextToolTipShowsMarkupAsText();
    void toolTipFilter_data();
    void toolTipFilter();
    void saveFileNameSuffix_data();
    void saveFileNameSuffix();
    void saveFileNameStartsInDocuments();
    void copySelectedColumn();
    void crossThreadConnectionType();
    void windowIsCovered();
    void logAndConfigFiles();
    void startOnLogin();
    void autostartExecQuoting_data();
    void autostartExecQuoting();
    void autostartEntryText();
    void usageBox();
    void addressEditAndDates();
};

// Line feeds pass through unless the second argument is true; then a <br> goes in front and the
// line feed itself stays, so "one\n" becomes "one<br>\n".
void GuiUtilTests::escapeHtml() {
    QCOMPARE(GUIUtil::escapeHtml(QStringLiteral("<a href=\"x\">&</a>")),
             QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
    QCOMPARE(GUIUtil::escapeHtml(QStringLiteral("one\ntwo")), QStringLiteral("one\ntwo"));
    QCOMPARE(GUIUtil::escapeHtml(QStringLiteral("one\n<two>"), true), QStringLiteral("one<br>\n&lt;two&gt;"));
    // The std::string is read as UTF-8: the two bytes c3 bc must come back as one character, not
    // as two Latin-1 ones.
    QCOMPARE(GUIUtil::escapeHtmlStd("Z\xc3\xbcrich & <b>", true), QString::fromUtf8("Z\u00fcrich &amp; &lt;b&gt;"));
}

// A short outside text that looks like markup (a label from a URI) reads as the same text in its tool tip.
void GuiUtilTests::plainTextToolTipShowsMarkupAsText() {
    for (const QString& text :
         {QStringLiteral("<b>bold</b>"), QStringLiteral("<img src=\"x.png\">"), QStringLiteral("<i>c</i> & d\ne")}) {
        // The sample must be one that Qt would take for markup if it were handed over raw;
        // otherwise the row would prove nothing about escaping.
        QVERIFY(Qt::mightBeRichText(text));
        const QString tooltip = GUIUtil::plainTextToolTip(text);
        // The last sample also covers the line break: HTML folds a bare line feed into a blank, so
        // the text only comes back equal if the break was written as markup.
        QCOMPARE(PlainTextOf(tooltip), text);
        // The leading tag makes Qt treat the tip as rich text. Without it, a short escaped text
        // could be guessed to be plain and show its entities literally.
        QVERIFY(tooltip.startsWith(QLatin1String("<qt>")));
    }
}

// The rows are made for a threshold of 10 characters, the number toolTipFilter() gives its filter,
// so the two must change together.
void GuiUtilTests::toolTipFilter_data() {
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("shown");
    const QString exact = QString(10, QLatin1Char('a'));
    QTest::newRow("exactly the threshold stays plain") << exact << exact;
    QTest::newRow("one more is wrapped") << exact + "b"
                                         << "<qt>" + exact + "b<qt/>";
    // Fifteen characters, so over the threshold. The lone < does not make it markup, and it is
    // escaped before it is wrapped.
    QTest::newRow("escaped, line breaks kept") << "a < b & c\nd \"e\""
                                               << "<qt>a &lt; b &amp; c<br>\nd &quot;e&quot;<qt/>";
    // With 19 characters this is over the threshold too, so it is the markup and not the length
    // that leaves it alone.
    QTest::newRow("already <qt>") << "<qt>0123456789</qt>"
                                  << "<qt>0123456789</qt>";
    QTest::newRow("rich text stays") << "<b>0123456789</b>"
                                     << "<b>0123456789</b>";
    QTest::newRow("short plain text") << "short"
                                      << "short";
}

void GuiUtilTests::toolTipFilter() {
    QFETCH(QString, tooltip);
    QFETCH(QString, shown);
    GUIUtil::ToolTipToRichTextFilter filter(10);
    // Installed on the application, the filter sees the events of every widget on this thread.
    // QWidget::setToolTip sends its change event at once, so the label can be read straight
    // afterwards without turning the event loop.
    qApp->installEventFilter(&filter);
    QLabel label;
    label.setToolTip(tooltip);
    QCOMPARE(label.toolTip(), shown);
    // Changing it again to the wrapped text does not wrap it twice.
    label.setToolTip(label.toolTip());
    QCOMPARE(label.toolTip(), shown);
    qApp->removeEventFilter(&filter);
}

// The columns are the path the dialog answers, the filter picked in it, the path askSaveFileName
// must return and the suffix it must report.
void GuiUtilTests::saveFileNameSuffix_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("suffix");
    const QString csv = QStringLiteral("Comma separated file (*.csv)");
    QTest::newRow("suffix appended") << "/tmp/out" << csv << "/tmp/out.csv"
                                     << "csv";
    // The reported suffix belongs to the filter, not to the path: it is csv although the file
    // stays out.txt.
    QTest::newRow("own suffix kept") << "/tmp/out.txt" << csv << "/tmp/out.txt"
                                     << "csv";
    QTest::newRow("trailing point gets only the suffix") << "/tmp/out." << csv << "/tmp/out.csv"
                                                         << "csv";
    // An empty answer stands for a cancelled dialog. No suffix may be added to it, or the caller
    // would get the path ".csv" instead of an empty one; the filter's suffix is reported all the
    // same.
    QTest::newRow("cancelled") << "" << csv << ""
                               << "csv";
    // A bare * names no suffix, so the path comes back as it was and the reported suffix is empty.
    QTest::newRow("filter without a suffix") << "/tmp/out"
                                             << "All files (*)"
                                             << "/tmp/out"
                                             << "";
    QTest::newRow("no filter picked") << "/tmp/out"
                                      << ""
                                      << "/tmp/out"
                                      << "";
    QTest::newRow("several patterns: the first") << "/tmp/qr"
                                                 << "PNG Image (*.png *.PNG)"
                                                 << "/tmp/qr.png"
                                                 << "png";
    // Only a point after the last slash counts. Searching the whole path would find the one in
    // v1.2, take "2/out" for a suffix and append nothing.
    QTest::newRow("point in a folder name") << "/tmp/v1.2/out" << csv << "/tmp/v1.2/out.csv"
                                            << "csv";
}

void GuiUtilTests::saveFileNameSuffix() {
    QFETCH(QString, answer);
    QFETCH(QString, picked);
    QFETCH(QString, result);
    QFETCH(QString, suffix);
    FileDialogStub stub(answer, picked);
    // The start value differs from every expected suffix, so a row that expects an empty one fails
    // if the function leaves the variable alone.
    QString selectedSuffix = QStringLiteral("untouched");
    QCOMPARE(
        GUIUtil::askSaveFileName(nullptr, QStringLiteral("Export"), QStringLiteral("/srv"), picked, &selectedSuffix),
        result);
    QCOMPARE(selectedSuffix, suffix);
    // There must be a recorded call before LastCall() is looked at.
    QVERIFY(!stub.Calls().isEmpty());
    QCOMPARE(stub.LastCall().caption, QStringLiteral("Export"));
    QCOMPARE(stub.LastCall().dir, QStringLiteral("/srv"));
}

// An empty folder argument falls back to the Documents folder. The call also leaves out the suffix
// pointer, which is therefore optional.
void GuiUtilTests::saveFileNameStartsInDocuments() {
    FileDialogStub stub{QString(), QString()};
    QCOMPARE(GUIUtil::askSaveFileName(nullptr, QStringLiteral("Export"), QString(), QString()), QString());
    QVERIFY(!stub.Calls().isEmpty());
    QCOMPARE(stub.LastCall().dir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(stub.LastCall().dir.startsWith(GuiTestHome()));
}

void GuiUtilTests::copySelectedColumn() {
    QStandardItemModel model(2, 2);
    model.setData(model.index(0, 1), QStringLiteral("first address"), Qt::EditRole);
    model.setData(model.index(1, 1), QStringLiteral("second address"), Qt::EditRole);
    model.setData(model.index(1, 0), QStringLiteral("shown label"), Qt::DisplayRole);
    QTableView view;
    view.setModel(&model);
    // Selecting a row selects its cells in both columns, so one selection serves the reads of
    // column 1 and of column 0 below.
    view.setSelectionBehavior(QAbstractItemView::SelectRows);

    {
        // Without a selected row, and likewise without a view, the text is empty and the clipboard
        // must stay as it was rather than be overwritten with an empty text.
        ClipboardProbe clipboard;
        GUIUtil::copySelectedColumn(&view, 1);
        QVERIFY(!clipboard.Changed());
        QCOMPARE(GUIUtil::selectedRowText(&view, 1), QString());
        GUIUtil::copySelectedColumn(nullptr, 1);
        QVERIFY(!clipboard.Changed());
        QCOMPARE(GUIUtil::selectedRowText(nullptr, 1), QString());
    }
    {
        // A new probe sets the marker again, so the text found below can only come from the copy
        // in this block.
        ClipboardProbe clipboard;
        view.selectRow(1);
        GUIUtil::copySelectedColumn(&view, 1);
        QCOMPARE(clipboard.Text(), QStringLiteral("second address"));
        QCOMPARE(GUIUtil::selectedRowText(&view, 0, Qt::DisplayRole), QStringLiteral("shown label"));
    }
}

// The answer depends on the calling thread. On the interface thread it must be a direct call,
// because a blocking queued connection to a receiver on the same thread would wait for itself
// forever; any other thread has to block until the interface thread has run the slot.
void GuiUtilTests::crossThreadConnectionType() {
    QCOMPARE(GUIUtil::crossThreadConnectionType(), Qt::DirectConnection);
    // AutoConnection is neither of the two answers, so the last check fails if the thread never
    // stores its result.
    Qt::ConnectionType other = Qt::AutoConnection;
    QThread* thread = QThread::create([&other] { other = GUIUtil::crossThreadConnectionType(); });
    thread->start();
    // Once wait() returns true the thread has finished, so reading its result needs no lock and
    // the thread object may be deleted. The limit of ten seconds keeps a hang from stopping the
    // whole run.
    QVERIFY(thread->wait(10000));
    delete thread;
    QCOMPARE(other, Qt::BlockingQueuedConnection);
}

void GuiUtilTests::windowIsCovered() {
    QWidget window;
    window.setGeometry(100, 100, 200, 150);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!GUIUtil::windowIsCovered(&window));

    // Another window over its bottom right corner covers it.
    QWidget over;
    // The first window spans x 100 to 299 and y 100 to 249; this one starts at (250, 200), so they
    // share a 50 by 50 patch that includes the first one's bottom right corner.
    over.setGeometry(250, 200, 100, 100);
    over.show();
    over.raise();
    QVERIFY(QTest::qWaitForWindowExposed(&over));
    QVERIFY(GUIUtil::windowIsCovered(&window));
    // A hidden window no longer counts, though it still exists with the same geometry.
    over.hide();
    QVERIFY(!GUIUtil::windowIsCovered(&window));

    // A window partly beyond the screen shows nothing at its outer corners.
    window.move(-150, 100);
    // At x = -150 a window 200 wide keeps only its last 50 columns on the screen, so both left
    // corners lie outside it and no other window is needed for the answer.
    QVERIFY(GUIUtil::windowIsCovered(&window));
}

// The two files are treated differently when missing: the log is not opened and not created, while
// the configuration is created empty and then opened.
void GuiUtilTests::logAndConfigFiles() {
    const QString dataDir = QString::fromStdString(GetDataDirectory().string());
    // This check has to come before the removals below, which would otherwise delete the log and
    // configuration of a real data directory.
    QVERIFY(dataDir.startsWith(GuiTestHome()));
    const QString logPath = QDir(dataDir).filePath(QStringLiteral("debug.log"));
    const QString confPath = QDir(dataDir).filePath(QStringLiteral("zorvconf.txt"));
    QFile::remove(logPath);
    QFile::remove(confPath);

    // Collects the addresses that would go to the desktop, so the test can count and compare them.
    OpenedFiles opened;
    GUIUtil::openLogFile();
    QVERIFY(opened.urls.isEmpty());
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.close();
    GUIUtil::openLogFile();
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(logPath)});

    GUIUtil::editConfigFile();
    QVERIFY(QFileInfo::exists(confPath));
    QCOMPARE(QFileInfo(confPath).size(), qint64(0));
    QCOMPARE(opened.urls.last(), QUrl::fromLocalFile(confPath));

    // An existing configuration is opened as it is.
    QFile conf(confPath);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("rpcuser=tv\n");
    conf.close();
    GUIUtil::editConfigFile();
    // The line written above is 11 bytes long, its line feed included; the same size afterwards
    // shows that the file was not emptied.
    QCOMPARE(QFileInfo(confPath).size(), qint64(11));
}

void GuiUtilTests::startOnLogin() {
    const QString folder = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("autostart"));
    // The folder is removed with all its contents further down, so it must be proved to lie in the
    // test's home first.
    QVERIFY(folder.startsWith(GuiTestHome()));
    const QString path = QDir(folder).filePath(QStringLiteral("tovalint.desktop"));
    QCOMPARE(GUIUtil::startupShortcutPath(), path);

    // Off without an entry: success, nothing there; asking leaves no folder behind.
    QVERIFY(GUIUtil::setStartOnLogin(false));
    QVERIFY(!GUIUtil::startsOnLogin());
    QVERIFY(!QFileInfo::exists(folder));

    // On makes the folder it needs.
    QVERIFY(GUIUtil::setStartOnLogin(true));
    QVERIFY(GUIUtil::startsOnLogin());
    // The desktop reads it as a desktop entry: QSettings' INI reader stands in for it here.
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    const QString program = QCoreApplication::applicationFilePath();
    // The expected value goes through the same quoting function as the entry, because the path of
    // the test program depends on where it was built. The quoting itself is checked against fixed
    // texts in autostartExecQuoting().
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), XdgAutostart::QuoteExecArgument(program) + " -min");
    QCOMPARE(entry.value(QStringLiteral("Path")).toString(), QFileInfo(program).absolutePath());

    // Asked again, the entry is written anew; off removes it.
    QVERIFY(GUIUtil::setStartOnLogin(true));
    QVERIFY(GUIUtil::startsOnLogin());
    QVERIFY(GUIUtil::setStartOnLogin(false));
    QVERIFY(!GUIUtil::startsOnLogin());
    QVERIFY(!QFileInfo::exists(path));

    // Where the autostart folder cannot be made (a file is in its way), the entry cannot be written, and that is
    // reported.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!GUIUtil::setStartOnLogin(true));
    QVERIFY(!GUIUtil::startsOnLogin());
    // The blocking file goes away again, so that the folder can be made by whatever runs next in
    // this home.
    QVERIFY(QFile::remove(folder));
}

// A blank or a reserved character puts the whole argument in double quotes, and inside them a
// double quote, backtick, dollar or backslash gets a backslash in front. A percent sign is doubled
// but calls for no quotes by itself.
void GuiUtilTests::autostartExecQuoting_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain path") << "/usr/bin/tovalint-qt"
                                << "/usr/bin/tovalint-qt";
    QTest::newRow("blank") << "/opt/my wallet/tovalint-qt"
                           << "\"/opt/my wallet/tovalint-qt\"";
    QTest::newRow("dollar and backtick") << "/opt/$HOME/`x`"
                                         << "\"/opt/\\$HOME/\\`x\\`\"";
    QTest::newRow("double quote and backslash") << "/a\"b\\c"
                                                << "\"/a\\\"b\\\\c\"";
    // In an Exec line %f stands for a file name that the desktop fills in; doubled, it stays a
    // literal percent sign followed by f.
    QTest::newRow("percent is no field code") << "/opt/100%/%f"
                                              << "/opt/100%%/%%f";
    QTest::newRow("semicolon") << "/a;rm"
                               << "\"/a;rm\"";
    // Without the quotes an empty argument would vanish from the command line.
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void GuiUtilTests::autostartExecQuoting() {
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(XdgAutostart::QuoteExecArgument(argument), quoted);
}

// The Exec value is a string value too: its backslashes are doubled once more, and a line break cannot start a
// key of its own.
void GuiUtilTests::autostartEntryText() {
    // The program path holds one backslash. Quoting for Exec makes it two and escaping the string
    // value makes it four, written as eight in the C++ literal below. The folder gets only the
    // second step, so its one backslash becomes two, and its line feed becomes a backslash and an
    // n, which keeps "Exec=x" inside the Path line.
    const QString text = XdgAutostart::EntryText(QStringLiteral("Tovalint"), QStringLiteral("/opt/a\\b c/tovalint-qt"),
                                                 {QStringLiteral("-min")}, QStringLiteral("/opt/a\\b c\nExec=x"));
    QCOMPARE(text, QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Tovalint\n"
                                  "Exec=\"/opt/a\\\\\\\\b c/tovalint-qt\" -min\n"
                                  "Path=/opt/a\\\\b c\\nExec=x\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n"));
}

void GuiUtilTests::usageBox() {
    // The responder has to be in place before the box is presented, since it gives the answer that
    // closes it.
    ModalResponder responder(QMessageBox::Ok);
    GUIUtil::HelpMessageBox box;
    box.presentHelp();
    QCOMPARE(responder.Seen().size(), 1);
    const SeenModal& seen = responder.Seen().first();
    QCOMPARE(seen.title, QStringLiteral("Tovalint-Qt"));
    QVERIFY(seen.text.startsWith(QStringLiteral("Tovalint-Qt version ")));
    QVERIFY(seen.text.contains(QStringLiteral("\n\nUsage:\n  tovalint-qt [command-line options]") +
                               QString(21, QLatin1Char(' ')) + QLatin1Char('\n')));
    // These are fifty em spaces, not ordinary blanks, so a comparison with ' ' would fail.
    QVERIFY(seen.text.endsWith(QString(50, QChar(0x2003))));
    // Plain text keeps the line feeds and the run of 21 blanks, which rich text would fold into
    // single blanks.
    QCOMPARE(box.textFormat(), Qt::PlainText);
    QVERIFY(seen.detailedText.contains(QStringLiteral("\nUI options:\n"
                                                      "  -lang=<lang>           Set language, for example "
                                                      "\"de_DE\" (default: system locale)\n"
                                                      "  -min                   Start minimized\n"
                                                      "  -splash                Show splash screen on startup "
                                                      "(default: 1)\n")));
    QVERIFY(seen.detailedText.contains(QStringLiteral("-datadir=<dir>")));
}

void GuiUtilTests::addressEditAndDates() {
    QWidget parent;
    QLineEdit edit;
    GUIUtil::prepareAddressEdit(&edit, &parent);
    QCOMPARE(edit.maxLength(), 128);
    QVERIFY(qobject_cast<const ArdlumeAddressValidator*>(edit.validator()));
    // The validator belongs to the widget passed second, not to the line edit. Here the edit is
    // declared last and so destroyed first, and the validator outlives it.
    QCOMPARE(edit.validator()->parent(), &parent);
    QCOMPARE(edit.font().family(), QStringLiteral("Monospace"));
    // The style hint lets Qt choose another fixed-width font where the named family is not
    // installed.
    QCOMPARE(GUIUtil::addressFont().styleHint(), QFont::Monospace);

    // The 59 seconds show that the time is cut to the minute and not rounded: 07:05:59 reads
    // 07:05. The date follows the system's short format, so the expected text is built from the
    // locale instead of being spelled out.
    const QDateTime when(QDate(2026, 12, 29), QTime(7, 5, 59));
    const QString expected = when.date().toString(QLocale::system().dateFormat(QLocale::ShortFormat)) + " 07:05";
    QCOMPARE(GUIUtil::formatDateTime(when), expected);
    QCOMPARE(GUIUtil::formatTimestamp(static_cast<quint32>(when.toSecsSinceEpoch())), expected);
    // An evening hour tells the 24-hour clock from a 12-hour one, and the one-digit day and month
    // leave the time unaffected.
    QVERIFY(GUIUtil::formatDateTime(QDateTime(QDate(2026, 1, 2), QTime(23, 59))).endsWith(" 23:59"));
}

TOVALINT_GUI_TEST_MAIN(GuiUtilTests)
#include "guiutil_tests.moc"

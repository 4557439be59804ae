// The rich-text editor: text or HTML by the first character, the character actions on the word under the cursor,
// sizes, paragraph styles, exclusive lists, the indentation floor, links and colours with their cancel paths, the
// list buttons following the cursor, and the link conversion of the HTML that is sent.
#include "harness/guitest.h"
#include "harness/modalresponder.h"

#include "qt/mrichtextedit.h"

#include <QColorDialog>
#include <QInputDialog>
#include <QTextBlock>
#include <QTextList>
#include <QToolButton>

#include <memory>

namespace {

// Gives access to the editor's slots, as the tool bar's signals reach them.
class TestEditor : public MRichTextEdit {
public:
    using MRichTextEdit::listBullet;
    using MRichTextEdit::listOrdered;
    using MRichTextEdit::textSize;
    using MRichTextEdit::textStyle;
};

QTextCharFormat FormatAt(QTextDocument* doc, int nPos) {
    QTextCursor cursor(doc);
    cursor.setPosition(nPos);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

} // namespace

class MRichTextEditTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void setTextChoosesHtmlByTheFirstCharacter();
    void boldTakesTheWordUnderTheCursor();
    void sizeMustBePositive();
    void headingsAndStandard();
    void listsAreExclusive();
    void indentationHasAFloor();
    void linkAndItsCancel();
    void colourAndItsCancel();
    void listButtonsFollowTheCursor();
    void linkConversion_data();
    void linkConversion();
    void htmlWithLinksOfTheEditor();

private:
    std::unique_ptr<TestEditor> editor;
    QToolButton* button(const char* pszName) const {
        return editor->findChild<QToolButton*>(QString::fromLatin1(pszName));
    }
    void putCursor(int nPos) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(nPos);
        editor->setTextCursor(cursor);
    }
};

void MRichTextEditTests::init() {
    editor = std::make_unique<TestEditor>();
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
}

void MRichTextEditTests::cleanup() { editor.reset(); }

void MRichTextEditTests::setTextChoosesHtmlByTheFirstCharacter() {
    editor->setText("<b>strong</b> words");
    QCOMPARE(editor->toPlainText(), QStringLiteral("strong words"));
    QCOMPARE(FormatAt(editor->document(), 1).fontWeight(), int(QFont::Bold));
    editor->setText("a < b and <b>c</b>");
    QCOMPARE(editor->toPlainText(), QStringLiteral("a < b and <b>c</b>"));
    editor->setText(QString());
    QCOMPARE(editor->toPlainText(), QString());
}

void MRichTextEditTests::boldTakesTheWordUnderTheCursor() {
    editor->setText("hello world");
    putCursor(2);
    button("f_bold")->click();
    QVERIFY(button("f_bold")->isChecked());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(FormatAt(editor->document(), i).fontWeight(), int(QFont::Bold));
    QCOMPARE(FormatAt(editor->document(), 7).fontWeight(), int(QFont::Normal));
    // What is typed next is bold too.
    QCOMPARE(editor->textEdit()->currentCharFormat().fontWeight(), int(QFont::Bold));
    button("f_bold")->click();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(FormatAt(editor->document(), i).fontWeight(), int(QFont::Normal));

    // Italic, underline and strike-out work the same way.
    button("f_italic")->click();
    button("f_underline")->click();
    button("f_strikeout")->click();
    const QTextCharFormat format = FormatAt(editor->document(), 1);
    QVERIFY(format.fontItalic() && format.fontUnderline() && format.fontStrikeOut());
    QVERIFY(!FormatAt(editor->document(), 8).fontItalic());
}

void MRichTextEditTests::sizeMustBePositive() {
    editor->setText("sized");
    putCursor(1);
    const qreal before = FormatAt(editor->document(), 1).fontPointSize();
    for (const char* pszText : {"big", "0", "-3", ""})
        editor->textSize(QString::fromLatin1(pszText));
    QCOMPARE(FormatAt(editor->document(), 1).fontPointSize(), before);
    editor->textSize("13");
    QCOMPARE(FormatAt(editor->document(), 1).fontPointSize(), 13.0);
}

void MRichTextEditTests::headingsAndStandard() {
    editor->setText("<p>first <u>under</u> line</p>");
    putCursor(3);
    editor->textStyle(2);
    for (int i : {0, 7, 13}) {
        const QTextCharFormat format = FormatAt(editor->document(), i);
        QCOMPARE(format.fontPointSize(), 16.0);
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        QVERIFY(format.fontItalic());
        QVERIFY(!format.fontUnderline()); // the previous formatting went
    }
    editor->textStyle(5);
    QCOMPARE(FormatAt(editor->document(), 4).fontFamily(), QStringLiteral("Monospace"));
    QVERIFY(FormatAt(editor->document(), 4).fontFixedPitch());
    editor->textStyle(0);
    const QTextCharFormat plain = FormatAt(editor->document(), 4);
    QVERIFY(!plain.hasProperty(QTextFormat::FontPointSize));
    QVERIFY(!plain.hasProperty(QTextFormat::FontWeight));
    QVERIFY(!plain.hasProperty(QTextFormat::FontFamily));
    // One edit block: one undo brings the monospace paragraph back.
    editor->textEdit()->undo();
    QCOMPARE(FormatAt(editor->document(), 4).fontFamily(), QStringLiteral("Monospace"));
}

void MRichTextEditTests::listsAreExclusive() {
    editor->setText("item");
    putCursor(1);
    QTextBlockFormat indented = editor->textCursor().blockFormat();
    indented.setIndent(2);
    editor->textCursor().setBlockFormat(indented);
    button("f_list_ordered")->click();
    QVERIFY(button("f_list_ordered")->isChecked());
    QCOMPARE(editor->textCursor().currentList()->format().style(), QTextListFormat::ListDecimal);
    button("f_list_bullet")->click();
    QVERIFY(button("f_list_bullet")->isChecked());
    QVERIFY(!button("f_list_ordered")->isChecked());
    QCOMPARE(editor->textCursor().currentList()->format().style(), QTextListFormat::ListDisc);
    button("f_list_bullet")->click(); // unchecked: out of the list, indentation kept
    QVERIFY(editor->textCursor().currentList() == nullptr);
    QCOMPARE(editor->textCursor().blockFormat().indent(), 2);
}

void MRichTextEditTests::indentationHasAFloor() {
    editor->setText("text");
    button("f_indent_dec")->click();
    QCOMPARE(editor->textCursor().blockFormat().indent(), 0);
    button("f_indent_inc")->click();
    button("f_indent_inc")->click();
    QCOMPARE(editor->textCursor().blockFormat().indent(), 2);
    button("f_indent_dec")->click();
    QCOMPARE(editor->textCursor().blockFormat().indent(), 1);
}

void MRichTextEditTests::linkAndItsCancel() {
    editor->setText("see home page");
    putCursor(5);
    {
        ModalResponder responder([](QWidget* modal) {
            auto* input = qobject_cast<QInputDialog*>(modal);
            QVERIFY(input != nullptr);
            input->setTextValue("https://example.org/");
            input->accept();
        });
        button("f_link")->click();
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("Create a link"));
    }
    QTextCharFormat format = FormatAt(editor->document(), 5);
    QVERIFY(format.isAnchor());
    QCOMPARE(format.anchorHref(), QStringLiteral("https://example.org/"));
    QVERIFY(format.fontUnderline());
    QCOMPARE(format.foreground().color(), QApplication::palette().color(QPalette::Link));
    QVERIFY(!FormatAt(editor->document(), 1).isAnchor());

    // Checked again (the link button follows the cursor, so it is checked here: a click unchecks it); then a
    // cancelled box also removes the anchor.
    putCursor(6);
    QVERIFY(button("f_link")->isChecked());
    button("f_link")->setChecked(false);
    {
        ModalResponder responder(QMessageBox::Cancel); // rejects the input box
        button("f_link")->click();
        QCOMPARE(responder.Seen().size(), 1);
    }
    format = FormatAt(editor->document(), 5);
    QVERIFY(!format.isAnchor());
    QVERIFY(!format.fontUnderline());
    QCOMPARE(format.foreground().color(), QApplication::palette().color(QPalette::Text));
}

void MRichTextEditTests::colourAndItsCancel() {
    editor->setText("paint this");
    putCursor(2);
    {
        ModalResponder responder([](QWidget* modal) {
            auto* chooser = qobject_cast<QColorDialog*>(modal);
            QVERIFY(chooser != nullptr);
            chooser->setCurrentColor(QColor(0, 128, 96));
            chooser->accept();
        });
        button("f_fgcolor")->click();
        QCOMPARE(responder.Seen().size(), 1);
    }
    QCOMPARE(FormatAt(editor->document(), 1).foreground().color(), QColor(0, 128, 96));
    QVERIFY(!FormatAt(editor->document(), 7).hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(button("f_fgcolor")->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0, 128, 96));
    {
        ModalResponder responder(QMessageBox::Cancel);
        button("f_fgcolor")->click();
        QCOMPARE(responder.Seen().size(), 1);
    }
    QVERIFY(!FormatAt(editor->document(), 1).hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(button("f_fgcolor")->icon().pixmap(16, 16).toImage().pixelColor(8, 8),
             QApplication::palette().color(QPalette::WindowText));
}

void MRichTextEditTests::listButtonsFollowTheCursor() {
    editor->setText("<ul><li>one</li><li>two</li></ul><p>between</p><ul><li>three</li></ul><ol><li>four</li></ol>");
    QTextDocument* doc = editor->document();
    const auto blockStart = [doc](int nBlock) { return doc->findBlockByNumber(nBlock).position() + 1; };
    putCursor(blockStart(0));
    QVERIFY(button("f_list_bullet")->isChecked());
    // Within the list, and into another list of the same style, the buttons are left as they are.
    button("f_list_bullet")->setChecked(false);
    putCursor(blockStart(1));
    QVERIFY(!button("f_list_bullet")->isChecked());
    putCursor(blockStart(3));
    QVERIFY(!button("f_list_bullet")->isChecked());
    // A list of another style sets them.
    putCursor(blockStart(4));
    QVERIFY(button("f_list_ordered")->isChecked());
    QVERIFY(!button("f_list_bullet")->isChecked());
    putCursor(blockStart(2));
    QVERIFY(!button("f_list_ordered")->isChecked());
}

void MRichTextEditTests::linkConversion_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("linked");
    QTest::newRow("address after a blank")
        << "<p>write to ann@example.org today</p>"
        << "<p>write to <a href=\"mailto:ann@example.org\">ann@example.org</a> today</p>";
    QTest::newRow("address at a paragraph's start")
        << "<p style=\"margin:0px;\">ann@example.org</p>"
        << "<p style=\"margin:0px;\"><a href=\"mailto:ann@example.org\">ann@example.org</a></p>";
    // A bare tag of one letter does not count: the pattern wants a tag with more inside.
    QTest::newRow("bare paragraph tag") << "<p>ann@example.org</p>"
                                        << "<p>ann@example.org</p>";
    QTest::newRow("URL after a blank") << "<p>see https://tovalint.example/news?a=1 now</p>"
                                       << "<p>see <a href=\"https://tovalint.example/news?a=1\">"
                                          "https://tovalint.example/news?a=1</a> now</p>";
    QTest::newRow("URL in a span")
        << "<p style=\"x\"><span style=\"font-weight:600;\">ftp://files.example/x</span></p>"
        << "<p style=\"x\"><span style=\"font-weight:600;\"><a href=\"ftp://files.example/x\">"
           "ftp://files.example/x</a></span></p>";
    QTest::newRow("file URL") << "<br />file:///tmp/a.txt"
                              << "<br /><a href=\"file:///tmp/a.txt\">file:///tmp/a.txt</a>";
    QTest::newRow("glued address") << "<p>mailann@example.org</p>"
                                   << "<p>mailann@example.org</p>";
    QTest::newRow("glued URL") << "<p>xhttp://example.org</p>"
                               << "<p>xhttp://example.org</p>";
    QTest::newRow("already a link") << "<a href=\"http://example.org\">http://example.org</a>"
                                    << "<a href=\"http://example.org\">http://example.org</a>";
    QTest::newRow("other scheme") << "<p>gopher://example.org</p>"
                                  << "<p>gopher://example.org</p>";
    QTest::newRow("URL stops at a quote") << "<p> http://a.example/'b</p>"
                                          << "<p> <a href=\"http://a.example/\">http://a.example/</a>'b</p>";
}

void MRichTextEditTests::linkConversion() {
    QFETCH(QString, html);
    QFETCH(QString, linked);
    QCOMPARE(MRichTextEdit::linkify(html), linked);
}

void MRichTextEditTests::htmlWithLinksOfTheEditor() {
    editor->setText("mail bob@example.org or visit http://example.org");
    const QString html = editor->htmlWithLinks();
    QVERIFY(html.contains("<a href=\"mailto:bob@example.org\">bob@example.org</a>"));
    QVERIFY(html.contains("<a href=\"http://example.org\">http://example.org</a>"));
}

TOVALINT_GUI_TEST_MAIN(MRichTextEditTests)
#include "mrichtextedit_tests.moc"

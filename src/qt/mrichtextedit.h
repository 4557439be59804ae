#ifndef TOVALINT_QT_MRICHTEXTEDIT_H
#define TOVALINT_QT_MRICHTEXTEDIT_H

#include <QPointer>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTextList>
#include <QWidget>

// A rich-text editor: a formatting tool bar above a text edit, kept in step with the format at the cursor. What
// it sends is its HTML with plain e-mail addresses and URLs turned into links (htmlWithLinks).
namespace Ui {
class MRichTextEdit;
}

class QColor;
class QTextDocument;

class MRichTextEdit : public QWidget {
    Q_OBJECT

public:
    explicit MRichTextEdit(QWidget* parent = nullptr);
    ~MRichTextEdit() override;

    QString toPlainText() const { return textEdit()->toPlainText(); }
    QString toHtml() const { return textEdit()->toHtml(); }
    QTextDocument* document() const { return textEdit()->document(); }
    QTextCursor textCursor() const { return textEdit()->textCursor(); }
    void setTextCursor(const QTextCursor& cursor) { textEdit()->setTextCursor(cursor); }
    QTextEdit* textEdit() const;

    // The HTML with every e-mail address and http, https, ftp or file URL that follows a blank or a tag (other
    // than an anchor's) made a link; text glued to a preceding letter is left alone.
    QString htmlWithLinks() const;
    static QString linkify(const QString& html);

public slots:
    // A text whose first character is "<" is taken as HTML, anything else as plain text.
    void setText(const QString& text);
    void clear() { textEdit()->clear(); }

protected slots:
    void setPlainText(const QString& text) { textEdit()->setPlainText(text); }
    void setHtml(const QString& text) { textEdit()->setHtml(text); }
    void textBold();
    void textUnderline();
    void textStrikeout();
    void textItalic();
    void textSize(const QString& p);
    void textLink(bool checked);
    void textStyle(int index);
    void textFgColor();
    void listBullet(bool checked);
    void listOrdered(bool checked);
    void slotCurrentCharFormatChanged(const QTextCharFormat& format);
    void slotCursorPositionChanged();
    void slotClipboardDataChanged();
    void increaseIndentation();
    void decreaseIndentation();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    enum ParagraphStyle {
        ParagraphStandard = 0,
        ParagraphHeading1 = 1,
        ParagraphHeading4 = 4,
        ParagraphMonospace = 5,
    };

    // Merges the format into the selection, or the word under the cursor, and into what is typed next.
    void applyCharFormat(const QTextCharFormat& format);
    void toggleListStyle(bool checked, QTextListFormat::Style style);
    void shiftIndent(int delta);
    void syncFontControls(const QFont& font);
    void syncColorButton(const QColor& colour);
    void syncListButtons(QTextList* list);

    Ui::MRichTextEdit* ui;
    QStringList paragraphStyles;
    QList<int> headingSizes;
    QPointer<QTextList> lastList;
};

#endif

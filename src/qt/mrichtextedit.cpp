/*
 * Turns tool bar clicks into character, list and block formats on a QTextEdit, and turns the
 * edit's own signals back into button states. A click slot takes a copy of the edit's cursor,
 * changes the document through it and, for character formats, also sets the format for the text
 * typed next. The way back runs through slotCurrentCharFormatChanged and slotCursorPositionChanged
 * into the sync methods. These use setChecked and setCurrentIndex, which emit neither clicked nor
 * activated, so updating a button does not format the text again.
 */
#include "qt/mrichtextedit.h"

#include "ui_mrichtextedit.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFontDatabase>
#include <QInputDialog>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextBlock>

namespace {

QPixmap Swatch(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return pixmap;
}

// A 16 x 16 icon of one character in the interface's navy, for a desktop without an icon theme: with text
// buttons alone the tool bar would be wider than most windows.
QIcon GlyphIcon(const QString& glyph, int nStyle) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    // nStyle picks one look: 1 is bold, 2 italic, 3 underlined, and 0 or another value plain.
    font.setBold(nStyle == 1);
    font.setItalic(nStyle == 2);
    font.setUnderline(nStyle == 3);
    painter.setFont(font);
    painter.setPen(QColor(0x1d, 0x3a, 0x5f));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

// The desktop's theme icon of that name; without one, the glyph.
void SetThemeIcon(QToolButton* button, const char* pszName, const QString& glyph, int nStyle = 0) {
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(pszName), GlyphIcon(glyph, nStyle)));
}

} // namespace

MRichTextEdit::MRichTextEdit(QWidget* parent) : QWidget(parent), ui(new Ui::MRichTextEdit) {
    ui->setupUi(this);
    ui->f_textedit->setTabStopDistance(40);

    connect(ui->f_textedit, &QTextEdit::currentCharFormatChanged, this, &MRichTextEdit::slotCurrentCharFormatChanged);
    connect(ui->f_textedit, &QTextEdit::cursorPositionChanged, this, &MRichTextEdit::slotCursorPositionChanged);

    // Filled before the first syncFontControls call, which searches it. A position here is the
    // heading level less one: 18 points for Heading 1, 12 for Heading 4.
    headingSizes = {18, 16, 14, 12};
    syncFontControls(ui->f_textedit->font());
    syncColorButton(ui->f_textedit->textColor());

    // The order must match the ParagraphStyle values, since the combo box index is passed to
    // textStyle as it is: 0 is Standard, 1 to 4 the headings, 5 Monospace.
    paragraphStyles << tr("Standard") << tr("Heading 1") << tr("Heading 2") << tr("Heading 3") << tr("Heading 4")
                    << tr("Monospace");
    ui->f_paragraph->addItems(paragraphStyles);
    // activated reports a choice by the user only, so the setCurrentIndex calls in
    // syncFontControls do not restyle the text.
    connect(ui->f_paragraph, QOverload<int>::of(&QComboBox::activated), this, &MRichTextEdit::textStyle);

    SetThemeIcon(ui->f_undo, "edit-undo", QString(QChar(0x21B6)));
    SetThemeIcon(ui->f_redo, "edit-redo", QString(QChar(0x21B7)));
    SetThemeIcon(ui->f_cut, "edit-cut", QString(QChar(0x2702)));
    SetThemeIcon(ui->f_copy, "edit-copy", QString(QChar(0x2750)));
    SetThemeIcon(ui->f_paste, "edit-paste", QString(QChar(0x25A4)));
    SetThemeIcon(ui->f_link, "applications-internet", QString(QChar(0x221E)));
    SetThemeIcon(ui->f_bold, "format-text-bold", QStringLiteral("B"), 1);
    SetThemeIcon(ui->f_italic, "format-text-italic", QStringLiteral("I"), 2);
    SetThemeIcon(ui->f_underline, "format-text-underline", QStringLiteral("U"), 3);
    SetThemeIcon(ui->f_indent_dec, "format-indent-less", QString(QChar(0x21E4)));
    SetThemeIcon(ui->f_indent_inc, "format-indent-more", QString(QChar(0x21E5)));

    ui->f_undo->setShortcut(QKeySequence::Undo);
    ui->f_redo->setShortcut(QKeySequence::Redo);
    connect(ui->f_textedit->document(), &QTextDocument::undoAvailable, ui->f_undo, &QWidget::setEnabled);
    connect(ui->f_textedit->document(), &QTextDocument::redoAvailable, ui->f_redo, &QWidget::setEnabled);
    // The two signals above report changes only, so the starting state is read once by hand.
    ui->f_undo->setEnabled(ui->f_textedit->document()->isUndoAvailable());
    ui->f_redo->setEnabled(ui->f_textedit->document()->isRedoAvailable());
    connect(ui->f_undo, &QToolButton::clicked, ui->f_textedit, &QTextEdit::undo);
    connect(ui->f_redo, &QToolButton::clicked, ui->f_textedit, &QTextEdit::redo);

    ui->f_cut->setShortcut(QKeySequence::Cut);
    ui->f_copy->setShortcut(QKeySequence::Copy);
    ui->f_paste->setShortcut(QKeySequence::Paste);
    ui->f_cut->setEnabled(false);
    ui->f_copy->setEnabled(false);
    connect(ui->f_cut, &QToolButton::clicked, ui->f_textedit, &QTextEdit::cut);
    connect(ui->f_copy, &QToolButton::clicked, ui->f_textedit, &QTextEdit::copy);
    connect(ui->f_paste, &QToolButton::clicked, ui->f_textedit, &QTextEdit::paste);
    connect(ui->f_textedit, &QTextEdit::copyAvailable, ui->f_cut, &QWidget::setEnabled);
    connect(ui->f_textedit, &QTextEdit::copyAvailable, ui->f_copy, &QWidget::setEnabled);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &MRichTextEdit::slotClipboardDataChanged);

    ui->f_link->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    ui->f_bold->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    ui->f_italic->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    ui->f_underline->setShortcut(QKeySequence(QStringLiteral("Ctrl+U")));
    ui->f_list_bullet->setShortcut(QKeySequence(QStringLiteral("Ctrl+-")));
    ui->f_list_ordered->setShortcut(QKeySequence(QStringLiteral("Ctrl+=")));
    ui->f_indent_dec->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    ui->f_indent_inc->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    connect(ui->f_link, &QToolButton::clicked, this, &MRichTextEdit::textLink);
    connect(ui->f_bold, &QToolButton::clicked, this, &MRichTextEdit::textBold);
    connect(ui->f_italic, &QToolButton::clicked, this, &MRichTextEdit::textItalic);
    connect(ui->f_underline, &QToolButton::clicked, this, &MRichTextEdit::textUnderline);
    connect(ui->f_strikeout, &QToolButton::clicked, this, &MRichTextEdit::textStrikeout);
    connect(ui->f_list_bullet, &QToolButton::clicked, this, &MRichTextEdit::listBullet);
    connect(ui->f_list_ordered, &QToolButton::clicked, this, &MRichTextEdit::listOrdered);
    connect(ui->f_indent_inc, &QToolButton::clicked, this, &MRichTextEdit::increaseIndentation);
    connect(ui->f_indent_dec, &QToolButton::clicked, this, &MRichTextEdit::decreaseIndentation);

    for (const int nSize : QFontDatabase::standardSizes())
        ui->f_fontsize->addItem(QString::number(nSize));
    connect(ui->f_fontsize, &QComboBox::textActivated, this, &MRichTextEdit::textSize);
    ui->f_fontsize->setCurrentIndex(ui->f_fontsize->findText(QString::number(QApplication::font().pointSize())));

    ui->f_fgcolor->setIcon(Swatch(QApplication::palette().color(QPalette::Window)));
    connect(ui->f_fgcolor, &QToolButton::clicked, this, &MRichTextEdit::textFgColor);
}

MRichTextEdit::~MRichTextEdit() { delete ui; }

QTextEdit* MRichTextEdit::textEdit() const { return ui->f_textedit; }

void MRichTextEdit::setText(const QString& text) {
    if (text.startsWith(QLatin1Char('<')))
        setHtml(text);
    else
        setPlainText(text);
}

void MRichTextEdit::focusInEvent(QFocusEvent*) { ui->f_textedit->setFocus(Qt::TabFocusReason); }

void MRichTextEdit::applyCharFormat(const QTextCharFormat& format) {
    QTextCursor cursor = ui->f_textedit->textCursor();
    // textCursor returns a copy, so selecting the word here does not show as a selection in the
    // edit.
    if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
    // A merge touches just the properties set in the format, so making a word bold keeps its size
    // and colour.
    cursor.mergeCharFormat(format);
    ui->f_textedit->mergeCurrentCharFormat(format);
}

void MRichTextEdit::textBold() {
    QTextCharFormat format;
    // clicked comes after a checkable button has toggled, so isChecked is already the wanted
    // state; the italic, underline and strikeout slots below rely on the same.
    format.setFontWeight(ui->f_bold->isChecked() ? QFont::Bold : QFont::Normal);
    applyCharFormat(format);
}

void MRichTextEdit::textItalic() {
    QTextCharFormat format;
    format.setFontItalic(ui->f_italic->isChecked());
    applyCharFormat(format);
}

void MRichTextEdit::textUnderline() {
    QTextCharFormat format;
    format.setFontUnderline(ui->f_underline->isChecked());
    applyCharFormat(format);
}

void MRichTextEdit::textStrikeout() {
    QTextCharFormat format;
    format.setFontStrikeOut(ui->f_strikeout->isChecked());
    applyCharFormat(format);
}

void MRichTextEdit::textSize(const QString& p) {
    const qreal size = p.toDouble();
    // Text that is not a number converts to 0 and is dropped; the negated test also drops NaN, for
    // which size > 0 is false.
    if (!(size > 0)) return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    applyCharFormat(format);
}

void MRichTextEdit::textLink(bool checked) {
    QTextCharFormat format;
    // Stays false when the button was released and when the dialog was cancelled; both then take
    // the reset below.
    bool fLink = false;
    if (checked) {
        bool fOk = false;
        const QString url = QInputDialog::getText(this, tr("Create a link"), tr("Link URL:"), QLineEdit::Normal,
                                                  ui->f_textedit->currentCharFormat().anchorHref(), &fOk);
        if (fOk) {
            format.setAnchor(true);
            format.setAnchorHref(url);
            format.setForeground(QApplication::palette().color(QPalette::Link));
            format.setFontUnderline(true);
            fLink = true;
        }
    }
    if (!fLink) {
        // The values are spelled out because the format is merged: an empty one would leave the
        // anchor, colour and underline in place.
        format.setAnchor(false);
        format.setForeground(QApplication::palette().color(QPalette::Text));
        format.setFontUnderline(false);
    }
    applyCharFormat(format);
}

void MRichTextEdit::textStyle(int index) {
    QTextCursor cursor = ui->f_textedit->textCursor();
    // Groups the reset and the new format into one undo step.
    cursor.beginEditBlock();
    if (!cursor.hasSelection()) cursor.select(QTextCursor::BlockUnderCursor);
    QTextCharFormat format;
    // Wipes the old character format first, so that going from a heading to Standard leaves no
    // size or weight behind.
    cursor.setCharFormat(format);
    ui->f_textedit->setCurrentCharFormat(format);
    if (index >= ParagraphHeading1 && index <= ParagraphHeading4) {
        // Index 2 takes headingSizes[1], 16 points, and is bold italic; index 3 takes 14 points
        // and is bold alone.
        format.setFontPointSize(headingSizes[index - ParagraphHeading1]);
        if (index == 2 || index == 4) format.setFontItalic(true);
        format.setFontWeight(QFont::Bold);
    } else if (index == ParagraphMonospace) {
        format = cursor.charFormat();
        format.setFontFamily(QStringLiteral("Monospace"));
        format.setFontStyleHint(QFont::Monospace);
        format.setFontFixedPitch(true);
    }
    cursor.setCharFormat(format);
    ui->f_textedit->setCurrentCharFormat(format);
    cursor.endEditBlock();
}

void MRichTextEdit::textFgColor() {
    const QColor colour = QColorDialog::getColor(ui->f_textedit->textColor(), this);
    QTextCursor cursor = ui->f_textedit->textCursor();
    if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
    // Here the whole format is read, changed and set back, because a merge can set a property but
    // not remove the foreground.
    QTextCharFormat format = cursor.charFormat();
    // A dismissed dialog returns an invalid colour, which takes the text back to the default
    // foreground.
    if (colour.isValid())
        format.setForeground(colour);
    else
        format.clearForeground();
    cursor.setCharFormat(format);
    ui->f_textedit->setCurrentCharFormat(format);
    syncColorButton(colour);
}

void MRichTextEdit::listBullet(bool checked) {
    // Unchecking the other button emits toggled but not clicked, so listOrdered does not run in
    // turn.
    if (checked) ui->f_list_ordered->setChecked(false);
    toggleListStyle(checked, QTextListFormat::ListDisc);
}

void MRichTextEdit::listOrdered(bool checked) {
    if (checked) ui->f_list_bullet->setChecked(false);
    toggleListStyle(checked, QTextListFormat::ListDecimal);
}

void MRichTextEdit::toggleListStyle(bool checked, QTextListFormat::Style style) {
    QTextCursor cursor = ui->f_textedit->textCursor();
    cursor.beginEditBlock();
    if (checked) {
        QTextListFormat listFormat;
        // Starting from the present list's format keeps its indent when a bullet list becomes a
        // numbered one; outside a list the defaults apply.
        if (QTextList* list = cursor.currentList()) listFormat = list->format();
        listFormat.setStyle(style);
        cursor.createList(listFormat);
    } else {
        // A block format of its own, keeping only the indentation, takes the paragraph out of its list.
        QTextBlockFormat blockFormat;
        blockFormat.setIndent(cursor.blockFormat().indent());
        cursor.setBlockFormat(blockFormat);
    }
    cursor.endEditBlock();
}

void MRichTextEdit::increaseIndentation() { shiftIndent(+1); }

void MRichTextEdit::decreaseIndentation() { shiftIndent(-1); }

void MRichTextEdit::shiftIndent(int delta) {
    QTextCursor cursor = ui->f_textedit->textCursor();
    cursor.beginEditBlock();
    QTextBlockFormat blockFormat = cursor.blockFormat();
    const int nIndent = blockFormat.indent() + delta;
    // At indent 0 a decrease gives -1, so the block keeps 0; from 1 it goes to 0.
    if (nIndent >= 0) blockFormat.setIndent(nIndent);
    cursor.setBlockFormat(blockFormat);
    cursor.endEditBlock();
}

void MRichTextEdit::slotCurrentCharFormatChanged(const QTextCharFormat& format) {
    syncFontControls(format.font());
    // Text without a colour of its own has an empty brush, which is not opaque; the invalid colour
    // passed on makes syncColorButton show the palette's window text colour.
    syncColorButton(format.foreground().isOpaque() ? format.foreground().color() : QColor());
    ui->f_link->setChecked(format.isAnchor());
}

void MRichTextEdit::syncFontControls(const QFont& font) {
    // A font sized in pixels reports -1 points, which matches neither the size list nor a heading,
    // so the size box shows no entry.
    ui->f_fontsize->setCurrentIndex(ui->f_fontsize->findText(QString::number(font.pointSize())));
    ui->f_bold->setChecked(font.weight() > QFont::Medium);
    ui->f_italic->setChecked(font.italic());
    ui->f_underline->setChecked(font.underline());
    ui->f_strikeout->setChecked(font.strikeOut());
    // A heading is recognised by its point size alone: 14 is at position 2, so Heading 3 is shown,
    // even when that size came from the size box.
    const int nHeading = headingSizes.indexOf(font.pointSize());
    if (nHeading >= 0)
        ui->f_paragraph->setCurrentIndex(ParagraphHeading1 + nHeading);
    else if (font.fixedPitch() && font.family() == QLatin1String("Monospace"))
        ui->f_paragraph->setCurrentIndex(ParagraphMonospace);
    else
        ui->f_paragraph->setCurrentIndex(ParagraphStandard);
    syncListButtons(ui->f_textedit->textCursor().currentList());
}

void MRichTextEdit::syncColorButton(const QColor& colour) {
    ui->f_fgcolor->setIcon(Swatch(colour.isValid() ? colour : QApplication::palette().color(QPalette::WindowText)));
}

void MRichTextEdit::syncListButtons(QTextList* list) {
    // No list counts as an undefined style, which unchecks both buttons, as does a style other
    // than disc or decimal.
    const QTextListFormat::Style style = list != nullptr ? list->format().style() : QTextListFormat::ListStyleUndefined;
    ui->f_list_bullet->setChecked(style == QTextListFormat::ListDisc);
    ui->f_list_ordered->setChecked(style == QTextListFormat::ListDecimal);
}

void MRichTextEdit::slotCursorPositionChanged() {
    QTextList* list = ui->f_textedit->textCursor().currentList();
    // Within one list, or between lists of one style, the buttons are already right.
    if (lastList != nullptr &&
        (list == lastList || (list != nullptr && list->format().style() == lastList->format().style())))
        return;
    // lastList is a QPointer: when the document deletes the list it turns null, and the comparison
    // above is skipped instead of reading a dead object.
    lastList = list;
    syncListButtons(list);
}

void MRichTextEdit::slotClipboardDataChanged() {
    if (const QMimeData* data = QApplication::clipboard()->mimeData()) ui->f_paste->setEnabled(data->hasText());
}

QString MRichTextEdit::linkify(const QString& html) {
    // Group 1 is the tag or blank before the address and is written back unchanged; group 2
    // becomes both the link target and its text. The patterns are static, so they are built once
    // for all calls.
    static const QRegularExpression mail(
        QStringLiteral(R"((<[^a][^>]+>(?:<span[^>]+>)?|\s)([a-zA-Z\d]+@[a-zA-Z\d]+\.[a-zA-Z]+))"));
    static const QRegularExpression url(
        QStringLiteral(R"((<[^a][^>]+>(?:<span[^>]+>)?|\s)((?:https?|ftp|file)://[^\s'"<>]+))"));
    QString text = html;
    text.replace(mail, QStringLiteral(R"(\1<a href="mailto:\2">\2</a>)"));
    // The markup added by the mail pass contains no scheme with slashes, so this pass does not
    // link it again.
    text.replace(url, QStringLiteral(R"(\1<a href="\2">\2</a>)"));
    return text;
}

// Works on a copy of the HTML; the document being edited gets no links.
QString MRichTextEdit::htmlWithLinks() const { return linkify(ui->f_textedit->toHtml()); }

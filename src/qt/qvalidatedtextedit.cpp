#include "qt/qvalidatedtextedit.h"

#include "qt/invalidlook.h"

QValidatedTextEdit::QValidatedTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void QValidatedTextEdit::setValid(bool fValid) {
    setStyleSheet(fValid ? QString() : InvalidLookStyleSheet());
    if (fValid) {
        if (toPlainText() == errorText) clear();
    } else if (toPlainText().isEmpty()) {
        setPlainText(errorText);
    }
}

void QValidatedTextEdit::setErrorText(QString text) { errorText = text; }

void QValidatedTextEdit::markValid() { setValid(true); }

void QValidatedTextEdit::clearInput() {
    setValid(true);
    clear();
}

void QValidatedTextEdit::focusInEvent(QFocusEvent* event) {
    setValid(true);
    QPlainTextEdit::focusInEvent(event);
}

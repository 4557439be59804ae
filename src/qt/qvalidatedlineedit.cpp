#include "qt/qvalidatedlineedit.h"

#include "qt/invalidlook.h"

QValidatedLineEdit::QValidatedLineEdit(QWidget* parent) : QLineEdit(parent) {
    // Any change of the text, typed or set, takes the red look away.
    connect(this, &QLineEdit::textChanged, this, &QValidatedLineEdit::markValid);
}

void QValidatedLineEdit::setValid(bool fValid) {
    if (fValid == valid) return;
    setStyleSheet(fValid ? QString() : InvalidLookStyleSheet());
    valid = fValid;
}

void QValidatedLineEdit::markValid() { setValid(true); }

void QValidatedLineEdit::clearInput() {
    setValid(true);
    clear();
}

void QValidatedLineEdit::focusInEvent(QFocusEvent* event) {
    setValid(true);
    QLineEdit::focusInEvent(event);
}

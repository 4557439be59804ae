/*
 * Answers modal windows from a repeating timer. Each tick looks up the active modal widget, skips
 * one that was answered before, and otherwise appends a description to the seen list and hands the
 * window to the answer function. The default constructor only supplies such a function; the other
 * one connects and starts the timer for both.
 */
#include "harness/modalresponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

namespace {

constexpr int POLL_INTERVAL_MS = 10;

SeenModal Describe(QWidget* modal) {
    SeenModal result;
    result.className = QString::fromLatin1(modal->metaObject()->className());
    result.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        result.text = box->text();
        result.detailedText = box->detailedText();
        result.icon = box->icon();
        // text() returns a copy, so removing the mnemonic mark turns "&Yes" into "Yes" here and
        // leaves the button as it is.
        for (QAbstractButton* button : box->buttons())
            result.buttons << button->text().remove(QLatin1Char('&'));
    }
    return result;
}

} // namespace

ModalResponder::ModalResponder(QMessageBox::StandardButton button, QObject* parent)
    : ModalResponder(
          [button](QWidget* modal) {
              if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                  QAbstractButton* target = box->button(button);
                  // The escape button can be missing too; the box is then rejected below like any
                  // other dialog.
                  if (!target) target = box->escapeButton();
                  if (target) {
                      target->click();
                      return;
                  }
              }
              if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
          },
          parent) {}

ModalResponder::ModalResponder(Answer fnAnswer, QObject* parent) : QObject(parent), answer(std::move(fnAnswer)) {
    connect(&timer, &QTimer::timeout, this, &ModalResponder::Poll);
    timer.start(POLL_INTERVAL_MS);
}

bool ModalResponder::PressButtonText(QWidget* modal, const QString& text) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return true;
        }
    }
    return false;
}

void ModalResponder::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // The pointer of a destroyed window turns null, so a new window at the same address still
    // counts as new.
    for (const QPointer<QWidget>& done : answered)
        if (done == modal) return;
    // Marked and described before the answer runs, since the answer may close or delete the
    // window.
    answered << modal;
    seen << Describe(modal);
    answer(modal);
}
